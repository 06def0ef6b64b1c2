// The IMA ADPCM decoder driver against reference decodes of generated fixtures.
#include "platform/media/ima_adpcm.h"
#include "platform/media/tests/acm_test_support.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace acm_test;

namespace {

// A fixture that fails to open is reported but not fatal, and the result is then empty.
std::vector<BYTE> readFile(const std::string& name)
{
    const auto path = std::filesystem::path(VYK_TEST_FIXTURES) / name;
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The "fmt " record and the "data" bytes of a RIFF WAVE file.
struct Wave {
    std::vector<BYTE> format;
    std::vector<BYTE> data;
};

// Skips the 12-byte RIFF header and walks the top-level chunks. A later chunk with the same id
// replaces an earlier one, and a chunk that runs past the file is cut at the file's end.
Wave readWave(const std::string& name)
{
    const std::vector<BYTE> file = readFile(name);
    Wave w;
    std::size_t pos = 12;
    while (pos + 8 <= file.size()) {
        std::uint32_t size = 0;
        std::memcpy(&size, &file[pos + 4], 4);
        const std::size_t body = pos + 8;
        const std::size_t end = std::min(file.size(), body + size);
        if (std::memcmp(&file[pos], "fmt ", 4) == 0)
            w.format.assign(file.begin() + long(body), file.begin() + long(end));
        else if (std::memcmp(&file[pos], "data", 4) == 0)
            w.data.assign(file.begin() + long(body), file.begin() + long(end));
        // Chunk data is padded to an even length, so an odd size skips one more byte.
        pos = body + size + (size & 1);
    }
    return w;
}

class ImaAdpcmFixture : public ::testing::TestWithParam<const char*> {};

TEST_P(ImaAdpcmFixture, DecodesLikeTheReferenceInAnyBlocks)
{
    const std::string name = GetParam();
    const Wave wave = readWave(name + ".wav");
    const std::vector<BYTE> reference = readFile(name + ".s16");
    // The record must be at least this large before it is read as a format.
    ASSERT_GE(wave.format.size(), sizeof(IMAADPCMWAVEFORMAT));
    const auto& src = *reinterpret_cast<const WAVEFORMATEX*>(wave.format.data());
    ASSERT_EQ(src.wFormatTag, WAVE_FORMAT_IMA_ADPCM);
    const WAVEFORMATEX dst = pcm(src.nChannels, src.nSamplesPerSec);

    // Blocks of 2.5 source blocks: whole blocks are taken, the rest comes again with the next call.
    for (const std::size_t chunk : {std::size_t(src.nBlockAlign) * 5 / 2, wave.data.size()}) {
        // Each pass decodes the whole data, first in pieces of 2.5 blocks, then in one call. With
        // 256-byte blocks a piece is 640 bytes: the first call takes 512 and leaves 128, and the
        // second sees 768 and takes all three blocks.
        Stream stream(src, dst);
        ASSERT_EQ(stream.result, MMSYSERR_NOERROR);
        std::vector<BYTE> decoded;
        std::vector<BYTE> pending;
        std::size_t pos = 0;
        while (pos < wave.data.size()) {
            const std::size_t take = std::min(chunk, wave.data.size() - pos);
            pending.insert(pending.end(), wave.data.begin() + long(pos),
                           wave.data.begin() + long(pos + take));
            pos += take;
            std::vector<BYTE> out;
            DWORD used = 0;
            ASSERT_EQ(stream.convert(pending, out, stream.destinationSize(DWORD(pending.size())), used),
                      MMSYSERR_NOERROR);
            EXPECT_EQ(used % src.nBlockAlign, 0u);
            // Exactly the whole blocks of pending are consumed, and the partial tail stays for the
            // next call.
            EXPECT_EQ(used, pending.size() / src.nBlockAlign * src.nBlockAlign);
            decoded.insert(decoded.end(), out.begin(), out.end());
            pending.erase(pending.begin(), pending.begin() + used);
        }
        // Holds only when the data is a whole number of blocks.
        EXPECT_TRUE(pending.empty());
        EXPECT_EQ(decoded, reference) << name << " in chunks of " << chunk;
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ImaAdpcmFixture,
                         ::testing::Values("sweep_8k_mono_ima", "sweep_22k_stereo_ima"));

TEST(ImaAdpcm, SamplesPerBlock)
{
    struct Case {
        DWORD blockAlign, channels, samples;
    };
    // A mono block of 256 bytes is a 4-byte header carrying one sample, then 252 bytes of two
    // 4-bit codes each: 1 + 504 = 505. Stereo has one header per channel: (512 - 8) / 2 * 2 + 1 =
    // 505 per channel. The rows for a header-only block, for data after the headers that is not
    // whole 4-byte groups per channel (10 mono, 12 stereo), for zero bytes and for zero channels
    // all expect 0.
    const Case cases[] = {{256, 1, 505}, {512, 2, 505}, {1024, 1, 2041}, {1024, 2, 1017},
                          {36, 1, 65},   {8, 1, 9},     {4, 1, 0},       {10, 1, 0},
                          {12, 2, 0},    {0, 1, 0},     {256, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(platform::imaAdpcmSamplesPerBlock(c.blockAlign, c.channels), c.samples)
            << c.blockAlign << " bytes, " << c.channels << " channels";
}

TEST(ImaAdpcm, BadStepIndexIsClampedNotReadPastTheTable)
{
    // Header: first sample 100, step index 200 (beyond the table), then 8 nibbles of 7.
    const std::vector<BYTE> block = {100, 0, 200, 0, 0x77, 0x77, 0x77, 0x77};
    // Nine samples: the header's sample and two per data byte.
    std::int16_t out[9] = {};
    platform::decodeImaAdpcmBlock(block, 1, out);
    EXPECT_EQ(out[0], 100);
    EXPECT_EQ(out[1], 32767); // the largest step drives the sample to the top
}

TEST(ImaAdpcm, FormatsTheDecoderRefuses)
{
    auto good = ima(1, 8000, 256);
    EXPECT_TRUE(platform::isDecodableImaAdpcm(good.wfx));
    auto threeChannels = ima(1, 8000, 256);
    threeChannels.wfx.nChannels = 3;
    auto eightBits = ima(1, 8000, 256);
    eightBits.wfx.wBitsPerSample = 8;
    auto oddBlock = ima(1, 8000, 256);
    oddBlock.wfx.nBlockAlign = 257;
    auto noRate = ima(1, 8000, 256);
    noRate.wfx.nSamplesPerSec = 0;
    // Each variant changes one field of a valid record, and opening a stream with it is refused
    // too.
    for (const auto* f : {&threeChannels, &eightBits, &oddBlock, &noRate}) {
        EXPECT_FALSE(platform::isDecodableImaAdpcm(f->wfx));
        Stream s(f->wfx, pcm(1, 8000));
        EXPECT_EQ(s.result, ACMERR_NOTPOSSIBLE);
    }
    // The decoder gives 16-bit PCM of the source's channels and rate only.
    Stream wrongRate(good.wfx, pcm(1, 16000));
    EXPECT_EQ(wrongRate.result, ACMERR_NOTPOSSIBLE);
    Stream wrongBits(good.wfx, pcm(1, 8000, 8));
    EXPECT_EQ(wrongBits.result, ACMERR_NOTPOSSIBLE);
}

} // namespace
