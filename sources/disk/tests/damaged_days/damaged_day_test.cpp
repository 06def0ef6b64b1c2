// Days of damaged store files read through the disk audio object, codec by codec, and compared with the
// undamaged audio: every whole frame of every file is heard once, in its own file's time, and reading always
// moves on to the end of the range.
#include "sources/disk/open_from_disk.h"

#include "platform/com/apartment.h"
#include "platform/com/task_memory.h"
#include "shared/convert/wave_converter.h"
#include "shared/store/store_codes.h"
#include "shared/time/vyk_date_time.h"
#include "testing/component_registry.h"
#include "testing/mpeg_reference_decode.h"
#include "testing/storegen/store_writer.h"
#include "testing/temp_registry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <neaacdec.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace store_fixture;

namespace {

using Bytes = std::vector<BYTE>;

constexpr HRESULT kEndOfRange = MakeVykError(FACILITY_VYK_OPEN_FROM_DISK, VYK_END_OF_RANGE);

FILETIME at(int h, int m, int s)
{
    return fileTime(2026, 12, 13, h, m, s);
}

Bytes fixture(const char* name)
{
    QFile file(QStringLiteral(VYK_CONVERT_FIXTURES "/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray b = file.readAll();
    return Bytes(b.begin(), b.end());
}

template <class T> QByteArray bytesOf(const T& value)
{
    return QByteArray(reinterpret_cast<const char*>(&value), sizeof value);
}

// The "fmt " chunks of the codecs whose audio comes from fixtures.
QByteArray mp3Format()
{
    MPEGLAYER3WAVEFORMAT f{};
    f.wfx = {WAVE_FORMAT_MPEGLAYER3, 1, 48000, 16000, 1, 0, MPEGLAYER3_WFX_EXTRA_BYTES};
    f.wID = MPEGLAYER3_ID_MPEG;
    f.nBlockSize = 384;
    f.nFramesPerBlock = 1;
    return bytesOf(f);
}

QByteArray mp2Format()
{
    MPEG1WAVEFORMAT f{};
    f.wfx = {WAVE_FORMAT_MPEG, 1, 48000, 16000, 384, 0, MPEG1_WFX_EXTRA_BYTES};
    f.fwHeadLayer = 2;
    f.dwHeadBitrate = 128000;
    f.fwHeadMode = 8; // single channel
    return bytesOf(f);
}

// Mono, or two stereo sub-streams (four channels).
QByteArray aacFormat(bool twoStreams)
{
    const WAVEFORMATEX f = twoStreams ? WAVEFORMATEX{0x8180, 4, 22050, 16000, 1, 16, 0}
                                      : WAVEFORMATEX{0x0180, 1, 22050, 4000, 1, 16, 0};
    return bytesOf(f).left(18);
}

// The offsets of the frames of a run of ADTS frames.
std::vector<std::size_t> adtsFrames(const Bytes& stream)
{
    std::vector<std::size_t> frames;
    for (std::size_t pos = 0; pos + 7 <= stream.size();
         pos += (std::size_t(stream[pos + 4]) << 3) | (stream[pos + 5] >> 5))
        frames.push_back(pos);
    return frames;
}

std::size_t frameLength(const Bytes& stream, std::size_t at)
{
    return (std::size_t(stream[at + 4]) << 3) | (stream[at + 5] >> 5);
}

// Two sub-streams of the same frames, dealt in turn, the second's frames marked.
Bytes interleavedAac(const Bytes& stream)
{
    Bytes out;
    for (std::size_t at : adtsFrames(stream)) {
        const auto first = stream.begin() + long(at);
        out.insert(out.end(), first, first + long(frameLength(stream, at)));
        const std::size_t marked = out.size();
        out.insert(out.end(), first, first + long(frameLength(stream, at)));
        out[marked + 2] |= 0x02;
    }
    return out;
}

// The first sub-stream's frames that have their partner.
Bytes firstSubStream(const Bytes& interleaved)
{
    const std::vector<std::size_t> frames = adtsFrames(interleaved);
    Bytes out;
    for (std::size_t i = 0; i + 1 < frames.size(); i += 2) {
        const auto first = interleaved.begin() + long(frames[i]);
        out.insert(out.end(), first, first + long(frameLength(interleaved, frames[i])));
    }
    return out;
}

QByteArray chunk(const char* id, const QByteArray& body, DWORD size)
{
    QByteArray c(id, 4);
    c += bytesOf(size);
    c += body;
    // The pad byte of an odd chunk, unless the chunk is cut short.
    if ((body.size() & 1) && DWORD(body.size()) == size) c += '\0';
    return c;
}

// A store file of the format and audio; its RIFF and data sizes say `claimed` audio bytes (a truncated
// file claims more than it holds).
QByteArray storeBytes(const QByteArray& fmt, const Bytes& audio, DWORD claimed)
{
    const QByteArray data(reinterpret_cast<const char*>(audio.data()), qsizetype(audio.size()));
    QByteArray body("WAVE");
    body += chunk("fmt ", fmt, DWORD(fmt.size()));
    body += chunk("data", data, claimed);
    return chunk("RIFF", body, DWORD(body.size()) + claimed - DWORD(data.size()));
}

// A codec: its format, one file's undamaged audio, the length of its last frame (or block), and the PCM a
// decoder that starts afresh gives for a run of whole frames.
struct Codec {
    const char* name;
    QByteArray fmt;
    Bytes audio;
    std::size_t lastFrame;
};

// FAAD2 fed the whole frames and, for a stream that ends, the frame of silence that gives the last frame's
// second half (mono: a single channel element, stereo: a channel pair, no bands).
Bytes aacReference(const Bytes& stream, int channels, bool ends)
{
    Bytes padded = stream;
    Bytes silent(stream.begin(), stream.begin() + 7);
    const Bytes elements =
        channels == 1 ? Bytes{0x00, 0xC8, 0x00, 0x07} : Bytes{0x20, 0x64, 0x00, 0x01, 0x90, 0x00, 0x0E};
    silent.insert(silent.end(), elements.begin(), elements.end());
    const DWORD length = DWORD(silent.size());
    silent[3] = BYTE(silent[3] & 0xFC);
    silent[4] = BYTE(length >> 3);
    silent[5] = BYTE(((length & 7) << 5) | (silent[5] & 0x1F));
    if (ends) padded.insert(padded.end(), silent.begin(), silent.end());
    const std::size_t size = padded.size();
    padded.resize(size + 64, 0);
    Bytes pcm;
    NeAACDecHandle h = NeAACDecOpen();
    NeAACDecConfigurationPtr c = NeAACDecGetCurrentConfiguration(h);
    c->outputFormat = FAAD_FMT_16BIT;
    c->dontUpSampleImplicitSBR = 1;
    NeAACDecSetConfiguration(h, c);
    unsigned long rate = 0;
    unsigned char streamChannels = 0;
    NeAACDecInit(h, padded.data(), DWORD(size), &rate, &streamChannels);
    std::size_t pos = 0;
    while (pos < size) {
        NeAACDecFrameInfo info{};
        auto* s = static_cast<const std::int16_t*>(
            NeAACDecDecode(h, &info, padded.data() + pos, DWORD(size - pos)));
        if (info.error || info.bytesconsumed == 0) break;
        pos += info.bytesconsumed;
        for (unsigned long i = 0; s && i < info.samples; i += info.channels)
            for (int k = 0; k < channels; ++k) {
                pcm.push_back(BYTE(s[i + std::size_t(k)] & 0xFF));
                pcm.push_back(BYTE((s[i + std::size_t(k)] >> 8) & 0xFF));
            }
    }
    NeAACDecClose(h);
    return pcm;
}

// The PCM of one file's whole frames (or blocks), decoded alone; `ends` when its stream is ended (a later
// file follows it, or its data are final).
Bytes referenceOf(const Codec& codec, const Bytes& audio, bool ends)
{
    if (codec.fmt == mp3Format() || codec.fmt == mp2Format()) return mpegReferenceDecode(audio);
    if (codec.fmt == aacFormat(false)) return aacReference(audio, 1, ends);
    // The day's first buffer: the first sub-stream.
    if (codec.fmt == aacFormat(true)) return aacReference(firstSubStream(audio), 2, ends);
    HRESULT code = 0;
    // A 16-byte chunk is read as an 18-byte record without extra bytes.
    const QByteArray fmt = codec.fmt + QByteArray(2, '\0');
    std::unique_ptr<CWaveConverter> chain(
        CWaveConverter::Create(reinterpret_cast<const WAVEFORMATEX*>(fmt.constData()), &code));
    if (!chain) return {};
    Bytes copy = audio;
    VYKAUDIODATA out;
    DWORD used = 0;
    if (copy.empty() || chain->Convert({DWORD(copy.size()), copy.data()}, &out, &used) != 0) return {};
    Bytes pcm(out.pBuffers[0].pBuffer, out.pBuffers[0].pBuffer + out.pBuffers[0].dwSize);
    FreeAudioData(out);
    return pcm;
}

Codec codecOf(const char* name)
{
    const std::string n = name;
    if (n == "PCM") {
        const StoreFormat f = StoreFormat::pcm(1, 8000, 16);
        const QByteArray a = audioData(f, 600);
        return {name, f.fmt, Bytes(a.begin(), a.end()), 2};
    }
    if (n == "IMA ADPCM") {
        const StoreFormat f = StoreFormat::imaAdpcm(1, 8000);
        const QByteArray a = audioData(f, 600);
        return {name, f.fmt, Bytes(a.begin(), a.end()), f.blockAlign};
    }
    if (n == "MPEG layer 2") return {name, mp2Format(), fixture("sweep_48k_mono.mp2"), 384};
    if (n == "MPEG layer 3") return {name, mp3Format(), fixture("sweep_48k_mono.mp3"), 384};
    const bool twoStreams = n == "AAC, two sub-streams";
    const Bytes aac =
        twoStreams ? interleavedAac(fixture("sweep_22k_stereo.aac")) : fixture("sweep_22k_mono.aac");
    return {name, aacFormat(twoStreams), aac, aac.size() - adtsFrames(aac).back()};
}

enum class Damage { None, Cut, Truncated, Emptied };

struct Day {
    long code = 0;     // the last read's code
    Bytes pcm;         // every block's PCM in turn
    LONG position = 0; // after the last block
    int reads = 0;
    bool stoodStill = false;           // two empty blocks at one position
    std::vector<long> decoderFailures; // passed over
};

class DamagedDay : public TempRegistryTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        ASSERT_EQ(callLibraryEntry(QStringLiteral(VYK_MPEG_DECODER_PATH), "DllRegisterServer"), S_OK);
        ASSERT_TRUE(dir.isValid());
        folder = dir.path() + QStringLiteral("/Store");
        ASSERT_TRUE(QDir().mkpath(folder));
    }
    void TearDown() override
    {
        object.reset();
        CoFreeUnusedLibraries();
        CoUninitialize();
    }

    // Three files of the codec's audio, 10 s apart; the middle one damaged. The audio each file keeps.
    std::vector<Bytes> writeDay(const Codec& codec, Damage damage)
    {
        std::vector<Bytes> kept;
        for (int i = 0; i < 3; ++i) {
            Bytes audio = codec.audio;
            DWORD claimed = DWORD(audio.size());
            Bytes whole = audio;
            if (i == 1 && damage != Damage::None) {
                if (damage == Damage::Emptied) {
                    audio.clear();
                    whole.clear();
                } else {
                    // Half of the last frame is gone; a truncated file's header still counts it.
                    audio.resize(audio.size() - codec.lastFrame / 2);
                    whole.resize(whole.size() - codec.lastFrame);
                    if (damage == Damage::Cut) claimed = DWORD(audio.size());
                }
            }
            QFile file(QDir(folder).filePath(storeFileName(QStringLiteral("Court1"), at(10, 0, 10 * i))));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            if (!(i == 1 && damage == Damage::Emptied)) file.write(storeBytes(codec.fmt, audio, claimed));
            kept.push_back(whole);
        }
        return kept;
    }

    void open()
    {
        ASSERT_EQ(COpenFromDisk::create(object), S_OK);
        ASSERT_EQ(object->put_Path(QStringLiteral("file://") + folder), S_OK);
        ASSERT_EQ(object->put_Location(QStringLiteral("Court1")), S_OK);
        ASSERT_EQ(object->put_Date(CVykDateTime(at(12, 0, 0)).GetDate()), S_OK);
        ASSERT_EQ(object->OpenAudio(), S_OK);
    }

    // Reads blocks until a code other than success (at most 200 reads); with passDecoderFailures, a read that
    // fails with the decoder's code is noted and reading goes on, as a player goes on past a damaged file.
    Day readDay(bool passDecoderFailures = false)
    {
        Day day;
        LONG lastEmpty = -1;
        for (; day.reads < 200; ++day.reads) {
            VYKAUDIODATA data;
            WAVEFORMATEX* format = nullptr;
            LONG position = 0;
            day.code = object->ReadAudio(&data, &format, &position);
            const bool empty = data.dwCount == 0 || data.dwBytes == 0;
            if (data.dwCount > 0)
                day.pcm.insert(day.pcm.end(), data.pBuffers[0].pBuffer,
                               data.pBuffers[0].pBuffer + data.pBuffers[0].dwSize);
            FreeAudioData(data);
            CoTaskMemFree(format);
            if (passDecoderFailures && (std::uint32_t(day.code) >> 16) == 0xE00Fu) {
                day.decoderFailures.push_back(day.code);
                continue;
            }
            if (FAILED(day.code)) break;
            if (empty && position == lastEmpty) day.stoodStill = true;
            lastEmpty = empty ? position : -1;
            day.position = position;
        }
        return day;
    }

    QTemporaryDir dir;
    QString folder;
    ComPtr<COpenFromDisk> object;
};

const char* const kCodecs[] = {"PCM",          "IMA ADPCM", "MPEG layer 2",
                               "MPEG layer 3", "AAC",       "AAC, two sub-streams"};

// Every codec's day, undamaged and with its middle file cut or truncated within its last frame, or emptied:
// the PCM is the three files' own decodes one after the other, reading ends at the range end, and it never
// hands out an empty block twice at one position.
TEST_F(DamagedDay, EveryWholeFrameOfEveryFileIsHeardOnce)
{
    struct Case {
        const char* what;
        Damage damage;
    };
    const Case damages[] = {{"undamaged", Damage::None},
                            {"cut in its last frame", Damage::Cut},
                            {"truncated in its last frame", Damage::Truncated},
                            {"emptied", Damage::Emptied}};
    for (const char* name : kCodecs) {
        const Codec codec = codecOf(name);
        ASSERT_FALSE(codec.audio.empty()) << name;
        for (const Case& c : damages) {
            SCOPED_TRACE(std::string(name) + ", middle file " + c.what);
            for (const QString& f : QDir(folder).entryList(QDir::Files))
                QFile::remove(QDir(folder).filePath(f));
            const std::vector<Bytes> kept = writeDay(codec, c.damage);
            open();
            Bytes expected;
            // Every file's stream ends: a later file follows it, or (the last) the day is not followed.
            for (const Bytes& audio : kept) {
                const Bytes pcm = audio.empty() ? Bytes() : referenceOf(codec, audio, true);
                expected.insert(expected.end(), pcm.begin(), pcm.end());
            }
            const Day day = readDay();
            LONG length = 0;
            ASSERT_EQ(object->get_AudioLength(&length), S_OK);
            EXPECT_EQ(day.code, kEndOfRange);
            EXPECT_EQ(day.position, length);
            EXPECT_FALSE(day.stoodStill);
            EXPECT_EQ(day.pcm.size(), expected.size());
            EXPECT_TRUE(day.pcm == expected);
            object.reset();
        }
    }
}

// A day whose middle file is one the decoding fuzzer found hanging the decoder (a frame, then zero bytes):
// that file fails at most once (a frame cut off by junk at its end), reading goes on to the range end, and
// the files around it are heard whole.
TEST_F(DamagedDay, AFileThatOnceHungTheDecoderLeavesTheRestOfTheDayPlaying)
{
    const QStringList hung =
        QDir(QStringLiteral(VYK_DECODE_CORPUS))
            .entryList({QStringLiteral("mp3_zeros_after_first_frame_*.wav")}, QDir::Files);
    ASSERT_FALSE(hung.isEmpty());
    const Codec codec = codecOf("MPEG layer 3");
    const Bytes pcm = referenceOf(codec, codec.audio, true);
    ASSERT_FALSE(pcm.empty());
    for (const QString& name : hung) {
        SCOPED_TRACE(name.toStdString());
        for (const QString& f : QDir(folder).entryList(QDir::Files))
            QFile::remove(QDir(folder).filePath(f));
        for (int i = 0; i < 3; ++i) {
            const QString path =
                QDir(folder).filePath(storeFileName(QStringLiteral("Court1"), at(10, 0, 10 * i)));
            if (i == 1) {
                ASSERT_TRUE(QFile::copy(QStringLiteral(VYK_DECODE_CORPUS "/") + name, path));
                continue;
            }
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(storeBytes(codec.fmt, codec.audio, DWORD(codec.audio.size())));
        }
        open();
        const Day day = readDay(true);
        LONG length = 0;
        ASSERT_EQ(object->get_AudioLength(&length), S_OK);
        EXPECT_LE(day.decoderFailures.size(), 1u);
        EXPECT_EQ(day.code, kEndOfRange);
        EXPECT_EQ(day.position, length);
        EXPECT_FALSE(day.stoodStill);
        ASSERT_GE(day.pcm.size(), 2 * pcm.size());
        EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), day.pcm.begin()));
        EXPECT_TRUE(std::equal(pcm.rbegin(), pcm.rend(), day.pcm.rbegin()));
        object.reset();
    }
}

