// What a language library hands to the module it translates: its string table, as plain C data. A language
// library includes this header and version_resource.h only.
#pragma once

extern "C" {
struct VykStringEntry {
    unsigned id;
    const char* text; // UTF-8
};
struct VykStringTable {
    const VykStringEntry* entries;
    unsigned count;
};
// A language library exports this function; the table stays valid while the library is loaded.
using VykLanguageStringsFunction = const VykStringTable* (*)();
}

inline constexpr const char* kLanguageStringsSymbol = "VykLanguageStrings";
