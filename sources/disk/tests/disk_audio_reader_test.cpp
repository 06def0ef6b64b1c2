/*
 * Tests CDiskAudioReader against store files written to a temporary folder for one location and
 * day. The fixture writes the files and points the reader's file set at that folder, location and
 * day. It then refreshes and rebuilds the breaks before any read. Each test pulls blocks through
 * readBlock and checks their bytes, end positions and codes against the stored data or a
 * separately decoded copy. The tests cover stored and decoded output, range and seek rules, files
 * that grow or break under the reader, and a writer thread racing a reader thread.
 */
#include "sources/disk/disk_audio_reader.h"

#include "platform/com/task_memory.h"
#include "shared/store/store_codes.h"
#include "shared/time/vyk_date_time.h"
#include "sources/reader/tests/reader_blocks.h"
#include "testing/storegen/store_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using namespace store_fixture;
using reader_test::at;
using reader_test::Block;
using reader_test::readBlock;

namespace {

// The decoded PCM of a file's whole data, through a converter chain of its own.
QByteArray decodeWhole(const StoreFile& file)
{
    // The header is cut off at dataStartOf, so the converter sees only the audio bytes the reader
    // would hand it.
    const QByteArray stored = storeFileBytes(file).mid(int(dataStartOf(file)));
    const QByteArray fmt = file.format.fmt;
    HRESULT code = 0;
    // The converter is built from this file's own fmt bytes and shares nothing with the reader's
    // chain. Each file's expected PCM therefore starts from a fresh converter state.
    std::unique_ptr<CWaveConverter> converter(
        CWaveConverter::Create(reinterpret_cast<const WAVEFORMATEX*>(fmt.constData()), &code));
    // An empty result here makes the callers' equality checks fail; DecodesImaAdpcmAcrossFiles
    // also asserts it is not empty.
    if (!converter) return {};
    QByteArray pcm;
    DWORD offset = 0;
    // Input goes in four format blocks at a time; a blockAlign of 2 gives 8-byte chunks.
    const DWORD block = file.format.blockAlign * 4;
    while (offset < DWORD(stored.size())) {
        // The last chunk takes whatever is left, so it may be shorter than four blocks.
        const DWORD n = std::min<DWORD>(block, DWORD(stored.size()) - offset);
        VYKAUDIODATA out;
        DWORD consumed = 0;
        VYKBUFFER in{n, reinterpret_cast<BYTE*>(const_cast<char*>(stored.constData())) + offset};
        // A converter that consumes nothing would leave offset unchanged and loop forever, so zero
        // consumption ends decoding like an error does.
        if (converter->Convert(in, &out, &consumed) != 0 || consumed == 0) break;
        for (DWORD i = 0; i < out.dwCount; ++i)
            pcm.append(reinterpret_cast<const char*>(out.pBuffers[i].pBuffer), int(out.pBuffers[i].dwSize));
        // The output buffers are copied into pcm before they are released.
        FreeAudioData(out);
        offset += consumed;
    }
    return pcm;
}

// Each test gets its own temporary folder, file list and reader; paths[i] is the disk path of
// files[i].
class DiskAudioReader : public ::testing::Test {
protected:
    // Three files of a day with gaps of several seconds between them: [0, 2100), [2100, 5100), [5100, 7100).
    void writeDay(const StoreFormat& format)
    {
        // Lengths are in milliseconds, and the starts are 10 s apart. The reader's offsets still
        // run without holes: the second file begins at offset 2100 although it starts 10 s after
        // the first.
        files = {StoreFile{"Court1", at(10, 0, 0), format, 2100},
                 StoreFile{"Court1", at(10, 0, 10), format, 3000},
                 StoreFile{"Court1", at(10, 0, 20), format, 2000}};
        for (const StoreFile& file : files)
            paths.push_back(writeStoreFile(dir.path(), file));
        open();
    }
    void open()
    {
        // The day is given as midnight of the day the files start on.
        CDiskFileSet& set = reader.FileSet();
        set.SetFolder(dir.path());
        set.SetLocation("Court1");
        set.SetDate(CVykFileTime(at(0, 0, 0)).ToDate());
        ASSERT_EQ(reader.Refresh(), 0);
        // Breaks are rebuilt after the refresh so they come from the files just found; the first
        // test checks them as {0, 2100, 5100, 7100}.
        set.RebuildBreaks();
    }
    QByteArray stored(int index) const
    {
        // Reference bytes for a file: everything after its header, as the writer produced it.
        return storeFileBytes(files[size_t(index)]).mid(int(dataStartOf(files[size_t(index)])));
    }
    // Reads until the code is not 0 (or a bound); the blocks with data.
    std::vector<Block> readAll(long* last, int bound = 1000)
    {
        std::vector<Block> blocks;
        // The bound keeps a reader that never returns a non-zero code from hanging the test; *last
        // is then -1.
        for (int i = 0; i < bound; ++i) {
            Block block = readBlock(reader);
            // The block that carries the stopping code is not returned.
            if (block.code != 0) {
                *last = block.code;
                return blocks;
            }
            blocks.push_back(block);
        }
        *last = -1;
        return blocks;
    }
    static QByteArray joined(const std::vector<Block>& blocks)
    {
        QByteArray all;
        for (const Block& b : blocks)
            all += b.bytes;
        return all;
    }

