/*
 * Keeps the stored FTP accounts in a map keyed by logon name and persists them through the bag's
 * IVYKBag side. Load reads the count, then for each position moves the SubSection there, loads a
 * new CFTPUser and adds it. Save writes the count, saves each account in key order, then clears
 * sub-sections past the new count. Both leave the SubSection empty, so the caller's Section stays
 * current.
 */
#include "ftp/sites/ftp_accounts.h"

#include "ftp/sites/ftp_user.h"
#include "ftp/sites/stale_sections.h"

namespace {

constexpr const char* countValue = "FTPAccounts";

QStringList accountValues()
{
    return {QString::fromLatin1(CFTPUser::logonNameValue), QString::fromLatin1(CFTPUser::logonPasswordValue),
            QString::fromLatin1(CFTPUser::accountValue)};
}

} // namespace

QString CFTPAccounts::subSectionName(LONG position)
{
    return QStringLiteral("FTPAccount%1").arg(position, 2, 10, QLatin1Char('0'));
}

HRESULT CFTPAccounts::get__NewEnum(IUnknown** ppUnk)
{
    return ftp::newItemEnumerator(static_cast<IFTPUsers*>(this), m_accounts, ppUnk);
}

HRESULT CFTPAccounts::get_Item(const Variant& Key, IFTPUser** ppUser)
{
    return m_accounts.item(Key, ppUser);
}

HRESULT CFTPAccounts::get_Count(LONG* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = LONG(m_accounts.itemCount());
    return S_OK;
}

HRESULT CFTPAccounts::Add(IFTPUser* pUser)
{
    if (!pUser) return E_INVALIDARG;
    QString name;
    // An account whose name cannot be read is refused rather than stored under an unknown key.
    if (FAILED(pUser->get_LogonName(&name))) return E_INVALIDARG;
    // A name already present replaces its entry, so two loaded sub-sections with one logon name
    // leave only the later account.
    m_accounts.put(name, pUser);
    return S_OK;
}

HRESULT CFTPAccounts::Remove(const Variant& Key)
{
    return m_accounts.remove(Key);
}

HRESULT CFTPAccounts::GetClassID(CLSID* pClassID)
{
    if (!pClassID) return E_POINTER;
    *pClassID = clsid;
    return S_OK;
}

HRESULT CFTPAccounts::GetPages(CAUUID* pPages)
{
    return ftp::onePage(pPages, CLSID_AccountPage);
}

HRESULT CFTPAccounts::Load(IPropertyBag* pPropBag, IErrorLog* pErrorLog)
{
    if (!pPropBag) return E_INVALIDARG;
    ComPtr<IVYKBag> place;
    if (FAILED(pPropBag->QueryInterface(place.put()))) return E_NOTIMPL;
    // A missing count, or one that does not convert to a 32-bit integer, loads no accounts and
    // Load still succeeds; a negative count also loads none, as the loop never runs.
    Variant count = Variant(LONG(0));
    const LONG n = SUCCEEDED(pPropBag->Read(QString::fromLatin1(countValue), &count, nullptr)) &&
                           SUCCEEDED(count.changeType(VT_I4))
                       ? count.lVal()
                       : 0;
    // The SubSection is cleared even when loading stopped on a failure; accounts added before the
    // failure stay in the collection.
    const HRESULT hr = loadAccounts(pPropBag, place.get(), n, pErrorLog);
    place->put_SubSection(QString());
    return hr;
}

HRESULT CFTPAccounts::loadAccounts(IPropertyBag* bag, IVYKBag* place, LONG count, IErrorLog* log)
{
    for (LONG i = 0; i < count; ++i) {
        RETURN_IF_FAILED(place->put_SubSection(subSectionName(i)));
        ComPtr<CFTPUser> account;
        RETURN_IF_FAILED(CFTPUser::create(account));
        RETURN_IF_FAILED(account->Load(bag, log));
        RETURN_IF_FAILED(Add(account.get()));
    }
    return S_OK;
}

HRESULT CFTPAccounts::Save(IPropertyBag* pPropBag, BOOL, BOOL)
{
    if (!pPropBag) return E_INVALIDARG;
    ComPtr<IVYKBag> place;
    if (FAILED(pPropBag->QueryInterface(place.put()))) return E_NOTIMPL;
    Variant count(LONG(m_accounts.itemCount()));
    RETURN_IF_FAILED(pPropBag->Write(QString::fromLatin1(countValue), &count));
    RETURN_IF_FAILED(saveAccounts(pPropBag, place.get()));
    // The sub-sections of an earlier, larger save go, their passwords with them.
    return ftp::removeStaleSubSections(pPropBag, place.get(), LONG(m_accounts.itemCount()), &subSectionName,
                                       accountValues());
}

HRESULT CFTPAccounts::saveAccounts(IPropertyBag* bag, IVYKBag* place)
{
    LONG position = 0;
    // Positions follow ordinal key order, not adding order: accounts "bob" and "Al" save as
    // FTPAccount00 for "Al" and FTPAccount01 for "bob", since 'A' sorts before 'b'.
    for (const auto& [key, account] : m_accounts.items()) {
        RETURN_IF_FAILED(place->put_SubSection(subSectionName(position++)));
        ComPtr<IPersistPropertyBag> persist;
        HRESULT hr = account->QueryInterface(persist.put());
        if (SUCCEEDED(hr)) hr = persist->Save(bag, TRUE, TRUE);
        // Cleared before the result is checked, so a failing account save still leaves the bag at
        // its Section.
        place->put_SubSection(QString());
        RETURN_IF_FAILED(hr);
    }
    return S_OK;
}
