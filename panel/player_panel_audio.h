// PanelAudio: the current audio of the player panel. How an audio object becomes current (opened, handed to
// the player, its events followed) and is dropped, the displays it fills (the location line, and through the
// range and the mixer the overview, the time fields and the channels), whether a description names it, and
// its monitoring.
//
// Threads: the UI thread only. The audio's events reach it through a sink the audio marshals at Advise; the
// sink's handler is cleared before the panel unsubscribes.
#pragma once

#include "interfaces/vyk_audio.h"
#include "panel/player_panel_sinks.h"
#include "panel/widgets/static_ctrl.h"

#include <QPointer>
#include <QString>

class PanelHost;
class PanelMixer;
class PanelRange;
class PanelTransport;

class PanelAudio {
public:
    PanelAudio(PanelHost& host, PanelTransport& transport, PanelRange& range, PanelMixer& mixer);
    ~PanelAudio();

    // The face's location line (null: the face went).
    void SetLocationLine(CStaticCtrl* line) { m_locationLine = line; }

    IVYKAudioInfo* Audio() const { return m_audio.get(); }
    // The current audio's Location as it opened (empty for audio of no store).
    const QString& Location() const { return m_location; }

    // Makes `audio` current (null: none): opens it, hands it to the player and fills the displays. On a
    // failure, whatever step failed, the panel ends without audio and the player without the old one.
    HRESULT SetCurrentAudio(IDispatch* audio);
    // Whether the current audio is the one of Path (exact, after a "file://" prefix), Location (case ignored,
    // not empty) and day.
    bool IsCurrentAudio(const QString& path, const QString& location, DATE date) const;
    // Monitoring of the current audio on or off (nothing without audio).
    void SetMonitoring(bool on);
    // What an opening waits for, on the message line until it is over (empty: over).
    void ShowWaiting(const QString& text);

    // The audio's events.
    void OnAudioOpened(const QString& location, DATE date, const QString& displayName);
    void OnAudioClosed();

private:
    void DropCurrentAudio();
    HRESULT TakeAudio(IVYKAudioInfo* audio);
    void OnAudioEvent(DISPID dispid, std::span<const Variant> args);
    HRESULT RefreshAudioDisplays();
    void ResetAudioDisplays();

    PanelHost& m_host;
    PanelTransport& m_transport;
    PanelRange& m_range;
    PanelMixer& m_mixer;
    QPointer<CStaticCtrl> m_locationLine;
    ComPtr<IVYKAudioInfo> m_audio;
    ComPtr<CPanelAudioSink> m_audioSink;
    DWORD m_audioCookie = 0;
    QString m_location;
};
