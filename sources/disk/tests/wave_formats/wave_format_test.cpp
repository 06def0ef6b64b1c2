// Wave files opened by their path ("Other Audio"): every sample format a wave file may hold plays as 16-bit
// PCM through the converter chain, in the plain and the extensible form, as written here and as another tool
// writes them; a format the chain cannot decode is refused when the file is opened, the message naming the
// file and its format.
#include "sources/disk/open_from_disk.h"

#include "platform/com/error_info.h"
#include "platform/com/task_memory.h"
#include "shared/convert/wave_converter.h"
#include "testing/temp_registry.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace {

enum class Sample { U8, S16, S24, S32, F32, F64 };

struct WaveShape {
    const char* what;
    Sample sample;
    WORD channels;
    bool extensible;
    WORD validBits = 0; // the extensible form's own bits of the samples (0: the container's)
};

int bytesOf(Sample s)
{
    switch (s) {
    case Sample::U8:
        return 1;
    case Sample::S16:
        return 2;
    case Sample::S24:
        return 3;
    case Sample::S32:
    case Sample::F32:
        return 4;
    case Sample::F64:
        return 8;
    }
    return 0;
}

bool isFloat(Sample s)
{
    return s == Sample::F32 || s == Sample::F64;
}

template <class T> void put(QByteArray& b, T value)
{
    b.append(reinterpret_cast<const char*>(&value), sizeof value);
}

QByteArray chunk(const char* id, const QByteArray& body)
{
    QByteArray c(id, 4);
    put(c, DWORD(body.size()));
    c += body;
    if (body.size() & 1) c += '\0';
    return c;
}

QByteArray fmtChunk(WORD tag, WORD channels, DWORD rate, WORD bits, const QByteArray& extra)
{
    QByteArray b;
    put(b, tag);
    put(b, channels);
    put(b, rate);
    put(b, DWORD(rate * channels * bits / 8));
    put(b, WORD(channels * bits / 8));
    put(b, bits);
    if (tag != WAVE_FORMAT_PCM || !extra.isEmpty()) put(b, WORD(extra.size()));
    return b + extra;
}

// The extension of the extensible form: the samples' own bits, the channel mask and the sub-format GUID of a
// tag (the standard base GUID after it).
QByteArray extensibleExtra(WORD validBits, WORD channels, WORD subTag, bool standardBase = true)
{
    QByteArray b;
    put(b, validBits);
    put(b, DWORD(channels == 1 ? 0x4 : 0x3));
    put(b, DWORD(subTag));
    const BYTE base[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    b.append(reinterpret_cast<const char*>(base), sizeof base);
    if (!standardBase) b[b.size() - 1] = char(0x72);
    return b;
}

QByteArray waveFile(const QByteArray& fmt, const QByteArray& data)
{
    return chunk("RIFF", QByteArray("WAVE") + chunk("fmt ", fmt) + chunk("data", data));
}

// A tone per channel with detail below the 16-bit step, within full scale.
double signal(int channel, int frame)
{
    const double t = frame / 8000.0;
    return 0.9 * std::sin(2 * std::numbers::pi * (440.0 + 110.0 * channel) * t + 0.1 * channel) +
           0.0000123 * std::cos(2 * std::numbers::pi * 3.7 * frame);
}

// The sample as the format stores it, and its value on the 16-bit scale.
QByteArray encoded(Sample s, double x, WORD validBits, double* stored)
{
    QByteArray b;
    switch (s) {
    case Sample::U8: {
        const int v = int(std::lrint(x * 128.0));
        b += char(BYTE(v + 128));
        *stored = v * 256.0;
        break;
    }
    case Sample::S16: {
        const auto v = std::int16_t(std::lrint(x * 32768.0));
        put(b, v);
        *stored = v;
        break;
    }
    case Sample::S24:
    case Sample::S32: {
        const int bits = validBits ? validBits : 8 * bytesOf(s);
        const std::int64_t v = std::llrint(std::ldexp(x, bits - 1));
        const std::int64_t held = v * (std::int64_t(1) << (8 * bytesOf(s) - bits)); // left-justified
        for (int i = 0; i < bytesOf(s); ++i)
            b += char(BYTE(std::uint64_t(held) >> (8 * i)));
        *stored = std::ldexp(double(v), 16 - bits);
        break;
    }
    case Sample::F32: {
        const auto v = float(x);
        put(b, v);
        *stored = double(v) * 32768.0;
        break;
    }
    case Sample::F64:
        put(b, x);
        *stored = x * 32768.0;
        break;
    }
    return b;
}

class WaveFormatTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.path() + u'/' + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        return path;
    }

    // The file's audio as the object decodes it, one vector of 16-bit samples per channel; the code that
    // ended the reading in *end.
    static std::vector<std::vector<int>> decode(const QString& path, WORD channels, HRESULT* end)
    {
        std::vector<std::vector<int>> out(channels);
        ComPtr<COpenFromDisk> object;
        EXPECT_EQ(COpenFromDisk::create(object), S_OK);
        EXPECT_EQ(object->put_Path(QStringLiteral("file://") + path), S_OK);
        WAVEFORMATEX pcm{};
        pcm.wFormatTag = VYK_OUTPUT_PCM;
        EXPECT_EQ(object->SetOutputFormat(&pcm), S_OK);
        for (int i = 0; i < 1000; ++i) {
            VYKAUDIODATA data;
            WAVEFORMATEX* format = nullptr;
            LONG position = 0;
            *end = object->ReadAudio(&data, &format, &position);
            if (FAILED(*end)) break;
            EXPECT_EQ(data.dwCount, 1u);
            EXPECT_EQ(format->wFormatTag, WAVE_FORMAT_PCM);
            EXPECT_EQ(format->wBitsPerSample, 16);
            EXPECT_EQ(format->nChannels, channels);
            const auto* samples = reinterpret_cast<const std::int16_t*>(data.pBuffers[0].pBuffer);
            for (DWORD k = 0; k < data.pBuffers[0].dwSize / 2; ++k)
                out[k % channels].push_back(samples[k]);
            FreeAudioData(data);
            CoTaskMemFree(format);
        }
        return out;
    }

    TempRegistry registry;
    QTemporaryDir dir;
};

