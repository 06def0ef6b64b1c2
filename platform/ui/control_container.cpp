/*
 * ControlContainer makes a control by ProgID, gives it a ContainerSite as its site, and has it
 * build its window as a child of this widget at the widget's current size. The site reaches the
 * container only through a QPointer and turns the control's notifications into the container's
 * signals. While a control is shown, an application-wide event filter offers keys in this window
 * to the control's accelerators. destroyControl undoes createControl and drops both held
 * references.
 */
#include "platform/ui/control_container.h"

#include "platform/com/activation.h"
#include "platform/com/com_object.h"
#include "platform/ui/control_hosting.h"

#include <QApplication>
#include <QKeyEvent>

namespace platform::ui {

// The container's site and ambient properties, one object; it forgets the container when told.
class ContainerSite final
    : public ComObject<ContainerSite, IVykControlSite, DispatchImpl<ContainerSite, IDispatch>> {
public:
    static const DispatchTable& dispatchTable() { return faceTable<DVykAmbientProperties, ContainerSite>(); }

    void attach(ControlContainer* container) { m_container = container; }
    void detach() { m_container = nullptr; }

    HRESULT get_DisplayName(QString* name)
    {
        if (!name) return E_POINTER;
        *name = m_container ? m_container->displayName() : QString();
        return S_OK;
    }

    HRESULT GetAmbientDispatch(IDispatch** ambient) override
    {
        if (!ambient) return E_POINTER;
        return QueryInterface(IID_IDispatch, reinterpret_cast<void**>(ambient));
    }
    HRESULT OnViewChanged() override { return notify(&ControlContainer::onViewChanged); }
    HRESULT OnModified() override { return notify(&ControlContainer::modified); }
    HRESULT OnFocusTaken() override { return notify(&ControlContainer::focusTaken); }

private:
    HRESULT notify(void (ControlContainer::*what)())
    {
        // E_UNEXPECTED both after detach and when the container is already deleted, since the
        // QPointer then reads null.
        if (!m_container) return E_UNEXPECTED;
        (m_container.data()->*what)();
        return S_OK;
    }

    QPointer<ControlContainer> m_container;
};

ControlContainer::ControlContainer(QWidget* parent) : QWidget(parent) {}

ControlContainer::~ControlContainer()
{
    destroyControl();
}

HRESULT ControlContainer::createControl(const QString& progId)
{
    RETURN_IF_FAILED(checkControlWindowThread(QStringLiteral("ControlContainer")));
    // A shown control is destroyed before the new one is made, so any failure below leaves the
    // container with none.
    destroyControl();
    ComPtr<IUnknown> object;
    RETURN_IF_FAILED(createInstance(progId, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.putVoid()));
    ComPtr<IVykControl> control;
    RETURN_IF_FAILED(object.as(control));

    ComPtr<ContainerSite> site;
    RETURN_IF_FAILED(ContainerSite::create(site));
    site->attach(this);
    RETURN_IF_FAILED(control->SetSite(site.get()));

    QSize extent = size();
    // One QSize serves as proposal and answer: whatever the control writes into it becomes the
    // window's rectangle; SetExtent's result is not checked.
    control->SetExtent(&extent, &extent);
    const QRect rect(QPoint(0, 0), extent);
    QWidget* window = nullptr;
    const HRESULT created = control->CreateControlWindow(this, &rect, &window);
    if (FAILED(created) || !window) {
        // On failure the control and the site are unhooked from each other, and the site from this
        // container, so a control that kept a reference cannot reach it.
        control->SetSite(nullptr);
        site->detach();
        return FAILED(created) ? created : E_UNEXPECTED;
    }
    // The references move from the ComPtrs into the raw members, which destroyControl releases.
    m_control = control.detach();
    m_site = site.detach();
    m_window = window;
    m_extent = extent;
    window->setGeometry(rect);
    window->show();
    // Filtering the whole application lets keys sent to any widget of this window reach
    // eventFilter first.
    qApp->installEventFilter(this);
    updateGeometry();
    return S_OK;
}

void ControlContainer::destroyControl()
{
    if (!m_control) return;
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
    m_control->DestroyControlWindow();
    m_control->SetSite(nullptr);
    m_site->detach();
    m_site->Release();
    m_site = nullptr;
    // m_control is already null when Release runs, so anything that release sets off finds no
    // control.
    std::exchange(m_control, nullptr)->Release();
    m_window.clear();
    m_extent = QSize();
}

QSize ControlContainer::proposeExtent(const QSize& extent)
{
    if (!m_control) return {};
    QSize granted = extent;
    // When the control refuses, the extent it took before is returned and nothing is resized;
    // proposing 200x100 when it grants 200x80 leaves the window at 200x80.
    if (FAILED(m_control->SetExtent(&extent, &granted))) return m_extent;
    m_extent = granted;
    if (m_window) m_window->resize(granted);
    updateGeometry();
    return granted;
}

bool ControlContainer::offerKey(QKeyEvent* key)
{
    return m_control && m_window && m_window->isVisible() && m_control->TranslateAccelerator(key) == S_OK;
}

bool ControlContainer::sendHotKey(Qt::KeyboardModifiers modifiers, Qt::Key key)
{
    return m_control && m_control->OnHotKey(modifiers, key) == S_OK;
}

QSize ControlContainer::sizeHint() const
{
    return m_extent.isValid() ? m_extent : QWidget::sizeHint();
}

void ControlContainer::onViewChanged()
{
    QSize extent;
    // The window is resized only when the control reports a different extent, but viewChanged is
    // emitted every time.
    if (m_control && SUCCEEDED(m_control->GetExtent(&extent)) && extent != m_extent) {
        m_extent = extent;
        if (m_window) m_window->resize(extent);
        updateGeometry();
    }
    emit viewChanged();
}

bool ControlContainer::isKeyForThisWindow(QObject* receiver) const
{
    auto* widget = qobject_cast<QWidget*>(receiver);
    return widget && widget->window() == window() && isVisible();
}

// Keys anywhere in this container's window reach the control's accelerators first. A key the control takes
// at its shortcut override is not offered again when it arrives as a key press.
bool ControlContainer::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type != QEvent::KeyPress && type != QEvent::ShortcutOverride) || !isKeyForThisWindow(watched))
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // Ctrl+S taken at its shortcut override stores Key_S here, and the KeyPress that follows is
    // eaten and the mark cleared; only the key is compared, not the modifiers.
    if (type == QEvent::KeyPress && m_swallowKeyPress == key->key()) {
        m_swallowKeyPress = 0;
        return true;
    }
    if (!offerKey(key)) return QWidget::eventFilter(watched, event);
    if (type == QEvent::ShortcutOverride) {
        m_swallowKeyPress = key->key();
        event->accept();
    }
    return true;
}

} // namespace platform::ui
