// CWaveOutDevice: one open wave output device of the wave player. It hands the buffers the device is done
// with (the WAVEHDR, its dwUser the player's buffer record) to a done function; counts the buffers on the
// device, keeps the position of the last buffer handed back (and where the first buffer since the open or the
// last reset begins), and drops everything queued on Reset. Free functions probe the rates the devices
// support.
//
// Threads: Write, Reset, Start and the destructor are called by the player thread or a member of the
// player under the player's state mutex; BufferDone, SetCurrentPosition (and Reset without a position)
// by the done function. The done function runs when the owner hands the heard buffers back (HandBack: the
// device's worker does not wake for them), or on a thread resetting the device (or, woken anyway, the
// worker), one call at a time and in order.
// The outstanding count and the current position are atomic; the gate event (signalled except while a reset
// is under way) orders a reset against writes and position updates. The queued list (positions of buffers on
// the device) has a mutex of its own, taken last. Reset pauses the device and reads where it got to under the
// reset mutex (then the device's, then the list's).
#pragma once

#include "platform/kernel/event.h"
#include "platform/media/wave_out.h"
#include "shared/convert/vyk_audio_data.h"

#include <QString>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

// Reset finds another reset in progress.
inline constexpr MMRESULT WAVEOUT_RESET_BUSY = 170;

class CWaveOutDevice {
public:
    // Takes a buffer the device is done with; it must BufferDone the header, after which the device may be
    // released at once.
    using DoneFunction = std::function<void(WAVEHDR* header)>;
    // Opens the default device for the format; the done function is called when the owner hands the heard
    // buffers back (HandBack): no thread wakes for them but the owner's, which wakes to take their slots
    // anyway. With a start-after count above 0 the device stays paused until that many buffers are queued.
    // None on failure; the code is then GetLastOpenError() (MMSYSERR_NOMEM when the object cannot be made).
    static std::unique_ptr<CWaveOutDevice> Open(DoneFunction done, const WAVEFORMATEX& format,
                                                LONG startAfter);
    // Whether the calling thread is inside a device's done function.
    static bool InDoneFunction();
    // The result of the last Open in the process, 0 after a success.
    static MMRESULT GetLastOpenError();

    // Waits (in steps of at most 100 ms, at most 5 s) for the buffers on the device to come back, handing
    // them back itself, then closes it. Not inside its own done function (which alone takes buffers back
    // while it runs: there it could not wait, and resets the device with a warning).
    virtual ~CWaveOutDevice();
    CWaveOutDevice(const CWaveOutDevice&) = delete;
    CWaveOutDevice& operator=(const CWaveOutDevice&) = delete;

    // Queues the buffer; on success its data now belongs to the device (pBuffer cleared). A missing or
    // empty buffer queues nothing and gives 0. position is the buffer's place in the audio (ms, -1
    // unknown); Reset reports it when nothing was played since the last reset. start is where the buffer
    // begins (ms, -1 unknown): that of the first buffer since open or the last reset is GetStartPosition().
    MMRESULT Write(VYKBUFFER* buffer, void* record, LONG position = -1, LONG start = -1);
    // Takes back a header the device handed back (unprepared, freed); gives the new outstanding count.
    LONG BufferDone(WAVEHDR* header);
    // Drops everything queued and gives (in *position) where play had got to: the place the device reports
    // reached inside a queued buffer (interpolated between the positions of the buffer before it and its
    // own), else the position of the last buffer handed back or, when none came back since the last reset, of
    // the oldest buffer dropped (-1 without one). WAVEOUT_RESET_BUSY and -1 while another reset is under way.
    // When the device fails to drop its queue it is lost: the buffers still come back and the code is
    // returned; drop the device.
    MMRESULT Reset(LONG* position = nullptr);
    // Calls the done function, on this thread, for the buffers heard (unless another thread is calling it,
    // which takes them on); gives how long until the next queued buffer is heard (INFINITE when none will
    // be: nothing queued, paused or failed).
    DWORD HandBack();
    // Starts a device that is still waiting for its start-after count (for the end of the audio, or
    // while the source is buffering, when no more buffers will come for a while).
    MMRESULT Start();

    // How far the device reports the buffer (handed back, not yet taken back) heard: its position when
    // heard whole; when the device failed inside it, the place reached, interpolated between the position of
    // the buffer before it and its own; -1 when none of it was heard or where it starts is unknown (the
    // first buffer after a reset). A device that failed hands back what it never played.
    LONG HeardPosition(const WAVEHDR* header) const;
    bool SetCurrentPosition(LONG position);
    // The position of the last buffer heard since open or the last reset; -1 for none.
    LONG GetCurrentPosition() const { return m_currentPosition.load(); }
    // Where the first buffer written since open or the last reset begins, as Write was told; -1 for none
    // or unknown. Until a buffer is heard, play stands there.
    LONG GetStartPosition() const { return m_startPosition.load(); }
    LONG GetOutstanding() const { return m_outstanding.load(); }
    // Volume 0 to 255 for both channels.
    MMRESULT SetVolume(int volume);

    DWORD GetBestRate() const { return BestRateOfDevice(UINT_PTR(m_device)); }
    // 44100, 22050 or 11025 by the device's standard formats; 0 without any, or without capabilities.
    static DWORD BestRateOfDevice(UINT_PTR device);
    static DWORD BestRateOfAllDevices();
    static QString WaveOutErrorText(MMRESULT code);

    HWAVEOUT handle() const { return m_device; }

private:
    CWaveOutDevice() = default;

    static void DoneProc(HWAVEOUT, UINT message, DWORD_PTR instance, DWORD_PTR header, DWORD_PTR);
    // Inside the done function, which alone takes its buffers back while it runs.
    bool TakesBuffersBack() const;

    struct DeviceHeader {
        WAVEHDR header; // first: the device hands back this address
        LONG position;
        LONG startPosition;  // the position of the buffer written before it, -1 when unknown
        ULONGLONG startByte; // of the whole frames written since the last reset, before this buffer
        ULONGLONG endByte;   // and up to this buffer's end
    };

    void forget(DeviceHeader* header);
    LONG oldestQueuedPosition();
    // The device's count of bytes played since the last reset; false when it gives none.
    bool playedBytes(DWORD* bytes) const;
    // The place the played count reaches inside the buffer; -1 when it is not inside it or its start is
    // unknown.
    static LONG positionInside(const DeviceHeader& h, DWORD played);
    // The place reached inside the queued buffer the played count lies in, else the end of the last queued
    // buffer played to its end; -1 for none.
    LONG playedQueuedPosition();

    HWAVEOUT m_device = nullptr;
    std::shared_ptr<const DoneFunction> m_done;
    std::atomic<LONG> m_startAfter{0};
    std::atomic<LONG> m_outstanding{0};
    std::atomic<LONG> m_currentPosition{-1};
    WORD m_blockAlign = 1;
    std::atomic<ULONGLONG> m_writtenBytes{0}; // whole frames written since open or the last reset
    std::atomic<LONG> m_writtenPosition{-1};  // the position of the last buffer written since then
    std::atomic<LONG> m_startPosition{-1};    // where the first buffer written since then begins
    std::shared_ptr<platform::Event> m_gate = platform::Event::create(true, true);
    std::mutex m_resetMutex; // makes the test of the gate and its reset, or a position update, one step
    std::mutex m_queuedMutex;
    std::deque<DeviceHeader*> m_queued;
};
