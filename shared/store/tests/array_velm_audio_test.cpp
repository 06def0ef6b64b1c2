/*
 * Checks how a set of recordings from one location and day is laid onto a single millisecond
 * timeline. Files are sorted by start time, overlaps are trimmed, gaps become breaks, and offsets,
 * wall-clock times, names and byte ranges are mapped back to files. The fixture writes synthetic
 * store files into a temporary folder and hands each one to AddFile. It then calls RechainFrom(0)
 * followed by RebuildBreaks, and every timeline check here depends on that order. Later tests
 * cover headers that arrive late, tracking of download gaps, copying a set, and files sharing one
 * format.
 */
#include "shared/store/array_velm_audio.h"
#include "shared/store/store_codes.h"
#include "testing/storegen/store_writer.h"

#include "platform/com/variant.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

using namespace store_fixture;

namespace {

// Start time on the fixed test day shared by every file here, except those built with fileTime
// directly.
FILETIME at(int h, int m, int s, int ms = 0)
{
    return fileTime(2026, 12, 13, h, m, s, ms);
}

// The whole part is the day number and the fraction is seconds of the day over 86400. For example,
// 10:05:00 gives 36300 / 86400 ≈ 0.42014 added to the day.
DATE dateAt(int h, int m, int s)
{
    return 46369.0 + (h * 3600 + m * 60 + s) / 86400.0;
}

class ArrayVelmAudio : public ::testing::Test {
protected:
    // Writes a store file of the location and adds it to the set.
    QString add(const FILETIME& start, DWORD ms, const StoreFormat& format = StoreFormat::pcm(1, 8000, 16),
                const QString& location = QStringLiteral("Gate"))
    {
        // The file is written at its full length, so the size passed to AddFile below marks it as
        // complete on disk.
        const QString path = writeStoreFile(dir.path(), StoreFile{location, start, format, ms});
        // Keeps AddFile's code so tests can check refusals; 0 means accepted.
        lastCode = set.AddFile(path, DWORD(QFile(path).size()));
        return path;
    }
    void rechain()
    {
        // RechainFrom(0) lays out every file's offsets from the first one, and RebuildBreaks then
        // works from those offsets, so it must come second.
        set.RechainFrom(0);
        set.RebuildBreaks();
    }
    std::vector<LONG> starts() const
    {
        // Start offsets in set order, which is start-time order, not the order of adding.
        std::vector<LONG> offsets;
        for (int i = 0; i < set.GetCount(); ++i)
            offsets.push_back(set.GetAt(i)->GetStartOffset());
        return offsets;
    }

    QTemporaryDir dir;
    CArrayVelmAudio set;
    long lastCode = 0;
};

} // namespace

TEST_F(ArrayVelmAudio, FilesOfADayMakeOneTimelineWithBreaks)
{
    // Added out of order.
    add(at(10, 5, 0), 60000);
    add(at(10, 0, 0), 60000);
    add(at(10, 1, 0), 60000);
    rechain();
    // Sorting puts 10:00 and 10:01 first. The 10:05 file follows straight on at 120000, because
    // the three minutes of clock time between files add no length.
    EXPECT_EQ(starts(), (std::vector<LONG>{0, 60000, 120000}));
    EXPECT_EQ(set.GetTotalLength(), 180000);
    // The list holds 0, each break and the total length. The gap before 10:05 is a break at
    // 120000; the plain join at 60000 is not.
    EXPECT_EQ(set.GetBreakList(), (std::vector<LONG>{0, 120000, 180000}));
    // IsBreak is true only for inner entries, never for the ends 0 and 180000 even though they are
    // in the list.
    EXPECT_TRUE(set.IsBreak(120000));
    EXPECT_FALSE(set.IsBreak(60000));
    EXPECT_FALSE(set.IsBreak(0));
    EXPECT_FALSE(set.IsBreak(180000));
    EXPECT_EQ(set.GetBreak(1), 120000);
    // Index 3 is past the three entries, so -1 comes back.
    EXPECT_EQ(set.GetBreak(3), -1);
    EXPECT_EQ(set.GetLocation(), "Gate");
    EXPECT_EQ(set.GetFolder(), dir.path());
    EXPECT_DOUBLE_EQ(set.GetDate().m_dt, dateAt(10, 0, 0));
    // The end time is the end of the last file, 10:05 plus 60 s.
    EXPECT_DOUBLE_EQ(set.GetEndTime().m_dt, dateAt(10, 6, 0));

    Variant breaks;
    // The same three-entry list comes back as a zero-based VT_I4 safe array.
    ASSERT_EQ(set.GetBreaks(&breaks), S_OK);
    ASSERT_EQ(breaks.vt(), VARTYPE(VT_ARRAY | VT_I4));
    const platform::SafeArray* array = breaks.parray();
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->lowerBound(), 0);
    ASSERT_EQ(array->count(), 3u);
    EXPECT_EQ(array->data<LONG>()[1], 120000);

    CArrayVelmAudio empty;
    // An empty set still returns S_OK, with an empty variant.
    ASSERT_EQ(empty.GetBreaks(&breaks), S_OK);
    EXPECT_TRUE(breaks.isEmpty());
}

