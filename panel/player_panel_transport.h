// PanelTransport: the transport of the player panel. The commands of the Play, Stop, Rewind and Fast Forward
// buttons (also run by keys, the foot controls and the ends of drags), follow-the-end, refresh and help, the
// buttons' states as the player's events set them, drags of the range overview, the Enabled switch, and the
// player's asynchronous failures. None of the commands raises: a failure shows its box and leaves the panel
// as it was.
//
// Threads: the UI thread only (asserted).
#pragma once

#include "interfaces/vyk_player.h"
#include "panel/widgets/button_ctrl.h"
#include "panel/widgets/message_line.h"

#include <QObject>
#include <QPointer>

class PanelHost;

// The widgets the transport drives; any may be missing.
struct TransportWidgets {
    QPointer<CButtonCtrl> play, stop, rewind, fastForward;
    QPointer<CMultiLineTextCtrl> messageLine;
};

class PanelTransport {
public:
    explicit PanelTransport(PanelHost& host);

    // Takes the face's buttons and runs the commands on their clicks (empty widgets: the face went).
    void SetWidgets(const TransportWidgets& widgets);

    // Play (IDC_PANEL_PLAY): the player's Play; nothing without audio or during a drag. Not gated by Enabled.
    // At or past the range end it seeks to the range start first.
    void OnPlayCommand();
    // Stop (IDC_PANEL_STOP): follow off, the player pauses; also without audio and during a drag.
    void OnStopCommand();
    // Rewind (IDC_PANEL_REWIND) and Fast Forward (IDC_PANEL_FAST_FORWARD): nothing without audio, during a
    // drag or, unless from a foot control, in the compact view; follow off.
    void OnRewindCommand(bool fromPedal = false);
    void OnFastForwardCommand(bool fromPedal = false);
    // The foot control's stop: unless the player is paused, the Stop command; when it was playing and
    // `backSpaceSeconds` is above 0, the player seeks that far back, not before the range start.
    void OnPedalStopCommand(LONG backSpaceSeconds);
    // Alt+End: seek to a second before the end and play, then keep playing as audio arrives.
    void OnFollowEndCommand();
    // Alt+F5: the current audio's RefreshAudio.
    void OnRefreshCommand();
    // Alt+F1: the help of the message on the message line, when it has one.
    void OnHelpCommand();
    // New audio has arrived: while following the end, play on.
    void OnDataArrived();

    // Whether the player is playing, as the Play button shows it (disabled while playing).
    bool IsPlaying() const;
    // A drag begins (nothing when one is in progress); saving pauses the player and keeps its state.
    void BeginDrag(bool savePlayState);
    // A drag ends, and the kept state resumes when the transport is enabled.
    void EndDrag();
    bool Dragging() const { return m_drag; }
    bool Following() const { return m_follow; }
    void StopFollowing() { m_follow = false; }

    // The Enabled property: 0 disables the transport (follow off, the player paused).
    LONG Enabled() const { return m_enabled; }
    void SetEnabled(LONG enabled);
    bool TransportEnabled() const { return m_transportEnabled; }

    // The player's events: a transport state (PLAYSTARTED, REWINDSTARTED, FASTFORWARDSTARTED, PLAYSTOPPED,
    // PLAYPAUSED) sets the buttons and fires its panel event; PLAYERERROR fires PlayError and shows the box.
    void OnPlayerStateEvent(DISPID dispid);
    void OnPlayerError(HRESULT code, const QString& description, const QString& helpFile, LONG helpContext);
    // Shows the player's failure of `code` in its error box.
    void ShowPlayerError(HRESULT code) const;

private:
    // Asks for the player; without one shows the box and gives null.
    IVYKPlayer* NeedPlayer() const;
    void Wind(bool fromPedal, HRESULT (IVYKPlayer::*wind)());

    PanelHost& m_host;
    TransportWidgets m_widgets;
    QObject m_receiver; // the buttons' connections die with the transport
    bool m_drag = false;
    bool m_follow = false;
    SHORT m_savedPlayState = 0; // the player's state when a position drag began
    LONG m_enabled = 0;
    bool m_transportEnabled = false;
};
