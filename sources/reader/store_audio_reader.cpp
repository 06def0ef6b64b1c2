#include "sources/reader/store_audio_reader.h"

#include "platform/com/task_memory.h"
#include "platform/media/mmio.h"
#include "shared/convert/adts.h"
#include "shared/convert/wave_format_tags.h"
#include "shared/store/store_codes.h"

#include <QFileInfo>

#include <algorithm>
#include <cassert>

namespace {

CVykDateTime nullTime()
{
    CVykDateTime time;
    time.SetStatus(CVykDateTime::null);
    return time;
}

} // namespace

CStoreAudioReader::CStoreAudioReader(std::unique_ptr<CArrayVelmAudio> files)
    : m_files(std::move(files)), m_rangeStartTime(nullTime()), m_rangeEndTime(nullTime())
{
    assert(m_files);
}

CStoreAudioReader::~CStoreAudioReader()
{
    Lock lock(*this);
    m_converter.reset();
    CloseFile();
}

LONG CStoreAudioReader::resolvedEnd() const
{
    VYK_ASSERT_HELD(m_mutex);
    return m_rangeEnd == -1 ? m_files->GetTotalLength() : m_rangeEnd;
}

LONG CStoreAudioReader::GetRangeStart() const
{
    Lock lock(*this);
    return m_rangeStart;
}

LONG CStoreAudioReader::GetRangeEnd() const
{
    Lock lock(*this);
    return resolvedEnd();
}

LONG CStoreAudioReader::GetRangeLength() const
{
    Lock lock(*this);
    return resolvedEnd() - m_rangeStart;
}

DATE CStoreAudioReader::GetRangeStartTime()
{
    Lock lock(*this);
    DATE time = 0;
    if (m_rangeStartTime.GetStatus() == CVykDateTime::null &&
        m_files->TimeFromOffset(m_rangeStart, &time) == 0)
        m_rangeStartTime = time;
    return m_rangeStartTime.GetDate();
}

DATE CStoreAudioReader::GetRangeEndTime()
{
    Lock lock(*this);
    DATE time = 0;
    if ((m_rangeEndTime.GetStatus() == CVykDateTime::null || m_rangeEnd == -1) &&
        m_files->TimeFromOffset(resolvedEnd(), &time) == 0)
        m_rangeEndTime = time;
    return m_rangeEndTime.GetDate();
}

void CStoreAudioReader::SetRangeStartTime(DATE time)
{
    Lock lock(*this);
    m_rangeStartTime = time;
}

void CStoreAudioReader::SetRangeEndTime(DATE time)
{
    Lock lock(*this);
    m_rangeEndTime = time;
}

BOOL CStoreAudioReader::SetRangeStart(LONG ms)
{
    Lock lock(*this);
    m_rangeStartTime = nullTime();
    const LONG total = m_files->GetTotalLength();
    if (ms < 0 || ms > total) return FALSE;
    m_rangeStart = ms;
    if (resolvedEnd() < ms) {
        m_rangeEndTime = nullTime();
        m_rangeEnd = m_files->IsBreak(ms) && ms < total ? ms + 1 : ms;
    }
    return TRUE;
}

BOOL CStoreAudioReader::SetRangeEnd(LONG ms)
{
    Lock lock(*this);
    m_rangeEndTime = nullTime();
    const LONG total = m_files->GetTotalLength();
    if (ms < -1 || ms > total) return FALSE;
    m_rangeEnd = ms == total ? -1 : ms;
    if (m_rangeEnd != -1) {
        // A range never ends on the first millisecond of the file after a gap.
        if (m_files->IsBreak(m_rangeEnd)) --m_rangeEnd;
        if (m_rangeEnd < m_rangeStart) {
            m_rangeStart = m_rangeEnd;
            m_rangeStartTime = nullTime();
        }
    }
    return TRUE;
}

