/*
 * Builds registry key paths at run time from name parts, and tests narrow or Qt audio paths for a
 * scheme prefix.
 */
#include "shared/registration/registry_names.h"

QString JoinRegistryKey(std::initializer_list<std::string_view> parts)
{
    QString key;
    for (std::string_view part : parts) {
        if (part.empty()) continue;
        // Empty parts are skipped before the separator is added, so {"A", "", "B"} gives A\B.
        if (!key.isEmpty()) key += QLatin1Char('\\');
        key += QString::fromUtf8(part.data(), qsizetype(part.size()));
    }
    return key;
}

bool HasUrlPrefix(std::string_view path, std::string_view prefix)
{
    return path.starts_with(prefix);
}

bool HasUrlPrefix(const QString& path, std::string_view prefix)
{
    return path.startsWith(QLatin1StringView(prefix.data(), qsizetype(prefix.size())));
}
