/*
 * Runs a private dbus-daemon and a fake login manager that serves Inhibit and Reboot on it.
 * Inhibit hands the caller the write end of a fresh pipe and keeps the read end under a
 * QSocketNotifier. When every copy of the write end is closed, the read returns end-of-file and
 * the matching entry of locks_ is marked released. locks_ only grows, so each lock keeps its
 * index, and heldCount and takenCount count over the whole history. Reboot records its flag and
 * answers with an error when one has been set.
 */
#include "platform/desktop/tests/fake_logind.h"

#include <QSocketNotifier>
#include <QStandardPaths>

#include <fcntl.h>
#include <unistd.h>

namespace platform::test {

PrivateBus::PrivateBus()
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    // Without dbus-daemon, address_ stays empty, which the tests take as a reason to skip.
    if (program.isEmpty()) return;
    daemon_.start(program, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                            QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
    if (!daemon_.waitForStarted(5000)) return;
    // --print-address=1 writes the address on standard output. The loop waits up to 5 s per read
    // until a whole line is there; if none comes, readLine returns nothing and address_ stays
    // empty.
    while (!daemon_.canReadLine() && daemon_.waitForReadyRead(5000)) {
    }
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
}

PrivateBus::~PrivateBus()
{
    // Terminates first and kills only if the daemon has not ended within 5 s; the last wait
    // collects the exited process either way.
    if (daemon_.state() == QProcess::NotRunning) return;
    daemon_.terminate();
    if (!daemon_.waitForFinished(5000)) daemon_.kill();
    daemon_.waitForFinished(5000);
}

FakeLogind::FakeLogind(QDBusConnection bus) : bus_(std::move(bus))
{
    bus_.registerObject(QStringLiteral("/org/freedesktop/login1"), this,
                        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals);
    bus_.registerService(QStringLiteral("org.freedesktop.login1"));
}

FakeLogind::~FakeLogind()
{
    bus_.unregisterService(QStringLiteral("org.freedesktop.login1"));
    bus_.unregisterObject(QStringLiteral("/org/freedesktop/login1"));
}

QDBusUnixFileDescriptor FakeLogind::Inhibit(const QString& what, const QString& who, const QString& why,
                                            const QString& mode)
{
    int ends[2];
    // O_CLOEXEC keeps child processes from inheriting the write end, which would keep the lock
    // looking held after the caller closed its copy.
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        // With sendErrorReply the caller receives a D-Bus error, and the returned empty descriptor
        // is not sent.
        sendErrorReply(QDBusError::Failed, QStringLiteral("no pipe"));
        return {};
    }
    // The index is read before push_back, so it is the new lock's position. The lambda stores this
    // index rather than a reference, because the vector may reallocate.
    const std::size_t index = locks_.size();
    locks_.push_back({what, who, why, mode});
    // The lock ends when every copy of the write end is closed: the read end then reads end-of-file.
    auto* watch = new QSocketNotifier(ends[0], QSocketNotifier::Read, this);
    const int readEnd = ends[0];
    connect(watch, &QSocketNotifier::activated, this, [this, watch, readEnd, index] {
        char byte;
        // Data read is ignored; only end-of-file or a read error ends the lock.
        if (::read(readEnd, &byte, 1) > 0) return;
        locks_[index].released = true;
        // Disabled before deleteLater so that no further activation fires on the descriptor that
        // is closed next.
        watch->setEnabled(false);
        watch->deleteLater();
        ::close(readEnd);
    });
    // The local write end is closed right after this copy is made, so afterwards only the copy
    // sent to the caller keeps the pipe open.
    QDBusUnixFileDescriptor handedOut(ends[1]); // holds a copy
    ::close(ends[1]);
    return handedOut;
}

void FakeLogind::Reboot(bool interactive)
{
    reboots_.push_back(interactive);
    // The call is recorded even when it is refused; with an error name set, the reply is that
    // error.
    if (!rebootError_.isEmpty()) sendErrorReply(rebootError_, QStringLiteral("Reboot refused by the test"));
}

int FakeLogind::heldCount(const QString& what, const QString& mode) const
{
    int count = 0;
    for (const Lock& lock : locks_)
        count += lock.what == what && lock.mode == mode && !lock.released;
    return count;
}

int FakeLogind::takenCount(const QString& what, const QString& mode) const
{
    int count = 0;
    for (const Lock& lock : locks_)
        count += lock.what == what && lock.mode == mode;
    return count;
}

} // namespace platform::test
