// IDispatch, its parameter blocks and IEnumVARIANT: the automation interfaces themselves, which objects,
// values and the dispatch tables (dispatch.h) all name.
#pragma once

#include "platform/com/unknown.h"

#include <QString>
#include <vector>

class Variant;

using DISPID = LONG;
using LCID = DWORD;

inline constexpr DISPID DISPID_UNKNOWN = -1;
inline constexpr DISPID DISPID_VALUE = 0;
inline constexpr DISPID DISPID_PROPERTYPUT = -3;
inline constexpr DISPID DISPID_NEWENUM = -4;

inline constexpr WORD DISPATCH_METHOD = 0x1;
inline constexpr WORD DISPATCH_PROPERTYGET = 0x2;
inline constexpr WORD DISPATCH_PROPERTYPUT = 0x4;
inline constexpr WORD DISPATCH_PROPERTYPUTREF = 0x8;

inline constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
inline constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;

// Arguments of Invoke: rgvarg[0] is the last argument.
struct DISPPARAMS {
    Variant* rgvarg = nullptr;
    DISPID* rgdispidNamedArgs = nullptr;
    UINT cArgs = 0;
    UINT cNamedArgs = 0;
};

struct EXCEPINFO {
    WORD wCode = 0;
    WORD wReserved = 0;
    QString bstrSource;
    QString bstrDescription;
    QString bstrHelpFile;
    DWORD dwHelpContext = 0;
    void* pvReserved = nullptr;
    HRESULT (*pfnDeferredFillIn)(EXCEPINFO*) = nullptr;
    SCODE scode = 0;
};

struct ITypeInfo; // type libraries are not provided: GetTypeInfo fails

namespace platform {
struct DispatchMember;
}

struct IDispatch : IUnknown {
    VYK_DECLARE_IID("00020400-0000-0000-C000-000000000046")

    virtual HRESULT GetTypeInfoCount(UINT* pctinfo) = 0;
    virtual HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) = 0;
    virtual HRESULT GetIDsOfNames(REFIID riid, const QString* rgszNames, UINT cNames, LCID lcid,
                                  DISPID* rgDispId) = 0;
    virtual HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                           Variant* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) = 0;

    // A described interface's table begins with its base's members; IDispatch's own are served by the table.
    template <class Target> static void describeMembers(std::vector<platform::DispatchMember>&) {}
};

inline constexpr IID IID_IDispatch = IDispatch::iid;

// Enumerates Variants (collections' _NewEnum).
struct IEnumVARIANT : IUnknown {
    VYK_DECLARE_IID("00020404-0000-0000-C000-000000000046")

    virtual HRESULT Next(ULONG celt, Variant* rgVar, ULONG* pCeltFetched) = 0;
    virtual HRESULT Skip(ULONG celt) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumVARIANT** ppEnum) = 0;
};
