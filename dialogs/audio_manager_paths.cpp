// CAudioManager: the search paths (IVYKSearchPaths), their enumerator and their settings bag.
#include "dialogs/audio_manager.h"

#include "platform/com/activation.h"
#include "platform/registry/registry_key.h"

namespace {

// An IEnumVARIANT over the manager's live list of search paths; holds a reference to the manager.
class CSearchPathEnum : public platform::ComObject<CSearchPathEnum, IEnumVARIANT> {
public:
    // The position is an index into the manager's live search path list; get__NewEnum starts it at
    // 0 and Clone passes its own current position.
    CSearchPathEnum(CAudioManager* manager, int position) : m_manager(manager), m_position(position) {}

    // Copies up to celt paths from the current position and advances it. The list is read again on
    // each call, so paths appended between calls are seen. For example, with 3 paths, position 2
    // and celt 2, one path is fetched, *pCeltFetched becomes 1 and the answer is S_FALSE.
    HRESULT Next(ULONG celt, Variant* rgVar, ULONG* pCeltFetched) override
    {
        // pCeltFetched may be null only when exactly one item is asked for.
        if (!rgVar || (celt != 1 && !pCeltFetched)) return E_POINTER;
        const QStringList& paths = m_manager->searchPaths().paths();
        ULONG fetched = 0;
        while (fetched < celt && m_position < paths.size())
            rgVar[fetched++] = Variant(paths[m_position++]);
        if (pCeltFetched) *pCeltFetched = fetched;
        return fetched == celt ? S_OK : S_FALSE;
    }
    // The sum is taken in 64 bits so a large celt cannot overflow int, and the position is clamped
    // to the count. For example, with count 5, position 4 and celt 3, the target is 7, the
    // position becomes 5 and the answer is S_FALSE.
    HRESULT Skip(ULONG celt) override
    {
        const int count = m_manager->searchPaths().count();
        const qint64 target = qint64(m_position) + celt;
        m_position = int(std::min<qint64>(target, count));
        return target <= count ? S_OK : S_FALSE;
    }
    HRESULT Reset() override
    {
        m_position = 0;
        return S_OK;
    }
    // The clone shares the manager and starts at this enumerator's position; from then on the two
    // move independently.
    HRESULT Clone(IEnumVARIANT** ppEnum) override
    {
        if (!ppEnum) return E_POINTER;
        ComPtr<CSearchPathEnum> clone;
        const HRESULT hr = CSearchPathEnum::create(clone, m_manager.get(), m_position);
        if (FAILED(hr)) return hr;
        *ppEnum = clone.detach();
        return S_OK;
    }

private:
    // Keeps the manager alive for as long as the enumerator lives.
    ComPtr<CAudioManager> m_manager;
    int m_position;
};

// The number is padded to at least two digits: 1 gives "Path01", 12 gives "Path12", 100 gives
// "Path100".
QString pathValueName(int number)
{
    return QStringLiteral("Path%1").arg(number, 2, 10, QChar(u'0'));
}

} // namespace

// The enumerator is answered through QueryInterface, which adds the caller's reference; the local
// ComPtr then drops its own.
HRESULT CAudioManager::get__NewEnum(IUnknown** ppUnk)
{
    assertOwnerThread();
    if (!ppUnk) return E_POINTER;
    *ppUnk = nullptr;
    ComPtr<CSearchPathEnum> enumerator;
    const HRESULT hr = CSearchPathEnum::create(enumerator, this, 0);
    if (FAILED(hr)) return hr;
    return enumerator->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(ppUnk));
}

HRESULT CAudioManager::get_Item(const Variant& Index, QString* Path)
{
    assertOwnerThread();
    if (!Path) return E_POINTER;
    *Path = QString();
    Variant index;
    // Any variant that converts to a 16-bit integer is accepted, a numeric string for example; one
    // that cannot convert gives E_INVALIDARG and leaves Path empty.
    if (FAILED(VariantChangeType(&index, &Index, 0, VT_I2))) return E_INVALIDARG;
    const int i = index.iVal();
    if (i < 0 || i >= m_searchPaths.count()) return E_INVALIDARG;
    *Path = m_searchPaths.at(i);
    return S_OK;
}

HRESULT CAudioManager::get_Count(LONG* pVal)
{
    assertOwnerThread();
    if (!pVal) return E_POINTER;
    *pVal = m_searchPaths.count();
    return S_OK;
}

HRESULT CAudioManager::Append(const QString& Path)
{
    assertOwnerThread();
    m_searchPaths.append(Path);
    return S_OK;
}

HRESULT CAudioManager::Insert(SHORT Index, const QString& Path)
{
    assertOwnerThread();
    // The list's insert decides which indexes are valid; a refusal is answered as E_INVALIDARG.
    return m_searchPaths.insert(Index, Path) ? S_OK : E_INVALIDARG;
}

HRESULT CAudioManager::Remove(const QString& Path)
{
    assertOwnerThread();
    m_searchPaths.remove(Path);
    return S_OK;
}

HRESULT CAudioManager::Clear()
{
    assertOwnerThread();
    m_searchPaths.clear();
    return S_OK;
}

// Path01, Path02, ... up to the first value that cannot be read; the list is not emptied first.
HRESULT CAudioManager::Load()
{
    assertOwnerThread();
    HRESULT hr = OpenSearchPathBag();
    if (FAILED(hr)) return hr;
    // A gap ends the list: with Path01, Path02 and Path04 stored, only two paths are appended.
    for (int number = 1;; ++number) {
        Variant value;
        if (FAILED(m_searchPathBag->Read(pathValueName(number), &value, nullptr))) break;
        // Values stored as numbers still load as text.
        if (FAILED(value.changeType(VT_BSTR))) break;
        m_searchPaths.append(value.bstrVal());
    }
    return S_OK;
}

// Every path in order, then an empty value under the next number (which removes it); the first failed
// write is answered, after every write was tried.
HRESULT CAudioManager::Save()
{
    assertOwnerThread();
    HRESULT hr = OpenSearchPathBag();
    if (FAILED(hr)) return hr;
    // Holds the first failure, converted by ImportError; later failures do not replace it.
    HRESULT first = S_OK;
    const auto write = [&](int number, Variant value) {
        const HRESULT written = m_searchPathBag->Write(pathValueName(number), &value);
        if (FAILED(written) && SUCCEEDED(first)) first = ImportError(written, m_searchPathBag.get());
    };
    int number = 1;
    for (const QString& path : m_searchPaths.paths())
        write(number++, Variant(path));
    // Load stops at the first unreadable value, so emptying the value after the last path keeps
    // any older, higher-numbered values from being read back.
    write(number, Variant());
    return first;
}

// The bag is made once and cached. It is only stored by the final QueryInterface, so a failure in
// an earlier step leaves it empty and the next call tries again.
HRESULT CAudioManager::OpenSearchPathBag()
{
    if (m_searchPathBag) return S_OK;
    ComPtr<IVYKRegistryBag> bag;
    HRESULT hr = platform::createInstance(QStringLiteral("VYK.RegistryBag"), bag);
    if (SUCCEEDED(hr)) hr = bag->put_BaseKey(LONG(HKEY_LOCAL_MACHINE));
    if (SUCCEEDED(hr)) hr = bag->put_Section(QString::fromLatin1(kSearchPathSection));
    if (SUCCEEDED(hr)) hr = bag->put_SubSection(QString());
    if (SUCCEEDED(hr)) hr = bag->QueryInterface(IPropertyBag::iid, m_searchPathBag.putVoid());
    return hr;
}
