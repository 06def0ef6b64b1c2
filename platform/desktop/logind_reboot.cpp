#include "platform/desktop/logind_reboot.h"

#include "platform/desktop/logind_inhibitor.h"
#include "platform/desktop/ui_thread.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace platform {

namespace {

// How often the wait looks at the call itself: the watcher's signal was seen lost under load (the wait went
// on with no timer left in either thread), so the call's own state ends the wait as well.
constexpr int kLookEveryMs = 100;

} // namespace

bool requestLogindReboot(QDBusConnection bus, QString* reason, int timeoutMs)
{
    VYK_ASSERT_UI_THREAD();
    if (!bus.isConnected()) {
        if (reason) *reason = QStringLiteral("the system bus cannot be reached");
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(logindService, logindPath, logindManagerInterface,
                                                       QStringLiteral("Reboot"));
    call << true; // interactive: the policy may ask the user
    QDBusPendingCall pending = bus.asyncCall(call, timeoutMs);
    QDBusPendingCallWatcher watcher(pending);
    QEventLoop loop;
    QTimer look;
    const QDeadlineTimer deadline(timeoutMs);
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (pending.isFinished() || deadline.hasExpired()) loop.quit();
    });
    look.start(kLookEveryMs);
    if (!pending.isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!pending.isFinished()) {
        if (reason)
            *reason = QStringLiteral("the login manager did not answer in %1 s").arg(timeoutMs / 1000.0);
        return false;
    }
    const QDBusMessage answer = pending.reply();
    if (answer.type() == QDBusMessage::ReplyMessage) return true;
    if (reason) *reason = answer.errorMessage().isEmpty() ? answer.errorName() : answer.errorMessage();
    return false;
}

} // namespace platform
