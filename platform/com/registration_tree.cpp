/*
 * Keeps registry keys with their string values in the order they were added, and looks them up by
 * full path without regard to case. write creates each key under HKEY_CLASSES_ROOT in that order
 * and sets its values, stopping at the first error. isRegistered checks each top key against the
 * registry, recursing through subkeys, and requires the same values and the same set of subkeys.
 */
#include "platform/com/registration_tree.h"

#include "platform/registry/registry.h"

#include <algorithm>

namespace platform {
namespace {

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// "A\\B\\C" gives "A\\B". A path without a backslash gives an empty string, which isRegistered
// treats as a top key.
QString parentOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('\\'));
    return slash < 0 ? QString() : path.left(slash);
}

} // namespace

// A linear search. A path not yet present is appended, so order of first use is write order. A
// path differing only in case reuses the first spelling.
RegistrationTree::Key& RegistrationTree::key(const QString& path)
{
    const auto found =
        std::find_if(m_keys.begin(), m_keys.end(), [&](const Key& k) { return sameName(k.path, path); });
    if (found != m_keys.end()) return *found;
    return m_keys.emplace_back(Key{path, {}});
}

const RegistrationTree::Key* RegistrationTree::find(const QString& path) const
{
    const auto found =
        std::find_if(m_keys.begin(), m_keys.end(), [&](const Key& k) { return sameName(k.path, path); });
    return found == m_keys.end() ? nullptr : &*found;
}

void RegistrationTree::addKey(const QString& path)
{
    key(path);
}

// A name already present in any case keeps its place and only its text is replaced.
void RegistrationTree::setValue(const QString& path, const QString& name, const QString& text)
{
    auto& values = key(path).values;
    const auto found =
        std::find_if(values.begin(), values.end(), [&](const auto& v) { return sameName(v.first, name); });
    if (found != values.end())
        found->second = text;
    else
        values.emplace_back(name, text);
}

HRESULT RegistrationTree::write() const
{
    for (const Key& k : m_keys) {
        RegistryKey written;
        if (const LONG error = written.create(HKEY_CLASSES_ROOT, k.path)) return HRESULT_FROM_WIN32(error);
        for (const auto& [name, text] : k.values) {
            if (const LONG error = written.setValue(name, RegistryValue::fromString(text)))
                return HRESULT_FROM_WIN32(error);
        }
    }
    return S_OK;
}

bool RegistrationTree::matches(const Key& expected) const
{
    RegistryKey held;
    if (held.open(HKEY_CLASSES_ROOT, expected.path) != ERROR_SUCCESS) return false;
    DWORD subKeys = 0;
    DWORD values = 0;
    // Equal counts plus the per-name checks below mean an extra registry value fails the match.
    if (held.queryInfo(&subKeys, &values) != ERROR_SUCCESS || values != expected.values.size()) return false;
    for (const auto& [name, text] : expected.values) {
        RegistryValue value;
        if (held.queryValue(name, value) != ERROR_SUCCESS || value != RegistryValue::fromString(text))
            return false;
    }
    for (DWORD i = 0; i < subKeys; ++i) {
        QString name;
        if (held.enumKey(i, name) != ERROR_SUCCESS) return false;
        const Key* child = find(expected.path + QLatin1Char('\\') + name);
        if (!child || !matches(*child)) return false;
    }
    // Catches a tree child the registry lacks: the loop above only visits subkeys the registry
    // has.
    const auto expectedChildren = std::count_if(m_keys.begin(), m_keys.end(), [&](const Key& k) {
        return sameName(parentOf(k.path), expected.path);
    });
    return qsizetype(expectedChildren) == qsizetype(subKeys);
}

bool RegistrationTree::isRegistered() const
{
    for (const Key& k : m_keys) {
        const QString parent = parentOf(k.path);
        // A key whose parent path is absent from the tree is checked from here; its descendants
        // are checked through matches.
        const bool top = parent.isEmpty() || !find(parent);
        if (top && !matches(k)) return false;
    }
    // An empty tree counts as not registered.
    return !m_keys.empty();
}

} // namespace platform
