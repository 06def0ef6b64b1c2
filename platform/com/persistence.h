// Persistence through property bags, and property pages.
//
// A property bag reads and writes named Variants; an object that persists through one answers
// IPersistPropertyBag. A property page's window is a QWidget created inside the parent widget its frame gives
// it (where HWNDs and RECTs were, QWidget* and QRect are). Strings returned in PROPPAGEINFO are QStrings; the
// GUID array of CAUUID is task memory (CoTaskMemAlloc) that the caller frees with CoTaskMemFree.
#pragma once

#include "platform/com/dispatch.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

#include <QSize>
#include <QString>

class QWidget;
class QRect;
class QKeyEvent;

struct IPersist : IUnknown {
    VYK_DECLARE_IID("0000010C-0000-0000-C000-000000000046")

    virtual HRESULT GetClassID(CLSID* pClassID) = 0;
};

// Collects the errors met while a bag is loaded (one per property).
struct IErrorLog : IUnknown {
    VYK_DECLARE_IID("3127CA40-446E-11CE-8135-00AA004BB851")

    virtual HRESULT AddError(const QString& pszPropName, EXCEPINFO* pExcepInfo) = 0;
};

struct IPropertyBag : IUnknown {
    VYK_DECLARE_IID("55272A00-42CB-11CE-8135-00AA004BB851")

    // On entry pVar's type is the type the caller wants (VT_EMPTY: the bag's own); pErrorLog may be null.
    virtual HRESULT Read(const QString& pszPropName, Variant* pVar, IErrorLog* pErrorLog) = 0;
    virtual HRESULT Write(const QString& pszPropName, Variant* pVar) = 0;
};

struct IPersistPropertyBag : IPersist {
    VYK_DECLARE_IID("37D84F60-42CB-11CE-8135-00AA004BB851")
    using BaseInterface = IPersist;

    virtual HRESULT InitNew() = 0;
    virtual HRESULT Load(IPropertyBag* pPropBag, IErrorLog* pErrorLog) = 0;
    virtual HRESULT Save(IPropertyBag* pPropBag, BOOL fClearDirty, BOOL fSaveAllProperties) = 0;
};

struct PROPPAGEINFO {
    ULONG cb = sizeof(PROPPAGEINFO);
    QString pszTitle;
    QSize size;
    QString pszDocString;
    QString pszHelpFile;
    DWORD dwHelpContext = 0;
};

// Counted array of GUIDs; pElems is task memory.
struct CAUUID {
    ULONG cElems = 0;
    GUID* pElems = nullptr;
};

inline constexpr DWORD PROPPAGESTATUS_DIRTY = 0x1;
inline constexpr DWORD PROPPAGESTATUS_VALIDATE = 0x2;
inline constexpr DWORD PROPPAGESTATUS_CLEAN = 0x4;

struct IPropertyPageSite : IUnknown {
    VYK_DECLARE_IID("B196B28C-BAB4-101A-B69C-00AA00341D07")

    virtual HRESULT OnStatusChange(DWORD dwFlags) = 0;
    virtual HRESULT GetLocaleID(LCID* pLocaleID) = 0;
    virtual HRESULT GetPageContainer(IUnknown** ppUnk) = 0;
    virtual HRESULT TranslateAccelerator(QKeyEvent* pMsg) = 0;
};

struct IPropertyPage : IUnknown {
    VYK_DECLARE_IID("B196B28D-BAB4-101A-B69C-00AA00341D07")

    virtual HRESULT SetPageSite(IPropertyPageSite* pPageSite) = 0;
    // Creates the page's widget as a child of `parent` at `rect`.
    virtual HRESULT Activate(QWidget* parent, const QRect* rect, BOOL bModal) = 0;
    virtual HRESULT Deactivate() = 0;
    virtual HRESULT GetPageInfo(PROPPAGEINFO* pPageInfo) = 0;
    virtual HRESULT SetObjects(ULONG cObjects, IUnknown** ppUnk) = 0;
    virtual HRESULT Show(UINT nCmdShow) = 0;
    virtual HRESULT Move(const QRect* rect) = 0;
    virtual HRESULT IsPageDirty() = 0;
    virtual HRESULT Apply() = 0;
    virtual HRESULT Help(const QString& pszHelpDir) = 0;
    virtual HRESULT TranslateAccelerator(QKeyEvent* pMsg) = 0;
};

struct ISpecifyPropertyPages : IUnknown {
    VYK_DECLARE_IID("B196B28B-BAB4-101A-B69C-00AA00341D07")

    virtual HRESULT GetPages(CAUUID* pPages) = 0;
};
