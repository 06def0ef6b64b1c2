// The panel's sinks of the wave player's _DVYKPlayerEvents (sink id 1) and the current audio's
// _DVYKAudioEvents (sink id 2). A sink hands each event, its arguments in natural order, to the handler the
// panel set, and reports it handled. The panel clears the handler before it unsubscribes, so an event that
// arrives later (while Unadvise waits for the delivery thread, or queued behind it) does nothing.
//
// Thread rule: the sinks are objects of the UI thread; the event sources marshal them at Advise, so every
// call arrives on the UI thread (asserted).
#pragma once

#include "interfaces/vyk_audio.h"
#include "interfaces/vyk_player.h"
#include "platform/com/com_object.h"
#include "platform/com/dispatch.h"

#include <QCoreApplication>
#include <QThread>

#include <functional>
#include <span>

template <class EventInterface>
class CPanelEventSink final : public platform::ComObject<CPanelEventSink<EventInterface>, EventInterface> {
public:
    using Handler = std::function<void(DISPID dispid, std::span<const Variant> args)>;

    void SetHandler(Handler handler)
    {
        assertUiThread();
        m_handler = std::move(handler);
    }

    HRESULT GetTypeInfoCount(UINT* pctinfo) override
    {
        if (!pctinfo) return E_POINTER;
        *pctinfo = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) override
    {
        if (ppTInfo) *ppTInfo = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetIDsOfNames(REFIID, const QString*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params, Variant* result, EXCEPINFO*,
                   UINT*) override
    {
        assertUiThread();
        if (result) *result = Variant();
        if (!m_handler) return S_OK;
        std::vector<Variant> args;
        if (params) {
            for (UINT i = params->cArgs; i > 0; --i)
                args.push_back(params->rgvarg[i - 1].dereferenced());
        }
        const Handler handler = m_handler; // the handler may clear it
        handler(dispid, args);
        return S_OK;
    }

private:
    static void assertUiThread()
    {
        Q_ASSERT_X(QThread::currentThread() == QCoreApplication::instance()->thread(), "CPanelEventSink",
                   "events reach the panel on the UI thread only");
    }

    Handler m_handler;
};

using CPanelPlayerSink = CPanelEventSink<_DVYKPlayerEvents>;
using CPanelAudioSink = CPanelEventSink<_DVYKAudioEvents>;
