/*
 * Gives the main window an event sink and its subscription. Connect finds the source's connection
 * point for one event interface, creates a sink holding the handler and advises it. Disconnect
 * detaches the handler before unadvising, so events the source still delivers do nothing.
 */
#include "frame/frame_event_sink.h"

#include "platform/com/marshal.h"

CFrameEventSink::CFrameEventSink(REFIID eventInterface, Handler handler)
    : m_eventInterface(eventInterface), m_handler(std::move(handler))
{
}

HRESULT CFrameEventSink::queryExtra(REFIID riid, void** ppv)
{
    // Any interface other than the event interface is refused here.
    if (riid != m_eventInterface) return E_NOINTERFACE;
    // The reference is added for the pointer handed out, as QueryInterface requires.
    AddRef();
    *ppv = static_cast<IDispatch*>(this);
    return S_OK;
}

HRESULT CFrameEventSink::GetTypeInfoCount(UINT* count)
{
    if (count) *count = 0;
    return E_NOTIMPL;
}

HRESULT CFrameEventSink::Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params, Variant*, EXCEPINFO*,
                                UINT*)
{
    std::vector<Variant> args;
    if (params)
        for (UINT i = params->cArgs; i > 0; --i)
            args.push_back(params->rgvarg[i - 1]);
    if (m_handler) m_handler(dispid, args);
    return S_OK;
}

HRESULT SinkConnection::Connect(IUnknown* source, REFIID eventInterface, CFrameEventSink::Handler handler)
{
    // Any earlier subscription ends first, even if this one then fails, which leaves the object
    // unconnected.
    Disconnect();
    if (!source) return E_POINTER;
    platform::declareDispatchInterface(eventInterface);
    ComPtr<IConnectionPointContainer> container;
    RETURN_IF_FAILED(source->QueryInterface(IConnectionPointContainer::iid, container.putVoid()));
    ComPtr<IConnectionPoint> point;
    RETURN_IF_FAILED(container->FindConnectionPoint(eventInterface, point.put()));
    ComPtr<CFrameEventSink> sink;
    RETURN_IF_FAILED(CFrameEventSink::create(sink, eventInterface, std::move(handler)));
    DWORD cookie = 0;
    RETURN_IF_FAILED(point->Advise(static_cast<IDispatch*>(sink.get()), &cookie));
    // The members change only after Advise succeeds, so a failure leaves nothing half connected.
    m_point = std::move(point);
    m_sink = std::move(sink);
    m_cookie = cookie;
    return S_OK;
}

void SinkConnection::Disconnect()
{
    // Detaching first makes events that arrive during or after unadvising do nothing.
    if (m_sink) m_sink->Detach();
    // A zero cookie means nothing was advised.
    if (m_point && m_cookie) m_point->Unadvise(m_cookie);
    m_point.reset();
    m_sink.reset();
    m_cookie = 0;
}
