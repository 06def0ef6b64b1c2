/*
 * Fills and reads a by-id text table.
 */
#include "shared/errors/string_table.h"

StringTable::StringTable(std::initializer_list<std::span<const VykStringEntry>> lists)
{
    for (const auto& list : lists)
        for (const VykStringEntry& entry : list)
            if (entry.text) m_texts.emplace(entry.id, QString::fromUtf8(entry.text));
}

std::optional<QString> StringTable::find(UINT id) const
{
    const auto it = m_texts.find(id);
    if (it == m_texts.end()) return std::nullopt;
    return it->second;
}