// A time inside a file's audio finds that file, also when a file that lay wholly inside its span was emptied
// (the set empties such a file, which keeps its place in time); times between the files keep their gap code.
TEST_F(DamagedDay, TimesInsideAFileBesideAnEmptiedFileFindThatFile)
{
    const StoreFormat pcm = StoreFormat::pcm(1, 8000, 16);
    struct File {
        int second;
        DWORD ms;
    };
    // [10:00:00, 10:00:04), one inside it from 10:00:01 to 10:00:02 (emptied), [10:00:10, 10:00:12).
    for (const File& f : {File{0, 4000}, File{1, 1000}, File{10, 2000}})
        ASSERT_FALSE(
            writeStoreFile(folder, StoreFile{QStringLiteral("Court1"), at(10, 0, f.second), pcm, f.ms})
                .isEmpty());
    open();
    LONG length = 0;
    ASSERT_EQ(object->get_AudioLength(&length), S_OK);
    ASSERT_EQ(length, 6000);
    struct Case {
        const char* what;
        FILETIME time;
        HRESULT code;
        LONG position;
    };
    const Case cases[] = {
        {"inside the first file, after the emptied one", at(10, 0, 3), S_OK, 3000},
        {"inside the first file, before the emptied one", at(10, 0, 0), S_OK, 0},
        {"inside the last file", at(10, 0, 11), S_OK, 5000},
        {"in the gap", at(10, 0, 6), VYK_S_IN_GAP, 4000},
    };
    for (const Case& c : cases) {
        LONG position = -1;
        EXPECT_EQ(object->TimeToPosition(CVykDateTime(c.time).GetDate(), &position), c.code) << c.what;
        EXPECT_EQ(position, c.position) << c.what;
    }
}

