// A language library for the tests: a few translated texts and a version record whose SpecialBuild is set at
// build time (LANG_SPECIAL_BUILD); LANG_NO_SPECIAL_BUILD gives a record without it, and neither gives a
// library without a version record.
#include "shared/errors/language_abi.h"
#include "shared/errors/version_resource.h"

#if defined(LANG_SPECIAL_BUILD)
VYK_VERSION_RESOURCE(2, 0, 3, 17, "SpecialBuild\0" LANG_SPECIAL_BUILD "\0FileDescription\0Test language\0")
#elif defined(LANG_NO_SPECIAL_BUILD)
VYK_VERSION_RESOURCE(2, 0, 3, 17, "FileDescription\0Test language\0")
#endif

namespace {
const VykStringEntry kEntries[] = {
    {24577, "Kein Audio angegeben."},
    {7248, "Funktion fehlgeschlagen."},
    {57344, "VYK Velm (de)"},
};
const VykStringTable kTable = {kEntries, sizeof kEntries / sizeof kEntries[0]};
} // namespace

extern "C" __attribute__((visibility("default"))) const VykStringTable* VykLanguageStrings()
{
    return &kTable;
}
