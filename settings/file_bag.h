// CFileBag ("VYK.FileBag.1"): a property bag over one section of an INI file. The section is named by
// Section and SubSection joined with " - " (one alone when the other is empty, "VYK" when both are);
// every "\" of a Section becomes " - ". Values are texts; dates are stored as day numbers in a form that
// reads the same under every locale. Shortcut files are written and read through this bag. The file is read
// once for all the values of a load and again only when it has changed; a pipe, a device or a file past
// the INI size limit is refused by put_File and Read. A file that holds a credential (HoldsCredential: a
// shortcut's password, stored FTP accounts) is written readable by its owner alone.
//
// Threads: apartment-threaded; a bag is used by the thread that made it and has no lock of its own.
#pragma once

#include "interfaces/vyk_bag.h"
#include "platform/com/com_object.h"
#include "platform/com/error_info.h"
#include "platform/com/persistence.h"
#include "platform/registry/ini_file.h"
#include "settings/bag_section.h"
#include "shared/errors/vyk_error_impl.h"

class CFileBag final
    : public platform::ComObject<CFileBag, platform::DispatchImpl<CFileBag, IVYKFileBag>, IPropertyBag,
                                 platform::SupportErrorInfo<IVYKFileBag, IVYKBag, IPropertyBag>,
                                 IVYKErrorImpl<CFileBag>> {
public:
    static constexpr CLSID clsid = CLSID_FileBag;

    CFileBag();

    static const platform::DispatchTable& dispatchTable() { return VYKFileBagDispatchTable<CFileBag>(); }

    // IVYKBag (see CBagSection)
    HRESULT get_Section(QString* pVal) override { return RecordedBy(*this, m_place.GetSection(pVal)); }
    // Every "\" becomes " - ".
    HRESULT put_Section(const QString& newVal) override;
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
    HRESULT DeleteSection() override;
    HRESULT IsKeyEmpty(LONG* bEmpty) override;

    // IVYKFileBag
    HRESULT get_File(QString* pVal) override;
    HRESULT put_File(const QString& newVal) override;

    // IPropertyBag
    HRESULT Read(const QString& pszPropName, Variant* pVar, IErrorLog* pErrorLog) override;
    HRESULT Write(const QString& pszPropName, Variant* pVar) override;

    // The INI section a Section and SubSection (as stored) name.
    static QString SectionName(const QString& section, const QString& subSection);

private:
    // Records a failure of Read and adds it to the error log, when one is given, under the property's name.
    HRESULT ReadFailure(HRESULT code, UINT messageId, const QString& name, IErrorLog* log);
    HRESULT ReadFailure(HRESULT code, const QString& message, const QString& name, IErrorLog* log);
    HRESULT LogReadFailure(HRESULT code, const QString& name, IErrorLog* log);

    // The snapshot of m_file, read when missing or out of date; the read's failure, or ERROR_SUCCESS.
    LONG CurrentSnapshot();

    QString m_file;
    CBagSection m_place;
    platform::IniSnapshot m_snapshot;
    bool m_snapshotRead = false;
};
