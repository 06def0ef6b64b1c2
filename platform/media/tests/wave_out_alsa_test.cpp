// A tone through ALSA's own "null" PCM device (no sound card needed): every buffer comes back, in order.
#include "platform/media/tests/wave_out_test_support.h"

using namespace wave_out_test;

namespace {

// Uses WaveOutTest's fixture, whose thread_ receives the device messages used below.
class WaveOutAlsa : public WaveOutTest {};

TEST_F(WaveOutAlsa, ToneOnTheNullPcmComesBackInOrder)
{
    // The device name is set before waveOutOpen, which opens ALSA's null PCM through WAVE_MAPPER.
    platform::setWaveOutDeviceName("alsa:null");
    const WAVEFORMATEX f = pcmFormat(22050, 2);
    HWAVEOUT hwo = nullptr;
    const MMRESULT r = waveOutOpen(&hwo, WAVE_MAPPER, &f, thread_, 0, CALLBACK_THREAD);
    // If the null device is missing, the test skips instead of failing.
    if (r != MMSYSERR_NOERROR) GTEST_SKIP() << "ALSA cannot open its null device here (" << r << ")";
    std::vector<std::unique_ptr<Buffer>> buffers;
    for (int i = 0; i < 10; ++i) {
        // Each Buffer is held by unique_ptr, so its header's address stays fixed while the vector
        // grows; that address is what comes back in lParam.
        buffers.push_back(std::make_unique<Buffer>(tone(2205, 2, 1000, 22050, std::size_t(i) * 2205)));
        ASSERT_EQ(waveOutPrepareHeader(hwo, &buffers.back()->header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        ASSERT_EQ(waveOutWrite(hwo, &buffers.back()->header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    }
    const auto done = waitMessages(MM_WOM_DONE, buffers.size(), 10000);
    ASSERT_EQ(done.size(), buffers.size());
    for (std::size_t i = 0; i < done.size(); ++i)
        EXPECT_EQ(done[i].lParam, LPARAM(&buffers[i]->header)) << i;
    // Pause, write, reset: the buffer comes back and the device closes.
    ASSERT_EQ(waveOutPause(hwo), MMSYSERR_NOERROR);
    Buffer extra(tone(2205, 2, 1000, 22050));
    waveOutPrepareHeader(hwo, &extra.header, sizeof(WAVEHDR));
    ASSERT_EQ(waveOutWrite(hwo, &extra.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    // Reset must return the buffer queued while paused as done, even though playback never
    // resumed.
    ASSERT_EQ(waveOutReset(hwo), MMSYSERR_NOERROR);
    EXPECT_EQ(waitMessages(MM_WOM_DONE, 1).size(), 1u);
    WAVEOUTCAPS caps;
    // The open handle is passed as the device id.
    EXPECT_EQ(waveOutGetDevCaps(UINT_PTR(hwo), &caps, sizeof caps), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutClose(hwo), MMSYSERR_NOERROR);
}

TEST_F(WaveOutAlsa, MissingDeviceIsReportedAsNoDriver)
{
    platform::setWaveOutDeviceName("alsa:vyk_no_such_device");
    const WAVEFORMATEX f = pcmFormat(22050, 2);
    HWAVEOUT hwo = nullptr;
    // An ALSA device that cannot be found is reported as MMSYSERR_NODRIVER.
    EXPECT_EQ(waveOutOpen(&hwo, WAVE_MAPPER, &f, thread_, 0, CALLBACK_THREAD), MMSYSERR_NODRIVER);
}

} // namespace
