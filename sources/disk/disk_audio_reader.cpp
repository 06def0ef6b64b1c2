#include "sources/disk/disk_audio_reader.h"

#include "platform/com/task_memory.h"
#include "shared/convert/wave_format_tags.h"
#include "shared/store/store_codes.h"

#include <algorithm>

namespace {

CVykDateTime nullTime()
{
    CVykDateTime time;
    time.SetStatus(CVykDateTime::null);
    return time;
}

} // namespace

CDiskAudioReader::CDiskAudioReader(CVYKErrorMap* errors)
    : m_errors(errors), m_rangeStartTime(nullTime()), m_rangeEndTime(nullTime())
{
}

CDiskAudioReader::~CDiskAudioReader()
{
    Lock lock(m_mutex);
    m_converter.reset();
    CloseFile();
}

LONG CDiskAudioReader::resolvedEnd() const
{
    return m_rangeEnd == -1 ? m_files.GetTotalLength() : m_rangeEnd;
}

LONG CDiskAudioReader::GetRangeStart() const
{
    Lock lock(m_mutex);
    return m_rangeStart;
}

LONG CDiskAudioReader::GetRangeEnd() const
{
    Lock lock(m_mutex);
    return resolvedEnd();
}

LONG CDiskAudioReader::GetRangeLength() const
{
    Lock lock(m_mutex);
    return resolvedEnd() - m_rangeStart;
}

DATE CDiskAudioReader::GetRangeStartTime()
{
    Lock lock(m_mutex);
    DATE time = 0;
    if (m_rangeStartTime.GetStatus() == CVykDateTime::null &&
        m_files.TimeFromOffset(m_rangeStart, &time) == 0)
        m_rangeStartTime = time;
    return m_rangeStartTime.GetDate();
}

DATE CDiskAudioReader::GetRangeEndTime()
{
    Lock lock(m_mutex);
    DATE time = 0;
    if ((m_rangeEndTime.GetStatus() == CVykDateTime::null || m_rangeEnd == -1) &&
        m_files.TimeFromOffset(resolvedEnd(), &time) == 0)
        m_rangeEndTime = time;
    return m_rangeEndTime.GetDate();
}

void CDiskAudioReader::SetRangeStartTime(DATE time)
{
    Lock lock(m_mutex);
    m_rangeStartTime = time;
}

void CDiskAudioReader::SetRangeEndTime(DATE time)
{
    Lock lock(m_mutex);
    m_rangeEndTime = time;
}

BOOL CDiskAudioReader::SetRangeStart(LONG ms)
{
    Lock lock(m_mutex);
    m_rangeStartTime = nullTime();
    const LONG total = m_files.GetTotalLength();
    if (ms < 0 || ms > total) return FALSE;
    m_rangeStart = ms;
    if (resolvedEnd() < ms) {
        m_rangeEndTime = nullTime();
        m_rangeEnd = m_files.IsBreak(ms) && ms < total ? ms + 1 : ms;
    }
    return TRUE;
}

BOOL CDiskAudioReader::SetRangeEnd(LONG ms)
{
    Lock lock(m_mutex);
    m_rangeEndTime = nullTime();
    const LONG total = m_files.GetTotalLength();
    if (ms < -1 || ms > total) return FALSE;
    m_rangeEnd = ms == total ? -1 : ms;
    if (m_rangeEnd != -1) {
        // A range never ends on the first millisecond of the file after a gap.
        if (m_files.IsBreak(m_rangeEnd)) --m_rangeEnd;
        if (m_rangeEnd < m_rangeStart) {
            m_rangeStart = m_rangeEnd;
            m_rangeStartTime = nullTime();
        }
    }
    return TRUE;
}

long CDiskAudioReader::Seek(LONG* ms)
{
    if (!ms) return E_POINTER;
    Lock lock(m_mutex);
    // The resolved end: a range that follows the audio ends at the total length, not at -1.
    const LONG end = resolvedEnd();
    LONG p = *ms;
    if (p <= m_rangeStart)
        p = m_rangeStart;
    else if (p >= end)
        p = end;
    m_position = p;
    *ms = p;
    CloseFile();
    return m_files.IndexAtOffset(p) < 0 ? VYK_TIME_OUT_OF_RANGE : 0;
}

long CDiskAudioReader::CloseFile()
{
    Lock lock(m_mutex);
    std::lock_guard setLock(m_files.GetMutex());
    if (!m_current) return 0;
    const long code = m_current->CloseData();
    m_current = nullptr;
    return code;
}