TEST_F(ArrayVelmAudio, GapsFromTwoAndAHalfSecondsAreBreaks)
{
    const struct {
        int gapMs;
        std::vector<LONG> breaks;
    } rows[] = {{2499, {0, 2000}}, {2500, {0, 1000, 2000}}};
    for (const auto& row : rows) {
        set.Reset();
        add(at(10, 0, 0), 1000);
        // Splits the gap into seconds and milliseconds past 10:00:01. For example, 2499 gives
        // 10:00:03.499.
        add(fileTime(2026, 12, 13, 10, 0, 1 + row.gapMs / 1000, row.gapMs % 1000), 1000);
        rechain();
        EXPECT_EQ(set.GetBreakList(), row.breaks) << row.gapMs;
    }
}

TEST_F(ArrayVelmAudio, OverlapsAreCutAtBlockBoundaries)
{
    const StoreFormat ima = StoreFormat::imaAdpcm(2, 8000); // 8110 bytes per second, blocks of 512
    const StoreFormat aac = StoreFormat::aac(2, 8000, 16000);
    const struct {
        const char* name;
        StoreFormat format;
        FILETIME second;
        LONG firstEnd;
    } rows[] = {
        {"PCM, 10 s", StoreFormat::pcm(1, 8000, 16), at(10, 0, 50), 50000},
        // 50 s of 8110 bytes is 405500, cut down to 404992 (791 blocks).
        {"IMA ADPCM, 10 s", ima, at(10, 0, 50), LONG(404992ull * 1000 / 8110)},
        {"AAC, 10 s", aac, at(10, 0, 50), 50000},
        {"AAC, 2.9 s kept", aac, at(10, 0, 57, 100), -1},
    };
    // A negative firstEnd means the first file is not cut and keeps the length of all its stored
    // data.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        set.Reset();
        add(at(10, 0, 0), 60000, row.format);
        add(row.second, 60000, row.format);
        rechain();
        const CVelmAudio* first = set.GetAt(0);
        // Stored data bytes converted to ms at the format's byte rate.
        const LONG fullEnd = LONG(std::uint64_t(first->GetStoredDataEnd() - first->GetDataStart()) * 1000 /
                                  WaveBytesPerSecond(first->GetFormat(true)));
        const LONG expected = row.firstEnd < 0 ? fullEnd : row.firstEnd;
        EXPECT_EQ(first->GetEndOffset(), expected);
        EXPECT_EQ(set.GetAt(1)->GetStartOffset(), expected);
        // The data end after a cut stays a whole number of blocks from the data start. For IMA
        // ADPCM, 405500 bytes become 791 × 512 = 404992, which is 49937 ms.
        EXPECT_EQ((first->GetDataEnd() - first->GetDataStart()) % WaveBlockAlign(first->GetFormat(true)), 0u);
        // Overlaps are trimmed, not turned into breaks: only the two ends remain.
        EXPECT_EQ(set.GetBreakList(), (std::vector<LONG>{0, set.GetTotalLength()}));
    }
}

TEST_F(ArrayVelmAudio, FileInsideItsPredecessorBecomesEmpty)
{
    add(at(10, 0, 0), 60000);
    // Starts at 10:00:10 and runs 20 s, wholly inside the first file's minute.
    add(at(10, 0, 10), 20000);
    add(at(10, 1, 0), 60000);
    add(at(10, 5, 0), 60000);
    rechain();
    const CVelmAudio* inside = set.GetAt(1);
    EXPECT_EQ(inside->GetStartOffset(), 60000);
    // The inner file is emptied: zero length, placed at its predecessor's end.
    EXPECT_EQ(inside->GetEndOffset(), 60000);
    EXPECT_EQ(starts(), (std::vector<LONG>{0, 60000, 60000, 120000}));
    EXPECT_EQ(set.GetBreakList(), (std::vector<LONG>{0, 120000, 180000}));
    for (LONG ms : {LONG(59999), LONG(60000), LONG(60001)}) {
        // Neither lookup by offset ever returns the emptied file, even exactly at its offset.
        EXPECT_NE(set.IndexAtOffset(ms), 1) << ms;
        EXPECT_NE(set.FileAtOffset(ms), inside) << ms;
    }
    DATE date = 0;
    // The offset of the emptied file reads as the next file's start time, 10:01:00.
    EXPECT_EQ(set.TimeFromOffset(60000, &date), 0);
    EXPECT_DOUBLE_EQ(date, dateAt(10, 1, 0));
}

