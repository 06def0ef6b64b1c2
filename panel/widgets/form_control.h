// CFormControl: the base of a control whose face is a dialog template (the player panel). It serves the
// control hosting interface (platform/ui/control_hosting.h): the window is a CFormWindow laid out from the
// template, made as a child of the container's widget; the extent is the template's size, whatever the
// container proposes (a derived control may answer another one, as the compact panel does); OnInitialUpdate
// runs once after each creation of the window, when every item exists; a widget that takes the focus tells
// the site; right, middle and double clicks on the face are swallowed. Tab is Qt's focus chain.
//
// Thread rule: the GUI thread, which must be a single-threaded apartment; CreateControlWindow elsewhere fails
// with RPC_E_WRONG_THREAD (checkControlWindowThread) and every other member asserts the GUI thread.
#pragma once

#include "platform/ui/control_hosting.h"
#include "platform/ui/dialog_form.h"

#include <QPointer>

#include <functional>

// The face of a CFormControl: a dialog form that counts as a live object of the control's library until it
// is deleted.
class CFormWindow final : private platform::ui::ModuleLiveObject, public platform::ui::DialogForm {
public:
    CFormWindow(platform::ui::DialogTemplate dialog, QWidget* parent, const ItemFactory& factory);

    // The left button went down on the face itself, not on an item.
    std::function<void()> onLeftButtonDown;
    // An item took the focus.
    std::function<void()> onFocusTaken;
    // The face is about to paint (before its items).
    std::function<void(QPainter&)> onPaint;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

class CFormControl : public IVykControl {
public:
    using InterfaceType = IVykControl;

    CFormControl() = default;
    virtual ~CFormControl();
    // Sets the template (the derived control's constructor calls it); its size in pixels is measured here,
    // once.
    void InitFormControl(platform::ui::DialogTemplate dialog, bool sizeToTemplate);

    // IVykControl
    HRESULT SetSite(IVykControlSite* site) override;
    HRESULT CreateControlWindow(QWidget* parent, const QRect* rect, QWidget** window) override;
    HRESULT DestroyControlWindow() override;
    HRESULT SetExtent(const QSize* proposed, QSize* granted) override;
    HRESULT GetExtent(QSize* extent) override;
    HRESULT TranslateAccelerator(QKeyEvent* key) override;
    HRESULT OnHotKey(Qt::KeyboardModifiers modifiers, Qt::Key key) override;

    QSize TemplateSize() const { return m_templateSize; }
    CFormWindow* Window() const { return m_window.data(); }
    IVykControlSite* Site() const { return m_site.get(); }

protected:
    // Makes the control's own widgets for template items (null: the kind's standard widget).
    virtual platform::ui::DialogForm::ItemFactory ItemFactory() { return {}; }
    // Runs once the window and its items exist; the control may destroy the window here (it then fails to
    // be created).
    virtual void OnInitialUpdate() {}
    // Runs before the window goes.
    virtual void OnDestroyWindow() {}
    virtual void OnLeftButtonDown() {}
    virtual void OnPaint(QPainter&) {}
    // The extent the control answers: the template's size (when sized to it), else the proposal.
    virtual QSize ControlExtent(const QSize& proposed) const;
    // The source named in the error information of a refused window.
    virtual QString ControlSource() const = 0;

private:
    platform::ui::DialogTemplate m_template;
    bool m_sizeToTemplate = true;
    QSize m_templateSize;
    QSize m_extent;
    ComPtr<IVykControlSite> m_site;
    QPointer<CFormWindow> m_window;
};
