#include "sources/web/open_audio.h"

#include "sources/web/web_piece_choice.h"

#include "platform/com/task_memory.h"
#include "shared/store/store_codes.h"
#include "shared/time/vyk_date_time.h"
#include "sources/reader/tests/reader_blocks.h"
#include "testing/storegen/store_days.h"
#include "testing/storegen/store_writer.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace store_fixture;
using reader_test::at;
using reader_test::Block;
using reader_test::readBlock;

namespace {

// The decoded PCM of a file's whole data, through a converter chain of its own, ended as a file's end is.
QByteArray decodeWhole(const StoreFile& file)
{
    const QByteArray stored = storeFileBytes(file).mid(int(dataStartOf(file)));
    HRESULT code = 0;
    std::unique_ptr<CWaveConverter> converter(
        CWaveConverter::Create(reinterpret_cast<const WAVEFORMATEX*>(file.format.fmt.constData()), &code));
    if (!converter) return {};
    QByteArray pcm;
    const auto append = [&pcm](VYKAUDIODATA& out) {
        for (DWORD i = 0; i < out.dwCount; ++i)
            pcm.append(reinterpret_cast<const char*>(out.pBuffers[i].pBuffer), int(out.pBuffers[i].dwSize));
        FreeAudioData(out);
    };
    DWORD offset = 0;
    while (offset < DWORD(stored.size())) {
        const DWORD n = std::min<DWORD>(file.format.blockAlign * 4, DWORD(stored.size()) - offset);
        VYKAUDIODATA out;
        DWORD consumed = 0;
        VYKBUFFER in{n, reinterpret_cast<BYTE*>(const_cast<char*>(stored.constData())) + offset};
        if (converter->Convert(in, &out, &consumed) != 0 || consumed == 0) break;
        append(out);
        offset += consumed;
    }
    VYKAUDIODATA rest;
    if (converter->Finish(&rest) == 0) append(rest);
    return pcm;
}

// A location's day as the downloader makes it: the remote files listed with their sizes (nothing of them on
// disk), then their bytes written into the download folder stretch by stretch and announced to the reader.
class WebDay {
public:
    explicit WebDay(std::vector<StoreFile> remote) : m_files(std::move(remote))
    {
        CArrayVelmAudio& set = reader.FileSet();
        set.SetFolder(m_dir.path());
        set.SetLocation("Court1");
        set.SetDate(CVykFileTime(at(0, 0, 0)).ToDate());
        for (const StoreFile& file : m_files) {
            m_bytes.push_back(storeFileBytes(file));
            EXPECT_EQ(set.AddFile(storeFileName(file.location, file.start), DWORD(m_bytes.back().size())), 0);
        }
        EXPECT_EQ(set.GetCount(), int(m_files.size()));
    }

    // Bytes [from, to) of file i arrive.
    void arrive(int i, DWORD from, DWORD to)
    {
        const QString path = pathOf(i);
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::ReadWrite));
        ASSERT_TRUE(out.seek(from));
        ASSERT_EQ(out.write(m_bytes[size_t(i)].mid(int(from), int(to - from))), qint64(to - from));
        out.close();
        ASSERT_TRUE(reader.DataArrived(path, from, to, nullptr, nullptr));
        reader.RebuildBreaks();
    }
    // A fetch that starts beyond the present bytes: those between are recorded as missing first.
    void arriveAhead(int i, DWORD from, DWORD to)
    {
        {
            std::lock_guard lock(reader.FileSet().GetMutex());
            ASSERT_TRUE(reader.FileSet().GetAt(i)->Extend(from));
        }
        arrive(i, from, to);
    }
    // The byte of file i at ms after its start.
    DWORD byteAt(int i, DWORD ms) const
    {
        const StoreFile& file = m_files[size_t(i)];
        return dataStartOf(file) + DWORD(ULONGLONG(ms) * file.format.bytesPerSecond / 1000);
    }
    DWORD size(int i) const { return DWORD(m_bytes[size_t(i)].size()); }
    QByteArray stored(int i, DWORD from, DWORD to) const
    {
        return m_bytes[size_t(i)].mid(int(from), int(to - from));
    }
    QByteArray data(int i) const { return m_bytes[size_t(i)].mid(int(dataStartOf(m_files[size_t(i)]))); }
    bool isOpen(int i)
    {
        std::lock_guard lock(reader.FileSet().GetMutex());
        return reader.FileSet().GetAt(i)->IsOpen();
    }
    QString pathOf(int i)
    {
        std::lock_guard lock(reader.FileSet().GetMutex());
        return reader.FileSet().GetAt(i)->GetPath();
    }
    std::string nameOf(int i)
    {
        std::lock_guard lock(reader.FileSet().GetMutex());
        return reader.FileSet().GetAt(i)->GetName().toStdString();
    }
    const StoreFile& file(int i) const { return m_files[size_t(i)]; }
    // What the downloader fetches next for the reader's position and range (fromRangeStart: as if the
    // position were at the range start).
    QString nextMissing(bool fromRangeStart, DWORD* from, DWORD* to)
    {
        WebReadState state{reader.GetPosition(), reader.GetRangeStart(), reader.GetRangeEnd()};
        if (fromRangeStart) state.position = state.rangeStart;
        const WebPiece piece = WebPieceChoice::NextMissingPiece(reader.FileSet(), state);
        if (from) *from = piece.from;
        if (to) *to = piece.to;
        return piece.file;
    }

    // Reads until a code other than 0 (or a bound); the bytes of the blocks, the code in *last.
    QByteArray readAll(long* last, int bound = 1000)
    {
        QByteArray all;
        *last = -1;
        for (int n = 0; n < bound; ++n) {
            const Block block = readBlock(reader);
            if (block.code != 0) {
                *last = block.code;
                break;
            }
            all += block.bytes;
        }
        return all;
    }

    COpenAudio reader;

