/*
 * Holds the library's string table. FtpString registers it with the module resources once, on its
 * first use, so no init call needs to come first.
 */
#include "ftp/ftp_strings.h"

#include "shared/errors/module_resources.h"

#include <mutex>

namespace {

constexpr VykStringEntry entries[] = {
    {IDS_FTPPARSER_PARSE_ERROR, "Error parsing directory item."},
};

} // namespace

void InitFtpStrings()
{
    static std::once_flag once;
    std::call_once(once, [] { TheModuleResources().Init(entries); });
}

QString FtpString(UINT id)
{
    InitFtpStrings();
    return TheModuleResources().InstanceString(id);
}
