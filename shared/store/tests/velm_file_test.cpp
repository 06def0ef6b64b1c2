/*
 * Tests how store file names are parsed from paths. The name is what follows the last slash or
 * backslash. The location is what comes before the first underscore, and the start comes from
 * sixteen hex digits before the extension. A name counts as a store name only with a location and
 * a nonzero start. A second test checks that CVelmFile keeps these parts of its path, along with
 * its size and its start as a date.
 */
#include "shared/store/velm_file.h"

#include <gtest/gtest.h>

TEST(StoreFileName, NamePartsOfPaths)
{
    // Fifteen or seventeen digits, or no extension, give start 0 and no store name; so does an
    // empty location. The start is read as two eight-digit halves, each stopping at its first
    // non-hex character. So "01DDZ000" gives 0x1DD in the high half, and the low half gives 0.
    const struct {
        const char* path;
        const char* name;
        const char* location;
        ULONGLONG start;
        BOOL store;
    } rows[] = {
        {"D:\\Store\\Front Desk_13-12-2026_01DD6E2A3C5B8000.wav",
         "Front Desk_13-12-2026_01DD6E2A3C5B8000.wav", "Front Desk", 0x01DD6E2A3C5B8000ull, TRUE},
        {"/store/Front Desk_13-12-2026_01DD6E2A3C5B8000.wav", "Front Desk_13-12-2026_01DD6E2A3C5B8000.wav",
         "Front Desk", 0x01DD6E2A3C5B8000ull, TRUE},
        {"/store_1/Gate_13-12-2026_01dd6e2a3c5b8000.tmp", "Gate_13-12-2026_01dd6e2a3c5b8000.tmp", "Gate",
         0x01DD6E2A3C5B8000ull, TRUE},
        {"Gate_x_01DD6E2A3C5B8000.WAV", "Gate_x_01DD6E2A3C5B8000.WAV", "Gate", 0x01DD6E2A3C5B8000ull, TRUE},
        // No "_": no location, even with sixteen digits.
        {"/s/01DD6E2A3C5B8000.wav", "01DD6E2A3C5B8000.wav", "", 0x01DD6E2A3C5B8000ull, FALSE},
        {"Gate_x_01DD6E2A3C5B800.wav", "Gate_x_01DD6E2A3C5B800.wav", "Gate", 0, FALSE},
        {"Gate_x_01DD6E2A3C5B80000.wav", "Gate_x_01DD6E2A3C5B80000.wav", "Gate", 0, FALSE},
        {"Gate_x_01DD6E2A3C5B8000", "Gate_x_01DD6E2A3C5B8000", "Gate", 0, FALSE},
        // Reading each half stops at its first character that is not a digit.
        {"Gate_x_01DDZ000000G0001.wav", "Gate_x_01DDZ000000G0001.wav", "Gate", 0x000001DD00000000ull, TRUE},
        {"Gate_x_0000000000000000.wav", "Gate_x_0000000000000000.wav", "Gate", 0, FALSE},
        {"_x_01DD6E2A3C5B8000.wav", "_x_01DD6E2A3C5B8000.wav", "", 0x01DD6E2A3C5B8000ull, FALSE},
        {"", "", "", 0, FALSE},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        const QString path = QString::fromUtf8(row.path);
        EXPECT_EQ(FileNameFromPath(path), QString::fromUtf8(row.name));
        EXPECT_EQ(LocationFromName(path), QString::fromUtf8(row.location));
        EXPECT_EQ(StartTimeFromName(path), row.start);
        EXPECT_EQ(IsStoreFileName(path), row.store);
    }
}

TEST(StoreFileName, FileKeepsItsPartsAndStart)
{
    // The folder is the path up to the last separator; the location comes from the name, not from
    // the folder.
    const CVelmFile file("/store/Front Desk/Front Desk_13-12-2026_01DD6E2A3C5B8000.wav", 1234);
    EXPECT_EQ(file.GetName(), "Front Desk_13-12-2026_01DD6E2A3C5B8000.wav");
    EXPECT_EQ(file.GetFolder(), "/store/Front Desk");
    EXPECT_EQ(file.GetLocation(), "Front Desk");
    EXPECT_EQ(file.GetSize(), 1234u);
    EXPECT_TRUE(file.IsStoreName());
    EXPECT_EQ(file.GetStartFileTime().value(), 0x01DD6E2A3C5B8000ull);
    EXPECT_GT(file.GetStartDate(), 40000.0);

    const CVelmFile plain("notes.wav", 1);
    EXPECT_EQ(plain.GetFolder(), "");
    // A name without a store start gives a start date of 0.0.
    EXPECT_EQ(plain.GetStartDate(), 0.0);
    // Backslash paths split the same way, whichever separator the platform uses.
    EXPECT_EQ(CVelmFile("C:\\a\\b.wav", 0).GetFolder(), "C:\\a");
}
