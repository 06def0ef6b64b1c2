// A stand-in for the login manager on a private bus: Manager.Inhibit hands out one end of a pipe and
// watches the other, so a test sees each lock taken and released; the test makes it announce shutdown and
// sleep. Manager.Reboot is recorded (with its interactive flag) and refused when the test says so. Also
// starts that private bus.
#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QProcess>
#include <QString>

#include <memory>
#include <vector>

namespace platform::test {

// A dbus-daemon of our own, ended with the object.
class PrivateBus {
public:
    // Empty address when no bus could be started (dbus-daemon missing).
    PrivateBus();
    ~PrivateBus();
    const QString& address() const { return address_; }

private:
    QProcess daemon_;
    QString address_;
};

class FakeLogind : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    struct Lock {
        QString what;
        QString who;
        QString why;
        QString mode;
        bool released = false;
    };

    // Takes the login manager's name on the bus and serves its manager object.
    explicit FakeLogind(QDBusConnection bus);
    ~FakeLogind() override;

    const std::vector<Lock>& locks() const { return locks_; }
    // Locks of this kind taken and not yet released.
    int heldCount(const QString& what, const QString& mode) const;
    int takenCount(const QString& what, const QString& mode) const;
    // The interactive flag of every Reboot asked for, in order.
    const std::vector<bool>& reboots() const { return reboots_; }
    // Answers the next Reboot calls with this error (empty: accept them again).
    void refuseReboots(const QString& errorName) { rebootError_ = errorName; }

public slots:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why,
                                    const QString& mode);
    void Reboot(bool interactive);

signals:
    void PrepareForShutdown(bool start);
    void PrepareForSleep(bool start);

private:
    QDBusConnection bus_;
    std::vector<Lock> locks_;
    std::vector<bool> reboots_;
    QString rebootError_;
};

} // namespace platform::test
