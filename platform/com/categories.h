// Component categories: the categories manager (ICatRegister, ICatInformation) and the GUID enumerator.
//
// Stored as the registry has always held them under HKEY_CLASSES_ROOT:
//     Component Categories\{catid}                       one value per locale, named by the locale id in hex
//                                                        ("409", "800"), holding the description
//     CLSID\{clsid}\Implemented Categories\{catid}       the class implements the category
//     CLSID\{clsid}\Required Categories\{catid}          the class needs its container to support it
// The manager is served by this library itself: CoCreateInstance(CLSID_StdComponentCategoriesMgr, ...). It
// holds no state of its own and may be used from any thread.
#pragma once

#include "platform/com/class_factory.h"
#include "platform/com/dispatch.h"
#include "platform/com/unknown.h"

#include <QString>
#include <vector>

inline constexpr CLSID CLSID_StdComponentCategoriesMgr = makeGuid("{0002E005-0000-0000-C000-000000000046}");

struct CATEGORYINFO {
    CATID catid;
    LCID lcid = 0;
    QString szDescription; // at most 127 characters are kept
};

struct IEnumGUID : IUnknown {
    VYK_DECLARE_IID("0002E000-0000-0000-C000-000000000046")

    virtual HRESULT Next(ULONG celt, GUID* rgelt, ULONG* pceltFetched) = 0;
    virtual HRESULT Skip(ULONG celt) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumGUID** ppenum) = 0;
};
using IEnumCLSID = IEnumGUID;
using IEnumCATID = IEnumGUID;

struct IEnumCATEGORYINFO : IUnknown {
    VYK_DECLARE_IID("0002E011-0000-0000-C000-000000000046")

    virtual HRESULT Next(ULONG celt, CATEGORYINFO* rgelt, ULONG* pceltFetched) = 0;
    virtual HRESULT Skip(ULONG celt) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumCATEGORYINFO** ppenum) = 0;
};

struct ICatRegister : IUnknown {
    VYK_DECLARE_IID("0002E012-0000-0000-C000-000000000046")

    virtual HRESULT RegisterCategories(ULONG cCategories, const CATEGORYINFO rgCategoryInfo[]) = 0;
    virtual HRESULT UnRegisterCategories(ULONG cCategories, const CATID rgcatid[]) = 0;
    virtual HRESULT RegisterClassImplCategories(REFCLSID rclsid, ULONG cCategories,
                                                const CATID rgcatid[]) = 0;
    virtual HRESULT UnRegisterClassImplCategories(REFCLSID rclsid, ULONG cCategories,
                                                  const CATID rgcatid[]) = 0;
    virtual HRESULT RegisterClassReqCategories(REFCLSID rclsid, ULONG cCategories, const CATID rgcatid[]) = 0;
    virtual HRESULT UnRegisterClassReqCategories(REFCLSID rclsid, ULONG cCategories,
                                                 const CATID rgcatid[]) = 0;
};

struct ICatInformation : IUnknown {
    VYK_DECLARE_IID("0002E013-0000-0000-C000-000000000046")

    virtual HRESULT EnumCategories(LCID lcid, IEnumCATEGORYINFO** ppenumCategoryInfo) = 0;
    // CAT_E_CATIDNOEXIST for an unknown category, CAT_E_NODESCRIPTION when it has no description at all.
    virtual HRESULT GetCategoryDesc(REFGUID rcatid, LCID lcid, QString* pszDesc) = 0;
    // Classes that implement at least one of the `cImplemented` categories (ULONG(-1): any class) and whose
    // required categories are all among the `cRequired` ones (ULONG(-1): whatever they require).
    virtual HRESULT EnumClassesOfCategories(ULONG cImplemented, const CATID rgcatidImpl[], ULONG cRequired,
                                            const CATID rgcatidReq[], IEnumGUID** ppenumClsid) = 0;
    // S_OK when the class matches as above, S_FALSE when it does not.
    virtual HRESULT IsClassOfCategories(REFCLSID rclsid, ULONG cImplemented, const CATID rgcatidImpl[],
                                        ULONG cRequired, const CATID rgcatidReq[]) = 0;
    virtual HRESULT EnumImplCategoriesOfClass(REFCLSID rclsid, IEnumGUID** ppenumCatid) = 0;
    virtual HRESULT EnumReqCategoriesOfClass(REFCLSID rclsid, IEnumGUID** ppenumCatid) = 0;
};

namespace platform {

// The manager's creator (a CreatorFunction), as the activation serves it.
HRESULT createComponentCategoriesManager(IUnknown* outer, REFIID riid, void** ppv);

// An IEnumGUID over a fixed list.
HRESULT createGuidEnumerator(std::vector<GUID> guids, IEnumGUID** ppenum);

} // namespace platform