TEST_F(ArrayVelmAudio, LookupsAtBoundaries)
{
    add(at(10, 0, 0), 60000);
    add(at(10, 1, 0), 60000);
    add(at(10, 5, 0), 60000);
    rechain();
    const struct {
        LONG ms;
        int index;
    } offsets[] = {{0, 0},      {59999, 0},  {60000, 1}, {119999, 1},
                   {120000, 2}, {180000, 2}, {-1, 2},    {180001, -1}};
    for (const auto& row : offsets) {
        EXPECT_EQ(set.IndexAtOffset(row.ms), row.index) << row.ms;
        EXPECT_EQ(set.FileAtOffset(row.ms), row.index < 0 ? nullptr : set.GetAt(row.index)) << row.ms;
    }

    const struct {
        FILETIME time;
        int index;
    } times[] = {{at(9, 0, 0), 0},  {at(10, 0, 0), 0}, {at(10, 0, 59), 0}, {at(10, 1, 0), 1},
                 {at(10, 3, 0), 1}, {at(10, 5, 0), 2}, {at(23, 0, 0), 2}};
    for (const auto& row : times)
        EXPECT_EQ(set.IndexAtFileTime(row.time), row.index);
    // The same lookup also accepts a DATE.
    EXPECT_EQ(set.IndexAtFileTime(dateAt(10, 3, 0)), 1);
    // An empty set has no file to fall back on, so the lookup returns -1.
    EXPECT_EQ(CArrayVelmAudio().IndexAtFileTime(at(10, 0, 0)), -1);

    DATE date = 0;
    EXPECT_EQ(set.TimeFromOffset(60000, &date), 0);
    EXPECT_DOUBLE_EQ(date, dateAt(10, 1, 0));
    // 121500 is 1500 ms into the 10:05 file. The time returned is 10:05:01, at the whole second,
    // without the 500 ms.
    EXPECT_EQ(set.TimeFromOffset(121500, &date), 0);
    EXPECT_DOUBLE_EQ(date, dateAt(10, 5, 1));
    // Out-of-range offsets return this code and write 0 to the date; this also holds for negative
    // offsets.
    EXPECT_EQ(set.TimeFromOffset(180001, &date), VYK_TIME_OUT_OF_RANGE);
    EXPECT_EQ(date, 0.0);
    EXPECT_EQ(set.TimeFromOffset(-5, &date), VYK_TIME_OUT_OF_RANGE);
}

TEST_F(ArrayVelmAudio, TimesPlacedOnTheTimeline)
{
    LONG ms = -1;
    // With no files, any time fails and ms is left at -1.
    EXPECT_EQ(set.OffsetFromTime(dateAt(10, 0, 0), &ms), E_FAIL);
    add(at(10, 0, 0), 60000);
    add(at(10, 1, 0), 60000);
    add(at(10, 5, 0), 60000);
    rechain();
    const struct {
        const char* name;
        DATE time;
        HRESULT result;
        LONG ms;
    } rows[] = {
        {"inside", dateAt(10, 0, 30), S_OK, 30000},
        {"time of day alone", (10 * 3600 + 30) / 86400.0, S_OK, 30000},
        {"end of a file", dateAt(10, 2, 0), S_OK, 120000},
        {"before the first", dateAt(9, 59, 0), VYK_S_BEFORE_FIRST_FILE, 0},
        {"in a gap", dateAt(10, 3, 0), VYK_S_IN_GAP, 120000},
        {"after the last", dateAt(10, 7, 0), VYK_S_AFTER_LAST_FILE, 180000},
        {"another day", dateAt(10, 0, 30) + 1, E_FAIL, 0},
    };
    for (const auto& row : rows) {
        ms = -1;
        EXPECT_EQ(set.OffsetFromTime(row.time, &ms), row.result) << row.name;
        EXPECT_EQ(ms, row.ms) << row.name;
    }
    // 0.5 and the set's day plus 0.5 are the same noon, so both give the same code.
    EXPECT_EQ(set.OffsetFromTime(0.5, &ms), set.OffsetFromTime(46369.5, &ms));
    // A null output pointer gives E_POINTER.
    EXPECT_EQ(set.OffsetFromTime(dateAt(10, 0, 30), nullptr), E_POINTER);
}

