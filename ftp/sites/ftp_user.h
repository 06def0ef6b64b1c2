// CFTPUser, one FTP account: a logon name, a password and an account string, persisting into a settings bag
// at the bag's current position ("LogonName", "LogonPassword" in its stored form, "Account"). Made inside the
// library only (the account collection, a site, the account page). The cipher is keyed once, when the object
// is made, with the machine's account key. Apartment-threaded: used on the thread that made it (asserted
// where its values change and where it persists).
#pragma once

#include "interfaces/vyk_ftp.h"
#include "platform/com/com_object.h"
#include "platform/com/persistence.h"
#include "platform/kernel/lock_assert.h"
#include "shared/cipher/blowfish.h"
#include "shared/registration/registry_names.h"

class CFTPUser final
    : public platform::ComObject<CFTPUser, IPersistPropertyBag, platform::DispatchImpl<CFTPUser, IFTPUser>> {
public:
    // The value names in a bag.
    static constexpr const char* logonNameValue = "LogonName";
    // A credential value: a file bag holding it writes its file for the owner alone.
    static constexpr const char* logonPasswordValue = RegNames::LogonPassword.data();
    static constexpr const char* accountValue = "Account";

    CFTPUser();
    // With the given key (tests, and callers that hold it already).
    explicit CFTPUser(const QByteArray& key);

    static const platform::DispatchTable& dispatchTable() { return FTPUserDispatchTable<CFTPUser>(); }

    // IFTPUser
    HRESULT get_LogonName(QString* pVal) override;
    HRESULT put_LogonName(const QString& newVal) override;
    HRESULT get_LogonPassword(QString* pVal) override;
    HRESULT put_LogonPassword(const QString& newVal) override;
    HRESULT get_Account(QString* pVal) override;
    HRESULT put_Account(const QString& newVal) override;

    // IPersistPropertyBag
    HRESULT GetClassID(CLSID* pClassID) override;
    HRESULT InitNew() override { return S_OK; }
    HRESULT Load(IPropertyBag* pPropBag, IErrorLog* pErrorLog) override;
    HRESULT Save(IPropertyBag* pPropBag, BOOL fClearDirty, BOOL fSaveAllProperties) override;

private:
    CBlowfish m_cipher;
    QString m_logonName;
    QString m_logonPassword;
    QString m_account;
    platform::ThreadOwner m_owner;
};
