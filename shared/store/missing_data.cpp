/*
 * Keeps the missing ranges sorted and apart by rebuilding the whole list on each change: Add joins
 * the new range with every range it meets, and Remove trims or splits ranges around the cut.
 */
#include "shared/store/missing_data.h"

#include <algorithm>

void CMissingData::Add(DWORD from, DWORD to)
{
    if (from >= to) return;
    std::vector<MissingRange> merged;
    merged.reserve(m_ranges.size() + 1);
    MissingRange added{from, to};
    bool placed = false;
    // Ranges that meet the new one, touching included since both tests are strict, widen it.
    // Example: [0,10) and [20,30) with Add(10,20) give [0,30).
    for (const MissingRange& r : m_ranges) {
        if (r.to < added.from) {
            merged.push_back(r);
        } else if (added.to < r.from) {
            if (!placed) {
                merged.push_back(added);
                placed = true;
            }
            merged.push_back(r);
        } else {
            added.from = std::min(added.from, r.from);
            added.to = std::max(added.to, r.to);
        }
    }
    // The widened range goes last when no range lies after it.
    if (!placed) merged.push_back(added);
    m_ranges = std::move(merged);
}

void CMissingData::Remove(DWORD from, DWORD to)
{
    if (from >= to) return;
    std::vector<MissingRange> kept;
    kept.reserve(m_ranges.size() + 1);
    for (const MissingRange& r : m_ranges) {
        if (r.to <= from || to <= r.from) {
            kept.push_back(r);
            continue;
        }
        // A range holding the cut inside it keeps both ends. Example: [0,30) minus [10,20) leaves
        // [0,10) and [20,30).
        if (r.from < from) kept.push_back({r.from, from});
        if (to < r.to) kept.push_back({to, r.to});
    }
    m_ranges = std::move(kept);
}

bool CMissingData::Overlaps(DWORD from, DWORD to) const
{
    return std::any_of(m_ranges.begin(), m_ranges.end(),
                       [&](const MissingRange& r) { return r.from < to && from < r.to; });
}

void CMissingData::RemoveEmpty()
{
    std::erase_if(m_ranges, [](const MissingRange& r) { return r.from >= r.to; });
}
