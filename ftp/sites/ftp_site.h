// CFTPSite, one FTP site: a host, a starting directory and the logon kept by an inner account (CFTPUser).
// put Host takes "[user[:password]@]host". It persists at the bag's current position ("Host", "Directory",
// then the account's values). Made inside the library only (the FTP object, the site collection, the
// connections page). Apartment-threaded: used on the thread that made it (asserted where its values
// change and where it persists; the logon's in its account).
#pragma once

#include "ftp/sites/ftp_user.h"
#include "interfaces/vyk_ftp_sites.h"
#include "platform/com/com_object.h"
#include "platform/com/persistence.h"
#include "platform/kernel/lock_assert.h"

class CFTPSite final
    : public platform::ComObject<CFTPSite, platform::DispatchImpl<CFTPSite, IFTPSite>, IPersistPropertyBag> {
public:
    static constexpr const char* hostValue = "Host";
    static constexpr const char* directoryValue = "Directory";

    HRESULT finalConstruct();

    static const platform::DispatchTable& dispatchTable() { return FTPSiteDispatchTable<CFTPSite>(); }

    // IFTPUser, forwarded to the inner account
    HRESULT get_LogonName(QString* pVal) override { return m_user->get_LogonName(pVal); }
    HRESULT put_LogonName(const QString& newVal) override { return m_user->put_LogonName(newVal); }
    HRESULT get_LogonPassword(QString* pVal) override { return m_user->get_LogonPassword(pVal); }
    HRESULT put_LogonPassword(const QString& newVal) override { return m_user->put_LogonPassword(newVal); }
    HRESULT get_Account(QString* pVal) override { return m_user->get_Account(pVal); }
    HRESULT put_Account(const QString& newVal) override { return m_user->put_Account(newVal); }

    // IFTPSite
    HRESULT get_Host(QString* pVal) override;
    HRESULT put_Host(const QString& newVal) override;
    HRESULT get_Directory(QString* pVal) override;
    HRESULT put_Directory(const QString& newVal) override;

    // IPersistPropertyBag
    HRESULT GetClassID(CLSID* pClassID) override;
    HRESULT InitNew() override { return S_OK; }
    HRESULT Load(IPropertyBag* pPropBag, IErrorLog* pErrorLog) override;
    HRESULT Save(IPropertyBag* pPropBag, BOOL fClearDirty, BOOL fSaveAllProperties) override;

private:
    ComPtr<CFTPUser> m_user;
    QString m_host;
    QString m_directory;
    platform::ThreadOwner m_owner;
};
