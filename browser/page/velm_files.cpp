#include "browser/page/velm_files.h"

#include "shared/time/date_time_format.h"
#include "shared/time/vyk_date_time.h"

#include "platform/shell/folder_namespace.h"

#include <QHash>

#include <algorithm>
#include <cmath>

bool IsShortcutFileName(const QString& path)
{
    return path.endsWith(QLatin1String("vyk"), Qt::CaseInsensitive);
}

bool IsSameDay(DATE a, DATE b)
{
    return std::trunc(a) == std::trunc(b);
}

namespace {

bool IsShortcutFile(const CVelmFile* file)
{
    return IsShortcutFileName(file->GetName());
}

// Locations of names compared without regard to case; views, so no file keeps a location of its own.
bool SameLocation(QStringView a, QStringView b)
{
    return a == b || a.compare(b, Qt::CaseInsensitive) == 0;
}

// LocationOfName of the file's name, which holds no "/" or "\\" (it was cut at the last of them).
QStringView LocationView(const CVelmFile* file)
{
    const QString& name = file->GetName();
    const qsizetype underscore = name.indexOf(u'_');
    return underscore < 0 ? QStringView() : QStringView(name).left(underscore);
}

// GetStartDate, worked out without the location copy its store-name check makes.
DATE StartDateOf(const CVelmFile* file)
{
    const FILETIME start = file->GetStartFileTime();
    if (start.value() == 0 || LocationView(file).isEmpty()) return 0;
    return CVykFileTime(start).ToDate();
}

// A file with its sort keys worked out once; locations as ranks of their case-folded names.
struct SortEntry {
    ULONGLONG start;
    DATE date; // in the by-day grouping only; the by-location one works it out after sorting
    CVelmFile* file;
    int location;
    quint32 spelling : 30; // the same for locations spelled exactly alike
    quint32 shortcut : 1;
    quint32 located : 1; // a location that is not empty
};

// The locations of the files: a rank (equal without regard to case) and a spelling index, by file index.
struct LocationKeys {
    std::vector<int> rank;
    std::vector<int> spelling;
};

// The rank of each location of the files, by index: spellings equal without regard to case share one. A
// folder holds few locations, so each distinct spelling is folded and ordered once.
LocationKeys LocationRanks(const std::vector<CVelmFile*>& files)
{
    LocationKeys keys;
    QHash<QStringView, int> spellings; // spelling -> its index in folded
    keys.spelling.reserve(files.size());
    std::vector<std::pair<QString, int>> folded; // folded, spelling index
    for (const CVelmFile* file : files) {
        const QStringView location = LocationView(file);
        auto found = spellings.constFind(location);
        if (found == spellings.cend()) {
            found = spellings.insert(location, int(folded.size()));
            folded.emplace_back(location.toString().toCaseFolded(), int(folded.size()));
        }
        keys.spelling.push_back(*found);
    }
    std::sort(folded.begin(), folded.end());
    std::vector<int> rankOfSpelling(folded.size());
    int rank = -1;
    for (std::size_t i = 0; i < folded.size(); ++i) {
        if (i == 0 || folded[i].first != folded[i - 1].first) ++rank;
        rankOfSpelling[std::size_t(folded[i].second)] = rank;
    }
    keys.rank.reserve(files.size());
    for (const int spelling : keys.spelling)
        keys.rank.push_back(rankOfSpelling[std::size_t(spelling)]);
    return keys;
}

// Everything the groupings read of a file, read once and in the files' own order; the start dates only
// when asked for.
std::vector<SortEntry> SortEntries(const std::vector<CVelmFile*>& files, bool withDates)
{
    const LocationKeys keys = LocationRanks(files);
    std::vector<SortEntry> entries;
    entries.reserve(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        CVelmFile* file = files[i];
        entries.push_back({file->GetStartFileTime().value(), withDates ? StartDateOf(file) : 0, file,
                           keys.rank[i], quint32(keys.spelling[i]), IsShortcutFile(file),
                           !LocationView(file).isEmpty()});
    }
    return entries;
}

// The start dates of files that come in start order. A file of the day of the last date converted gets that
// day's number plus its second of the day over the seconds of a day, which is how the conversion itself
// builds a DATE from 1899-12-30 on; any other file is converted.
class StartDates {
public:
    DATE Of(const SortEntry& entry)
    {
        constexpr ULONGLONG kTicksPerSecond = 10'000'000;
        constexpr ULONGLONG kSecondsPerDay = 86'400;
        const ULONGLONG seconds = entry.start / kTicksPerSecond;
        const ULONGLONG day = seconds / kSecondsPerDay;
        if (!m_valid || day != m_day || !entry.located || entry.start > ULONGLONG(INT64_MAX)) {
            const DATE date = StartDateOf(entry.file);
            m_valid = entry.located && date > 0 && entry.start <= ULONGLONG(INT64_MAX);
            m_day = day;
            m_dayNumber = std::trunc(date);
            return date;
        }
        const DATE date = m_dayNumber + double(seconds % kSecondsPerDay) / double(kSecondsPerDay);
        Q_ASSERT(date == StartDateOf(entry.file));
        return date;
    }

private:
    bool m_valid = false;
    ULONGLONG m_day = 0;
    double m_dayNumber = 0;
};

} // namespace

