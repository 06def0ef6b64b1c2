// CBagSection: where a settings bag reads and writes, as both bags keep it: Section, SubSection and the
// save flags, with the IVYKBag accessors' work and the start of a Read. A new Section empties SubSection.
// The bags forward their accessors here; the bag records a failure (E_POINTER) in its own error info.
//
// Threads: as its bag (apartment-threaded, no lock).
#pragma once

#include "platform/com/variant.h"

#include <QString>

class CBagSection {
public:
    explicit CBagSection(ULONG flags = 0) : m_flags(flags) {}

    HRESULT GetSection(QString* out) const;
    void SetSection(const QString& section);
    HRESULT GetSubSection(QString* out) const;
    void SetSubSection(const QString& subSection) { m_subSection = subSection; }
    HRESULT GetFlags(ULONG* out) const;
    void SetFlags(ULONG flags) { m_flags = flags; }
    // Section and SubSection emptied (a new file or base key).
    void Clear();

    const QString& Section() const { return m_section; }
    const QString& SubSection() const { return m_subSection; }

    // The start of IPropertyBag::Read: E_POINTER without a name or a value, else the asked type in *asked and
    // the value emptied.
    static HRESULT BeginRead(const QString& name, Variant* value, VARTYPE* asked);

private:
    QString m_section;
    QString m_subSection;
    ULONG m_flags;
};

// hr, recorded in the bag's error info when it failed.
template <class Bag> HRESULT RecordedBy(Bag& bag, HRESULT hr)
{
    return FAILED(hr) ? bag.Error(hr) : hr;
}
