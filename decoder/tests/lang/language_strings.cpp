// A language library of the decoder for the tests: two translated texts and a version record with the build
// text of the test program that hosts it.
#include "shared/errors/language_abi.h"
#include "shared/errors/version_resource.h"

VYK_VERSION_RESOURCE(2, 0, 0, 0,
                     "SpecialBuild\0VYK Velm decoder LANGUAGE test\0FileDescription\0Test language\0")

namespace {
const VykStringEntry kEntries[] = {
    {107, "Die Audiodaten sind beschädigt."},
    {109, "VYK Xing Mpeg Dekodierer"},
};
const VykStringTable kTable = {kEntries, sizeof kEntries / sizeof kEntries[0]};
} // namespace

extern "C" __attribute__((visibility("default"))) const VykStringTable* VykLanguageStrings()
{
    return &kTable;
}