    QTemporaryDir dir;
    std::vector<StoreFile> files;
    std::vector<QString> paths;
    CDiskAudioReader reader;
};

} // namespace

TEST_F(DiskAudioReader, ReadsStoredPcmBlockByBlockAcrossFilesAndGaps)
{
    // At 8000 Hz with 16-bit mono samples, one millisecond is 16 bytes.
    writeDay(StoreFormat::pcm(1, 8000, 16));
    ASSERT_EQ(reader.FileSet().GetTotalLength(), 7100);
    ASSERT_EQ(reader.FileSet().GetBreakList(), (std::vector<LONG>{0, 2100, 5100, 7100}));
    reader.SetOutputMode(VYK_OUTPUT_STORED);

    long last = 0;
    const std::vector<Block> blocks = readAll(&last);
    EXPECT_EQ(last, VYK_END_OF_RANGE);
    // 250 ms of 16-bit mono at 8000 Hz is 4000 bytes; the first file ends with a short block of 100 ms, and
    // the next block starts the second file at its start offset: the gap adds nothing.
    ASSERT_GE(blocks.size(), 10u);
    // Positions are the offset at the end of each block: the first 4000-byte block ends at 250.
    EXPECT_EQ(blocks[0].bytes.size(), 4000);
    EXPECT_EQ(blocks[0].position, 250);
    EXPECT_EQ(blocks[0].formatTag, WAVE_FORMAT_PCM);
    // File one holds 2100 ms = 33600 bytes. That is eight full blocks (32000 bytes, up to 2000 ms)
    // and a ninth of 1600 bytes ending at 2100.
    EXPECT_EQ(blocks[8].bytes.size(), 1600);
    EXPECT_EQ(blocks[8].position, 2100);
    EXPECT_EQ(blocks[9].bytes.size(), 4000);
    EXPECT_EQ(blocks[9].position, 2350);
    // Concatenated blocks equal the stored data of all three files, so no bytes are skipped,
    // repeated or inserted for the gaps.
    EXPECT_EQ(joined(blocks), stored(0) + stored(1) + stored(2));
    EXPECT_EQ(blocks.back().position, 7100);
    EXPECT_EQ(reader.GetPosition(), 7100);
}

TEST_F(DiskAudioReader, StoredImaAdpcmComesInWholeBlocksOfItsFiles)
{
    writeDay(StoreFormat::imaAdpcm(2, 8000));
    reader.SetOutputMode(VYK_OUTPUT_STORED);
    long last = 0;
    const std::vector<Block> blocks = readAll(&last);
    EXPECT_EQ(last, VYK_END_OF_RANGE);
    for (const Block& block : blocks) {
        // Stored ADPCM is never split inside one of its format blocks, and each block keeps the
        // stored format tag.
        EXPECT_EQ(block.bytes.size() % int(files[0].format.blockAlign), 0);
        EXPECT_EQ(block.formatTag,
                  reinterpret_cast<const WAVEFORMATEX*>(files[0].format.fmt.constData())->wFormatTag);
    }
    EXPECT_EQ(joined(blocks), stored(0) + stored(1) + stored(2));
}

