#include "dialogs/dialogs_strings.h"

#include "shared/errors/module_resources.h"

#include <mutex>

namespace {

constexpr VykStringEntry entries[] = {
    {IDS_NO_PROPERTY_PAGES, "No property pages to display."},
    {IDS_DEFAULT_FRAME_TITLE, "Properties"},
};

} // namespace

void InitDialogsStrings()
{
    static std::once_flag once;
    std::call_once(once, [] { TheModuleResources().Init(entries); });
}

QString DialogsString(UINT id)
{
    InitDialogsStrings();
    return TheModuleResources().InstanceString(id);
}
