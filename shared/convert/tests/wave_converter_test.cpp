// The converter chain: every store codec, alone and as two interleaved sub-streams, decodes to the PCM of
// its sub-streams; the interleavers split and join whole units only; failures leave nothing behind.
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "shared/convert/adts.h"
#include "shared/convert/tests/converter_test_support.h"
#include "testing/storegen/store_writer.h"
#include "testing/temp_registry.h"

using namespace converter_test;

namespace {

// The one-shot PCM of a whole stream through the manager.
Bytes acmDecode(const WAVEFORMATEX* source, Bytes data)
{
    // The target is 16-bit PCM with the source's channel count and rate, so each expected buffer
    // is what the manager's own decoder gives for the same data.
    const WAVEFORMATEX target = pcmFormat(source->nChannels, source->nSamplesPerSec);
    HACMSTREAM stream = nullptr;
    EXPECT_EQ(acmStreamOpen(&stream, nullptr, source, &target, nullptr, 0, 0, 0), MMSYSERR_NOERROR);
    DWORD size = 0;
    // acmStreamSize gives the destination size for the whole source, so the output buffer is large
    // enough for a single call.
    acmStreamSize(stream, DWORD(data.size()), &size, ACM_STREAMSIZEF_SOURCE);
    Bytes out(size);
    ACMSTREAMHEADER h;
    h.pbSrc = data.data();
    h.cbSrcLength = DWORD(data.size());
    h.pbDst = out.data();
    h.cbDstLength = size;
    acmStreamPrepareHeader(stream, &h, 0);
    // ACM_STREAMCONVERTF_BLOCKALIGN converts whole source blocks only, which matches the chain's
    // rule of consuming whole units.
    acmStreamConvert(stream, &h, ACM_STREAMCONVERTF_BLOCKALIGN);
    acmStreamUnprepareHeader(stream, &h, 0);
    acmStreamClose(stream, 0);
    // The buffer is cut to the bytes actually written, so the size comparisons in the tests are
    // exact.
    out.resize(h.cbDstLengthUsed);
    return out;
}

std::unique_ptr<CWaveConverter> makeChain(const Bytes& format)
{
    // The code starts at -1, so a Create that never writes it fails the EXPECT_EQ below instead of
    // passing on a zero left in place.
    HRESULT code = -1;
    std::unique_ptr<CWaveConverter> chain(CWaveConverter::Create(asFormat(format), &code));
    EXPECT_TRUE(chain) << std::hex << code;
    EXPECT_EQ(code, 0);
    return chain;
}

// The two stereo sub-streams of four-channel IMA ADPCM data: units of 8 bytes taken in turn.
std::pair<Bytes, Bytes> splitUnits(const Bytes& data, std::size_t unit)
{
    std::pair<Bytes, Bytes> s;
    // Only complete pairs of units are taken. For 40 bytes with unit 8, pairs start at 0 and 16,
    // each half gets 16 bytes, and the last 8 bytes are dropped.
    for (std::size_t at = 0; at + 2 * unit <= data.size(); at += 2 * unit) {
        s.first.insert(s.first.end(), data.begin() + long(at), data.begin() + long(at + unit));
        s.second.insert(s.second.end(), data.begin() + long(at + unit), data.begin() + long(at + 2 * unit));
    }
    return s;
}

// The frames of a stream in another order (layers I and II: frames stand alone).
Bytes rotateFrames(const Bytes& stream, std::size_t frameSize, std::size_t by)
{
    // With frameSize 128 and by 3, the first 384 bytes move to the end. by * frameSize must not
    // exceed the stream's size.
    Bytes out(stream.begin() + long(by * frameSize), stream.end());
    out.insert(out.end(), stream.begin(), stream.begin() + long(by * frameSize));
    return out;
}

TEST(WaveConverter, PcmGoesThroughTheManagerUnchanged)
{
    const auto store = store_fixture::StoreFormat::pcm(2, 8000, 16);
    const Bytes format = formatBytes(store.fmt);
    const Bytes data = toBytes(store_fixture::audioData(store, 500));
    auto chain = makeChain(format);
    ASSERT_TRUE(chain);
    // Only the first 16 bytes are compared, which stops before cbSize, so the target must match
    // tag, channels, rate, byte rate, block align and bits.
    EXPECT_EQ(std::memcmp(chain->TargetFormat(), asFormat(format), 16), 0);
    // 1001 is odd and is not a multiple of the 4-byte frame of 16-bit stereo, yet the whole input
    // must come back byte for byte and be fully consumed.
    const Fed fed = feedChain(*chain, data, 1001);
    ASSERT_EQ(fed.code, 0);
    ASSERT_EQ(fed.streams.size(), 1u);
    EXPECT_EQ(fed.streams[0], data);
    EXPECT_EQ(fed.consumed, data.size());
}

TEST(WaveConverter, ImaAdpcmStoreData)
{
    for (WORD channels : {WORD(1), WORD(2)}) {
        const auto store = store_fixture::StoreFormat::imaAdpcm(channels, 8000);
        const Bytes format = formatBytes(store.fmt);
        const Bytes data = toBytes(store_fixture::audioData(store, 800));
        auto chain = makeChain(format);
        ASSERT_TRUE(chain);
        EXPECT_EQ(chain->TargetFormat()->nChannels, channels);
        const Fed fed = feedChain(*chain, data, 1000);
        ASSERT_EQ(fed.code, 0);
        ASSERT_EQ(fed.streams.size(), 1u);
        // The chain's output across calls must equal one manager decode of the whole data, so
        // splitting into calls must change nothing.
        EXPECT_EQ(fed.streams[0], acmDecode(asFormat(format), data)) << channels;
    }
}

// A four-channel recording as the store file holds it: two stereo buffers of equal length, each the PCM of
// its sub-stream alone; a block of 2.5 interleaved blocks splits the two whole ones.
TEST(WaveConverter, FourChannelImaAdpcmGivesTwoStereoBuffers)
{
    store_fixture::StoreFile file;
    file.format = store_fixture::StoreFormat::imaAdpcm(4, 8000);
    file.durationMs = 700;
    const QByteArray bytes = store_fixture::storeFileBytes(file);
    // Only the audio part of the generated file is taken: it starts at the data offset and is as
    // long as the audio the fixture generates for 700 ms.
    const Bytes data =
        toBytes(bytes.mid(qsizetype(store_fixture::dataStartOf(file)),
                          qsizetype(store_fixture::audioData(file.format, file.durationMs).size())));
    const Bytes format = formatBytes(file.format.fmt);
    ASSERT_EQ(asFormat(format)->wFormatTag, 0x8011);
    const DWORD block = asFormat(format)->nBlockAlign;
    // At least five blocks are needed so that chunks of 2.5 blocks take several calls and leave
    // half blocks over.
    ASSERT_GE(data.size(), 5u * block);

    auto chain = makeChain(format);
    ASSERT_TRUE(chain);
    EXPECT_EQ(chain->StreamCount(), 2);
    EXPECT_EQ(chain->TargetFormat()->nChannels, 2);
    // Each chunk holds 2.5 interleaved blocks; a 1024-byte block would give 2560-byte chunks. This
    // forces the chain to carry a half block into the next call.
    const Fed fed = feedChain(*chain, data, block * 5 / 2);
    ASSERT_EQ(fed.code, 0);
    ASSERT_EQ(fed.streams.size(), 2u);
    EXPECT_EQ(fed.consumed, data.size());
    // More than two calls shows the input was not taken in one piece.
    EXPECT_GT(fed.calls, 2);

    const auto [s0, s1] = splitUnits(data, 8);
    // The stereo stream format is derived from the interleaved record, so each half decodes as a
    // plain stereo stream.
    const WaveFormatBuffer stream = CreateStreamFormat(asFormat(format));
    EXPECT_EQ(fed.streams[0], acmDecode(stream.get(), s0));
    EXPECT_EQ(fed.streams[1], acmDecode(stream.get(), s1));
    // The two halves differ, so swapping or duplicating a sub-stream would fail here.
    EXPECT_NE(fed.streams[0], fed.streams[1]);

    // One call on 2.5 blocks: two blocks consumed.
    auto fresh = makeChain(format);
    Bytes part(data.begin(), data.begin() + long(block * 5 / 2));
    VYKAUDIODATA out;
    DWORD used = 0;
    ASSERT_EQ(fresh->Convert({DWORD(part.size()), part.data()}, &out, &used), 0);
    // Of 2.5 blocks only the two whole ones count as used; the half block stays with the caller.
    EXPECT_EQ(used, 2 * block);
    EXPECT_EQ(out.dwCount, 2u);
    FreeAudioData(out);
}

using WaveConverterMpeg = DecoderComponentTest;

TEST_F(WaveConverterMpeg, EveryLayerAloneAndAsTwoSubStreams)
{
    // frame is the fixed frame length in bytes of each fixture, used both to rotate and to
    // interleave frames.
    struct Case {
        int layer;
        const char* file;
        std::size_t frame;
    } cases[] = {
        {1, "sweep_48k_mono.mp1", 128}, {2, "sweep_48k_mono.mp2", 384}, {3, "sweep_48k_mono.mp3", 384}};
    for (const Case& c : cases) {
        const Bytes a = fixture(c.file);
        // Layer III frames lean on their predecessors: the second sub-stream is the same stream there.
        const Bytes b = c.layer == 3 ? a : rotateFrames(a, c.frame, 3);
        const Bytes expectedA = mpg123Decode(a);
        const Bytes expectedB = mpg123Decode(b);
        ASSERT_GT(expectedA.size(), 0u) << c.file;

        auto single = makeChain(mpegFormat(c.layer, false));
        ASSERT_TRUE(single);
        const Fed alone = feedChain(*single, a, 1000);
        ASSERT_EQ(alone.code, 0) << c.file;
        ASSERT_EQ(alone.streams.size(), 1u);
        EXPECT_EQ(alone.streams[0], expectedA) << c.file;

        // The second argument builds the two-sub-stream record, while the target stays mono at
        // 48000 Hz, the format of one sub-stream.
        auto pair = makeChain(mpegFormat(c.layer, true));
        ASSERT_TRUE(pair);
        EXPECT_EQ(pair->TargetFormat()->nChannels, 1);
        EXPECT_EQ(pair->TargetFormat()->nSamplesPerSec, 48000u);
        // Frames of a and b alternate at c.frame bytes each, fed in 2000-byte chunks; each output
        // buffer must equal its stream decoded alone.
        const Fed both = feedChain(*pair, interleaveUnits(a, b, c.frame), 2000);
        ASSERT_EQ(both.code, 0) << c.file;
        ASSERT_EQ(both.streams.size(), 2u);
        EXPECT_EQ(both.streams[0], expectedA) << c.file;
        EXPECT_EQ(both.streams[1], expectedB) << c.file;
    }
}

// The second sub-stream's frames hold half the bytes of the first one's: it gives twice the PCM, and the
// first one's buffer is made as long with silence.
TEST_F(WaveConverterMpeg, ShorterBuffersArePaddedWithSilence)
{
    const Bytes a = fixture("sweep_48k_mono.mp1");
    const Bytes b = fixture("sweep_48k_mono_64k.mp1");
    // The files are the same size but b's frames are half as long, so b holds twice the frames and
    // decodes to twice the PCM.
    ASSERT_EQ(a.size(), b.size());
    Bytes expectedA = mpg123Decode(a);
    const Bytes expectedB = mpg123Decode(b);
    ASSERT_EQ(expectedB.size(), 2 * expectedA.size());
    // Zero bytes are appended to a's expected PCM until it matches b's length.
    expectedA.resize(expectedB.size(), 0);

    auto chain = makeChain(mpegFormat(1, true));
    ASSERT_TRUE(chain);
    Bytes both = interleaveUnits(a, b, 128);
    VYKAUDIODATA out;
    DWORD used = 0;
    ASSERT_EQ(chain->Convert({DWORD(both.size()), both.data()}, &out, &used), 0);
    // One call takes the whole input and returns both buffers.
    EXPECT_EQ(used, both.size());
    ASSERT_EQ(out.dwCount, 2u);
    // dwBytes equals the longer stream's PCM length, which is also the length of each buffer after
    // padding.
    EXPECT_EQ(out.dwBytes, expectedB.size());
    EXPECT_EQ(Bytes(out.pBuffers[0].pBuffer, out.pBuffers[0].pBuffer + out.pBuffers[0].dwSize), expectedA);
    EXPECT_EQ(Bytes(out.pBuffers[1].pBuffer, out.pBuffers[1].pBuffer + out.pBuffers[1].dwSize), expectedB);
    FreeAudioData(out);
}

TEST_F(WaveConverterMpeg, FailuresCarryTheDecodersText)
{
    auto chain = makeChain(mpegFormat(2, false));
    ASSERT_TRUE(chain);
    Bytes junk(3000, 0x11);
    VYKAUDIODATA out;
    // used starts at 9 so the test sees that a failing Convert resets it to 0.
    DWORD used = 9;
    const HRESULT code = chain->Convert({DWORD(junk.size()), junk.data()}, &out, &used);
    ASSERT_NE(code, 0);
    EXPECT_EQ(used, 0u);
    EXPECT_EQ(out.dwCount, 0u);
    // A failure hands back no buffers: the count is 0 and the pointer is null.
    EXPECT_EQ(out.pBuffers, nullptr);
    QString text;
    // The code returned by the failing Convert has a description, and that text is not empty.
    EXPECT_EQ(chain->ErrorDescription(code, &text), S_OK);
    EXPECT_FALSE(text.isEmpty());
}

// Stereo ADTS frames, the second stream's frames in another order.
struct AacPair {
    Bytes a, b, interleaved;
};
AacPair aacPair()
{
    AacPair p;
    p.a = fixture("sweep_22k_stereo.aac");
    const auto frames = adtsFrames(p.a);
    // b is a with its first three frames moved to the end, so b is a different but valid frame
    // sequence.
    p.b.assign(p.a.begin() + long(frames[3].offset), p.a.end());
    p.b.insert(p.b.end(), p.a.begin(), p.a.begin() + long(frames[3].offset));
    p.interleaved = interleaveAdts(p.a, p.b);
    return p;
}

TEST(WaveConverterAac, AloneAndAsTwoSubStreams)
{
    for (const auto& [file, channels] :
         {std::pair{"sweep_22k_mono.aac", 1}, std::pair{"sweep_22k_stereo.aac", 2}}) {
        const Bytes stream = fixture(file);
        // The 0x0180 tag describes one plain stream; 0x8180 with four channels below describes two
        // stereo sub-streams.
        auto chain = makeChain(aacFormat(0x0180, WORD(channels)));
        ASSERT_TRUE(chain);
        const Fed fed = feedChain(*chain, stream, 600);
        ASSERT_EQ(fed.code, 0) << file;
        ASSERT_EQ(fed.streams.size(), 1u);
        EXPECT_EQ(fed.streams[0], faadDecode(stream, channels)) << file;
        EXPECT_EQ(fed.consumed, stream.size());
    }

    const AacPair p = aacPair();
    for (bool flagged : {false, true}) {
        Bytes stored = p.interleaved;
        // The flagged case runs the stored bytes through TransformAdtsFrames; both forms must
        // decode to the same two outputs.
        if (flagged) TransformAdtsFrames(stored.data(), DWORD(stored.size()));
        auto chain = makeChain(aacFormat(0x8180, 4));
        ASSERT_TRUE(chain);
        EXPECT_EQ(chain->TargetFormat()->nChannels, 2);
        for (std::size_t block : {std::size_t(900), std::size_t(5000)}) {
            // A new chain for each chunk size keeps state left by one feed out of the next; 900
            // and 5000 bytes must give equal results.
            auto fresh = makeChain(aacFormat(0x8180, 4));
            const Fed fed = feedChain(*fresh, stored, block);
            ASSERT_EQ(fed.code, 0) << block;
            ASSERT_EQ(fed.streams.size(), 2u);
            EXPECT_EQ(fed.streams[0], faadDecode(p.a, 2)) << block << (flagged ? " flagged" : "");
            EXPECT_EQ(fed.streams[1], faadDecode(p.b, 2)) << block << (flagged ? " flagged" : "");
        }
    }
}

// Five frames of the first sub-stream and four of the second decode as four and four; the fifth stays
// unconsumed. A block starting with a frame of the second sub-stream skips it.
TEST(WaveConverterAac, SubStreamsDecodeTheSameNumberOfFrames)
{
    const AacPair p = aacPair();
    const auto frames = adtsFrames(p.interleaved);
    ASSERT_GE(frames.size(), 10u);
    auto chain = makeChain(aacFormat(0x8180, 4));
    ASSERT_TRUE(chain);
    // The bytes before frame 9 hold frames a0 b0 a1 b1 a2 b2 a3 b3 a4.
    Bytes nine(p.interleaved.begin(), p.interleaved.begin() + long(frames[9].offset));
    VYKAUDIODATA out;
    DWORD used = 0;
    ASSERT_EQ(chain->Convert({DWORD(nine.size()), nine.data()}, &out, &used), 0);
    // Convert stops at the start of frame 8, so a4 remains unused until its partner arrives.
    EXPECT_EQ(used, frames[8].offset);
    ASSERT_EQ(out.dwCount, 2u);
    // Four pairs are decoded; the library gives no PCM for its first frame, so each buffer holds
    // three frames of 4096 bytes.
    EXPECT_EQ(out.dwBytes, 3u * 4096) << "four frames each; the library's first gives nothing";
    FreeAudioData(out);

    auto fresh = makeChain(aacFormat(0x8180, 4));
    // b0 a1 b1 a2 b2 a3: b0 is skipped, a3 waits for its partner.
    Bytes marked(p.interleaved.begin() + long(frames[1].offset),
                 p.interleaved.begin() + long(frames[7].offset));
    ASSERT_EQ(fresh->Convert({DWORD(marked.size()), marked.data()}, &out, &used), 0);
    // Used runs from frame 1 up to frame 6, so b0 counts as used even though nothing decodes it,
    // and a3 is left over.
    EXPECT_EQ(used, frames[6].offset - frames[1].offset);
    // Two pairs remain after b0 is skipped: a1 with b1 and a2 with b2. With the first frame giving
    // nothing, each buffer holds one frame of 4096 bytes.
    EXPECT_EQ(out.dwBytes, 1u * 4096);
    FreeAudioData(out);
}

TEST(WaveConverterAac, DamagedFramesEndWithoutAHang)
{
    const AacPair p = aacPair();
    const auto frames = adtsFrames(p.interleaved);
    for (DWORD length = 0; length < 7; ++length) {
        Bytes bad = p.interleaved;
        // The third frame's header says `length`.
        bad[frames[2].offset + 4] = BYTE(length >> 3);
        bad[frames[2].offset + 5] = BYTE((length & 7) << 5 | (bad[frames[2].offset + 5] & 0x1F));
        auto chain = makeChain(aacFormat(0x8180, 4));
        // Every length from 0 to 6 is shorter than the 7-byte ADTS header, so a parser that
        // trusted the length would not get past the frame.
        const Fed fed = feedChain(*chain, bad, 3000);
        EXPECT_EQ(fed.code, 0) << length;
        // Fewer than 20 calls means each damaged length ends the feed instead of looping without
        // progress.
        EXPECT_LT(fed.calls, 20) << length;
        EXPECT_LE(fed.consumed, bad.size());
    }
}

TEST(WaveConverter, CreationAndConversionCodes)
{
    HRESULT code = 0;
    // A null format is refused and no converter is created.
    EXPECT_EQ(CWaveConverter::Create(nullptr, &code), nullptr);
    EXPECT_EQ(code, VYK_CONV_BAD_ARGUMENTS);
    WAVEFORMATEX unknown = pcmFormat(1, 8000);
    unknown.wFormatTag = 0x0031;
    // An unsupported tag gets the no-conversion code, not the bad-arguments code.
    EXPECT_EQ(CWaveConverter::Create(&unknown, &code), nullptr);
    EXPECT_EQ(code, VYK_CONV_NO_CONVERSION);
    const Bytes eightBitAac = [] {
        Bytes f = aacFormat(0x0180, 2);
        // 8-bit AAC is refused as a conversion; three channels, further below, get a code specific
        // to AAC.
        reinterpret_cast<WAVEFORMATEX*>(f.data())->wBitsPerSample = 8;
        return f;
    }();
    EXPECT_EQ(CWaveConverter::Create(asFormat(eightBitAac), &code), nullptr);
    EXPECT_EQ(code, VYK_CONV_NO_CONVERSION);
    const Bytes threeChannelAac = aacFormat(0x0180, 3);
    EXPECT_EQ(CWaveConverter::Create(asFormat(threeChannelAac), &code), nullptr);
    EXPECT_EQ(code, VYK_AAC_BAD_CHANNELS);

    auto chain = makeChain(formatBytes(store_fixture::StoreFormat::pcm(1, 8000, 16).fmt));
    ASSERT_TRUE(chain);
    Bytes in(100, 1);
    VYKBUFFER held{4, in.data()};
    // out arrives already holding one buffer. Convert refuses it and leaves out untouched, so the
    // caller's buffer is neither freed nor overwritten.
    VYKAUDIODATA out{1, 4, &held};
    DWORD used = 5;
    EXPECT_EQ(chain->Convert({DWORD(in.size()), in.data()}, &out, &used), VYK_CONV_BAD_ARGUMENTS);
    EXPECT_EQ(out.pBuffers, &held);
    EXPECT_EQ(out.dwCount, 1u);
    EXPECT_EQ(used, 0u);
    VYKAUDIODATA empty;
    // A zero-length input gets its own code and clears out.
    EXPECT_EQ(chain->Convert({0, in.data()}, &empty, &used), VYK_CONV_EMPTY_INPUT);
    EXPECT_EQ(empty.pBuffers, nullptr);
    EXPECT_EQ(chain->Convert({DWORD(in.size()), in.data()}, nullptr, &used), VYK_CONV_BAD_ARGUMENTS);
    QString text;
    // Codes of the chain itself have no text, so ErrorDescription returns VYK_NO_TEXT_FOR_CODE and
    // leaves text empty.
    EXPECT_EQ(chain->ErrorDescription(VYK_CONV_EMPTY_INPUT, &text), VYK_NO_TEXT_FOR_CODE);
    EXPECT_TRUE(text.isEmpty());
}

// An interleaved header with a block size of 0 (a damaged file) splits nothing instead of dividing by 0.
TEST(WaveInterleaver, DamagedBlockSizeIsRefused)
{
    Bytes format = formatBytes(store_fixture::StoreFormat::imaAdpcm(4, 8000).fmt);
    reinterpret_cast<WAVEFORMATEX*>(format.data())->nBlockAlign = 0;
    // Creation still succeeds with block size 0; the refusal comes when Deinterleave is called.
    std::unique_ptr<CWaveInterleaver> interleaver(CWaveInterleaver::Create(asFormat(format), 1));
    ASSERT_TRUE(interleaver);
    Bytes in(4096, 0);
    VYKAUDIODATA out;
    EXPECT_EQ(interleaver->Deinterleave({DWORD(in.size()), in.data()}, &out, nullptr),
              VYK_CONV_BAD_ARGUMENTS);
    EXPECT_EQ(out.pBuffers, nullptr);
    HRESULT code = 0;
    auto chain = std::unique_ptr<CWaveConverter>(CWaveConverter::Create(asFormat(format), &code));
    // Create may refuse this record. If it accepts it, Convert must fail and hand back no buffers.
    if (chain) {
        DWORD used = 0;
        EXPECT_NE(chain->Convert({DWORD(in.size()), in.data()}, &out, &used), 0);
        EXPECT_EQ(out.pBuffers, nullptr);
    }
}

TEST(WaveInterleaver, InterleaveJoinsWhatDeinterleaveSplits)
{
    // A plain stereo format taken as one sub-stream of two.
    const Bytes stereo = formatBytes(store_fixture::StoreFormat::imaAdpcm(2, 8000).fmt);
    // Count 2 turns the stereo record into the interleaved one, which carries the 0x8011 tag.
    std::unique_ptr<CWaveInterleaver> interleaver(CWaveInterleaver::Create(asFormat(stereo), 2));
    ASSERT_TRUE(interleaver);
    EXPECT_EQ(interleaver->InterleavedFormat()->wFormatTag, 0x8011);
    EXPECT_EQ(interleaver->GetStreamCount(), 2);
    const Bytes data = toBytes(store_fixture::audioData(store_fixture::StoreFormat::imaAdpcm(4, 8000), 300));
    VYKAUDIODATA split;
    DWORD used = 7;
    ASSERT_EQ(interleaver->Deinterleave({DWORD(data.size()), const_cast<BYTE*>(data.data())}, &split, &used),
              0);
    EXPECT_EQ(used, 0u);
    ASSERT_EQ(split.dwCount, 2u);
    // The first sub-stream a block longer than the second: only what both have is taken.
    Bytes longer(split.pBuffers[0].pBuffer, split.pBuffers[0].pBuffer + split.pBuffers[0].dwSize);
    // 612 bytes is one 512-byte block plus 100 more, so the first stream is longer than the
    // second.
    longer.insert(longer.end(), 512 + 100, 0x77);
    VYKBUFFER streams[2] = {{DWORD(longer.size()), longer.data()}, split.pBuffers[1]};
    VYKBUFFER joined;
    DWORD taken = 0;
    // Interleave takes only the length both streams hold, so the extra block and the 100 trailing
    // bytes stay untaken.
    ASSERT_EQ(interleaver->Interleave(streams, 2, &joined, &taken, false), 0);
    // taken is counted per stream, so it equals the length of each split buffer.
    EXPECT_EQ(taken, split.dwBytes);
    EXPECT_EQ(Bytes(joined.pBuffer, joined.pBuffer + joined.dwSize), data);
    // This buffer is released with FreeConverterBuffer, and the MPEG-2 AAC interleaver's output
    // below with CoTaskMemFree.
    FreeConverterBuffer(joined.pBuffer, false);
    joined = VYKBUFFER{};
    VYKBUFFER none[2] = {streams[0], VYKBUFFER{}};
    // A single empty sub-stream counts as empty input, even though the other one holds data.
    EXPECT_EQ(interleaver->Interleave(none, 2, &joined, &taken, true), VYK_CONV_EMPTY_INPUT);
    // A stream count of 0 is a bad argument.
    EXPECT_EQ(interleaver->Interleave(streams, 0, &joined, &taken, true), VYK_CONV_BAD_ARGUMENTS);
    FreeAudioData(split);
}

TEST(WaveInterleaverMpeg2Aac, InterleaveMarksTheSecondAndTakesWholeFramesOnly)
{
    const AacPair p = aacPair();
    std::unique_ptr<CWaveInterleaverMpeg2Aac> interleaver(
        CWaveInterleaverMpeg2Aac::Create(asFormat(aacFormat(0x0180, 2)), 2));
    ASSERT_TRUE(interleaver);
    VYKBUFFER streams[2] = {{DWORD(p.a.size()), const_cast<BYTE*>(p.a.data())},
                            {DWORD(p.b.size()), const_cast<BYTE*>(p.b.data())}};
    VYKBUFFER joined;
    DWORD bytes = 0;
    // Joining a and b reproduces byte for byte the data interleaveAdts built.
    ASSERT_EQ(interleaver->Interleave(streams, 2, &joined, &bytes, true), 0);
    EXPECT_EQ(Bytes(joined.pBuffer, joined.pBuffer + joined.dwSize), p.interleaved);
    EXPECT_EQ(bytes, p.interleaved.size());
    CoTaskMemFree(joined.pBuffer);
    joined = VYKBUFFER{};

    // The second sub-stream two frames short: frames stop where its turn finds none; nothing is made up.
    const auto fb = adtsFrames(p.b);
    // Cutting b at the start of its second-to-last frame drops its last two frames.
    const DWORD shortB = DWORD(fb[fb.size() - 2].offset);
    streams[1].dwSize = shortB;
    ASSERT_EQ(interleaver->Interleave(streams, 2, &joined, &bytes, true), 0);
    const auto fa = adtsFrames(p.a);
    // If b had 10 frames, 8 remain, and the join is a0 b0 … a7 b7 a8. The frame count of b minus
    // one gives the nine frames of a, then b's turn finds nothing.
    const DWORD expected = DWORD(fa[fb.size() - 1].offset) + shortB;
    EXPECT_EQ(joined.dwSize, expected);
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(Bytes(joined.pBuffer, joined.pBuffer + expected),
              Bytes(p.interleaved.begin(), p.interleaved.begin() + expected));
    CoTaskMemFree(joined.pBuffer);
    joined = VYKBUFFER{};

    // This interleaver reports bad counts and null streams as E_INVALIDARG and E_POINTER, not as
    // the base interleaver's codes.
    EXPECT_EQ(interleaver->Interleave(streams, 0, &joined, &bytes, true), E_INVALIDARG);
    EXPECT_EQ(interleaver->Interleave(nullptr, 2, &joined, &bytes, true), E_POINTER);

    // Deinterleave of data without a frame: everything is consumed there.
    Bytes junk(300, 0x42);
    VYKAUDIODATA split;
    DWORD used = 0;
    // Data holding no frame is consumed in full and yields zero bytes, so the caller does not keep
    // offering it again.
    ASSERT_EQ(interleaver->Deinterleave({DWORD(junk.size()), junk.data()}, &split, &used), 0);
    EXPECT_EQ(used, junk.size());
    EXPECT_EQ(split.dwBytes, 0u);
    FreeAudioData(split);
    EXPECT_EQ(interleaver->Deinterleave({0, junk.data()}, &split, &used), VYK_CONV_EMPTY_INPUT);
    EXPECT_EQ(interleaver->Deinterleave({5, nullptr}, &split, &used), VYK_CONV_BAD_ARGUMENTS);
}

} // namespace