constexpr HRESULT kEndOfRange = HRESULT(0xE0156015);
constexpr int kFrames = 2000; // a quarter of a second at 8000 Hz

TEST_F(WaveFormatTest, EverySampleFormatPlaysAsSixteenBitsWithinItsStep)
{
    const WaveShape shapes[] = {
        {"8-bit PCM", Sample::U8, 1, false},
        {"16-bit PCM, stereo", Sample::S16, 2, false},
        {"24-bit PCM", Sample::S24, 1, false},
        {"24-bit PCM, stereo", Sample::S24, 2, false},
        {"32-bit PCM, stereo", Sample::S32, 2, false},
        {"32-bit float", Sample::F32, 1, false},
        {"32-bit float, stereo", Sample::F32, 2, false},
        {"64-bit float, stereo", Sample::F64, 2, false},
        {"extensible 16-bit PCM, stereo", Sample::S16, 2, true},
        {"extensible 24-bit PCM", Sample::S24, 1, true},
        {"extensible 24-bit PCM, stereo", Sample::S24, 2, true},
        {"extensible 20 bits in 24", Sample::S24, 2, true, 20},
        {"extensible 24 bits in 32", Sample::S32, 1, true, 24},
        {"extensible 32-bit PCM", Sample::S32, 2, true},
        {"extensible 32-bit float, stereo", Sample::F32, 2, true},
        {"extensible 64-bit float", Sample::F64, 1, true},
    };
    for (const WaveShape& shape : shapes) {
        SCOPED_TRACE(shape.what);
        QByteArray data;
        std::vector<std::vector<double>> stored(shape.channels);
        for (int f = 0; f < kFrames; ++f) {
            for (int c = 0; c < shape.channels; ++c) {
                double value = 0;
                data += encoded(shape.sample, signal(c, f), shape.validBits, &value);
                stored[c].push_back(value);
            }
        }
        const WORD tag = isFloat(shape.sample) ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM;
        const WORD bits = WORD(8 * bytesOf(shape.sample));
        const QByteArray fmt =
            shape.extensible
                ? fmtChunk(WAVE_FORMAT_EXTENSIBLE, shape.channels, 8000, bits,
                           extensibleExtra(shape.validBits ? shape.validBits : bits, shape.channels, tag))
                : fmtChunk(tag, shape.channels, 8000, bits, {});
        const QString path = write(QStringLiteral("%1.wav").arg(&shape - shapes), waveFile(fmt, data));
        HRESULT end = S_OK;
        const std::vector<std::vector<int>> decoded = decode(path, shape.channels, &end);
        EXPECT_EQ(end, kEndOfRange) << std::hex << end;
        // What the format stored, rounded to the 16-bit step: within half a step, and the step of 8 bits is
        // its own.
        for (int c = 0; c < shape.channels; ++c) {
            ASSERT_EQ(decoded[std::size_t(c)].size(), std::size_t(kFrames)) << "channel " << c;
            int worst = 0;
            for (int f = 0; f < kFrames; ++f) {
                const double want = std::clamp(stored[std::size_t(c)][std::size_t(f)], -32768.0, 32767.0);
                if (std::fabs(decoded[std::size_t(c)][std::size_t(f)] - want) > 0.5 + 1e-9) ++worst;
            }
            EXPECT_EQ(worst, 0) << "samples off by more than half a step, channel " << c;
        }
    }
}