// A file that lay wholly inside another's span is emptied and keeps its start time: the set's start times
// stay in order while its end times do not. A time inside a file's span finds that file wherever emptied
// files lie beside it; times outside every file keep their codes and nearest edges.
TEST_F(ArrayVelmAudio, TimesInsideAFileBesideEmptiedFilesFindThatFile)
{
    struct File {
        FILETIME start;
        DWORD ms;
    };
    struct Row {
        DATE time;
        HRESULT result;
        LONG ms;
    };
    const struct {
        const char* name;
        std::vector<File> files;
        int emptied;
        std::vector<Row> rows;
    } layouts[] = {
        {"one emptied file",
         // [0, 4000) with [1 s, 2 s) emptied inside it, then [4000, 6000) at 10:00:10.
         {{at(10, 0, 0), 4000}, {at(10, 0, 1), 1000}, {at(10, 0, 10), 2000}},
         1,
         {{dateAt(10, 0, 3), S_OK, 3000},
          {dateAt(10, 0, 1), S_OK, 1000},
          {dateAt(10, 0, 0), S_OK, 0},
          {dateAt(10, 0, 11), S_OK, 5000},
          {dateAt(9, 59, 59), VYK_S_BEFORE_FIRST_FILE, 0},
          {dateAt(10, 0, 6), VYK_S_IN_GAP, 4000},
          {dateAt(10, 0, 13), VYK_S_AFTER_LAST_FILE, 6000}}},
        {"emptied files inside two of three files",
         // [0, 60000), [60000, 120000) with 10:01:10 emptied, [120000, 180000) with 10:03:10 emptied.
         {{at(10, 0, 0), 60000},
          {at(10, 1, 0), 60000},
          {at(10, 1, 10), 5000},
          {at(10, 3, 0), 60000},
          {at(10, 3, 10), 5000}},
         2,
         {{dateAt(10, 1, 30), S_OK, 90000},
          {dateAt(10, 1, 10), S_OK, 70000},
          {dateAt(10, 3, 30), S_OK, 150000},
          {dateAt(10, 0, 30), S_OK, 30000},
          {dateAt(10, 2, 30), VYK_S_IN_GAP, 120000},
          {dateAt(10, 4, 30), VYK_S_AFTER_LAST_FILE, 180000}}},
        {"an emptied file last",
         {{at(10, 0, 0), 60000}, {at(10, 0, 10), 5000}},
         1,
         {{dateAt(10, 0, 50), S_OK, 50000}, {dateAt(10, 1, 30), VYK_S_AFTER_LAST_FILE, 60000}}},
    };
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.name);
        set.Reset();
        for (const File& file : layout.files)
            add(file.start, file.ms);
        rechain();
        int emptied = 0;
        for (int i = 0; i < set.GetCount(); ++i)
            emptied += set.GetAt(i)->GetEndOffset() == set.GetAt(i)->GetStartOffset() ? 1 : 0;
        ASSERT_EQ(emptied, layout.emptied);
        for (const Row& row : layout.rows) {
            // Second of the day, used only to label failures.
            const long second = std::lround((row.time - dateAt(0, 0, 0)) * 86400);
            LONG ms = -1;
            EXPECT_EQ(set.OffsetFromTime(row.time, &ms), row.result) << "second of the day " << second;
            EXPECT_EQ(ms, row.ms) << "second of the day " << second;
        }
    }
}

TEST_F(ArrayVelmAudio, FilesOfAnotherFolderLocationOrDayAreRefused)
{
    add(at(10, 0, 0), 1000);
    QTemporaryDir other;
    // Same location and day, but in a different folder.
    const QString elsewhere = writeStoreFile(other.path(), StoreFile{"Gate", at(10, 1, 0)});
    EXPECT_EQ(set.AddFile(elsewhere, DWORD(QFile(elsewhere).size())), VYK_FILE_MISMATCH);
    // Different location on the same day and in the same folder.
    add(at(10, 2, 0), 1000, StoreFormat::pcm(1, 8000, 16), "Door");
    EXPECT_EQ(lastCode, VYK_FILE_MISMATCH);
    // Next day; the case of the location is changed too, so only the day differs.
    const QString tomorrow = writeStoreFile(dir.path(), StoreFile{"GATE", fileTime(2026, 12, 14, 10)});
    EXPECT_EQ(set.AddFile(tomorrow, DWORD(QFile(tomorrow).size())), VYK_FILE_MISMATCH);
    // The location is compared without regard to case, the folder with its separators trimmed.
    add(at(10, 3, 0), 1000, StoreFormat::pcm(1, 8000, 16), "GATE");
    EXPECT_EQ(lastCode, 0);
    EXPECT_EQ(set.GetCount(), 2);
    auto* refused = new CVelmAudio(tomorrow, 0);
    // Add returns -1 for a file of another day, and the object is then deleted here, so a refused
    // object stays with the caller.
    EXPECT_EQ(set.Add(refused), -1);
    delete refused;

    // Adding a known name only updates its size.
    const QString known = set.GetAt(0)->GetPath();
    // A bare name that matches a known file's path returns 0 without adding a second entry.
    EXPECT_EQ(set.AddFile(FileNameFromPath(known), DWORD(QFile(known).size())), 0);
    EXPECT_EQ(set.GetCount(), 2);
    // Sizes for a name the set does not hold are refused.
    EXPECT_EQ(set.SetFileSize("Gate_x_01DD6E2A3C5B8000.wav", 10, 10), VYK_FILE_MISMATCH);
    LONG from = -1;
    LONG to = -1;
    // For an unknown name, DataArrived returns false and writes 0 to both offsets.
    EXPECT_FALSE(set.DataArrived("nothing.wav", 0, 10, &from, &to));
    EXPECT_EQ(from, 0);
    EXPECT_EQ(to, 0);
}

