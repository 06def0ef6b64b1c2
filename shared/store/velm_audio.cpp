#include "shared/store/velm_audio.h"

#include "platform/com/task_memory.h"
#include "platform/media/mmio.h"
#include "shared/convert/mul_div.h"
#include "shared/store/store_codes.h"
#include "shared/time/vyk_date_time.h"

#include <QFile>
#include <QtGlobal>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::uint64_t kTicksPerSecond = 10'000'000;
constexpr DWORD kDefaultReadSize = 4096;
// The largest "fmt " chunk that is read: a record with the largest extra size.
constexpr DWORD kMaxFormatChunk = sizeof(WAVEFORMATEX) + 0xFFFF;
// The first bytes of a file, read at once: they hold the header of nearly every file.
constexpr qsizetype kHeaderProbe = 4096;
// A store file's header lies in its first chunks: a search looks at this many chunks and no more, so that
// refusing a file that is no store file (a vast file of zeros is 8-byte chunks end to end) costs no more
// than refusing a small one.
constexpr int kChunksSearched = 64;

DWORD clampToDword(std::uint64_t value)
{
    return value > 0xFFFFFFFFu ? 0xFFFFFFFFu : DWORD(value);
}

// Finds the chunk of that id (and form type, for "RIFF" and "LIST") among the next kChunksSearched chunks
// inside parent, or at the top of the file without one; on success the position is at its data.
MMRESULT findChunk(platform::MmioFile& file, MMCKINFO& ck, const MMCKINFO* parent, FOURCC id,
                   FOURCC formType = 0)
{
    for (int searched = 0; searched < kChunksSearched; ++searched) {
        MMCKINFO next;
        if (const MMRESULT code = file.descend(next, parent, 0)) return code;
        if (next.ckid == id && next.fccType == formType) {
            ck = next;
            return MMRESULT(0);
        }
        if (const MMRESULT code = file.ascend(next)) return code;
    }
    return MMIOERR_CHUNKNOTFOUND;
}

} // namespace

WAVEFORMATEX* CopyWaveFormat(const WAVEFORMATEX* format, bool ordinary)
{
    if (!format) return nullptr;
    const std::size_t size = WaveFormatSize(format);
    void* copy = ordinary ? std::malloc(size) : CoTaskMemAlloc(size + 6);
    if (!copy) return nullptr;
    if (!ordinary) std::memset(copy, 0, size + 6);
    std::memcpy(copy, format, size);
    return static_cast<WAVEFORMATEX*>(copy);
}

CVelmAudio::CVelmAudio(const QString& path, DWORD size) : CVelmAudio(path, size, StartTimeFromName(path)) {}

CVelmAudio::CVelmAudio(const QString& path, DWORD size, ULONGLONG start)
    : CVelmFile(path, size, start), m_startTime(start), m_endTime(m_startTime), m_dataEnd(size),
      m_storedDataEnd(size)
{
    Q_ASSERT_X(start == StartTimeFromName(path), Q_FUNC_INFO, "the start is the one the name holds");
}

CVelmAudio::CVelmAudio(const QString& folder, const QString& name, DWORD size, ULONGLONG start)
    : CVelmFile(folder, name, size, start), m_startTime(start), m_endTime(m_startTime), m_dataEnd(size),
      m_storedDataEnd(size)
{
}

CVelmAudio::CVelmAudio(const CVelmAudio& other)
    : CVelmFile(other), CMissingData(other), m_startTime(other.m_startTime), m_endTime(other.m_endTime),
      m_startOffset(other.m_startOffset), m_endOffset(other.m_endOffset), m_dataStart(other.m_dataStart),
      m_dataEnd(other.m_dataEnd), m_storedDataEnd(other.m_storedDataEnd), m_present(other.m_present),
      m_ownFormat(ShareWaveFormat(other.m_ownFormat.get())), m_emptied(other.m_emptied),
      m_dataSized(other.m_dataSized), m_isCopy(true), m_refusal(other.m_refusal)
{
    m_format = m_ownFormat ? m_ownFormat : other.m_format;
}

CVelmAudio::~CVelmAudio()
{
    CloseData();
    if (!m_isCopy) CompleteIfNoneMissing();
}

CVelmAudio* CVelmAudio::sized(CVelmAudio* file, DWORD size, long* code, DWORD present,
                              const QByteArrayView* head)
{
    const long result = file ? file->setSize(size, present, head) : VYK_STORE_OUT_OF_MEMORY;
    if (result != 0) {
        delete file;
        file = nullptr;
    }
    if (code) *code = result;
    return file;
}