TEST_F(DiskAudioReader, DecodesImaAdpcmAcrossFiles)
{
    writeDay(StoreFormat::imaAdpcm(1, 8000));
    long last = 0;
    const std::vector<Block> blocks = readAll(&last);
    EXPECT_EQ(last, VYK_END_OF_RANGE);
    ASSERT_FALSE(blocks.empty());
    EXPECT_EQ(blocks[0].formatTag, WAVE_FORMAT_PCM);
    // The files are decoded one by one and concatenated, so the expected output restarts decoding
    // at each file.
    const QByteArray expected = decodeWhole(files[0]) + decodeWhole(files[1]) + decodeWhole(files[2]);
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(joined(blocks), expected);
    const WAVEFORMATEX* out = reader.GetOutputFormat();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->wBitsPerSample, 16);
}

TEST_F(DiskAudioReader, DecodedPcmIsTheStoredPcm)
{
    writeDay(StoreFormat::pcm(1, 8000, 16));
    long last = 0;
    EXPECT_EQ(joined(readAll(&last)), stored(0) + stored(1) + stored(2));
    EXPECT_EQ(last, VYK_END_OF_RANGE);
}

TEST_F(DiskAudioReader, ARangeEndInsideTheSecondFileEndsAtItsByte)
{
    writeDay(StoreFormat::pcm(1, 8000, 16));
    reader.SetOutputMode(VYK_OUTPUT_STORED);
    // 1000 ms into the second file is 16000 bytes of it.
    ASSERT_TRUE(reader.SetRangeEnd(2100 + 1000));
    long last = 0;
    const std::vector<Block> blocks = readAll(&last);
    EXPECT_EQ(last, VYK_END_OF_RANGE);
    EXPECT_EQ(joined(blocks), stored(0) + stored(1).left(16000));
    EXPECT_EQ(blocks.back().position, 3100);
    // Once the range end is reached, further reads keep returning VYK_END_OF_RANGE.
    EXPECT_EQ(readBlock(reader).code, VYK_END_OF_RANGE);
}

TEST_F(DiskAudioReader, RangeRules)
{
    writeDay(StoreFormat::pcm(1, 8000, 16)); // breaks at 2100 and 5100, total 7100
    struct Case {
        const char* what;
        // -2 in start or end means that setter is not called for the case.
        LONG start;          // set first (-2: leave)
        LONG end;            // then set (-2: leave)
        BOOL startOk, endOk; // results
        LONG wantStart, wantEnd;
    } cases[] = {
        {"end at the total follows the audio", -2, 7100, TRUE, TRUE, 0, 7100},
        {"end beyond the total is refused", -2, 7101, TRUE, FALSE, 0, 7100},
        {"end on a break ends before it", -2, 5100, TRUE, TRUE, 0, 5099},
        {"end below the start drags the start", 3000, 1000, TRUE, TRUE, 1000, 1000},
        {"start beyond the total is refused", 7101, -2, FALSE, TRUE, 0, 7100},
        {"negative start is refused", -5, -2, FALSE, TRUE, 0, 7100},
    };
    for (const Case& c : cases) {
        // Forget and open between cases drop the previous case's range, so each case starts from 0
        // to 7100.
        reader.Forget();
        open();
        if (c.start != -2) {
            EXPECT_EQ(reader.SetRangeStart(c.start), c.startOk) << c.what;
        }
        if (c.end != -2) {
            EXPECT_EQ(reader.SetRangeEnd(c.end), c.endOk) << c.what;
        }
        EXPECT_EQ(reader.GetRangeStart(), c.wantStart) << c.what;
        EXPECT_EQ(reader.GetRangeEnd(), c.wantEnd) << c.what;
        EXPECT_EQ(reader.GetRangeLength(), c.wantEnd - c.wantStart) << c.what;
    }

    // A start beyond the end drags the end along, past a break by one.
    reader.Forget();
    open();
    ASSERT_TRUE(reader.SetRangeEnd(1000));
    EXPECT_TRUE(reader.SetRangeStart(2100));
    EXPECT_EQ(reader.GetRangeEnd(), 2101);
    EXPECT_TRUE(reader.SetRangeStart(3000));
    EXPECT_EQ(reader.GetRangeEnd(), 3000);

    // The range times are those of the offsets.
    DATE start = 0;
    // The range start is 3000 at this point, after the last SetRangeStart above.
    reader.FileSet().TimeFromOffset(3000, &start);
    EXPECT_DOUBLE_EQ(reader.GetRangeStartTime(), start);
}

