// The holder of one page in the property frame: the page's IPropertyPageSite and, toward the frame, an
// IPropertyPage that forwards to the real page. It reads the page's info once, centres the page in the
// rectangle it is activated with, and turns the page's "dirty" into a FramePageChangedEvent to the frame
// window.
//
// Thread rule: the frame's thread (a single-threaded apartment).
#pragma once

#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"
#include "platform/com/persistence.h"

#include <QPointer>
#include <QRect>
#include <QWidget>

class CFramePageSite final : public platform::ComObject<CFramePageSite, IPropertyPageSite, IPropertyPage> {
public:
    // A page created by CLSID and given `objects`, then this site; S_OK when every step succeeded.
    HRESULT createPage(REFCLSID clsid, ULONG objectCount, IUnknown** objects);
    // A page the caller made, given this site; its CLSID from IPersist when it has one.
    HRESULT attachPage(IUnknown* page);
    // Lets go of the page (SetPageSite(null), SetObjects(0, null)) and of the object.
    void detach();

    IPropertyPage* page() const { return m_page.get(); }
    const CLSID& clsid() const { return m_clsid; }
    // Reads the page info once; false when the page gives none.
    bool readPageInfo();
    const QString& title() const { return m_title; }
    QSize pageSize() const { return m_size; }
    const QRect& pageRect() const { return m_rect; }

    // IPropertyPageSite
    HRESULT OnStatusChange(DWORD dwFlags) override;
    HRESULT GetLocaleID(LCID* pLocaleID) override;
    HRESULT GetPageContainer(IUnknown** ppUnk) override;
    // IPropertyPageSite and IPropertyPage: E_NOTIMPL.
    HRESULT TranslateAccelerator(QKeyEvent* pMsg) override;

    // IPropertyPage
    HRESULT SetPageSite(IPropertyPageSite* pPageSite) override;
    HRESULT Activate(QWidget* parent, const QRect* rect, BOOL bModal) override;
    HRESULT Deactivate() override;
    HRESULT GetPageInfo(PROPPAGEINFO* pPageInfo) override;
    HRESULT SetObjects(ULONG cObjects, IUnknown** ppUnk) override;
    HRESULT Show(UINT nCmdShow) override;
    HRESULT Move(const QRect* rect) override;
    HRESULT IsPageDirty() override;
    HRESULT Apply() override;
    HRESULT Help(const QString& pszHelpDir) override;

private:
    ComPtr<IUnknown> m_object;
    ComPtr<IPropertyPage> m_page;
    QPointer<QWidget> m_parent;
    QString m_title;
    QString m_helpFile;
    DWORD m_helpContext = 0;
    QSize m_size;
    QRect m_rect;
    bool m_infoRead = false;
    CLSID m_clsid{};
};