long CStoreAudioReader::Seek(LONG* ms)
{
    if (!ms) return E_POINTER;
    Lock lock(*this);
    // What is read next does not follow what was decoded: the stream starts afresh there.
    m_decodedFile = nullptr;
    m_resume = {};
    return moveTo(ms);
}

long CStoreAudioReader::moveTo(LONG* ms)
{
    VYK_ASSERT_HELD(m_mutex);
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
    return m_files->IndexAtOffset(p) < 0 ? VYK_TIME_OUT_OF_RANGE : 0;
}

long CStoreAudioReader::CloseFile()
{
    Lock lock(*this);
    std::lock_guard setLock(m_files->GetMutex());
    if (!m_current) return 0;
    const long code = m_current->CloseData();
    m_current = nullptr;
    return code;
}

long CStoreAudioReader::Reload(const std::function<long(CArrayVelmAudio&)>& fill)
{
    Lock lock(*this);
    std::lock_guard setLock(m_files->GetMutex());
    // A used-up file whose stream's end is held keeps its stream: the refresh may find it closed.
    const QString held = m_heldEnd && m_heldEnd == m_decodedFile ? m_heldEnd->GetPath() : QString();
    m_decodedFile = m_heldEnd = nullptr;
    m_resume = {};
    CloseFile();
    m_failedFiles.clear();
    m_files->RemoveAll();
    const long code = fill(*m_files);
    const int index = held.isEmpty() ? -1 : m_files->IndexOfFile(held);
    if (index >= 0) m_decodedFile = m_heldEnd = m_files->GetAt(index);
    return code;
}

void CStoreAudioReader::Forget()
{
    Lock lock(*this);
    m_decodedFile = nullptr;
    m_resume = {};
    CloseFile();
    m_failedFiles.clear();
    m_files->Reset();
    m_rangeStart = 0;
    m_rangeEnd = -1;
    m_position = 0;
    m_rangeStartTime = nullTime();
    m_rangeEndTime = nullTime();
}

void CStoreAudioReader::Close()
{
    Lock lock(*this);
    m_decodedFile = nullptr;
    m_resume = {};
    CloseFile();
    m_failedFiles.clear();
    m_files->RemoveAll();
}

LONG CStoreAudioReader::GetPosition() const
{
    Lock lock(*this);
    return m_position;
}

void CStoreAudioReader::SetPosition(LONG ms)
{
    Lock lock(*this);
    m_position = ms;
    m_resume = {};
}

DWORD CStoreAudioReader::GetLookAhead() const
{
    Lock lock(*this);
    return m_lookAhead;
}

DWORD CStoreAudioReader::GetBlockTime() const
{
    Lock lock(*this);
    return m_blockTime;
}

void CStoreAudioReader::SetLookAhead(DWORD ms)
{
    Lock lock(*this);
    m_lookAhead = std::max(ms, kMinimumLookAhead);
}

void CStoreAudioReader::SetBlockTime(DWORD ms)
{
    Lock lock(*this);
    m_blockTime = std::max(ms, kMinimumBlockTime);
}

long CStoreAudioReader::SetOutputMode(WORD mode)
{
    m_outputMode.store(mode);
    return 0;
}

void CStoreAudioReader::SetLiveEnd(BOOL on)
{
    m_liveEnd.exchange(on);
    if (on) {
        Lock lock(*this);
        m_rangeEnd = -1;
        m_rangeEndTime = nullTime();
    }
}