// Corrupt MPEG data: ReadAudio returns the decoder's own code as it is, and the object describes it with the
// decoder's text (and the file's path), not with a text of another facility's code or none.
TEST_F(DamagedDay, DecoderFailuresKeepTheDecodersCodeAndText)
{
    struct Case {
        const char* what;
        QByteArray fmt;
        BYTE pattern[4];
        HRESULT code;
    };
    const Case cases[] = {
        {"layer 3 without a syncword", mp3Format(), {0x00, 0x11, 0x22, 0x33}, HRESULT(0xE00FA002)},
        {"layer 2 with a bad header", mp2Format(), {0xFF, 0xFD, 0xF4, 0x00}, HRESULT(0xE00FA005)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString& f : QDir(folder).entryList(QDir::Files))
            QFile::remove(QDir(folder).filePath(f));
        Bytes audio;
        for (int i = 0; i < 1024; ++i)
            audio.insert(audio.end(), std::begin(c.pattern), std::end(c.pattern));
        QFile file(QDir(folder).filePath(storeFileName(QStringLiteral("Court1"), at(10, 0, 0))));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(storeBytes(c.fmt, audio, DWORD(audio.size())));
        file.close();
        open();
        VYKAUDIODATA data;
        WAVEFORMATEX* format = nullptr;
        LONG position = 0;
        EXPECT_EQ(object->ReadAudio(&data, &format, &position), c.code);
        EXPECT_EQ(data.dwCount, 0u);
        QString text;
        EXPECT_EQ(object->ErrorDescription(c.code, &text), S_OK);
        // The decoder's text, then the file it failed in (a failed file is named once, then passed over).
        EXPECT_EQ(text.toStdString(),
                  "The audio you are attempting to play is corrupted.\n" + file.fileName().toStdString());
        object.reset();
    }
}

