// String tables: a module's compiled-in texts by id. Texts are UTF-8.
#pragma once

#include "platform/base/types.h"
#include "shared/errors/language_abi.h"

#include <QString>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>

// An immutable lookup over one or more entry lists; the first list that has an id wins. It keeps copies of
// the texts, so it outlives the library that gave them.
class StringTable {
public:
    StringTable() = default;
    explicit StringTable(std::initializer_list<std::span<const VykStringEntry>> lists);

    std::optional<QString> find(UINT id) const;
    bool contains(UINT id) const { return m_texts.contains(id); }

private:
    std::unordered_map<UINT, QString> m_texts;
};

using StringTablePtr = std::shared_ptr<const StringTable>;