long CStoreAudioReader::ReadBlock(VYKAUDIODATA* data, WAVEFORMATEX** format, LONG* position,
                                  QString* failedFile, ReadWait wait)
{
    if (!data || !format || !position) return E_POINTER;
    *data = VYKAUDIODATA{};
    *format = nullptr;
    Lock lock(*this);
    std::lock_guard setLock(m_files->GetMutex());
    *position = m_position;

    const LONG e = resolvedEnd();
    LONG p = m_position;
    // A held stream's end that has become final is a block of its own, at the used-up file's end.
    long result = finishHeldStream(data, format);
    if (result != 0 || data->dwCount > 0) return result;
    result = placeReadPosition(&p, e);
    if (result == 0 && !m_current) result = passOverFailedFiles(&p, e);
    if (result == 0 && !m_current) result = openFileAt(p, e, wait);
    BlockRead read;
    if (result == 0) result = readFromCurrentFile(e, &read, data, format);
    if (result == 0) result = advancePosition(e, read, position);
    if (result == 0 && read.streamEnded) result = finishStream(data, format);

    CoTaskMemFree(read.block);
    if (result != 0) {
        if (IsFileFault(result)) markFailedFile(p, result, failedFile);
        if (result == VYK_BUFFERING) keepResumePoint();
        CloseFile();
        FreeAudioData(*data);
        CoTaskMemFree(*format);
        *format = nullptr;
        *position = m_position;
    }
    if (result == VYK_END_OF_RANGE && m_liveEnd.load()) result = 0;
    return result;
}

bool CStoreAudioReader::IsFileFault(long code)
{
    switch (code) {
    case 0:
    case VYK_BUFFERING:
    case VYK_END_OF_RANGE:
    case VYK_TIME_OUT_OF_RANGE: // no file at all
    case VYK_STORE_OUT_OF_MEMORY:
        return false;
    default:
        return true;
    }
}

void CStoreAudioReader::markFailedFile(LONG p, long code, QString* failedFile)
{
    VYK_ASSERT_HELD(m_mutex);
    const CVelmAudio* f = m_current ? m_current : m_files->FileAtOffset(p);
    if (!f) return;
    m_failedFiles[{f->GetPath(), m_outputMode.load()}] =
        code == long(MMIOERR_FILENOTFOUND) || code == long(MMIOERR_PATHNOTFOUND);
    if (failedFile) *failedFile = f->GetPath();
}

long CStoreAudioReader::passOverFailedFiles(LONG* p, LONG e)
{
    VYK_ASSERT_HELD(m_mutex);
    for (const CVelmAudio* f = m_files->FileAtOffset(*p); f && f->GetEndOffset() > *p;
         f = m_files->FileAtOffset(*p)) {
        const auto failed = m_failedFiles.find({f->GetPath(), m_outputMode.load()});
        if (failed == m_failedFiles.end()) break;
        // A file that was missing (its folder deleted, say) and is back is read again.
        if (failed->second && QFileInfo::exists(f->GetPath())) {
            m_failedFiles.erase(failed);
            break;
        }
        // Like a gap: the next block starts where the file after it does.
        *p = f->GetEndOffset();
        m_position = *p;
        if (*p >= e) {
            moveTo(&e);
            return VYK_END_OF_RANGE;
        }
    }
    return 0;
}

long CStoreAudioReader::placeReadPosition(LONG* p, LONG e)
{
    VYK_ASSERT_HELD(m_mutex);
    const LONG s = m_rangeStart;
    if (m_liveEnd.load()) {
        const LONG total = m_files->GetTotalLength();
        const LONG back = total > LONG(m_blockTime) ? total - LONG(m_blockTime) : 0;
        *p = std::max(back, m_position);
        // Going on where the last block ended keeps the stream; falling behind the live end skips ahead.
        if (*p != m_position)
            Seek(p);
        else
            moveTo(p);
    }
    if (*p < s) {
        *p = s;
        Seek(p);
    } else if (*p >= e) {
        moveTo(&e);
        return VYK_END_OF_RANGE;
    }
    return 0;
}

