/*
 * Holds a logind inhibitor lock as the file descriptor that logind's Inhibit call returns. acquire
 * sends the call asynchronously, onAnswer keeps the descriptor if the lock is still wanted, and
 * release drops the descriptor. wanted_ records the latest request, so an answer that arrives
 * after a release is not kept.
 */
#include "platform/desktop/logind_inhibitor.h"

#include "platform/desktop/ui_thread.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace platform {

LogindInhibitor::LogindInhibitor(QDBusConnection bus, QString what, QString mode, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), what_(std::move(what)), mode_(std::move(mode))
{
}

void LogindInhibitor::acquire(const QString& why)
{
    VYK_ASSERT_UI_THREAD();
    wanted_ = true;
    // Nothing is sent while the lock is held or a call is still out; a release before the answer
    // is honoured by onAnswer through wanted_.
    if (held() || pending_) return;
    // Without a bus the lock is marked failed instead of being tried.
    if (!bus_.isConnected()) {
        failed_ = true;
        return;
    }
    QString who = QCoreApplication::applicationName();
    if (who.isEmpty()) who = QStringLiteral("VYK Velm");
    QDBusMessage call = QDBusMessage::createMethodCall(logindService, logindPath, logindManagerInterface,
                                                       QStringLiteral("Inhibit"));
    call << what_ << who << why << mode_;
    pending_ = true;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &LogindInhibitor::onAnswer);
}

void LogindInhibitor::release()
{
    VYK_ASSERT_UI_THREAD();
    wanted_ = false;
    descriptor_ = QDBusUnixFileDescriptor(); // closing our descriptor ends the lock
}

void LogindInhibitor::onAnswer(QDBusPendingCallWatcher* watcher)
{
    // deleteLater rather than delete, because the watcher is still emitting the signal that called
    // this.
    watcher->deleteLater();
    pending_ = false;
    QDBusPendingReply<QDBusUnixFileDescriptor> reply = *watcher;
    if (reply.isError()) {
        failed_ = true;
        return;
    }
    failed_ = false;
    // After a release during the call the descriptor is not stored, so no lock stays held.
    if (wanted_) descriptor_ = reply.value();
}

} // namespace platform
