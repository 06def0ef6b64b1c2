#include "player/wave_out_device.h"

#include "platform/com/task_memory.h"
#include "platform/kernel/timing.h"
#include "platform/kernel/wait.h"

#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <new>
#include <utility>

namespace {

std::atomic<MMRESULT> g_lastOpenError{MMSYSERR_NOERROR};

constexpr auto kCloseWait = std::chrono::seconds(5);
constexpr DWORD kCloseWaitStepMs = 100;

// The device whose done function the thread is in. A plain pointer: a thread-local object with a destructor
// would keep the library loaded.
thread_local const CWaveOutDevice* t_inDoneFunctionOf = nullptr;

} // namespace

std::unique_ptr<CWaveOutDevice> CWaveOutDevice::Open(DoneFunction done, const WAVEFORMATEX& format,
                                                     LONG startAfter)
{
    std::unique_ptr<CWaveOutDevice> device(new (std::nothrow) CWaveOutDevice);
    if (!device || !device->m_gate) {
        g_lastOpenError = MMSYSERR_NOMEM;
        return nullptr;
    }
    try {
        device->m_done = std::make_shared<const DoneFunction>(std::move(done));
    } catch (const std::bad_alloc&) {
        g_lastOpenError = MMSYSERR_NOMEM;
        return nullptr;
    }
    device->m_blockAlign = std::max<WORD>(format.nBlockAlign, 1);
    const MMRESULT r = waveOutOpen(&device->m_device, WAVE_MAPPER, &format, DWORD_PTR(&DoneProc),
                                   DWORD_PTR(device.get()), CALLBACK_FUNCTION | WAVE_HAND_BACK_BY_CALLER);
    g_lastOpenError = r;
    if (r != MMSYSERR_NOERROR) {
        device->m_device = nullptr;
        return nullptr;
    }
    if (startAfter > 0 && waveOutPause(device->m_device) == MMSYSERR_NOERROR)
        device->m_startAfter = startAfter;
    return device;
}

bool CWaveOutDevice::InDoneFunction()
{
    return t_inDoneFunctionOf != nullptr;
}

void CWaveOutDevice::DoneProc(HWAVEOUT, UINT message, DWORD_PTR instance, DWORD_PTR header, DWORD_PTR)
{
    if (message != MM_WOM_DONE) return; // open and close: the device may be half made or going
    // The buffer is still counted, so the device is there; the function outlives it if the call releases it.
    const auto* device = reinterpret_cast<const CWaveOutDevice*>(instance);
    const std::shared_ptr<const DoneFunction> done = device->m_done;
    const CWaveOutDevice* outer = std::exchange(t_inDoneFunctionOf, device);
    (*done)(reinterpret_cast<WAVEHDR*>(header));
    t_inDoneFunctionOf = outer;
}

bool CWaveOutDevice::TakesBuffersBack() const
{
    return t_inDoneFunctionOf == this;
}

MMRESULT CWaveOutDevice::GetLastOpenError()
{
    return g_lastOpenError.load();
}

CWaveOutDevice::~CWaveOutDevice()
{
    if (!m_device) return;
    if (m_outstanding.load() > 0) {
        if (TakesBuffersBack()) {
            // Only this call takes buffers back: waiting here would never end.
            qWarning("wave output: device released in its done function with %d buffers outstanding",
                     m_outstanding.load());
            waveOutReset(m_device);
        } else {
            const auto deadline = std::chrono::steady_clock::now() + kCloseWait;
            while (m_outstanding.load() > 0 && std::chrono::steady_clock::now() < deadline)
                platform::sleep(std::min<DWORD>(HandBack(), kCloseWaitStepMs));
            if (m_outstanding.load() > 0) {
                qWarning("wave output: %d buffers did not come back; the device is reset",
                         m_outstanding.load());
                waveOutReset(m_device);
            }
        }
    }
    if (waveOutClose(m_device) == WAVERR_STILLPLAYING) {
        waveOutReset(m_device);
        waveOutClose(m_device);
    }
}