CVelmAudio* CVelmAudio::CreateVelmAudio(const QString& path, DWORD size, long* code, DWORD present)
{
    return sized(new (std::nothrow) CVelmAudio(path, 0), size, code, present, nullptr);
}

CVelmAudio* CVelmAudio::CreateVelmAudio(const QString& path, DWORD size, long* code, DWORD present,
                                        ULONGLONG start, const QByteArrayView* head)
{
    return sized(new (std::nothrow) CVelmAudio(path, 0, start), size, code, present, head);
}

CVelmAudio* CVelmAudio::CreateListedAudio(const QString& folder, const QString& name, DWORD size, long* code,
                                          DWORD present, ULONGLONG start, const QByteArrayView* head)
{
    return sized(new (std::nothrow) CVelmAudio(folder, name, 0, start), size, code, present, head);
}

long CVelmAudio::SetSize(DWORD total, DWORD present)
{
    return setSize(total, present, nullptr);
}

long CVelmAudio::setSize(DWORD total, DWORD present, const QByteArrayView* head)
{
    if (present == 0) {
        struct stat st {};
        const QByteArray native = QFile::encodeName(GetPath());
        if (!native.isEmpty() && ::stat(native.constData(), &st) == 0)
            present = clampToDword(std::uint64_t(std::max<off_t>(0, st.st_size)));
    }
    if (present > total) total = present;
    if (present > m_present) m_present = present;
    if (total > m_size) {
        if (m_storedDataEnd == m_size) {
            // The data chunk ran to the end of the file; it still does.
            if (m_dataEnd == m_storedDataEnd) m_dataEnd = total;
            m_storedDataEnd = total;
        }
        m_size = total;
        m_timingChanged = true;
    }
    const long result = readHeader(head);
    if (m_timingChanged) UpdateEndTime();
    return result;
}

long CVelmAudio::ReadHeader()
{
    return readHeader(nullptr);
}

long CVelmAudio::readHeader(const QByteArrayView* given)
{
    if (m_ownFormat) return 0;
    // The header is parsed from the first bytes, read in one call; a header that reaches beyond them, and
    // every failure, goes through the RIFF reader on the file itself, which gives the codes.
    char read[kHeaderProbe];
    const char* head = read;
    ssize_t count = -1;
    const QByteArray native = given ? QByteArray() : QFile::encodeName(GetPath());
    if (given) {
        // The given bytes are parsed where they are.
        head = given->data();
        count = std::min(given->size(), kHeaderProbe);
    } else if (!native.isEmpty()) {
        // Anything but a regular file is left to the RIFF reader, which refuses it with its code.
        const int fd = platform::openRegularFile(AT_FDCWD, native.constData()).fd;
        if (fd >= 0) {
            count = 0;
            while (count < kHeaderProbe) {
                const ssize_t n = ::pread(fd, read + count, std::size_t(kHeaderProbe - count), off_t(count));
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) {
                    if (n < 0) count = -1;
                    break;
                }
                count += n;
            }
            ::close(fd);
        }
    }
    long code = -1;
    if (count >= 0) {
        platform::MmioFile memory;
        memory.openMemory(QByteArray::fromRawData(head, qsizetype(count)));
        code = readHeaderFrom(memory);
        // A file shorter than the probe was read whole: its answer stands.
        if (code != 0 && count == kHeaderProbe) code = -1;
    }
    if (code == -1) {
        platform::MmioFile file;
        code = file.open(GetPath());
        if (code == 0) code = readHeaderFrom(file);
    }
    if (code == 0) return 0;
    // An incomplete file may simply not hold its header yet.
    return m_present < m_size ? 0 : code;
}

