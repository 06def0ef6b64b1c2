// The version record of a module: its fixed file and product versions and its named texts (the U.S. English,
// Unicode block "040904B0": SpecialBuild, FileDescription ...). A program or library declares it once with
// VYK_VERSION_RESOURCE; it is placed in the ELF section ".vyk_version", where ReadVersionBlock finds it in
// the file without loading the module, as the version resource of a file was read.
#pragma once

#include <cstdint>

#define VYK_VERSION_SECTION ".vyk_version"

extern "C" {
struct VykVersionResource {
    char magic[8]; // "VYKVER1"
    std::uint32_t fileVersionMS;
    std::uint32_t fileVersionLS;
    std::uint32_t productVersionMS;
    std::uint32_t productVersionLS;
    // "Name\0Value\0Name\0Value\0" ... ended by an empty name.
    char strings[1024];
};
}

// VYK_VERSION_RESOURCE(2, 0, 3, 17, "SpecialBuild\0Release\0FileDescription\0Player\0")
#define VYK_VERSION_RESOURCE(major, minor, build, revision, texts)                                           \
    extern "C" __attribute__((section(VYK_VERSION_SECTION), used, visibility("hidden")))                     \
    const VykVersionResource vyk_version_resource = {"VYKVER1",                                              \
                                                     (std::uint32_t(major) << 16) | std::uint32_t(minor),    \
                                                     (std::uint32_t(build) << 16) | std::uint32_t(revision), \
                                                     (std::uint32_t(major) << 16) | std::uint32_t(minor),    \
                                                     (std::uint32_t(build) << 16) | std::uint32_t(revision), \
                                                     texts};