TEST_F(ArrayVelmAudio, NamesPathsAndIncompleteFiles)
{
    const QString path = add(at(10, 0, 0), 1000);
    const QString name = FileNameFromPath(path);
    EXPECT_EQ(set.MakeFullPath(name), path);
    // A name that already carries a folder is returned as given.
    EXPECT_EQ(set.MakeFullPath("/elsewhere/" + name), "/elsewhere/" + name);
    set.SetFolder(dir.path() + "/");
    // A trailing separator on the folder does not change the joined path.
    EXPECT_EQ(set.MakeFullPath(name), path);
    EXPECT_EQ(set.FindFile(name), set.GetAt(0));
    EXPECT_EQ(set.FindFile(path), set.GetAt(0));
    // Matching is case sensitive: the lowercased name finds nothing.
    EXPECT_EQ(set.FindFile(name.toLower()), nullptr);

    CVelmAudio* file = set.GetAt(0);
    // Growing a file past its size gives it a ".tmp" path.
    ASSERT_TRUE(file->Extend(file->GetSize() + 1000));
    EXPECT_TRUE(file->GetPath().endsWith(".tmp"));
    // IndexOfFile still finds the grown file by its path as added and by its bare name.
    EXPECT_EQ(set.IndexOfFile(path), 0);
    EXPECT_EQ(set.IndexOfFile(name), 0);
    EXPECT_EQ(set.IndexOfFile("x"), -1);

    EXPECT_TRUE(set.IsVelmFormat(false));
    set.SetFolderMode(true);
    // In folder mode the folder is set to a file path; the answers then follow the argument as
    // asserted.
    set.SetFolder(path);
    EXPECT_FALSE(set.IsVelmFormat(false));
    EXPECT_TRUE(set.IsVelmFormat(true));
    set.SetFolder(dir.filePath("plain.wav"));
    EXPECT_FALSE(set.IsVelmFormat(true));
    EXPECT_TRUE(CArrayVelmAudio().IsVelmFormat(false));
}

