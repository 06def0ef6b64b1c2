// CFTPSites ("VYK.FTPSites.1"), the stored FTP sites: keyed by host, persisting below Section\"FTP Sites" of
// a settings bag as the count "NumSites" and one sub-section "Site %ld" per site in key order. Load of a bag
// where no count is stored (the bags answer E_INVALIDARG) loads nothing and succeeds, as the accounts do; a
// count that is there but is no number fails. Save needs the user-settings flag, deletes the section first
// and, where the bag cannot, removes the sub-sections an earlier, larger save left. Apartment-threaded (its
// items assert their thread, ftp_collection.h).
#pragma once

#include "ftp/sites/ftp_collection.h"
#include "interfaces/vyk_bag.h"
#include "interfaces/vyk_ftp.h"
#include "platform/com/com_object.h"
#include "platform/com/error_info.h"
#include "platform/com/persistence.h"

class CFTPSites final : public platform::ComObject<CFTPSites, platform::DispatchImpl<CFTPSites, IFTPSites>,
                                                   platform::SupportErrorInfo<IFTPSites>, IPersistPropertyBag,
                                                   ISpecifyPropertyPages> {
public:
    static constexpr CLSID clsid = CLSID_FTPSites;

    static const platform::DispatchTable& dispatchTable() { return FTPSitesDispatchTable<CFTPSites>(); }
    // "Site 0", "Site 1", ...
    static QString subSectionName(LONG position);
    // Section\"FTP Sites" ("FTP Sites" alone below an empty Section).
    static QString sitesSection(const QString& section);

    // IFTPSites
    HRESULT get__NewEnum(IUnknown** ppUnk) override;
    HRESULT get_Item(const Variant& Key, IFTPSite** ppSite) override;
    HRESULT get_Count(LONG* pVal) override;
    HRESULT Add(IFTPSite* pSite) override;
    HRESULT Remove(const Variant& Key) override;

    // IPersistPropertyBag
    HRESULT GetClassID(CLSID* pClassID) override;
    HRESULT InitNew() override { return S_OK; }
    HRESULT Load(IPropertyBag* pPropBag, IErrorLog* pErrorLog) override;
    HRESULT Save(IPropertyBag* pPropBag, BOOL fClearDirty, BOOL fSaveAllProperties) override;

    // ISpecifyPropertyPages
    HRESULT GetPages(CAUUID* pPages) override;

private:
    HRESULT loadSites(IPropertyBag* bag, IVYKBag* place, IErrorLog* log);
    HRESULT saveSites(IPropertyBag* bag, IVYKBag* place);

    ftp::KeyedItems<IFTPSite> m_sites;
};
