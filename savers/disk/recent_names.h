// CRecentNames: the location names the save-to-disk page's Save As offers, most recent first, at most
// `Maximum` of them (default 10, accepted 0..100); kept in the page's settings as "Name01", "Name02", ...
//
// Thread rule: the page's thread; the class keeps no lock.
#pragma once

#include "platform/com/persistence.h"

#include <QString>

#include <vector>

inline constexpr int VYK_RECENT_NAMES_DEFAULT = 10;
inline constexpr int VYK_RECENT_NAMES_LIMIT = 100;

class CRecentNames {
public:
    const std::vector<QString>& Names() const { return m_names; }
    int Maximum() const { return m_maximum; }
    // Taken when within 0..100; false otherwise.
    bool SetMaximum(int maximum);

    // Puts a name first, removing the same name in any case; cuts the list to the maximum. An empty name
    // is not kept.
    void Add(const QString& name);

    // Reads "Name01" upward until a read fails: a name with a character that a store name cannot hold
    // ("_" refused) is skipped, the others are kept sanitised; then the list is cut to the maximum.
    void Load(IPropertyBag* bag, IErrorLog* errorLog);
    // Writes the names from "Name01" (the number advances only when a write succeeds), then an empty value
    // (VT_EMPTY) under the next number, which removes a name a longer list left there.
    void Save(IPropertyBag* bag) const;

    // "Name%02d".
    static QString ValueName(int number);

private:
    void Cut();

    std::vector<QString> m_names;
    int m_maximum = VYK_RECENT_NAMES_DEFAULT;
};
