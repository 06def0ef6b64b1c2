// Fakes of the desktop services for tests of the code that uses them (the main window): each records what
// was asked of it and lets the test announce what the desktop would. Install them with the setters of
// desktop_services.h. Threads: the UI thread, like the services.
#pragma once

#include "platform/desktop/hot_key_service.h"
#include "platform/desktop/power_events.h"
#include "platform/desktop/session_events.h"
#include "platform/desktop/window_activator.h"

#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace platform {

class FakeHotKeyService final : public HotKeyService {
public:
    HotKeyStatus registerHotKey(int id, Qt::KeyboardModifiers modifiers, Qt::Key key) override;
    HotKeyStatus unregisterHotKey(int id) override;

    // A combination that "another program" holds: registering it fails with KeyTaken.
    void holdElsewhere(Qt::KeyboardModifiers modifiers, Qt::Key key)
    {
        heldElsewhere_.insert({modifiers.toInt(), key});
    }
    // Delivers the hot key of that combination when one is registered; returns whether it was.
    bool press(Qt::KeyboardModifiers modifiers, Qt::Key key);

    const std::map<int, HotKeyMessage>& registered() const { return registered_; }

private:
    std::map<int, HotKeyMessage> registered_;
    std::set<std::pair<int, int>> heldElsewhere_;
};

class FakeSessionEvents final : public SessionEvents {
public:
    // The session manager asks: the query handler's answer.
    bool askQueryEnd() const { return queryEnd(); }
    // A source announces the end: whether the handler ran this time.
    bool end() { return announceEnd(); }
};

class FakePowerEvents final : public PowerEvents {
public:
    bool available() const override { return available_; }
    void setSuspendHandler(SuspendHandler handler) override { handler_ = std::move(handler); }
    void setSuspendBlocked(bool blocked, const QString& why) override;

    void setAvailable(bool available) { available_ = available; }
    // The system is about to suspend: runs the handler; returns whether there was one.
    bool suspend();
    bool suspendBlocked() const { return blocked_; }
    const QString& blockReason() const { return blockReason_; }

private:
    SuspendHandler handler_;
    bool available_ = true;
    bool blocked_ = false;
    QString blockReason_;
};

class FakeWindowActivator final : public WindowActivator {
public:
    bool activateWindow(std::uintptr_t nativeWindowId) override;
    const std::vector<std::uintptr_t>& activated() const { return activated_; }

private:
    std::vector<std::uintptr_t> activated_;
};

} // namespace platform
