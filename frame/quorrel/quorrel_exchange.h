// CQuorrelExchange: the main window's side of the Quorrel client: hosting the client, the start-up,
// announcing what the shown panel holds, loading the content of the panel into the client and the client's
// content into the panel, and unloading (quorrel_exchange.cpp); and the event relay (event_relay.cpp):
// while the player panel and the client hold the same content, what changes in the shown player panel goes
// to the client and what the client orders goes to the panel; the recorder panel's recording state and time
// reach the Frame's play events. A missing client skips every step that needs it; failures leave their text
// in the state's last error.
//
// Threads: the UI thread only (the controls' events arrive there); the flag of ClientHosted may be read on
// any.
#pragma once

#include "frame/base/dispatch_driver.h"
#include "frame/object/frame_owner.h"
#include "frame/quorrel/quorrel_state.h"

#include <QPoint>

#include <atomic>
#include <memory>

#include <vector>

class CFramePanels;
class CFrameViews;
class QWidget;

class CQuorrelExchange {
public:
    // Failures of a load the client ordered are shown in a box over `window`.
    CQuorrelExchange(QWidget& window, CFramePanels& panels, CFrameViews& views, const CFrameLink& frame);

    // Hosts the client ("VYK.QuorrelClientCtrl.1") hidden in `parent` at `at`; without one its failure stays
    // as the last error.
    void CreateClient(QWidget* parent, const QPoint& at);
    // Tells the client to let the Frame go and destroys it; the Frame's dispatch is released once.
    void ReleaseClient();
    // The start-up: the Frame is announced to the client, and its content loaded unless a link was.
    void Start(bool linkLoaded);
    // Tells the client what the player panel (player) or the recorder panel holds.
    void AnnounceVisiblePanel(bool player);
    // The player panel loaded this audio (its AudioLoaded event, or called directly).
    void OnAudioLoaded(const QString& path, const QString& location, DATE date);
    // True when the player panel holds the location (any case) on the date's day, and the path (exactly)
    // unless it is empty.
    bool IsAudioLoadedInPanel(const QString& location, DATE date, const QString& path) const;

    // ---- the relay (event_relay.cpp)
    void OnPlayerPanelEvent(DISPID dispid, const std::vector<Variant>& args);
    void OnQuorrelEvent(DISPID dispid, const std::vector<Variant>& args);
    void OnRecorderEvent(DISPID dispid, const std::vector<Variant>& args);

    const CQuorrelState& State() const { return m_state; }
    // Set while a client is hosted. Without one the relay uses none of the player panel's events but
    // AudioLoaded, so the panel's sink reads it on the panel's delivery thread to drop its play times there.
    std::shared_ptr<const std::atomic<bool>> ClientHosted() const { return m_clientHosted; }

private:
    void SetQuorrelError(UINT messageId, HRESULT code, const QString& failureText);
    void TakeClientContent(CDispatchDriver& client, const QString& path, const QString& location, DATE date);
    void GiveContentToClient(CDispatchDriver& client, const QString& path, const QString& location,
                             DATE date);
    void OnQuorrelLoadContent(const QString& location, DATE date, const QString& path);
    void OnQuorrelUnloadContent(const QString& location, DATE date);
    void RelayRange(CDispatchDriver& client, DATE start, DATE end);
    void RelayPlayState(CDispatchDriver& client, LONG playState);
    void RelayPosition(CDispatchDriver& client, DATE time);
    void RelaySpeed(CDispatchDriver& client, float speed);

    QWidget& m_window;
    CFramePanels& m_panels;
    CFrameViews& m_views;
    const CFrameLink& m_frame;
    CQuorrelState m_state;
    const std::shared_ptr<std::atomic<bool>> m_clientHosted = std::make_shared<std::atomic<bool>>(false);
};
