// CArrayVelmAudio: the lookups on its timeline: files by index and name, the file and time of an offset, the
// offset of a time, the next missing piece of a download and the bytes of a range. The set's filling,
// chaining, breaks and description are in array_velm_audio.cpp.
#include "shared/store/array_velm_audio.h"

#include "shared/store/store_codes.h"

#include <algorithm>
#include <cmath>

namespace {

// The index of the first file whose name is text or whose path is text or incomplete (when not empty); -1
// when none is. A file's start is the one its name holds, and a path ends in its name: only the files that
// start then can match, found by their start rather than by comparing every file of the day.
int firstWithName(const std::vector<std::unique_ptr<CVelmAudio>>& files, const QString& text,
                  const QString& incomplete)
{
    const auto matches = [&](const CVelmAudio* file) {
        return file->GetName() == text || file->IsPath(text) ||
               (!incomplete.isEmpty() && file->IsPath(incomplete));
    };
    const auto firstStartingAt = [&](ULONGLONG start) {
        const auto first =
            std::lower_bound(files.begin(), files.end(), start, [](const auto& f, ULONGLONG value) {
                return f->GetStartTime().value() < value;
            });
        for (auto it = first; it != files.end() && (*it)->GetStartTime().value() == start; ++it)
            if (matches(it->get())) return int(it - files.begin());
        return -1;
    };
    const ULONGLONG start = StartTimeFromName(text);
    const int found = firstStartingAt(start);
    const ULONGLONG incompleteStart = incomplete.isEmpty() ? start : StartTimeFromName(incomplete);
    if (incompleteStart == start) return found;
    const int other = firstStartingAt(incompleteStart);
    return found < 0 ? other : other < 0 ? found : std::min(found, other);
}

} // namespace

int CArrayVelmAudio::GetCount() const
{
    Lock lock(m_mutex);
    return int(m_files.size());
}

CVelmAudio* CArrayVelmAudio::GetAt(int index) const
{
    Lock lock(m_mutex);
    return index >= 0 && size_t(index) < m_files.size() ? m_files[size_t(index)].get() : nullptr;
}

CVelmAudio* CArrayVelmAudio::FindFile(const QString& text) const
{
    Lock lock(m_mutex);
    const int index = firstWithName(m_files, text, QString());
    return index < 0 ? nullptr : m_files[size_t(index)].get();
}

int CArrayVelmAudio::IndexOfFile(const QString& text) const
{
    // The same file while it is incomplete: the text with "tmp" for its last three characters.
    const QString incomplete =
        text.size() >= 3 ? text.left(text.size() - 3) + QStringLiteral("tmp") : QString();
    Lock lock(m_mutex);
    return firstWithName(m_files, text, incomplete);
}

QString CArrayVelmAudio::MakeFullPath(const QString& name) const
{
    Lock lock(m_mutex);
    const QString folder = m_folder.isEmpty() && !m_files.empty() ? m_files.front()->GetFolder() : m_folder;
    if (name.contains(u'/') || name.contains(u'\\') || folder.isEmpty()) return name;
    const bool separated = folder.endsWith(u'/') || folder.endsWith(u'\\');
    QString path;
    path.reserve(folder.size() + 1 + name.size());
    path += folder;
    if (!separated) path += u'/';
    path += name;
    return path;
}

LONG CArrayVelmAudio::GetTotalLength() const
{
    Lock lock(m_mutex);
    return m_files.empty() ? 0 : m_files.back()->GetEndOffset();
}

int CArrayVelmAudio::IndexAtOffset(LONG ms) const
{
    Lock lock(m_mutex);
    if (m_files.empty()) return -1;
    const LONG total = GetTotalLength();
    if (ms == -1) ms = total;
    if (ms == 0) return 0;
    if (ms == total) return int(m_files.size()) - 1;
    int lo = 0;
    int hi = int(m_files.size()) - 1;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        const CVelmAudio* file = m_files[size_t(mid)].get();
        if (ms < file->GetStartOffset())
            hi = mid - 1;
        else if (ms < file->GetEndOffset())
            return mid;
        else
            lo = mid + 1;
    }
    return -1;
}

