/*
 * Tests CVelmAudio, which reads a store audio file's RIFF header and maps milliseconds, file times
 * and data bytes onto each other. Files are written by the store fixture into a temporary folder,
 * often cut short or left unclosed. These show how a header read waits while a file still arrives,
 * and how a lent default format serves until the file's own format is read. Other tests track
 * missing byte ranges, which drive renaming between .wav and .tmp. The rest cover reading data
 * into allocated or caller buffers, and copies that share formats but never rename on destruction.
 */
#include "shared/store/store_codes.h"
#include "shared/store/velm_audio.h"
#include "shared/time/vyk_date_time.h"
#include "testing/storegen/store_writer.h"

#include "platform/com/task_memory.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace store_fixture;

namespace {

const FILETIME kTen = fileTime(2026, 12, 13, 10);

// Writes the low 16 bits little-endian; le32 is two of these, low half first, as RIFF fields are
// stored.
QByteArray le16(unsigned v)
{
    QByteArray b;
    b += char(v & 0xFF);
    b += char((v >> 8) & 0xFF);
    return b;
}
QByteArray le32(DWORD v)
{
    return le16(v & 0xFFFF) + le16(v >> 16);
}
// Builds the 16-byte fixed part of a WAVEFORMATEX record: tag, channels, rate, average bytes per
// second, block align and bits, in that order.
QByteArray fmtBytes(WORD tag, WORD channels, DWORD rate, DWORD avg, WORD block, WORD bits)
{
    return le16(tag) + le16(channels) + le32(rate) + le32(avg) + le16(block) + le16(bits);
}

// Passes the file's size on disk, so a null result means the header read failed. The code goes to
// a local when the caller does not ask for it.
std::unique_ptr<CVelmAudio> open(const QString& path, long* code = nullptr)
{
    long ignored = 0;
    const qint64 size = QFile(path).size();
    return std::unique_ptr<CVelmAudio>(
        CVelmAudio::CreateVelmAudio(path, DWORD(size), code ? code : &ignored));
}

class VelmAudio : public ::testing::Test {
protected:
    QString write(const StoreFile& file) { return writeStoreFile(dir.path(), file); }
    StoreFile pcm(DWORD ms = 1000) const
    {
        // Mono 16-bit at 8000 Hz is 16000 bytes per second, so ms milliseconds hold 16 × ms data
        // bytes.
        return StoreFile{"Gate", kTen, StoreFormat::pcm(1, 8000, 16), ms};
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(VelmAudio, HeadersAsRead)
{
    // A plain PCM record that the rows trim, pad or extend to probe how the reader sizes the
    // record and clamps cbSize.
    const QByteArray pcm16 = fmtBytes(1, 1, 8000, 16000, 2, 16);
    struct Row {
        const char* name;
        StoreFormat format;
        long code;
        WORD tag;
        WORD channels;
        WORD blockAlign;
        WORD cbSize;
    };
    // A chunk under 14 bytes is refused. A stray 17th byte, or a cbSize of 200 past the chunk, is
    // clamped to the bytes the chunk held, 0 here, while 2 bytes inside it keep cbSize 2. Both
    // alternative tags read as IMA ADPCM 0x0011, gaining the 0x8000 interleaved flag on four
    // channels. A zero byte rate or block align is refused because every conversion divides by
    // them.
    const Row rows[] = {
        {"16-byte PCM", StoreFormat::raw(pcm16, 16000, 2), 0, 1, 1, 2, 0},
        {"14-byte chunk", StoreFormat::raw(pcm16.left(14), 16000, 2), 0, 1, 1, 2, 0},
        {"13-byte chunk", StoreFormat::raw(pcm16.left(13), 16000, 2), VYK_NO_WAVE_FORMAT, 0, 0, 0, 0},
        {"17-byte chunk with half an extra size", StoreFormat::raw(pcm16 + char(0x7F), 16000, 2), 0, 1, 1, 2,
         0},
        {"extra size beyond the chunk", StoreFormat::raw(pcm16 + le16(200), 16000, 2), 0, 1, 1, 2, 0},
        {"extra size inside the chunk", StoreFormat::raw(pcm16 + le16(2) + "ab", 16000, 2), 0, 1, 1, 2, 2},
        {"0x4489 with four channels", StoreFormat::imaAdpcm(4, 8000, 0x4489), 0, 0x8011, 4, 1024, 2},
        {"0x00C6 stereo", StoreFormat::imaAdpcm(2, 8000, 0x00C6), 0, 0x0011, 2, 512, 2},
        {"interleaved IMA ADPCM", StoreFormat::imaAdpcm(4, 8000), 0, 0x8011, 4, 1024, 2},
        {"MPEG layer 3 block size", StoreFormat::mp3(2), 0, 0x0055, 2, 384, 12},
        // Headers that reach beyond the first bytes read at once: the "data" chunk's header, then the format.
        {"data chunk beyond 4096 bytes",
         StoreFormat::raw(pcm16 + le16(4040) + QByteArray(4040, 'x'), 16000, 2), 0, 1, 1, 2, 4040},
        {"format beyond 4096 bytes", StoreFormat::raw(pcm16 + le16(5000) + QByteArray(5000, 'x'), 16000, 2),
         0, 1, 1, 2, 5000},
        {"no bytes per second", StoreFormat::raw(fmtBytes(1, 1, 8000, 0, 2, 16), 16000, 2),
         VYK_NO_WAVE_FORMAT, 0, 0, 0, 0},
        {"no block size", StoreFormat::raw(fmtBytes(0x11, 1, 8000, 4055, 0, 4), 16000, 2), VYK_NO_WAVE_FORMAT,
         0, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Only the format chunk changes between rows: each row replaces the format of the same 500
        // ms file.
        StoreFile file = pcm(500);
        file.format = row.format;
        const QString path = write(file);
        // Built with size 0, then SetSize with present 0, which takes the size on disk by stat.
        // Present then equals total, so the file counts as complete and the reader's error comes
        // back rather than 0.
        CVelmAudio audio(path, 0);
        const long code = audio.SetSize(DWORD(QFile(path).size()), 0);
        EXPECT_EQ(code, row.code);
        const WAVEFORMATEX* format = audio.GetFormat(false);
        if (row.code != 0) {
            EXPECT_EQ(format, nullptr);
            continue;
        }
        ASSERT_NE(format, nullptr);
        EXPECT_EQ(format->wFormatTag, row.tag);
        EXPECT_EQ(format->nChannels, row.channels);
        EXPECT_EQ(format->nBlockAlign, row.blockAlign);
        EXPECT_EQ(format->cbSize, row.cbSize);
        EXPECT_EQ(audio.GetDataStart(), dataStartOf(file));
        EXPECT_EQ(audio.GetDataEnd(), dataStartOf(file) + audioData(file.format, 500).size());
        // The end offset is the data length in bytes over the bytes per second, times 1000.
        EXPECT_EQ(audio.GetEndOffset(),
                  LONG((audio.GetDataEnd() - audio.GetDataStart()) * 1000ull / WaveBytesPerSecond(format)));
    }
}

TEST_F(VelmAudio, HeadersThatCannotBeReadWaitUntilTheFileIsComplete)
{
    StoreFile file = pcm();
    const QByteArray whole = storeFileBytes(file);
    const struct {
        const char* name;
        QByteArray bytes;
        long complete;
    } rows[] = {
        {"no RIFF", QByteArray(64, 'x'), MMIOERR_CHUNKNOTFOUND},
        {"cut inside the format", whole.left(30), VYK_NO_WAVE_FORMAT},
        {"no data chunk", whole.left(int(dataStartOf(file)) - 8), MMIOERR_CHUNKNOTFOUND},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = dir.filePath(storeFileName("Gate", kTen));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(row.bytes);
        out.close();
        // Still arriving: no error, no format.
        CVelmAudio arriving(path, 0);
        // The total given is the whole file's size, more than the bytes on disk, so the file still
        // counts as arriving. A header that cannot be read yet is therefore not an error.
        EXPECT_EQ(arriving.SetSize(DWORD(whole.size()), 0), 0);
        EXPECT_FALSE(arriving.HasOwnFormat());
        // The present end follows the bytes found on disk, not the promised total.
        EXPECT_EQ(arriving.GetPresentEnd(), DWORD(row.bytes.size()));
        // Complete: the reader's error.
        CVelmAudio complete(path, 0);
        // With the total equal to the bytes on disk, the same failure is final and its code comes
        // back.
        EXPECT_EQ(complete.SetSize(DWORD(row.bytes.size()), 0), row.complete);
        QFile::remove(path);
    }

    // A file that cannot be opened: 0 while incomplete, the open error once complete.
    CVelmAudio missing(dir.filePath(storeFileName("Gate", kTen)), 0);
    // With 10 of 1000 bytes present, the open failure is held back. Once all 1000 are present it
    // is returned.
    EXPECT_EQ(missing.SetSize(1000, 10), 0);
    EXPECT_EQ(missing.SetSize(1000, 1000), long(MMIOERR_FILENOTFOUND));
    long code = 0;
    // The folder "a" does not exist under the temporary folder, so this gives the path error and
    // no object.
    EXPECT_EQ(CVelmAudio::CreateVelmAudio(dir.filePath("a/b_c_01DD6E2A3C5B8000.wav"), 0, &code), nullptr);
    EXPECT_EQ(code, long(MMIOERR_PATHNOTFOUND));
}

// The header lies in a file's first chunks: a search gives up after them, so a vast file that is no store
// file is refused after a few reads, and a store file with a few chunks of its own before the format reads.
TEST_F(VelmAudio, AHeaderIsLookedForInTheFirstChunksOnly)
{
    // A RIFF chunk is a four-character id, then a little-endian size, then the payload.
    const auto chunk = [](const char* id, const QByteArray& payload) {
        return QByteArray(id, 4) + le32(DWORD(payload.size())) + payload;
    };
    const QByteArray format = chunk("fmt ", fmtBytes(1, 1, 8000, 16000, 2, 16));
    const QByteArray data = chunk("data", QByteArray(1600, '\0'));
    // Each empty junk chunk is an 8-byte header that the search must step over before it reaches
    // the format.
    const auto wave = [&](int emptyChunks) {
        QByteArray form = "WAVE";
        for (int i = 0; i < emptyChunks; ++i)
            form += chunk("junk", {});
        return chunk("RIFF", form + format + data);
    };
    // The search gives up after 64 chunks, so 8 junk chunks pass and 200 do not. A megabyte of
    // zeros reads as zero-id, zero-size chunks end to end, so no RIFF lies among the first 64.
    const struct {
        const char* name;
        QByteArray bytes;
        long code;
    } rows[] = {
        {"eight chunks before the format", wave(8), 0},
        {"two hundred chunks before the format", wave(200), MMIOERR_CHUNKNOTFOUND},
        {"a form behind a megabyte of zeros", QByteArray(1 << 20, '\0') + wave(0), MMIOERR_CHUNKNOTFOUND},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = dir.filePath(storeFileName("Gate", kTen));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(row.bytes);
        out.close();
        CVelmAudio audio(path, 0);
        EXPECT_EQ(audio.SetSize(DWORD(row.bytes.size()), 0), row.code);
        // Only a header that was found gives the file a format of its own.
        EXPECT_EQ(audio.HasOwnFormat(), row.code == 0);
    }
}

TEST_F(VelmAudio, HeaderArrivesLaterAndKeepsTheLentFormatUntilThen)
{
    StoreFile file = pcm();
    // Only the first 20 bytes are written, before any format chunk. The size taken below is
    // larger, so SetSize treats the file as arriving and returns 0.
    file.truncateAt = 20;
    const QString path = write(file);
    const DWORD size = DWORD(storeFileBytes(file).size());
    CVelmAudio audio(path, 0);
    ASSERT_EQ(audio.SetSize(size, 0), 0);
    // A lent format: 8-bit mono at 8000 bytes per second, with cbSize 0.
    const WaveFormatPtr lent = ShareWaveFormat(
        reinterpret_cast<const WAVEFORMATEX*>((fmtBytes(1, 1, 8000, 8000, 1, 8) + le16(0)).constData()));
    audio.SetDefaultFormat(40, lent);
    // false gives only the file's own format; true also falls back to the lent one.
    EXPECT_EQ(audio.GetFormat(false), nullptr);
    EXPECT_EQ(audio.GetFormat(true), lent.get());
    EXPECT_EQ(audio.GetDataStart(), 40u);
    // Under the lent format the data runs from the estimated start at 40 to the end: (size − 40)
    // bytes at 8000 per second.
    EXPECT_EQ(audio.GetEndOffset(), LONG((size - 40) * 1000 / 8000));

    file.truncateAt = -1;
    write(file);
    // Now the file is whole, and its header replaces the lent format and the estimated data start.
    // 16000 data bytes at 16000 per second end at offset 1000.
    ASSERT_EQ(audio.SetSize(size, 0), 0);
    ASSERT_TRUE(audio.HasOwnFormat());
    EXPECT_EQ(audio.GetDataStart(), dataStartOf(file));
    EXPECT_EQ(audio.GetEndOffset(), 1000);
    // TestChanged(true) reports the timing change and clears it, so the next call reports none.
    EXPECT_TRUE(audio.TestChanged(true));
    EXPECT_FALSE(audio.TestChanged(false));
    // Lent formats no longer count.
    audio.SetDefaultFormat(40, lent);
    EXPECT_NE(audio.GetFormat(true), lent.get());
    EXPECT_EQ(audio.GetDataStart(), dataStartOf(file));
}

TEST_F(VelmAudio, DataChunkOfSizeZeroFollowsTheGrowingFile)
{
    StoreFile file = pcm(1000);
    // An unclosed file's data chunk has size 0, which the reader takes as data running to the end
    // of the file.
    file.unclosed = true;
    const QString path = write(file);
    auto audio = open(path);
    ASSERT_TRUE(audio && audio->HasOwnFormat());
    EXPECT_EQ(audio->GetDataEnd(), audio->GetSize());
    EXPECT_EQ(audio->GetEndOffset(), 1000);
    // Clears the change flag so that only the growth below sets it.
    audio->TestChanged(true);

    ASSERT_TRUE(appendToFile(path, audioData(file.format, 500)));
    // SetSize(0, 0) finds the new size by stat. The stored data end equalled the old size, so the
    // data end moves with the file, to 1500 ms.
    EXPECT_EQ(audio->SetSize(0, 0), 0);
    EXPECT_EQ(audio->GetDataEnd(), DWORD(QFile(path).size()));
    EXPECT_EQ(audio->GetEndOffset(), 1500);
    EXPECT_TRUE(audio->TestChanged(true));

    // A data chunk that claims more than the file holds ends with the file.
    StoreFile longer = pcm(1000);
    longer.start = fileTime(2026, 12, 13, 11);
    // The data chunk claims 1000 ms, but the file stops 8000 bytes into the data: 500 ms at 16000
    // bytes per second.
    longer.truncateAt = qint64(dataStartOf(longer)) + 8000;
    auto cut = open(write(longer));
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->GetDataEnd(), dataStartOf(longer) + 8000);
    // The stored data end is clamped to the file's size, not the size the chunk claims.
    EXPECT_EQ(cut->GetStoredDataEnd(), cut->GetSize());
    EXPECT_EQ(cut->GetEndOffset(), 500);
}

TEST_F(VelmAudio, TimesOffsetsAndBytesConvert)
{
    // IMA ADPCM stereo: 8110 bytes per second in blocks of 512.
    StoreFile file{"Gate", kTen, StoreFormat::imaAdpcm(2, 8000), 10000};
    auto audio = open(write(file));
    ASSERT_TRUE(audio);
    audio->SetStartOffset(600000000); // 60 s on the set's timeline
    const DWORD ds = audio->GetDataStart();
    // The start is set in 100 ns ticks and read in ms: 600,000,000 / 10,000 = 60000.
    const LONG start = audio->GetStartOffset();
    const LONG end = audio->GetEndOffset();
    ASSERT_EQ(start, 60000);
    // 10 s of data is written as 80896 bytes, 158 blocks of 512. At 8110 bytes per second that
    // plays 9974 ms.
    ASSERT_EQ(end, 60000 + LONG(80896ull * 1000 / 8110));

    // One second is 8110 bytes, or 7680 when aligned down to 15 blocks of 512. The start and end
    // offsets map to the data start and end themselves, and offsets outside the file give
    // 0xFFFFFFFF.
    const struct {
        LONG ms;
        bool aligned;
        DWORD byte;
    } bytes[] = {
        {start, true, ds},
        {start + 1000, false, ds + 8110},
        {start + 1000, true, ds + 7680},
        {end, true, audio->GetDataEnd()},
        {start - 1, true, 0xFFFFFFFF},
        {end + 1, false, 0xFFFFFFFF},
    };
    for (const auto& row : bytes)
        EXPECT_EQ(audio->ByteAtOffset(row.ms, row.aligned), row.byte) << row.ms << " " << row.aligned;

    // Bytes at or before the data start give the start offset; bytes at or past the data end give
    // the end offset.
    EXPECT_EQ(audio->OffsetAtByte(0), start);
    EXPECT_EQ(audio->OffsetAtByte(ds + 8110), start + 1000);
    EXPECT_EQ(audio->OffsetAtByte(0xFFFFFFF0), end);

    DATE date = 0;
    // 1500 ms past the start is a file time 1.5 s later; the expected DATE on the next line keeps
    // only the whole second.
    EXPECT_EQ(audio->TimeAtOffset(start + 1500, &date), 0);
    EXPECT_DOUBLE_EQ(date, 46369.0 + (10 * 3600 + 1) / 86400.0); // whole seconds
    // The result is −1 before the file, 1 after it and 0 inside it. The date is written only
    // inside the file.
    EXPECT_EQ(audio->TimeAtOffset(start - 1, &date), -1);
    EXPECT_EQ(audio->TimeAtOffset(end + 1, &date), 1);

    LONG ms = 0;
    EXPECT_EQ(audio->OffsetAtTime(audio->GetStartTime(), &ms), 0);
    EXPECT_EQ(ms, start);
    EXPECT_EQ(audio->OffsetAtTime(audio->GetEndTime(), &ms), 0);
    // One tick outside either end of the file's times is already outside.
    EXPECT_EQ(audio->OffsetAtTime(FILETIME::fromValue(audio->GetStartTime().value() - 1), &ms), -1);
    EXPECT_EQ(audio->OffsetAtTime(FILETIME::fromValue(audio->GetEndTime().value() + 1), &ms), 1);

    // The end is the playable data end even off the block grid.
    audio->CutPlayableData(1000);
    EXPECT_EQ(audio->ByteAtOffset(audio->GetEndOffset(), true), ds + 1000);
}

TEST_F(VelmAudio, ArrivingDataClearsEveryMissingRangeItCovers)
{
    const QString path = write(pcm(1000));
    const DWORD size = DWORD(QFile(path).size());
    CVelmAudio audio(path, 0);
    // Only the first 100 bytes are present, but the file on disk is whole, so its header still
    // reads.
    ASSERT_EQ(audio.SetSize(size, 100), 0);
    ASSERT_TRUE(audio.HasOwnFormat());

    // Two extensions before any data: the longer range is kept whole.
    EXPECT_TRUE(audio.Extend(size));
    EXPECT_TRUE(audio.Extend(3000));
    EXPECT_EQ(audio.Ranges(), (std::vector<MissingRange>{{100, size}}));
    EXPECT_TRUE(audio.GetPath().endsWith(".tmp"));
    EXPECT_TRUE(QFile::exists(audio.GetPath()));
    EXPECT_FALSE(QFile::exists(path));

    EXPECT_FALSE(audio.IsRangePresent(0, 1000));
    LONG from = -1;
    LONG to = -1;
    EXPECT_FALSE(audio.GetPresentSpan(&from, &to));
    DWORD a = 0;
    DWORD b = 0;
    // From 500 ms the range is clipped to the block-aligned byte of 500 ms.
    EXPECT_TRUE(audio.FindMissingAfter(500, &a, &b));
    EXPECT_EQ(a, audio.ByteAtOffset(500, true));
    EXPECT_EQ(b, size);

    // [1000, 2000) splits the range in two and raises the present end to 2000.
    audio.DataArrived(1000, 2000);
    EXPECT_EQ(audio.Ranges(), (std::vector<MissingRange>{{100, 1000}, {2000, size}}));
    EXPECT_EQ(audio.GetPresentEnd(), 2000u);
    // At 0 ms the reference byte is 0, so the first range comes back whole.
    EXPECT_TRUE(audio.FindMissingAfter(0, &a, &b));
    EXPECT_EQ(a, 100u);
    EXPECT_EQ(b, 1000u);

    // An arrival that holds a whole missing range inside it clears that range too.
    audio.DataArrived(50, size);
    // With no range left, the file is renamed back to .wav.
    EXPECT_TRUE(audio.IsEmpty());
    EXPECT_EQ(audio.GetPath(), path);
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_TRUE(audio.IsRangePresent(0, 1000));
    EXPECT_TRUE(audio.GetPresentSpan(&from, &to));
    EXPECT_EQ(from, 0);
    // The span covers all 16000 data bytes at 16000 per second: 0 to 1000 ms.
    EXPECT_EQ(to, 1000);
    EXPECT_FALSE(audio.FindMissingAfter(0, &a, &b));
}

TEST_F(VelmAudio, OnlyStoreFilesAreRenamed)
{
    // Only a store name is renamed, with the extension compared without case. A name already .tmp
    // counts as marked. A .wav that is no store name, or a name with no extension, stays as it is
    // and the call fails.
    const struct {
        const char* name;
        bool incomplete;
        bool markIncomplete;
        const char* after;
    } rows[] = {
        {"notes.wav", false, false, "notes.wav"},
        {"notes.tmp", true, true, "notes.tmp"},
        {"Gate_x_01DD6E2A3C5B8000.WAV", true, true, "Gate_x_01DD6E2A3C5B8000.tmp"},
        {"Gate_x_01DD6E2A3C5B8000.tmp", true, true, "Gate_x_01DD6E2A3C5B8000.tmp"},
        {"Gate_x_01DD6E2A3C5B8000", false, false, "Gate_x_01DD6E2A3C5B8000"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = dir.filePath(row.name);
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.close();
        {
            CVelmAudio audio(path, 0);
            EXPECT_EQ(audio.MarkIncomplete(), row.markIncomplete ? TRUE : FALSE);
            EXPECT_EQ(audio.GetPath(), dir.filePath(row.after));
            EXPECT_TRUE(QFile::exists(audio.GetPath()));
            QFile::remove(audio.GetPath());
        }
    }

    // Completing replaces a file of the complete name in one step.
    const QString wav = write(pcm());
    QString tmp = wav;
    tmp.replace(".wav", ".tmp");
    // A copy under the .tmp name. MarkComplete moves it onto the .wav name with a single rename.
    ASSERT_TRUE(QFile::copy(wav, tmp));
    CVelmAudio audio(tmp, 0);
    EXPECT_TRUE(audio.MarkComplete());
    EXPECT_EQ(audio.GetPath(), wav);
    EXPECT_FALSE(QFile::exists(tmp));
}

TEST_F(VelmAudio, ReadingTheAudioBytes)
{
    StoreFile file = pcm(500); // 8000 data bytes
    auto audio = open(write(file));
    ASSERT_TRUE(audio);
    // The data handle opens only when needed: TellData opens it, at the data start.
    EXPECT_FALSE(audio->IsOpen());
    EXPECT_EQ(audio->TellData(), audio->GetDataStart());
    EXPECT_TRUE(audio->IsOpen());

    DWORD size = 0;
    BYTE* buffer = nullptr;
    // size 0 asks for 4096 bytes in a buffer the call allocates with CoTaskMemAlloc, which the
    // caller frees.
    EXPECT_EQ(audio->ReadData(&size, &buffer), 0);
    EXPECT_EQ(size, 4096u);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(buffer), 4096), audioData(file.format, 500).left(4096));
    CoTaskMemFree(buffer);

    // The rest is shorter than asked; the buffer shrinks to it.
    size = 10000;
    buffer = nullptr;
    EXPECT_EQ(audio->ReadData(&size, &buffer), 0);
    // Of 8000 data bytes, 4096 were read, leaving 3904; the allocated buffer is shrunk to that.
    EXPECT_EQ(size, 8000u - 4096u);
    CoTaskMemFree(buffer);

    // At the end: nothing, and no buffer.
    size = 0;
    buffer = nullptr;
    EXPECT_EQ(audio->ReadData(&size, &buffer), 0);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(buffer, nullptr);

    // Into the caller's buffer.
    BYTE mine[16] = {};
    buffer = mine;
    size = sizeof mine;
    // A caller's buffer is filled in place and its pointer is left unchanged.
    EXPECT_EQ(audio->SeekData(audio->GetDataStart() + 2), 0);
    EXPECT_EQ(audio->ReadData(&size, &buffer), 0);
    EXPECT_EQ(buffer, mine);
    EXPECT_EQ(size, 16u);
    EXPECT_EQ(mine[0], BYTE(audioData(file.format, 500)[2]));

    // Positions past INT_MAX are refused before the file is touched.
    EXPECT_EQ(audio->SeekData(0x80000000u), long(MMIOERR_CANNOTSEEK));
    EXPECT_EQ(audio->CloseData(), 0);
    EXPECT_FALSE(audio->IsOpen());

    // A file that does not exist: every data call returns the open error, and TellData returns
    // 0xFFFFFFFF.
    CVelmAudio gone(dir.filePath("Gate_x_01DD6E2A3C5B9000.wav"), 100);
    EXPECT_EQ(gone.OpenData(), long(MMIOERR_FILENOTFOUND));
    EXPECT_EQ(gone.TellData(), 0xFFFFFFFFu);
    size = 0;
    buffer = nullptr;
    EXPECT_EQ(gone.ReadData(&size, &buffer), long(MMIOERR_FILENOTFOUND));
    EXPECT_EQ(buffer, nullptr);
}

TEST_F(VelmAudio, CopyOfADownloadingFileKeepsItsMissingBytesAndLeavesItsName)
{
    const QString path = write(pcm(1000));
    const DWORD size = DWORD(QFile(path).size());
    auto original = std::make_unique<CVelmAudio>(path, 0);
    // 200 bytes are present and the rest is marked missing, so the file now has the .tmp name.
    ASSERT_EQ(original->SetSize(size, 200), 0);
    ASSERT_TRUE(original->Extend(size));
    const QString incomplete = original->GetPath();
    {
        // The copy holds its own record of the format, with the same content, so the pointers
        // differ.
        const CVelmAudio copy(*original);
        EXPECT_EQ(copy.Ranges(), original->Ranges());
        EXPECT_FALSE(copy.IsRangePresent(500, 600));
        EXPECT_NE(copy.GetFormat(false), original->GetFormat(false));
        EXPECT_EQ(copy.GetEndOffset(), original->GetEndOffset());
    }
    // The copy is gone; the download goes on under the incomplete name.
    EXPECT_TRUE(QFile::exists(incomplete));
    EXPECT_FALSE(QFile::exists(path));

    // A copy of a file that borrows its format keeps the format alive.
    CVelmAudio borrower(dir.filePath("Gate_x_01DD6E2A3C5C0000.wav"), 1000);
    // The borrower lends itself the original's own format through a shared pointer, which keeps
    // that format alive after the original is reset.
    borrower.SetDefaultFormat(44, original->GetFormatPtr(true));
    original.reset();
    const CVelmAudio copy(borrower);
    EXPECT_EQ(copy.GetFormat(true)->nAvgBytesPerSec, 16000u);
    // (1000 − 44) bytes at 16000 per second is 59 ms.
    EXPECT_EQ(copy.GetEndOffset(), LONG((1000 - 44) * 1000 / 16000));
    // The original still missed bytes when it went: the name stays incomplete.
    EXPECT_TRUE(QFile::exists(incomplete));
}

// A file made from a listing keeps its folder's text and its name, not a path: the path is joined when
// asked for, and until then the file is found by it, knows its folder and is renamed as any other.
TEST_F(VelmAudio, AListedFileJoinsItsPathOnlyWhenAskedFor)
{
    const QString path = write(pcm());
    const QString name = FileNameFromPath(path);
    const ULONGLONG start = StartTimeFromName(name);
    const DWORD size = DWORD(QFile(path).size());
    // The folder with and without a trailing slash must give the same path and folder.
    for (const QString& folder : {dir.path(), dir.path() + u'/'}) {
        SCOPED_TRACE(qPrintable(folder));
        long code = -1;
        std::unique_ptr<CVelmAudio> file(
            CVelmAudio::CreateListedAudio(folder, name, size, &code, size, start, nullptr));
        ASSERT_TRUE(file);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(file->GetName(), name);
        EXPECT_TRUE(file->IsPath(path));
        EXPECT_FALSE(file->IsPath(path + u'x'));
        // A doubled separator does not match, although it names the same file.
        EXPECT_FALSE(file->IsPath(dir.path() + QStringLiteral("//") + name));
        EXPECT_EQ(file->GetFolder(), dir.path());
        // The end follows from the header: 1000 ms is 10,000,000 ticks after the start.
        EXPECT_EQ(file->GetEndTime().value() - file->GetStartTime().value(), 1000u * 10000u);
        const CVelmAudio copy(*file);
        EXPECT_EQ(copy.GetPath(), path);
        EXPECT_EQ(file->GetPath(), path);
        EXPECT_TRUE(file->IsPath(path));
    }

    long code = -1;
    std::unique_ptr<CVelmAudio> file(
        CVelmAudio::CreateListedAudio(dir.path(), name, size, &code, size, start, nullptr));
    ASSERT_TRUE(file);
    // A listed file renames like any other, and its folder stays the listed one.
    ASSERT_TRUE(file->MarkIncomplete());
    QString tmp = path;
    tmp.replace(QStringLiteral(".wav"), QStringLiteral(".tmp"));
    EXPECT_EQ(file->GetPath(), tmp);
    EXPECT_TRUE(QFile::exists(tmp));
    EXPECT_TRUE(file->IsPath(tmp));
    EXPECT_EQ(file->GetFolder(), dir.path());
}
