// CArrayVelmAudio: filling the set, chaining its files on one timeline, its breaks and its description
// (day, folder, location, modes). The lookups on the timeline are in array_velm_audio_lookup.cpp.
#include "shared/store/array_velm_audio.h"

#include "platform/com/variant.h"
#include "shared/convert/mul_div.h"
#include "shared/store/store_codes.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Timeline times are in 100-nanosecond ticks, ten million per second, and TrimOverlap converts
// time spans to bytes with this rate.
constexpr std::uint64_t kArrayTicksPerSecond = 10'000'000;
// Overlaps of MPEG-2 AAC files below this are kept: both files play in full.
constexpr std::uint64_t kAacOverlapKept = 30'000'000;
// A real-time gap of more than this many milliseconds between two files is a break.
constexpr LONGLONG kBreakGapMs = 2499;

// Strips every trailing slash or backslash, so "C:/day/" and "C:/day" compare equal in Add.
QStringView withoutTrailingSeparators(QStringView folder)
{
    while (folder.endsWith(u'/') || folder.endsWith(u'\\'))
        folder.chop(1);
    return folder;
}

} // namespace

// Days compare by the whole-day part of the DATE value, and a side that is not valid makes the
// answer false.
bool SameDay(const CVykDateTime& a, const CVykDateTime& b)
{
    return a.GetStatus() == CVykDateTime::valid && b.GetStatus() == CVykDateTime::valid &&
           std::trunc(a.m_dt) == std::trunc(b.m_dt);
}

CArrayVelmAudio::CArrayVelmAudio()
{
    // A new set has no day until a file or SetDate gives it one.
    m_day.SetStatus(CVykDateTime::null);
}

CArrayVelmAudio::~CArrayVelmAudio()
{
    Reset();
}

void CArrayVelmAudio::Copy(const CArrayVelmAudio& other)
{
    if (&other == this) return;
    // scoped_lock takes both mutexes without a lock-order deadlock, even when two sets copy each
    // other at once.
    std::scoped_lock lock(m_mutex, other.m_mutex);
    RemoveAll();
    m_day = other.m_day;
    m_folder = other.m_folder;
    m_location = other.m_location;
    m_defaultDataStart = other.m_defaultDataStart;
    m_folderMode = other.m_folderMode;
    for (const auto& file : other.m_files) {
        auto copy = std::make_unique<CVelmAudio>(*file);
        CVelmAudio* added = copy.get();
        m_files.push_back(std::move(copy));
        // RemoveAll keeps the set's default format, and SetDefaultFormat never replaces an
        // existing one. So a default held before the copy stays, and only a set without one takes
        // it from the first copied file with a header.
        SetDefaultFormat(added->GetDataStart(), added->GetFormatPtr(true));
    }
    // Breaks are recomputed from the copied files rather than copied.
    RebuildBreaks();
}

long CArrayVelmAudio::AddFile(const QString& name, DWORD size)
{
    Lock lock(m_mutex);
    const QString path = MakeFullPath(name);
    const int index = IndexOfFile(path);
    // A file already in the set only has its size updated, with total and present both set to
    // size.
    if (index >= 0) {
        m_files[size_t(index)]->SetSize(size, size);
        return 0;
    }
    long code = 0;
    CVelmAudio* file = CVelmAudio::CreateVelmAudio(path, size, &code);
    if (!file) return code;
    // A file that does not match the set's folder, location or day is deleted here and reported as
    // a mismatch.
    if (Add(file) < 0) {
        delete file;
        return VYK_FILE_MISMATCH;
    }
    return 0;
}

