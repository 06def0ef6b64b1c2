// The wave output device: open failures, writes, the start-after count, reset and its gate, volume and
// the rate probes, over the null and fault backends with a thread that hands the buffers back like the
// player's.
#include "player/tests/player_test_support.h"

using namespace player_test;

namespace {

class WaveOutDevice : public PlayerEngineTest {
protected:
    std::unique_ptr<CWaveOutDevice> open(const char* device, LONG startAfter = 0, DWORD rate = 8000)
    {
        platform::setWaveOutDeviceName(device);
        auto d = CWaveOutDevice::Open(done.function(), pcm16(rate, 1), startAfter);
        done.attach(d.get());
        return d;
    }
    // Writes a buffer of `frames` frames whose record is its position; it begins at `start`.
    MMRESULT write(CWaveOutDevice& d, std::size_t frames, LONG position, bool withPosition = true,
                   LONG start = -1)
    {
        VYKBUFFER b = taskBuffer(std::vector<short>(frames, 1000));
        const MMRESULT r = d.Write(&b, reinterpret_cast<void*>(std::intptr_t(position)),
                                   withPosition ? position : -1, start);
        if (r == MMSYSERR_NOERROR) {
            EXPECT_EQ(b.pBuffer, nullptr); // the data went to the device
        }
        CoTaskMemFree(b.pBuffer);
        return r;
    }