MMRESULT CWaveOutDevice::Write(VYKBUFFER* buffer, void* record, LONG position, LONG start)
{
    platform::waitForSingle(*m_gate, INFINITE);
    if (!buffer || buffer->dwSize == 0 || !buffer->pBuffer) return MMSYSERR_NOERROR;
    auto* h = static_cast<DeviceHeader*>(CoTaskMemAlloc(sizeof(DeviceHeader)));
    if (!h) return MMSYSERR_NOMEM;
    new (h) DeviceHeader{};
    h->header.lpData = reinterpret_cast<char*>(buffer->pBuffer);
    h->header.dwBufferLength = buffer->dwSize;
    h->header.dwUser = DWORD_PTR(record);
    h->position = position;
    h->startPosition = m_writtenPosition.load();
    h->startByte = m_writtenBytes.load();
    const ULONGLONG endByte = h->startByte + buffer->dwSize / m_blockAlign * m_blockAlign;
    h->endByte = endByte;
    MMRESULT r = waveOutPrepareHeader(m_device, &h->header, sizeof(WAVEHDR));
    if (r != MMSYSERR_NOERROR) {
        CoTaskMemFree(h);
        return r;
    }
    {
        std::lock_guard lock(m_queuedMutex);
        m_queued.push_back(h);
    }
    const LONG outstanding = ++m_outstanding; // before the write: the buffer may come back at once
    const ULONGLONG writtenBefore = m_writtenBytes.exchange(endByte);
    r = waveOutWrite(m_device, &h->header, sizeof(WAVEHDR));
    if (r != MMSYSERR_NOERROR) {
        --m_outstanding;
        m_writtenBytes = writtenBefore;
        forget(h);
        waveOutUnprepareHeader(m_device, &h->header, sizeof(WAVEHDR));
        CoTaskMemFree(h);
        return r;
    }
    buffer->pBuffer = nullptr;
    if (writtenBefore == 0) m_startPosition = start; // the first buffer since open or the last reset
    m_writtenPosition = position;
    const LONG startAfter = m_startAfter.load();
    if (startAfter > 0 && outstanding >= startAfter && waveOutRestart(m_device) == MMSYSERR_NOERROR)
        m_startAfter = 0;
    return MMSYSERR_NOERROR;
}

LONG CWaveOutDevice::BufferDone(WAVEHDR* header)
{
    auto* h = reinterpret_cast<DeviceHeader*>(header);
    waveOutUnprepareHeader(m_device, header, sizeof(WAVEHDR));
    forget(h);
    CoTaskMemFree(h);
    // Once the count reaches 0 the device may be released at once: touch no member after it.
    const std::shared_ptr<platform::Event> gate = m_gate;
    const LONG outstanding = --m_outstanding;
    if (outstanding == 0) gate->set();
    return outstanding;
}

MMRESULT CWaveOutDevice::Reset(LONG* position)
{
    LONG inside = -1;
    {
        std::lock_guard lock(m_resetMutex);
        if (!m_gate->isSet()) {
            if (position) *position = -1;
            return WAVEOUT_RESET_BUSY;
        }
        m_gate->reset();
        waveOutPause(m_device);
        // Under the reset mutex: a buffer the done function is taking back has either set its place
        // already or is still queued here.
        inside = playedQueuedPosition();
    }
    LONG current = m_currentPosition.exchange(-1);
    // Play resumes where the device reports it got to: inside a buffer it is playing (or failed in), else
    // after the last buffer heard (still queued or taken back), else (nothing heard since the last reset) at
    // the oldest one queued.
    if (inside != -1)
        current = inside;
    else if (current == -1)
        current = oldestQueuedPosition();
    if (position) *position = current;
    // A failed reset loses the device, which still hands every buffer back: wait for them all the same.
    const MMRESULT r = waveOutReset(m_device);
    if (r != MMSYSERR_NOERROR) qWarning("wave output: reset failed (%u); the device is lost", r);
    m_writtenBytes = 0; // the device counts what it played from 0 again (the gate holds writes back)
    m_writtenPosition = -1;
    m_startPosition = -1;
    if (m_outstanding.load() == 0)
        m_gate->set();
    else if (!TakesBuffersBack())
        platform::waitForSingle(*m_gate, INFINITE); // the done function opens it at the last buffer
    // Inside the done function the gate opens when a BufferDone brings the count to 0.
    return r != MMSYSERR_NOERROR ? r : waveOutRestart(m_device);
}