private:
    QTemporaryDir m_dir;
    std::vector<StoreFile> m_files;
    std::vector<QByteArray> m_bytes;
};

StoreFile pcmFile(FILETIME start, DWORD ms)
{
    return StoreFile{"Court1", start, StoreFormat::pcm(1, 8000, 16), ms};
}

} // namespace

TEST(OpenAudio, SettingsKeepTheirLeastValues)
{
    COpenAudio reader;
    EXPECT_EQ(reader.GetBufferTime(), 5000u);
    EXPECT_EQ(reader.GetBlockTime(), 250u);
    EXPECT_EQ(reader.GetDecodeMode(), 1);
    struct {
        DWORD given, block, buffer;
    } const cases[] = {
        {0, 250, 1000}, {100, 250, 1000}, {999, 999, 1000}, {1000, 1000, 1000}, {7000, 7000, 7000}};
    for (const auto& c : cases) {
        reader.SetBlockTime(c.given);
        reader.SetBufferTime(c.given);
        EXPECT_EQ(reader.GetBlockTime(), c.block) << c.given;
        EXPECT_EQ(reader.GetBufferTime(), c.buffer) << c.given;
    }
}

// A file is opened only when the buffer time after the read position is present, or all of it up to the
// range end.
TEST(OpenAudio, BufferTimeGatesOpeningAFile)
{
    struct {
        const char* name;
        DWORD presentMs;
        LONG rangeEnd;
        long code;
    } const cases[] = {
        {"3 s of a 5 s buffer", 3000, -1, VYK_BUFFERING},
        {"5 s of a 5 s buffer", 5100, -1, 0},
        {"3 s, all up to the range end", 3000, 2000, 0},
    };
    for (const auto& c : cases) {
        WebDay day({pcmFile(at(10, 0, 0), 10000)});
        day.arrive(0, 0, day.byteAt(0, c.presentMs));
        ASSERT_EQ(day.reader.GetTotalLength(), 10000) << c.name;
        ASSERT_TRUE(day.reader.SetRangeEnd(c.rangeEnd)) << c.name;
        const Block block = readBlock(day.reader);
        EXPECT_EQ(block.code, c.code) << c.name;
        EXPECT_EQ(day.isOpen(0), c.code == 0) << c.name;
        if (c.code == 0) {
            EXPECT_EQ(block.bytes, day.stored(0, day.byteAt(0, 0), day.byteAt(0, 250))) << c.name;
        }
    }
}