CVelmAudio* CArrayVelmAudio::FileAtOffset(LONG ms) const
{
    Lock lock(m_mutex);
    if (m_files.empty()) return nullptr;
    const LONG total = GetTotalLength();
    if (ms == -1) ms = total;
    const auto isEmpty = [](const CVelmAudio* f) { return f->GetDataStart() == f->GetDataEnd(); };
    if (ms == 0 && !isEmpty(m_files.front().get())) return m_files.front().get();
    if (ms == total && !isEmpty(m_files.back().get())) return m_files.back().get();
    int lo = 0;
    int hi = int(m_files.size()) - 1;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        CVelmAudio* file = m_files[size_t(mid)].get();
        if (ms < file->GetStartOffset())
            hi = mid - 1;
        else if (ms >= file->GetEndOffset() || file->GetEndTime() <= file->GetStartTime())
            lo = mid + 1;
        else
            return file;
    }
    return nullptr;
}

int CArrayVelmAudio::IndexAtFileTime(const FILETIME& time) const
{
    Lock lock(m_mutex);
    for (size_t i = 0; i < m_files.size(); ++i)
        if (m_files[i]->GetStartTime() > time) return i == 0 ? 0 : int(i) - 1;
    return int(m_files.size()) - 1;
}

int CArrayVelmAudio::IndexAtFileTime(DATE time) const
{
    CVykFileTime fileTime;
    fileTime.FromDate(time);
    return IndexAtFileTime(static_cast<const FILETIME&>(fileTime));
}

long CArrayVelmAudio::OffsetFromTime(DATE time, LONG* ms) const
{
    if (!ms) return E_POINTER;
    *ms = 0;
    Lock lock(m_mutex);
    if (m_files.empty()) return E_FAIL;
    const CVykDateTime day = currentDay();
    if (time >= 0 && time < 1) time += std::trunc(day.m_dt);
    if (!SameDay(day, CVykDateTime(time))) return E_FAIL;
    CVykFileTime fileTime;
    fileTime.FromDate(time);
    const ULONGLONG t = static_cast<const FILETIME&>(fileTime).value();

    // The start times are in order, the end times are not: an emptied file keeps its start inside the file
    // that holds it, and a file behind it is not trimmed against that earlier file. So the search runs over
    // the starts, and the files that start at or before the time are looked at from the latest back (every
    // one of them when the time is in a gap).
    const auto after =
        std::upper_bound(m_files.begin(), m_files.end(), t,
                         [](ULONGLONG value, const auto& f) { return value < f->GetStartTime().value(); });
    if (after == m_files.begin()) {
        *ms = m_files.front()->GetStartOffset();
        return VYK_S_BEFORE_FIRST_FILE;
    }
    // A file without audio holds only its start time; one with audio that holds the time comes first.
    const CVelmAudio* holderWithoutAudio = nullptr;
    for (auto it = after; it != m_files.begin();) {
        const CVelmAudio* file = (--it)->get();
        LONG offset = 0;
        if (file->OffsetAtTime(fileTime, &offset) != 0) continue;
        if (file->GetEndTime() > file->GetStartTime()) {
            *ms = offset;
            return S_OK;
        }
        if (!holderWithoutAudio) holderWithoutAudio = file;
    }
    if (holderWithoutAudio) {
        *ms = holderWithoutAudio->GetStartOffset();
        return S_OK;
    }
    if (after == m_files.end()) {
        *ms = GetTotalLength();
        return VYK_S_AFTER_LAST_FILE;
    }
    *ms = (*after)->GetStartOffset();
    return VYK_S_IN_GAP;
}

long CArrayVelmAudio::TimeFromOffset(LONG ms, DATE* time) const
{
    if (!time) return E_POINTER;
    *time = 0;
    Lock lock(m_mutex);
    int lo = 0;
    int hi = int(m_files.size()) - 1;
    int found = -1;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        const CVelmAudio* file = m_files[size_t(mid)].get();
        if (ms < file->GetStartOffset()) {
            hi = mid - 1;
        } else if (ms > file->GetEndOffset()) {
            lo = mid + 1;
        } else {
            found = mid;
            break;
        }
    }
    if (found < 0) return VYK_TIME_OUT_OF_RANGE;
    // On a boundary the later file holds the offset.
    while (size_t(found) + 1 < m_files.size() && ms == m_files[size_t(found)]->GetEndOffset() &&
           m_files[size_t(found) + 1]->GetStartOffset() <= ms)
        ++found;
    if (m_files[size_t(found)]->TimeAtOffset(ms, time) != 0) {
        *time = 0;
        return VYK_TIME_OUT_OF_RANGE;
    }
    return 0;
}

