// What a registration writes under HKEY_CLASSES_ROOT: keys and their string values, in the order written.
// A registration builds its tree once and either writes it or checks it against the registry, so a program
// that repairs its own registration at each start rewrites nothing while the registry already holds it.
#pragma once

#include "platform/com/hresult.h"

#include <QString>

#include <utility>
#include <vector>

namespace platform {

class RegistrationTree {
public:
    // A key without values of its own (its parents are made as needed when written).
    void addKey(const QString& path);
    // A REG_SZ value of the key; the empty name is the key's default value.
    void setValue(const QString& path, const QString& name, const QString& text);
    void setDefault(const QString& path, const QString& text) { setValue(path, QString(), text); }

    // Makes the keys and writes the values in order; the first failure stops it (Win32 error as HRESULT).
    HRESULT write() const;
    // Whether the registry holds exactly this tree: below each of its top keys (a key whose parent is not in
    // the tree) the same keys with the same values, none more and none fewer. Names compare without regard
    // to case, as the registry's do; texts compare exactly.
    bool isRegistered() const;

private:
    struct Key {
        QString path;
        std::vector<std::pair<QString, QString>> values;
    };
    Key& key(const QString& path);
    const Key* find(const QString& path) const;
    bool matches(const Key& expected) const;

    std::vector<Key> m_keys;
};

} // namespace platform