TEST_F(ArrayVelmAudio, FilesFoundByNameOrPathAmongEqualStarts)
{
    // Copies a store file under a new name into the set's folder and adds it.
    const auto copyAs = [&](const QString& from, const QString& name) {
        const QString to = dir.filePath(name);
        EXPECT_TRUE(QFile::copy(from, to));
        EXPECT_EQ(set.AddFile(to, DWORD(QFile(to).size())), 0);
        return to;
    };
    const QString early = add(at(9, 0, 0), 1000);
    const QString first = add(at(10, 0, 0), 1000);
    // A second name for the first one's start (another date text).
    const QString twin = copyAs(first, FileNameFromPath(first).replace("_13-12-2026_", "_14-12-2026_"));
    add(at(11, 0, 0), 1000);
    ASSERT_EQ(set.GetCount(), 4);
    ASSERT_EQ(set.GetAt(1)->GetPath(), first);
    ASSERT_EQ(set.GetAt(2)->GetPath(), twin);
    // The twin grows: its path ends in "tmp", its name does not.
    ASSERT_TRUE(set.GetAt(2)->Extend(set.GetAt(2)->GetSize() + 100));

    // IndexOfFile also takes a file's path with "tmp" for its last three characters; FindFile does not.
    const struct {
        QString text;
        int index;
        int found;
    } rows[] = {
        {early, 0, 0},
        {first, 1, 1},
        {FileNameFromPath(first), 1, 1},
        {twin, 2, -1},
        {twin.chopped(3) + "tmp", 2, 2},
        {FileNameFromPath(twin), 2, 2},
        {"/elsewhere/" + FileNameFromPath(first), -1, -1},
        {first.chopped(3) + "tmp", -1, -1},
        {FileNameFromPath(first).replace("_13-12-2026_", "_15-12-2026_"), -1, -1},
        {QStringLiteral("x"), -1, -1},
        {QString(), -1, -1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        EXPECT_EQ(set.IndexOfFile(row.text), row.index);
        EXPECT_EQ(set.FindFile(row.text), row.found < 0 ? nullptr : set.GetAt(row.found));
    }
}

TEST_F(ArrayVelmAudio, NextMissingPieceOfADownload)
{
    const StoreFormat pcm = StoreFormat::pcm(1, 8000, 16);
    // First file complete; second file only its first 20 bytes (no header yet).
    add(at(10, 0, 0), 10000, pcm);
    // The whole file is 10 s of 16000 B/s. Its full size is passed to AddFile while only 20 bytes
    // lie on disk.
    StoreFile second{"Gate", at(10, 0, 10), pcm, 10000};
    const DWORD secondSize = DWORD(storeFileBytes(second).size());
    second.truncateAt = 20;
    const QString secondPath = writeStoreFile(dir.path(), second);
    ASSERT_EQ(set.AddFile(secondPath, secondSize), 0);
    rechain();
    DWORD from = 99;
    DWORD to = 99;
    // The header-less file borrows the first file's format and is fetched from its start.
    EXPECT_EQ(set.GetTotalLength(), 20000);
    EXPECT_EQ(set.GetNextMissingPiece(0, 0, 20000, &from, &to), FileNameFromPath(secondPath));
    EXPECT_EQ(from, 0u);
    // A to of 0 asks for everything up to the file's end.
    EXPECT_EQ(to, 0u);
    EXPECT_FALSE(set.IsRangePresent(0, 19000));
    // The first 5000 ms lie wholly in the complete first file.
    EXPECT_TRUE(set.IsRangePresent(0, 5000));

    // The header arrives: the tail of the file is what is left, to the end of the file.
    StoreFile head = second;
    head.truncateAt = qint64(dataStartOf(second)) + 1000;
    writeStoreFile(dir.path(), head);
    LONG fromMs = 0;
    LONG toMs = 0;
    ASSERT_TRUE(
        set.DataArrived(FileNameFromPath(secondPath), 20, dataStartOf(second) + 1000, &fromMs, &toMs));
    CVelmAudio* file = set.GetAt(1);
    ASSERT_TRUE(file->HasOwnFormat());
    EXPECT_EQ(set.GetTotalLength(), 20000);
    // The data start plus 1000 bytes arrived, which is 1000 × 1000 / 16000 = 62 ms into the second
    // file. The new end is therefore 10062 ms.
    EXPECT_EQ(toMs, 10000 + 1000 * 1000 / 16000);
    EXPECT_EQ(set.GetNextMissingPiece(0, 0, 20000, &from, &to), FileNameFromPath(secondPath));
    EXPECT_EQ(from, dataStartOf(second) + 1000);
    EXPECT_EQ(to, 0u);
    // Up to the end of the range only.
    EXPECT_EQ(set.GetNextMissingPiece(0, 0, 15000, &from, &to), FileNameFromPath(secondPath));
    // The stop is the byte at one ms past the range end.
    EXPECT_EQ(to, file->ByteAtOffset(15001, true));
    // From the reading position when that lies beyond the present bytes.
    EXPECT_EQ(set.GetNextMissingPiece(17000, 0, 20000, &from, &to), FileNameFromPath(secondPath));
    EXPECT_EQ(from, file->ByteAtOffset(17000, true));

    // A missing range inside the file comes first.
    file->Add(100, 200);
    EXPECT_EQ(set.GetNextMissingPiece(0, 0, 20000, &from, &to), FileNameFromPath(secondPath));
    EXPECT_EQ(from, 100u);
    EXPECT_EQ(to, 200u);

    // Everything there: nothing to fetch; outside the range: nothing either.
    writeStoreFile(dir.path(), StoreFile{"Gate", at(10, 0, 10), pcm, 10000});
    // Marks every byte present, which also clears the range added above.
    file->DataArrived(0, secondSize);
    EXPECT_TRUE(set.GetNextMissingPiece(0, 0, 20000, &from, &to).isEmpty());
    // A reading position past the 20000 ms total yields nothing to fetch.
    EXPECT_TRUE(set.GetNextMissingPiece(25000, 0, 20000, &from, &to).isEmpty());
    EXPECT_TRUE(set.IsRangePresent(0, 20000));
}

// Files back to back whose middle one's header, larger than its neighbours', arrives after the next file cut
// it on the estimated data start: the cut keeps its length from the real data start, so none of its audio is
// lost and the day is as long as its files.
TEST_F(ArrayVelmAudio, AHeaderThatArrivesLateTakesTheCutOnItsEstimateAlong)
{
    const StoreFormat pcm = StoreFormat::pcm(1, 8000, 16);
    StoreFile files[3];
    for (int i = 0; i < 3; ++i) {
        files[i] = StoreFile{"Gate", at(10, 0, 2 * i), pcm, 2000};
        files[i].extraChunks = i == 1; // a larger header
    }
    ASSERT_GT(dataStartOf(files[1]), dataStartOf(files[0]));
    const DWORD middleSize = DWORD(storeFileBytes(files[1]).size());
    StoreFile pending = files[1];
    pending.truncateAt = 20; // no header yet
    QString paths[3];
    for (int i = 0; i < 3; ++i) {
        paths[i] = writeStoreFile(dir.path(), i == 1 ? pending : files[i]);
        ASSERT_EQ(set.AddFile(paths[i], i == 1 ? middleSize : DWORD(QFile(paths[i]).size())), 0);
    }
    rechain();
    CVelmAudio* middle = set.GetAt(1);
    ASSERT_FALSE(middle->HasOwnFormat());
    // Without its own header, the middle file's data start is estimated from the first file's
    // smaller header, and the third file cuts it there.
    EXPECT_LT(middle->GetDataEnd(), middleSize); // cut against the third file on the estimate

    writeStoreFile(dir.path(), files[1]);
    LONG fromMs = 0, toMs = 0;
    ASSERT_TRUE(set.DataArrived(FileNameFromPath(paths[1]), 20, middleSize, &fromMs, &toMs));
    ASSERT_TRUE(middle->HasOwnFormat());
    // After the header arrives, the data start is the real one and the data end is the whole file,
    // so no audio before the cut is lost.
    EXPECT_EQ(middle->GetDataStart(), dataStartOf(files[1]));
    EXPECT_EQ(middle->GetDataEnd(), middleSize);
    EXPECT_EQ(starts(), (std::vector<LONG>{0, 2000, 4000}));
    EXPECT_EQ(set.GetTotalLength(), 6000);
}

// A file whose header has not arrived borrows the format of the file before it, so its end is an estimate:
// whether it lies wholly inside that file (it is emptied) or overlaps it (that file is cut at its start) is
// settled by the headers, as for complete files, whichever the estimate said.
TEST_F(ArrayVelmAudio, AnEstimatedEndDecidesNoOverlapForGood)
{
    struct Case {
        const char* what;
        int nextStartMs;
        StoreFormat nextFormat;
        DWORD nextMs;
        std::vector<LONG> starts;
        LONG total;
    };
    // The first file: 2 s of 16 000 B/s.
    const Case cases[] = {
        {"inside by the estimate, overlapping by the header",
         1000,
         StoreFormat::pcm(1, 8000, 8),
         1800,
         {0, 1000},
         2800},
        {"overlapping by the estimate, inside by the header",
         500,
         StoreFormat::pcm(1, 16000, 16),
         1000,
         {0, 2000},
         2000},
    };
    // The first file is 32000 data bytes. Case 1: 1800 ms at 8000 B/s is 14400 bytes, estimated at
    // 16000 B/s as 900 ms, ending at 1900 (inside). It really ends at 2800, so the first file is
    // cut to 1000. Case 2: 1000 ms at 32000 B/s, estimated as 2000 ms ending at 2500 (overlap). It
    // really ends at 1500, inside the first file, so it is emptied at 2000.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set.Reset();
        const StoreFile first{"Gate", at(10, 0, 0), StoreFormat::pcm(1, 8000, 16), 2000};
        const StoreFile next{"Gate", addMilliseconds(at(10, 0, 0), c.nextStartMs), c.nextFormat, c.nextMs};
        StoreFile pending = next;
        pending.truncateAt = 20; // no header yet
        const DWORD nextSize = DWORD(storeFileBytes(next).size());
        const QString firstPath = writeStoreFile(dir.path(), first);
        const QString nextPath = writeStoreFile(dir.path(), pending);
        ASSERT_EQ(set.AddFile(firstPath, DWORD(QFile(firstPath).size())), 0);
        ASSERT_EQ(set.AddFile(nextPath, nextSize), 0);
        rechain();
        ASSERT_FALSE(set.GetAt(1)->HasOwnFormat());

        writeStoreFile(dir.path(), next);
        // Null outputs for the ms range are accepted here.
        ASSERT_TRUE(set.DataArrived(FileNameFromPath(nextPath), 20, nextSize, nullptr, nullptr));
        ASSERT_TRUE(set.GetAt(1)->HasOwnFormat());
        EXPECT_EQ(starts(), c.starts);
        EXPECT_EQ(set.GetTotalLength(), c.total);
    }
}

