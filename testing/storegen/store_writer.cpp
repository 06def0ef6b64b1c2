/*
 * Generates RIFF/WAVE store files for tests. A StoreFormat factory fills in the codec, rates,
 * block alignment and the bytes of the "fmt " record. audioData turns a format and a duration into
 * whole blocks of payload: a tone for PCM and IMA ADPCM, silent frames for MP3, and zeros
 * otherwise. storeFileBytes wraps the payload in chunks whose layout dataStartOf measures, and
 * writeStoreFile names the file after its location and start and writes it; all numbers are
 * little-endian.
 */
#include "testing/storegen/store_writer.h"

#include "platform/locale/system_time.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace store_fixture {

namespace {

void put16(QByteArray& b, unsigned v)
{
    b += char(v & 0xFF);
    b += char((v >> 8) & 0xFF);
}
void put32(QByteArray& b, DWORD v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

QByteArray chunk(const char* id, const QByteArray& data, bool zeroSize = false)
{
    QByteArray b(id, 4);
    // The size excludes the pad byte added after odd-sized data; zeroSize writes 0, as for a file
    // whose writer never closed it.
    put32(b, zeroSize ? 0 : DWORD(data.size()));
    b += data;
    if (data.size() & 1) b += '\0';
    return b;
}

QByteArray waveFormatEx(WORD tag, WORD channels, DWORD rate, DWORD avg, WORD block, WORD bits,
                        const QByteArray& extra)
{
    QByteArray b;
    put16(b, tag);
    put16(b, channels);
    put32(b, rate);
    put32(b, avg);
    put16(b, block);
    put16(b, bits);
    // This is the 18-byte WAVEFORMATEX, whose cbSize counts the extra bytes appended after it.
    put16(b, WORD(extra.size()));
    return b + extra;
}

// The test tone: a different frequency per channel, at half scale.
qint16 testTone(int channel, qint64 sample, DWORD rate)
{
    const double frequency = 440.0 * (channel + 1);
    return qint16(16000.0 * std::sin(2 * std::numbers::pi * frequency * double(sample) / double(rate)));
}

// The standard IMA ADPCM index changes for each 4-bit code, and the step sizes, indexed 0 to 88.
constexpr int kImaIndex[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};
constexpr int kImaStep[89] = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

struct ImaState {
    int predictor = 0;
    int index = 0;

    unsigned encode(int sample)
    {
        // Quantises the difference into a sign bit and three magnitude bits tested against step,
        // step/2 and step/4, while delta rebuilds what a decoder reconstructs, so the predictor
        // follows the decoder rather than the input. From predictor 0 and index 0 (step 7), sample
        // 10 gives code 6, predictor 10 and index 6.
        const int step = kImaStep[index];
        int diff = sample - predictor;
        unsigned code = 0;
        if (diff < 0) {
            code = 8;
            diff = -diff;
        }
        int delta = step >> 3;
        if (diff >= step) {
            code |= 4;
            diff -= step;
            delta += step;
        }
        if (diff >= step >> 1) {
            code |= 2;
            diff -= step >> 1;
            delta += step >> 1;
        }
        if (diff >= step >> 2) {
            code |= 1;
            delta += step >> 2;
        }
        // Both are clamped as a decoder clamps them: samples to 16 bits, indexes to 0 through 88.
        predictor = std::clamp(predictor + ((code & 8) ? -delta : delta), -32768, 32767);
        index = std::clamp(index + kImaIndex[code], 0, 88);
        return code;
    }
};

constexpr int kImaBlockPerChannel = 256;

int imaSamplesPerBlock(int channels)
{
    const int block = kImaBlockPerChannel * channels;
    // Each channel has a 4-byte header holding one sample, and each remaining byte holds two
    // samples: 256 bytes mono give (256 - 4) * 8 / 4 + 1 = 505, and 512 bytes stereo also give
    // 505.
    return (block - 4 * channels) * 8 / (4 * channels) + 1;
}

// One IMA ADPCM block of channels interleaved in 4-byte units, starting at sample first; the step indexes
// carry over from block to block, as an encoder keeps them.
QByteArray imaBlock(int channels, int channelBase, qint64 first, DWORD rate, std::vector<ImaState>& states,
                    const SampleSource& tone)
{
    const int perBlock = imaSamplesPerBlock(channels);
    QByteArray block;
    states.resize(size_t(channels));
    for (int c = 0; c < channels; ++c) {
        const qint16 head = tone(channelBase + c, first, rate);
        // The header's sample restarts the predictor exactly, so only the index carries over from
        // the previous block; the byte after the index is reserved and zero.
        states[size_t(c)].predictor = head;
        put16(block, quint16(head));
        block += char(states[size_t(c)].index);
        block += '\0';
    }
    // Each pass writes 4 bytes per channel, 8 samples with the earlier one in the low nibble; for
    // 505 samples, s runs from 1 to 497 in 63 passes, which with the header fills 256 bytes per
    // channel.
    for (int s = 1; s < perBlock; s += 8) {
        for (int c = 0; c < channels; ++c) {
            for (int k = 0; k < 8; k += 2) {
                const unsigned lo = states[size_t(c)].encode(tone(channelBase + c, first + s + k, rate));
                const unsigned hi = states[size_t(c)].encode(tone(channelBase + c, first + s + k + 1, rate));
                block += char(lo | hi << 4);
            }
        }
    }
    return block;
}

QString twoDigits(int v)
{
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

} // namespace

StoreFormat StoreFormat::pcm(WORD channels, DWORD samplesPerSecond, WORD bitsPerSample)
{
    StoreFormat f;
    f.codec = Pcm;
    f.channels = channels;
    f.samplesPerSecond = samplesPerSecond;
    // Mono 16-bit at 8000 Hz gives blockAlign 2 and 16000 bytes per second.
    f.blockAlign = DWORD(channels) * bitsPerSample / 8;
    f.bytesPerSecond = f.blockAlign * samplesPerSecond;
    // The 16-byte record, as most writers of PCM store it.
    f.fmt =
        waveFormatEx(1, channels, samplesPerSecond, f.bytesPerSecond, WORD(f.blockAlign), bitsPerSample, {})
            .left(16);
    return f;
}

StoreFormat StoreFormat::imaAdpcm(WORD channels, DWORD samplesPerSecond, WORD tag)
{
    StoreFormat f;
    f.codec = ImaAdpcm;
    f.channels = channels;
    f.samplesPerSecond = samplesPerSecond;
    // Four channels become two stereo streams whose blocks are interleaved; any other count is one
    // stream. Four channels give blockAlign 1024 and 505 samples per stream block.
    const int streams = channels == 4 ? 2 : 1;
    const int streamChannels = channels / streams;
    const int perBlock = imaSamplesPerBlock(streamChannels);
    const DWORD streamBlock = DWORD(kImaBlockPerChannel * streamChannels);
    f.blockAlign = streamBlock * DWORD(streams);
    // For mono at 8000 Hz, 8000 * 256 / 505 truncates to 4055 bytes per second, which is then
    // multiplied by the stream count.
    f.bytesPerSecond =
        DWORD(std::uint64_t(samplesPerSecond) * streamBlock / DWORD(perBlock)) * DWORD(streams);
    if (tag == 0) tag = streams == 2 ? 0x8011 : 0x0011;
    QByteArray extra;
    put16(extra, WORD(perBlock));
    f.fmt = waveFormatEx(tag, channels, samplesPerSecond, f.bytesPerSecond, WORD(f.blockAlign), 4, extra);
    return f;
}

StoreFormat StoreFormat::mp3(WORD channels)
{
    StoreFormat f;
    f.codec = Mp3;
    f.channels = channels;
    f.samplesPerSecond = 48000;
    // 384 bytes is one 1152-sample frame at 48000 Hz (24 ms) at 16000 bytes per second, that is
    // 128 kbit/s; audioData sizes frames by this value, not by the record's block alignment of 1.
    f.blockAlign = 384;
    f.bytesPerSecond = 16000;
    QByteArray extra;
    put16(extra, 1);    // wID: MPEG
    put32(extra, 2);    // fdwFlags: padding off
    put16(extra, 384);  // nBlockSize
    put16(extra, 1);    // nFramesPerBlock
    put16(extra, 1393); // nCodecDelay
    f.fmt = waveFormatEx(0x0055, channels, 48000, 16000, 1, 0, extra);
    return f;
}

StoreFormat StoreFormat::aac(WORD channels, DWORD samplesPerSecond, DWORD avgBytesPerSecond)
{
    StoreFormat f;
    f.codec = Aac;
    f.channels = channels;
    f.samplesPerSecond = samplesPerSecond;
    f.blockAlign = 1;
    // The store's rate exceeds the record's average by 9 bytes per channel, and audioData sizes
    // the data by the store's rate.
    f.bytesPerSecond = avgBytesPerSecond + 9u * channels;
    f.fmt = waveFormatEx(0x0180, channels, samplesPerSecond, avgBytesPerSecond, 1, 16, {});
    return f;
}

StoreFormat StoreFormat::raw(const QByteArray& fmtChunk, DWORD bytesPerSecond, DWORD blockAlign)
{
    StoreFormat f;
    f.codec = Raw;
    f.fmt = fmtChunk;
    f.bytesPerSecond = bytesPerSecond;
    // blockAlign is at least 1, so audioData never divides by zero; channels and rate are not set
    // here.
    f.blockAlign = std::max<DWORD>(blockAlign, 1);
    return f;
}

FILETIME fileTime(int year, int month, int day, int hour, int minute, int second, int ms)
{
    SYSTEMTIME st;
    st.wYear = WORD(year);
    st.wMonth = WORD(month);
    st.wDay = WORD(day);
    st.wHour = WORD(hour);
    st.wMinute = WORD(minute);
    st.wSecond = WORD(second);
    st.wMilliseconds = WORD(ms);
    FILETIME ft;
    // A time that cannot be converted gives a zeroed FILETIME.
    if (!platform::systemTimeToFileTime(st, ft)) return FILETIME{};
    return ft;
}

FILETIME addMilliseconds(const FILETIME& time, LONGLONG ms)
{
    // 1 ms is 10000 units of 100 ns; a negative count wraps in the unsigned sum and so moves the
    // time back.
    return FILETIME::fromValue(time.value() + std::uint64_t(ms * 10000));
}

QString storeFileName(const QString& location, const FILETIME& start, const QString& extension)
{
    SYSTEMTIME st;
    if (!platform::fileTimeToSystemTime(start, st)) st = SYSTEMTIME{};
    const QString date = twoDigits(st.wDay) + u'-' + twoDigits(st.wMonth) + u'-' + QString::number(st.wYear);
    // Names take the form location_DD-MM-YYYY_, then the start as 16 upper-case hex digits, then
    // the extension.
    return location + u'_' + date + u'_' +
           QStringLiteral("%1").arg(start.value(), 16, 16, QLatin1Char('0')).toUpper() + u'.' + extension;
}

QByteArray audioData(const StoreFormat& format, DWORD durationMs)
{
    return audioData(format, durationMs, SampleSource());
}

QByteArray audioData(const StoreFormat& format, DWORD durationMs, const SampleSource& samples)
{
    const SampleSource tone = samples ? samples : SampleSource(testTone);
    const std::uint64_t wanted = std::uint64_t(format.bytesPerSecond) * durationMs / 1000;
    // Only whole blocks are written. PCM mono 16-bit at 8000 Hz for 2000 ms wants 32000 bytes,
    // which is 16000 frames; mono IMA ADPCM at 8000 Hz wants 8110 bytes, which is 31 blocks of
    // 256, and the rest is dropped.
    const std::uint64_t blocks = wanted / std::max<DWORD>(format.blockAlign, 1);
    QByteArray data;
    switch (format.codec) {
    case StoreFormat::Pcm: {
        // The bit depth comes from blockAlign per channel; 8-bit samples are unsigned, taken from
        // the high byte plus 128.
        const int bits = format.channels ? int(format.blockAlign * 8 / format.channels) : 16;
        for (std::uint64_t frame = 0; frame < blocks; ++frame) {
            for (int c = 0; c < format.channels; ++c) {
                const qint16 v = tone(c, qint64(frame), format.samplesPerSecond);
                if (bits == 8)
                    data += char((v >> 8) + 128);
                else
                    put16(data, quint16(v));
            }
        }
        break;
    }
    case StoreFormat::ImaAdpcm: {
        const int streams = format.channels == 4 ? 2 : 1;
        const int streamChannels = format.channels / streams;
        const int perBlock = imaSamplesPerBlock(streamChannels);
        std::vector<ImaState> states0;
        std::vector<ImaState> states1;
        for (std::uint64_t b = 0; b < blocks; ++b) {
            // Each block starts perBlock samples after the previous one, and the states carry over
            // per stream.
            const qint64 first = qint64(b) * perBlock;
            if (streams == 1) {
                data += imaBlock(streamChannels, 0, first, format.samplesPerSecond, states0, tone);
                continue;
            }
            // Two stereo sub-streams dealt in units of 8 bytes.
            const QByteArray s0 = imaBlock(streamChannels, 0, first, format.samplesPerSecond, states0, tone);
            const QByteArray s1 =
                imaBlock(streamChannels, streamChannels, first, format.samplesPerSecond, states1, tone);
            // Each 8-byte unit holds 4 bytes for each of a stream's two channels: stream 0's unit
            // first, then stream 1's.
            for (qsizetype u = 0; u < s0.size(); u += 8)
                data += s0.mid(u, 8) + s1.mid(u, 8);
        }
        break;
    }
    case StoreFormat::Mp3: {
        // Frames of silence: a layer 3 header (128 kbit/s, 48000 Hz, no padding) and empty side information.
        QByteArray frame(384, '\0');
        frame[0] = char(0xFF);
        frame[1] = char(0xFB);
        frame[2] = char(0x94);
        frame[3] = char(format.channels == 1 ? 0xC4 : 0x04);
        for (std::uint64_t b = 0; b < blocks; ++b)
            data += frame;
        break;
    }
    case StoreFormat::Aac:
    case StoreFormat::Raw:
        // The payload is zero bytes, as many as the whole blocks hold.
        data = QByteArray(qsizetype(blocks * std::max<DWORD>(format.blockAlign, 1)), '\0');
        break;
    }
    return data;
}

DWORD dataStartOf(const StoreFile& file)
{
    // The offset is 12 bytes of RIFF header and WAVE, 8 of fmt chunk header, the padded fmt
    // record, any extra and LIST chunks, and 8 of data header; a 16-byte fmt record gives 44.
    // listChunkBytes includes the LIST chunk's own 8-byte header, and below 8 no LIST chunk is
    // written.
    DWORD offset = 12 + 8 + DWORD(file.format.fmt.size() + (file.format.fmt.size() & 1));
    if (file.extraChunks) offset += 8 + 4 + 8 + 6; // "fact" (4 bytes) and "info" (5 bytes and a pad byte)
    if (file.listChunkBytes >= 8) offset += file.listChunkBytes + (file.listChunkBytes & 1);
    return offset + 8;
}

QByteArray storeFileBytes(const StoreFile& file)
{
    return storeFileBytes(file, SampleSource());
}

QByteArray storeFileBytes(const StoreFile& file, const SampleSource& samples)
{
    QByteArray body("WAVE");
    body += chunk("fmt ", file.format.fmt);
    const QByteArray data = audioData(file.format, file.durationMs, samples);
    if (file.extraChunks) {
        QByteArray fact;
        // fact holds the sample count, the rate times the duration.
        put32(fact, DWORD(std::uint64_t(file.format.samplesPerSecond) * file.durationMs / 1000));
        body += chunk("fact", fact);
        body += chunk("info", "VYK01");
    }
    if (file.listChunkBytes >= 8) body += chunk("LIST", QByteArray(qsizetype(file.listChunkBytes - 8), 'x'));
    // unclosed writes 0 as the size of both the data and the RIFF chunks.
    body += chunk("data", data, file.unclosed);
    return chunk("RIFF", body, file.unclosed);
}

QString writeStoreFile(const QString& folder, const StoreFile& file)
{
    const QString path =
        QDir(folder).filePath(storeFileName(file.location, file.start, file.incomplete ? "tmp" : "wav"));
    QByteArray bytes = storeFileBytes(file);
    if (file.truncateAt >= 0) bytes.truncate(file.truncateAt);
    QFile out(path);
    // An empty path means the file could not be opened or not all bytes were written.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size()) return {};
    return path;
}

bool appendToFile(const QString& path, const QByteArray& bytes)
{
    QFile out(path);
    return out.open(QIODevice::WriteOnly | QIODevice::Append) && out.write(bytes) == bytes.size();
}

} // namespace store_fixture
