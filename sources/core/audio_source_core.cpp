// CAudioSourceCore: the audio description and the range.
#include "sources/core/audio_source_core.h"

#include "interfaces/vyk_audio.h"
#include "interfaces/vyk_error_codes.h"
#include "shared/store/array_velm_audio.h"
#include "shared/time/vyk_date_time.h"

#include <cmath>

namespace {

// DATE counts days, so one second is 1/86400 of a day.
constexpr DATE kOneSecond = 1.0 / 86400.0;

} // namespace

CAudioSourceCore::CAudioSourceCore(AudioSourceHost& host, CStoreAudioReader& reader, Mutex& stateLock)
    : m_host(host), m_reader(reader), m_stateLock(stateLock)
{
}

template <class Value, class Read> HRESULT CAudioSourceCore::openedValue(Value* out, Read read)
{
    // The pointer is checked before the audio is opened, so a null argument opens nothing.
    if (!out) return E_POINTER;
    RETURN_IF_FAILED(m_host.OpenAudio());
    *out = read(m_reader);
    return S_OK;
}

HRESULT CAudioSourceCore::GetRangeStartPosition(LONG* position)
{
    return openedValue(position, [](CStoreAudioReader& reader) { return reader.GetRangeStart(); });
}

HRESULT CAudioSourceCore::GetRangeEndPosition(LONG* position)
{
    return openedValue(position, [](CStoreAudioReader& reader) { return reader.GetRangeEnd(); });
}

HRESULT CAudioSourceCore::GetAudioStart(DATE* time)
{
    return openedValue(time, [](CStoreAudioReader& reader) { return reader.GetDate().GetDate(); });
}

HRESULT CAudioSourceCore::GetAudioEnd(DATE* time)
{
    return openedValue(time, [](CStoreAudioReader& reader) { return reader.GetEndTime(); });
}

HRESULT CAudioSourceCore::GetAudioLength(LONG* length)
{
    return openedValue(length, [](CStoreAudioReader& reader) { return reader.GetTotalLength(); });
}

HRESULT CAudioSourceCore::GetRangeLength(LONG* length)
{
    return openedValue(length, [](CStoreAudioReader& reader) { return reader.GetRangeLength(); });
}

HRESULT CAudioSourceCore::GetBreaks(Variant* breaks)
{
    if (!breaks) return E_POINTER;
    RETURN_IF_FAILED(m_host.OpenAudio());
    return m_reader.GetBreaks(breaks);
}

HRESULT CAudioSourceCore::PutLocation(const QString& location)
{
    Lock state(m_stateLock);
    // The comparison ignores case, so a location differing only in case keeps the audio open;
    // otherwise the audio is closed before the reader's location changes.
    if (location.compare(m_reader.GetLocation(), Qt::CaseInsensitive) != 0) {
        m_host.CloseAudio();
        m_reader.SetLocation(location);
    }
    return S_OK;
}

HRESULT CAudioSourceCore::GetLocation(QString* location)
{
    if (!location) return E_POINTER;
    Lock state(m_stateLock);
    const QString current = m_reader.GetLocation();
    if (current.isEmpty()) return m_host.FailWithId(VYK_NO_AUDIO);
    *location = current;
    return S_OK;
}

HRESULT CAudioSourceCore::PutDate(DATE day)
{
    // A negative or NaN day is refused before the lock is taken; a day on the same calendar day as
    // a valid current date keeps the audio open.
    if (day < 0 || std::isnan(day)) return m_host.FailWithCode(E_INVALIDARG);
    Lock state(m_stateLock);
    const CVykDateTime current = m_reader.GetDate();
    CVykDateTime wanted;
    wanted = day;
    if (current.GetStatus() != CVykDateTime::valid || !SameDay(current, wanted)) {
        m_host.CloseAudio();
        m_reader.SetDate(day);
    }
    return S_OK;
}

HRESULT CAudioSourceCore::GetDate(DATE* day)
{
    if (!day) return E_POINTER;
    Lock state(m_stateLock);
    const CVykDateTime current = m_reader.GetDate();
    if (current.GetStatus() != CVykDateTime::valid) return m_host.FailWithId(VYK_NO_AUDIO);
    *day = current.GetDate();
    return S_OK;
}

HRESULT CAudioSourceCore::GetRangeStart(DATE* time)
{
    if (!time) return E_POINTER;
    RETURN_IF_FAILED(m_host.OpenAudio());
    *time = m_reader.GetRangeStartTime();
    return S_OK;
}

HRESULT CAudioSourceCore::GetRangeEnd(DATE* time)
{
    if (!time) return E_POINTER;
    RETURN_IF_FAILED(m_host.OpenAudio());
    *time = m_reader.GetRangeEndTime();
    return S_OK;
}

DATE CAudioSourceCore::completeTime(DATE time)
{
    VYK_ASSERT_HELD(m_stateLock);
    // A value in [0, 1) is a time of day only, so the whole days of the reader's date are added:
    // date 45000.7 and time 0.25 give 45000.25; other values pass unchanged.
    if (time >= 0 && time < 1) time += std::floor(m_reader.GetDate().GetDate());
    return time;
}

HRESULT CAudioSourceCore::endTimeToPosition(DATE time, LONG* position)
{
    VYK_ASSERT_HELD(m_stateLock);
    // The time moves one second away from zero and the position then steps back one millisecond,
    // so 10:00:05 maps to the position just before 10:00:06; a result of 0 is not decremented.
    const DATE shifted = time < 0 ? time - kOneSecond : time + kOneSecond;
    LONG ms = 0;
    const HRESULT hr = m_host.TimeToPosition(shifted, &ms);
    if (FAILED(hr)) return hr;
    if (ms > 0) --ms;
    *position = ms;
    return hr;
}

