// The base of property pages: IPropertyPage over a widget made from a dialog template. A page lists the
// base among its ComObject interfaces (with its own, such as IVYKPageOrder) and gives the exchange of its
// items with the objects' properties (page_exchange.h).
//
// Any edit of an exchanged item marks the page dirty and tells the site
// OnStatusChange(PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE). Apply saves a dirty page into every
// object; an object that refuses makes Apply show its EXCEPINFO text in a message box (UI services) and fail
// with its code, and the page stays dirty. A page that wants Enter answers the frame's EnterCommandQuery.
//
// Objects and site may come in either order. Activate makes a fresh widget, loaded from the first object,
// clean and hidden until Show; a page whose widget died with a frame's window (a frame that ends without
// Deactivate) can be activated again.
//
// Thread rule: the GUI thread, a single-threaded apartment (Activate checks).
#pragma once

#include "platform/com/com_ptr.h"
#include "platform/com/persistence.h"
#include "platform/ui/dialog_form.h"
#include "platform/ui/page_exchange.h"

#include <QPointer>

#include <optional>
#include <vector>

namespace platform::ui {

class PropertyPageBase : public IPropertyPage {
public:
    using InterfaceType = IPropertyPage;

    PropertyPageBase() = default;
    virtual ~PropertyPageBase();
    PropertyPageBase(const PropertyPageBase&) = delete;
    PropertyPageBase& operator=(const PropertyPageBase&) = delete;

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
    HRESULT TranslateAccelerator(QKeyEvent* pMsg) override;

    // The page's widget while it is active, else null.
    DialogForm* form() const { return m_form.data(); }
    bool isDirty() const { return m_dirty; }

protected:
    // The page's template, title and help; a page sets them in its constructor.
    void setPage(DialogTemplate dialog, QString title, QString helpFile = {}, DWORD helpContext = 0);

    // Makes the page's own widgets for items (see DialogForm); none: every item is the kind's standard
    // widget.
    virtual DialogForm::ItemFactory itemFactory() { return {}; }
    // Runs once the items exist, before the first load (ranges, limits).
    virtual void onInitPage(DialogForm& form) { (void)form; }
    // Exchanges the items with one object, in either direction.
    virtual void exchange(PageExchange& exchange) = 0;
    // The command Enter stands for when the frame has no buttons; nothing: the page does not want Enter.
    virtual std::optional<int> enterCommand() const { return std::nullopt; }

    // Marks the page dirty (and tells the site) or clean.
    void setDirty(bool dirty = true);
    const std::vector<ComPtr<IDispatch>>& objects() const { return m_objects; }

private:
    void load();
    void watchEdits();

    DialogTemplate m_template;
    QString m_title;
    QString m_helpFile;
    DWORD m_helpContext = 0;
    ComPtr<IPropertyPageSite> m_site;
    std::vector<ComPtr<IDispatch>> m_objects;
    QPointer<DialogForm> m_form;
    bool m_dirty = false;
    bool m_loading = false;
};

} // namespace platform::ui