bool CEnumFiles::IsShortcut() const
{
    return m_files.size() == 1 && IsShortcutFile(m_files.front());
}

CVelmFile* CEnumFiles::GetItem(int index) const
{
    return index >= 0 && index < int(m_files.size()) ? m_files[std::size_t(index)] : nullptr;
}

CVelmLocation::CVelmLocation(CVelmFile* file, bool subGroup)
    : CVelmLocation(file, file ? StartDateOf(file) : 0, subGroup)
{
}

CVelmLocation::CVelmLocation(CVelmFile* file, DATE date, bool subGroup) : m_name(file->GetLocation())
{
    AddFile(file, date, subGroup);
}

DATE CVelmLocation::GetStart() const
{
    if (!m_days.empty() || m_files.empty()) return 0;
    return m_files.front()->GetStartDate();
}

CVelmDay* CVelmLocation::GetDayAt(int index) const
{
    return index >= 0 && index < int(m_days.size()) ? m_days[std::size_t(index)].get() : nullptr;
}

bool CVelmLocation::AddFile(CVelmFile* file, bool subGroup)
{
    return file && AddFile(file, StartDateOf(file), subGroup);
}

bool CVelmLocation::AddFile(CVelmFile* file, DATE date, bool subGroup)
{
    if (!file || !SameLocation(m_name, LocationView(file))) return false;
    m_files.push_back(file);
    if (!subGroup) return true;
    if (!IsShortcutFile(file)) {
        // Files come in start order, so the day is nearly always the last one; days differ by date.
        auto takes = [&](const std::unique_ptr<CVelmDay>& day) {
            return !day->IsShortcut() && IsSameDay(day->GetStart(), date);
        };
        if (!m_days.empty() && takes(m_days.back())) return m_days.back()->AddFile(file, date, false);
        for (const auto& day : m_days)
            if (takes(day)) return day->AddFile(file, date, false);
    }
    m_days.push_back(std::make_unique<CVelmDay>(file, date, false));
    return true;
}

void CVelmLocation::AddInOrder(CVelmFile* file, DATE date, bool shortcut)
{
    m_files.push_back(file);
    if (!shortcut && !m_days.empty()) {
        CVelmDay* last = m_days.back().get();
        if (!last->IsShortcut() && IsSameDay(last->GetStart(), date)) {
            last->m_files.push_back(file);
            return;
        }
        for (const auto& day : m_days)
            if (!day->IsShortcut() && IsSameDay(day->GetStart(), date)) {
                day->m_files.push_back(file);
                return;
            }
    }
    m_days.push_back(std::make_unique<CVelmDay>(file, date, false));
}

CVelmDay::CVelmDay(CVelmFile* file, bool subGroup) : CVelmDay(file, file ? StartDateOf(file) : 0, subGroup) {}

CVelmDay::CVelmDay(CVelmFile* file, DATE date, bool subGroup) : m_date(date)
{
    AddFile(file, date, subGroup);
}

QString CVelmDay::GetName() const
{
    if (!m_locations.empty() || m_files.empty()) return {};
    return m_files.front()->GetLocation();
}

QString CVelmDay::GetDateText() const
{
    return FormatDateTime(m_date, VYK_LONG_DATE);
}

CVelmLocation* CVelmDay::GetLocationAt(int index) const
{
    return index >= 0 && index < int(m_locations.size()) ? m_locations[std::size_t(index)].get() : nullptr;
}

bool CVelmDay::AddFile(CVelmFile* file, bool subGroup)
{
    return file && AddFile(file, StartDateOf(file), subGroup);
}

