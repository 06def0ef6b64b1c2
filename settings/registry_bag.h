// CRegistryBag ("VYK.RegistryBag.1"): a property bag over one registry key, BaseKey\Section[\SubSection].
// Reads never make the key; writes do. It can also enumerate the key (IVYKEnumBag) and delete it with
// everything below it. Every call opens the key itself and closes it before it returns.
//
// Threads: apartment-threaded; a bag is used by the thread that made it and has no lock of its own.
#pragma once

#include "interfaces/vyk_bag.h"
#include "platform/com/com_object.h"
#include "platform/com/error_info.h"
#include "platform/com/persistence.h"
#include "platform/registry/registry_key.h"
#include "settings/bag_section.h"
#include "shared/errors/vyk_error_impl.h"

class CRegistryBag final
    : public platform::ComObject<
          CRegistryBag, platform::DispatchImpl<CRegistryBag, IVYKRegistryBag>,
          platform::SecondaryDispatch<CRegistryBag, IVYKEnumBag, &VYKEnumBagDispatchTable<CRegistryBag>>,
          IPropertyBag, platform::SupportErrorInfo<IVYKRegistryBag, IVYKBag, IVYKEnumBag, IPropertyBag>,
          IVYKErrorImpl<CRegistryBag>> {
public:
    static constexpr CLSID clsid = CLSID_RegistryBag;
    static constexpr const char* errorHelpFile = "PropBags.hlp";

    CRegistryBag();

    static const platform::DispatchTable& dispatchTable()
    {
        return VYKRegistryBagDispatchTable<CRegistryBag>();
    }

    // IVYKBag (see CBagSection)
    HRESULT get_Section(QString* pVal) override { return RecordedBy(*this, m_place.GetSection(pVal)); }
    HRESULT put_Section(const QString& newVal) override
    {
        m_place.SetSection(newVal);
        return S_OK;
    }
    HRESULT get_SubSection(QString* pVal) override { return RecordedBy(*this, m_place.GetSubSection(pVal)); }
    HRESULT put_SubSection(const QString& newVal) override
    {
        m_place.SetSubSection(newVal);
        return S_OK;
    }
    HRESULT get_Flags(ULONG* pVal) override { return RecordedBy(*this, m_place.GetFlags(pVal)); }
    HRESULT put_Flags(ULONG newVal) override
    {
        m_place.SetFlags(newVal);
        return S_OK;
    }
    // Refuses (E_INVALIDARG) a key path that names the base key itself.
    HRESULT DeleteSection() override;
    HRESULT IsKeyEmpty(LONG* bEmpty) override;

    // IVYKRegistryBag
    HRESULT get_BaseKey(LONG* pVal) override;
    HRESULT put_BaseKey(LONG newVal) override;

    // IVYKEnumBag
    HRESULT get_SubKey(LONG nIndex, QString* pVal) override;
    HRESULT get_Value(LONG nIndex, QString* name, Variant* value) override;

    // IPropertyBag
    HRESULT Read(const QString& pszPropName, Variant* pVar, IErrorLog* pErrorLog) override;
    HRESULT Write(const QString& pszPropName, Variant* pVar) override;

private:
    // Section, followed by "\" and SubSection when SubSection is not empty.
    QString keyPath() const;
    bool keyExists() const;
    // Opens the key, making it when missing; E_FAIL with message 101 (recorded) when that fails.
    HRESULT openKey(platform::RegistryKey& key);

    DWORD m_baseKey = HKEY_CURRENT_USER;
    CBagSection m_place{ULONG(VYK_ALL_SETTINGS)};
};
