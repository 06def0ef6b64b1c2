// A language library of the web audio object for the tests: the text of an unreachable server and a version
// record whose SpecialBuild is set at build time (LANG_SPECIAL_BUILD).
#include "shared/errors/language_abi.h"
#include "shared/errors/version_resource.h"

VYK_VERSION_RESOURCE(2, 0, 0, 0, "SpecialBuild\0" LANG_SPECIAL_BUILD "\0FileDescription\0Test language\0")

namespace {
const VykStringEntry kEntries[] = {
    {127, "Der Server mit dem Audio ist nicht erreichbar."},
};
const VykStringTable kTable = {kEntries, sizeof kEntries / sizeof kEntries[0]};
} // namespace

extern "C" __attribute__((visibility("default"))) const VykStringTable* VykLanguageStrings()
{
    return &kTable;
}