// Present data that runs out in the middle of a file: the whole blocks of it, then "Buffering" with the file
// closed, and reading goes on at the byte where it stopped once the buffer time ahead is there.
TEST(OpenAudio, PartialStretchThenBufferingThenOnFromTheSameByte)
{
    WebDay day({pcmFile(at(10, 0, 0), 10000)});
    day.reader.SetDecodeMode(0);
    day.reader.SetBufferTime(1000);
    const DWORD stretch = day.byteAt(0, 1500) + 1001; // not a whole number of samples, nor of milliseconds
    day.arrive(0, 0, stretch);

    long last = 0;
    QByteArray got = day.readAll(&last);
    EXPECT_EQ(last, VYK_BUFFERING);
    EXPECT_EQ(got, day.stored(0, day.byteAt(0, 0), stretch - 1)); // whole samples only
    EXPECT_FALSE(day.isOpen(0));
    EXPECT_EQ(readBlock(day.reader).code, VYK_BUFFERING); // a second behind is not the buffer time

    day.arrive(0, stretch, day.byteAt(0, 2600));
    got += day.readAll(&last);
    EXPECT_EQ(last, VYK_BUFFERING);
    day.arrive(0, day.byteAt(0, 2600), day.size(0));
    got += day.readAll(&last);
    EXPECT_EQ(last, VYK_END_OF_RANGE);
    EXPECT_EQ(got, day.data(0));
    EXPECT_EQ(day.reader.GetPosition(), 10000);
}

// A file read to where it was cut against the next file, whose header then shows that file to lie wholly
// inside it: the cut is undone and reading goes on at the byte where it ended, not at its end's millisecond
// (an IMA ADPCM block begins before that).
TEST(OpenAudio, AFileReadToItsCutGoesOnFromTheSameByteOnceTheCutIsUndone)
{
    const StoreFormat ima = StoreFormat::imaAdpcm(2, 8000);
    WebDay day(nestedOverlapDay("Court1", at(10, 0, 0), ima, ima, StoreFormat::imaAdpcm(1, 8000)));
    day.reader.SetDecodeMode(0);
    day.arrive(0, 0, day.size(0));
    day.arrive(1, 0, day.size(1));
    long last = 0;
    QByteArray got = day.readAll(&last);
    ASSERT_EQ(last, VYK_BUFFERING); // at the third file
    day.arrive(2, 0, day.size(2));
    got += day.readAll(&last);
    EXPECT_EQ(last, VYK_END_OF_RANGE);
    // The first file up to the second's start (in whole blocks), then the whole second file.
    const DWORD cut = ima.bytesPerSecond * 2 - ima.bytesPerSecond * 2 % ima.blockAlign;
    const DWORD start = dataStartOf(day.file(0));
    EXPECT_TRUE(got == day.stored(0, start, start + cut) + day.data(1))
        << got.size() << " bytes, not " << cut + day.data(1).size();
}

// Bytes fetched ahead leave a hole: reading stops before it, never handing out what is not there.
TEST(OpenAudio, AHoleInAFileIsNeverRead)
{
    WebDay day({pcmFile(at(10, 0, 0), 10000)});
    day.reader.SetDecodeMode(0);
    day.reader.SetBufferTime(1000);
    day.arrive(0, 0, day.byteAt(0, 2000));
    day.arriveAhead(0, day.byteAt(0, 4000), day.byteAt(0, 6000));

    long last = 0;
    QByteArray got = day.readAll(&last);
    EXPECT_EQ(last, VYK_BUFFERING);
    EXPECT_EQ(got, day.stored(0, day.byteAt(0, 0), day.byteAt(0, 2000)));
    EXPECT_EQ(day.reader.GetPosition(), 2000);
    DWORD from = 0;
    DWORD to = 0;
    EXPECT_EQ(day.nextMissing(false, &from, &to).toStdString(), day.nameOf(0));
    EXPECT_EQ(from, day.byteAt(0, 2000));
    EXPECT_EQ(to, day.byteAt(0, 4000));

    day.arrive(0, day.byteAt(0, 2000), day.byteAt(0, 4000));
    got += day.readAll(&last);
    EXPECT_EQ(last, VYK_BUFFERING);
    EXPECT_EQ(day.reader.GetPosition(), 6000);
    day.arrive(0, day.byteAt(0, 6000), day.size(0));
    got += day.readAll(&last);
    EXPECT_EQ(last, VYK_END_OF_RANGE);
    EXPECT_EQ(got, day.data(0));
}

