#include "monitor/monitor_errors.h"

#include "monitor/change_notification.h"
#include "platform/base/win_error.h"
#include "shared/system_messages.h"

namespace {

struct ErrorText {
    DWORD error;
    const char* text;
};

// System errors the change notification gives that the shared texts lack.
constexpr ErrorText errorTexts[] = {
    {platform::ERROR_NOT_ENOUGH_QUOTA, "Not enough quota is available to process this command.\n"},
};

} // namespace

QString MonitorSystemErrorText(DWORD error)
{
    const QString text = SystemMessageForError(error);
    if (!text.isEmpty()) return text;
    for (const ErrorText& entry : errorTexts) {
        if (entry.error == error) return QString::fromUtf8(entry.text);
    }
    return {};
}
