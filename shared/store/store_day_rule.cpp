#include "shared/store/store_day_rule.h"

#include "shared/store/array_velm_audio.h"
#include "shared/store/velm_file.h"

#include <algorithm>

namespace {

constexpr char16_t asciiLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
}

bool sameIgnoringCase(QChar a, QChar b)
{
    if (a == b) return true;
    if (a.unicode() < 0x80 && b.unicode() < 0x80) return asciiLower(a.unicode()) == asciiLower(b.unicode());
    return a.toCaseFolded() == b.toCaseFolded();
}

} // namespace

StoreDayRule::StoreDayRule(const QString& location, const CVykDateTime& day)
    : m_location(location), m_pattern(location + QStringLiteral("_*_*.wav")),
      m_anywhere(u'*' + m_pattern + u'*'), m_day(day)
{
    // Most names of a store folder are other locations': an ASCII location turns them away undecoded, and
    // the "_" after it turns look-alikes ("Court 10" beside "Court 1") away as well.
    const bool plain = std::all_of(location.begin(), location.end(),
                                   [](QChar c) { return c.unicode() < 0x80 && c != u'*' && c != u'?'; });
    if (plain) m_prefix = location.toLatin1() + '_';
}

bool StoreDayRule::MatchesPattern(QStringView name, QStringView pattern)
{
    // Each "*" takes as little as it can; on a mismatch the last "*" takes one character more.
    qsizetype n = 0;
    qsizetype p = 0;
    qsizetype starP = -1;
    qsizetype starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == u'*') {
            starP = ++p;
            starN = n;
        } else if (p < pattern.size() && (pattern[p] == u'?' || sameIgnoringCase(pattern[p], name[n]))) {
            ++n;
            ++p;
        } else if (starP >= 0) {
            p = starP;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

bool StoreDayRule::HasForm(const QString& name) const
{
    return MatchesPattern(name, m_pattern);
}

bool StoreDayRule::MayHaveForm(const char* native) const
{
    // A non-ASCII byte among the first leaves the name to the full match.
    for (qsizetype i = 0; i < m_prefix.size(); ++i) {
        const auto c = static_cast<unsigned char>(native[i]);
        if (c >= 0x80) return true;
        if (c == 0 || asciiLower(c) != asciiLower(static_cast<unsigned char>(m_prefix[i]))) return false;
    }
    return true;
}

bool StoreDayRule::IsOfDay(QStringView name, ULONGLONG start) const
{
    return SameDay(CVykDateTime(FILETIME::fromValue(start)), m_day) &&
           LocationOfName(name).compare(m_location, Qt::CaseInsensitive) == 0;
}

bool StoreDayRule::Takes(const QString& name) const
{
    return HasForm(name) && IsOfDay(name, StartTimeFromName(name));
}

bool StoreDayRule::MayBeIn(const QString& text) const
{
    return MatchesPattern(text, m_anywhere);
}