long CVelmAudio::readHeaderFrom(platform::MmioFile& file)
{
    MMCKINFO riff;
    if (const MMRESULT code = findChunk(file, riff, nullptr, FOURCC_RIFF, makeFourCC("WAVE")))
        return long(code);
    MMCKINFO fmt;
    if (const MMRESULT code = findChunk(file, fmt, &riff, makeFourCC("fmt "))) return long(code);
    if (fmt.cksize < 14) return VYK_NO_WAVE_FORMAT;

    // A record of at least 18 bytes, zeroed; a chunk larger than any record is read up to the largest one.
    const DWORD readSize = std::min(fmt.cksize, kMaxFormatChunk);
    const DWORD allocSize = std::max<DWORD>(readSize, sizeof(WAVEFORMATEX));
    WaveFormatBuffer record(static_cast<WAVEFORMATEX*>(std::calloc(1, allocSize)));
    if (!record) return VYK_STORE_OUT_OF_MEMORY;
    if (file.read(record.get(), LONG(readSize)) != LONG(readSize)) return VYK_NO_WAVE_FORMAT;
    // The extra size never claims more bytes than the chunk held.
    record->cbSize = WORD(std::min<DWORD>(record->cbSize, allocSize - sizeof(WAVEFORMATEX)));
    if (record->wFormatTag == WAVE_FORMAT_IMA_ADPCM_ALT1 ||
        record->wFormatTag == WAVE_FORMAT_IMA_ADPCM_ALT2) {
        record->wFormatTag = WAVE_FORMAT_IMA_ADPCM;
        if (record->nChannels == 4) record->wFormatTag |= WAVE_FORMAT_INTERLEAVED_FLAG;
    }
    // The extensible form's top tag bits would read as interleaved sub-streams: PCM and float are read plain.
    ReadExtensibleAsPlain(record.get());
    // Every time and byte conversion divides by these.
    if (WaveBytesPerSecond(record.get()) == 0 || WaveBlockAlign(record.get()) == 0) return VYK_NO_WAVE_FORMAT;

    if (file.seek(LONG(riff.dwDataOffset + 4), SEEK_SET) < 0) return MMIOERR_CANNOTSEEK;
    MMCKINFO data;
    if (const MMRESULT code = findChunk(file, data, &riff, makeFourCC("data"))) return long(code);

    const DWORD dataStart = data.dwDataOffset;
    DWORD storedEnd = data.cksize == 0 ? m_size : clampToDword(std::uint64_t(dataStart) + data.cksize);
    storedEnd = std::min(storedEnd, m_size);

    record->nBlockAlign = WORD(WaveBlockAlign(record.get()));
    WaveFormatPtr own(std::move(record));
    // The lent format's data start was an estimate: a cut made on it (a later file's overlap) keeps its
    // length from the real data start. Under another format the whole data plays until the set cuts again.
    const bool cut = m_dataEnd < m_storedDataEnd;
    const DWORD cutLength = m_dataEnd > m_dataStart ? m_dataEnd - m_dataStart : 0;
    const bool sameFormat = m_format && SameWaveFormatHeader(m_format.get(), own.get());
    m_dataStart = dataStart;
    m_storedDataEnd = storedEnd;
    m_dataSized = data.cksize != 0;
    m_dataEnd = sameFormat && cut ? std::min(storedEnd, clampToDword(std::uint64_t(dataStart) + cutLength))
                                  : storedEnd;
    m_ownFormat = own;
    m_format = own;
    m_timingChanged = true;
    UpdateEndTime();
    return 0;
}

const WAVEFORMATEX* CVelmAudio::GetFormat(bool lent) const
{
    return GetFormatPtr(lent).get();
}

WaveFormatPtr CVelmAudio::GetFormatPtr(bool lent) const
{
    if (m_ownFormat) return m_ownFormat;
    return lent ? m_format : nullptr;
}

void CVelmAudio::ShareOwnFormat(const WaveFormatPtr& same)
{
    if (!m_ownFormat || !same || same == m_ownFormat) return;
    const std::size_t size = WaveFormatSize(m_ownFormat.get());
    if (size != WaveFormatSize(same.get()) || std::memcmp(m_ownFormat.get(), same.get(), size) != 0) return;
    if (m_format == m_ownFormat) m_format = same;
    m_ownFormat = same;
}

void CVelmAudio::SetDefaultFormat(DWORD dataStart, WaveFormatPtr format)
{
    m_format = m_ownFormat ? m_ownFormat : std::move(format);
    if (!m_ownFormat) m_dataStart = dataStart;
    UpdateEndTime();
}

const WAVEFORMATEX* CVelmAudio::conversionFormat(DWORD* bps) const
{
    const WAVEFORMATEX* format = m_ownFormat ? m_ownFormat.get() : m_format.get();
    const DWORD rate = WaveBytesPerSecond(format);
    if (bps) *bps = rate;
    return rate ? format : nullptr;
}

void CVelmAudio::UpdateEndTime()
{
    DWORD bps = 0;
    std::uint64_t duration = 0;
    // Without a usable format the file has no duration.
    if (conversionFormat(&bps) && m_dataEnd > m_dataStart)
        duration = MulDiv64(m_dataEnd - m_dataStart, kTicksPerSecond, bps);
    m_endTime = m_startTime + duration;
    m_endOffset = m_startOffset + LONGLONG(duration);
}