int CArrayVelmAudio::Add(CVelmAudio* file)
{
    if (!file) return -1;
    Lock lock(m_mutex);
    // Compared in place: a day of thousands of files is added file by file.
    const QString setFolder = GetFolder();
    const QStringView folder = withoutTrailingSeparators(setFolder);
    // Each of the three checks applies only once the set has that property, so an empty set with
    // no folder, location or valid day accepts any file.
    if (!folder.isEmpty() && withoutTrailingSeparators(file->GetFolderView()) != folder) return -1;
    const QString location = GetLocation();
    if (!location.isEmpty() && LocationOfName(file->GetName()).compare(location, Qt::CaseInsensitive) != 0)
        return -1;
    const CVykDateTime day = GetDate();
    if (day.GetStatus() == CVykDateTime::valid && !SameDay(day, CVykDateTime(file->GetStartTime())))
        return -1;

    const ULONGLONG start = file->GetStartTime().value();
    // The files are in start order: the new one goes behind every file that starts at or before it.
    const auto place =
        std::upper_bound(m_files.begin(), m_files.end(), start,
                         [](ULONGLONG t, const auto& f) { return t < f->GetStartTime().value(); });
    // upper_bound puts a file that starts at the same time as an existing one after it.
    const int index = int(place - m_files.begin());
    CVelmAudio* previous = index > 0 ? m_files[size_t(index - 1)].get() : nullptr;
    // A day's files mostly share one format: one copy of it serves them all.
    file->ShareOwnFormat(previous ? previous->GetFormatPtr(false) : nullptr);
    // The first file with a header becomes the set's default, and later files leave that default
    // as it is.
    SetDefaultFormat(file->GetDataStart(), file->GetFormatPtr(true));
    // A file inherits the format of the file before it when that file has a header, and otherwise
    // the set's default, which may still be null.
    if (previous && previous->GetFormat(true))
        file->SetDefaultFormat(previous->GetDataStart(), previous->GetFormatPtr(true));
    else
        file->SetDefaultFormat(m_defaultDataStart, m_defaultFormat);
    // The new file starts where the file before ends, and TrimOverlap may move that start after
    // cutting the earlier file.
    file->SetStartOffset(previous ? previous->GetEndOffset100ns() : 0);
    if (previous) TrimOverlap(previous, file);
    m_files.insert(m_files.begin() + index, std::unique_ptr<CVelmAudio>(file));
    return index;
}

long CArrayVelmAudio::SetFileSize(const QString& name, DWORD total, DWORD present)
{
    Lock lock(m_mutex);
    const int index = IndexOfFile(MakeFullPath(name));
    if (index < 0) return VYK_FILE_MISMATCH;
    const long result = m_files[size_t(index)]->SetSize(total, present);
    // A size change moves the file's end, so chaining restarts from the file before. For index 0
    // this passes -1, which RechainFrom treats as the start.
    if (result == 0) RechainFrom(index - 1);
    return result;
}

BOOL CArrayVelmAudio::DataArrived(const QString& name, DWORD from, DWORD to, LONG* fromMs, LONG* toMs)
{
    Lock lock(m_mutex);
    if (fromMs) *fromMs = 0;
    if (toMs) *toMs = 0;
    const int index = IndexOfFile(name);
    if (index < 0) return FALSE;
    CVelmAudio* file = m_files[size_t(index)].get();
    file->DataArrived(from, to);
    const bool hadDefault = m_defaultFormat != nullptr;
    SetDefaultFormat(file->GetDataStart(), file->GetFormatPtr(true));
    // The first header lends every file its format, which gives each its end: the whole day is chained.
    const bool changed = file->TestChanged(true);
    // When this arrival supplied the set's first format, every file gains an end, so the whole set
    // is rechained. Otherwise rechaining starts from the file before the changed one.
    if (!hadDefault && m_defaultFormat)
        RechainFrom(0);
    else if (changed)
        RechainFrom(index - 1);
    // The offsets are read after rechaining, so they reflect the file's new place on the timeline.
    if (fromMs) *fromMs = file->OffsetAtByte(from);
    if (toMs) *toMs = file->OffsetAtByte(to);
    return TRUE;
}

int CArrayVelmAudio::SetDefaultFormat(DWORD dataStart, WaveFormatPtr format)
{
    Lock lock(m_mutex);
    // Only the first non-null format is kept, and later or null ones return 1 with no change.
    if (m_defaultFormat || !format) return 1;
    m_defaultFormat = std::move(format);
    m_defaultDataStart = dataStart;
    CVelmAudio* previous = nullptr;
    // Gives each file the format of the file before or the set default, and starts it at the
    // previous file's end. The first file keeps its start offset.
    for (const auto& file : m_files) {
        if (previous && previous->GetFormat(true))
            file->SetDefaultFormat(previous->GetDataStart(), previous->GetFormatPtr(true));
        else
            file->SetDefaultFormat(m_defaultDataStart, m_defaultFormat);
        if (previous) file->SetStartOffset(previous->GetEndOffset100ns());
        previous = file.get();
    }
    return 1;
}

int CArrayVelmAudio::RechainFrom(int index)
{
    Lock lock(m_mutex);
    // max(index + 1, 1) makes both -1 and 0 begin at the second file, since the first has no file
    // before it.
    for (size_t i = size_t(std::max(index + 1, 1)); i < m_files.size(); ++i) {
        CVelmAudio* previous = m_files[i - 1].get();
        CVelmAudio* file = m_files[i].get();
        if (previous->GetFormat(true))
            file->SetDefaultFormat(previous->GetDataStart(), previous->GetFormatPtr(true));
        else
            file->SetDefaultFormat(m_defaultDataStart, m_defaultFormat);
        TrimOverlap(previous, file);
    }
    return 1;
}