long CStoreAudioReader::openFileAt(LONG p, LONG e, ReadWait wait)
{
    VYK_ASSERT_HELD(m_mutex);
    const LONG w = wait == ReadWait::LookAhead ? LONG(std::min<LONGLONG>(LONGLONG(p) + m_lookAhead, e)) : p;
    CVelmAudio* f = m_files->FileAtOffset(p);
    if (!f) return VYK_TIME_OUT_OF_RANGE;
    if (const long refused = f->GetRefusal()) return refused; // nothing more of it comes
    if (!f->IsRangePresent(p, w)) return VYK_BUFFERING;
    long result = f->OpenData();
    if (result != 0) {
        f->CloseData();
        return result;
    }
    m_current = f;
    m_moreData = false;
    DWORD byte = f->ByteAtOffset(p, true);
    if (byte == 0xFFFFFFFF) return MMIOERR_CANNOTSEEK;
    // Back in the file that ran out of data or was used up, at the same place: reading goes on at the byte
    // where it stopped, not at the millisecond's, so that no byte comes twice.
    if (m_resume.file == f && m_resume.position == p && m_resume.byte >= byte) byte = m_resume.byte;
    m_resume = {};
    if (m_outputMode.load() == VYK_OUTPUT_PCM) {
        result = PrepareConverter(f->GetFormat(false));
        if (result == 0) result = startStreamAt(f, &byte);
    }
    return result == 0 ? f->SeekData(byte) : result;
}

long CStoreAudioReader::readFromCurrentFile(LONG e, BlockRead* read, VYKAUDIODATA* data,
                                            WAVEFORMATEX** format)
{
    VYK_ASSERT_HELD(m_mutex);
    CVelmAudio* f = m_current;
    const WAVEFORMATEX* fmt = f->GetFormat(false);
    read->cur = f->TellData();
    read->rate = fmt ? WaveBytesPerSecond(fmt) : 0;
    const DWORD blockSize = std::max<DWORD>(fmt ? WaveBlockAlign(fmt) : 0, 1);
    DWORD n = 0;
    long result = measureBlock(e, *read, blockSize, &n);
    if (result != 0) return result;
    // The playable end can fall below the read byte when a later file's overlap cut this one.
    const DWORD pe = presentEnd(f, read->cur);
    const DWORD available = pe > read->cur ? pe - read->cur : 0;
    if (n > available) n = available;
    if (available < blockSize) n = 0;
    if (n == 0) {
        if (pe < f->GetDataEnd()) m_moreData = true;
        return 0;
    }
    // MPEG frames differ by a padding byte, so their block is no unit of the data: the bytes short of a
    // block that end the file's data go with the block that reaches them, else its last frame is never whole.
    if (!(n == available && pe >= f->GetDataEnd() && IsMpegFrameFormat(fmt))) n -= n % blockSize;
    DWORD count = n;
    result = readWholeBlocks(*read, blockSize, &count);
    if (result != 0) return result;
    if (m_outputMode.load() != VYK_OUTPUT_PCM) return handOutStoredBlock(read, fmt, count, data, format);
    // A block that bytes still to come cut short may hold only the start of an AAC frame, which the
    // converter, finding no whole frame, would pass over: the frame is waited for.
    const bool cutShort = read->cur + count < f->GetDataEnd() && (count < n || read->cur + count >= pe);
    if (cutShort && WaveFormatCodec(fmt->wFormatTag) == WAVE_FORMAT_MPEG2_AAC &&
        AdtsWholeFramesLength(read->block, count) == 0) {
        m_moreData = true;
        return f->SeekData(read->cur);
    }
    return convertBlock(*read, count, data, format);
}

long CStoreAudioReader::measureBlock(LONG e, const BlockRead& read, DWORD blockSize, DWORD* n)
{
    CVelmAudio* f = m_current;
    const LONG fs = f->GetStartOffset();
    *n = DWORD((ULONGLONG(m_blockTime) * read.rate + 500) / 1000);
    if (!f->GetFormat(false) || read.rate == 0) return VYK_NO_WAVE_FORMAT;
    if (read.cur == 0xFFFFFFFF) return MMIOERR_CANNOTREAD;
    if (m_moreData) return VYK_BUFFERING;
    if (e <= fs) return VYK_END_OF_RANGE;
    if (*n < blockSize) return VYK_AUDIO_CORRUPT;
    const LONG endOffset = f->GetEndOffset();
    // A file that ends at the range end is read to its data end; bytes not yet present are waited for (more
    // data), not skipped as if the range had ended.
    const ULONGLONG limit = endOffset == e || LONGLONG(endOffset) == LONGLONG(e) + 1
                                ? f->GetDataEnd()
                                : f->GetDataStart() + ULONGLONG(read.rate) * ULONGLONG(e - fs) / 1000;
    *n = read.cur > limit ? 0 : DWORD(std::min<ULONGLONG>(*n, limit - read.cur));
    if (*n < blockSize) {
        moveTo(&e);
        return VYK_END_OF_RANGE;
    }
    return 0;
}

