// The compression-manager converter: driver choice, whole-block consumption, the size cache, and the
// MPEG converter over the decoder component.
#include "interfaces/vyk_error.h"
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "shared/convert/mpeg_converter.h"
#include "shared/convert/tests/converter_test_support.h"
#include "testing/storegen/store_writer.h"
#include "testing/temp_registry.h"

using namespace converter_test;

namespace {

// The whole stream converted by one stream of the manager in one call.
Bytes acmOneShot(const WAVEFORMATEX* source, const WAVEFORMATEX* target, Bytes data)
{
    // Passing no driver handle lets the manager pick any driver able to convert. The result is the
    // reference that a converter fed in pieces must match.
    HACMSTREAM stream = nullptr;
    EXPECT_EQ(acmStreamOpen(&stream, nullptr, source, target, nullptr, 0, 0, 0), MMSYSERR_NOERROR);
    DWORD size = 0;
    // Asks for the target bytes the whole source needs, so one conversion fits in out.
    acmStreamSize(stream, DWORD(data.size()), &size, ACM_STREAMSIZEF_SOURCE);
    Bytes out(size);
    ACMSTREAMHEADER h;
    h.pbSrc = data.data();
    h.cbSrcLength = DWORD(data.size());
    h.pbDst = out.data();
    h.cbDstLength = size;
    acmStreamPrepareHeader(stream, &h, 0);
    // With ACM_STREAMCONVERTF_BLOCKALIGN only whole source blocks are converted, matching the
    // converter's whole-block consumption.
    EXPECT_EQ(acmStreamConvert(stream, &h, ACM_STREAMCONVERTF_BLOCKALIGN), MMSYSERR_NOERROR);
    acmStreamUnprepareHeader(stream, &h, 0);
    acmStreamClose(stream, 0);
    // Trimmed to the bytes the driver wrote.
    out.resize(h.cbDstLengthUsed);
    return out;
}

class StreamConverterAcm : public ::testing::Test {
protected:
    // The manager's drivers are listed once per test; Create and CanAcmConvert take this list.
    void SetUp() override { EnumAcmDrivers(&drivers); }
    AcmDriverList drivers;
};

TEST_F(StreamConverterAcm, ListsTheManagersDrivers)
{
    EXPECT_GE(drivers.count, 2u);
    EXPECT_LE(drivers.count, 60u);
}

// An IMA ADPCM input of 2.5 blocks converts the two whole blocks and consumes only them; the rest comes
// with the next block and the stream decodes as a whole.
TEST_F(StreamConverterAcm, ConsumesWholeSourceBlocksOnly)
{
    // Runs for mono and stereo, each with its own IMA ADPCM block size.
    for (WORD channels : {WORD(1), WORD(2)}) {
        const auto store = store_fixture::StoreFormat::imaAdpcm(channels, 8000);
        const Bytes format = formatBytes(store.fmt);
        const Bytes data = toBytes(store_fixture::audioData(store, 1000));
        const WAVEFORMATEX target = pcmFormat(channels, 8000);
        const DWORD block = asFormat(format)->nBlockAlign;
        // At least five blocks, so the loop makes more than one call.
        ASSERT_GE(data.size(), 5u * block);
        HRESULT code = -1;
        std::unique_ptr<CStreamConverterAcm> converter(
            CStreamConverterAcm::Create(asFormat(format), &target, &drivers, &code));
        ASSERT_TRUE(converter) << code;
        EXPECT_EQ(converter->GetSourceBlockAlign(), block);
        EXPECT_EQ(std::memcmp(converter->GetTargetFormat(), &target, sizeof target), 0);

        Bytes pcm;
        std::size_t at = 0;
        // Each call offers 2.5 blocks (n = block * 5 / 2) and consumes 2. With block B the next
        // call starts 2B further on, and the half block is offered again. The cap of 100 calls
        // stops a converter that never finishes from looping.
        for (int call = 0; at < data.size() && call < 100; ++call) {
            const std::size_t n = std::min<std::size_t>(block * 5 / 2, data.size() - at);
            Bytes in(data.begin() + long(at), data.begin() + long(at + n));
            VYKBUFFER out;
            DWORD consumed = 0;
            // The flag alternates per call, and each buffer is freed below with the same flag it
            // was made with.
            ASSERT_EQ(converter->Convert({DWORD(in.size()), in.data()}, &out, &consumed, call % 2 == 0), 0);
            EXPECT_EQ(consumed, n - n % block);
            pcm.insert(pcm.end(), out.pBuffer, out.pBuffer + out.dwSize);
            FreeConverterBuffer(out.pBuffer, call % 2 == 0);
            at += consumed;
            // Once less than a block remains nothing is consumed and feeding stops.
            if (consumed == 0) break;
        }
        // Trailing bytes short of a block are never converted. Decoding in pieces must equal one
        // pass over the whole blocks.
        const std::size_t whole = data.size() - data.size() % block;
        EXPECT_EQ(at, whole);
        EXPECT_EQ(pcm,
                  acmOneShot(asFormat(format), &target, Bytes(data.begin(), data.begin() + long(whole))));
    }
}

// PCM goes through a stream of the manager too (PCM to the same PCM).
TEST_F(StreamConverterAcm, ConvertsPcmToTheSamePcm)
{
    const WAVEFORMATEX format = pcmFormat(2, 22050);
    HRESULT code = -1;
    std::unique_ptr<CStreamConverterAcm> converter(
        CStreamConverterAcm::Create(&format, &format, &drivers, &code));
    ASSERT_TRUE(converter);
    EXPECT_TRUE(CanAcmConvert(&format, &format, &drivers, false));
    // 4001 bytes with a block align of 4 (two 16-bit channels) make 1000 blocks of 4000 bytes,
    // leaving the last byte.
    Bytes in(4001);
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = BYTE(i * 13);
    VYKBUFFER out;
    DWORD consumed = 0;
    ASSERT_EQ(converter->Convert({DWORD(in.size()), in.data()}, &out, &consumed, true), 0);
    EXPECT_EQ(consumed, 4000u);
    EXPECT_EQ(Bytes(out.pBuffer, out.pBuffer + out.dwSize), Bytes(in.begin(), in.begin() + 4000));
    // A buffer left in the output is freed by the next call.
    ASSERT_EQ(converter->Convert({DWORD(in.size()), in.data()}, &out, &consumed, true), 0);
    CoTaskMemFree(out.pBuffer);
}

TEST_F(StreamConverterAcm, CreationAndConversionCodes)
{
    const WAVEFORMATEX pcm = pcmFormat(1, 8000);
    WAVEFORMATEX unknown = pcm;
    unknown.wFormatTag = 0x0031; // no driver knows the tag
    HRESULT code = 0;
    // Creation fails when no driver takes the source tag; a null target or a null driver list
    // gives VYK_CONV_BAD_ARGUMENTS.
    EXPECT_EQ(CStreamConverterAcm::Create(&unknown, &pcm, &drivers, &code), nullptr);
    EXPECT_EQ(code, VYK_CONV_NO_ACM_DRIVER);
    EXPECT_FALSE(CanAcmConvert(&unknown, &pcm, &drivers, true));
    EXPECT_EQ(CStreamConverterAcm::Create(&pcm, nullptr, &drivers, &code), nullptr);
    EXPECT_EQ(code, VYK_CONV_BAD_ARGUMENTS);
    EXPECT_EQ(CStreamConverterAcm::Create(&pcm, &pcm, nullptr, &code), nullptr);
    EXPECT_EQ(code, VYK_CONV_BAD_ARGUMENTS);
    // A target no driver suggests exactly: any target will do only with the flag.
    WAVEFORMATEX eight = pcm;
    // An 8-bit mono target that no driver suggests exactly for IMA ADPCM. CanAcmConvert succeeds
    // only with the flag that accepts any target.
    eight.wBitsPerSample = 8;
    eight.nBlockAlign = 1;
    eight.nAvgBytesPerSec = 8000;
    const auto ima = store_fixture::StoreFormat::imaAdpcm(1, 8000);
    const Bytes imaFormat = formatBytes(ima.fmt);
    EXPECT_FALSE(CanAcmConvert(asFormat(imaFormat), &eight, &drivers, false));
    EXPECT_TRUE(CanAcmConvert(asFormat(imaFormat), &eight, &drivers, true));

    std::unique_ptr<CStreamConverterAcm> converter(CStreamConverterAcm::Create(&pcm, &pcm, &drivers, &code));
    ASSERT_TRUE(converter);
    VYKBUFFER out;
    DWORD consumed = 5;
    BYTE byte = 0;
    // Empty size, null data and null output all give VYK_CONV_EMPTY_INPUT, and consumed is set to
    // 0 from 5.
    EXPECT_EQ(converter->Convert({0, &byte}, &out, &consumed, true), VYK_CONV_EMPTY_INPUT);
    EXPECT_EQ(converter->Convert({1, nullptr}, &out, &consumed, true), VYK_CONV_EMPTY_INPUT);
    EXPECT_EQ(converter->Convert({1, &byte}, nullptr, &consumed, true), VYK_CONV_EMPTY_INPUT);
    EXPECT_EQ(consumed, 0u);
    // For PCM to the same PCM both size estimates are at least the asked size.
    EXPECT_GE(converter->OutputSize(1000), 1000u);
    EXPECT_GE(converter->InputSize(1000), 1000u);
}

TEST_F(StreamConverterAcm, SixteenBitConverterForThePlayer)
{
    WAVEFORMATEX source = pcmFormat(2, 22050);
    WAVEFORMATEX target = pcmFormat(2, 14700);
    // Both formats are set to 8 bits, yet the factory's target comes out at 16 bits with the asked
    // rate.
    source.wBitsPerSample = target.wBitsPerSample = 8; // replaced by 16
    HRESULT code = -1;
    std::unique_ptr<CStreamConverterAcm> converter(
        CreateAcmConverter16Bit(&source, &target, &drivers, &code));
    ASSERT_TRUE(converter) << code;
    EXPECT_EQ(converter->GetTargetFormat()->wBitsPerSample, 16);
    EXPECT_EQ(converter->GetTargetFormat()->nSamplesPerSec, 14700u);
}

using StreamConverterMpeg = DecoderComponentTest;

TEST_F(StreamConverterMpeg, DecodesThroughTheDecoderComponent)
{
    // A mono layer III format with nBlockAlign 1 and nBlockSize 384; the converter reports 384.
    const Bytes format = mpegFormat(3, false);
    const WAVEFORMATEX target = pcmFormat(1, 48000);
    HRESULT code = -1;
    std::unique_ptr<CStreamConverterMpeg> converter(
        CStreamConverterMpeg::Create(asFormat(format), &target, &code));
    ASSERT_TRUE(converter) << std::hex << code;
    EXPECT_EQ(code, 0);
    EXPECT_EQ(converter->kind(), CStreamConverter::Mpeg);
    EXPECT_EQ(converter->GetSourceBlockAlign(), 384u);
    // OutputSize gives 0 for this converter.
    EXPECT_EQ(converter->OutputSize(1000), 0u);

    Bytes stream = fixture("sweep_48k_mono.mp3");
    VYKBUFFER out;
    DWORD consumed = 0;
    // The whole fixture goes in one call, is fully consumed, and decodes to exactly what libmpg123
    // gives.
    ASSERT_EQ(converter->Convert({DWORD(stream.size()), stream.data()}, &out, &consumed, true), 0);
    EXPECT_EQ(consumed, stream.size());
    EXPECT_EQ(Bytes(out.pBuffer, out.pBuffer + out.dwSize), mpg123Decode(stream));
    CoTaskMemFree(out.pBuffer);

    // The MPEG converter returns its own empty-input code, VYK_MPEG_EMPTY_INPUT.
    EXPECT_EQ(converter->Convert({0, stream.data()}, &out, &consumed, true), VYK_MPEG_EMPTY_INPUT);
    EXPECT_EQ(converter->Convert({4, stream.data()}, nullptr, &consumed, true), VYK_MPEG_EMPTY_INPUT);
}

TEST_F(StreamConverterMpeg, ErrorTextsComeFromTheDecoderObject)
{
    const Bytes format = mpegFormat(2, false);
    const WAVEFORMATEX target = pcmFormat(1, 48000);
    HRESULT code = -1;
    std::unique_ptr<CStreamConverterMpeg> converter(
        CStreamConverterMpeg::Create(asFormat(format), &target, &code));
    ASSERT_TRUE(converter);
    // Garbage makes the decoder fail; its text is the decoder object's own.
    Bytes junk(2000, 0x11);
    VYKBUFFER out;
    DWORD consumed = 0;
    // 2000 bytes of 0x11 hold no 0xFF sync byte, so no frame can be found and Convert fails.
    const HRESULT failed = converter->Convert({DWORD(junk.size()), junk.data()}, &out, &consumed, true);
    CoTaskMemFree(out.pBuffer);
    ASSERT_NE(failed, 0);
    QString text;
    // Both the description and the source of the failure are asked back through the converter and
    // must be non-empty.
    EXPECT_EQ(converter->ErrorDescription(failed, &text), S_OK);
    EXPECT_FALSE(text.isEmpty());
    QString source;
    EXPECT_EQ(converter->ErrorSource(failed, &source), S_OK);
    EXPECT_FALSE(source.isEmpty());
}

TEST_F(StreamConverterMpeg, CreationCodes)
{
    const WAVEFORMATEX target = pcmFormat(1, 48000);
    HRESULT code = 0;
    const WAVEFORMATEX pcm = pcmFormat(1, 48000);
    // A PCM source tag or a null target is refused with VYK_CONV_BAD_ARGUMENTS.
    EXPECT_EQ(CStreamConverterMpeg::Create(&pcm, &target, &code), nullptr);
    EXPECT_EQ(code, VYK_CONV_BAD_ARGUMENTS);
    EXPECT_EQ(CStreamConverterMpeg::Create(asFormat(mpegFormat(3, false)), nullptr, &code), nullptr);
    EXPECT_EQ(code, VYK_CONV_BAD_ARGUMENTS);

    // Only the tag counts at creation; the chain asks IsMpegFormat.
    Bytes odd = mpegFormat(3, false);
    odd.resize(18 + 30, 0);
    reinterpret_cast<WAVEFORMATEX*>(odd.data())->cbSize = 30;
    std::unique_ptr<CStreamConverterMpeg> converter(
        CStreamConverterMpeg::Create(asFormat(odd), &target, &code));
    EXPECT_TRUE(converter);
    EXPECT_FALSE(IsMpegFormat(asFormat(odd)));
    EXPECT_TRUE(IsMpegFormat(asFormat(mpegFormat(3, false))));
    EXPECT_TRUE(IsMpegFormat(asFormat(mpegFormat(1, false))));
    // The converter is released while the component's registration is still in place.
    converter.reset();

    // Without the component registered the creation's own result comes back.
    TempRegistry empty;
    EXPECT_EQ(CStreamConverterMpeg::Create(asFormat(mpegFormat(3, false)), &target, &code), nullptr);
    EXPECT_TRUE(FAILED(code)) << std::hex << code;
}

} // namespace
