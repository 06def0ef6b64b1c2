/*
 * Implements the enumerator both collections hand out, which reads items only through
 * EnumerableItems by position in key order, and the one-page answer both give to GetPages.
 */
#include "ftp/sites/ftp_collection.h"

#include "platform/com/task_memory.h"

#include <algorithm>

namespace ftp {

HRESULT CItemEnumerator::Next(ULONG celt, Variant* rgVar, ULONG* pCeltFetched)
{
    // pCeltFetched may be omitted only when asking for one item.
    if (!rgVar || (celt != 1 && !pCeltFetched)) return E_POINTER;
    ULONG fetched = 0;
    // Stops at the first null itemAt: with 3 items at position 2, Next(2) fills one Variant,
    // reports 1 and returns S_FALSE.
    while (fetched < celt) {
        IUnknown* item = m_items->itemAt(m_position);
        if (!item) break;
        rgVar[fetched++] = Variant(item);
        ++m_position;
    }
    if (pCeltFetched) *pCeltFetched = fetched;
    return fetched == celt ? S_OK : S_FALSE;
}

HRESULT CItemEnumerator::Skip(ULONG celt)
{
    // Summed in 64 bits so a large celt cannot wrap; e.g. count 3, position 1, Skip(5) gives
    // target 6, position 3 and S_FALSE.
    const ULONGLONG target = ULONGLONG(m_position) + celt;
    const ULONG count = m_items->itemCount();
    m_position = ULONG(std::min<ULONGLONG>(target, std::max(count, m_position)));
    return target <= count ? S_OK : S_FALSE;
}

HRESULT CItemEnumerator::Reset()
{
    m_position = 0;
    return S_OK;
}

HRESULT CItemEnumerator::Clone(IEnumVARIANT** ppEnum)
{
    if (!ppEnum) return E_POINTER;
    *ppEnum = nullptr;
    ComPtr<CItemEnumerator> clone;
    // The clone shares the items and owner and starts at this position, then moves on its own.
    RETURN_IF_FAILED(CItemEnumerator::create(clone, m_owner.get(), m_items, m_position));
    *ppEnum = clone.detach();
    return S_OK;
}

HRESULT newItemEnumerator(IUnknown* owner, const EnumerableItems& items, IUnknown** ppUnk)
{
    if (!ppUnk) return E_POINTER;
    *ppUnk = nullptr;
    ComPtr<CItemEnumerator> enumerator;
    RETURN_IF_FAILED(CItemEnumerator::create(enumerator, owner, &items));
    *ppUnk = static_cast<IEnumVARIANT*>(enumerator.detach());
    return S_OK;
}

HRESULT onePage(CAUUID* pages, REFCLSID page)
{
    if (!pages) return E_POINTER;
    // The caller frees the array with CoTaskMemFree; on failure cElems is 0.
    pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
    if (!pages->pElems) {
        pages->cElems = 0;
        return E_OUTOFMEMORY;
    }
    pages->pElems[0] = page;
    pages->cElems = 1;
    return S_OK;
}

} // namespace ftp