long CDiskAudioReader::PrepareConverter(const WAVEFORMATEX* format)
{
    Lock lock(m_mutex);
    if (!format) return VYK_NO_WAVE_FORMAT;
    if (m_converter && !SameWaveFormatHeader(m_converter->SourceFormat(), format)) m_converter.reset();
    if (!m_converter) {
        HRESULT code = 0;
        m_converter.reset(CWaveConverter::Create(format, &code));
        if (!m_converter) return code ? long(code) : long(VYK_CONV_OUT_OF_MEMORY);
    }
    return 0;
}

const WAVEFORMATEX* CDiskAudioReader::GetOutputFormat() const
{
    Lock lock(m_mutex);
    return m_converter ? m_converter->TargetFormat() : nullptr;
}

long CDiskAudioReader::Refresh()
{
    Lock lock(m_mutex);
    // One step for the monitor's thread: it never sees the set emptied and not yet filled again.
    std::lock_guard setLock(m_files.GetMutex());
    CloseFile();
    m_files.RemoveAll();
    return m_files.ScanFiles();
}

void CDiskAudioReader::Forget()
{
    Lock lock(m_mutex);
    CloseFile();
    m_files.Reset();
    m_rangeStart = 0;
    m_rangeEnd = -1;
    m_position = 0;
    m_rangeStartTime = nullTime();
    m_rangeEndTime = nullTime();
}

void CDiskAudioReader::Close()
{
    Lock lock(m_mutex);
    CloseFile();
    m_files.RemoveAll();
}

LONG CDiskAudioReader::GetPosition() const
{
    Lock lock(m_mutex);
    return m_position;
}

void CDiskAudioReader::SetPosition(LONG ms)
{
    Lock lock(m_mutex);
    m_position = ms;
}

DWORD CDiskAudioReader::GetLookAhead() const
{
    Lock lock(m_mutex);
    return m_lookAhead;
}

DWORD CDiskAudioReader::GetBlockTime() const
{
    Lock lock(m_mutex);
    return m_blockTime;
}

void CDiskAudioReader::SetBlockTime(DWORD ms)
{
    Lock lock(m_mutex);
    m_blockTime = std::max(ms, kMinimumBlockTime);
}

long CDiskAudioReader::SetOutputMode(WORD mode)
{
    m_outputMode.store(mode);
    return 0;
}

void CDiskAudioReader::SetLiveEnd(BOOL on)
{
    m_liveEnd.exchange(on);
    if (on) {
        Lock lock(m_mutex);
        m_rangeEnd = -1;
        m_rangeEndTime = nullTime();
    }
}