// The reading thread records a decoder's failure while other threads ask for and clear the object's records:
// every record changes under the object's lock, and the failure is still described by the decoder's text.
TEST_F(DamagedDay, DecoderFailuresRecordedWhileOtherThreadsUseTheRecords)
{
    constexpr HRESULT kNoSyncword = HRESULT(0xE00FA002);
    Bytes audio;
    for (int i = 0; i < 1024; ++i)
        audio.insert(audio.end(), {0x00, 0x11, 0x22, 0x33});
    QFile file(QDir(folder).filePath(storeFileName(QStringLiteral("Court1"), at(10, 0, 0))));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(storeBytes(mp3Format(), audio, DWORD(audio.size())));
    file.close();
    open();
    std::atomic<bool> reading{true};
    std::thread reader([&] {
        for (int i = 0; i < 200; ++i) {
            VYKAUDIODATA data;
            WAVEFORMATEX* format = nullptr;
            LONG position = 0;
            EXPECT_EQ(object->ReadAudio(&data, &format, &position), kNoSyncword);
            // Closing forgets the failed file, so the next read decodes it again.
            object->CloseAudio();
        }
        reading = false;
    });
    while (reading) {
        QString text;
        object->ErrorDescription(kNoSyncword, &text);
        object->ClearAllErrors();
    }
    reader.join();
    VYKAUDIODATA data;
    WAVEFORMATEX* format = nullptr;
    LONG position = 0;
    ASSERT_EQ(object->ReadAudio(&data, &format, &position), kNoSyncword);
    QString text;
    EXPECT_EQ(object->ErrorDescription(kNoSyncword, &text), S_OK);
    EXPECT_TRUE(text.startsWith(QStringLiteral("The audio you are attempting to play is corrupted.")))
        << text.toStdString();
}

} // namespace
