// The compression manager's calls as the converter chain and the sound processor make them:
// driver list, format-tag names, suggestions with restrictions, stream open, size, convert, close.
#include "platform/media/tests/acm_test_support.h"

#include <cstring>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
// VYK_ASAN becomes 1 when either GCC's sanitizer macro or Clang's feature test reports
// AddressSanitizer. The fallback below makes it 0, so the #if further down always has a value to
// test.
#define VYK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VYK_ASAN 1
#endif
#endif
#ifndef VYK_ASAN
#define VYK_ASAN 0
#endif
#if VYK_ASAN
// This is declared only under the sanitizer, because only the sanitizer runtime provides the
// function.
extern "C" void __sanitizer_purge_allocator();
#endif

using namespace acm_test;

namespace {

// Collects every driver id in the order acmDriverEnum reports it. The vector's address travels as
// the instance value and is cast back inside the callback. Returning 1 lets the enumeration go on.
// The other tests rely on this order: index 0 is the PCM converter and index 1 is the IMA ADPCM
// decoder.
std::vector<HACMDRIVERID> enumDrivers()
{
    std::vector<HACMDRIVERID> ids;
    const MMRESULT r = acmDriverEnum(
        [](HACMDRIVERID id, DWORD_PTR instance, DWORD) -> BOOL {
            reinterpret_cast<std::vector<HACMDRIVERID>*>(instance)->push_back(id);
            return 1;
        },
        reinterpret_cast<DWORD_PTR>(&ids), 0);
    EXPECT_EQ(r, MMSYSERR_NOERROR);
    return ids;
}

// Hands freed blocks back to the allocator at once, as the plain allocator does, so that the next
// allocation of the same size may take a block just freed; the sanitizer would hold them back.
void recycleFreedMemory()
{
#if VYK_ASAN
    __sanitizer_purge_allocator();
#endif
}

// An open driver instance, closed at the end of the scope.
struct Driver {
    // A failed open is recorded as a non-fatal EXPECT, because a constructor cannot use ASSERT's
    // early return.
    explicit Driver(HACMDRIVERID id) { EXPECT_EQ(acmDriverOpen(&handle, id, 0), MMSYSERR_NOERROR); }
    // The result is not checked. In the stream-open test, an explicit close first fails with
    // ACMERR_BUSY; this destructor closes the instance later, once the stream is gone.
    ~Driver() { acmDriverClose(handle, 0); }
    HACMDRIVER handle = nullptr;
};

TEST(Acm, EnumeratesThePcmConverterThenTheImaAdpcmDecoder)
{
    const auto ids = enumDrivers();
    ASSERT_EQ(ids.size(), 2u);
    // Stopping early: the callback's FALSE ends the enumeration.
    int calls = 0;
    // The callback returns 0 on its first call, so calls ends at 1 even though two drivers are
    // listed.
    acmDriverEnum(
        [](HACMDRIVERID, DWORD_PTR instance, DWORD) -> BOOL {
            ++*reinterpret_cast<int*>(instance);
            return 0;
        },
        reinterpret_cast<DWORD_PTR>(&calls), 0);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(acmDriverEnum(nullptr, 0, 0), MMSYSERR_INVALPARAM);
    // Any set flag bit is refused, even with a valid callback.
    EXPECT_EQ(acmDriverEnum([](HACMDRIVERID, DWORD_PTR, DWORD) -> BOOL { return 1; }, 0, 0x1),
              MMSYSERR_INVALFLAG);
}

TEST(Acm, FormatTagNames)
{
    struct Case {
        DWORD tag;
        MMRESULT result;
        std::string name;
    };
    const Case cases[] = {{WAVE_FORMAT_PCM, MMSYSERR_NOERROR, "PCM"},
                          {WAVE_FORMAT_IMA_ADPCM, MMSYSERR_NOERROR, "IMA ADPCM"},
                          {WAVE_FORMAT_IEEE_FLOAT, MMSYSERR_NOERROR, "IEEE Float"},
                          {WAVE_FORMAT_MPEGLAYER3, ACMERR_NOTPOSSIBLE, ""},
                          {0x0180, ACMERR_NOTPOSSIBLE, ""}};
    for (const Case& c : cases) {
        ACMFORMATTAGDETAILS details;
        details.dwFormatTag = c.tag;
        // A null driver handle asks every driver, so all three known tags are named. The MP3 tag
        // and the other tag get ACMERR_NOTPOSSIBLE.
        EXPECT_EQ(acmFormatTagDetails(nullptr, &details, ACM_FORMATTAGDETAILSF_FORMATTAG), c.result) << c.tag;
        // Failing cases expect an empty name, so the call must clear szFormatTag even when it
        // fails.
        EXPECT_EQ(std::string(details.szFormatTag), c.name) << c.tag;
    }
    // Asked of one driver: the PCM converter knows no IMA ADPCM; by index past the end (PCM, IEEE Float)
    // nothing.
    const auto ids = enumDrivers();
    // ids[0] is the PCM converter, by the order checked in the enumeration test.
    Driver pcmDriver(ids[0]);
    ACMFORMATTAGDETAILS details;
    details.dwFormatTag = WAVE_FORMAT_IMA_ADPCM;
    EXPECT_EQ(acmFormatTagDetails(pcmDriver.handle, &details, ACM_FORMATTAGDETAILSF_FORMATTAG),
              ACMERR_NOTPOSSIBLE);
    // Index 2 is one past this driver's last tag, since it lists only indices 0 and 1.
    details.dwFormatTagIndex = 2;
    EXPECT_EQ(acmFormatTagDetails(pcmDriver.handle, &details, ACM_FORMATTAGDETAILSF_INDEX),
              ACMERR_NOTPOSSIBLE);
    // A cbStruct of 4 is too small for the structure, so the call fails with INVALPARAM even
    // though the tag it is asked about is known.
    details.cbStruct = 4;
    EXPECT_EQ(acmFormatTagDetails(nullptr, &details, ACM_FORMATTAGDETAILSF_FORMATTAG), MMSYSERR_INVALPARAM);
}

// With all four flags, a suggestion must keep the wanted tag, channel count, rate and bit depth.
constexpr DWORD kAllRestrictions = ACM_FORMATSUGGESTF_WFORMATTAG | ACM_FORMATSUGGESTF_NCHANNELS |
                                   ACM_FORMATSUGGESTF_NSAMPLESPERSEC | ACM_FORMATSUGGESTF_WBITSPERSAMPLE;
// Only the tag and channel count are fixed; the driver picks the rate and bits. For example, the
// IMA ADPCM case that wants 8000 Hz still gets 22050 Hz, the source's rate.
constexpr DWORD kTagAndChannels = ACM_FORMATSUGGESTF_WFORMATTAG | ACM_FORMATSUGGESTF_NCHANNELS;

TEST(Acm, SuggestionsPerDriverWithRestrictions)
{
    const auto ids = enumDrivers();
    // Stereo with 1024-byte blocks gives (1024 - 8) * 8 / 8 + 1 = 1017 samples per block.
    const auto stereoIma = ima(2, 22050, 1024);
    WAVEFORMATEX floatFormat = pcm(2, 48000, 32);
    // The float format keeps pcm()'s 32-bit layout (block align 8, 384000 bytes per second) and
    // only changes the tag.
    floatFormat.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
    struct Case {
        const char* what;
        std::size_t driver;
        WAVEFORMATEX src, wanted;
        DWORD flags;
        MMRESULT result;
        WAVEFORMATEX suggestion;
    };
    const Case cases[] = {
        {"speed change: PCM to another rate", 0, pcm(2, 22050), pcm(2, 14700), kAllRestrictions,
         MMSYSERR_NOERROR, pcm(2, 14700)},
        {"PCM unrestricted gives itself", 0, pcm(1, 8000, 8), pcm(2, 44100), 0, MMSYSERR_NOERROR,
         pcm(1, 8000, 8)},
        {"PCM to three channels", 0, pcm(2, 8000), pcm(3, 8000), kAllRestrictions, ACMERR_NOTPOSSIBLE, {}},
        {"24-bit PCM unrestricted gives 16 bits", 0, pcm(2, 44100, 24), pcm(1, 8000), 0, MMSYSERR_NOERROR,
         pcm(2, 44100)},
        {"float gives PCM", 0, floatFormat, pcm(1, 8000), ACM_FORMATSUGGESTF_NCHANNELS, MMSYSERR_NOERROR,
         pcm(1, 48000)},
        {"PCM converter knows no IMA ADPCM",
         0,
         stereoIma.wfx,
         pcm(2, 22050),
         kTagAndChannels,
         ACMERR_NOTPOSSIBLE,
         {}},
        {"IMA ADPCM to its PCM", 1, stereoIma.wfx, pcm(2, 22050), kAllRestrictions, MMSYSERR_NOERROR,
         pcm(2, 22050)},
        {"IMA ADPCM tag and channels", 1, stereoIma.wfx, pcm(2, 8000), kTagAndChannels, MMSYSERR_NOERROR,
         pcm(2, 22050)},
        {"IMA ADPCM to mono", 1, stereoIma.wfx, pcm(1, 22050), kTagAndChannels, ACMERR_NOTPOSSIBLE, {}},
        {"no encoder for IMA ADPCM",
         1,
         pcm(2, 22050),
         stereoIma.wfx,
         ACM_FORMATSUGGESTF_WFORMATTAG,
         ACMERR_NOTPOSSIBLE,
         {}},
    };
    for (const Case& c : cases) {
        Driver driver(ids[c.driver]);
        // dst starts as the wanted format, because the restriction flags name which of its fields
        // the driver must keep.
        WAVEFORMATEX dst = c.wanted;
        EXPECT_EQ(acmFormatSuggest(driver.handle, &c.src, &dst, sizeof(dst), c.flags), c.result) << c.what;
        if (c.result == MMSYSERR_NOERROR) {
            // The whole structure is compared, so the block align, average bytes and cbSize of a
            // suggestion must equal what pcm() derives.
            EXPECT_EQ(std::memcmp(&dst, &c.suggestion, sizeof(dst)), 0) << c.what;
        }
    }
    WAVEFORMATEX dst{};
    const WAVEFORMATEX src = pcm(1, 8000);
    // A destination size of 16 bytes is refused as INVALPARAM.
    EXPECT_EQ(acmFormatSuggest(nullptr, &src, &dst, 16, 0), MMSYSERR_INVALPARAM);
    EXPECT_EQ(acmFormatSuggest(nullptr, &src, &dst, sizeof(dst), 0x1), MMSYSERR_INVALFLAG);
}

// The converter chain's search: the first listed driver that suggests the target under all four
// restrictions and knows the source tag converts the source.
TEST(Acm, DriverSearchFindsTheDriverForEachSource)
{
    const auto ids = enumDrivers();
    // Returns the index of the first matching driver, or -1 if none matches. Each Driver closes
    // its instance when the loop body ends, including on the early return.
    auto findDriver = [&](const WAVEFORMATEX& src, const WAVEFORMATEX& target) -> int {
        for (std::size_t i = 0; i < ids.size(); ++i) {
            Driver driver(ids[i]);
            WAVEFORMATEX suggestion = target;
            ACMFORMATTAGDETAILS details;
            details.dwFormatTag = src.wFormatTag;
            if (acmFormatSuggest(driver.handle, &src, &suggestion, sizeof(suggestion), kAllRestrictions) ==
                    MMSYSERR_NOERROR &&
                acmFormatTagDetails(driver.handle, &details, ACM_FORMATTAGDETAILSF_FORMATTAG) ==
                    MMSYSERR_NOERROR) {
                HACMSTREAM stream = nullptr;
                // The stream is opened with the target, not the suggestion. It is closed at once
                // so the Driver destructor can close an instance that is no longer busy.
                EXPECT_EQ(acmStreamOpen(&stream, driver.handle, &src, &target, nullptr, 0, 0, 0),
                          MMSYSERR_NOERROR);
                acmStreamClose(stream, 0);
                return int(i);
            }
        }
        return -1;
    };
    const auto stereoIma = ima(2, 22050, 1024);
    WAVEFORMATEX mp3 = pcm(2, 44100);
    mp3.wFormatTag = WAVE_FORMAT_MPEGLAYER3;
    EXPECT_EQ(findDriver(stereoIma.wfx, pcm(2, 22050)), 1);
    // Driver 0 matches first; the decoder at index 1 is never asked.
    EXPECT_EQ(findDriver(pcm(2, 22050), pcm(2, 14700)), 0);
    EXPECT_EQ(findDriver(pcm(1, 8000), pcm(1, 8000)), 0);
    // No listed driver knows the MP3 tag, so the search falls through to -1.
    EXPECT_EQ(findDriver(mp3, pcm(2, 44100)), -1);
}

TEST(Acm, StreamOpenOnADriverAndItsRefusals)
{
    const auto ids = enumDrivers();
    const WAVEFORMATEX from = pcm(2, 22050), to = pcm(2, 14700);
    const auto monoIma = ima(1, 8000, 256);
    Driver pcmDriver(ids[0]);
    Driver imaDriver(ids[1]);

    // With ACM_STREAMOPENF_QUERY and no stream pointer, the call only answers whether this driver
    // can convert.
    EXPECT_EQ(acmStreamOpen(nullptr, pcmDriver.handle, &from, &to, nullptr, 0, 0, ACM_STREAMOPENF_QUERY),
              MMSYSERR_NOERROR);
    EXPECT_EQ(acmStreamOpen(nullptr, imaDriver.handle, &from, &to, nullptr, 0, 0, ACM_STREAMOPENF_QUERY),
              ACMERR_NOTPOSSIBLE);
    // A null driver means any driver. No driver turns mono 8000 Hz IMA ADPCM into stereo 14700 Hz
    // PCM.
    EXPECT_EQ(acmStreamOpen(nullptr, nullptr, &monoIma.wfx, &to, nullptr, 0, 0, ACM_STREAMOPENF_QUERY),
              ACMERR_NOTPOSSIBLE);

    HACMSTREAM stream = nullptr;
    int filter = 0;
    // A non-null filter is refused as MMSYSERR_NOTSUPPORTED.
    EXPECT_EQ(acmStreamOpen(&stream, pcmDriver.handle, &from, &to, &filter, 0, 0, 0), MMSYSERR_NOTSUPPORTED);
    // A callback value of 1 with no callback flag in fdwOpen is refused as an invalid flag.
    EXPECT_EQ(acmStreamOpen(&stream, pcmDriver.handle, &from, &to, nullptr, 1, 0, 0), MMSYSERR_INVALFLAG);
    EXPECT_EQ(acmStreamOpen(&stream, pcmDriver.handle, &from, &to, nullptr, 0, 0, ACM_STREAMOPENF_ASYNC),
              MMSYSERR_INVALFLAG);
    EXPECT_EQ(acmStreamOpen(&stream, pcmDriver.handle, nullptr, &to, nullptr, 0, 0, 0), MMSYSERR_INVALPARAM);
    // None of the refused opens writes a handle.
    EXPECT_EQ(stream, nullptr);

    // A driver instance with an open stream is busy until the stream is closed.
    ASSERT_EQ(acmStreamOpen(&stream, pcmDriver.handle, &from, &to, nullptr, 0, 0, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(acmDriverClose(pcmDriver.handle, 0), ACMERR_BUSY);
    EXPECT_EQ(acmStreamClose(stream, 0), MMSYSERR_NOERROR);
    // After a close the handle is refused, so closing twice is an error, not a no-op.
    EXPECT_EQ(acmStreamClose(stream, 0), MMSYSERR_INVALHANDLE);
}

TEST(Acm, StaleAndForeignHandlesAreRefused)
{
    int foreign = 0;
    // The address of a local int was never issued by the manager, so every call must refuse it as
    // INVALHANDLE.
    auto* bogusDriver = reinterpret_cast<HACMDRIVER>(&foreign);
    auto* bogusStream = reinterpret_cast<HACMSTREAM>(&foreign);
    HACMDRIVER had = nullptr;
    EXPECT_EQ(acmDriverOpen(&had, reinterpret_cast<HACMDRIVERID>(&foreign), 0), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(acmDriverClose(bogusDriver, 0), MMSYSERR_INVALHANDLE);
    DWORD size = 0;
    EXPECT_EQ(acmStreamSize(bogusStream, 100, &size, ACM_STREAMSIZEF_SOURCE), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(acmStreamClose(bogusStream, 0), MMSYSERR_INVALHANDLE);
    WAVEFORMATEX dst{};
    const WAVEFORMATEX src = pcm(1, 8000);
    EXPECT_EQ(acmFormatSuggest(bogusDriver, &src, &dst, sizeof(dst), 0), MMSYSERR_INVALHANDLE);

    const auto ids = enumDrivers();
    ASSERT_EQ(acmDriverOpen(&had, ids[0], 0), MMSYSERR_NOERROR);
    EXPECT_EQ(acmDriverClose(had, 0), MMSYSERR_NOERROR);
    // A driver handle closed once is refused on a second close.
    EXPECT_EQ(acmDriverClose(had, 0), MMSYSERR_INVALHANDLE);
}

// A closed handle stays closed even when a new stream or instance takes the place of the old one in
// memory: closing through the stale handle must not reach the new one.
TEST(Acm, AStaleHandleNeverReachesItsSuccessor)
{
    const WAVEFORMATEX from = pcm(2, 22050), to = pcm(2, 14700);
    HACMSTREAM first = nullptr, second = nullptr;
    ASSERT_EQ(acmStreamOpen(&first, nullptr, &from, &to, nullptr, 0, 0, 0), MMSYSERR_NOERROR);
    ASSERT_EQ(acmStreamClose(first, 0), MMSYSERR_NOERROR);
    // Lets the next open reuse the stream's freed block. Even so, the new handle must compare
    // unequal to the old one.
    recycleFreedMemory();
    ASSERT_EQ(acmStreamOpen(&second, nullptr, &from, &to, nullptr, 0, 0, 0), MMSYSERR_NOERROR);
    EXPECT_NE(second, first);
    // The stale close must fail without touching the new stream, which still answers a size query
    // below.
    EXPECT_EQ(acmStreamClose(first, 0), MMSYSERR_INVALHANDLE);
    DWORD size = 0;
    EXPECT_EQ(acmStreamSize(second, 22050, &size, ACM_STREAMSIZEF_SOURCE), MMSYSERR_NOERROR);
    EXPECT_EQ(acmStreamClose(second, 0), MMSYSERR_NOERROR);

    const auto ids = enumDrivers();
    HACMDRIVER firstDriver = nullptr, secondDriver = nullptr;
    ASSERT_EQ(acmDriverOpen(&firstDriver, ids[0], 0), MMSYSERR_NOERROR);
    ASSERT_EQ(acmDriverClose(firstDriver, 0), MMSYSERR_NOERROR);
    recycleFreedMemory();
    ASSERT_EQ(acmDriverOpen(&secondDriver, ids[0], 0), MMSYSERR_NOERROR);
    EXPECT_NE(secondDriver, firstDriver);
    EXPECT_EQ(acmDriverClose(firstDriver, 0), MMSYSERR_INVALHANDLE);
    // After the stale close attempt, the new instance must still work.
    EXPECT_EQ(acmStreamOpen(nullptr, secondDriver, &from, &to, nullptr, 0, 0, ACM_STREAMOPENF_QUERY),
              MMSYSERR_NOERROR);
    EXPECT_EQ(acmDriverClose(secondDriver, 0), MMSYSERR_NOERROR);
}

TEST(Acm, SizeInWholeBlocksBothWays)
{
    // Mono with 256-byte blocks: (256 - 4) * 8 / 4 + 1 = 505 samples, which decode to 1010 bytes
    // of 16-bit PCM.
    const auto monoIma = ima(1, 8000, 256); // 505 samples per block
    Stream decode(monoIma.wfx, pcm(1, 8000));
    ASSERT_EQ(decode.result, MMSYSERR_NOERROR);
    struct Case {
        DWORD input, flags;
        MMRESULT result;
        DWORD output;
    };
    // Sizes count whole blocks only. 640 source bytes hold 2 blocks, giving 2020. 255 bytes hold
    // no block. A 2019-byte destination fits only 1 decoded block, so 256 source bytes. 1000 bytes
    // fits none. Flag value 7 is invalid.
    const Case cases[] = {{256, ACM_STREAMSIZEF_SOURCE, MMSYSERR_NOERROR, 1010},
                          {640, ACM_STREAMSIZEF_SOURCE, MMSYSERR_NOERROR, 2020},
                          {255, ACM_STREAMSIZEF_SOURCE, ACMERR_NOTPOSSIBLE, 0},
                          {2020, ACM_STREAMSIZEF_DESTINATION, MMSYSERR_NOERROR, 512},
                          {2019, ACM_STREAMSIZEF_DESTINATION, MMSYSERR_NOERROR, 256},
                          {1000, ACM_STREAMSIZEF_DESTINATION, ACMERR_NOTPOSSIBLE, 0},
                          {256, 7, MMSYSERR_INVALFLAG, 0}};
    for (const Case& c : cases) {
        // Starting at 99 shows that a failed size call writes 0.
        DWORD out = 99;
        EXPECT_EQ(acmStreamSize(decode.handle, c.input, &out, c.flags), c.result) << c.input;
        EXPECT_EQ(out, c.output) << c.input;
    }
    // The PCM converter's estimate holds what a block gives.
    Stream speed(pcm(2, 22050), pcm(2, 14700));
    DWORD out = 0;
    ASSERT_EQ(acmStreamSize(speed.handle, 22050, &out, ACM_STREAMSIZEF_SOURCE), MMSYSERR_NOERROR);
    // The estimate must be a multiple of 4, whole stereo 16-bit frames.
    EXPECT_EQ(out % 4, 0u);
    // 22050 bytes hold 5512 whole frames. Scaled by 2/3 that is 22048 * 2 / 3 = 14698 bytes, which
    // the estimate must reach.
    EXPECT_GE(out, 22050u / 4 * 4 * 2 / 3);
}

TEST(Acm, HeadersArePreparedBeforeAndUnpreparedAfter)
{
    Stream s(pcm(1, 8000), pcm(1, 8000));
    std::vector<BYTE> src(16, 1), dst(16), other(16);
    ACMSTREAMHEADER header;
    header.pbSrc = src.data();
    header.cbSrcLength = 16;
    header.pbDst = dst.data();
    header.cbDstLength = 16;
    // Converting or unpreparing before prepare both give ACMERR_UNPREPARED.
    EXPECT_EQ(acmStreamConvert(s.handle, &header, 0), ACMERR_UNPREPARED);
    EXPECT_EQ(acmStreamUnprepareHeader(s.handle, &header, 0), ACMERR_UNPREPARED);
    ASSERT_EQ(acmStreamPrepareHeader(s.handle, &header, 0), MMSYSERR_NOERROR);
    EXPECT_TRUE(header.fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED);
    // The header is already prepared, so the failure comes only from the unknown flag bit.
    EXPECT_EQ(acmStreamConvert(s.handle, &header, 0x1000), MMSYSERR_INVALFLAG);

    // A shorter source is fine; a larger one or another buffer is not what was prepared.
    header.cbSrcLength = 6;
    // 6 bytes are 3 mono 16-bit samples. The conversion is same-format, so all 6 bytes are used
    // and 6 are written.
    ASSERT_EQ(acmStreamConvert(s.handle, &header, ACM_STREAMCONVERTF_BLOCKALIGN), MMSYSERR_NOERROR);
    EXPECT_EQ(header.cbSrcLengthUsed, 6u);
    EXPECT_EQ(header.cbDstLengthUsed, 6u);
    EXPECT_TRUE(header.fdwStatus & ACMSTREAMHEADER_STATUSF_DONE);
    // The source length may shrink below the prepared 16 bytes but not grow past them.
    header.cbSrcLength = 17;
    EXPECT_EQ(acmStreamConvert(s.handle, &header, 0), MMSYSERR_INVALPARAM);
    header.cbSrcLength = 16;
    header.pbDst = other.data();
    EXPECT_EQ(acmStreamConvert(s.handle, &header, 0), MMSYSERR_INVALPARAM);
    // Unpreparing with a destination other than the prepared one is also refused. The original
    // pointer is restored below so unprepare can succeed.
    EXPECT_EQ(acmStreamUnprepareHeader(s.handle, &header, 0), MMSYSERR_INVALPARAM);
    header.pbDst = dst.data();
    EXPECT_EQ(acmStreamUnprepareHeader(s.handle, &header, 0), MMSYSERR_NOERROR);
    EXPECT_FALSE(header.fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED);

    ACMSTREAMHEADER small;
    small.cbStruct = 8;
    small.pbSrc = src.data();
    small.pbDst = dst.data();
    // A cbStruct of 8 is too small for the header, so prepare refuses it.
    EXPECT_EQ(acmStreamPrepareHeader(s.handle, &small, 0), MMSYSERR_INVALPARAM);
}

} // namespace
