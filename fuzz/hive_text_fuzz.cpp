// Parses the bytes as hive text; a tree that parses is written out again and must read back the same.
#include "fuzz/fuzz_entry.h"

#include "platform/registry/hive_format.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    platform::hiveGeneration(text);
    platform::HiveNode root;
    quint64 generation = 0;
    QString fault;
    if (!platform::parseHive(text, root, generation, fault)) return 0;

    const QByteArray written = platform::serializeHive(root, generation);
    platform::HiveNode again;
    quint64 generationAgain = 0;
    if (!platform::parseHive(written, again, generationAgain, fault) ||
        platform::serializeHive(again, generationAgain) != written) {
        std::fprintf(stderr, "a parsed hive does not read back: %s\n", qPrintable(fault));
        std::abort();
    }
    return 0;
}