void CArrayVelmAudio::TrimOverlap(CVelmAudio* previous, CVelmAudio* next)
{
    if (!previous || !next) return;
    Lock lock(m_mutex);
    // The pair is judged afresh on what is known now, whatever was judged before and in whatever order the
    // headers came: the cut of the file before is undone (an emptying stays: that was its own pair's
    // judgement), and the next file is taken whole, as its own cut is the next pair's to make.
    if (!previous->IsEmptied()) previous->RestorePlayableData();
    next->RestorePlayableData();
    next->SetStartOffset(previous->GetEndOffset100ns());
    // A file without its header has an estimated end (another file's format, its whole size), so whether the
    // next file lies wholly inside the one before is judged only once both headers are in; meanwhile the one
    // before is cut as for an overlap.
    const bool headers = previous->HasOwnFormat() && next->HasOwnFormat();
    const ULONGLONG previousEnd = previous->GetEndTime().value();
    const ULONGLONG nextStart = next->GetStartTime().value();
    // With both headers known, a next file that ends before the earlier one lies wholly inside it,
    // and it is emptied instead of cut.
    if (headers && next->GetEndTime().value() < previousEnd) {
        next->MakeEmpty();
        return;
    }
    const WAVEFORMATEX* format = previous->GetFormat(true);
    const DWORD bps = WaveBytesPerSecond(format);
    // Nothing is cut without a format, a byte rate or a real overlap.
    if (!format || bps == 0 || nextStart >= previousEnd) return;
    // kAacOverlapKept is 3 seconds in ticks, so a 2-second AAC overlap is left and both files play
    // in full.
    if (WaveFormatCodec(format->wFormatTag) == WAVE_FORMAT_MPEG2_AAC &&
        previousEnd - nextStart < kAacOverlapKept)
        return;
    const ULONGLONG previousStart = previous->GetStartTime().value();
    // The earlier file keeps the bytes from its start to the next start. At 16000 bytes per second
    // and a 2.5 s gap, MulDiv64 gives 40000 bytes, which is then rounded down to whole blocks.
    std::uint64_t bytes =
        nextStart > previousStart ? MulDiv64(bps, nextStart - previousStart, kArrayTicksPerSecond) : 0;
    if (format->nBlockAlign) bytes -= bytes % format->nBlockAlign;
    // The byte count is clamped to 32 bits, and the next file then moves to the earlier file's new
    // end.
    previous->CutPlayableData(DWORD(std::min<std::uint64_t>(bytes, 0xFFFFFFFFu)));
    next->SetStartOffset(previous->GetEndOffset100ns());
}

int CArrayVelmAudio::RebuildBreaks()
{
    Lock lock(m_mutex);
    m_breaks.clear();
    if (m_files.empty()) return 1;
    // The list always opens with 0 and closes with the total length. The entries between are the
    // starts of files that follow a long real-time gap.
    m_breaks.push_back(0);
    const CVelmAudio* lastNonEmpty = m_files.front().get();
    for (size_t i = 1; i < m_files.size(); ++i) {
        const CVelmAudio* file = m_files[i].get();
        // An emptied file is skipped and never serves as the earlier file in a gap test.
        if (file->GetEndOffset() == file->GetStartOffset()) continue;
        const ULONGLONG start = file->GetStartTime().value();
        const ULONGLONG previousEnd = lastNonEmpty->GetEndTime().value();
        if (start > previousEnd) {
            // Ticks become milliseconds. A gap of 25,000,000 ticks is 2500 ms and makes a break,
            // while 24,990,000 ticks is 2499 ms and does not.
            const ULONGLONG gapMs = (start - previousEnd) / 10000;
            if (LONGLONG(std::min<ULONGLONG>(gapMs, INT_MAX)) > kBreakGapMs)
                m_breaks.push_back(file->GetStartOffset());
        }
        lastNonEmpty = file;
    }
    m_breaks.push_back(GetTotalLength());
    return 1;
}

long CArrayVelmAudio::GetBreaks(Variant* breaks) const
{
    if (!breaks) return E_POINTER;
    Lock lock(m_mutex);
    // When no breaks have been built, the result is an empty Variant rather than an empty array.
    if (m_breaks.empty()) {
        *breaks = Variant();
        return S_OK;
    }
    platform::SafeArray array(VT_I4, ULONG(m_breaks.size()), 0);
    LONG* data = array.isValid() ? array.data<LONG>() : nullptr;
    // An allocation failure is reported inside the Variant as E_OUTOFMEMORY, while the call itself
    // returns S_OK.
    if (!data) {
        *breaks = Variant::fromError(E_OUTOFMEMORY);
        return S_OK;
    }
    std::copy(m_breaks.begin(), m_breaks.end(), data);
    *breaks = Variant(array);
    return S_OK;
}

std::vector<LONG> CArrayVelmAudio::GetBreakList() const
{
    Lock lock(m_mutex);
    return m_breaks;
}