void CAudioSourceCore::FireRange()
{
    m_host.RangeChanged(m_reader.GetRangeStart(), m_reader.GetRangeEnd(), m_reader.GetRangeStartTime(),
                        m_reader.GetRangeEndTime());
}

HRESULT CAudioSourceCore::PutRangeStart(DATE time)
{
    HRESULT hr = S_OK;
    {
        Lock state(m_stateLock);
        // The host hears of the wanted start before the audio opens; the time is completed again
        // after OpenAudio.
        m_host.RangeStartWanted(completeTime(time));
        RETURN_IF_FAILED(m_host.OpenAudio());
        const DATE t = completeTime(time);
        LONG position = 0;
        hr = m_host.TimeToPosition(t, &position);
        if (FAILED(hr)) return hr;
        if (!m_reader.SetRangeStart(position)) return m_host.FailWithId(VYK_TIME_OUT_OF_RANGE);
        // A success code other than S_OK, or a position the reader moved, leaves the stored start
        // time alone, so the exact time is kept only for an exact hit.
        if (hr == S_OK && m_reader.GetRangeStart() == position) m_reader.SetRangeStartTime(t);
    }
    // RangeChanged is fired only after the lock's scope ends, so sinks never run under the state
    // lock.
    FireRange();
    return hr;
}

HRESULT CAudioSourceCore::PutRangeEnd(DATE time)
{
    HRESULT hr = S_OK;
    {
        Lock state(m_stateLock);
        RETURN_IF_FAILED(m_host.OpenAudio());
        const DATE t = completeTime(time);
        // A time equal to the current end time returns at once without firing RangeChanged.
        if (t == m_reader.GetRangeEndTime()) return S_OK;
        LONG position = 0;
        hr = endTimeToPosition(t, &position);
        if (FAILED(hr)) return hr;
        if (!m_reader.SetRangeEnd(position)) return m_host.FailWithId(VYK_TIME_OUT_OF_RANGE);
        if (hr == S_OK && m_reader.GetRangeEnd() == position) m_reader.SetRangeEndTime(t);
    }
    FireRange();
    return hr;
}

HRESULT CAudioSourceCore::PutRangeStartPosition(LONG position)
{
    {
        Lock state(m_stateLock);
        RETURN_IF_FAILED(m_host.OpenAudio());
        // An unchanged position returns without calling RangeMoved or firing.
        if (position == m_reader.GetRangeStart()) return S_OK;
        if (!m_reader.SetRangeStart(position)) return m_host.FailWithId(VYK_TIME_OUT_OF_RANGE);
        m_host.RangeMoved();
    }
    FireRange();
    return S_OK;
}

HRESULT CAudioSourceCore::PutRangeEndPosition(LONG position)
{
    {
        Lock state(m_stateLock);
        RETURN_IF_FAILED(m_host.OpenAudio());
        if (position == m_reader.GetRangeEnd()) return S_OK;
        if (!m_reader.SetRangeEnd(position)) return m_host.FailWithId(VYK_TIME_OUT_OF_RANGE);
        m_host.RangeMoved();
    }
    FireRange();
    return S_OK;
}

HRESULT CAudioSourceCore::CopyRange(CAudioSourceCore& source)
{
    const LONG start = source.m_reader.GetRangeStart();
    const LONG end = source.m_reader.GetRangeEnd();
    HRESULT hr = S_OK;
    // A start of 0 and an end equal to the source's total length cover the whole audio and are
    // left as they are; the end is copied only when the start succeeded.
    if (start > 0) hr = PutRangeStartPosition(start);
    if (SUCCEEDED(hr) && end != source.m_reader.GetTotalLength()) hr = PutRangeEndPosition(end);
    return hr;
}

HRESULT CAudioSourceCore::SetRangePositions(LONG start, LONG end)
{
    {
        Lock state(m_stateLock);
        RETURN_IF_FAILED(m_host.OpenAudio());
        // The start is set before the end, so an end the reader refuses leaves the new start in
        // place.
        if (!m_reader.SetRangeStart(start) || !m_reader.SetRangeEnd(end))
            return m_host.FailWithId(VYK_TIME_OUT_OF_RANGE);
    }
    FireRange();
    return S_OK;
}

HRESULT CAudioSourceCore::SetRange(DATE start, DATE end)
{
    Lock state(m_stateLock);
    RETURN_IF_FAILED(m_host.OpenAudio());
    start = completeTime(start);
    end = completeTime(end);
    LONG p = 0;
    LONG q = 0;
    HRESULT hr = m_host.TimeToPosition(start, &p);
    if (FAILED(hr)) return hr;
    hr = endTimeToPosition(end, &q);
    if (FAILED(hr)) return hr;
    // Fires RangeChanged (delivered on the sinks' threads, never here).
    RETURN_IF_FAILED(SetRangePositions(p, q));
    const bool startKept = m_reader.GetRangeStart() == p;
    const bool endKept = m_reader.GetRangeEnd() == q;
    if (startKept) m_reader.SetRangeStartTime(start);
    if (endKept) m_reader.SetRangeEndTime(end);
    // Each bound's time is stored only where the reader kept its position; either bound moved
    // gives VYK_S_RANGE_ADJUSTED.
    return startKept && endKept ? S_OK : VYK_S_RANGE_ADJUSTED;
}
