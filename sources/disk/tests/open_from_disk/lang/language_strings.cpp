// A language library of the disk audio object for the tests: two translated texts and a version record whose
// SpecialBuild is set at build time (LANG_SPECIAL_BUILD).
#include "shared/errors/language_abi.h"
#include "shared/errors/version_resource.h"

VYK_VERSION_RESOURCE(2, 0, 0, 0, "SpecialBuild\0" LANG_SPECIAL_BUILD "\0FileDescription\0Test language\0")

namespace {
const VykStringEntry kEntries[] = {
    {24577, "Kein Audio angegeben."},
    {40961, "Die Verzeichnisüberwachung kann nicht eingeschaltet werden."},
};
const VykStringTable kTable = {kEntries, sizeof kEntries / sizeof kEntries[0]};
} // namespace

extern "C" __attribute__((visibility("default"))) const VykStringTable* VykLanguageStrings()
{
    return &kTable;
}
