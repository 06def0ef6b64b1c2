#include "platform/desktop/logind_reboot.h"

#include "platform/desktop/logind_inhibitor.h"
#include "platform/desktop/ui_thread.h"

#include <QDBusMessage>

namespace platform {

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
    const QDBusMessage answer = bus.call(call, QDBus::BlockWithGui, timeoutMs);
    if (answer.type() == QDBusMessage::ReplyMessage) return true;
    if (reason) *reason = answer.errorMessage().isEmpty() ? answer.errorName() : answer.errorMessage();
    return false;
}

} // namespace platform