TEST_F(DiskAudioReader, SeekClampsIntoTheRange)
{
    writeDay(StoreFormat::pcm(1, 8000, 16));
    struct Case {
        LONG rangeStart, rangeEnd, seek, want;
    } cases[] = {
        {0, 7100, 99999, 7100}, // a range that follows the audio: its resolved end, never -1
        {0, 7100, -50, 0},      {1000, 4000, 500, 1000}, {1000, 4000, 4500, 4000}, {1000, 4000, 2500, 2500},
    };
    for (const Case& c : cases) {
        reader.Forget();
        open();
        ASSERT_TRUE(reader.SetRangeEnd(c.rangeEnd));
        ASSERT_TRUE(reader.SetRangeStart(c.rangeStart));
        LONG p = c.seek;
        EXPECT_EQ(reader.Seek(&p), 0) << c.seek;
        EXPECT_EQ(p, c.want) << c.seek;
        EXPECT_EQ(reader.GetPosition(), c.want) << c.seek;
    }
    // After a seek past a following end the next block is the end, not the range start again.
    reader.Forget();
    open();
    LONG p = 99999;
    // The seek clamps to 7100, and the next read reports the end instead of wrapping back to the
    // range start.
    reader.Seek(&p);
    EXPECT_EQ(readBlock(reader).code, VYK_END_OF_RANGE);

    // A position left below a range start that moved up reads from the range start.
    reader.SetOutputMode(VYK_OUTPUT_STORED);
    // The position is set below the start before the range start moves up to 1000.
    reader.SetPosition(0);
    ASSERT_TRUE(reader.SetRangeStart(1000));
    const Block block = readBlock(reader);
    ASSERT_EQ(block.code, 0);
    // 1000 ms is byte 16000 of the first file. The block covers 1000 to 1250 ms.
    EXPECT_EQ(block.bytes, stored(0).mid(16000, 4000));
    EXPECT_EQ(block.position, 1250);

    // Nothing to seek in.
    reader.Forget();
    // After Forget there are no files, so the seek fails with VYK_TIME_OUT_OF_RANGE and reads
    // report the end.
    p = 0;
    EXPECT_EQ(reader.Seek(&p), VYK_TIME_OUT_OF_RANGE);
    EXPECT_EQ(readBlock(reader).code, VYK_END_OF_RANGE);
}

TEST_F(DiskAudioReader, BuffersWhileAFileArrivesAndGoesOnWhereItStopped)
{
    StoreFile file{"Court1", at(10, 0, 0), StoreFormat::pcm(1, 8000, 16), 2000};
    file.unclosed = true;
    const QString path = writeStoreFile(dir.path(), file);
    files = {file};
    open();
    reader.SetOutputMode(VYK_OUTPUT_STORED);
    // size is the file's present length on disk, header included.
    const DWORD size = DWORD(QFileInfo(path).size());
    const QString name = QFileInfo(path).fileName();
    // Two more seconds are announced but not on disk yet.
    ASSERT_EQ(reader.FileSet().SetFileSize(name, size + 32000, size), 0);
    ASSERT_EQ(reader.FileSet().GetTotalLength(), 4000);

    EXPECT_EQ(readBlock(reader).code, VYK_BUFFERING); // the look-ahead window is not present
    // A range end inside the present 2000 ms lets blocks be read. Four are taken before the end
    // moves back out to the announced total.
    ASSERT_TRUE(reader.SetRangeEnd(1999));
    long last = 0;
    std::vector<Block> blocks;
    for (int i = 0; i < 4; ++i)
        blocks.push_back(readBlock(reader));
    ASSERT_TRUE(reader.SetRangeEnd(4000)); // follows the audio; the file stays open
    std::vector<Block> more = readAll(&last);
    EXPECT_EQ(last, VYK_BUFFERING); // the present data is used up while the file goes on
    blocks.insert(blocks.end(), more.begin(), more.end());
    // Together the blocks are exactly the present stored data, read up to position 2000.
    EXPECT_EQ(joined(blocks), stored(0));
    EXPECT_EQ(reader.GetPosition(), 2000);
    EXPECT_EQ(readBlock(reader).code, VYK_BUFFERING);

    const QByteArray rest = audioData(file.format, 2000);
    ASSERT_TRUE(appendToFile(path, rest));
    // Present size now equals the announced size, so the rest can be read through to the range
    // end.
    ASSERT_EQ(reader.FileSet().SetFileSize(name, size + 32000, size + 32000), 0);
    more = readAll(&last);
    EXPECT_EQ(last, VYK_END_OF_RANGE);
    // Reading resumes at 2000 ms and returns only the appended bytes.
    EXPECT_EQ(joined(more), rest);
}

