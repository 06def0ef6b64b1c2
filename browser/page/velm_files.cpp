#include "browser/page/velm_files.h"

#include "shared/time/date_time_format.h"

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

bool SameLocation(const QString& a, const QString& b)
{
    return a == b || QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

// A file with its sort keys worked out once; locations as ranks of their case-folded names.
struct SortEntry {
    int location;
    ULONGLONG start;
    double day;
    DATE date;
    CVelmFile* file;
};

// The rank of each spelling of a location: spellings equal without regard to case share one. A folder holds
// few locations, so each distinct spelling is folded and ordered once.
QHash<QString, int> LocationRanks(const std::vector<std::unique_ptr<CVelmFile>>& files)
{
    QHash<QString, int> ranks;
    for (const auto& file : files)
        ranks.insert(file->GetLocation(), 0);
    std::vector<std::pair<QString, QString>> folded; // folded, spelling
    folded.reserve(std::size_t(ranks.size()));
    for (auto it = ranks.cbegin(); it != ranks.cend(); ++it)
        folded.emplace_back(it.key().toCaseFolded(), it.key());
    std::sort(folded.begin(), folded.end());
    int rank = -1;
    for (std::size_t i = 0; i < folded.size(); ++i) {
        if (i == 0 || folded[i].first != folded[i - 1].first) ++rank;
        ranks[folded[i].second] = rank;
    }
    return ranks;
}

std::vector<SortEntry> SortEntries(const std::vector<std::unique_ptr<CVelmFile>>& files)
{
    const QHash<QString, int> ranks = LocationRanks(files);
    std::vector<SortEntry> entries;
    entries.reserve(files.size());
    for (const auto& file : files) {
        const DATE date = file->GetStartDate();
        entries.push_back({ranks.value(file->GetLocation()), file->GetStartFileTime().value(),
                           std::trunc(date), date, file.get()});
    }
    return entries;
}

} // namespace

bool CEnumFiles::IsShortcut() const
{
    return m_files.size() == 1 && IsShortcutFile(m_files.front());
}

CVelmFile* CEnumFiles::GetItem(int index) const
{
    return index >= 0 && index < int(m_files.size()) ? m_files[std::size_t(index)] : nullptr;
}

CVelmLocation::CVelmLocation(CVelmFile* file, bool subGroup) : m_name(file->GetLocation())
{
    AddFile(file, subGroup);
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
    if (!file || !SameLocation(m_name, file->GetLocation())) return false;
    m_files.push_back(file);
    if (!subGroup) return true;
    if (!IsShortcutFile(file)) {
        const DATE date = file->GetStartDate();
        for (const auto& day : m_days)
            if (!day->IsShortcut() && IsSameDay(day->GetStart(), date)) return day->AddFile(file, false);
    }
    m_days.push_back(std::make_unique<CVelmDay>(file, false));
    return true;
}

CVelmDay::CVelmDay(CVelmFile* file, bool subGroup) : m_date(file->GetStartDate())
{
    AddFile(file, subGroup);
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
    if (!file || !IsSameDay(m_date, file->GetStartDate())) return false;
    m_files.push_back(file);
    if (!subGroup) return true;
    if (!IsShortcutFile(file)) {
        for (const auto& location : m_locations)
            if (!location->IsShortcut() && SameLocation(location->GetName(), file->GetLocation()))
                return location->AddFile(file, false);
    }
    m_locations.push_back(std::make_unique<CVelmLocation>(file, false));
    return true;
}

int CVelmFiles::AddFile(const QString& path, DWORD size)
{
    auto file = std::make_unique<CListedFile>(path, size);
    if (!file->IsStoreName()) return 0;
    m_files.push_back(std::move(file));
    return 1;
}

void CVelmFiles::Add(std::unique_ptr<CVelmFile> file)
{
    if (file) m_files.push_back(std::move(file));
}

void CVelmFiles::RemoveAll()
{
    m_locations.clear();
    m_days.clear();
    m_files.clear();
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
    std::vector<SortEntry> entries = SortEntries(m_files);
    std::sort(entries.begin(), entries.end(), [this](const SortEntry& a, const SortEntry& b) {
        if (m_compareCounter) ++*m_compareCounter;
        if (a.location != b.location) return a.location < b.location;
        return a.start < b.start;
    });
    CVelmLocation* current = nullptr;
    for (const SortEntry& entry : entries) {
        if (current && current->AddFile(entry.file, true)) continue;
        m_locations.push_back(std::make_unique<CVelmLocation>(entry.file, true));
        current = m_locations.back().get();
    }
}

// Day ascending, then location without regard to case, then start date.
void CVelmFiles::BuildDays()
{
    if (!m_days.empty() || m_files.empty()) return;
    std::vector<SortEntry> entries = SortEntries(m_files);
    std::sort(entries.begin(), entries.end(), [this](const SortEntry& a, const SortEntry& b) {
        if (m_compareCounter) ++*m_compareCounter;
        if (a.day != b.day) return a.date < b.date;
        if (a.location != b.location) return a.location < b.location;
        return a.date < b.date;
    });
    CVelmDay* current = nullptr;
    for (const SortEntry& entry : entries) {
        if (current && current->AddFile(entry.file, true)) continue;
        m_days.push_back(std::make_unique<CVelmDay>(entry.file, true));
        current = m_days.back().get();
    }
}
