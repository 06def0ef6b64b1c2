/*
 * Implements the header's path forms and time rules; every time rule works on the fraction of a
 * DATE's day, so 0.5 is 43,200,000 ms.
 */
#include "frame/quorrel/quorrel_state.h"

#include <cmath>

namespace {

constexpr double kMsPerDay = 86400000.0;
const QString kFileScheme = QStringLiteral("file://");

} // namespace

QString ToPanelPath(const QString& path)
{
    const QString trimmed = path.trimmed();
    if (trimmed.isEmpty() || trimmed.contains(QStringLiteral("://"))) return trimmed;
    return kFileScheme + trimmed;
}

QString ToQuorrelPath(const QString& path)
{
    const QString trimmed = path.trimmed();
    if (trimmed.startsWith(kFileScheme, Qt::CaseInsensitive)) return trimmed.mid(kFileScheme.size());
    return trimmed;
}

long long TimeOfDayMs(DATE date)
{
    // fabs makes a negative DATE count like a positive one: for -1.25 the fraction is 0.25.
    const double fraction = std::fabs(date - std::trunc(date));
    return std::llround(fraction * kMsPerDay);
}

bool SameTimeOfDay(DATE a, DATE b)
{
    return std::llabs(TimeOfDayMs(a) - TimeOfDayMs(b)) <= 1;
}

bool SameMoment(DATE a, DATE b)
{
    return std::fabs(a - b) * kMsPerDay <= 1.0;
}

bool IsSameOrNextSecond(DATE a, DATE b)
{
    const long long secondA = TimeOfDayMs(a) / 1000;
    const long long secondB = TimeOfDayMs(b) / 1000;
    // Whole minutes since midnight are compared, so 10:15:59 and 10:16:00 give false though one
    // second apart.
    if (secondA / 60 != secondB / 60) return false; // another hour or minute
    return secondB == secondA || secondB == secondA + 1;
}
