/*
 * Implements the component categories manager and a list enumerator over the registry layout that
 * the header describes, and keeps no state between calls. Register calls create keys, unregister
 * calls delete trees and count a missing key as done, and every query reads the keys afresh.
 * Per-class lookups go through classCategories, which reads the subkey names under a class's
 * Implemented or Required Categories key. matches combines both lists for EnumClassesOfCategories
 * and IsClassOfCategories. Results are handed out as a ListEnumerator that walks a vector it
 * holds.
 */
#include "platform/com/categories.h"

#include "platform/com/com_object.h"
#include "platform/com/marshal.h"
#include "platform/registry/registry.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace platform {
namespace {

const QString categoriesKey = QStringLiteral("Component Categories");
const QString implementedKey = QStringLiteral("Implemented Categories");
const QString requiredKey = QStringLiteral("Required Categories");
// Longer descriptions are cut to this length before being stored.
constexpr int maxDescription = 127;
// A count equal to this means the matching filter is not applied at all.
constexpr ULONG anyCategory = ULONG(-1);

HRESULT fromWin32(LONG error)
{
    return HRESULT_FROM_WIN32(error);
}

QString localeName(LCID lcid)
{
    // Hex with no prefix or padding: lcid 0x409 gives the value name "409".
    return QString::number(lcid, 16);
}

std::vector<GUID> subKeyGuids(const RegistryKey& key)
{
    std::vector<GUID> guids;
    QString name;
    // Enumerates by index until enumKey stops returning ERROR_SUCCESS; subkey names that do not
    // parse as a GUID are skipped.
    for (DWORD i = 0; key.enumKey(i, name) == ERROR_SUCCESS; ++i) {
        if (const auto guid = GUID::parse(name)) guids.push_back(*guid);
    }
    return guids;
}

std::vector<GUID> classCategories(REFCLSID clsid, const QString& kind)
{
    RegistryKey key;
    // A class without this key has no categories of that kind, so the result is an empty list.
    if (key.open(HKEY_CLASSES_ROOT, QStringLiteral("CLSID\\%1\\%2").arg(clsid.toString(), kind)) !=
        ERROR_SUCCESS)
        return {};
    return subKeyGuids(key);
}

// The description for `lcid`: that locale, else one of the same primary language, else the first one stored.
std::optional<QString> describe(const RegistryKey& category, LCID lcid)
{
    if (auto exact = category.stringValue(localeName(lcid))) return exact;
    std::optional<QString> first;
    QString name;
    RegistryValue value;
    for (DWORD i = 0; category.enumValue(i, name, &value) == ERROR_SUCCESS; ++i) {
        bool ok = false;
        // Value names are read as hex locale ids; names that are not hex and values that are not
        // strings are skipped.
        const LCID stored = name.toUInt(&ok, 16);
        const auto text = value.toString();
        if (!ok || !text) continue;
        // The primary language is in the low 10 bits: asked for 0x809, a stored "409" matches,
        // because both give 0x009.
        if ((stored & 0x3FF) == (lcid & 0x3FF)) return text;
        // Otherwise the first readable description in enumeration order is kept as the last
        // resort.
        if (!first) first = text;
    }
    return first;
}

bool matches(REFCLSID clsid, ULONG cImplemented, const CATID* implemented, ULONG cRequired,
             const CATID* required)
{
    // The class must list at least one of the given categories; a count of 0 makes any_of false,
    // so no class matches.
    if (cImplemented != anyCategory) {
        const auto has = classCategories(clsid, implementedKey);
        const bool any = std::any_of(implemented, implemented + cImplemented, [&](const CATID& c) {
            return std::find(has.begin(), has.end(), c) != has.end();
        });
        if (!any) return false;
    }
    // Every category the class requires must be among those given; a class requiring none passes
    // even when the count is 0.
    if (cRequired != anyCategory) {
        for (const CATID& need : classCategories(clsid, requiredKey)) {
            if (std::find(required, required + cRequired, need) == required + cRequired) return false;
        }
    }
    return true;
}

template <class Item, class Interface>
class ListEnumerator final : public ComObject<ListEnumerator<Item, Interface>, Interface, IAgileObject> {
public:
    static constexpr bool countsInModule = false;

    explicit ListEnumerator(std::vector<Item> items = {}, std::size_t position = 0)
        : m_items(std::move(items)), m_position(position)
    {
    }

