// The saver's texts: every code it raises has one, they come through the module's resource instance (so a
// language library replaces them), and the messages with arguments fill them in.
#include "interfaces/vyk_error_codes.h"
#include "savers/disk/save_to_disk_strings.h"
#include "savers/disk/writer/store_writer_codes.h"
#include "shared/errors/module_resources.h"

#include <gtest/gtest.h>

TEST(SaveToDiskStrings, EveryCodeTheSaverRaisesHasItsText)
{
    const WORD codes[] = {// Save, the properties and the worker.
                          VYK_NO_AUDIO, VYK_UNSUPPORTED_PROTOCOL, VYK_NOT_VELM_FORMAT, VYK_INVALID_SOURCE,
                          VYK_SAVE_IN_PROGRESS, VYK_NO_SAVE_IN_PROGRESS, VYK_NO_SAVE_DESTINATION,
                          VYK_INVALID_LOCATION_NAME, VYK_RANGE_NOT_AVAILABLE, VYK_AUDIO_EXISTS,
                          VYK_SAVE_AUTORUN_FAILED, VYK_SAVE_NO_THREAD_ID, VYK_SAVE_FOLDER_PROBLEM,
                          // The destination folder.
                          ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED,
                          // The store file writer.
                          VYK_WRITER_NO_FILE, VYK_WRITER_NO_MEMORY, VYK_WRITER_NAME_EXISTS,
                          VYK_WRITER_CANNOT_MAKE, VYK_WRITER_PATH_TOO_LONG, VYK_WRITER_CANNOT_OPEN,
                          VYK_WRITER_CANNOT_CLOSE, VYK_WRITER_CANNOT_WRITE, VYK_WRITER_CANNOT_EXPAND,
                          VYK_WRITER_PATH_NOT_FOUND, VYK_WRITER_ACCESS_DENIED, VYK_WRITER_TOO_MANY_FILES};
    for (const WORD code : codes) {
        SCOPED_TRACE(code);
        const HRESULT error = SaveToDiskError(code);
        // The code goes into the low word under the saver's fixed upper bits; for example, code
        // 0x0012 gives 0xE01A0012.
        EXPECT_EQ(std::uint32_t(error), 0xE01A0000u | code);
        // SCOPED_TRACE names the code whose text is empty when this check fails.
        EXPECT_FALSE(SaveToDiskErrorText(error).isEmpty());
    }
    // Own wording, before the system's.
    EXPECT_EQ(SaveToDiskErrorText(SaveToDiskError(VYK_WRITER_CANNOT_EXPAND)),
              QStringLiteral("Unable to expand audio file.  You are probably low on disk space."));
    // This is a second code whose fixed wording must win over any system message.
    EXPECT_EQ(SaveToDiskErrorText(SaveToDiskError(VYK_WRITER_PATH_TOO_LONG)),
              QStringLiteral("Save failure. Path is too long."));
    // Another facility is not the saver's.
    EXPECT_TRUE(SaveToDiskErrorText(MakeVykError(0x14, VYK_NO_AUDIO)).isEmpty());
}

TEST(SaveToDiskStrings, ALanguageLibraryReplacesTheTexts)
{
    // The saver's strings are set up before the module's resource instance is swapped for the
    // translated table.
    InitSaveToDiskStrings();
    // The table holds only these three entries, so texts come from it alone while it is installed.
    const VykStringEntry translated[] = {{VYK_WRITER_NAME_EXISTS, "Name taken."},
                                         {VYK_SAVE_NO_ROOM, "%s of %s on %s"},
                                         {VYK_SAVE_SIZE_MB, "%0.1f Mo"}};
    // SetResourceInstance returns the table it replaces, which is kept so it can be put back
    // below.
    const StringTablePtr previous =
        TheModuleResources().SetResourceInstance(std::make_shared<const StringTable>(
            std::initializer_list<std::span<const VykStringEntry>>{translated}));
    EXPECT_EQ(SaveToDiskErrorText(SaveToDiskError(VYK_WRITER_NAME_EXISTS)), QStringLiteral("Name taken."));
    // 3 << 19 is 1572864 bytes, which is 1.5 MB, so "%0.1f Mo" gives "1.5 Mo"; the literal "%s"
    // argument comes out unexpanded, so the arguments are inserted only once.
    EXPECT_EQ(SaveToDiskString(VYK_SAVE_NO_ROOM,
                               {SaveToDiskSizeText(3 << 19), QStringLiteral("%s"), QStringLiteral("/mnt")}),
              QStringLiteral("1.5 Mo of %s on /mnt"));
    // Restoring the previous table brings back the saver's default wording for the checks that
    // follow.
    TheModuleResources().SetResourceInstance(previous);
    // 3ull << 29 is 1610612736 bytes, which is 1.5 GB, so the size text switches from MB to GB.
    EXPECT_EQ(SaveToDiskSizeText(3ull << 29), QStringLiteral("1.5 GB"));
    // Under the default table the same 1.5 MB size reads with "MB" instead of the translated "Mo".
    EXPECT_EQ(SaveToDiskSizeText(3 << 19), QStringLiteral("1.5 MB"));
}
