// One inhibitor lock of the login manager (logind's Manager.Inhibit): while the program holds the
// descriptor it was given, the system delays ("delay") or refuses ("block") what the lock names.
//
// Taking is asynchronous, so the UI thread never waits for the bus; a release while the answer is still on
// its way drops the lock as soon as it arrives. A bus without a login manager fails the call: the inhibitor
// then counts as unavailable and stays quiet.
//
// Threads: the UI thread.
#pragma once

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>

class QDBusPendingCallWatcher;

namespace platform {

inline constexpr char logindService[] = "org.freedesktop.login1";
inline constexpr char logindPath[] = "/org/freedesktop/login1";
inline constexpr char logindManagerInterface[] = "org.freedesktop.login1.Manager";

class LogindInhibitor final : public QObject {
    Q_OBJECT
public:
    LogindInhibitor(QDBusConnection bus, QString what, QString mode, QObject* parent = nullptr);

    // Takes the lock unless it is held or on its way.
    void acquire(const QString& why);
    void release();

    bool held() const { return descriptor_.isValid(); }
    // The login manager could not be reached or refused the lock.
    bool failed() const { return failed_; }

private:
    void onAnswer(QDBusPendingCallWatcher* watcher);

    QDBusConnection bus_;
    QString what_;
    QString mode_;
    QDBusUnixFileDescriptor descriptor_;
    bool wanted_ = false;
    bool pending_ = false;
    bool failed_ = false;
};

} // namespace platform