long CDiskAudioReader::ReadBlock(VYKAUDIODATA* data, WAVEFORMATEX** format, LONG* position)
{
    if (!data || !format || !position) return E_POINTER;
    *data = VYKAUDIODATA{};
    *format = nullptr;
    Lock lock(m_mutex);
    std::lock_guard setLock(m_files.GetMutex());
    *position = m_position;

    const LONG s = m_rangeStart;
    LONG e = resolvedEnd();
    LONG p = m_position;
    long result = 0;

    if (m_liveEnd.load()) {
        const LONG total = m_files.GetTotalLength();
        const LONG back = total > LONG(m_blockTime) ? total - LONG(m_blockTime) : 0;
        p = std::max(back, m_position);
        Seek(&p);
    }
    if (p < s) {
        p = s;
        Seek(&p);
    } else if (p >= e) {
        Seek(&e);
        result = VYK_END_OF_RANGE;
    }
    const LONG w = LONG(std::min<LONGLONG>(LONGLONG(p) + m_lookAhead, e));

    if (result == 0 && !m_current) {
        CVelmAudio* f = m_files.FileAtOffset(p);
        if (!f)
            result = VYK_TIME_OUT_OF_RANGE;
        else if (!f->IsRangePresent(p, w))
            result = VYK_BUFFERING;
        else if ((result = f->OpenData()) == 0) {
            m_current = f;
            m_moreData = false;
            if (m_outputMode.load() == VYK_OUTPUT_PCM) result = PrepareConverter(f->GetFormat(false));
            if (result == 0) {
                const DWORD byte = f->ByteAtOffset(p, true);
                result = byte == 0xFFFFFFFF ? long(MMIOERR_CANNOTSEEK) : f->SeekData(byte);
            }
        } else {
            f->CloseData();
        }
    }

    BYTE* block = nullptr;
    DWORD rate = 0;
    DWORD cur = 0;
    if (result == 0) {
        CVelmAudio* f = m_current;
        const WAVEFORMATEX* fmt = f->GetFormat(false);
        const DWORD ds = f->GetDataStart();
        const DWORD pe = f->GetPlayableEnd();
        const LONG fs = f->GetStartOffset();
        cur = f->TellData();
        rate = fmt ? WaveBytesPerSecond(fmt) : 0;
        const DWORD blockSize = std::max<DWORD>(fmt ? WaveBlockAlign(fmt) : 0, 1);
        DWORD n = DWORD((ULONGLONG(m_blockTime) * rate + 500) / 1000);
        if (!fmt || rate == 0)
            result = VYK_NO_WAVE_FORMAT;
        else if (cur == 0xFFFFFFFF)
            result = MMIOERR_CANNOTREAD;
        else if (m_moreData)
            result = VYK_BUFFERING;
        else if (e <= fs)
            result = VYK_END_OF_RANGE;
        else if (n < blockSize)
            result = VYK_AUDIO_CORRUPT;
        if (result == 0) {
            const LONG endOffset = f->GetEndOffset();
            // A file that ends at the range end is read to its data end; bytes not yet present are waited
            // for (more data), not skipped as if the range had ended.
            const ULONGLONG limit = endOffset == e || LONGLONG(endOffset) == LONGLONG(e) + 1
                                        ? f->GetDataEnd()
                                        : ds + ULONGLONG(rate) * ULONGLONG(e - fs) / 1000;
            n = cur > limit ? 0 : DWORD(std::min<ULONGLONG>(n, limit - cur));
            if (n < blockSize) {
                Seek(&e);
                result = VYK_END_OF_RANGE;
            }
        }
        if (result == 0) {
            // The playable end can fall below the read byte when a later file's overlap cut this one.
            const DWORD available = pe > cur ? pe - cur : 0;
            if (n > available) n = available;
            if (available < blockSize) n = 0;
            if (n == 0) {
                if (pe < f->GetDataEnd()) m_moreData = true;
            } else {
                n -= n % blockSize;
                DWORD count = n;
                result = f->ReadData(&count, &block);
                if (result == 0 && count < n) {
                    // The file was cut short on disk: use the whole blocks that came.
                    const DWORD whole = count - count % blockSize;
                    if (whole == 0)
                        result = MMIOERR_CANNOTREAD;
                    else
                        result = f->SeekData(cur + whole);
                    count = whole;
                }
                if (result == 0 && m_outputMode.load() == VYK_OUTPUT_PCM) {
                    DWORD consumed = 0;
                    result = PrepareConverter(fmt);
                    if (result == 0) {
                        const HRESULT hr = m_converter->Convert(VYKBUFFER{count, block}, data, &consumed);
                        if (hr != 0) {
                            if (DWORD(hr) > 0xFFFF && m_errors) {
                                QString source, description, helpFile;
                                ULONG context = 0;
                                m_converter->ErrorSource(hr, &source);
                                m_converter->ErrorDescription(hr, &description);
                                m_converter->ErrorHelp(hr, &helpFile, &context);
                                m_errors->SetError(hr, source, description, helpFile, context);
                            }
                            result = long(hr);
                        } else if (consumed < count) {
                            result = f->SeekData(cur + consumed);
                        }
                    }
                    if (result == 0 && !(*format = CopyWaveFormat(m_converter->TargetFormat())))
                        result = VYK_STORE_OUT_OF_MEMORY;
                } else if (result == 0) {
                    auto* buffers = static_cast<VYKBUFFER*>(CoTaskMemAlloc(sizeof(VYKBUFFER)));
                    *format = CopyWaveFormat(fmt);
                    if (!buffers || !*format) {
                        CoTaskMemFree(buffers);
                        result = VYK_STORE_OUT_OF_MEMORY;
                    } else {
                        buffers[0] = VYKBUFFER{count, block};
                        block = nullptr;
                        *data = VYKAUDIODATA{1, count, buffers};
                    }
                }
            }
        }
    }

    if (result == 0) {
        if (m_moreData) {
            result = VYK_BUFFERING;
        } else {
            CVelmAudio* f = m_current;
            const DWORD ds = f->GetDataStart();
            DWORD b = f->TellData();
            if (b == 0xFFFFFFFF) b = cur;
            if (b >= ds) {
                const LONG q = LONG(LONGLONG((ULONGLONG(b - ds) * 1000) / rate) + f->GetStartOffset());
                m_position = q;
                *position = LONGLONG(q) == LONGLONG(e) + 1 ? q - 1 : q;
            }
            const DWORD blockSize = std::max<DWORD>(WaveBlockAlign(f->GetFormat(false)), 1);
            if (f->GetDataEnd() < b || f->GetDataEnd() - b < blockSize) {
                // Used up: the next block comes from the next file on the timeline.
                m_position = f->GetEndOffset();
                CloseFile();
            }
        }
    }

    CoTaskMemFree(block);
    if (result != 0) {
        CloseFile();
        FreeAudioData(*data);
        CoTaskMemFree(*format);
        *format = nullptr;
        *position = m_position;
    }
    if (result == VYK_END_OF_RANGE && m_liveEnd.load()) result = 0;
    return result;
}