TEST_F(ArrayVelmAudio, ByteSizesOfRanges)
{
    const QString first = add(at(10, 0, 0), 1000);
    const QString second = add(at(10, 0, 1), 1000);
    rechain();
    const DWORD ds = set.GetAt(0)->GetDataStart();
    const DWORD firstSize = DWORD(QFile(first).size());
    EXPECT_EQ(set.GetByteSize(0, -1), firstSize + DWORD(QFile(second).size()));
    // At 16000 B/s, 500 ms is 8000 bytes; bytes from the file start include the header ds.
    EXPECT_EQ(set.GetByteSize(0, 500), ds + 8000);
    EXPECT_EQ(set.GetByteSize(500, 1500), firstSize - 8000 + ds + 8000);
    // Offsets that no file holds.
    EXPECT_EQ(set.GetByteSize(0, 5000), 0u);
    EXPECT_EQ(set.GetByteSize(1500, 500), 0u);
    EXPECT_EQ(CArrayVelmAudio().GetByteSize(0, -1), 0u);
}

TEST_F(ArrayVelmAudio, CopyOutlivesItsSource)
{
    auto source = std::make_unique<CArrayVelmAudio>();
    for (int minute : {0, 1, 5}) {
        const QString path = writeStoreFile(
            dir.path(), StoreFile{"Gate", at(10, minute, 0), StoreFormat::pcm(1, 8000, 16), 60000});
        source->AddFile(path, DWORD(QFile(path).size()));
    }
    // A file that borrows the set's format.
    StoreFile bare{"Gate", at(10, 7, 0), StoreFormat::pcm(1, 8000, 16), 1000};
    bare.truncateAt = 10;
    const QString barePath = writeStoreFile(dir.path(), bare);
    // The size passed to AddFile is far beyond the 10 bytes on disk, so the file has no header and
    // borrows the set's format.
    source->AddFile(barePath, 16044);
    source->RechainFrom(0);
    source->RebuildBreaks();
    ASSERT_TRUE(source->GetAt(3)->Extend(16044));

    CArrayVelmAudio copy;
    copy.Copy(*source);
    // The checks below run after the source is destroyed, so the copy must not rely on it.
    source.reset();
    EXPECT_EQ(copy.GetCount(), 4);
    // The bare file at 10:07 follows a gap from 10:06, adding a break at 180000.
    EXPECT_EQ(copy.GetBreakList(), (std::vector<LONG>{0, 120000, 180000, copy.GetTotalLength()}));
    EXPECT_EQ(copy.IndexAtOffset(150000), 2);
    EXPECT_GT(copy.GetAt(3)->GetEndOffset(), copy.GetAt(3)->GetStartOffset());
    EXPECT_FALSE(copy.GetAt(3)->IsEmpty());
    EXPECT_TRUE(copy.HasFormat());
    LONG ms = 0;
    EXPECT_EQ(copy.OffsetFromTime(dateAt(10, 5, 30), &ms), S_OK);
    EXPECT_EQ(ms, 150000);

    // RemoveAll drops the files but keeps the set's format and location; only Reset clears them.
    copy.RemoveAll();
    EXPECT_EQ(copy.GetCount(), 0);
    EXPECT_TRUE(copy.HasFormat());
    EXPECT_EQ(copy.GetLocation(), "Gate");
    copy.Reset();
    EXPECT_FALSE(copy.HasFormat());
    EXPECT_EQ(copy.GetDate().GetStatus(), CVykDateTime::null);
    EXPECT_EQ(copy.GetDefaultDataStart(), 0u);
    // A fresh set reports 18 while a Reset one reports 0, so Reset does not restore the
    // constructed value.
    EXPECT_EQ(CArrayVelmAudio().GetDefaultDataStart(), 18u);
}