int CVelmAudio::SetStartOffset(LONGLONG offset)
{
    if (offset != m_startOffset) {
        m_startOffset = offset;
        UpdateEndTime();
    }
    return 1;
}

int CVelmAudio::TimeAtOffset(LONG ms, DATE* date) const
{
    if (ms < GetStartOffset()) return -1;
    if (ms > GetEndOffset()) return 1;
    const CVykFileTime time(m_startTime + std::uint64_t(LONGLONG(ms) - GetStartOffset()) * 10000);
    if (date) *date = time.ToDate();
    return 0;
}

int CVelmAudio::OffsetAtTime(const FILETIME& time, LONG* ms) const
{
    const std::uint64_t t = time.value();
    if (t < m_startTime) return -1;
    if (t > m_endTime) return 1;
    if (ms) *ms = LONG(GetStartOffset() + LONGLONG((t - m_startTime) / 10000));
    return 0;
}

DWORD CVelmAudio::ByteAtOffset(LONG ms, bool aligned) const
{
    if (ms == GetStartOffset()) return m_dataStart;
    if (ms == GetEndOffset()) return m_dataEnd;
    DWORD bps = 0;
    const WAVEFORMATEX* format = conversionFormat(&bps);
    if (ms < GetStartOffset() || ms > GetEndOffset() || !format) return 0xFFFFFFFF;
    std::uint64_t bytes = MulDiv64(bps, std::uint64_t(LONGLONG(ms) * 10000 - m_startOffset), kTicksPerSecond);
    if (aligned && format->nBlockAlign) bytes -= bytes % format->nBlockAlign;
    return clampToDword(m_dataStart + bytes);
}

LONG CVelmAudio::OffsetAtByte(DWORD byte) const
{
    if (byte <= m_dataStart) return GetStartOffset();
    if (byte >= m_dataEnd) return GetEndOffset();
    DWORD bps = 0;
    if (!conversionFormat(&bps)) return 0;
    return LONG((m_startOffset + LONGLONG(MulDiv64(byte - m_dataStart, kTicksPerSecond, bps))) / 10000);
}

BOOL CVelmAudio::IsRangePresent(LONG from, LONG to) const
{
    if (to < GetStartOffset() || from > GetEndOffset()) return TRUE;
    const DWORD lo = from > GetStartOffset() ? ByteAtOffset(from, true) : m_dataStart;
    DWORD hi = m_dataEnd;
    if (LONGLONG(to) + 1 <= GetEndOffset()) hi = std::min(ByteAtOffset(LONG(to + 1), true), m_dataEnd);
    if (hi > m_present) return FALSE;
    return Overlaps(std::max(lo, m_dataStart), hi) ? FALSE : TRUE;
}

BOOL CVelmAudio::GetPresentSpan(LONG* from, LONG* to) const
{
    if (from) *from = 0;
    if (to) *to = 0;
    DWORD bps = 0;
    const DWORD end = std::min(m_dataEnd, m_present);
    if (!conversionFormat(&bps) || end <= m_dataStart || !IsEmpty()) return FALSE;
    if (from) *from = GetStartOffset();
    if (to) *to = LONG(GetStartOffset() + LONGLONG(MulDiv64(end - m_dataStart, 1000, bps)));
    return TRUE;
}

BOOL CVelmAudio::FindMissingAfter(LONG ms, DWORD* from, DWORD* to) const
{
    if (ms > GetEndOffset()) return FALSE;
    const DWORD reference = ms > GetStartOffset() ? ByteAtOffset(ms, true) : 0;
    for (const MissingRange& r : m_ranges) {
        if (r.to > reference) {
            if (from) *from = std::max(r.from, reference);
            if (to) *to = r.to;
            return TRUE;
        }
    }
    return FALSE;
}

BOOL CVelmAudio::Extend(DWORD size)
{
    if (m_present >= size) return TRUE;
    Add(m_present, size);
    return MarkIncomplete();
}

bool CVelmAudio::HeaderOverdue() const
{
    return !m_ownFormat && m_present >= kHeaderSpan && !Overlaps(0, kHeaderSpan);
}

bool CVelmAudio::HeaderUnavailable() const
{
    return !m_ownFormat && (m_refusal != 0 || (IsEmpty() && m_present >= m_size));
}

int CVelmAudio::DataArrived(DWORD from, DWORD to)
{
    SetSize(m_size, std::max(m_present, to));
    // Every missing byte inside [from, to) is there now, whichever ranges it was part of.
    Remove(from, to);
    RemoveEmpty();
    CompleteIfNoneMissing();
    return 1;
}

