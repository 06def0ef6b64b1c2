// Where a save's first block begins: the byte a seek lands on, found again from the sought position and the
// position reported after the block, never later than the byte the source read.
#include "savers/disk/writer/save_block_time.h"

#include <gtest/gtest.h>

namespace {

constexpr ULONGLONG kFileStart = 0x01DD8AE8B71A9000; // any start; results are relative to it
constexpr ULONGLONG kTicksPerSecond = 10000000;

// The reported position the source gives for a block of `blockBytes` from `byte` of a file whose timeline
// start is `fileStartPosition` ms (its whole milliseconds).
LONG reportedAfter(ULONGLONG byte, DWORD blockBytes, DWORD bytesPerSecond, LONG fileStartPosition)
{
    return LONG((byte + blockBytes) * 1000 / bytesPerSecond) + fileStartPosition;
}

} // namespace

TEST(SaveBlockTime, TheBlocksFirstByteGivesTheTime)
{
    struct Case {
        const char* what;
        LONG position;
        LONG fileStartPosition;
        DWORD bytesPerSecond;
        DWORD seekAlign;
        DWORD blockBytes;
        ULONGLONG readByte; // the byte the source's seek landed on
        ULONGLONG expectedByte;
    } cases[] = {
        {"PCM, file on a whole millisecond", 1000, 0, 16000, 2, 160000, 16000, 16000},
        // The file begins 0.6 ms after 4000 on the timeline: 15990 bytes into it; the earliest byte both
        // positions allow is 3 samples earlier.
        {"PCM, file at a fraction of a millisecond", 5000, 4000, 16000, 2, 160000, 15990, 15984},
        {"IMA ADPCM, block before the position", 1500, 0, 4055, 256, 256 * 158, 5888, 5888},
        // 632 ms past the file's start lies 2.8 bytes past a block: the reported position tells whether the
        // file began early enough in its millisecond for the seek to land on that block.
        {"IMA ADPCM, block edge inside the millisecond, file on it", 632, 0, 4055, 256, 256 * 158, 2560,
         2560},
        {"IMA ADPCM, block edge inside the millisecond, file after it", 8632, 8000, 4055, 256, 256 * 158,
         2304, 2304},
        {"MPEG layer 3, seek inside a frame", 2500, 0, 16000, 1, 384 * 416, 40000, 40000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BlockPlacement placement;
        placement.position = c.position;
        placement.fileStartPosition = c.fileStartPosition;
        placement.fileStart = kFileStart;
        placement.bytesPerSecond = c.bytesPerSecond;
        placement.seekAlign = c.seekAlign;
        placement.blockBytes = c.blockBytes;
        placement.reportedPosition =
            reportedAfter(c.readByte, c.blockBytes, c.bytesPerSecond, c.fileStartPosition);
        const ULONGLONG start = BlockStartTime(placement);
        EXPECT_EQ(start, kFileStart + c.expectedByte * kTicksPerSecond / c.bytesPerSecond);
        EXPECT_LE(start, kFileStart + c.readByte * kTicksPerSecond / c.bytesPerSecond);
    }
}

TEST(SaveBlockTime, ABlockThatEndsItsFileTakesTheEarliestByte)
{
    // The source reports a used-up file's end, which no byte of the block gives: the earliest is taken.
    BlockPlacement placement{632, 0, kFileStart, 4055, 256, 1024, 3999};
    EXPECT_EQ(BlockStartTime(placement), kFileStart + 2304 * kTicksPerSecond / 4055);
}

TEST(SaveBlockTime, NumbersThatPlaceNothingGiveNone)
{
    EXPECT_EQ(BlockStartTime(BlockPlacement{1000, 0, kFileStart, 0, 2, 100, 1000}), 0u);
    EXPECT_EQ(BlockStartTime(BlockPlacement{1000, 2000, kFileStart, 16000, 2, 100, 2000}), 0u);
    EXPECT_EQ(BlockStartTime(BlockPlacement{1000, 0, 0, 16000, 2, 100, 1000}), 0u);
    EXPECT_EQ(BlockStartTime(nullptr, nullptr, 0, 0, 0), 0u);
}
