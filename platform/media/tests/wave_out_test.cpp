// Wave output over the null, file and fault backends: opening, done messages in order, pause, reset,
// close, volume, failures of the device, capabilities and texts.
#include "platform/media/tests/wave_out_test_support.h"

#include <QFile>
#include <QTemporaryDir>

using namespace wave_out_test;

namespace {

// Fixture for the tests on plain streams. It adds only the capture helper; the device name, the
// fault backend and this thread's message queue are set up and put back by WaveOutTest, and
// `thread_` is the id that CALLBACK_THREAD streams post to.
class WaveOut : public WaveOutTest {
protected:
    // Writes buffers of different lengths (one empty) to a WAV capture of the given kind and checks the
    // done messages and the file.
    void captureInOrder(const char* kind);
};

TEST_F(WaveOut, OpenChecksDeviceFormatAndFlags)
{
    // With the fault backend, each case's `openResult` decides what the device itself answers. The
    // mapper and device 0 reach it, and device 1 does not exist.
    platform::setWaveOutDeviceName("fault");
    const WAVEFORMATEX good = pcmFormat(8000, 2);
    WAVEFORMATEX adpcm = good;
    // Each variant below keeps every field of `good` except the one it breaks, so each refusal is
    // pinned to that one field.
    adpcm.wFormatTag = WAVE_FORMAT_IMA_ADPCM;
    WAVEFORMATEX surround = pcmFormat(8000, 6);
    WAVEFORMATEX bits24 = pcmFormat(8000, 2, 24);
    WAVEFORMATEX badAlign = good;
    // Two channels of 16 bits need a block of 4 bytes, so 3 does not match the rest of the format.
    badAlign.nBlockAlign = 3;
    struct Case {
        const char* what;
        UINT device;
        const WAVEFORMATEX* format;
        DWORD flags;
        // Zero lets the device open. Any other code is what the fault device returns, and the last
        // three cases expect the stream to pass it through unchanged.
        MMRESULT openResult; // of the fault device
        MMRESULT expected;
    } cases[] = {
        {"mapper", WAVE_MAPPER, &good, CALLBACK_THREAD, 0, MMSYSERR_NOERROR},
        {"device 0", 0, &good, CALLBACK_NULL, 0, MMSYSERR_NOERROR},
        {"device 1", 1, &good, CALLBACK_THREAD, 0, MMSYSERR_BADDEVICEID},
        {"not PCM", WAVE_MAPPER, &adpcm, CALLBACK_THREAD, 0, WAVERR_BADFORMAT},
        {"six channels", WAVE_MAPPER, &surround, CALLBACK_THREAD, 0, WAVERR_BADFORMAT},
        {"24 bits", WAVE_MAPPER, &bits24, CALLBACK_THREAD, 0, WAVERR_BADFORMAT},
        {"block align", WAVE_MAPPER, &badAlign, CALLBACK_THREAD, 0, WAVERR_BADFORMAT},
        {"event callback", WAVE_MAPPER, &good, 0x00050000, 0, MMSYSERR_INVALFLAG},
        {"busy", WAVE_MAPPER, &good, CALLBACK_THREAD, MMSYSERR_ALLOCATED, MMSYSERR_ALLOCATED},
        {"missing", WAVE_MAPPER, &good, CALLBACK_THREAD, MMSYSERR_NODRIVER, MMSYSERR_NODRIVER},
        {"refuses format", WAVE_MAPPER, &good, CALLBACK_THREAD, WAVERR_BADFORMAT, WAVERR_BADFORMAT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set before every open, because the fault settings outlive each case and would otherwise
        // carry the previous answer forward.
        platform::waveOutFaults().openResult = c.openResult;
        HWAVEOUT hwo = nullptr;
        EXPECT_EQ(waveOutOpen(&hwo, c.device, c.format, thread_, 0, c.flags), c.expected);
        // Only a successful open yields a handle to close; failed cases leave `hwo` unused.
        if (c.expected == MMSYSERR_NOERROR) {
            ASSERT_NE(hwo, nullptr);
            EXPECT_EQ(waveOutClose(hwo), MMSYSERR_NOERROR);
        }
        // A query opens nothing and answers the same.
        EXPECT_EQ(
            waveOutOpen(nullptr, c.device, c.format, 0, 0, (c.flags & ~CALLBACK_THREAD) | WAVE_FORMAT_QUERY),
            c.expected);
    }
}

// Messages go to `thread_`, which is this test thread, so they are read here by polling its queue.
TEST_F(WaveOut, OpenAndCloseArePostedToTheCallbackThread)
{
    platform::setWaveOutDeviceName("null");
    const WAVEFORMATEX f = pcmFormat(8000, 1);
    HWAVEOUT hwo = nullptr;
    ASSERT_EQ(waveOutOpen(&hwo, WAVE_MAPPER, &f, thread_, 0, CALLBACK_THREAD), MMSYSERR_NOERROR);
    const auto opened = waitMessages(MM_WOM_OPEN, 1);
    ASSERT_EQ(opened.size(), 1u);
    // The open message carries the new handle in wParam, which ties the message to this stream.
    EXPECT_EQ(opened[0].wParam, WPARAM(hwo));
    ASSERT_EQ(waveOutClose(hwo), MMSYSERR_NOERROR);
    EXPECT_EQ(waitMessages(MM_WOM_CLOSE, 1).size(), 1u);
    // A closed handle is no longer known, so a second close is refused rather than repeated.
    EXPECT_EQ(waveOutClose(hwo), MMSYSERR_INVALHANDLE);
}

TEST_F(WaveOut, FileCaptureHoldsTheBuffersInWriteOrderAndDoneMessagesFollowThatOrder)
{
    // Each kind is a prefix that captureInOrder joins to a file path. Both must produce the same
    // file and the same order of done messages.
    for (const char* kind : {"file-fast:", "file:"}) {
        SCOPED_TRACE(kind);
        captureInOrder(kind);
    }
}

void WaveOut::captureInOrder(const char* kind)
{
    // The directory, and the capture in it, is removed when this function returns, so each kind
    // writes into its own fresh directory.
    QTemporaryDir dir;
    const QString path = dir.filePath("capture.wav");
    platform::setWaveOutDeviceName(kind + path.toStdString());
    // Stereo at 11025 Hz, so one frame is 4 bytes and the header must record 11025 as the rate.
    const WAVEFORMATEX f = pcmFormat(11025, 2);
    HWAVEOUT hwo = nullptr;
    ASSERT_EQ(waveOutOpen(&hwo, WAVE_MAPPER, &f, thread_, 0, CALLBACK_THREAD), MMSYSERR_NOERROR);
    std::vector<std::unique_ptr<Buffer>> buffers;
    std::vector<SHORT> all;
    for (int i = 0; i < 6; ++i) {
        // Buffers of different lengths, one empty.
        const std::size_t frames = i == 3 ? 0 : 100 + 37 * i;
        // Starting each tone at the count of frames written so far makes the six buffers one
        // continuous wave, so `all` is exactly what the file should hold.
        buffers.push_back(std::make_unique<Buffer>(tone(frames, 2, 440, 11025, all.size() / 2)));
        all.insert(all.end(), buffers.back()->samples.begin(), buffers.back()->samples.end());
        ASSERT_EQ(waveOutPrepareHeader(hwo, &buffers.back()->header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        ASSERT_EQ(waveOutWrite(hwo, &buffers.back()->header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    }
    const auto done = waitMessages(MM_WOM_DONE, buffers.size());
    ASSERT_EQ(done.size(), buffers.size());
    for (std::size_t i = 0; i < done.size(); ++i) {
        // The i-th done message must carry the i-th written header, including the empty one
        // between longer buffers.
        EXPECT_EQ(done[i].lParam, LPARAM(&buffers[i]->header)) << i;
        EXPECT_EQ(done[i].wParam, WPARAM(hwo));
        // A finished header is marked done and still prepared, and is no longer in the queue,
        // which is what lets it be unprepared next.
        EXPECT_EQ(buffers[i]->header.dwFlags & (WHDR_DONE | WHDR_INQUEUE | WHDR_PREPARED),
                  WHDR_DONE | WHDR_PREPARED);
        EXPECT_EQ(waveOutUnprepareHeader(hwo, &buffers[i]->header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    }
    MMTIME t{TIME_SAMPLES};
    ASSERT_EQ(waveOutGetPosition(hwo, &t, sizeof t), MMSYSERR_NOERROR);
    // TIME_SAMPLES counts frames, so after everything has played the position is 1888 / 2 = 944.
    EXPECT_EQ(t.value, all.size() / 2);
    ASSERT_EQ(waveOutClose(hwo), MMSYSERR_NOERROR);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The 44-byte header plus 1888 samples of 2 bytes gives 3820 bytes. Anything extra or missing
    // in the data shows up here.
    ASSERT_EQ(std::size_t(bytes.size()), 44 + all.size() * 2);
    EXPECT_EQ(bytes.left(4), "RIFF");
    EXPECT_EQ(bytes.mid(36, 4), "data");
    DWORD rate = 0;
    // In a canonical 44-byte WAV header the sample rate sits at byte offset 24.
    std::memcpy(&rate, bytes.constData() + 24, 4);
    EXPECT_EQ(rate, 11025u);
    EXPECT_EQ(std::memcmp(bytes.constData() + 44, all.data(), all.size() * 2), 0);
}

TEST_F(WaveOut, NullDeviceIsPacedByTheClock)
{
    platform::setWaveOutDeviceName("null");
    const WAVEFORMATEX f = pcmFormat(8000, 1);
    HWAVEOUT hwo = nullptr;
    ASSERT_EQ(waveOutOpen(&hwo, WAVE_MAPPER, &f, thread_, 0, CALLBACK_THREAD), MMSYSERR_NOERROR);
    std::vector<std::unique_ptr<Buffer>> buffers;
    const ULONGLONG start = platform::tickCount64();
    for (int i = 0; i < 4; ++i) {
        // 400 frames at 8000 Hz last 50 ms, so the four buffers take 200 ms of playback.
        buffers.push_back(std::make_unique<Buffer>(tone(400, 1, 300, 8000))); // 50 ms each
        waveOutPrepareHeader(hwo, &buffers.back()->header, sizeof(WAVEHDR));
        ASSERT_EQ(waveOutWrite(hwo, &buffers.back()->header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    }
    const auto first = waitMessages(MM_WOM_DONE, 1);
    ASSERT_EQ(first.size(), 1u);
    // 45 and, below, 195 leave 5 ms of slack under 50 and 200 ms for tick granularity. A device
    // that finished early would fall below them.
    EXPECT_GE(platform::tickCount64() - start, 45u);
    const auto rest = waitMessages(MM_WOM_DONE, 3);
    ASSERT_EQ(rest.size(), 3u);
    EXPECT_GE(platform::tickCount64() - start, 195u);
    EXPECT_EQ(rest.back().lParam, LPARAM(&buffers.back()->header));
    EXPECT_EQ(waveOutClose(hwo), MMSYSERR_NOERROR);
}

TEST_F(WaveOut, PauseHoldsWrittenBuffersUntilRestart)
{
    platform::setWaveOutDeviceName("fault");
    const WAVEFORMATEX f = pcmFormat(8000, 1);
    HWAVEOUT hwo = nullptr;
    ASSERT_EQ(waveOutOpen(&hwo, WAVE_MAPPER, &f, thread_, 0, CALLBACK_THREAD), MMSYSERR_NOERROR);
    // Paused before anything is written, so both buffers stay queued and nothing reaches the
    // device.
    ASSERT_EQ(waveOutPause(hwo), MMSYSERR_NOERROR);
    // `b` starts at sample 80, so it continues `a`'s wave.
    Buffer a(tone(80, 1, 500, 8000)), b(tone(80, 1, 500, 8000, 80));
    for (Buffer* x : {&a, &b}) {
        waveOutPrepareHeader(hwo, &x->header, sizeof(WAVEHDR));
        ASSERT_EQ(waveOutWrite(hwo, &x->header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    }
    MMTIME t{TIME_BYTES};
    waveOutGetPosition(hwo, &t, sizeof t);
    EXPECT_EQ(t.value, 0u);
    EXPECT_TRUE(platform::waveOutFaults().heard().empty());
    // While buffers are queued, close and unprepare are both refused, and a header already in the
    // queue cannot be written a second time.
    EXPECT_EQ(waveOutClose(hwo), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveOutUnprepareHeader(hwo, &a.header, sizeof(WAVEHDR)), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveOutWrite(hwo, &a.header, sizeof(WAVEHDR)), MMSYSERR_INVALPARAM); // already queued

    ASSERT_EQ(waveOutRestart(hwo), MMSYSERR_NOERROR);
    const auto done = waitMessages(MM_WOM_DONE, 2);
    ASSERT_EQ(done.size(), 2u);
    EXPECT_EQ(done[0].lParam, LPARAM(&a.header));
    EXPECT_EQ(done[1].lParam, LPARAM(&b.header));
    // Two buffers of 80 mono 16-bit frames are 2 × 80 × 2 = 320 bytes, the whole of both.
    EXPECT_EQ(platform::waveOutFaults().heard().size(), 320u);
    EXPECT_EQ(waveOutClose(hwo), MMSYSERR_NOERROR);
}

TEST_F(WaveOut, ResetHandsQueuedBuffersBackInOrderAndRewindsThePosition)
{
    platform::setWaveOutDeviceName("null");
    const WAVEFORMATEX f = pcmFormat(8000, 1);
    HWAVEOUT hwo = nullptr;
    ASSERT_EQ(waveOutOpen(&hwo, WAVE_MAPPER, &f, thread_, 0, CALLBACK_THREAD), MMSYSERR_NOERROR);
    std::vector<std::unique_ptr<Buffer>> buffers;
    for (int i = 0; i < 3; ++i) {
        // 80000 frames are 10 s each, far longer than the test runs, so all three are still queued
        // when the reset comes.
        buffers.push_back(std::make_unique<Buffer>(tone(80000, 1, 300, 8000))); // 10 s each
        waveOutPrepareHeader(hwo, &buffers.back()->header, sizeof(WAVEHDR));
        ASSERT_EQ(waveOutWrite(hwo, &buffers.back()->header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    }
    EXPECT_EQ(waveOutClose(hwo), WAVERR_STILLPLAYING);
    ASSERT_EQ(waveOutReset(hwo), MMSYSERR_NOERROR);
    // Every header is back before reset returns.
    for (const auto& b : buffers)
        EXPECT_EQ(b->header.dwFlags & (WHDR_DONE | WHDR_INQUEUE), WHDR_DONE);
    const auto done = waitMessages(MM_WOM_DONE, 3);
    ASSERT_EQ(done.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(done[i].lParam, LPARAM(&buffers[i]->header));
    MMTIME t{TIME_BYTES};
    waveOutGetPosition(hwo, &t, sizeof t);
    // After the reset the byte position starts again from 0.
    EXPECT_EQ(t.value, 0u);
    EXPECT_EQ(waveOutClose(hwo), MMSYSERR_NOERROR);
}

TEST_F(WaveOut, HeadersMustBePreparedAndHandlesValid)
{
    platform::setWaveOutDeviceName("fault");
    const WAVEFORMATEX f = pcmFormat(8000, 1);
    HWAVEOUT hwo = nullptr;
    // CALLBACK_NULL posts no messages, so these checks need no queue.
    ASSERT_EQ(waveOutOpen(&hwo, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    Buffer a(tone(10, 1, 500, 8000));
    EXPECT_EQ(waveOutWrite(hwo, &a.header, sizeof(WAVEHDR)), WAVERR_UNPREPARED);
    // A size one byte short of WAVEHDR is refused even though the header itself is fine.
    EXPECT_EQ(waveOutPrepareHeader(hwo, &a.header, sizeof(WAVEHDR) - 1), MMSYSERR_INVALPARAM);
    // A handle value this test never received from an open; every call on it must answer
    // INVALHANDLE.
    const auto stale = reinterpret_cast<HWAVEOUT>(std::uintptr_t(0x12345));
    EXPECT_EQ(waveOutWrite(stale, &a.header, sizeof(WAVEHDR)), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveOutReset(stale), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveOutClose(hwo), MMSYSERR_NOERROR);
}

TEST_F(WaveOut, VolumeScalesEachChannelOfTheStream)
{
    platform::setWaveOutDeviceName("fault");
    struct Case {
        DWORD volume;
        // The low word of the volume applies to the left channel and the high word to the right.
        // 0x8000 halves 1000 to 500, 0xFF00 gives 996, and 0xFFFF leaves it at 1000.
        SHORT left, right; // of input (1000, -1000)
    } cases[] = {
        {0xFFFFFFFF, 1000, -1000}, {0x80008000, 500, -500}, {0xFF00FF00, 996, -996},
        {0x00000000, 0, 0},        {0x0000FFFF, 1000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.volume);
        // Clearing before each case empties the record of heard bytes, so `heard` holds only this
        // case's buffer.
        platform::waveOutFaults().clear();
        const WAVEFORMATEX f = pcmFormat(8000, 2);
        HWAVEOUT hwo = nullptr;
        ASSERT_EQ(waveOutOpen(&hwo, WAVE_MAPPER, &f, thread_, 0, CALLBACK_THREAD), MMSYSERR_NOERROR);
        ASSERT_EQ(waveOutSetVolume(hwo, c.volume), MMSYSERR_NOERROR);
        DWORD v = 0;
        waveOutGetVolume(hwo, &v);
        // The volume reads back exactly as it was set.
        EXPECT_EQ(v, c.volume);
        // Samples are scaled in runs: 21 frames fill two whole runs and leave some over.
        std::vector<SHORT> frames;
        for (int i = 0; i < 21; ++i)
            frames.insert(frames.end(), {1000, -1000});
        Buffer b(frames);
        waveOutPrepareHeader(hwo, &b.header, sizeof(WAVEHDR));
        ASSERT_EQ(waveOutWrite(hwo, &b.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        ASSERT_EQ(waitMessages(MM_WOM_DONE, 1).size(), 1u);
        const std::vector<BYTE> heard = platform::waveOutFaults().heard();
        // 21 frames of two 16-bit samples are 84 bytes.
        ASSERT_EQ(heard.size(), frames.size() * 2);
        std::vector<SHORT> s(frames.size());
        std::memcpy(s.data(), heard.data(), heard.size());
        for (std::size_t i = 0; i < s.size(); i += 2) {
            EXPECT_EQ(s[i], c.left) << "frame " << i / 2;
            EXPECT_EQ(s[i + 1], c.right) << "frame " << i / 2;
        }
        // The scaling applies only to what the device is given; the caller's buffer still holds
        // 1000.
        EXPECT_EQ(b.samples[0], 1000); // the caller's data is left alone
        EXPECT_EQ(waveOutClose(hwo), MMSYSERR_NOERROR);
        // Drops the open and close messages left by this case, so the next case starts with an
        // empty queue.
        drainMessages();
    }
}

TEST_F(WaveOut, DeviceThatFailsWhilePlayingHandsEveryBufferBackAndRefusesLaterWrites)
{
    platform::setWaveOutDeviceName("fault");
    for (MMRESULT failure : {MMSYSERR_NODRIVER, MMSYSERR_ERROR}) {
        SCOPED_TRACE(failure);
        platform::waveOutFaults().clear();
        // Each buffer is 160 bytes, so the failure comes after 200 bytes, partway through the
        // second buffer, with the third and fourth not yet played.
        platform::waveOutFaults().failAfterBytes = 200;
        platform::waveOutFaults().failResult = failure;
        const WAVEFORMATEX f = pcmFormat(8000, 1);
        HWAVEOUT hwo = nullptr;
        ASSERT_EQ(waveOutOpen(&hwo, WAVE_MAPPER, &f, thread_, 0, CALLBACK_THREAD), MMSYSERR_NOERROR);
        // Pausing first keeps all four buffers queued when the device fails, so the test also
        // covers buffers that were never played.
        ASSERT_EQ(waveOutPause(hwo), MMSYSERR_NOERROR);
        std::vector<std::unique_ptr<Buffer>> buffers;
        for (int i = 0; i < 4; ++i) {
            buffers.push_back(std::make_unique<Buffer>(tone(80, 1, 500, 8000)));
            waveOutPrepareHeader(hwo, &buffers.back()->header, sizeof(WAVEHDR));
            ASSERT_EQ(waveOutWrite(hwo, &buffers.back()->header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        }
        waveOutRestart(hwo);
        // All four come back in write order even though the device failed partway through the
        // second.
        const auto done = waitMessages(MM_WOM_DONE, 4);
        ASSERT_EQ(done.size(), 4u);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(done[i].lParam, LPARAM(&buffers[i]->header));
        Buffer late(tone(80, 1, 500, 8000));
        waveOutPrepareHeader(hwo, &late.header, sizeof(WAVEHDR));
        // Once the device has failed, each later write answers with the code it failed with, and
        // the header is not queued.
        EXPECT_EQ(waveOutWrite(hwo, &late.header, sizeof(WAVEHDR)), failure);
        EXPECT_EQ(late.header.dwFlags & WHDR_INQUEUE, 0u);
        // Reset and close still succeed on the lost device, so the stream can be shut down.
        EXPECT_EQ(waveOutReset(hwo), MMSYSERR_NOERROR);
        EXPECT_EQ(waveOutClose(hwo), MMSYSERR_NOERROR);
        drainMessages();
    }
}

TEST_F(WaveOut, UnderrunIsRecoveredAndNothingIsLost)
{
    platform::setWaveOutDeviceName("fault");
    // The fault device reports two underruns. The stream must recover from each one without
    // dropping or repeating samples, which the byte comparison below checks.
    platform::waveOutFaults().underruns = 2;
    const WAVEFORMATEX f = pcmFormat(8000, 1);
    HWAVEOUT hwo = nullptr;
    ASSERT_EQ(waveOutOpen(&hwo, WAVE_MAPPER, &f, thread_, 0, CALLBACK_THREAD), MMSYSERR_NOERROR);
    std::vector<std::unique_ptr<Buffer>> buffers;
    std::vector<SHORT> all;
    for (int i = 0; i < 3; ++i) {
        // The start sample is the count so far, so the three buffers form one wave and the heard
        // bytes can be compared with `all` in a single comparison.
        buffers.push_back(std::make_unique<Buffer>(tone(50, 1, 500, 8000, all.size())));
        all.insert(all.end(), buffers.back()->samples.begin(), buffers.back()->samples.end());
        waveOutPrepareHeader(hwo, &buffers.back()->header, sizeof(WAVEHDR));
        ASSERT_EQ(waveOutWrite(hwo, &buffers.back()->header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    }
    ASSERT_EQ(waitMessages(MM_WOM_DONE, 3).size(), 3u);
    EXPECT_EQ(platform::waveOutFaults().recoveries.load(), 2);
    const std::vector<BYTE> heard = platform::waveOutFaults().heard();
    ASSERT_EQ(heard.size(), all.size() * 2);
    EXPECT_EQ(std::memcmp(heard.data(), all.data(), heard.size()), 0);
    EXPECT_EQ(waveOutClose(hwo), MMSYSERR_NOERROR);
}

// A device that cannot drop its queue is lost: the reset fails, yet every buffer comes back (none is left
// on a device its owner can no longer close), and later writes fail with the same code.
TEST_F(WaveOut, FailedResetLosesTheDeviceAndHandsEveryBufferBack)
{
    platform::setWaveOutDeviceName("fault");
    const WAVEFORMATEX f = pcmFormat(8000, 1);
    HWAVEOUT hwo = nullptr;
    ASSERT_EQ(waveOutOpen(&hwo, WAVE_MAPPER, &f, thread_, 0, CALLBACK_THREAD), MMSYSERR_NOERROR);
    // Paused so that both buffers are still queued when the reset tries to drop them.
    waveOutPause(hwo);
    Buffer a(tone(80, 1, 500, 8000));
    Buffer b(tone(80, 1, 500, 8000));
    for (Buffer* buffer : {&a, &b}) {
        waveOutPrepareHeader(hwo, &buffer->header, sizeof(WAVEHDR));
        ASSERT_EQ(waveOutWrite(hwo, &buffer->header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    }
    // From here on, the device fails when asked to drop its queue.
    platform::waveOutFaults().dropResult = MMSYSERR_ERROR;
    EXPECT_EQ(waveOutReset(hwo), MMSYSERR_ERROR);
    EXPECT_FALSE(a.header.dwFlags & WHDR_INQUEUE);
    EXPECT_FALSE(b.header.dwFlags & WHDR_INQUEUE);
    // Both done messages arrive even though the reset failed.
    EXPECT_EQ(waitMessages(MM_WOM_DONE, 2).size(), 2u);
    EXPECT_EQ(waveOutWrite(hwo, &a.header, sizeof(WAVEHDR)), MMSYSERR_ERROR);
    // With the queue already emptied, a second reset has nothing to drop on the device and
    // succeeds.
    EXPECT_EQ(waveOutReset(hwo), MMSYSERR_NOERROR); // nothing left to drop
    EXPECT_EQ(waveOutClose(hwo), MMSYSERR_NOERROR);
}

TEST_F(WaveOut, CapabilitiesAndDeviceCount)
{
    platform::setWaveOutDeviceName("fault");
    // The fault device reports exactly the formats set here, and the caps must pass them on.
    platform::waveOutFaults().formats = WAVE_FORMAT_2M16 | WAVE_FORMAT_2S16;
    WAVEOUTCAPS caps;
    ASSERT_EQ(waveOutGetDevCaps(0, &caps, sizeof caps), MMSYSERR_NOERROR);
    EXPECT_EQ(caps.dwFormats, WAVE_FORMAT_2M16 | WAVE_FORMAT_2S16);
    EXPECT_STREQ(caps.szPname, "fault");
    // The mapper answers for the single device, and 1 is beyond the count reported below.
    EXPECT_EQ(waveOutGetDevCaps(WAVE_MAPPER, &caps, sizeof caps), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutGetDevCaps(1, &caps, sizeof caps), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(waveOutGetDevCaps(0, &caps, sizeof caps - 1), MMSYSERR_INVALPARAM);
    // An error from the device's format query is passed through as the result of the caps call.
    platform::waveOutFaults().formatsResult = MMSYSERR_ALLOCATED;
    EXPECT_EQ(waveOutGetDevCaps(0, &caps, sizeof caps), MMSYSERR_ALLOCATED);
    EXPECT_EQ(waveOutGetNumDevs(), 1u);
    // The device count comes from the fault backend's setting, and it drops to zero here.
    platform::waveOutFaults().deviceCount = 0;
    EXPECT_EQ(waveOutGetNumDevs(), 0u);

    platform::setWaveOutDeviceName("null");
    ASSERT_EQ(waveOutGetDevCaps(0, &caps, sizeof caps), MMSYSERR_NOERROR);
    EXPECT_EQ(caps.dwFormats, 0xFFFu);
}

TEST_F(WaveOut, DeviceNameComesFromTheSettingThenTheEnvironment)
{
    // With no name set, the name comes from the environment variable.
    qputenv("VYK_AUDIO_DEVICE", "null");
    EXPECT_EQ(platform::waveOutDeviceName(), "null");
    // A name that is set wins over the environment.
    platform::setWaveOutDeviceName("file:/tmp/x.wav");
    EXPECT_EQ(platform::waveOutDeviceName(), "file:/tmp/x.wav");
    // With neither the setting nor the environment giving a name, the result is "default".
    platform::setWaveOutDeviceName("");
    qunsetenv("VYK_AUDIO_DEVICE");
    EXPECT_EQ(platform::waveOutDeviceName(), "default");
}

TEST_F(WaveOut, ErrorTexts)
{
    char text[MAXERRORLENGTH];
    for (MMRESULT code : {MMSYSERR_ALLOCATED, MMSYSERR_NOMEM, MMSYSERR_BADDEVICEID, WAVERR_BADFORMAT,
                          MMSYSERR_NODRIVER, WAVERR_STILLPLAYING}) {
        ASSERT_EQ(waveOutGetErrorText(code, text, sizeof text), MMSYSERR_NOERROR) << code;
        // Each listed code has a text longer than 10 characters.
        EXPECT_GT(std::strlen(text), 10u) << code;
    }
    // A buffer of 8 still succeeds: the text is cut to 7 characters plus the terminator.
    ASSERT_EQ(waveOutGetErrorText(MMSYSERR_ALLOCATED, text, 8), MMSYSERR_NOERROR);
    EXPECT_EQ(std::strlen(text), 7u);
    // An unknown code is refused, and the buffer is left holding an empty string.
    EXPECT_EQ(waveOutGetErrorText(9999, text, sizeof text), MMSYSERR_BADERRNUM);
    EXPECT_STREQ(text, "");
}

} // namespace
