/*
 * Gives the wording of the system errors the monitor reports. MonitorSystemErrorText asks the
 * shared system messages first. Only when they have no text does it look the error up in
 * errorStrings and read that string from the module's resources, which InitMonitorStrings loads
 * from entries once.
 */
#include "monitor/monitor_errors.h"

#include "monitor/change_notification.h"
#include "platform/base/win_error.h"
#include "shared/errors/module_resources.h"
#include "shared/errors/system_messages.h"

#include <mutex>

namespace {

constexpr VykStringEntry entries[] = {
    {IDS_MONITOR_NOT_ENOUGH_QUOTA, "Not enough quota is available to process this command.\n"},
};

struct ErrorString {
    DWORD error;
    UINT id;
};

// System errors the change notification gives that the shared texts lack, and their strings.
constexpr ErrorString errorStrings[] = {
    {platform::ERROR_NOT_ENOUGH_QUOTA, IDS_MONITOR_NOT_ENOUGH_QUOTA},
};

} // namespace

void InitMonitorStrings()
{
    static std::once_flag once;
    // call_once makes concurrent first callers load the table exactly once.
    std::call_once(once, [] { TheModuleResources().Init(entries); });
}

QString MonitorSystemErrorText(DWORD error)
{
    const QString text = SystemMessageForError(error);
    // The shared text wins whenever it exists.
    if (!text.isEmpty()) return text;
    for (const ErrorString& entry : errorStrings) {
        if (entry.error == error) {
            InitMonitorStrings();
            return TheModuleResources().InstanceString(entry.id);
        }
    }
    // An empty text for an error neither source knows.
    return {};
}