DWORD CWaveOutDevice::HandBack()
{
    DWORD next = INFINITE;
    if (waveOutHandBack(m_device, &next) != MMSYSERR_NOERROR) return INFINITE;
    return next;
}

MMRESULT CWaveOutDevice::Start()
{
    if (m_startAfter.load() <= 0) return MMSYSERR_NOERROR;
    const MMRESULT r = waveOutRestart(m_device);
    if (r == MMSYSERR_NOERROR) m_startAfter = 0;
    return r;
}

LONG CWaveOutDevice::HeardPosition(const WAVEHDR* header) const
{
    const auto* h = reinterpret_cast<const DeviceHeader*>(header);
    DWORD played = 0;
    if (!playedBytes(&played)) return -1;
    // The device's count is 32 bits wide: compare distances, which survive its wrap.
    if (std::int32_t(DWORD(h->endByte) - played) <= 0) return h->position;
    return positionInside(*h, played);
}

bool CWaveOutDevice::playedBytes(DWORD* bytes) const
{
    MMTIME played{};
    played.wType = TIME_BYTES;
    if (waveOutGetPosition(m_device, &played, sizeof played) != MMSYSERR_NOERROR) return false;
    *bytes = played.value;
    return true;
}

LONG CWaveOutDevice::positionInside(const DeviceHeader& h, DWORD played)
{
    const std::int32_t into = std::int32_t(played - DWORD(h.startByte));
    const std::int32_t left = std::int32_t(DWORD(h.endByte) - played);
    if (into <= 0 || left <= 0 || h.startPosition < 0 || h.position < h.startPosition) return -1;
    const auto length = LONGLONG(h.endByte - h.startByte);
    return h.startPosition + LONG(LONGLONG(h.position - h.startPosition) * into / length);
}

LONG CWaveOutDevice::playedQueuedPosition()
{
    DWORD played = 0;
    if (!playedBytes(&played)) return -1;
    std::lock_guard lock(m_queuedMutex);
    LONG heardToItsEnd = -1;
    for (const DeviceHeader* h : m_queued) {
        if (const LONG inside = positionInside(*h, played); inside != -1) return inside;
        // Played out, its return not yet taken by the done function (a busy machine lags behind).
        if (std::int32_t(DWORD(h->endByte) - played) <= 0 && h->position >= 0) heardToItsEnd = h->position;
    }
    return heardToItsEnd;
}

bool CWaveOutDevice::SetCurrentPosition(LONG position)
{
    // One step with the test of the gate: a reset that closes it takes this position or refuses it.
    std::lock_guard lock(m_resetMutex);
    if (!m_gate->isSet()) return false;
    m_currentPosition = position;
    return true;
}

MMRESULT CWaveOutDevice::SetVolume(int volume)
{
    return waveOutSetVolume(m_device, DWORD(volume & 0xFF) * 0x01000100u);
}

DWORD CWaveOutDevice::BestRateOfDevice(UINT_PTR device)
{
    WAVEOUTCAPS caps;
    if (waveOutGetDevCaps(device, &caps, sizeof caps) != MMSYSERR_NOERROR) return 0;
    if (caps.dwFormats & 0xF00) return 44100;
    if (caps.dwFormats & 0xF0) return 22050;
    if (caps.dwFormats & 0xF) return 11025;
    return 0;
}

DWORD CWaveOutDevice::BestRateOfAllDevices()
{
    DWORD best = 0;
    const UINT count = waveOutGetNumDevs();
    for (UINT i = 0; i < count; ++i)
        best = std::max(best, BestRateOfDevice(i));
    return best;
}

QString CWaveOutDevice::WaveOutErrorText(MMRESULT code)
{
    char text[260] = {};
    waveOutGetErrorText(code, text, sizeof text);
    return QString::fromUtf8(text);
}

void CWaveOutDevice::forget(DeviceHeader* header)
{
    std::lock_guard lock(m_queuedMutex);
    const auto it = std::find(m_queued.begin(), m_queued.end(), header);
    if (it != m_queued.end()) m_queued.erase(it);
}

LONG CWaveOutDevice::oldestQueuedPosition()
{
    std::lock_guard lock(m_queuedMutex);
    for (DeviceHeader* h : m_queued) {
        if (!(std::atomic_ref<DWORD>(h->header.dwFlags).load() & WHDR_DONE)) return h->position;
    }
    return -1;
}