QString CArrayVelmAudio::GetNextMissingPiece(LONG position, LONG rangeStart, LONG rangeEnd, DWORD* from,
                                             DWORD* to) const
{
    Lock lock(m_mutex);
    if (position < rangeStart || position > rangeEnd) return {};
    const int first = IndexAtOffset(position);
    if (first < 0) return {};
    for (size_t i = size_t(first); i < m_files.size(); ++i) {
        const CVelmAudio* file = m_files[i].get();
        if (MissingPieceOf(*file, position, rangeStart, rangeEnd, from, to)) return file->GetName();
    }
    return {};
}

bool CArrayVelmAudio::MissingPieceOf(const CVelmAudio& file, LONG position, LONG rangeStart, LONG rangeEnd,
                                     DWORD* from, DWORD* to) const
{
    DWORD ignoredFrom = 0;
    DWORD ignoredTo = 0;
    if (!from) from = &ignoredFrom;
    if (!to) to = &ignoredTo;
    *from = 0;
    Lock lock(m_mutex);
    if (file.GetSize() == 0 || file.GetStartOffset() > rangeEnd || file.GetEndOffset() < rangeStart)
        return false;
    // A refused file is fetched no more, nor one that arrived whole without a header until it grows.
    if (file.GetRefusal() != 0 || file.HeaderUnavailable()) return false;
    if (!file.HasOwnFormat()) {
        *from = 0;
        *to = 0;
        return true;
    }
    const LONGLONG end = LONGLONG(rangeEnd) + 1;
    DWORD a = 0;
    DWORD b = 0;
    if (file.FindMissingAfter(position, &a, &b)) {
        if (rangeEnd < file.GetEndOffset()) b = std::min(b, file.ByteAtOffset(LONG(end), true));
        if (b <= a) return false;
        *from = a;
        *to = b;
        return true;
    }
    if (file.GetPresentEnd() >= file.GetSize()) return false;
    a = file.GetPresentEnd();
    if (position >= file.GetStartOffset() && position <= file.GetEndOffset()) {
        const DWORD byte = file.ByteAtOffset(position, true);
        if (byte != 0xFFFFFFFF && byte > a) a = byte;
    }
    b = file.GetSize();
    if (end < file.GetEndOffset()) b = file.ByteAtOffset(LONG(end), true);
    if (b <= a) return false;
    *from = a;
    *to = b >= file.GetSize() ? 0 : b;
    return true;
}

BOOL CArrayVelmAudio::IsRangePresent(LONG from, LONG to) const
{
    Lock lock(m_mutex);
    for (const auto& file : m_files)
        if (!file->IsRangePresent(from, to)) return FALSE;
    return TRUE;
}

DWORD CArrayVelmAudio::GetByteSize(LONG from, LONG to) const
{
    Lock lock(m_mutex);
    if (m_files.empty()) return 0;
    if (to == -1) to = GetTotalLength();
    const int i = IndexAtOffset(from);
    const int j = IndexAtOffset(to);
    // Offsets that no file holds have no bytes.
    if (i < 0 || j < 0 || i > j) return 0;
    LONGLONG total = 0;
    for (int k = i; k <= j; ++k) {
        const CVelmAudio* file = m_files[size_t(k)].get();
        LONGLONG bytes = file->GetSize();
        if (k == j) {
            const DWORD last = file->ByteAtOffset(to, true);
            if (last != 0xFFFFFFFF) bytes = last;
        }
        if (k == i) {
            const DWORD first = file->ByteAtOffset(from, true);
            if (first != 0xFFFFFFFF) bytes += LONGLONG(file->GetDataStart()) - first;
        }
        total += bytes;
    }
    return DWORD(std::clamp<LONGLONG>(total, 0, 0xFFFFFFFF));
}
