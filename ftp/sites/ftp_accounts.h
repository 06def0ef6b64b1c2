// CFTPAccounts ("VYK.FTPAccounts.1"), the stored FTP accounts: keyed by logon name, persisting below a
// settings bag's current Section as the count "FTPAccounts" and one sub-section "FTPAccount%02d" per account
// in key order. A smaller save removes the sub-sections an earlier, larger one left (their passwords with
// them). Apartment-threaded (its items assert
// their thread, ftp_collection.h).
#pragma once

#include "ftp/sites/ftp_collection.h"
#include "interfaces/vyk_bag.h"
#include "interfaces/vyk_ftp_codes.h"
#include "interfaces/vyk_ftp_sites.h"
#include "platform/com/com_object.h"
#include "platform/com/persistence.h"

class CFTPAccounts final
    : public platform::ComObject<CFTPAccounts, IPersistPropertyBag, ISpecifyPropertyPages,
                                 platform::DispatchImpl<CFTPAccounts, IFTPUsers>> {
public:
    static constexpr CLSID clsid = CLSID_FTPAccounts;

    static const platform::DispatchTable& dispatchTable() { return FTPUsersDispatchTable<CFTPAccounts>(); }
    // The sub-section of the account at a position: "FTPAccount00", ... "FTPAccount99", "FTPAccount100".
    static QString subSectionName(LONG position);

    // IFTPUsers
    HRESULT get__NewEnum(IUnknown** ppUnk) override;
    HRESULT get_Item(const Variant& Key, IFTPUser** ppUser) override;
    HRESULT get_Count(LONG* pVal) override;
    HRESULT Add(IFTPUser* pUser) override;
    HRESULT Remove(const Variant& Key) override;

    // IPersistPropertyBag
    HRESULT GetClassID(CLSID* pClassID) override;
    HRESULT InitNew() override { return S_OK; }
    HRESULT Load(IPropertyBag* pPropBag, IErrorLog* pErrorLog) override;
    HRESULT Save(IPropertyBag* pPropBag, BOOL fClearDirty, BOOL fSaveAllProperties) override;

    // ISpecifyPropertyPages
    HRESULT GetPages(CAUUID* pPages) override;

private:
    HRESULT loadAccounts(IPropertyBag* bag, IVYKBag* place, LONG count, IErrorLog* log);
    HRESULT saveAccounts(IPropertyBag* bag, IVYKBag* place);

    ftp::KeyedItems<IFTPUser> m_accounts;
};