long CStoreAudioReader::readWholeBlocks(BlockRead& read, DWORD blockSize, DWORD* count)
{
    const DWORD wanted = *count;
    long result = m_current->ReadData(count, &read.block);
    if (result == 0 && *count < wanted) {
        // The file was cut short on disk: use the whole blocks that came.
        const DWORD whole = *count - *count % blockSize;
        result = whole == 0 ? long(MMIOERR_CANNOTREAD) : m_current->SeekData(read.cur + whole);
        *count = whole;
    }
    return result;
}

long CStoreAudioReader::handOutStoredBlock(BlockRead* read, const WAVEFORMATEX* fmt, DWORD count,
                                           VYKAUDIODATA* data, WAVEFORMATEX** format)
{
    auto* buffers = static_cast<VYKBUFFER*>(CoTaskMemAlloc(sizeof(VYKBUFFER)));
    *format = CopyWaveFormat(fmt);
    if (!buffers || !*format) {
        CoTaskMemFree(buffers);
        return VYK_STORE_OUT_OF_MEMORY;
    }
    buffers[0] = VYKBUFFER{count, read->block};
    read->block = nullptr;
    *data = VYKAUDIODATA{1, count, buffers};
    return 0;
}

long CStoreAudioReader::advancePosition(LONG e, BlockRead& read, LONG* position)
{
    VYK_ASSERT_HELD(m_mutex);
    if (m_moreData) return VYK_BUFFERING;
    CVelmAudio* f = m_current;
    const DWORD ds = f->GetDataStart();
    DWORD b = f->TellData();
    if (b == 0xFFFFFFFF) b = read.cur;
    if (b >= ds) {
        const LONG q = LONG(LONGLONG((ULONGLONG(b - ds) * 1000) / read.rate) + f->GetStartOffset());
        m_position = q;
        *position = LONGLONG(q) == LONGLONG(e) + 1 ? q - 1 : q;
    }
    const DWORD blockSize = std::max<DWORD>(WaveBlockAlign(f->GetFormat(false)), 1);
    if (f->GetDataEnd() < b || f->GetDataEnd() - b < blockSize) {
        // Used up: the next block comes from the next file on the timeline.
        m_position = f->GetEndOffset();
        *position = LONGLONG(m_position) == LONGLONG(e) + 1 ? m_position - 1 : m_position;
        read.streamEnded = isFinal(f);
        if (!read.streamEnded && m_decodedFile == f) m_heldEnd = f;
        // Should the file go on after all (a cut against a later file undone once that file's header is in),
        // the read goes on at the byte where it ended, not at its end's millisecond.
        m_resume = ResumePoint{f, b, m_position};
        CloseFile();
    }
    return 0;
}

void CStoreAudioReader::keepResumePoint()
{
    VYK_ASSERT_HELD(m_mutex);
    if (!m_current || !m_moreData) return;
    const DWORD byte = m_current->TellData();
    if (byte != 0xFFFFFFFF) m_resume = ResumePoint{m_current, byte, m_position};
}

DWORD CStoreAudioReader::presentEnd(const CVelmAudio* file, DWORD byte)
{
    DWORD end = file->GetPlayableEnd();
    for (const MissingRange& missing : file->Ranges())
        if (missing.to > byte) {
            end = std::min(end, std::max(missing.from, byte));
            break;
        }
    return end;
}
