// What the site and account collections share: items keyed by a text in ordinal order (UTF-16 code units,
// case-sensitive; the key is the item's name when it was added and does not follow later changes), the key
// lookup of Item and Remove, and one IEnumVARIANT for both, which holds the collection and a position in key
// order and yields each item as VT_UNKNOWN with a reference.
//
// Threads: apartment-threaded; the items belong to the thread that made their collection (asserted at
// every lookup and change), and an enumerator is used on its collection's thread.
#pragma once

#include "interfaces/vyk_ftp_sites.h"
#include "platform/com/com_object.h"
#include "platform/com/hresult.h"
#include "platform/com/persistence.h"
#include "platform/kernel/lock_assert.h"

#include <QString>
#include <map>

namespace ftp {

// A collection the enumerator walks: its count and its item at a position in key order (null past the end).
class EnumerableItems {
public:
    virtual ULONG itemCount() const = 0;
    virtual IUnknown* itemAt(ULONG position) const = 0;

protected:
    ~EnumerableItems() = default;
};

// The items of a collection by key.
template <class Item> class KeyedItems final : public EnumerableItems {
public:
    using Map = std::map<QString, ComPtr<Item>>;

    ULONG itemCount() const override
    {
        VYK_ASSERT_ON_THREAD(m_owner);
        return ULONG(m_items.size());
    }
    IUnknown* itemAt(ULONG position) const override
    {
        VYK_ASSERT_ON_THREAD(m_owner);
        if (position >= m_items.size()) return nullptr;
        return std::next(m_items.begin(), position)->second.get();
    }

    // The entry a key names: a VT_BSTR key by text (TYPE_E_ELEMENTNOTFOUND when none has it), any other
    // value converted to a position in key order (E_INVALIDARG when it does not convert or is out of range).
    HRESULT find(const Variant& key, typename Map::iterator& entry)
    {
        VYK_ASSERT_ON_THREAD(m_owner);
        if (key.vt() == VT_BSTR) {
            entry = m_items.find(key.bstrVal());
            return entry == m_items.end() ? TYPE_E_ELEMENTNOTFOUND : S_OK;
        }
        Variant position = key;
        if (FAILED(position.changeType(VT_I4)) || position.lVal() < 0 ||
            ULONG(position.lVal()) >= itemCount())
            return E_INVALIDARG;
        entry = std::next(m_items.begin(), position.lVal());
        return S_OK;
    }
    HRESULT item(const Variant& key, Item** out)
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        typename Map::iterator entry;
        RETURN_IF_FAILED(find(key, entry));
        *out = ComPtr<Item>(entry->second).detach();
        return S_OK;
    }
    HRESULT remove(const Variant& key)
    {
        typename Map::iterator entry;
        RETURN_IF_FAILED(find(key, entry));
        m_items.erase(entry);
        return S_OK;
    }
    // Adds the item under the key, or makes the key's entry hold it.
    void put(const QString& key, Item* item)
    {
        VYK_ASSERT_ON_THREAD(m_owner);
        m_items[key] = ComPtr<Item>(item);
    }

    const Map& items() const
    {
        VYK_ASSERT_ON_THREAD(m_owner);
        return m_items;
    }

private:
    Map m_items;
    platform::ThreadOwner m_owner;
};

// The enumerator of both collections. `owner` is the collection's unknown, held while the enumerator lives.
class CItemEnumerator final : public platform::ComObject<CItemEnumerator, IEnumVARIANT> {
public:
    CItemEnumerator(IUnknown* owner, const EnumerableItems* items, ULONG position = 0)
        : m_owner(owner), m_items(items), m_position(position)
    {
    }

    HRESULT Next(ULONG celt, Variant* rgVar, ULONG* pCeltFetched) override;
    HRESULT Skip(ULONG celt) override;
    HRESULT Reset() override;
    HRESULT Clone(IEnumVARIANT** ppEnum) override;

private:
    ComPtr<IUnknown> m_owner;
    const EnumerableItems* m_items;
    ULONG m_position;
};

// A new enumerator over `items` at its first position, as _NewEnum gives it.
HRESULT newItemEnumerator(IUnknown* owner, const EnumerableItems& items, IUnknown** ppUnk);

// The one page a collection names (ISpecifyPropertyPages::GetPages).
HRESULT onePage(CAUUID* pages, REFCLSID page);

} // namespace ftp
