#include "browser/page/velm_files.h"

#include "shared/time/date_time_format.h"

#include <algorithm>
#include <cmath>

bool IsShortcutFileName(const QString& path)
{
    return path.size() >= 3 && path.right(3).compare(QLatin1String("vyk"), Qt::CaseInsensitive) == 0;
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
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

// A file with its sort keys worked out once.
struct SortEntry {
    QString location; // case-folded
    ULONGLONG start;
    double day;
    DATE date;
    CVelmFile* file;
};

std::vector<SortEntry> SortEntries(const std::vector<std::unique_ptr<CVelmFile>>& files)
{
    std::vector<SortEntry> entries;
    entries.reserve(files.size());
    for (const auto& file : files) {
        const DATE date = file->GetStartDate();
        entries.push_back({file->GetLocation().toCaseFolded(), file->GetStartFileTime().value(),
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
        if (const int order = a.location.compare(b.location); order != 0) return order < 0;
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
        if (const int order = a.location.compare(b.location); order != 0) return order < 0;
        return a.date < b.date;
    });
    CVelmDay* current = nullptr;
    for (const SortEntry& entry : entries) {
        if (current && current->AddFile(entry.file, true)) continue;
        m_days.push_back(std::make_unique<CVelmDay>(entry.file, true));
        current = m_days.back().get();
    }
}
