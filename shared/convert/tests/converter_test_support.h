// Helpers of the converter tests: fixtures, reference decodes by the libraries called directly, store
// formats, and feeding a stream to a converter block by block as an audio source does.
#pragma once

#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/task_memory.h"
#include "shared/convert/wave_converter.h"

#include "testing/component_registry.h"
#include "testing/mpeg_reference_decode.h"
#include "testing/temp_registry.h"

#include <gtest/gtest.h>
#include <neaacdec.h>

#include <QByteArray>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace converter_test {

using Bytes = std::vector<BYTE>;

// 16-bit PCM of the given channels and rate.
inline WAVEFORMATEX pcmFormat(WORD channels, DWORD rate)
{
    return {WAVE_FORMAT_PCM, channels, rate, 2u * channels * rate, WORD(2 * channels), 16, 0};
}

inline Bytes fixture(const std::string& name)
{
    const auto path = std::filesystem::path(VYK_TEST_FIXTURES) / name;
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline Bytes toBytes(const QByteArray& a)
{
    return Bytes(a.begin(), a.end());
}

// A WAVEFORMATEX with its extra bytes, from the bytes of a "fmt " chunk (16-byte records get cbSize 0).
inline Bytes formatBytes(const QByteArray& fmt)
{
    Bytes b = toBytes(fmt);
    if (b.size() < sizeof(WAVEFORMATEX)) b.resize(sizeof(WAVEFORMATEX), 0);
    return b;
}
inline const WAVEFORMATEX* asFormat(const Bytes& b)
{
    return reinterpret_cast<const WAVEFORMATEX*>(b.data());
}

inline Bytes aacFormat(WORD tag, WORD channels, DWORD avgBytesPerSecond = 4000)
{
    WAVEFORMATEX f{tag, channels, 22050, avgBytesPerSecond, 1, 16, 0};
    const auto* p = reinterpret_cast<const BYTE*>(&f);
    return Bytes(p, p + sizeof f);
}

// MPEG-1 layers I/II (MPEG1WAVEFORMAT) or III (MPEGLAYER3WAVEFORMAT) at 48 000 Hz and 128 kbit/s, mono; with
// interleaved set the tag and sizes describe two sub-streams.
inline Bytes mpegFormat(int layer, bool interleaved)
{
    const WORD n = interleaved ? 2 : 1;
    const WORD frame = layer == 1 ? 128 : 384;
    Bytes b;
    if (layer == 3) {
        MPEGLAYER3WAVEFORMAT f{};
        f.wfx = {WORD(WAVE_FORMAT_MPEGLAYER3 | (interleaved ? 0x8000 : 0)),
                 n,
                 48000,
                 16000u * n,
                 1,
                 0,
                 MPEGLAYER3_WFX_EXTRA_BYTES};
        f.wID = MPEGLAYER3_ID_MPEG;
        f.nBlockSize = WORD(frame * n);
        f.nFramesPerBlock = 1;
        const auto* p = reinterpret_cast<const BYTE*>(&f);
        b.assign(p, p + sizeof f);
    } else {
        MPEG1WAVEFORMAT f{};
        f.wfx = {WORD(WAVE_FORMAT_MPEG | (interleaved ? 0x8000 : 0)),
                 n,
                 48000,
                 16000u * n,
                 WORD(frame * n),
                 0,
                 MPEG1_WFX_EXTRA_BYTES};
        f.fwHeadLayer = WORD(layer == 1 ? 1 : 2);
        f.dwHeadBitrate = 128000;
        f.fwHeadMode = 8; // single channel
        const auto* p = reinterpret_cast<const BYTE*>(&f);
        b.assign(p, p + sizeof f);
    }
    return b;
}

// The PCM libmpg123 gives for the whole stream at once.
inline Bytes mpg123Decode(const Bytes& stream)
{
    return store_fixture::mpegReferenceDecode(stream);
}

// The PCM the AAC library gives for the whole stream at once, reduced to `channels` (a mono stream comes
// out as two equal channels).
inline Bytes faadDecode(const Bytes& stream, int channels)
{
    Bytes pcm;
    Bytes padded = stream;
    padded.resize(stream.size() + 64, 0);
    NeAACDecHandle h = NeAACDecOpen();
    NeAACDecConfigurationPtr c = NeAACDecGetCurrentConfiguration(h);
    c->outputFormat = FAAD_FMT_16BIT;
    c->dontUpSampleImplicitSBR = 1;
    NeAACDecSetConfiguration(h, c);
    unsigned long rate = 0;
    unsigned char ch = 0;
    EXPECT_GE(NeAACDecInit(h, padded.data(), DWORD(stream.size()), &rate, &ch), 0);
    std::size_t pos = 0;
    while (pos < stream.size()) {
        NeAACDecFrameInfo info{};
        auto* s = static_cast<const std::int16_t*>(
            NeAACDecDecode(h, &info, padded.data() + pos, DWORD(stream.size() - pos)));
        if (info.error || info.bytesconsumed == 0) break;
        pos += info.bytesconsumed;
        for (unsigned long i = 0; s && i < info.samples; i += info.channels)
            for (int k = 0; k < channels; ++k) {
                const std::int16_t v = s[i + std::size_t(k)];
                pcm.push_back(BYTE(v & 0xFF));
                pcm.push_back(BYTE((v >> 8) & 0xFF));
            }
    }
    NeAACDecClose(h);
    return pcm;
}

// The frames of a stream of whole ADTS frames (offset and length).
struct Frame {
    std::size_t offset;
    std::size_t length;
};
inline std::vector<Frame> adtsFrames(const Bytes& s)
{
    std::vector<Frame> frames;
    std::size_t pos = 0;
    while (pos + 7 <= s.size()) {
        const std::size_t len = (std::size_t(s[pos + 4]) << 3) | (s[pos + 5] >> 5);
        if (len < 7) break;
        frames.push_back({pos, len});
        pos += len;
    }
    EXPECT_EQ(pos, s.size()) << "the fixture is whole frames";
    return frames;
}

// Interleaves two streams in units of `unit` bytes, as a store writer deals fixed-size units.
inline Bytes interleaveUnits(const Bytes& a, const Bytes& b, std::size_t unit)
{
    Bytes out;
    for (std::size_t at = 0; at < std::min(a.size(), b.size()); at += unit) {
        const std::size_t n = std::min(unit, std::min(a.size(), b.size()) - at);
        out.insert(out.end(), a.begin() + long(at), a.begin() + long(at + n));
        out.insert(out.end(), b.begin() + long(at), b.begin() + long(at + n));
    }
    return out;
}

// Two ADTS streams frame by frame, the second one's frames marked.
inline Bytes interleaveAdts(const Bytes& a, const Bytes& b)
{
    const auto fa = adtsFrames(a);
    const auto fb = adtsFrames(b);
    Bytes out;
    for (std::size_t i = 0; i < std::max(fa.size(), fb.size()); ++i) {
        if (i < fa.size())
            out.insert(out.end(), a.begin() + long(fa[i].offset),
                       a.begin() + long(fa[i].offset + fa[i].length));
        if (i < fb.size()) {
            const std::size_t at = out.size();
            out.insert(out.end(), b.begin() + long(fb[i].offset),
                       b.begin() + long(fb[i].offset + fb[i].length));
            out[at + 2] |= 0x02;
        }
    }
    return out;
}

// The result of feeding a stream block by block: each output buffer's bytes appended per sub-stream.
struct Fed {
    HRESULT code = 0;
    std::vector<Bytes> streams;
    std::size_t consumed = 0;
    int calls = 0;
};

// Feeds `stream` to the chain in blocks of blockSize bytes as read from a file: the bytes a call leaves come
// again at the front of the next block. Stops at the first failure or when nothing more is consumed.
inline Fed feedChain(CWaveConverter& chain, const Bytes& stream, std::size_t blockSize)
{
    Fed fed;
    Bytes pending;
    std::size_t next = 0;
    for (;;) {
        const std::size_t n = std::min(blockSize, stream.size() - next);
        pending.insert(pending.end(), stream.begin() + long(next), stream.begin() + long(next + n));
        next += n;
        if (pending.empty()) break;
        // A heap block of exactly the pending size, so that the sanitizer sees reads past it.
        std::vector<BYTE> block(pending);
        VYKAUDIODATA out;
        DWORD used = 0;
        fed.code = chain.Convert({DWORD(block.size()), block.data()}, &out, &used);
        ++fed.calls;
        if (fed.code != 0) break;
        EXPECT_LE(used, block.size());
        if (fed.streams.empty()) fed.streams.resize(out.dwCount);
        EXPECT_EQ(out.dwCount, fed.streams.size());
        for (DWORD i = 0; i < out.dwCount && i < fed.streams.size(); ++i) {
            EXPECT_EQ(out.pBuffers[i].dwSize, out.dwBytes);
            fed.streams[i].insert(fed.streams[i].end(), out.pBuffers[i].pBuffer,
                                  out.pBuffers[i].pBuffer + out.pBuffers[i].dwSize);
        }
        FreeAudioData(out);
        fed.consumed += used;
        pending.erase(pending.begin(), pending.begin() + long(std::min<std::size_t>(used, pending.size())));
        if (next >= stream.size() && used == 0) break;
    }
    return fed;
}

// The decoder component registered into a registry of the test's own, as its installer does, for a thread of
// the multithreaded apartment.
class DecoderComponentTest : public TempRegistryTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        ASSERT_EQ(callLibraryEntry(QStringLiteral(VYK_MPEG_DECODER_PATH), "DllRegisterServer"), S_OK);
    }
    void TearDown() override
    {
        CoFreeUnusedLibraries();
        CoUninitialize();
    }
};

} // namespace converter_test
