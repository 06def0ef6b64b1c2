#include "monitor/monitor_errors.h"

#include "monitor/change_notification.h"
#include "platform/base/win_error.h"

namespace {

struct ErrorText {
    DWORD error;
    const char* text;
};

// The system errors the change notification and the worker's start can give.
constexpr ErrorText errorTexts[] = {
    {ERROR_INVALID_FUNCTION, "Incorrect function.\n"},
    {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified.\n"},
    {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified.\n"},
    {ERROR_TOO_MANY_OPEN_FILES, "The system cannot open the file.\n"},
    {ERROR_ACCESS_DENIED, "Access is denied.\n"},
    {ERROR_INVALID_HANDLE, "The handle is invalid.\n"},
    {ERROR_NOT_ENOUGH_MEMORY, "Not enough storage is available to process this command.\n"},
    {ERROR_INVALID_PARAMETER, "The parameter is incorrect.\n"},
    {ERROR_INVALID_NAME, "The filename, directory name, or volume label syntax is incorrect.\n"},
    {ERROR_MAX_THRDS_REACHED, "No more threads can be created in the system.\n"},
    {ERROR_FILENAME_EXCED_RANGE, "The filename or extension is too long.\n"},
    {ERROR_DIRECTORY, "The directory name is invalid.\n"},
    {platform::ERROR_NOT_ENOUGH_QUOTA, "Not enough quota is available to process this command.\n"},
};

} // namespace

QString MonitorSystemErrorText(DWORD error)
{
    for (const ErrorText& entry : errorTexts) {
        if (entry.error == error) return QString::fromUtf8(entry.text);
    }
    return {};
}
