// An event sink of the main window: an IDispatch that answers one event interface and hands each Invoke to
// a handler with the event's arguments in natural order. Thread: the UI thread (the sources are controls
// of that thread).
//
// A connection with a filter advises a sink that any thread may call in front of it: the source's delivery
// thread asks the filter, and only the events it lets through are handed to the UI thread (the call waits
// for the handler, as a call into the UI thread's apartment does), so events nobody uses do not wake it.
#pragma once

#include "platform/com/com_object.h"
#include "platform/com/connection_points.h"
#include "platform/com/dispatch.h"
#include "platform/com/marshal.h"

#include <functional>
#include <vector>

// What the sinks share: an IDispatch that also answers as the one event interface it was made for, without
// type information.
template <class Derived, class... Extra>
class CEventInterfaceSink : public platform::ComObject<Derived, IDispatch, Extra...> {
public:
    explicit CEventInterfaceSink(REFIID eventInterface) : m_eventInterface(eventInterface) {}

    HRESULT queryExtra(REFIID riid, void** ppv)
    {
        if (riid != m_eventInterface) return E_NOINTERFACE;
        this->AddRef();
        *ppv = static_cast<IDispatch*>(this);
        return S_OK;
    }

    HRESULT GetTypeInfoCount(UINT* count) override
    {
        if (count) *count = 0;
        return E_NOTIMPL;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, const QString*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }

private:
    IID m_eventInterface;
};

class CFrameEventSink final : public CEventInterfaceSink<CFrameEventSink> {
public:
    using Handler = std::function<void(DISPID dispid, const std::vector<Variant>& args)>;

    CFrameEventSink(REFIID eventInterface, Handler handler);

    HRESULT Invoke(DISPID dispid, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result,
                   EXCEPINFO* excepInfo, UINT* argErr) override;

    // Drops the handler: later events do nothing.
    void Detach() { m_handler = nullptr; }

private:
    Handler m_handler;
};

// The sink in front of a filtered connection: called on any thread, it passes the events the filter lets
// through to the UI thread's sink (through a proxy to its apartment) and drops the others where they arrive.
class CFilteringEventSink final : public CEventInterfaceSink<CFilteringEventSink, IAgileObject> {
public:
    // Called on the source's delivery thread: it may read only what any thread may.
    using Filter = std::function<bool(DISPID dispid)>;

    CFilteringEventSink(REFIID eventInterface, Filter filter, ComPtr<IDispatch> target);

    HRESULT Invoke(DISPID dispid, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result,
                   EXCEPINFO* excepInfo, UINT* argErr) override;

private:
    Filter m_filter;
    ComPtr<IDispatch> m_target;
};

// One subscription of a sink to a source's connection point.
class SinkConnection {
public:
    // Subscribes a new sink for `eventInterface` of `source`; the subscription's failure (the point's, or
    // the source having no such point). With a filter only the events it lets through reach the handler.
    HRESULT Connect(IUnknown* source, REFIID eventInterface, CFrameEventSink::Handler handler,
                    CFilteringEventSink::Filter filter = {});
    // Unsubscribes; nothing when not connected.
    void Disconnect();
    bool IsConnected() const { return m_cookie != 0; }

private:
    ComPtr<IConnectionPoint> m_point;
    ComPtr<CFrameEventSink> m_sink; // the UI thread's, also behind a filtering sink
    DWORD m_cookie = 0;
};
