// An event sink of the main window: an IDispatch that answers one event interface and hands each Invoke to
// a handler with the event's arguments in natural order. Thread: the UI thread (the sources are controls
// of that thread).
#pragma once

#include "platform/com/com_object.h"
#include "platform/com/connection_points.h"
#include "platform/com/dispatch.h"

#include <functional>
#include <vector>

class CFrameEventSink final : public platform::ComObject<CFrameEventSink, IDispatch> {
public:
    using Handler = std::function<void(DISPID dispid, const std::vector<Variant>& args)>;

    CFrameEventSink(REFIID eventInterface, Handler handler);

    HRESULT queryExtra(REFIID riid, void** ppv);

    HRESULT GetTypeInfoCount(UINT* count) override;
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, const QString*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID dispid, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result,
                   EXCEPINFO* excepInfo, UINT* argErr) override;

    // Drops the handler: later events do nothing.
    void Detach() { m_handler = nullptr; }

private:
    IID m_eventInterface;
    Handler m_handler;
};

// One subscription of a sink to a source's connection point.
class SinkConnection {
public:
    // Subscribes a new sink for `eventInterface` of `source`; the subscription's failure (the point's, or
    // the source having no such point).
    HRESULT Connect(IUnknown* source, REFIID eventInterface, CFrameEventSink::Handler handler);
    // Unsubscribes; nothing when not connected.
    void Disconnect();
    bool IsConnected() const { return m_cookie != 0; }

private:
    ComPtr<IConnectionPoint> m_point;
    ComPtr<CFrameEventSink> m_sink;
    DWORD m_cookie = 0;
};
