// Seeking in days of every codec: a seek plays what a straight read of the day plays at that place, whatever
// was read before it, and the last file of a finished day is heard to its last frame.
#include "sources/disk/disk_audio_reader.h"

#include "platform/com/apartment.h"
#include "platform/com/task_memory.h"
#include "shared/store/store_codes.h"
#include "shared/time/vyk_date_time.h"
#include "sources/reader/tests/reader_blocks.h"
#include "testing/component_registry.h"
#include "testing/storegen/store_writer.h"
#include "testing/temp_registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

using namespace store_fixture;
using reader_test::at;
using reader_test::Block;
using reader_test::readBlock;

namespace {

QByteArray fixture(const char* name)
{
    QFile file(QStringLiteral(VYK_SEEK_FIXTURES "/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

template <class T> QByteArray bytesOf(const T& value)
{
    return QByteArray(reinterpret_cast<const char*>(&value), sizeof value);
}

// A chunk; a written size gets the pad byte of an odd body (a writer adds it when it closes the file).
QByteArray chunk(const char* id, const QByteArray& body, DWORD size)
{
    QByteArray c(id, 4);
    c += bytesOf(size);
    c += body;
    if ((body.size() & 1) && size != 0) c += '\0';
    return c;
}

// A store file of the format and audio; `sized` writes the data size, as a writer does when it closes the
// file.
QByteArray storeBytes(const QByteArray& fmt, const QByteArray& audio, bool sized = true)
{
    QByteArray body("WAVE");
    body += chunk("fmt ", fmt, DWORD(fmt.size()));
    body += chunk("data", audio, sized ? DWORD(audio.size()) : 0);
    return chunk("RIFF", body, sized ? DWORD(body.size()) : 0);
}

// The frames of a stream as its encoder wrote them, walked from its first byte by their headers.
struct Frames {
    std::vector<int> offsets;
    int samples = 0; // per frame and channel
};

Frames mpegFrames(const QByteArray& s)
{
    static constexpr int kLayer2[15] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
    static constexpr int kLayer3[15] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static constexpr int kLow[15] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    Frames frames;
    const auto* d = reinterpret_cast<const BYTE*>(s.constData());
    for (int pos = 0; pos + 4 <= s.size();) {
        const bool mpeg1 = d[pos + 1] & 0x08;
        const bool layer3 = ((d[pos + 1] >> 1) & 3) == 1;
        const int rate = std::array{44100, 48000, 32000}[(d[pos + 2] >> 2) & 3] / (mpeg1 ? 1 : 2);
        const int kbps = (!mpeg1 ? kLow : layer3 ? kLayer3 : kLayer2)[d[pos + 2] >> 4];
        frames.samples = layer3 && !mpeg1 ? 576 : 1152;
        frames.offsets.push_back(pos);
        pos += frames.samples / 8 * kbps * 1000 / rate + ((d[pos + 2] >> 1) & 1);
    }
    return frames;
}

Frames adtsFrames(const QByteArray& s)
{
    Frames frames;
    frames.samples = 1024;
    const auto* d = reinterpret_cast<const BYTE*>(s.constData());
    for (int pos = 0; pos + 7 <= s.size(); pos += (d[pos + 4] << 3) | (d[pos + 5] >> 5))
        frames.offsets.push_back(pos);
    return frames;
}

// A tone with a glide and an attack each 700 ms, for the PCM and IMA ADPCM days.
qint16 signal(int channel, qint64 sample, DWORD rate)
{
    const double t = double(sample) / rate;
    const double level = std::fmod(t, 0.7) < 0.1 ? 0.1 : 0.45;
    return qint16(32767 * level * std::sin(2 * M_PI * (220 * (channel + 1) * t + 150 * t * t)));
}

enum class Kind { Pcm, Ima, Mpeg, Aac };

// One codec's day: three files of the same audio, ten seconds apart.
struct Codec {
    const char* name;
    Kind kind;
    QByteArray fmt;                                     // encoded codecs: the "fmt " chunk
    QByteArray audio;                                   // encoded codecs: one file's data
    StoreFormat format = StoreFormat::pcm(1, 8000, 16); // PCM and IMA ADPCM: the generator's format
};

QByteArray mpegFormat(int layer, WORD channels, DWORD rate, DWORD kbps, WORD frameBytes)
{
    if (layer == 3) {
        MPEGLAYER3WAVEFORMAT f{};
        f.wfx = {WAVE_FORMAT_MPEGLAYER3, channels, rate, kbps * 125, 1, 0, MPEGLAYER3_WFX_EXTRA_BYTES};
        f.wID = MPEGLAYER3_ID_MPEG;
        f.nBlockSize = frameBytes;
        f.nFramesPerBlock = 1;
        return bytesOf(f);
    }
    MPEG1WAVEFORMAT f{};
    f.wfx = {WAVE_FORMAT_MPEG, channels, rate, kbps * 125, frameBytes, 0, MPEG1_WFX_EXTRA_BYTES};
    f.fwHeadLayer = 2;
    f.dwHeadBitrate = kbps * 1000;
    f.fwHeadMode = channels == 1 ? 8 : 1;
    return bytesOf(f);
}

// The store's AAC format; the byte rate is the stream's own, so that the day's timeline is its length.
QByteArray aacFormat(WORD channels, const QByteArray& audio)
{
    const auto frames = DWORD(adtsFrames(audio).offsets.size());
    const DWORD rate = DWORD(qint64(audio.size()) * 22050 / (qint64(frames) * 1024)) - 9u * channels;
    return bytesOf(WAVEFORMATEX{WAVE_FORMAT_MPEG2_AAC, channels, 22050, rate, 1, 16, 0}).left(18);
}

std::vector<Codec> codecs()
{
    const QByteArray mp2Mono = fixture("mp2_48k_mono_64k.mp2");
    const QByteArray mp2Stereo = fixture("mp2_44k_stereo_192k.mp2");
    const QByteArray mp3Mono = fixture("mp3_44k_mono_64k.mp3");
    const QByteArray mp3Joint = fixture("mp3_48k_joint_128k.mp3");
    const QByteArray mp3Low = fixture("mp3_24k_mono_32k.mp3");
    const QByteArray mp2Padded = fixture("mp2_44k_stereo_128k.mp2");
    const QByteArray mp3Padded = fixture("mp3_44k_joint_128k.mp3");
    const QByteArray aacMono = fixture("aac_22k_mono_32k.aac");
    const QByteArray aacStereo = fixture("aac_22k_stereo_64k.aac");
    return {
        {"PCM, mono, 8 kHz", Kind::Pcm, {}, {}, StoreFormat::pcm(1, 8000, 16)},
        {"PCM, stereo, 22.05 kHz", Kind::Pcm, {}, {}, StoreFormat::pcm(2, 22050, 16)},
        {"IMA ADPCM, mono, 8 kHz", Kind::Ima, {}, {}, StoreFormat::imaAdpcm(1, 8000)},
        {"IMA ADPCM, stereo, 22.05 kHz", Kind::Ima, {}, {}, StoreFormat::imaAdpcm(2, 22050)},
        {"MP2, mono, 64 kbit/s", Kind::Mpeg, mpegFormat(2, 1, 48000, 64, 192), mp2Mono},
        // At 44.1 kHz frames differ by a padding byte: the block is a byte.
        {"MP2, stereo, 192 kbit/s", Kind::Mpeg, mpegFormat(2, 2, 44100, 192, 1), mp2Stereo},
        {"MP3, mono, 64 kbit/s", Kind::Mpeg, mpegFormat(3, 1, 44100, 64, 1), mp3Mono},
        {"MP3, joint stereo, 128 kbit/s", Kind::Mpeg, mpegFormat(3, 2, 48000, 128, 384), mp3Joint},
        {"MP3, MPEG-2 mono, 32 kbit/s", Kind::Mpeg, mpegFormat(3, 1, 24000, 32, 96), mp3Low},
        // The block is the unpadded frame (417 bytes), and the files end with padded frames of 418.
        {"MP2, joint stereo, 128 kbit/s, 417-byte blocks", Kind::Mpeg, mpegFormat(2, 2, 44100, 128, 417),
         mp2Padded},
        {"MP3, joint stereo, 128 kbit/s, 417-byte blocks", Kind::Mpeg, mpegFormat(3, 2, 44100, 128, 417),
         mp3Padded},
        {"AAC, mono, 32 kbit/s", Kind::Aac, aacFormat(1, aacMono), aacMono},
        {"AAC, stereo, 64 kbit/s", Kind::Aac, aacFormat(2, aacStereo), aacStereo},
    };
}

WORD channelsOf(const Codec& codec)
{
    return codec.fmt.isEmpty() ? codec.format.channels
                               : reinterpret_cast<const WAVEFORMATEX*>(codec.fmt.constData())->nChannels;
}

// The decoded bytes that a straight read gives before the data byte `byte` of a file: whole blocks, or the
// frames that start before it.
int decodedBefore(const Codec& codec, DWORD byte)
{
    const int frameBytes = 2 * channelsOf(codec);
    if (codec.kind == Kind::Pcm) return int(byte);
    if (codec.kind == Kind::Ima) {
        const auto* ima = reinterpret_cast<const IMAADPCMWAVEFORMAT*>(codec.format.fmt.constData());
        return int(byte / ima->wfx.nBlockAlign) * ima->wSamplesPerBlock * frameBytes;
    }
    const Frames frames = codec.kind == Kind::Mpeg ? mpegFrames(codec.audio) : adtsFrames(codec.audio);
    int k = 0;
    while (k < int(frames.offsets.size()) && frames.offsets[std::size_t(k)] < int(byte))
        ++k;
    return k * frames.samples * frameBytes;
}

// Figures of one codec's seeks.
struct Tally {
    int seeks = 0;
    qint64 compared = 0;    // samples, of both ways
    qint64 mismatched = 0;  // samples that differ from the straight read
    int largest = 0;        // the largest difference
    int seeksDiffering = 0; // seeks whose two ways differ

    // Compares a seek's PCM with the straight read's as far as both go.
    void add(const QByteArray& got, const QByteArray& want)
    {
        const auto* a = reinterpret_cast<const qint16*>(got.constData());
        const auto* b = reinterpret_cast<const qint16*>(want.constData());
        const qsizetype n = std::min(got.size(), want.size()) / 2;
        for (qsizetype s = 0; s < n; ++s) {
            const int d = std::abs(int(a[s]) - int(b[s]));
            mismatched += d != 0;
            largest = std::max(largest, d);
        }
        compared += n;
    }
};

class SeekDay : public TempRegistryTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        ASSERT_EQ(callLibraryEntry(QStringLiteral(VYK_MPEG_DECODER_PATH), "DllRegisterServer"), S_OK);
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override
    {
        CoFreeUnusedLibraries();
        CoUninitialize();
    }

    void writeFile(const Codec& codec, int index, bool sized = true)
    {
        const FILETIME start = at(10, 0, 10 * index);
        if (codec.kind == Kind::Pcm || codec.kind == Kind::Ima) {
            StoreFile file{QStringLiteral("Court1"), start, codec.format, 3000};
            QFile out(QDir(dir.path()).filePath(storeFileName(file.location, start)));
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(storeFileBytes(file, signal));
            return;
        }
        QFile out(QDir(dir.path()).filePath(storeFileName(QStringLiteral("Court1"), start)));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(storeBytes(codec.fmt, codec.audio, sized));
    }
    void clear()
    {
        for (const QString& f : QDir(dir.path()).entryList(QDir::Files))
            QFile::remove(QDir(dir.path()).filePath(f));
    }
    std::unique_ptr<CDiskAudioReader> open()
    {
        auto reader = std::make_unique<CDiskAudioReader>();
        CDiskFileSet& set = reader->FileSet();
        set.SetFolder(dir.path());
        set.SetLocation("Court1");
        set.SetDate(CVykFileTime(at(0, 0, 0)).ToDate());
        EXPECT_EQ(reader->Refresh(), 0);
        set.RebuildBreaks();
        return reader;
    }

    // The day read from its start, file by file.
    std::vector<QByteArray> straightRead(CDiskAudioReader& reader)
    {
        std::vector<LONG> ends;
        for (int i = 0; i < reader.GetFileCount(); ++i)
            ends.push_back(reader.FileSet().GetAt(i)->GetEndOffset());
        std::vector<QByteArray> files(ends.size());
        std::size_t f = 0;
        for (int i = 0; i < 1000 && f < files.size(); ++i) {
            const Block read = readBlock(reader);
            if (read.code != 0) {
                ADD_FAILURE() << "straight read: code " << read.code;
                break;
            }
            files[f] += read.bytes;
            if (read.position >= ends[f]) ++f;
        }
        EXPECT_EQ(readBlock(reader).code, VYK_END_OF_RANGE);
        return files;
    }

    // Seeks to ms and reads up to three blocks, or to the end of the file that holds it (the day's end when
    // no frame starts after ms).
    static QByteArray seekAndRead(CDiskAudioReader& reader, LONG ms)
    {
        const LONG end = reader.FileSet().FileAtOffset(ms)->GetEndOffset();
        EXPECT_EQ(reader.Seek(&ms), 0);
        QByteArray pcm;
        for (int i = 0; i < 3; ++i) {
            const Block read = readBlock(reader);
            if (read.code == VYK_END_OF_RANGE) break;
            EXPECT_EQ(read.code, 0);
            pcm += read.bytes;
            if (read.code != 0 || read.position >= end) break;
        }
        return pcm;
    }

    QTemporaryDir dir;
};

// The places: each file's start, a few milliseconds in, its middle, and its last frames (negative: before
// its end).
std::vector<LONG> seekPositions(CDiskAudioReader& reader)
{
    const std::vector<std::vector<LONG>> into = {
        {0, 1, 26, 500, 1111, -50, -1}, {0, 13, 333, 1000, 1500, 2000, -30}, {0, 7, 640, 1234, 2222, -5}};
    std::vector<LONG> positions;
    for (int f = 0; f < 3; ++f) {
        const LONG start = reader.FileSet().GetAt(f)->GetStartOffset();
        const LONG end = reader.FileSet().GetAt(f)->GetEndOffset();
        for (const LONG ms : into[std::size_t(f)])
            positions.push_back(ms < 0 ? end + ms : start + ms);
    }
    return positions;
}

// Every codec's day, mono and stereo, at several bit rates: a seek to each of 20 places, made by a reader
// that has read elsewhere and by one that has read nothing, gives the same bytes either way, and the samples
// of a straight read at that place (the same bytes for PCM, IMA ADPCM and AAC; within one step for MPEG,
// whose floating-point synthesis may round a few samples the other way after a seek).
TEST_F(SeekDay, ASeekPlaysWhatAStraightReadPlaysThere)
{
    for (const Codec& codec : codecs()) {
        SCOPED_TRACE(codec.name);
        ASSERT_TRUE(codec.kind == Kind::Pcm || codec.kind == Kind::Ima || !codec.audio.isEmpty());
        clear();
        for (int i = 0; i < 3; ++i)
            writeFile(codec, i);
        std::unique_ptr<CDiskAudioReader> reader = open();
        ASSERT_EQ(reader->GetFileCount(), 3);
        const std::vector<QByteArray> straight = straightRead(*reader);
        if (!codec.audio.isEmpty()) {
            // Every frame of every file, the last one too; stored, every byte.
            const Frames frames =
                codec.kind == Kind::Mpeg ? mpegFrames(codec.audio) : adtsFrames(codec.audio);
            for (const QByteArray& file : straight)
                EXPECT_EQ(file.size(),
                          qsizetype(frames.offsets.size()) * frames.samples * 2 * channelsOf(codec));
            std::unique_ptr<CDiskAudioReader> stored = open();
            stored->SetOutputMode(VYK_OUTPUT_STORED);
            for (const QByteArray& file : straightRead(*stored))
                EXPECT_EQ(file, codec.audio);
        }
        const std::vector<LONG> positions = seekPositions(*reader);
        ASSERT_EQ(positions.size(), 20u);
        const int tolerance = codec.kind == Kind::Mpeg ? 1 : 0;
        Tally tally;
        for (std::size_t i = 0; i < positions.size(); ++i) {
            const LONG p = positions[i];
            SCOPED_TRACE("seek to " + std::to_string(p));
            // Elsewhere: blocks a second further on in the same file (the decoder stays in its stream).
            const CVelmAudio* file = reader->FileSet().FileAtOffset(p);
            const LONG start = file->GetStartOffset();
            seekAndRead(*reader, start + (p - start + 1000) % (file->GetEndOffset() - start));
            const QByteArray afterElsewhere = seekAndRead(*reader, p);
            std::unique_ptr<CDiskAudioReader> fresh = open();
            const QByteArray afterNothing = seekAndRead(*fresh, p);

            const int f = reader->IndexAtOffset(p);
            const DWORD byte = file->ByteAtOffset(p, true) - file->GetDataStart();
            const QByteArray expected = straight[std::size_t(f)].mid(decodedBefore(codec, byte));
            ++tally.seeks;
            if (afterElsewhere != afterNothing) ++tally.seeksDiffering;
            for (const QByteArray* way : {&afterElsewhere, &afterNothing}) {
                EXPECT_LE(way->size(), expected.size());
                tally.add(*way, expected);
            }
        }
        std::printf("seek table: %s: %d seeks, %lld samples compared, %lld differ from the straight read "
                    "(largest %d), %d seeks differ by the way they were reached\n",
                    codec.name, tally.seeks, static_cast<long long>(tally.compared),
                    static_cast<long long>(tally.mismatched), tally.largest, tally.seeksDiffering);
        EXPECT_EQ(tally.seeksDiffering, 0);
        EXPECT_LE(tally.largest, tolerance);
        if (tolerance == 0) {
            EXPECT_EQ(tally.mismatched, 0);
        }
    }
}

// Seeks that alternate between two places of an MPEG day, in one file and in two (the first place's blocks
// running over into the next file), give at every visit what they gave at the first, and the samples of a
// straight read there (within one step, as above).
TEST_F(SeekDay, SeeksAlternatingBetweenTwoPlacesPlayWhatAStraightReadPlays)
{
    for (const Codec& codec : codecs()) {
        if (codec.kind != Kind::Mpeg) continue;
        SCOPED_TRACE(codec.name);
        clear();
        for (int i = 0; i < 3; ++i)
            writeFile(codec, i);
        std::unique_ptr<CDiskAudioReader> reader = open();
        ASSERT_EQ(reader->GetFileCount(), 3);
        // The day as one stream of PCM, and where each file's begins in it.
        QByteArray day;
        std::vector<qsizetype> fileStarts;
        for (const QByteArray& file : straightRead(*reader)) {
            fileStarts.push_back(day.size());
            day += file;
        }
        const CDiskFileSet& set = reader->FileSet();
        const auto place = [&](int f, LONG ms) {
            return ms < 0 ? set.GetAt(f)->GetEndOffset() + ms : set.GetAt(f)->GetStartOffset() + ms;
        };
        const struct {
            const char* what;
            LONG a, b;
        } pairs[] = {
            {"one file", place(1, 300), place(1, 1700)},
            {"a frame apart", place(1, 1000), place(1, 1030)},
            {"two files, over a file's end", place(0, -120), place(2, 900)},
        };
        for (const auto& pair : pairs) {
            SCOPED_TRACE(pair.what);
            std::map<LONG, QByteArray> firstVisit;
            Tally tally;
            for (int visit = 0; visit < 6; ++visit) {
                LONG p = visit % 2 ? pair.b : pair.a;
                const CVelmAudio* file = set.FileAtOffset(p);
                const DWORD byte = file->ByteAtOffset(p, true) - file->GetDataStart();
                const qsizetype from =
                    fileStarts[std::size_t(reader->IndexAtOffset(p))] + decodedBefore(codec, byte);
                ASSERT_EQ(reader->Seek(&p), 0);
                QByteArray got;
                for (int i = 0; i < 3; ++i) {
                    const Block read = readBlock(*reader);
                    ASSERT_EQ(read.code, 0);
                    got += read.bytes;
                }
                ASSERT_LE(from + got.size(), day.size());
                ++tally.seeks;
                tally.add(got, day.mid(from, got.size()));
                const auto [first, isFirst] = firstVisit.emplace(p, got);
                if (!isFirst && got != first->second) ++tally.seeksDiffering;
            }
            EXPECT_EQ(tally.seeksDiffering, 0);
            EXPECT_LE(tally.largest, 1);
        }
    }
}

// The last file of a day gives the samples of every frame, the second half of its last one too (the
// decoder is given the stream's end), and only once: when the day is not followed, or when it is and the
// file is closed. A file that may still grow keeps that half back.
TEST_F(SeekDay, TheLastAacFileIsHeardToItsLastFrameOnce)
{
    const std::vector<Codec> all = codecs();
    const Codec codec =
        *std::find_if(all.begin(), all.end(), [](const Codec& c) { return c.kind == Kind::Aac; });
    const int frames = int(adtsFrames(codec.audio).offsets.size());
    ASSERT_EQ(frames, 66);
    constexpr int kFrameBytes = 1024 * 2;
    struct Case {
        const char* what;
        bool following;
        bool closed;
        int heard; // frames of the last file
    };
    const Case cases[] = {
        {"day not followed", false, true, frames},
        {"day not followed, file not closed", false, false, frames},
        {"day followed, file closed", true, true, frames},
        {"day followed, file still growing", true, false, frames - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clear();
        writeFile(codec, 0);
        writeFile(codec, 1, c.closed);
        std::unique_ptr<CDiskAudioReader> reader = open();
        reader->SetFollowing(c.following);
        const std::vector<QByteArray> day = straightRead(*reader);
        ASSERT_EQ(day.size(), 2u);
        EXPECT_EQ(day[0].size(), frames * kFrameBytes); // a later file follows it
        EXPECT_EQ(day[1].size(), c.heard * kFrameBytes);
        // Read on at the end, and read the end again from a seek: the stream's end is given once each time.
        EXPECT_EQ(readBlock(*reader).code, VYK_END_OF_RANGE);
        const CVelmAudio* last = reader->FileSet().GetAt(1);
        const LONG middle = (last->GetStartOffset() + last->GetEndOffset()) / 2;
        QByteArray again;
        LONG at = middle;
        ASSERT_EQ(reader->Seek(&at), 0);
        Block read;
        for (int i = 0; i < 100 && read.code == 0; ++i) {
            read = readBlock(*reader);
            again += read.bytes;
        }
        EXPECT_EQ(read.code, VYK_END_OF_RANGE);
        const DWORD byte = last->ByteAtOffset(middle, true) - last->GetDataStart();
        EXPECT_EQ(again, day[1].mid(decodedBefore(codec, byte)));
    }
}

// A followed day's growing last file, read to its end, keeps its last frame's second half back; when its
// data become final afterwards (following turned off, the file closed and the set refreshed, a later file
// added) the next block is that half, once, at the file's end, and reading goes on as before.
TEST_F(SeekDay, AGrowingFileUsedUpIsEndedOnceWhenItsDataBecomeFinal)
{
    const std::vector<Codec> all = codecs();
    const Codec codec =
        *std::find_if(all.begin(), all.end(), [](const Codec& c) { return c.kind == Kind::Aac; });
    const int frames = int(adtsFrames(codec.audio).offsets.size());
    constexpr int kFrameBytes = 1024 * 2;
    clear();
    writeFile(codec, 0);
    writeFile(codec, 1);
    const QByteArray whole = straightRead(*open())[1];
    ASSERT_EQ(whole.size(), frames * kFrameBytes);

    enum class Change { NotFollowed, ClosedAndRefreshed, LaterFile };
    const struct {
        const char* what;
        Change change;
    } cases[] = {
        {"following turned off", Change::NotFollowed},
        {"file closed, set refreshed", Change::ClosedAndRefreshed},
        {"a later file added", Change::LaterFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clear();
        writeFile(codec, 0);
        writeFile(codec, 1, false);
        std::unique_ptr<CDiskAudioReader> reader = open();
        reader->SetFollowing(true);
        const std::vector<QByteArray> day = straightRead(*reader);
        ASSERT_EQ(day.size(), 2u);
        ASSERT_EQ(day[1], whole.left((frames - 1) * kFrameBytes));
        const LONG end = reader->FileSet().GetAt(1)->GetEndOffset();
        // Nothing changed: nothing more.
        EXPECT_EQ(readBlock(*reader).code, VYK_END_OF_RANGE);

        if (c.change == Change::NotFollowed) reader->SetFollowing(false);
        if (c.change == Change::ClosedAndRefreshed) {
            writeFile(codec, 1);
            ASSERT_EQ(reader->Refresh(), 0);
            reader->FileSet().RebuildBreaks();
        }
        if (c.change == Change::LaterFile) {
            writeFile(codec, 2);
            const QString name = storeFileName(QStringLiteral("Court1"), at(10, 0, 20));
            ASSERT_EQ(reader->AddFile(name, DWORD(QFileInfo(QDir(dir.path()).filePath(name)).size())), 0);
            reader->FileSet().RebuildBreaks();
        }
        const Block tail = readBlock(*reader);
        EXPECT_EQ(tail.code, 0);
        EXPECT_EQ(tail.bytes, whole.right(kFrameBytes));
        EXPECT_EQ(tail.position, end);
        if (c.change == Change::LaterFile) {
            // The next file is read from its start, as a new stream.
            const Block next = readBlock(*reader);
            EXPECT_EQ(next.code, 0);
            EXPECT_EQ(next.bytes, whole.left(next.bytes.size()));
            EXPECT_GT(next.bytes.size(), 0);
        } else {
            EXPECT_EQ(readBlock(*reader).code, VYK_END_OF_RANGE);
            EXPECT_EQ(readBlock(*reader).code, VYK_END_OF_RANGE);
        }
    }
}

} // namespace
