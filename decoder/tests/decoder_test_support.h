// Helpers of the decoder tests: fixtures, the reference decode of a whole stream by libmpg123 in one
// go, frame offsets, and a reader that hands a stream to the decoder block by block.
#pragma once

#include "decoder/mpeg_decoder_codes.h"
#include "decoder/mpeg_decoder_core.h"
#include "decoder/mpeg_header.h"
#include "platform/com/task_memory.h"

#include "testing/mpeg_reference_decode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace decoder_test {

inline std::vector<BYTE> fixture(const std::string& name)
{
    const auto path = std::filesystem::path(VYK_TEST_FIXTURES) / name;
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A file of the decoding fuzzer's corpus.
inline std::vector<BYTE> corpusFile(const std::string& name)
{
    std::ifstream in(std::filesystem::path(VYK_DECODE_CORPUS) / name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The bytes of a store file's "data" chunk (up to the file's end when the chunk claims more); none without
// one.
inline std::vector<BYTE> storeData(const std::vector<BYTE>& file)
{
    const auto word = [&](std::size_t at) {
        return std::uint32_t(file[at]) | std::uint32_t(file[at + 1]) << 8 |
               std::uint32_t(file[at + 2]) << 16 | std::uint32_t(file[at + 3]) << 24;
    };
    for (std::size_t at = 12; at + 8 <= file.size();
         at += 8 + ((std::size_t(word(at + 4)) + 1) & ~std::size_t(1))) {
        if (std::equal(file.begin() + long(at), file.begin() + long(at + 4), "data")) {
            const std::size_t end = std::min(file.size(), at + 8 + std::size_t(word(at + 4)));
            return {file.begin() + long(at + 8), file.begin() + long(end)};
        }
    }
    return {};
}

// The store files (MPEG layer III) in which the decoding fuzzer found a frame followed by zero bytes hanging
// the decoder.
inline const char* const kZerosAfterFirstFrame[] = {"mp3_zeros_after_first_frame_1.wav",
                                                    "mp3_zeros_after_first_frame_2.wav",
                                                    "mp3_zeros_after_first_frame_3.wav"};

// The PCM libmpg123 gives for the whole stream fed at once, with the flags the holder uses.
inline std::vector<BYTE> referenceDecode(const std::vector<BYTE>& stream)
{
    return store_fixture::mpegReferenceDecode(stream);
}

// The offsets of the frames of a clean stream, one after the other.
inline std::vector<std::size_t> frameOffsets(const std::vector<BYTE>& stream)
{
    std::vector<std::size_t> offsets;
    std::size_t pos = 0;
    mpeg::FrameHeader frame;
    while (pos + 4 <= stream.size() && mpeg::parseHeaderAt(&stream[pos], frame) && frame.frameLength > 0) {
        offsets.push_back(pos);
        pos += frame.frameLength;
    }
    EXPECT_EQ(pos, stream.size()) << "the fixture is whole frames";
    return offsets;
}

// One Decode call on exactly the given bytes (a heap block of their size, so that the sanitizer sees
// any read past them). The PCM is appended to pcm.
struct DecodeResult {
    HRESULT hr = S_OK;
    DWORD bytesRead = 0;
    std::size_t pcmBytes = 0;
};

inline DecodeResult decode(CMpegDecoderCore& decoder, const std::vector<BYTE>& bytes,
                           std::vector<BYTE>* pcm = nullptr)
{
    std::unique_ptr<BYTE[]> copy(new BYTE[bytes.size() ? bytes.size() : 1]);
    std::copy(bytes.begin(), bytes.end(), copy.get());
    VYKBUFFER in{DWORD(bytes.size()), copy.get()};
    VYKBUFFER out;
    DecodeResult r;
    r.hr = decoder.Decode(in, &out, &r.bytesRead);
    if (out.pBuffer) {
        r.pcmBytes = out.dwSize;
        if (pcm) pcm->insert(pcm->end(), out.pBuffer, out.pBuffer + out.dwSize);
        CoTaskMemFree(out.pBuffer);
    }
    return r;
}

// Hands the stream to the decoder in blocks of blockSize new bytes, as the reader does: bytes the
// decoder leaves unread come again at the start of the next block. A call on fewer bytes than a
// whole first frame fails and reads nothing; the reader then waits for more.
inline std::vector<BYTE> decodeInBlocks(CMpegDecoderCore& decoder, const std::vector<BYTE>& stream,
                                        std::size_t blockSize)
{
    std::vector<BYTE> pcm, pending;
    std::size_t pos = 0;
    while (pos < stream.size()) {
        const std::size_t take = std::min(blockSize, stream.size() - pos);
        pending.insert(pending.end(), stream.begin() + long(pos), stream.begin() + long(pos + take));
        pos += take;
        const DecodeResult r = decode(decoder, pending, &pcm);
        if (FAILED(r.hr)) {
            EXPECT_TRUE(r.hr == MPEGDEC_E_TOOSHORT || r.hr == MPEGDEC_E_FRAMETOOLONG)
                << std::hex << r.hr << " at byte " << std::dec << pos;
            EXPECT_EQ(r.bytesRead, 0u);
        }
        EXPECT_LE(r.bytesRead, pending.size());
        pending.erase(pending.begin(), pending.begin() + r.bytesRead);
    }
    EXPECT_TRUE(pending.empty()) << pending.size() << " bytes left unread at the end";
    return pcm;
}

} // namespace decoder_test
