/*
 * Keeps the recent names deduplicated without regard to case, newest first and trimmed to the
 * maximum after every change, and moves them to and from a property bag as numbered values.
 */
#include "savers/disk/recent_names.h"

#include "platform/com/variant.h"
#include "savers/disk/writer/store_names.h"

bool CRecentNames::SetMaximum(int maximum)
{
    if (maximum < 0 || maximum > VYK_RECENT_NAMES_LIMIT) return false;
    m_maximum = maximum;
    Cut();
    return true;
}

void CRecentNames::Add(const QString& name)
{
    if (name.isEmpty()) return;
    // Matching ignores case, so adding Disc after disc leaves only Disc, at the front.
    std::erase_if(m_names,
                  [&name](const QString& kept) { return kept.compare(name, Qt::CaseInsensitive) == 0; });
    m_names.insert(m_names.begin(), name);
    Cut();
}

void CRecentNames::Cut()
{
    if (m_names.size() > std::size_t(m_maximum)) m_names.resize(std::size_t(m_maximum));
}

QString CRecentNames::ValueName(int number)
{
    return QStringLiteral("Name%1").arg(number, 2, 10, QLatin1Char('0'));
}

void CRecentNames::Load(IPropertyBag* bag, IErrorLog* errorLog)
{
    m_names.clear();
    for (int number = 1;; ++number) {
        Variant value{QString()};
        if (FAILED(bag->Read(ValueName(number), &value, errorLog)) || FAILED(value.changeType(VT_BSTR)))
            break;
        const QString name = value.bstrVal();
        // A skipped name does not end the loop; only a failed read or a failed conversion does.
        if (FindInvalidNameChar(name, true) >= 0) continue;
        m_names.push_back(SanitizeStoreName(name));
    }
    Cut();
}

void CRecentNames::Save(IPropertyBag* bag) const
{
    int number = 1;
    for (const QString& name : m_names) {
        Variant value{name};
        // A failed write does not advance the number, so the next name reuses it and the stored
        // numbers stay without gaps.
        if (SUCCEEDED(bag->Write(ValueName(number), &value))) ++number;
    }
    Variant gap; // VT_EMPTY: the bags delete the value
    bag->Write(ValueName(number), &gap);
}
