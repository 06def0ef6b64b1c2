// Per-thread error info: the rich description of the last failure that a method leaves for its caller.
//
// SetErrorInfo puts an IErrorInfo on the calling thread (replacing any earlier one); GetErrorInfo takes it
// off (a second call gives S_FALSE and null). Each thread has its own slot.
#pragma once

#include "platform/com/unknown.h"

#include <QString>
#include <initializer_list>

struct ICreateErrorInfo : IUnknown {
    VYK_DECLARE_IID("22F03340-547D-101B-8E65-08002B2BD119")

    virtual HRESULT SetGUID(REFGUID rguid) = 0;
    virtual HRESULT SetSource(const QString& source) = 0;
    virtual HRESULT SetDescription(const QString& description) = 0;
    virtual HRESULT SetHelpFile(const QString& helpFile) = 0;
    virtual HRESULT SetHelpContext(DWORD helpContext) = 0;
};

struct IErrorInfo : IUnknown {
    VYK_DECLARE_IID("1CF2B120-547D-101B-8E65-08002B2BD119")

    virtual HRESULT GetGUID(GUID* pGUID) = 0;
    virtual HRESULT GetSource(QString* pBstrSource) = 0;
    virtual HRESULT GetDescription(QString* pBstrDescription) = 0;
    virtual HRESULT GetHelpFile(QString* pBstrHelpFile) = 0;
    virtual HRESULT GetHelpContext(DWORD* pdwHelpContext) = 0;
};

struct ISupportErrorInfo : IUnknown {
    VYK_DECLARE_IID("DF0B3D60-548F-101B-8E65-08002B2BD119")

    virtual HRESULT InterfaceSupportsErrorInfo(REFIID riid) = 0;
};

// A new error info object (it also answers IErrorInfo).
HRESULT CreateErrorInfo(ICreateErrorInfo** ppCreateErrorInfo);
// dwReserved must be 0. A null info clears the thread's slot.
HRESULT SetErrorInfo(ULONG dwReserved, IErrorInfo* perrinfo);
// Takes the thread's error info: S_OK and the info, or S_FALSE and null when there is none.
HRESULT GetErrorInfo(ULONG dwReserved, IErrorInfo** pperrinfo);

namespace platform {

// Sets the thread's error info from its parts and returns `hr`, so a method can `return reportError(...)`.
HRESULT reportError(HRESULT hr, const QString& source, const QString& description, REFIID iid = GUID_NULL,
                    const QString& helpFile = {}, DWORD helpContext = 0);

// ISupportErrorInfo answering S_OK for the listed interfaces, S_FALSE for others. List it among a ComObject's
// interfaces: SupportErrorInfo<IFoo, IBar>.
template <class... Interfaces> class SupportErrorInfo : public ISupportErrorInfo {
public:
    using InterfaceType = ISupportErrorInfo;

    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override
    {
        return ((riid == uuidof<Interfaces>()) || ...) ? S_OK : S_FALSE;
    }
};

} // namespace platform