    HRESULT Next(ULONG celt, Item* rgelt, ULONG* pceltFetched) override
    {
        // rgelt is always needed; pceltFetched is needed only when more than one item is asked
        // for.
        if (!rgelt || (celt > 1 && !pceltFetched)) return E_POINTER;
        ULONG fetched = 0;
        while (fetched < celt && m_position < m_items.size())
            rgelt[fetched++] = m_items[m_position++];
        if (pceltFetched) *pceltFetched = fetched;
        // With 3 items at position 2, Next(2) fetches 1 and returns S_FALSE.
        return fetched == celt ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG celt) override
    {
        // Skipping past the end clamps at the end and reports S_FALSE: with 5 items at position 3,
        // Skip(4) moves to 5.
        const std::size_t left = m_items.size() - m_position;
        m_position += std::min<std::size_t>(celt, left);
        return celt <= left ? S_OK : S_FALSE;
    }
    HRESULT Reset() override
    {
        m_position = 0;
        return S_OK;
    }
    HRESULT Clone(Interface** ppenum) override
    {
        if (!ppenum) return E_POINTER;
        ComPtr<ListEnumerator> copy;
        // The clone starts at this enumerator's position and then advances on its own.
        RETURN_IF_FAILED(ListEnumerator::create(copy, m_items, m_position));
        *ppenum = copy.detach();
        return S_OK;
    }

private:
    std::vector<Item> m_items;
    std::size_t m_position;
};

using GuidEnumerator = ListEnumerator<GUID, IEnumGUID>;
using CategoryInfoEnumerator = ListEnumerator<CATEGORYINFO, IEnumCATEGORYINFO>;

template <class Enumerator, class Interface, class Item>
HRESULT makeEnumerator(std::vector<Item> items, Interface** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    ComPtr<Enumerator> enumerator;
    RETURN_IF_FAILED(Enumerator::create(enumerator, std::move(items)));
    *out = enumerator.detach();
    return S_OK;
}

// The component categories manager. Stateless; every call goes to the registry, which serialises itself.
class ComponentCategoriesManager final
    : public ComObject<ComponentCategoriesManager, ICatRegister, ICatInformation, IAgileObject> {
public:
    HRESULT RegisterCategories(ULONG cCategories, const CATEGORYINFO rgCategoryInfo[]) override
    {
        // A null array is rejected only when entries are asked for; zero categories succeed and do
        // nothing.
        if (cCategories && !rgCategoryInfo) return E_INVALIDARG;
        for (ULONG i = 0; i < cCategories; ++i) {
            const CATEGORYINFO& info = rgCategoryInfo[i];
            RegistryKey key;
            // Categories are written one by one; a failure returns at once, with the earlier ones
            // already stored.
            RETURN_IF_FAILED(fromWin32(key.create(HKEY_CLASSES_ROOT, categoryPath(info.catid))));
            const QString text = info.szDescription.left(maxDescription);
            // One value per locale: registering again for the same lcid overwrites that
            // description and leaves other locales alone.
            RETURN_IF_FAILED(fromWin32(key.setValue(localeName(info.lcid), RegistryValue::fromString(text))));
        }
        return S_OK;
    }
    HRESULT UnRegisterCategories(ULONG cCategories, const CATID rgcatid[]) override
    {
        if (cCategories && !rgcatid) return E_INVALIDARG;
        RegistryKey root(HKEY_CLASSES_ROOT);
        for (ULONG i = 0; i < cCategories; ++i) {
            // Removes the category key with all its locale values; a category that was never
            // registered is not an error.
            const LONG error = root.deleteTree(categoryPath(rgcatid[i]));
            if (error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND) return fromWin32(error);
        }
        return S_OK;
    }
    HRESULT RegisterClassImplCategories(REFCLSID rclsid, ULONG cCategories, const CATID rgcatid[]) override
    {
        return registerClassCategories(rclsid, implementedKey, cCategories, rgcatid);
    }
    HRESULT UnRegisterClassImplCategories(REFCLSID rclsid, ULONG cCategories, const CATID rgcatid[]) override
    {
        return unregisterClassCategories(rclsid, implementedKey, cCategories, rgcatid);
    }
    HRESULT RegisterClassReqCategories(REFCLSID rclsid, ULONG cCategories, const CATID rgcatid[]) override
    {
        return registerClassCategories(rclsid, requiredKey, cCategories, rgcatid);
    }
    HRESULT UnRegisterClassReqCategories(REFCLSID rclsid, ULONG cCategories, const CATID rgcatid[]) override
    {
        return unregisterClassCategories(rclsid, requiredKey, cCategories, rgcatid);
    }

    HRESULT EnumCategories(LCID lcid, IEnumCATEGORYINFO** ppenumCategoryInfo) override
    {
        std::vector<CATEGORYINFO> infos;
        RegistryKey all;
        // With no categories key at all, the result is an empty enumerator, not an error.
        if (all.open(HKEY_CLASSES_ROOT, categoriesKey) == ERROR_SUCCESS) {
            for (const GUID& catid : subKeyGuids(all)) {
                RegistryKey category;
                // A key that cannot be opened after being listed is skipped.
                if (category.open(all, catid.toString()) != ERROR_SUCCESS) continue;
                // Each entry reports the lcid that was asked for, even when describe falls back to
                // another locale's text, and an empty description when there is none.
                infos.push_back({catid, lcid, describe(category, lcid).value_or(QString())});
            }
        }
        return makeEnumerator<CategoryInfoEnumerator>(std::move(infos), ppenumCategoryInfo);
    }
    HRESULT GetCategoryDesc(REFGUID rcatid, LCID lcid, QString* pszDesc) override
    {
        if (!pszDesc) return E_POINTER;
        // Cleared first, so both failures below leave an empty string.
        pszDesc->clear();
        RegistryKey category;
        if (category.open(HKEY_CLASSES_ROOT, categoryPath(rcatid)) != ERROR_SUCCESS)
            return CAT_E_CATIDNOEXIST;
        const auto text = describe(category, lcid);
        if (!text) return CAT_E_NODESCRIPTION;
        *pszDesc = *text;
        return S_OK;
    }
    HRESULT EnumClassesOfCategories(ULONG cImplemented, const CATID rgcatidImpl[], ULONG cRequired,
                                    const CATID rgcatidReq[], IEnumGUID** ppenumClsid) override
    {
        if (!ppenumClsid) return E_POINTER;
        *ppenumClsid = nullptr;
        // Null arrays are rejected only for a count that is neither 0 nor the any-category value.
        if ((cImplemented != anyCategory && cImplemented && !rgcatidImpl) ||
            (cRequired != anyCategory && cRequired && !rgcatidReq))
            return E_INVALIDARG;
        std::vector<GUID> classes;
        RegistryKey all;
        if (all.open(HKEY_CLASSES_ROOT, QStringLiteral("CLSID")) == ERROR_SUCCESS) {
            // Every registered class key is opened and its category lists read, so the cost grows
            // with the number of classes.
            for (const GUID& clsid : subKeyGuids(all)) {
                if (matches(clsid, cImplemented, rgcatidImpl, cRequired, rgcatidReq))
                    classes.push_back(clsid);
            }
        }
        return makeEnumerator<GuidEnumerator>(std::move(classes), ppenumClsid);
    }
    HRESULT IsClassOfCategories(REFCLSID rclsid, ULONG cImplemented, const CATID rgcatidImpl[],
                                ULONG cRequired, const CATID rgcatidReq[]) override
    {
        if ((cImplemented != anyCategory && cImplemented && !rgcatidImpl) ||
            (cRequired != anyCategory && cRequired && !rgcatidReq))
            return E_INVALIDARG;
        return matches(rclsid, cImplemented, rgcatidImpl, cRequired, rgcatidReq) ? S_OK : S_FALSE;
    }
    HRESULT EnumImplCategoriesOfClass(REFCLSID rclsid, IEnumGUID** ppenumCatid) override
    {
        // An unknown class gives an empty enumerator, not an error.
        return makeEnumerator<GuidEnumerator>(classCategories(rclsid, implementedKey), ppenumCatid);
    }
    HRESULT EnumReqCategoriesOfClass(REFCLSID rclsid, IEnumGUID** ppenumCatid) override
    {
        return makeEnumerator<GuidEnumerator>(classCategories(rclsid, requiredKey), ppenumCatid);
    }

private:
    static QString categoryPath(REFGUID catid)
    {
        return categoriesKey + QLatin1Char('\\') + catid.toString();
    }
    static QString classPath(REFCLSID clsid, const QString& kind)
    {
        return QStringLiteral("CLSID\\%1\\%2").arg(clsid.toString(), kind);
    }

    static HRESULT registerClassCategories(REFCLSID clsid, const QString& kind, ULONG count,
                                           const CATID* catids)
    {
        if (count && !catids) return E_INVALIDARG;
        for (ULONG i = 0; i < count; ++i) {
            RegistryKey key;
            RETURN_IF_FAILED(fromWin32(
                key.create(HKEY_CLASSES_ROOT, classPath(clsid, kind) + '\\' + catids[i].toString())));
        }
        return S_OK;
    }
    static HRESULT unregisterClassCategories(REFCLSID clsid, const QString& kind, ULONG count,
                                             const CATID* catids)
    {
        if (count && !catids) return E_INVALIDARG;
        RegistryKey list;
        // A class with no list key has nothing to remove, so the call succeeds.
        if (list.open(HKEY_CLASSES_ROOT, classPath(clsid, kind)) != ERROR_SUCCESS) return S_OK;
        for (ULONG i = 0; i < count; ++i) {
            const LONG error = list.deleteTree(catids[i].toString());
            if (error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND) return fromWin32(error);
        }
        // The list key goes with its last entry.
        DWORD left = 0;
        // The key is kept when queryInfo fails or reports entries still present.
        if (list.queryInfo(&left, nullptr) == ERROR_SUCCESS && left == 0) list.deleteKey(QString());
        return S_OK;
    }
};

} // namespace

HRESULT createComponentCategoriesManager(IUnknown* outer, REFIID riid, void** ppv)
{
    return ComponentCategoriesManager::createInstance(outer, riid, ppv);
}

HRESULT createGuidEnumerator(std::vector<GUID> guids, IEnumGUID** ppenum)
{
    // The same enumerator type the manager hands out, over the list given.
    return makeEnumerator<GuidEnumerator>(std::move(guids), ppenum);
}

} // namespace platform