LONG CArrayVelmAudio::GetBreak(int index) const
{
    Lock lock(m_mutex);
    // An index out of range gives -1 rather than failing.
    return index >= 0 && size_t(index) < m_breaks.size() ? m_breaks[size_t(index)] : -1;
}

int CArrayVelmAudio::GetBreakCount() const
{
    Lock lock(m_mutex);
    return int(m_breaks.size());
}

BOOL CArrayVelmAudio::IsBreak(LONG ms) const
{
    Lock lock(m_mutex);
    // 0, -1 and the total length are never breaks, and binary_search needs m_breaks to be in
    // ascending order.
    if (ms == 0 || ms == -1 || ms == GetTotalLength()) return FALSE;
    return std::binary_search(m_breaks.begin(), m_breaks.end(), ms) ? TRUE : FALSE;
}

CVykDateTime CArrayVelmAudio::currentDay() const
{
    // With files present, the day is the time at the first file's start offset, so it follows the
    // files rather than a day set earlier.
    if (m_files.empty()) return m_day;
    const CVelmAudio* first = m_files.front().get();
    DATE date = 0;
    first->TimeAtOffset(first->GetStartOffset(), &date);
    return CVykDateTime(date);
}

CVykDateTime CArrayVelmAudio::GetDate()
{
    Lock lock(m_mutex);
    m_day = currentDay();
    return m_day;
}

void CArrayVelmAudio::SetDate(DATE date)
{
    Lock lock(m_mutex);
    const CVykDateTime current = GetDate();
    // A date on the current day changes nothing, and a zero date clears the day to null.
    if (current.GetStatus() == CVykDateTime::valid && SameDay(current, CVykDateTime(date))) return;
    m_day = date;
    if (date == 0) m_day.SetStatus(CVykDateTime::null);
}

CVykDateTime CArrayVelmAudio::GetEndTime() const
{
    Lock lock(m_mutex);
    CVykDateTime end;
    end.SetStatus(CVykDateTime::null);
    if (m_files.empty()) return end;
    const CVelmAudio* last = m_files.back().get();
    DATE date = 0;
    // The end stays null when the last file cannot turn its end offset into a time.
    if (last->TimeAtOffset(last->GetEndOffset(), &date) == 0) end = date;
    return end;
}

QString CArrayVelmAudio::GetFolder()
{
    Lock lock(m_mutex);
    // When unset, the folder is taken from the first file and then kept. GetLocation does the same
    // for the location.
    if (m_folder.isEmpty() && !m_files.empty()) m_folder = m_files.front()->GetFolder();
    return m_folder;
}

void CArrayVelmAudio::SetFolder(const QString& folder)
{
    Lock lock(m_mutex);
    m_folder = folder;
}

QString CArrayVelmAudio::GetLocation()
{
    Lock lock(m_mutex);
    if (m_location.isEmpty() && !m_files.empty()) m_location = m_files.front()->GetLocation();
    return m_location;
}

void CArrayVelmAudio::SetLocation(const QString& location)
{
    Lock lock(m_mutex);
    // A location that differs only in case keeps the stored spelling.
    if (m_location.compare(location, Qt::CaseInsensitive) != 0) m_location = location;
}

void CArrayVelmAudio::SetFolderMode(bool on)
{
    Lock lock(m_mutex);
    m_folderMode = on;
}

bool CArrayVelmAudio::GetFolderMode() const
{
    Lock lock(m_mutex);
    return m_folderMode;
}

BOOL CArrayVelmAudio::IsVelmFormat(bool testFolder) const
{
    Lock lock(m_mutex);
    // In folder mode the folder name decides, and only when testFolder is set. Otherwise the first
    // file's name decides, and an empty set counts as TRUE.
    if (m_folderMode) return testFolder ? IsStoreFileName(m_folder) : FALSE;
    return m_files.empty() ? TRUE : m_files.front()->IsStoreName();
}

BOOL CArrayVelmAudio::HasFormat() const
{
    Lock lock(m_mutex);
    return m_defaultFormat != nullptr;
}

DWORD CArrayVelmAudio::GetDefaultDataStart() const
{
    Lock lock(m_mutex);
    return m_defaultDataStart;
}

void CArrayVelmAudio::RemoveAll()
{
    Lock lock(m_mutex);
    // The default format, folder, location and day stay here, and only Reset clears them.
    m_files.clear();
    m_breaks.clear();
    m_folderMode = false;
}

void CArrayVelmAudio::Reset()
{
    Lock lock(m_mutex);
    RemoveAll();
    m_defaultDataStart = 0;
    m_defaultFormat.reset();
    m_day = CVykDateTime();
    m_day.SetStatus(CVykDateTime::null);
    m_folder.clear();
    m_location.clear();
}
