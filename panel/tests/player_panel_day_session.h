// The panel with a real day: a temporary registry with VykOpenFromDisk and VykWavePlayer registered, a
// generated day in a temporary store folder (panel_day), and the panel made in this process with its face
// in a host widget, driven through its IDispatch. The wave output device is chosen before the panel makes
// its player. Used by the end-to-end test, the screenshot program and the benchmark.
//
// Thread rule: the GUI thread, a single-threaded apartment.
#pragma once

#include "panel/player_panel_ctrl.h"
#include "panel/tests/player_panel_day.h"
#include "platform/com/activation.h"
#include "platform/media/wave_out.h"
#include "shared/time/vyk_date_time.h"
#include "testing/component_registry.h"
#include "testing/temp_registry.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QWidget>

namespace panel_day {

inline const QString kLocation = QStringLiteral("Hall 2");
inline constexpr int kYear = 2026, kMonth = 12, kDay = 13;

class PanelDaySession {
public:
    // `device`: the wave output device's name ("null", "file:PATH", ...); `source`: the day's samples.
    PanelDaySession(const std::vector<DayFile>& files, const std::string& device,
                    const FrameSource& source = positionFrame)
    {
        platform::setWaveOutDeviceName(device);
        for (const char* path : {VYK_OPEN_FROM_DISK_LIBRARY, VYK_WAVE_PLAYER_LIBRARY}) {
            LoadedComponentLibrary& library = m_libraries.emplace_back();
            m_ready = library.load(QString::fromUtf8(path)) && library.call("DllRegisterServer") == S_OK;
            if (!m_ready) return;
        }
        m_ready = m_store.isValid() &&
                  writeDay(m_store.path(), kLocation, kYear, kMonth, kDay, files, source) &&
                  SUCCEEDED(CVykPlayerPanelCtrl::create(m_control));
        if (!m_ready) return;
        m_host.setWindowTitle(QStringLiteral("Player panel"));
        const QRect rect(0, 0, 10, 10);
        QWidget* window = nullptr;
        m_ready = SUCCEEDED(m_control->CreateControlWindow(&m_host, &rect, &window)) && window &&
                  SUCCEEDED(m_control->QueryInterface(IID_IDispatch, m_panel.putVoid()));
        if (m_ready) m_host.resize(window->size());
    }
    ~PanelDaySession()
    {
        m_panel.reset();
        if (m_control) m_control->DestroyControlWindow();
        m_control.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        platform::setWaveOutDeviceName("");
        CoFreeUnusedLibraries();
    }
    PanelDaySession(const PanelDaySession&) = delete;
    PanelDaySession& operator=(const PanelDaySession&) = delete;

    bool ready() const { return m_ready; }
    QWidget& host() { return m_host; }
    CVykPlayerPanelCtrl& control() { return *m_control; }
    IDispatch* panel() const { return m_panel.get(); }
    QWidget* face() const { return m_control->Window(); }
    template <class W = QWidget> W* item(int id) const
    {
        return face()->findChild<W*>(QStringLiteral("item%1").arg(id));
    }

    // The day as a new disk audio object, ready for the panel's AudioSource put.
    ComPtr<IDispatch> dayAudio() const
    {
        ComPtr<IVYKAudioInfo> audio;
        if (FAILED(platform::createInstance(QStringLiteral("VYK.OpenFromDisk"), audio))) return {};
        audio->put_Path(QStringLiteral("file://") + m_store.path());
        audio->put_Location(kLocation);
        audio->put_Date(dayDate());
        ComPtr<IDispatch> dispatch;
        audio->QueryInterface(IID_IDispatch, dispatch.putVoid());
        return dispatch;
    }
    // The day shown and paused: playing on load off, the panel enabled, the day its audio source; the first
    // failing put's result.
    HRESULT showDay() const
    {
        HRESULT hr = put(DISPID_PANEL_PLAYONAUDIOLOAD, false);
        if (SUCCEEDED(hr)) hr = put(DISPID_PANEL_ENABLED, std::int32_t(1));
        if (SUCCEEDED(hr)) hr = put(DISPID_PANEL_AUDIOSOURCE, Variant(dayAudio().get()));
        return hr;
    }
    // The store folder that holds the day.
    QString storePath() const { return m_store.path(); }
    static DATE dayDate() { return CVykDateTime(store_fixture::fileTime(kYear, kMonth, kDay)).GetDate(); }

    HRESULT get(DISPID dispid, Variant* value, std::vector<Variant> index = {}) const
    {
        return platform::dispatchInvoke(m_panel.get(), dispid, DISPATCH_PROPERTYGET, index, value, nullptr);
    }
    HRESULT put(DISPID dispid, Variant value, std::vector<Variant> index = {}) const
    {
        index.push_back(std::move(value));
        return platform::dispatchInvoke(m_panel.get(), dispid, DISPATCH_PROPERTYPUT, index, nullptr, nullptr);
    }
    HRESULT call(DISPID dispid, std::vector<Variant> args = {}) const
    {
        return platform::dispatchInvoke(m_panel.get(), dispid, DISPATCH_METHOD, args, nullptr, nullptr);
    }

private:
    TempRegistry m_registry;
    std::vector<LoadedComponentLibrary> m_libraries;
    QTemporaryDir m_store;
    QWidget m_host;
    ComPtr<CVykPlayerPanelCtrl> m_control;
    ComPtr<IDispatch> m_panel;
    bool m_ready = false;
};

} // namespace panel_day