// Files as another tool writes them (the extensible form beyond 16 bits, a "fact" chunk for float) play the
// samples of its 16-bit file of the same tone.
TEST_F(WaveFormatTest, AnotherToolsFilesPlayTheSamplesOfTheirSixteenBitTwin)
{
    HRESULT end = S_OK;
    const auto reference = decode(QStringLiteral(VYK_WAVE_FORMAT_FIXTURES "/tone_s16.wav"), 1, &end)[0];
    ASSERT_EQ(reference.size(), 800u);
    for (const char* name : {"tone_s24.wav", "tone_s32.wav", "tone_f32.wav", "tone_f64.wav"}) {
        SCOPED_TRACE(name);
        const auto decoded =
            decode(QStringLiteral(VYK_WAVE_FORMAT_FIXTURES "/") + QLatin1String(name), 1, &end);
        EXPECT_EQ(end, kEndOfRange) << std::hex << end;
        EXPECT_EQ(decoded[0], reference);
    }
}

// A format the converter chain has no conversion for is refused at the opening, not at the first play: the
// text names the file and the format, and gives no advice that cannot help (re-installing, the codec).
TEST_F(WaveFormatTest, AFormatThatDoesNotPlayIsRefusedWhenOpenedNamingIt)
{
    const QByteArray someData(4000, '\x11');
    const struct {
        const char* what;
        QByteArray fmt;
        const char* named;
    } cases[] = {
        {"an unknown compressed tag", fmtChunk(0x0002, 2, 8000, 4, QByteArray(32, '\0')),
         "format tag 0x0002, stereo, 8000 Hz"},
        {"six channels", fmtChunk(WAVE_FORMAT_PCM, 6, 8000, 16, {}), "PCM 16-bit, 6 channels, 8000 Hz"},
        {"16-bit float", fmtChunk(WAVE_FORMAT_IEEE_FLOAT, 1, 8000, 16, {}),
         "IEEE Float 16-bit, mono, 8000 Hz"},
        {"an extensible sub-format of no standard GUID",
         fmtChunk(WAVE_FORMAT_EXTENSIBLE, 2, 8000, 16, extensibleExtra(16, 2, WAVE_FORMAT_PCM, false)),
         "extensible format of sub-format {00000001-0000-0010-8000-00AA00389B72}, stereo, 8000 Hz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path =
            write(QStringLiteral("refused %1.wav").arg(&c - cases), waveFile(c.fmt, someData));
        ComPtr<COpenFromDisk> object;
        ASSERT_EQ(COpenFromDisk::create(object), S_OK);
        ASSERT_EQ(object->put_Path(QStringLiteral("file://") + path), S_OK);
        LONG length = 0;
        const HRESULT hr = object->get_AudioLength(&length);
        EXPECT_EQ(hr, HRESULT(0xE015400C)) << std::hex << hr;
        QString recorded;
        EXPECT_EQ(object->ErrorDescription(hr, &recorded), S_OK);
        ComPtr<IErrorInfo> info;
        QString described;
        if (GetErrorInfo(0, info.put()) == S_OK) info->GetDescription(&described);
        EXPECT_EQ(described, recorded);
        EXPECT_TRUE(recorded.startsWith(
            QStringLiteral("The wave file %1 cannot be played (%2).").arg(path, QLatin1String(c.named))))
            << recorded.toStdString();
        EXPECT_FALSE(recorded.contains(QStringLiteral("re-install"), Qt::CaseInsensitive));
        EXPECT_FALSE(recorded.contains(QStringLiteral("CODEC")));
    }
}

} // namespace