TEST_F(DiskAudioReader, LiveEndReadsTheLastBlockThenEmptyBlocks)
{
    writeDay(StoreFormat::pcm(1, 8000, 16));
    reader.SetOutputMode(VYK_OUTPUT_STORED);
    ASSERT_TRUE(reader.SetRangeEnd(3000));
    // Live end moves the range end from 3000 to the total, 7100.
    reader.SetLiveEnd(TRUE);
    EXPECT_EQ(reader.GetRangeEnd(), 7100);
    Block block = readBlock(reader);
    ASSERT_EQ(block.code, 0);
    // The first read jumps to the last 250 ms: the final 4000 bytes of the third file, ending at
    // 7100.
    EXPECT_EQ(block.bytes, stored(2).right(4000));
    EXPECT_EQ(block.position, 7100);
    block = readBlock(reader);
    // Reads after that succeed with empty blocks and no streams, and the position stays at 7100.
    EXPECT_EQ(block.code, 0);
    EXPECT_TRUE(block.bytes.isEmpty());
    EXPECT_EQ(block.streams, 0u);
    EXPECT_EQ(block.position, 7100);
}

TEST_F(DiskAudioReader, BadFilesGiveCodesNotCrashes)
{
    writeDay(StoreFormat::pcm(1, 8000, 16));
    reader.SetOutputMode(VYK_OUTPUT_STORED);

    // Block length shorter than one block of the format.
    {
        CDiskAudioReader wide;
        QTemporaryDir other;
        // 16-bit mono PCM whose block is 4096 bytes: more than 250 ms of it.
        QByteArray fmt = StoreFormat::pcm(1, 8000, 16).fmt;
        auto* wf = reinterpret_cast<WAVEFORMATEX*>(fmt.data());
        // A 4096-byte block is longer than a 250 ms block of 4000 bytes at 16000 bytes per second.
        // No read can return a whole format block, so the reader reports VYK_AUDIO_CORRUPT.
        wf->nBlockAlign = 4096;
        const StoreFile file{"Court1", at(10, 0, 0), StoreFormat::raw(fmt, 16000, 4096), 3000};
        writeStoreFile(other.path(), file);
        wide.FileSet().SetFolder(other.path());
        wide.FileSet().SetLocation("Court1");
        wide.FileSet().SetDate(CVykFileTime(at(0, 0, 0)).ToDate());
        ASSERT_EQ(wide.Refresh(), 0);
        wide.SetOutputMode(VYK_OUTPUT_STORED);
        EXPECT_EQ(readBlock(wide).code, VYK_AUDIO_CORRUPT);
    }

    // A file cut short while it is read: its whole blocks, then a read failure; never bytes beyond it.
    ASSERT_EQ(readBlock(reader).code, 0);
    // The file is cut to 6000 data bytes, so only 2000 bytes remain past the first block.
    ASSERT_TRUE(QFile::resize(paths[0], qint64(dataStartOf(files[0])) + 6000));
    Block block = readBlock(reader);
    EXPECT_EQ(block.code, 0);
    EXPECT_EQ(block.bytes, stored(0).mid(4000, 2000));
    // After those 2000 bytes the read fails with MMIOERR_CANNOTREAD and returns nothing beyond the
    // cut.
    EXPECT_EQ(readBlock(reader).code, long(MMIOERR_CANNOTREAD));

    // A file deleted under the reader: it cannot be opened again.
    QFile::remove(paths[1]);
    // 2500 lies in the second file, [2100, 5100), so the seek itself succeeds and the following
    // read reports the deleted file.
    LONG p = 2500;
    EXPECT_EQ(reader.Seek(&p), 0);
    EXPECT_EQ(readBlock(reader).code, long(MMIOERR_FILENOTFOUND));

    // The folder vanishes: a refresh reports it, reading finds nothing.
    QDir(dir.path()).removeRecursively();
    EXPECT_EQ(reader.Refresh(), VYK_PATH_NOT_FOUND);
    EXPECT_EQ(readBlock(reader).code, VYK_END_OF_RANGE);
}

