// The MPEG-2 AAC decoder context and stream converter: whole frames only, every decoded frame kept, flagged
// frames restored, bad frames refused without a hang.
#include "shared/convert/aac_decoder.h"
#include "shared/convert/adts.h"
#include "shared/convert/tests/converter_test_support.h"

#include <malloc.h>

using namespace converter_test;

namespace {

struct Decoded {
    HRESULT code = 0;
    Bytes pcm;
    DWORD consumed = 0;
};

// One Decode call on exactly the given bytes (a heap copy of their size).
Decoded decodeOnce(CAdtsDecoder& decoder, const Bytes& data, DWORD estimate = 0)
{
    Bytes copy = data;
    Decoded d;
    BYTE* out = nullptr;
    DWORD size = estimate;
    d.code = decoder.Decode(copy.empty() ? nullptr : copy.data(), DWORD(copy.size()), &out, &size,
                            &d.consumed, true);
    if (out) d.pcm.assign(out, out + size);
    CoTaskMemFree(out);
    return d;
}

// Feeds a stream in blocks of blockSize, carrying what a call leaves to the next.
Bytes decodeInBlocks(CAdtsDecoder& decoder, const Bytes& stream, std::size_t blockSize)
{
    Bytes pcm, pending;
    std::size_t next = 0;
    while (next < stream.size() || !pending.empty()) {
        const std::size_t n = std::min(blockSize, stream.size() - next);
        pending.insert(pending.end(), stream.begin() + long(next), stream.begin() + long(next + n));
        next += n;
        const Decoded d = decodeOnce(decoder, pending);
        EXPECT_EQ(d.code, 0);
        pcm.insert(pcm.end(), d.pcm.begin(), d.pcm.end());
        pending.erase(pending.begin(), pending.begin() + d.consumed);
        if (n == 0 && d.consumed == 0) break;
    }
    return pcm;
}

struct FixtureCase {
    const char* file;
    int channels;
};
const FixtureCase kFixtures[] = {{"sweep_22k_mono.aac", 1}, {"sweep_22k_stereo.aac", 2}};

TEST(AdtsDecoder, DecodesTheFixturesAsTheLibraryDoes)
{
    for (const FixtureCase& c : kFixtures) {
        const Bytes stream = fixture(c.file);
        const Bytes expected = faadDecode(stream, c.channels);
        ASSERT_GT(expected.size(), 10u * 2048) << c.file;
        // Blocks of at least the longest frame the length field gives: a block without a whole frame is
        // consumed entirely.
        for (std::size_t block : {std::size_t(100000), std::size_t(2048), std::size_t(2100)}) {
            CAdtsDecoder decoder;
            ASSERT_EQ(decoder.Open(c.channels), 0);
            EXPECT_EQ(decodeInBlocks(decoder, stream, block), expected)
                << c.file << " in blocks of " << block;
        }
    }
}

// More than five frames in one block: every frame's PCM is handed over, none dropped.
TEST(AdtsDecoder, KeepsEveryFrameOfALongBlock)
{
    const Bytes stream = fixture("sweep_22k_stereo.aac");
    const auto frames = adtsFrames(stream);
    ASSERT_GE(frames.size(), 9u);
    const Bytes eight(stream.begin(), stream.begin() + long(frames[8].offset));
    CAdtsDecoder decoder;
    ASSERT_EQ(decoder.Open(2), 0);
    const Decoded d = decodeOnce(decoder, eight);
    EXPECT_EQ(d.code, 0);
    EXPECT_EQ(d.consumed, eight.size());
    // The library gives nothing for its first frame, then 1024 stereo samples a frame.
    EXPECT_EQ(d.pcm.size(), 7u * 4096);
    EXPECT_EQ(d.pcm, faadDecode(eight, 2));
}

TEST(AdtsDecoder, ConsumesWholeFramesOnly)
{
    const Bytes stream = fixture("sweep_22k_mono.aac");
    const auto frames = adtsFrames(stream);
    const Bytes junk{0x00, 0xFF, 0xF1, 0x12};
    struct Case {
        const char* what;
        Bytes data;
        DWORD consumed;
        std::size_t pcmFrames;
    } cases[] = {
        {"three frames and half of the fourth",
         Bytes(stream.begin(), stream.begin() + long(frames[3].offset + frames[3].length / 2)),
         DWORD(frames[3].offset), 2},
        {"junk before the frames",
         [&] {
             Bytes b = junk;
             b.insert(b.end(), stream.begin(), stream.begin() + long(frames[2].offset));
             return b;
         }(),
         DWORD(4 + frames[2].offset), 1},
        {"no header at all", Bytes(1000, 0x5A), 1000, 0},
        // No whole frame, as at the cut end of a file: every byte is consumed, so a reader moves on.
        {"junk and the start of a frame",
         [&] {
             Bytes b = junk;
             b.insert(b.end(), stream.begin(), stream.begin() + 100);
             return b;
         }(),
         104, 0},
        {"half of a frame",
         Bytes(stream.begin() + long(frames[3].offset),
               stream.begin() + long(frames[3].offset + frames[3].length / 2)),
         DWORD(frames[3].length / 2), 0},
        {"two bytes of a header", {0x33, 0xFF, 0xF9}, 3, 0},
        {"nothing", Bytes(), 0, 0},
    };
    for (const Case& c : cases) {
        CAdtsDecoder decoder;
        ASSERT_EQ(decoder.Open(1), 0);
        const Decoded d = decodeOnce(decoder, c.data);
        EXPECT_EQ(d.code, 0) << c.what;
        EXPECT_EQ(d.consumed, c.consumed) << c.what;
        EXPECT_EQ(d.pcm.size(), c.pcmFrames * 2048) << c.what;
    }
}

// The library gives each frame's PCM one frame late; a flush at the end of the stream gives the last frame's
// second half, so a stream of n frames gives n frames of PCM, and what came before is unchanged.
TEST(AdtsDecoder, FlushGivesTheLastFrameThatTheLibraryHeldBack)
{
    for (const FixtureCase& c : kFixtures) {
        const Bytes stream = fixture(c.file);
        const std::size_t frames = adtsFrames(stream).size();
        CAdtsDecoder decoder;
        ASSERT_EQ(decoder.Open(c.channels), 0);
        BYTE* out = nullptr;
        DWORD size = 0;
        EXPECT_EQ(decoder.Flush(&out, &size, true), 0) << "nothing decoded yet";
        EXPECT_EQ(size, 0u);
        CoTaskMemFree(out);
        out = nullptr;

        const Decoded d = decodeOnce(decoder, stream);
        ASSERT_EQ(d.code, 0) << c.file;
        EXPECT_EQ(d.pcm, faadDecode(stream, c.channels)) << c.file;
        ASSERT_EQ(decoder.Flush(&out, &size, true), 0) << c.file;
        const DWORD frameBytes = DWORD(c.channels) * 2048;
        EXPECT_EQ(size, frameBytes) << c.file;
        EXPECT_EQ(d.pcm.size() + size, frames * frameBytes) << c.file;
        EXPECT_NE(Bytes(out, out + size), Bytes(size, 0)) << c.file << ": the sweep still sounds there";
        CoTaskMemFree(out);
    }
}

TEST(AdtsDecoder, FlaggedFramesDecodeAsThePlainOnes)
{
    const Bytes plain = fixture("sweep_22k_stereo.aac");
    Bytes stored = plain;
    EXPECT_EQ(TransformAdtsFrames(stored.data(), DWORD(stored.size())), adtsFrames(plain).size());
    ASSERT_NE(stored, plain);
    CAdtsDecoder decoder;
    ASSERT_EQ(decoder.Open(2), 0);
    EXPECT_EQ(decodeInBlocks(decoder, stored, 1000), faadDecode(plain, 2));
}

// A frame the library refuses ends the call with VYK_AAC_DECODE_FAILED; what was decoded before it is handed
// over.
TEST(AdtsDecoder, DamagedFrameGivesItsCodeAndKeepsTheFramesBefore)
{
    Bytes stream = fixture("sweep_22k_stereo.aac");
    const auto frames = adtsFrames(stream);
    for (std::size_t i = frames[4].offset + 7; i < frames[4].offset + frames[4].length; ++i)
        stream[i] = 0xFF;
    CAdtsDecoder decoder;
    ASSERT_EQ(decoder.Open(2), 0);
    const Decoded d = decodeOnce(decoder, Bytes(stream.begin(), stream.begin() + long(frames[6].offset)));
    EXPECT_EQ(d.code, VYK_AAC_DECODE_FAILED);
    EXPECT_EQ(d.pcm.size(), 3u * 4096);
}

TEST(AdtsDecoder, OpenAndDecodeCodes)
{
    CAdtsDecoder decoder;
    const Bytes stream = fixture("sweep_22k_mono.aac");
    EXPECT_EQ(decodeOnce(decoder, stream).code, VYK_AAC_NOT_OPEN);
    EXPECT_EQ(decoder.Open(0), VYK_AAC_BAD_CHANNELS);
    EXPECT_EQ(decoder.Open(3), VYK_AAC_BAD_CHANNELS);
    EXPECT_EQ(decoder.Open(1), 0);
    EXPECT_EQ(decoder.Open(1), VYK_AAC_INSTANCE_REPLACED);
    EXPECT_TRUE(decoder.IsOpen());

    BYTE* out = nullptr;
    DWORD size = 0, consumed = 7;
    EXPECT_EQ(decoder.Decode(nullptr, 10, &out, &size, &consumed, true), E_POINTER);
    EXPECT_EQ(consumed, 0u);
    EXPECT_EQ(decoder.Decode(nullptr, 0, nullptr, &size, &consumed, true), E_POINTER);
    BYTE held = 0;
    out = &held;
    Bytes copy = stream;
    EXPECT_EQ(decoder.Decode(copy.data(), DWORD(copy.size()), &out, &size, &consumed, true), E_POINTER);
    out = nullptr;
    EXPECT_EQ(decoder.Decode(copy.data(), DWORD(copy.size()), &out, nullptr, &consumed, true), E_POINTER);
}

TEST(StreamDecoderMpeg2Aac, CreationSizesAndConvert)
{
    const Bytes source = aacFormat(0x0180, 2, 8000);
    WAVEFORMATEX target{WAVE_FORMAT_PCM, 2, 22050, 88200, 4, 16, 0};
    HRESULT code = 0;
    EXPECT_EQ(CStreamDecoderMpeg2Aac::Create(nullptr, &target, &code), nullptr);
    EXPECT_EQ(code, VYK_CONV_BAD_ARGUMENTS);
    WAVEFORMATEX quad = target;
    quad.nChannels = 4;
    EXPECT_EQ(CStreamDecoderMpeg2Aac::Create(asFormat(source), &quad, &code), nullptr);
    EXPECT_EQ(code, VYK_AAC_BAD_CHANNELS);

    std::unique_ptr<CStreamDecoderMpeg2Aac> converter(
        CStreamDecoderMpeg2Aac::Create(asFormat(source), &target, &code));
    ASSERT_TRUE(converter);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(converter->kind(), CStreamConverter::Mpeg2Aac);
    EXPECT_EQ(converter->GetSourceBlockAlign(), 0u);
    EXPECT_EQ(converter->GetTargetFormat(), nullptr);
    EXPECT_EQ(converter->OutputSize(8000), 88200u + 16 * 128 * 2);
    EXPECT_EQ(converter->InputSize(88200), 8000u);
    EXPECT_TRUE(IsAacToPcm(asFormat(source), &target));
    WAVEFORMATEX eight = target;
    eight.wBitsPerSample = 8;
    EXPECT_FALSE(IsAacToPcm(asFormat(source), &eight));

    Bytes stream = fixture("sweep_22k_stereo.aac");
    VYKBUFFER out;
    DWORD consumed = 0;
    EXPECT_EQ(converter->Convert({DWORD(stream.size()), stream.data()}, &out, nullptr, true), E_POINTER);
    ASSERT_EQ(converter->Convert({DWORD(stream.size()), stream.data()}, &out, &consumed, true), 0);
    EXPECT_EQ(consumed, stream.size());
    EXPECT_EQ(Bytes(out.pBuffer, out.pBuffer + out.dwSize), faadDecode(fixture("sweep_22k_stereo.aac"), 2));
    EXPECT_EQ(converter->Convert({DWORD(stream.size()), stream.data()}, &out, &consumed, true), E_POINTER)
        << "the output still holds a buffer";
    CoTaskMemFree(out.pBuffer);
}

// Formats no ADTS stream can have are refused when the converter is made; the finding of a header whose
// rate made every block allocate most of a gigabyte is one of them.
TEST(StreamDecoderMpeg2Aac, RefusesFormatsTheCodecCannotHave)
{
    const WAVEFORMATEX good{0x0180, 1, 22050, 4000, 1, 16, 0};
    struct Case {
        const char* what;
        WAVEFORMATEX source;
        HRESULT code;
    };
    auto with = [&](auto change) {
        WAVEFORMATEX f = good;
        change(f);
        return f;
    };
    const Case cases[] = {
        {"the store's own", good, 0},
        {"another rate of the table", with([](WAVEFORMATEX& f) { f.nSamplesPerSec = 7350; }), 0},
        {"the fuzzer's rate", with([](WAVEFORMATEX& f) { f.nSamplesPerSec = 0x40005622; }),
         VYK_CONV_BAD_ARGUMENTS},
        {"the largest rate", with([](WAVEFORMATEX& f) { f.nSamplesPerSec = 0x7FFFFFFF; }),
         VYK_CONV_BAD_ARGUMENTS},
        {"no rate", with([](WAVEFORMATEX& f) { f.nSamplesPerSec = 0; }), VYK_CONV_BAD_ARGUMENTS},
        {"a rate off the table", with([](WAVEFORMATEX& f) { f.nSamplesPerSec = 22051; }),
         VYK_CONV_BAD_ARGUMENTS},
        {"no channels", with([](WAVEFORMATEX& f) { f.nChannels = 0; }), VYK_CONV_BAD_ARGUMENTS},
        {"a block longer than any frame", with([](WAVEFORMATEX& f) { f.nBlockAlign = 2048; }),
         VYK_CONV_BAD_ARGUMENTS},
    };
    for (const Case& c : cases) {
        WAVEFORMATEX target{
            WAVE_FORMAT_PCM, 1, c.source.nSamplesPerSec, 2 * c.source.nSamplesPerSec, 2, 16, 0};
        HRESULT code = -1;
        std::unique_ptr<CStreamDecoderMpeg2Aac> converter(
            CStreamDecoderMpeg2Aac::Create(&c.source, &target, &code));
        EXPECT_EQ(code, c.code) << c.what;
        EXPECT_EQ(converter != nullptr, c.code == 0) << c.what;
    }
}

// The output buffer holds the block's frames, whatever byte rate the header claims: a rate of one byte a
// second once asked for a buffer of a gigabyte.
TEST(StreamDecoderMpeg2Aac, SizesTheOutputFromTheBlockNotFromTheClaimedRate)
{
    const Bytes stream = fixture("sweep_22k_mono.aac");
    const auto frames = adtsFrames(stream);
    for (DWORD rate : {1u, 4000u, 0x7FFFFFFFu}) {
        const WAVEFORMATEX source{0x0180, 1, 22050, rate, 1, 16, 0};
        const WAVEFORMATEX target{WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
        HRESULT code = 0;
        std::unique_ptr<CStreamDecoderMpeg2Aac> converter(
            CStreamDecoderMpeg2Aac::Create(&source, &target, &code));
        ASSERT_TRUE(converter) << rate;
        Bytes four(stream.begin(), stream.begin() + long(frames[4].offset));
        VYKBUFFER out;
        DWORD consumed = 0;
        ASSERT_EQ(converter->Convert({DWORD(four.size()), four.data()}, &out, &consumed, true), 0) << rate;
        EXPECT_EQ(consumed, four.size()) << rate;
        EXPECT_EQ(out.dwSize, 3u * 2048) << rate;
        EXPECT_LE(malloc_usable_size(out.pBuffer), 4u * 2048 + 64) << rate;
        CoTaskMemFree(out.pBuffer);
    }
}

} // namespace
