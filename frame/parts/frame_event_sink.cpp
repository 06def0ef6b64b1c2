/*
 * Builds and tears down the main window's event subscriptions. Connect finds the source's
 * connection point and makes a CFrameEventSink around the handler. With a filter, it also puts a
 * CFilteringEventSink in front that holds a marshalled IDispatch of that sink, and whichever sink
 * is outermost is advised. SinkConnection keeps the point, the inner sink and the cookie.
 * Disconnect detaches the handler before it unadvises.
 */
#include "frame/parts/frame_event_sink.h"

#include "platform/com/marshal.h"

CFrameEventSink::CFrameEventSink(REFIID eventInterface, Handler handler)
    : CEventInterfaceSink(eventInterface), m_handler(std::move(handler))
{
}

HRESULT CFrameEventSink::Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params, Variant*, EXCEPINFO*,
                                UINT*)
{
    // DISPPARAMS holds its arguments last first, so walking from cArgs down to 1 puts the first
    // argument in args[0]: with cArgs 2, rgvarg[1] goes in before rgvarg[0].
    std::vector<Variant> args;
    if (params)
        for (UINT i = params->cArgs; i > 0; --i)
            args.push_back(params->rgvarg[i - 1]);
    // A detached sink still answers S_OK, so the source sees no failure after Disconnect.
    if (m_handler) m_handler(dispid, args);
    return S_OK;
}

CFilteringEventSink::CFilteringEventSink(REFIID eventInterface, Filter filter, ComPtr<IDispatch> target)
    : CEventInterfaceSink(eventInterface), m_filter(std::move(filter)), m_target(std::move(target))
{
}

HRESULT CFilteringEventSink::Invoke(DISPID dispid, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                                    Variant* result, EXCEPINFO* excepInfo, UINT* argErr)
{
    // Events the filter refuses end here, on the delivery thread, with S_OK. The others cross to
    // the UI thread through the proxy and return its result.
    if (!m_filter(dispid)) return S_OK;
    return m_target->Invoke(dispid, riid, lcid, flags, params, result, excepInfo, argErr);
}

HRESULT SinkConnection::Connect(IUnknown* source, REFIID eventInterface, CFrameEventSink::Handler handler,
                                CFilteringEventSink::Filter filter)
{
    // The earlier subscription is dropped first, so a failed Connect leaves the connection empty
    // (IsConnected false) and not still on the old source.
    Disconnect();
    if (!source) return E_POINTER;
    platform::declareDispatchInterface(eventInterface);
    ComPtr<IConnectionPointContainer> container;
    RETURN_IF_FAILED(source->QueryInterface(IConnectionPointContainer::iid, container.putVoid()));
    ComPtr<IConnectionPoint> point;
    RETURN_IF_FAILED(container->FindConnectionPoint(eventInterface, point.put()));
    ComPtr<CFrameEventSink> sink;
    RETURN_IF_FAILED(CFrameEventSink::create(sink, eventInterface, std::move(handler)));
    // Without a filter, the UI thread's sink itself is advised.
    ComPtr<IDispatch> advised(static_cast<IDispatch*>(sink.get()));
    if (filter) {
        // The UI thread's sink, reached from any thread through a proxy to this apartment.
        ComPtr<IDispatch> target;
        RETURN_IF_FAILED(
            platform::marshalInterface(IID_IDispatch, static_cast<IDispatch*>(sink.get()), target.putVoid()));
        ComPtr<CFilteringEventSink> front;
        RETURN_IF_FAILED(
            CFilteringEventSink::create(front, eventInterface, std::move(filter), std::move(target)));
        advised = ComPtr<IDispatch>(static_cast<IDispatch*>(front.get()));
    }
    // The members are set only after Advise succeeds. On any failure the local ComPtrs release the
    // new sinks and nothing stays connected.
    DWORD cookie = 0;
    RETURN_IF_FAILED(point->Advise(advised.get(), &cookie));
    m_point = std::move(point);
    m_sink = std::move(sink);
    m_cookie = cookie;
    return S_OK;
}

void SinkConnection::Disconnect()
{
    // Detaching first means an event that still arrives finds no handler.
    if (m_sink) m_sink->Detach();
    if (m_point && m_cookie) m_point->Unadvise(m_cookie);
    m_point.reset();
    m_sink.reset();
    m_cookie = 0;
}