bool CVelmDay::AddFile(CVelmFile* file, DATE date, bool subGroup)
{
    if (!file || !IsSameDay(m_date, date)) return false;
    m_files.push_back(file);
    if (!subGroup) return true;
    if (!IsShortcutFile(file)) {
        // Files come in location order, so the location is nearly always the last one.
        const QStringView name = LocationView(file);
        auto takes = [&](const std::unique_ptr<CVelmLocation>& location) {
            return !location->IsShortcut() && SameLocation(location->GetName(), name);
        };
        if (!m_locations.empty() && takes(m_locations.back()))
            return m_locations.back()->AddFile(file, date, false);
        for (const auto& location : m_locations)
            if (takes(location)) return location->AddFile(file, date, false);
    }
    m_locations.push_back(std::make_unique<CVelmLocation>(file, date, false));
    return true;
}

template <class... Args> CListedFile* CVelmFiles::NewListedFile(Args&&... args)
{
    if (m_listed.empty() || m_listed.back().size() == kListedBlock)
        m_listed.emplace_back().reserve(kListedBlock);
    return &m_listed.back().emplace_back(std::forward<Args>(args)...);
}

int CVelmFiles::AddFile(const QString& path, DWORD size)
{
    // The store-name check on views of the path: nothing is made for a name that is not kept.
    if (LocationOfName(path).isEmpty() || StartTimeFromName(path) == 0) return 0;
    m_files.push_back(NewListedFile(path, size));
    return 1;
}

int CVelmFiles::AddListedFile(const QString& folder, const QString& name, DWORD size)
{
    // One pass for the location's "_" and the separators a listed name should not hold.
    qsizetype underscore = -1;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        if (c == u'/' || c == u'\\') return AddFile(platform::shell::joinPath(folder, name), size);
        if (c == u'_' && underscore < 0) underscore = i;
    }
    const ULONGLONG start = underscore > 0 ? StartTimeFromName(name) : 0;
    if (start == 0) return 0;
    m_files.push_back(NewListedFile(folder, name, size, start));
    return 1;
}

void CVelmFiles::Add(std::unique_ptr<CVelmFile> file)
{
    if (!file) return;
    m_files.push_back(file.get());
    m_added.push_back(std::move(file));
}

void CVelmFiles::RemoveAll()
{
    m_locations.clear();
    m_days.clear();
    m_files.clear();
    m_listed.clear();
    m_added.clear();
}

int CVelmFiles::GetLocationCount()
{
    BuildLocations();
    return int(m_locations.size());
}

CVelmLocation* CVelmFiles::GetLocationAt(int index)
{
    BuildLocations();
    return index >= 0 && index < int(m_locations.size()) ? m_locations[std::size_t(index)].get() : nullptr;
}

int CVelmFiles::GetDayCount()
{
    BuildDays();
    return int(m_days.size());
}

CVelmDay* CVelmFiles::GetDayAt(int index)
{
    BuildDays();
    return index >= 0 && index < int(m_days.size()) ? m_days[std::size_t(index)].get() : nullptr;
}

// Location ascending without regard to case, then start ascending.
void CVelmFiles::BuildLocations()
{
    if (!m_locations.empty() || m_files.empty()) return;
    std::vector<SortEntry> entries = SortEntries(m_files, false);
    std::sort(entries.begin(), entries.end(), [this](const SortEntry& a, const SortEntry& b) {
        if (m_compareCounter) ++*m_compareCounter;
        if (a.location != b.location) return a.location < b.location;
        return a.start < b.start;
    });
    // Only the entries are read: a file spelled as the location's first is of that location.
    CVelmLocation* current = nullptr;
    int spelling = -1;
    StartDates dates;
    for (const SortEntry& entry : entries) {
        const DATE date = dates.Of(entry);
        if (current &&
            (int(entry.spelling) == spelling || SameLocation(current->m_name, LocationView(entry.file)))) {
            current->AddInOrder(entry.file, date, entry.shortcut);
            continue;
        }
        m_locations.push_back(std::make_unique<CVelmLocation>(entry.file, date, true));
        current = m_locations.back().get();
        spelling = int(entry.spelling);
    }
}

// Day ascending, then location without regard to case, then start date.
void CVelmFiles::BuildDays()
{
    if (!m_days.empty() || m_files.empty()) return;
    std::vector<SortEntry> entries = SortEntries(m_files, true);
    std::sort(entries.begin(), entries.end(), [this](const SortEntry& a, const SortEntry& b) {
        if (m_compareCounter) ++*m_compareCounter;
        if (!IsSameDay(a.date, b.date)) return a.date < b.date;
        if (a.location != b.location) return a.location < b.location;
        return a.date < b.date;
    });
    CVelmDay* current = nullptr;
    for (const SortEntry& entry : entries) {
        if (current && current->AddFile(entry.file, entry.date, true)) continue;
        m_days.push_back(std::make_unique<CVelmDay>(entry.file, entry.date, true));
        current = m_days.back().get();
    }
}