BOOL CVelmAudio::renameExtension(const QString& from, const QString& to)
{
    const int dot = int(GetPath().lastIndexOf(u'.'));
    if (dot < 0) return FALSE;
    const QString extension = GetPath().mid(dot + 1);
    if (extension.compare(from, Qt::CaseInsensitive) != 0 || !IsStoreName())
        return extension.compare(to, Qt::CaseInsensitive) == 0;
    const QString target = GetPath().left(dot + 1) + to;
    // One rename replaces a file of the target name, so neither file is lost when it fails.
    if (std::rename(QFile::encodeName(GetPath()).constData(), QFile::encodeName(target).constData()) != 0)
        return FALSE;
    m_path = target;
    return TRUE;
}

BOOL CVelmAudio::MarkIncomplete()
{
    return renameExtension(QStringLiteral("wav"), QStringLiteral("tmp"));
}

BOOL CVelmAudio::MarkComplete()
{
    return renameExtension(QStringLiteral("tmp"), QStringLiteral("wav"));
}

void CVelmAudio::CompleteIfNoneMissing()
{
    if (IsEmpty()) MarkComplete();
}

void CVelmAudio::CutPlayableData(DWORD bytes)
{
    m_dataEnd = clampToDword(std::uint64_t(m_dataStart) + bytes);
    UpdateEndTime();
}

void CVelmAudio::MakeEmpty()
{
    m_emptied = true;
    m_endTime = m_startTime;
    m_endOffset = m_startOffset;
    m_dataEnd = m_dataStart;
}

void CVelmAudio::RestorePlayableData()
{
    m_emptied = false;
    m_dataEnd = m_storedDataEnd;
    UpdateEndTime();
}

BOOL CVelmAudio::TestChanged(bool clear)
{
    const bool changed = m_timingChanged;
    if (clear) m_timingChanged = false;
    return changed;
}

bool CVelmAudio::IsOpen() const
{
    return m_handle && m_handle->isOpen();
}

long CVelmAudio::OpenData()
{
    if (IsOpen()) return 0;
    auto handle = std::make_unique<platform::MmioFile>();
    if (const MMRESULT code = handle->open(GetPath())) return long(code);
    if (m_dataStart > DWORD(INT_MAX) || handle->seek(LONG(m_dataStart), SEEK_SET) != LONG(m_dataStart))
        return MMIOERR_CANNOTSEEK;
    m_handle = std::move(handle);
    return 0;
}

long CVelmAudio::CloseData()
{
    if (!m_handle) return 0;
    const long result = long(m_handle->close());
    m_handle.reset();
    return result;
}

long CVelmAudio::SeekData(DWORD byte)
{
    if (const long code = OpenData()) return code;
    if (byte > DWORD(INT_MAX) || m_handle->seek(LONG(byte), SEEK_SET) != LONG(byte))
        return MMIOERR_CANNOTSEEK;
    return 0;
}

DWORD CVelmAudio::TellData()
{
    if (OpenData() != 0) return 0xFFFFFFFF;
    const LONG position = m_handle->tell();
    return position < 0 ? 0xFFFFFFFF : DWORD(position);
}

long CVelmAudio::ReadData(DWORD* size, BYTE** buffer)
{
    if (!size || !buffer) return MMIOERR_CANNOTREAD;
    if (const long code = OpenData()) {
        *size = 0;
        return code;
    }
    DWORD wanted = std::min<DWORD>(*size, DWORD(INT_MAX));
    bool allocated = *buffer == nullptr;
    if (wanted == 0) {
        wanted = kDefaultReadSize;
        allocated = true;
    }
    BYTE* target = allocated ? static_cast<BYTE*>(CoTaskMemAlloc(wanted)) : *buffer;
    if (!target) {
        *size = 0;
        return VYK_STORE_OUT_OF_MEMORY;
    }
    const LONG count = m_handle->read(target, LONG(wanted));
    if (count <= 0) {
        if (allocated) {
            CoTaskMemFree(target);
            *buffer = nullptr;
        }
        *size = 0;
        return count < 0 ? long(MMIOERR_CANNOTREAD) : 0;
    }
    if (allocated) {
        if (DWORD(count) < wanted) {
            if (void* shrunk = CoTaskMemRealloc(target, std::size_t(count)))
                target = static_cast<BYTE*>(shrunk);
        }
        *buffer = target;
    }
    *size = DWORD(count);
    return 0;
}