// A range end inside a file ends reading at its byte, although more of the file and the next file are
// missing: the next file is never asked for.
TEST(OpenAudio, RangeEndInsideAFileEndsThereWithoutTheNextFile)
{
    WebDay day({pcmFile(at(10, 0, 0), 2000), pcmFile(at(10, 0, 2), 2000)});
    day.reader.SetDecodeMode(0);
    day.arrive(0, 0, day.byteAt(0, 1600));
    ASSERT_EQ(day.reader.GetTotalLength(), 4000);
    ASSERT_TRUE(day.reader.SetRangeEnd(1500));

    long last = 0;
    EXPECT_EQ(day.readAll(&last), day.stored(0, day.byteAt(0, 0), day.byteAt(0, 1500)));
    EXPECT_EQ(last, VYK_END_OF_RANGE);
    EXPECT_EQ(day.reader.GetPosition(), 1500);
    EXPECT_EQ(readBlock(day.reader).code, VYK_END_OF_RANGE);
    EXPECT_FALSE(day.isOpen(1));
    EXPECT_FALSE(QFile::exists(day.pathOf(1)));
    EXPECT_TRUE(day.reader.IsRangePresent());
    EXPECT_TRUE(day.nextMissing(false, nullptr, nullptr).isEmpty());
}

// A day of two files with a gap, arriving in stretches of an odd size (one fetched ahead of the one before
// it) while it is read: stored, the server's bytes; decoded, the PCM of each file's data.
TEST(OpenAudio, ReadsADayWhileItArrivesStoredAndDecoded)
{
    struct {
        const char* name;
        StoreFormat format;
        short mode;
    } const cases[] = {
        {"PCM stored", StoreFormat::pcm(1, 8000, 16), 0},
        {"PCM decoded", StoreFormat::pcm(2, 8000, 16), 1},
        {"IMA ADPCM stored", StoreFormat::imaAdpcm(2, 8000), 0},
        {"IMA ADPCM decoded", StoreFormat::imaAdpcm(1, 8000), 1},
        {"MPEG layer 3 stored", StoreFormat::mp3(1), 0},
    };
    for (const auto& c : cases) {
        WebDay day({StoreFile{"Court1", at(10, 0, 0), c.format, 3000},
                    StoreFile{"Court1", at(10, 0, 10), c.format, 3000}});
        day.reader.SetDecodeMode(c.mode);
        day.reader.SetBufferTime(1000);
        // The downloader's order: each file in stretches of 3001 bytes, the third before the second.
        struct Piece {
            int file;
            DWORD from, to;
            bool ahead;
        };
        std::vector<Piece> pieces;
        for (int i = 0; i < 2; ++i) {
            std::vector<Piece> own;
            for (DWORD from = 0; from < day.size(i); from += 3001)
                own.push_back({i, from, std::min(from + 3001, day.size(i)), false});
            if (own.size() > 3) {
                std::swap(own[1], own[2]);
                own[1].ahead = true;
            }
            pieces.insert(pieces.end(), own.begin(), own.end());
        }
        // Opening waits for the first header: before it the day has no length.
        day.arrive(pieces[0].file, pieces[0].from, pieces[0].to);
        QByteArray got;
        size_t next = 1;
        long code = 0;
        for (int n = 0; n < 5000 && code != VYK_END_OF_RANGE; ++n) {
            const Block block = readBlock(day.reader);
            code = block.code;
            got += block.bytes;
            if (code == VYK_BUFFERING && next < pieces.size()) {
                const Piece& p = pieces[next++];
                if (p.ahead)
                    day.arriveAhead(p.file, p.from, p.to);
                else
                    day.arrive(p.file, p.from, p.to);
            } else {
                ASSERT_TRUE(code == 0 || code == VYK_END_OF_RANGE) << c.name << ": " << code;
            }
        }
        EXPECT_EQ(code, VYK_END_OF_RANGE) << c.name;
        EXPECT_EQ(next, pieces.size()) << c.name;
        // Decoded PCM is the stored PCM.
        const bool decoded = c.mode == 1 && c.format.codec != StoreFormat::Pcm;
        const QByteArray expected =
            decoded ? decodeWhole(day.file(0)) + decodeWhole(day.file(1)) : day.data(0) + day.data(1);
        ASSERT_FALSE(expected.isEmpty()) << c.name;
        EXPECT_EQ(got.size(), expected.size()) << c.name;
        EXPECT_TRUE(got == expected) << c.name;
    }
}

