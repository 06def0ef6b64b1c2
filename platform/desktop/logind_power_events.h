// Power events from the login manager (logind) on a given bus, the system bus in the program.
//
// "Suspend coming" is PrepareForSleep(true): the service holds a "delay" inhibitor for "sleep" so that the
// handler runs before the system sleeps, releases it after the handler and takes it again on resume
// (PrepareForSleep(false)). Blocking suspend holds a "block" inhibitor for "sleep". Nothing is asked of the
// bus until a caller subscribes. Without a bus or a login manager the service is unavailable, quietly.
//
// Threads: the UI thread.
#pragma once

#include "platform/desktop/power_events.h"

#include <QDBusConnection>
#include <QObject>

namespace platform {

class LogindInhibitor;

class LogindPowerEvents final : public QObject, public PowerEvents {
    Q_OBJECT
public:
    explicit LogindPowerEvents(QDBusConnection bus);
    ~LogindPowerEvents() override;

    bool available() const override;
    void setSuspendHandler(SuspendHandler handler) override;
    void setSuspendBlocked(bool blocked, const QString& why) override;

private slots:
    void onPrepareForSleep(bool sleeping);

private:
    void subscribe();

    QDBusConnection bus_;
    SuspendHandler suspendHandler_;
    LogindInhibitor* sleepDelay_;
    LogindInhibitor* sleepBlock_;
    bool subscribed_ = false;
};

} // namespace platform