    HandBackThread done;
};

TEST_F(WaveOutDevice, OpenFailuresLeaveNoDeviceAndTheirCode)
{
    platform::setWaveOutDeviceName("fault");
    for (MMRESULT code : {MMSYSERR_ALLOCATED, MMSYSERR_NODRIVER, WAVERR_BADFORMAT}) {
        platform::waveOutFaults().openResult = code;
        EXPECT_EQ(CWaveOutDevice::Open(done.function(), pcm16(8000, 2), 0), nullptr);
        EXPECT_EQ(CWaveOutDevice::GetLastOpenError(), code);
    }
    platform::waveOutFaults().openResult = MMSYSERR_NOERROR;
    WAVEFORMATEX bad = pcm16(8000, 2);
    bad.wFormatTag = 2;
    EXPECT_EQ(CWaveOutDevice::Open(done.function(), bad, 0), nullptr);
    EXPECT_EQ(CWaveOutDevice::GetLastOpenError(), WAVERR_BADFORMAT);
    EXPECT_NE(CWaveOutDevice::Open(done.function(), pcm16(8000, 2), 0), nullptr);
    EXPECT_EQ(CWaveOutDevice::GetLastOpenError(), MMSYSERR_NOERROR);
    EXPECT_EQ(CWaveOutDevice::WaveOutErrorText(MMSYSERR_ALLOCATED),
              "The audio device is already in use by another program.");
}

TEST_F(WaveOutDevice, BuffersComeBackInOrderAndTheLastOneOpensTheWayToZero)
{
    auto d = open("null");
    ASSERT_TRUE(d);
    for (LONG p = 0; p < 5; ++p)
        ASSERT_EQ(write(*d, 200, p * 25), MMSYSERR_NOERROR);
    EXPECT_EQ(done.waitDone(5), (std::vector<LONG>{0, 25, 50, 75, 100}));
    EXPECT_EQ(d->GetOutstanding(), 0);
    EXPECT_EQ(d->GetCurrentPosition(), 100);
}

TEST_F(WaveOutDevice, EmptyOrMissingBufferQueuesNothing)
{
    auto d = open("fault");
    ASSERT_TRUE(d);
    VYKBUFFER empty;
    EXPECT_EQ(d->Write(&empty, nullptr), MMSYSERR_NOERROR);
    EXPECT_EQ(d->Write(nullptr, nullptr), MMSYSERR_NOERROR);
    EXPECT_EQ(d->GetOutstanding(), 0);
}

TEST_F(WaveOutDevice, StartAfterCountKeepsTheDeviceSilentUntilItIsReached)
{
    auto d = open("fault", 4);
    ASSERT_TRUE(d);
    for (LONG p = 0; p < 3; ++p)
        ASSERT_EQ(write(*d, 100, p), MMSYSERR_NOERROR);
    EXPECT_EQ(d->GetOutstanding(), 3);
    EXPECT_TRUE(platform::waveOutFaults().heard().empty());
    ASSERT_EQ(write(*d, 100, 3), MMSYSERR_NOERROR);
    EXPECT_EQ(done.waitDone(4), (std::vector<LONG>{0, 1, 2, 3}));
    EXPECT_EQ(platform::waveOutFaults().heard().size(), 800u);
}

TEST_F(WaveOutDevice, StartPlaysFewerBuffersThanTheStartAfterCount)
{
    // Near the end of the audio fewer buffers than the count arrive; the player starts the device.
    auto d = open("fault", 10);
    ASSERT_TRUE(d);
    ASSERT_EQ(write(*d, 100, 0), MMSYSERR_NOERROR);
    ASSERT_EQ(write(*d, 100, 1), MMSYSERR_NOERROR);
    EXPECT_TRUE(platform::waveOutFaults().heard().empty());
    EXPECT_EQ(d->Start(), MMSYSERR_NOERROR);
    EXPECT_EQ(done.waitDone(2), (std::vector<LONG>{0, 1}));
    EXPECT_EQ(d->Start(), MMSYSERR_NOERROR); // already started: nothing to do
}

// Until a buffer is heard play stands where the first buffer written since the open or the last reset
// begins; the later buffers' starts do not move it.
TEST_F(WaveOutDevice, StartPositionIsWhereTheFirstBufferSinceOpenOrResetBegins)
{
    auto d = open("fault", 10); // waits for 10 buffers: nothing is heard
    ASSERT_TRUE(d);
    EXPECT_EQ(d->GetStartPosition(), -1);
    for (LONG p = 0; p < 3; ++p)
        ASSERT_EQ(write(*d, 100, 1025 + p * 25, true, 1000 + p * 25), MMSYSERR_NOERROR);
    EXPECT_EQ(d->GetStartPosition(), 1000);
    EXPECT_EQ(d->GetCurrentPosition(), -1);
    ASSERT_EQ(d->Reset(), MMSYSERR_NOERROR);
    EXPECT_EQ(done.waitDone(3), (std::vector<LONG>{1025, 1050, 1075}));
    EXPECT_EQ(d->GetStartPosition(), -1);
    ASSERT_EQ(write(*d, 100, 2025, true, 2000), MMSYSERR_NOERROR);
    ASSERT_EQ(write(*d, 100, 2050, true, 2025), MMSYSERR_NOERROR);
    EXPECT_EQ(d->GetStartPosition(), 2000);
}

TEST_F(WaveOutDevice, ResetReportsWherePlayHadGot)
{
    struct Case {
        const char* what;
        bool positions;  // the player gives each buffer's position
        LONG heardFirst; // a buffer came back before the reset (its position), or -1
        LONG expected;   // where a reset at once after the writes reports
        bool playsOn;    // the first 10 s buffer plays from its write: the place moves on inside it
    } cases[] = {
        {"nothing came back", false, -1, -1, false},
        {"nothing came back, positions known", true, -1, 1000, false},
        {"a buffer came back", true, 750, 750, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto d = open("null");
        ASSERT_TRUE(d);
        if (c.heardFirst >= 0) {
            const std::size_t earlier = done.done().size();
            ASSERT_EQ(write(*d, 8, c.heardFirst), MMSYSERR_NOERROR);
            ASSERT_EQ(done.waitDone(earlier + 1).size(), earlier + 1);
        }
        const std::size_t before = done.done().size();
        const auto written = std::chrono::steady_clock::now();
        for (LONG p = 1000; p < 1750; p += 250)
            ASSERT_EQ(write(*d, 80000, p, c.positions), MMSYSERR_NOERROR); // 10 s each
        LONG position = 12345;
        EXPECT_EQ(d->Reset(&position), MMSYSERR_NOERROR);
        if (c.playsOn) {
            // The device played the buffer from 750 to 1000 in real time until the reset: one step per 40 ms.
            const auto played = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - written);
            EXPECT_GE(position, c.expected);
            EXPECT_LE(position, c.expected + LONG(played.count() / 40) + 1);
        } else {
            EXPECT_EQ(position, c.expected);
        }
        EXPECT_EQ(d->GetOutstanding(), 0); // reset waited for every buffer
        EXPECT_EQ(done.waitDone(before + 3).size(), before + 3);
        EXPECT_EQ(d->GetCurrentPosition(), -1); // buffers handed back by the reset moved nothing
    }
}

// Buffers the device played to their end while the done function had not yet taken them back (a busy
// machine): a reset then reports the end of the last of them, not the last one taken back, or play would
// resume before them and repeat what was heard.
TEST_F(WaveOutDevice, ResetCountsBuffersPlayedButNotYetTakenBack)
{
    auto d = open("fault");
    ASSERT_TRUE(d);
    ASSERT_EQ(write(*d, 100, 500), MMSYSERR_NOERROR);
    ASSERT_EQ(done.waitDone(1).size(), 1u);
    ASSERT_EQ(d->GetCurrentPosition(), 500);
    done.clearReceived();
    done.hold = true; // the done function stops at the next buffer it takes
    ASSERT_EQ(write(*d, 100, 1000), MMSYSERR_NOERROR);
    ASSERT_EQ(write(*d, 100, 2000), MMSYSERR_NOERROR); // both heard at once
    ASSERT_TRUE(done.waitReceived());
    LONG position = 0;
    std::thread reset([&] { EXPECT_EQ(d->Reset(&position), MMSYSERR_NOERROR); });
    // The reset has taken its place once it cleared the last place taken back; then it waits for the buffers.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (d->GetCurrentPosition() != -1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_EQ(d->GetCurrentPosition(), -1);
    done.release();
    reset.join();
    EXPECT_EQ(position, 2000);
    EXPECT_EQ(d->GetOutstanding(), 0);
}

TEST_F(WaveOutDevice, SecondResetBeforeAnyBufferCameBackKeepsTheUnheardAudio)
{
    // A flush seeks the source back to the reported position; a second flush before anything was heard
    // must report the same place again, not "nothing played" (which would skip the queued audio).
    auto d = open("null");
    ASSERT_TRUE(d);
    ASSERT_EQ(write(*d, 8, 250), MMSYSERR_NOERROR);
    ASSERT_EQ(done.waitDone(1).size(), 1u);
    ASSERT_EQ(write(*d, 80000, 500), MMSYSERR_NOERROR);
    LONG position = 0;
    ASSERT_EQ(d->Reset(&position), MMSYSERR_NOERROR);
    EXPECT_EQ(position, 250);
    for (LONG p : {250, 500})
        ASSERT_EQ(write(*d, 80000, p), MMSYSERR_NOERROR);
    ASSERT_EQ(d->Reset(&position), MMSYSERR_NOERROR);
    EXPECT_EQ(position, 250);
    ASSERT_EQ(d->Reset(&position), MMSYSERR_NOERROR); // nothing queued, nothing heard
    EXPECT_EQ(position, -1);
}

TEST_F(WaveOutDevice, ResetWhileAnotherResetWaitsIsBusy)
{
    auto d = open("null");
    ASSERT_TRUE(d);
    done.hold = true;
    for (LONG p : {0, 250})
        ASSERT_EQ(write(*d, 80000, p), MMSYSERR_NOERROR);
    MMRESULT first = 1;
    LONG firstPosition = 0;
    auto resetter = platform::Thread::start([&] {
        first = d->Reset(&firstPosition);
        return DWORD(0);
    });
    ASSERT_TRUE(done.waitReceived()); // the first reset has handed the buffers back and waits
    LONG position = 0;
    EXPECT_EQ(d->Reset(&position), WAVEOUT_RESET_BUSY);
    EXPECT_EQ(position, -1);
    EXPECT_FALSE(d->SetCurrentPosition(250));
    done.hold = false;
    done.release();
    ASSERT_EQ(platform::waitForSingle(*resetter, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(first, MMSYSERR_NOERROR);
    EXPECT_EQ(firstPosition, 0);
    EXPECT_EQ(d->GetOutstanding(), 0);
    EXPECT_TRUE(d->SetCurrentPosition(250));
}

// A failed reset loses the device: its code comes back, but only once the queued buffer is back too (none
// is left to leak), and later writes fail rather than wait at the gate.
TEST_F(WaveOutDevice, FailedResetHandsTheBuffersBackAndLosesTheDevice)
{
    platform::waveOutFaults().paced = true; // the buffer stays queued
    auto d = open("fault");
    ASSERT_TRUE(d);
    ASSERT_EQ(write(*d, 80000, 7), MMSYSERR_NOERROR);
    platform::waveOutFaults().dropResult = MMSYSERR_ERROR;
    LONG position = 0;
    EXPECT_EQ(d->Reset(&position), MMSYSERR_ERROR);
    EXPECT_EQ(position, 7);
    EXPECT_EQ(d->GetOutstanding(), 0);
    EXPECT_EQ(write(*d, 100, 8), MMSYSERR_ERROR);
}

// A reset inside the done function (the player's, once the range end was passed) cannot wait for the
// buffers: only that call takes them back, after the reset returns, and the last of them opens the gate.
TEST_F(WaveOutDevice, ResetInsideTheDoneFunctionDoesNotWaitForTheBuffers)
{
    struct Case {
        const char* what;
        std::vector<LONG> behind; // positions of 10 s buffers queued behind the one coming back
    } cases[] = {
        {"nothing else outstanding", {}},
        {"buffers queued behind it", {250, 500}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto d = open("null");
        ASSERT_TRUE(d);
        const std::size_t before = done.done().size();
        done.handingBack = false; // all written before the first comes back
        ASSERT_EQ(write(*d, 8, 0), MMSYSERR_NOERROR);
        for (LONG p : c.behind)
            ASSERT_EQ(write(*d, 80000, p), MMSYSERR_NOERROR);
        MMRESULT r = 1;
        LONG outstanding = -1;
        done.runInside([&] {
            r = d->Reset();
            outstanding = d->GetOutstanding();
        });
        done.handingBack = true;
        const std::size_t count = 1 + c.behind.size();
        EXPECT_EQ(done.waitDone(before + count).size(), before + count);
        EXPECT_EQ(r, MMSYSERR_NOERROR);
        EXPECT_EQ(outstanding, LONG(count)); // none had come back when the reset returned
        EXPECT_EQ(d->GetOutstanding(), 0);
        EXPECT_TRUE(d->SetCurrentPosition(5)); // the gate is open again
        ASSERT_EQ(write(*d, 100, 1), MMSYSERR_NOERROR);
        EXPECT_EQ(done.waitDone(before + count + 1).back(), 1);
    }
}

TEST_F(WaveOutDevice, VanishedDeviceGivesBackEveryBufferAndRefusesTheNext)
{
    for (MMRESULT failure : {MMSYSERR_NODRIVER, MMSYSERR_ERROR}) {
        SCOPED_TRACE(failure);
        platform::waveOutFaults().clear();
        platform::waveOutFaults().failAfterBytes = 300;
        platform::waveOutFaults().failResult = failure;
        const std::size_t before = done.done().size();
        auto d = open("fault", 3);
        ASSERT_TRUE(d);
        for (LONG p = 0; p < 3; ++p)
            ASSERT_EQ(write(*d, 100, p), MMSYSERR_NOERROR);
        EXPECT_EQ(done.waitDone(before + 3).size(), before + 3);
        VYKBUFFER b = taskBuffer(std::vector<short>(100, 1));
        EXPECT_EQ(d->Write(&b, nullptr), failure);
        EXPECT_NE(b.pBuffer, nullptr); // stays with the caller
        CoTaskMemFree(b.pBuffer);
        EXPECT_EQ(d->GetOutstanding(), 0);
        LONG position = 0;
        EXPECT_EQ(d->Reset(&position), MMSYSERR_NOERROR);
    }
}

// A device that fails inside a buffer reports where it stopped: the buffer counts up to that place,
// interpolated from the position of the buffer before it (unknown for the first one after opening).
TEST_F(WaveOutDevice, FailingInsideABufferReportsThePlaceReached)
{
    struct Case {
        const char* what;
        long long heardBytes;       // of 16-bit mono: two buffers of 100 frames, at positions 1000 and 2000
        std::vector<LONG> expected; // HeardPosition of each buffer as it came back
    } cases[] = {
        {"both whole", 400, {1000, 2000}},
        {"half the second", 300, {1000, 1500}},
        {"the first whole, none of the second", 200, {1000, -1}},
        {"inside the first, whose start is unknown", 100, {-1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::waveOutFaults().clear();
        platform::waveOutFaults().failAfterBytes = c.heardBytes;
        const std::size_t before = done.done().size();
        auto d = open("fault", 2);
        ASSERT_TRUE(d);
        ASSERT_EQ(write(*d, 100, 1000), MMSYSERR_NOERROR);
        ASSERT_EQ(write(*d, 100, 2000), MMSYSERR_NOERROR);
        ASSERT_EQ(done.waitDone(before + 2).size(), before + 2);
        const std::vector<LONG> heard = done.heard();
        EXPECT_EQ(std::vector<LONG>(heard.begin() + std::ptrdiff_t(before), heard.end()), c.expected);
    }
}

TEST_F(WaveOutDevice, ReleaseLetsTheBuffersOnTheDevicePlayOut)
{
    platform::waveOutFaults().paced = true;
    auto d = open("fault");
    ASSERT_TRUE(d);
    for (LONG p = 0; p < 3; ++p)
        ASSERT_EQ(write(*d, 400, p), MMSYSERR_NOERROR); // 50 ms each
    d.reset();
    EXPECT_EQ(done.waitDone(3), (std::vector<LONG>{0, 1, 2}));
    EXPECT_EQ(platform::waveOutFaults().heard().size(), 3u * 400 * 2); // heard, not dropped
}

TEST_F(WaveOutDevice, VolumeGoesToBothChannels)
{
    auto d = open("fault");
    ASSERT_TRUE(d);
    const struct {
        int volume;
        DWORD expected;
    } cases[] = {{128, 0x80008000}, {255, 0xFF00FF00}, {0, 0}, {256 + 128, 0x80008000}};
    for (const auto& c : cases) {
        EXPECT_EQ(d->SetVolume(c.volume), MMSYSERR_NOERROR);
        DWORD v = 1;
        waveOutGetVolume(d->handle(), &v);
        EXPECT_EQ(v, c.expected) << c.volume;
    }
}

TEST_F(WaveOutDevice, BestRateFollowsTheStandardFormats)
{
    platform::setWaveOutDeviceName("fault");
    const struct {
        DWORD formats;
        MMRESULT capsResult;
        DWORD expected;
    } cases[] = {
        {0xFFF, 0, 44100},
        {WAVE_FORMAT_4M08, 0, 44100},
        {WAVE_FORMAT_2S16, 0, 22050},
        {WAVE_FORMAT_1M08 | WAVE_FORMAT_1S16, 0, 11025},
        {0, 0, 0},
        {0xFFF, MMSYSERR_ALLOCATED, 0},
    };
    for (const auto& c : cases) {
        platform::waveOutFaults().formats = c.formats;
        platform::waveOutFaults().formatsResult = c.capsResult;
        EXPECT_EQ(CWaveOutDevice::BestRateOfDevice(0), c.expected) << c.formats;
        EXPECT_EQ(CWaveOutDevice::BestRateOfAllDevices(), c.expected) << c.formats;
    }
    platform::waveOutFaults().formats = WAVE_FORMAT_2M16;
    platform::waveOutFaults().formatsResult = MMSYSERR_NOERROR;
    auto d = CWaveOutDevice::Open(done.function(), pcm16(8000, 1), 0);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->GetBestRate(), 22050u);
    platform::waveOutFaults().deviceCount = 0;
    EXPECT_EQ(CWaveOutDevice::BestRateOfAllDevices(), 0u);
}

} // namespace