// The downloader's thread grows the files while the player's thread reads: every byte comes once, in order.
TEST(OpenAudio, GrowsUnderTheSetsMutexWhileAnotherThreadReads)
{
    WebDay day({pcmFile(at(10, 0, 0), 4000), pcmFile(at(10, 0, 4), 4000)});
    day.reader.SetDecodeMode(0);
    day.reader.SetBufferTime(1000);
    const QByteArray expected = day.data(0) + day.data(1);
    // Opening waits for the first header.
    day.arrive(0, 0, 1777);
    std::atomic<bool> done{false};
    std::thread downloader([&] {
        for (int i = 0; i < 2; ++i)
            for (DWORD from = i == 0 ? 1777 : 0; from < day.size(i); from += 1777)
                day.arrive(i, from, std::min(from + 1777, day.size(i)));
        done = true;
    });
    QByteArray got;
    long code = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (code != VYK_END_OF_RANGE && std::chrono::steady_clock::now() < deadline) {
        const Block block = readBlock(day.reader);
        code = block.code;
        got += block.bytes;
        if (code == VYK_BUFFERING)
            std::this_thread::yield();
        else
            ASSERT_TRUE(code == 0 || code == VYK_END_OF_RANGE) << code;
    }
    downloader.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(code, VYK_END_OF_RANGE);
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected);
}

// What the downloader asks next: the first missing piece from the read position (or the range start) to the
// range end; a file without its header asks for the header.
TEST(OpenAudio, NextMissingPieceFollowsTheReadPosition)
{
    WebDay day({pcmFile(at(10, 0, 0), 4000), pcmFile(at(10, 0, 4), 4000)});
    DWORD from = 1;
    DWORD to = 1;
    EXPECT_EQ(day.nextMissing(false, &from, &to).toStdString(), day.nameOf(0));
    EXPECT_EQ(from, 0u);
    EXPECT_EQ(to, 0u);

    day.arrive(0, 0, day.byteAt(0, 1000));
    day.arrive(1, 0, day.byteAt(1, 500));
    LONG at3s = 3000;
    ASSERT_EQ(day.reader.SeekTo(&at3s), 0);
    ASSERT_TRUE(day.reader.SetRangeStart(1000));
    EXPECT_EQ(day.nextMissing(false, &from, &to).toStdString(), day.nameOf(0));
    EXPECT_EQ(from, day.byteAt(0, 3000));
    EXPECT_EQ(day.nextMissing(true, &from, &to).toStdString(), day.nameOf(0));
    EXPECT_EQ(from, day.byteAt(0, 1000));

    LONG at5s = 5000;
    ASSERT_EQ(day.reader.SeekTo(&at5s), 0);
    EXPECT_EQ(day.nextMissing(false, &from, &to).toStdString(), day.nameOf(1));
    EXPECT_EQ(from, day.byteAt(1, 1000));
    EXPECT_FALSE(day.reader.IsRangePresent());
}

// A file that can bring no header (refused for none in its first bytes, or there whole without one) is not
// asked for again; a refused file's read fails once with its code, and reading passes over it like a gap.
TEST(OpenAudio, FilesThatCanBringNoHeaderAreNotFetchedAndARefusedOneFailsItsRead)
{
    for (const bool refused : {true, false}) {
        SCOPED_TRACE(refused ? "refused" : "whole without a header");
        WebDay day({pcmFile(at(10, 0, 0), 2000), pcmFile(at(10, 0, 2), 2000), pcmFile(at(10, 0, 4), 2000)});
        day.reader.SetDecodeMode(0);
        day.arrive(0, 0, day.size(0));
        day.arrive(2, 0, day.size(2));
        DWORD from = 1, to = 1;
        EXPECT_EQ(day.nextMissing(true, &from, &to).toStdString(),
                  day.nameOf(1)); // its header
        if (refused) {
            std::lock_guard lock(day.reader.FileSet().GetMutex());
            day.reader.FileSet().GetAt(1)->Refuse(VYK_NO_WAVE_FORMAT);
        } else {
            QFile other(day.pathOf(1));
            ASSERT_TRUE(other.open(QIODevice::WriteOnly));
            ASSERT_EQ(other.write(QByteArray(qsizetype(day.size(1)), 'v')), qint64(day.size(1)));
            other.close();
            ASSERT_TRUE(day.reader.DataArrived(day.pathOf(1), 0, day.size(1), nullptr, nullptr));
        }
        EXPECT_TRUE(day.nextMissing(true, &from, &to).isEmpty());
        if (!refused) continue;
        long last = 0;
        EXPECT_EQ(day.readAll(&last), day.data(0));
        EXPECT_EQ(last, VYK_NO_WAVE_FORMAT);
        EXPECT_EQ(day.readAll(&last), day.data(2));
        EXPECT_EQ(last, VYK_END_OF_RANGE);
    }
}
