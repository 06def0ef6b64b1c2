/*
 * Registers the saver's own texts once with the module resources and turns ids, saver error codes
 * and byte counts into text. Every lookup first makes sure the table is registered.
 */
#include "savers/ftp/save_to_ftp_strings.h"

#include "interfaces/vyk_error_codes.h"
#include "shared/errors/module_resources.h"
#include "shared/errors/system_messages.h"

#include <mutex>

namespace {

// The saver's own texts; the shared table holds the messages 24577-24696 and the codes 257-272.
constexpr VykStringEntry entries[] = {
    {VYK_FTP_SIZE_GB, "%0.1f GB"},
    {VYK_FTP_SIZE_MB, "%0.1f MB"},
    {VYK_FTP_NAME_TAKEN, "Save failure. A file of that name already exists on the server: %s"},
    {VYK_FTP_SPOOL_FAILED,
     "There was an error spooling the files to be sent to the remote machine.  Please check that the "
     "Temporary directory is not full."},
    {VYK_FTP_SAVE_NO_ROOM, "You wish to copy %s  but there are only %s on your disk: %s"},
    {VYK_FTP_SAVE_FOLDER_PROBLEM,
     "There is a problem with saving.  Check that the directory has not been renamed, deleted or moved and "
     "check security permissions."},
};

} // namespace

void InitSaveToFtpStrings()
{
    static std::once_flag once;
    // call_once makes the registration happen only once, even when several threads look up a
    // string at the same time.
    std::call_once(once, [] { TheModuleResources().Init(entries); });
}

QString SaveToFtpString(UINT id, const QStringList& args)
{
    InitSaveToFtpStrings();
    return WithArgs(TheModuleResources().InstanceString(id), args);
}

QString SaveToFtpErrorText(HRESULT error)
{
    // Only codes of the savers facility get text; any other error gives an empty string.
    if ((std::uint32_t(error) & 0xFFFF0000u) != std::uint32_t(MakeVykError(FACILITY_VYK_SAVERS, 0)))
        return {};
    const WORD code = WORD(std::uint32_t(error) & 0xFFFF);
    const QString text = SaveToFtpString(code);
    // A code the table has no text for falls back to the system's message for it.
    return text.isEmpty() ? SystemMessageForError(code) : text;
}

QString SaveToFtpSizeText(ULONGLONG bytes)
{
    // From one gibibyte up the size prints in GB, otherwise in MB. For example, 1610612736 bytes
    // gives "1.5 GB", and 524288000 bytes gives "500.0 MB".
    const double gb = double(bytes) / double(1ull << 30);
    const bool inGb = gb >= 1.0;
    const double value = inGb ? gb : double(bytes) / double(1ull << 20);
    return SaveToFtpString(inGb ? VYK_FTP_SIZE_GB : VYK_FTP_SIZE_MB)
        .replace(QLatin1String("%0.1f"), QString::number(value, 'f', 1));
}

QString SaveToFtpHelpFile()
{
    return QStringLiteral("Playback.hlp");
}