TEST_F(DiskAudioReader, FilesOfAnotherFormatDecodeWithTheirOwnChain)
{
    files = {StoreFile{"Court1", at(10, 0, 0), StoreFormat::pcm(1, 8000, 16), 1000},
             StoreFile{"Court1", at(10, 0, 10), StoreFormat::imaAdpcm(1, 8000), 2000}};
    for (const StoreFile& file : files)
        paths.push_back(writeStoreFile(dir.path(), file));
    open();
    long last = 0;
    EXPECT_EQ(joined(readAll(&last)), stored(0) + decodeWhole(files[1]));
    EXPECT_EQ(last, VYK_END_OF_RANGE);
}

TEST_F(DiskAudioReader, ReadsWhileARecorderWritesAndTheMonitorRescans)
{
    // The recorder grows one file, then starts the next one of the day and grows it.
    StoreFile first{"Court1", at(10, 0, 0), StoreFormat::pcm(1, 8000, 16), 250};
    StoreFile second{"Court1", at(10, 0, 30), StoreFormat::pcm(1, 8000, 16), 250};
    first.unclosed = second.unclosed = true;
    const QString firstPath = writeStoreFile(dir.path(), first);
    files = {first, second};
    open();
    reader.SetOutputMode(VYK_OUTPUT_STORED);
    // audioData's second argument is in milliseconds here. 4000 ms gives 64000 bytes, appended
    // 1600 bytes at a time.
    const QByteArray more = audioData(first.format, 4000);
    // The second file is written only after the first has grown, but its bytes come from the same
    // StoreFile description.
    const QByteArray expected = stored(0) + more + stored(1) + more;
    std::atomic<bool> stop{false};

    // 100 ms at a time; the monitor's thread rescans from the last file's start after each write.
    auto grow = [&](const QString& path, const FILETIME& since) {
        // stop lets the watchdog end the loop when the deadline passes.
        for (int offset = 0; offset < more.size() && !stop; offset += 1600) {
            if (!appendToFile(path, more.mid(offset, 1600))) return false;
            reader.FileSet().ScanNewFiles(since);
            std::this_thread::yield();
        }
        return true;
    };
    auto writer = std::async(std::launch::async, [&] {
        if (!grow(firstPath, first.start)) return false;
        const QString secondPath = writeStoreFile(dir.path(), second);
        if (secondPath.isEmpty()) return false;
        // The new file is scanned for before it grows, so the reader can move on to it; the test
        // expects two files at the end.
        reader.FileSet().ScanNewFiles(first.start);
        return grow(secondPath, second.start);
    });
    auto readerThread = std::async(std::launch::async, [&] {
        QByteArray got;
        while (!stop && got.size() < expected.size()) {
            Block block = readBlock(reader);
            // End of range and buffering are normal while the reader catches up with the writer;
            // any other code fails the test.
            if (block.code != 0 && block.code != VYK_END_OF_RANGE && block.code != VYK_BUFFERING) {
                ADD_FAILURE() << "code " << block.code;
                break;
            }
            got += block.bytes;
            // An empty block yields the thread so the writer can append before the next read.
            if (block.bytes.isEmpty()) std::this_thread::yield();
        }
        return got;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const bool done = readerThread.wait_until(deadline) == std::future_status::ready &&
                      writer.wait_until(deadline) == std::future_status::ready;
    // stop is set before the assert can return. Both loops then end, and the destructors of the
    // std::async futures, which wait for their tasks, can finish.
    stop = true;
    ASSERT_TRUE(done) << "watchdog: reader or writer did not finish";
    EXPECT_TRUE(writer.get());
    EXPECT_EQ(readerThread.get(), expected);
    EXPECT_EQ(reader.FileSet().GetCount(), 2);
}

TEST_F(DiskAudioReader, AFormatWithoutAConverterFailsInDecodeModeAndReadsAsStored)
{
    QByteArray fmt = StoreFormat::pcm(1, 8000, 16).fmt;
    // This format tag has no converter, so the file can be read only in stored mode.
    reinterpret_cast<WAVEFORMATEX*>(fmt.data())->wFormatTag = 0x1234;
    files = {StoreFile{"Court1", at(10, 0, 0), StoreFormat::raw(fmt, 16000, 2), 1000}};
    paths.push_back(writeStoreFile(dir.path(), files[0]));
    open();
    const Block decoded = readBlock(reader);
    EXPECT_NE(decoded.code, 0);
    EXPECT_TRUE(decoded.bytes.isEmpty());
    // A failed decoded read leaves the position at 0.
    EXPECT_EQ(reader.GetPosition(), 0);

    reader.SetOutputMode(VYK_OUTPUT_STORED);
    long last = 0;
    EXPECT_EQ(joined(readAll(&last)), stored(0));
    EXPECT_EQ(last, VYK_END_OF_RANGE);

    // Decoded again, the file that failed to decode is passed over: the day's only file, so the range ends.
    reader.SetOutputMode(VYK_OUTPUT_PCM);
    LONG p = 0;
    ASSERT_EQ(reader.Seek(&p), 0);
    // After the seek the undecodable file is skipped, and the position moves to its end at 1000.
    EXPECT_EQ(readBlock(reader).code, VYK_END_OF_RANGE);
    EXPECT_EQ(reader.GetPosition(), 1000);
}

TEST_F(DiskAudioReader, AFileWithoutAHeaderOfItsOwnGivesNoFormat)
{
    files = {StoreFile{"Court1", at(10, 0, 0), StoreFormat::pcm(1, 8000, 16), 1000}};
    paths.push_back(writeStoreFile(dir.path(), files[0]));
    open();
    // A file whose first bytes have not arrived: no header, its format lent by the file before it.
    const QString name = storeFileName("Court1", at(10, 0, 10));
    QFile headerless(dir.filePath(name));
    ASSERT_TRUE(headerless.open(QIODevice::WriteOnly));
    // 16100 zero bytes are written but 16101 are announced below, so the file has neither a header
    // nor its full size on disk.
    headerless.write(QByteArray(16000 + 100, '\0'));
    headerless.close();
    ASSERT_EQ(reader.FileSet().AddFile(name, 16000 + 101), 0);
    ASSERT_FALSE(reader.FileSet().GetAt(1)->HasOwnFormat());
    ASSERT_GT(reader.FileSet().GetTotalLength(), 1000);

    reader.SetOutputMode(VYK_OUTPUT_STORED);
    ASSERT_TRUE(reader.SetRangeEnd(1500)); // a window of present bytes
    LONG p = 1000;
    // 1000 is the end of the first file, so the seek lands in the headerless file.
    ASSERT_EQ(reader.Seek(&p), 0);
    const Block block = readBlock(reader);
    // A file without its own format fails with VYK_NO_WAVE_FORMAT rather than being read in the
    // format it borrows.
    EXPECT_EQ(block.code, VYK_NO_WAVE_FORMAT);
    EXPECT_TRUE(block.bytes.isEmpty());
}

TEST_F(DiskAudioReader, BlockTimeSetsTheBlockLength)
{
    writeDay(StoreFormat::pcm(1, 8000, 16));
    reader.SetOutputMode(VYK_OUTPUT_STORED);
    struct Case {
        DWORD set, want;
        int bytes;
    } cases[] = {{0, 250, 4000}, {249, 250, 4000}, {250, 250, 4000}, {500, 500, 8000}, {1001, 1001, 16016}};
    for (const Case& c : cases) {
        reader.SetBlockTime(c.set);
        EXPECT_EQ(reader.GetBlockTime(), c.want) << c.set;
        LONG p = 0;
        // Every case seeks back to 0, so the first block ends at the block time.
        reader.Seek(&p);
        const Block block = readBlock(reader);
        EXPECT_EQ(block.bytes.size(), c.bytes) << c.set;
        EXPECT_EQ(block.position, LONG(c.want)) << c.set;
    }
    EXPECT_EQ(reader.GetLookAhead(), 5000u);
}

TEST_F(DiskAudioReader, CloseKeepsTheAudioRequestAndForgetDropsIt)
{
    writeDay(StoreFormat::pcm(1, 8000, 16));
    ASSERT_TRUE(reader.SetRangeEnd(3000));
    reader.SetPosition(1000);
    // Close empties the file set but keeps folder, location, day, range and position. A refresh
    // then finds the same 7100 ms and position 1000.
    reader.Close();
    EXPECT_EQ(reader.FileSet().GetCount(), 0);
    EXPECT_EQ(reader.Refresh(), 0);
    EXPECT_EQ(reader.FileSet().GetTotalLength(), 7100);
    EXPECT_EQ(reader.GetPosition(), 1000);

    // Forget clears range and position to 0. The next refresh returns VYK_NO_AUDIO.
    reader.Forget();
    EXPECT_EQ(reader.GetRangeStart(), 0);
    EXPECT_EQ(reader.GetRangeEnd(), 0);
    EXPECT_EQ(reader.GetPosition(), 0);
    EXPECT_EQ(reader.Refresh(), VYK_NO_AUDIO);
}
