#include "settings/prop_bags_strings.h"

#include "platform/registry/file_limits.h"
#include "shared/errors/module_resources.h"
#include "shared/errors/system_messages.h"

#include <mutex>

namespace {

constexpr VykStringEntry entries[] = {
    {IDS_PROPBAGS_OPEN_KEY, "Unable to create or open registry key."},
    {IDS_PROPBAGS_NOT_FOUND, "Requested property could not be found."},
    {IDS_PROPBAGS_REG_TYPE, "Registry type is not yet supported."},
    {IDS_PROPBAGS_COERCE, "Unable to coerce value to requested type."},
    {IDS_PROPBAGS_VARIANT_TYPE, "Variant type is not yet supported."},
    {IDS_PROPBAGS_WRITE_REGISTRY, "Unable to write value to registry."},
    {IDS_PROPBAGS_WRITE_FILE, "Unable to write data to file."},
    {IDS_PROPBAGS_KEY_MISSING, "Registry key does not exist."},
    {IDS_PROPBAGS_DEFAULT_SECTION, "Software\\VYK"},
    {IDS_PROPBAGS_DEFAULT_INI, "VYK"},
    {IDS_PROPBAGS_DELETE_VALUE, "Unable to delete value from registry."},
    {IDS_PROPBAGS_DELETE_KEY, "Unable to delete registry key."},
    {IDS_PROPBAGS_READ_FILE, "Unable to read data from file."},
    {IDS_PROPBAGS_FILE_TOO_LARGE,
     "The file is larger than 1 MB, the most a settings or shortcut file holds."},
    {IDS_PROPBAGS_NOT_REGULAR, "The name is not that of a file but of a pipe, a device or a socket."},
};

} // namespace

void InitPropBagsStrings()
{
    static std::once_flag once;
    std::call_once(once, [] { TheModuleResources().Init(entries); });
}

QString PropBagsString(UINT id)
{
    InitPropBagsStrings();
    return TheModuleResources().InstanceString(id);
}

QString PropBagsSystemMessage(UINT id, LONG error)
{
    QString system = SystemMessageForError(DWORD(error));
    while (system.endsWith(QLatin1Char('\n')) || system.endsWith(QLatin1Char('\r')))
        system.chop(1);
    return PropBagsString(id) + QLatin1Char('\n') + system;
}

QString PropBagsReadFailure(LONG error)
{
    if (error == ERROR_FILE_TOO_LARGE)
        return PropBagsString(IDS_PROPBAGS_READ_FILE) + QLatin1Char('\n') +
               PropBagsString(IDS_PROPBAGS_FILE_TOO_LARGE);
    if (error == ERROR_BAD_FILE_TYPE)
        return PropBagsString(IDS_PROPBAGS_READ_FILE) + QLatin1Char('\n') +
               PropBagsString(IDS_PROPBAGS_NOT_REGULAR);
    return PropBagsSystemMessage(IDS_PROPBAGS_READ_FILE, error);
}
