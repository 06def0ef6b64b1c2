#include "settings/bag_section.h"

HRESULT CBagSection::GetSection(QString* out) const
{
    if (!out) return E_POINTER;
    *out = m_section;
    return S_OK;
}

void CBagSection::SetSection(const QString& section)
{
    m_section = section;
    m_subSection.clear();
}

HRESULT CBagSection::GetSubSection(QString* out) const
{
    if (!out) return E_POINTER;
    *out = m_subSection;
    return S_OK;
}

HRESULT CBagSection::GetFlags(ULONG* out) const
{
    if (!out) return E_POINTER;
    *out = m_flags;
    return S_OK;
}

void CBagSection::Clear()
{
    m_section.clear();
    m_subSection.clear();
}

HRESULT CBagSection::BeginRead(const QString& name, Variant* value, VARTYPE* asked)
{
    if (name.isNull() || !value) return E_POINTER;
    *asked = value->vt();
    value->clear();
    return S_OK;
}
