// CMissingData: the byte ranges of a file that are known to be missing on disk, each [from, to). The list is
// kept in ascending order of from, and its ranges neither overlap nor touch: adding a range joins it with
// every range it overlaps or touches, so no missing byte is ever dropped from the list.
#pragma once

#include "platform/base/types.h"

#include <vector>

struct MissingRange {
    DWORD from = 0;
    DWORD to = 0;
    friend bool operator==(const MissingRange&, const MissingRange&) = default;
};

class CMissingData {
public:
    virtual ~CMissingData() = default;

    // Adds [from, to); an empty range adds nothing.
    void Add(DWORD from, DWORD to);
    // Takes [from, to) out of every range, splitting a range that holds it.
    void Remove(DWORD from, DWORD to);
    // True when some range overlaps [from, to).
    bool Overlaps(DWORD from, DWORD to) const;
    // Drops every range whose from is not below its to.
    void RemoveEmpty();
    bool IsEmpty() const { return m_ranges.empty(); }
    const std::vector<MissingRange>& Ranges() const { return m_ranges; }

protected:
    std::vector<MissingRange> m_ranges;
};
