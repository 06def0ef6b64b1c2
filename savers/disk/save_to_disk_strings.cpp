/*
 * Holds the saver's own message table and the helpers that fetch, format and map its strings.
 * Every lookup goes through SaveToDiskString, which first registers the table with the module's
 * resources, so callers need no set-up call beforehand. The formatting helpers build on that
 * lookup: each "%s" filled by an argument, "%c" filled by one character, and a byte count shown in
 * GB or MB. A failure of the saver's facility is turned into text by using its low 16 bits as a
 * string id, with the system's message as the fallback.
 */
#include "savers/disk/save_to_disk_strings.h"

#include "interfaces/vyk_error_codes.h"
#include "savers/disk/writer/save_run.h"
#include "shared/errors/module_resources.h"
#include "shared/errors/system_messages.h"

#include <mutex>

namespace {

// The saver's own texts; the shared table holds the messages 24577-24696 and the codes 257-272.
constexpr VykStringEntry entries[] = {
    {VYK_SAVE_SIZE_GB, "%0.1f GB"},
    {VYK_SAVE_SIZE_MB, "%0.1f MB"},
    {21, "Could not save. Insert disk in drive."},
    {67, "Save location not found. Check the network connection."},
    {80, "Save failure. A file of that name already exists in the save folder."},
    {82, "Save failure. Check permissions on save folder."},
    {111, "Save failure. Path is too long."},
    {VYK_SAVE_TIME_CONFLICT,
     "There has been a time conflict in the audio file beginning at: %s.   Some of the "
     "audio you are trying to save already exists in the target folder."},
    {VYK_SAVE_NO_ROOM, "You wish to save %s  but there are only %s on your disk: %s"},
    {VYK_SAVE_FOLDER_PROBLEM,
     "There is a problem with saving.  Check that the directory has not been renamed, "
     "deleted or moved and check security permissions."},
    {VYK_SAVE_AUTORUN_FAILED, "There was an error copying the AutoRun files to the CD."},
    // The save-to-disk page and its dialogs.
    {VYK_SAVE_PAGE_TITLE, "Save To Disk"},
    {VYK_NEW_FOLDER_TIP, "Create new folder"},
    {VYK_FOLDER_ILLEGAL_CHAR, "The character \"%c\" is not legal for the folder name."},
    {VYK_SAVE_AS_ILLEGAL_CHAR,
     "The character \"%c\" is not legal for the Save As location name.  Choose another name."},
    {VYK_SHORTCUT_FAILED,
     "Could not save the shortcut.\nMake sure the selected folder is not read-only and you have the required "
     "security permissions.\nCheck the removable medium is formatted and inserted in the drive.\nCheck the "
     "network connection."},
    {VYK_SAVE_DONE, "The range is saved."},
    {VYK_SHORTCUT_DONE, "The shortcut is saved."},
    {VYK_SHORTCUT_EXISTS,
     "The folder already holds a shortcut of the same range start:\n%s\nDo you want to replace it?"},
    {VYK_SAVE_REINSTALL, "There is a problem saving.  You will need to re-install the VYK program."},
    {VYK_FOLDER_NOT_CREATED,
     "The folder could not be created. \nCheck that there is not already a file or folder with this "
     "name.\nCheck that the folder or media is not read-only.\nCheck that you have the required security "
     "permissions."},
};

} // namespace

void InitSaveToDiskStrings()
{
    // call_once registers the table exactly once, even when several threads arrive together; later
    // calls return at once.
    static std::once_flag once;
    std::call_once(once, [] { TheModuleResources().Init(entries); });
}

QString SaveToDiskString(UINT id)
{
    // Registering here first means any public helper works before InitSaveToDiskStrings has been
    // called anywhere.
    InitSaveToDiskStrings();
    return TheModuleResources().InstanceString(id);
}

QString SaveToDiskString(UINT id, const QStringList& args)
{
    return WithArgs(SaveToDiskString(id), args);
}

QString SaveToDiskCharString(UINT id, QChar character)
{
    // QString::replace substitutes every "%c" in the text, not only the first.
    return SaveToDiskString(id).replace(QLatin1String("%c"), QString(character));
}

HRESULT SaveToDiskError(LONG code)
{
    return SaverError(code);
}

QString SaveToDiskErrorText(HRESULT error)
{
    // Only the high 16 bits are compared with the facility's code built with a zero low word; any
    // other HRESULT, success codes included, gives an empty text.
    if ((std::uint32_t(error) & 0xFFFF0000u) != (std::uint32_t(MakeVykError(FACILITY_VYK_SAVERS, 0))))
        return {};
    // For 0xE01A0070 the code is 0x70; when no string in the table has that id, the system's
    // message for 0x70 is used instead.
    const WORD code = WORD(std::uint32_t(error) & 0xFFFF);
    const QString text = SaveToDiskString(code);
    return text.isEmpty() ? SystemMessageForError(code) : text;
}

QString SaveToDiskSizeText(ULONGLONG bytes)
{
    // Units are binary: 1,610,612,736 bytes is 1.5 of 2^30 and shows as "1.5 GB"; 524,288,000
    // bytes is below one GB, so 524,288,000 / 2^20 shows as "500.0 MB".
    const double gb = double(bytes) / double(1ull << 30);
    const bool inGb = gb >= 1.0;
    // Just under one GB stays in MB: 1,073,741,823 bytes rounds to "1024.0 MB".
    const double value = inGb ? gb : double(bytes) / double(1ull << 20);
    return SaveToDiskString(inGb ? VYK_SAVE_SIZE_GB : VYK_SAVE_SIZE_MB)
        .replace(QLatin1String("%0.1f"), QString::number(value, 'f', 1));
}

QString SaveToDiskHelpFile()
{
    return QStringLiteral("Playback.hlp");
}
