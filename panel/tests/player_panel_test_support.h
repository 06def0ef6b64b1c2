// Test support of the player panel: a fixture that registers the panel library and the fakes of its
// neighbours in a temporary registry, creates "VYK.PlayerPanel.1" in a control container by ProgID on the
// STA UI thread, and calls it through IDispatch; and event sinks that record what reaches them.
#pragma once

#include "interfaces/vyk_audio.h"
#include "interfaces/vyk_panel.h"
#include "platform/com/activation.h"
#include "platform/com/connection_points.h"
#include "platform/com/dispatch.h"
#include "platform/com/marshal.h"
#include "platform/ui/control_container.h"
#include "platform/ui/control_hosting.h"
#include "testing/component_registry.h"
#include "testing/panel_fakes/panel_fakes_test.h"
#include "testing/test_bounds.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

inline constexpr int kEventWaitMs = test_bounds::kGenerousMs;

// One event as a sink got it: its arguments in natural order and the thread it arrived on.
struct RecordedEvent {
    DISPID dispid;
    std::vector<Variant> args;
    std::thread::id thread;
};

// A sink of any event interface that records every call. Agile sinks are called on the firer's delivery
// threads; the others on the thread that advised them.
class RecordingSink final : public platform::ComObject<RecordingSink, IDispatch, IAgileObject> {
public:
    explicit RecordingSink(IID events = IID_IDispatch, bool agile = true) : m_events(events), m_agile(agile)
    {
    }

    HRESULT queryExtra(REFIID riid, void** ppv)
    {
        if (riid != m_events) return E_NOINTERFACE;
        AddRef();
        *ppv = static_cast<IDispatch*>(this);
        return S_OK;
    }
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IAgileObject::iid && !m_agile) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        return ComObject::QueryInterface(riid, ppv);
    }

    HRESULT GetTypeInfoCount(UINT* count) override { return count ? (*count = 0, S_OK) : E_POINTER; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, const QString*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params, Variant*, EXCEPINFO*,
                   UINT*) override
    {
        RecordedEvent event{dispid, {}, std::this_thread::get_id()};
        for (UINT i = params ? params->cArgs : 0; i > 0; --i)
            event.args.push_back(params->rgvarg[i - 1]);
        std::lock_guard lock(m_mutex);
        m_events_seen.push_back(std::move(event));
        return S_OK;
    }

    std::vector<RecordedEvent> events() const
    {
        std::lock_guard lock(m_mutex);
        return m_events_seen;
    }
    std::vector<DISPID> dispids() const
    {
        std::vector<DISPID> out;
        for (const RecordedEvent& e : events())
            out.push_back(e.dispid);
        return out;
    }
    int count(DISPID dispid) const
    {
        int n = 0;
        for (const RecordedEvent& e : events())
            n += e.dispid == dispid;
        return n;
    }
    // Keeps the UI thread's events flowing until `n` events of `dispid` arrived.
    bool waitFor(DISPID dispid, int n = 1) const
    {
        return QTest::qWaitFor([&] { return count(dispid) >= n; }, kEventWaitMs);
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_events_seen.clear();
    }

private:
    IID m_events;
    bool m_agile;
    mutable std::mutex m_mutex;
    std::vector<RecordedEvent> m_events_seen;
};

// A subscription kept until destruction.
class Subscription {
public:
    Subscription(IUnknown* source, REFIID events, IDispatch* sink)
    {
        ComPtr<IConnectionPointContainer> container;
        EXPECT_EQ(source->QueryInterface(IConnectionPointContainer::iid, container.putVoid()), S_OK);
        if (!container) return;
        EXPECT_EQ(container->FindConnectionPoint(events, m_point.put()), S_OK);
        if (m_point) {
            EXPECT_EQ(m_point->Advise(sink, &m_cookie), S_OK);
        }
    }
    ~Subscription()
    {
        if (m_point && m_cookie) m_point->Unadvise(m_cookie);
    }

private:
    ComPtr<IConnectionPoint> m_point;
    DWORD m_cookie = 0;
};

class PlayerPanelTest : public PanelFakesTest {
protected:
    void SetUp() override
    {
        PanelFakesTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(callLibraryEntry(QStringLiteral(VYK_PLAYER_PANEL_LIBRARY), "DllRegisterServer"), S_OK);
    }
    void TearDown() override
    {
        subscriptions.clear();
        panel.reset();
        container.destroyControl();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the face
    }

    // Creates the panel in the container and keeps its IDispatch.
    void createPanel()
    {
        ASSERT_EQ(container.createControl(QString::fromLatin1(VykPlayerPanelProgId)), S_OK);
        ASSERT_NE(container.control(), nullptr);
        ASSERT_EQ(container.control()->QueryInterface(IID_IDispatch, panel.putVoid()), S_OK);
    }
    // Subscribes an agile sink to the asynchronous events and an UI-thread sink to the synchronous ones.
    void subscribe()
    {
        subscriptions.push_back(std::make_unique<Subscription>(panel.get(), DIID__DVykPlayerPanelEvents,
                                                               static_cast<IDispatch*>(events.get())));
        subscriptions.push_back(std::make_unique<Subscription>(panel.get(), DIID__DVYKPanelEvents,
                                                               static_cast<IDispatch*>(syncEvents.get())));
    }

    HRESULT get(DISPID dispid, Variant* value, std::vector<Variant> index = {}, EXCEPINFO* info = nullptr)
    {
        return platform::dispatchInvoke(panel.get(), dispid, DISPATCH_PROPERTYGET, index, value, info);
    }
    HRESULT put(DISPID dispid, Variant value, std::vector<Variant> index = {}, EXCEPINFO* info = nullptr)
    {
        index.push_back(std::move(value));
        return platform::dispatchInvoke(panel.get(), dispid, DISPATCH_PROPERTYPUT, index, nullptr, info);
    }
    HRESULT call(DISPID dispid, std::vector<Variant> args = {}, EXCEPINFO* info = nullptr)
    {
        return platform::dispatchInvoke(panel.get(), dispid, DISPATCH_METHOD, args, nullptr, info);
    }
    // The code a failed member raised (its EXCEPINFO's), or the result when it did not raise.
    HRESULT raised(HRESULT result, const EXCEPINFO& info)
    {
        return result == DISP_E_EXCEPTION ? info.scode : result;
    }

    // Loads the audio the manager finds for `spec` and waits for AudioLoaded.
    HRESULT load(const FakeAudioSpec& spec)
    {
        world->managerFinds = spec;
        EXCEPINFO info;
        return raised(
            call(DISPID_PANEL_LOADAUDIO, {spec.path, spec.location, Variant::fromDate(spec.date)}, &info),
            info);
    }

    platform::ui::ControlContainer container;
    ComPtr<IDispatch> panel;
    ComPtr<RecordingSink> events = make(DIID__DVykPlayerPanelEvents, true);
    ComPtr<RecordingSink> syncEvents = make(DIID__DVYKPanelEvents, false);
    std::vector<std::unique_ptr<Subscription>> subscriptions;

private:
    static ComPtr<RecordingSink> make(IID events, bool agile)
    {
        ComPtr<RecordingSink> sink;
        RecordingSink::create(sink, events, agile);
        return sink;
    }
};