TEST_F(ArrayVelmAudio, DayIsSetUntilFilesAreLoaded)
{
    EXPECT_EQ(set.GetDate().GetStatus(), CVykDateTime::null);
    set.SetDate(dateAt(12, 0, 0));
    EXPECT_EQ(set.GetDate().GetStatus(), CVykDateTime::valid);
    EXPECT_DOUBLE_EQ(set.GetDate().m_dt, dateAt(12, 0, 0));
    // Once set, the day is kept for any time on that day; only 0 clears it.
    set.SetDate(dateAt(13, 0, 0)); // same day: unchanged
    EXPECT_DOUBLE_EQ(set.GetDate().m_dt, dateAt(12, 0, 0));
    set.SetDate(0);
    EXPECT_EQ(set.GetDate().GetStatus(), CVykDateTime::null);
    set.SetDate(dateAt(12, 0, 0) + 1);
    add(at(10, 0, 0), 1000);
    // A file of another day than the one set is refused.
    EXPECT_EQ(lastCode, VYK_FILE_MISMATCH);
    set.SetDate(dateAt(12, 0, 0));
    add(at(10, 0, 0), 1000);
    EXPECT_EQ(lastCode, 0);
    // The first accepted file replaces the set time of day with its own start.
    EXPECT_DOUBLE_EQ(set.GetDate().m_dt, dateAt(10, 0, 0));
    EXPECT_TRUE(SameDay(CVykDateTime(dateAt(1, 0, 0)), CVykDateTime(dateAt(23, 0, 0))));
    CVykDateTime invalid(dateAt(1, 0, 0));
    invalid.SetStatus(CVykDateTime::invalid);
    // An invalid date is never on the same day, not even as itself.
    EXPECT_FALSE(SameDay(invalid, invalid));
}

// The files of a day hold one copy of a format they share; a file of another format keeps its own.
TEST_F(ArrayVelmAudio, FilesOfOneFormatShareOneCopyOfIt)
{
    add(at(10, 0, 0), 1000);
    add(at(10, 1, 0), 1000);
    add(at(10, 2, 0), 1000, StoreFormat::pcm(1, 11025, 16));
    add(at(10, 3, 0), 1000, StoreFormat::imaAdpcm(1, 8000));
    add(at(10, 4, 0), 1000, StoreFormat::imaAdpcm(1, 8000));
    ASSERT_EQ(set.GetCount(), 5);
    // Formats are compared by address, so equal results mean one shared copy.
    const auto format = [&](int i) { return set.GetAt(i)->GetFormatPtr(false).get(); };
    EXPECT_EQ(format(0), format(1));
    EXPECT_NE(format(1), format(2));
    EXPECT_EQ(format(2)->nSamplesPerSec, 11025u);
    EXPECT_NE(format(2), format(3));
    EXPECT_EQ(format(3), format(4));
    EXPECT_EQ(format(4)->wFormatTag, WAVE_FORMAT_IMA_ADPCM);
}
