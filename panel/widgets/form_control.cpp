/*
 * Hosts a control whose face is a dialog template. CFormWindow builds the form, watches each child
 * it has at construction for focus, swallows mouse presses, releases and double clicks, and hands
 * left presses, focus and painting to callbacks. CFormControl creates that window on the first
 * CreateControlWindow, binds the callbacks to its virtual hooks, and reuses the window on later
 * calls. It releases the window by unbinding the callbacks and deleting it later. Every extent
 * passes through ControlExtent.
 */
#include "panel/widgets/form_control.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QThread>

namespace {

void assertGuiThread()
{
    Q_ASSERT_X(QThread::currentThread() == qApp->thread(), "CFormControl", "used on the GUI thread only");
}

} // namespace

CFormWindow::CFormWindow(platform::ui::DialogTemplate dialog, QWidget* parent, const ItemFactory& factory)
    : DialogForm(std::move(dialog), parent, factory)
{
    // Only children that exist now get the filter, so an item added after construction does not
    // report focus.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
}

bool CFormWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The focus event is only observed here; the base filter still decides whether it is consumed.
    if (event->type() == QEvent::FocusIn && onFocusTaken) onFocusTaken();
    return DialogForm::eventFilter(watched, event);
}

void CFormWindow::mousePressEvent(QMouseEvent* event)
{
    // Accepting stops the press from reaching the parent widgets; only a left press reaches the
    // hook.
    event->accept(); // right and middle presses go nowhere, not even to the container
    if (event->button() == Qt::LeftButton && onLeftButtonDown) onLeftButtonDown();
}

void CFormWindow::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

void CFormWindow::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
}

void CFormWindow::paintEvent(QPaintEvent*)
{
    // Without a hook the face paints nothing of its own.
    if (!onPaint) return;
    QPainter painter(this);
    onPaint(painter);
}

void CFormControl::InitFormControl(platform::ui::DialogTemplate dialog, bool sizeToTemplate)
{
    m_template = std::move(dialog);
    m_sizeToTemplate = sizeToTemplate;
    // Measured once; SetExtent never changes the template size.
    m_templateSize = platform::ui::TemplateMetrics(m_template).pixelSize();
    m_extent = m_templateSize;
}

CFormControl::~CFormControl()
{
    // The QPointer is null if the parent already deleted the window, so it is deleted at most
    // once.
    if (m_window) delete m_window.data();
}

HRESULT CFormControl::SetSite(IVykControlSite* site)
{
    assertGuiThread();
    m_site = site;
    return S_OK;
}

HRESULT CFormControl::CreateControlWindow(QWidget* parent, const QRect* rect, QWidget** window)
{
    // The out pointer is nulled before any later failure, so a failed call never leaves a stale
    // window.
    if (!rect || !window) return E_POINTER;
    *window = nullptr;
    RETURN_IF_FAILED(platform::ui::checkControlWindowThread(ControlSource()));
    // The reuse path only reparents, resizes and shows; OnInitialUpdate does not run again.
    if (m_window) {
        if (m_window->parentWidget() != parent) m_window->setParent(parent);
        m_window->setGeometry(QRect(rect->topLeft(), ControlExtent(m_extent)));
        m_window->show();
        *window = m_window;
        return S_OK;
    }
    auto* face = new CFormWindow(m_template, parent, ItemFactory());
    face->onLeftButtonDown = [this] { OnLeftButtonDown(); };
    face->onFocusTaken = [this] {
        if (m_site) m_site->OnFocusTaken();
    };
    face->onPaint = [this](QPainter& painter) { OnPaint(painter); };
    m_window = face;
    face->move(rect->topLeft());
    OnInitialUpdate();
    // OnInitialUpdate may destroy the window, which clears m_window; creation then fails with a
    // null out pointer.
    if (!m_window) return E_FAIL; // the control gave up its face
    m_window->show();
    *window = m_window;
    return S_OK;
}

HRESULT CFormControl::DestroyControlWindow()
{
    assertGuiThread();
    if (!m_window) return S_FALSE;
    OnDestroyWindow();
    CFormWindow* face = m_window.data();
    // Cleared before teardown, so Window() returns null from here on; the null check covers a face
    // already deleted in OnDestroyWindow.
    m_window.clear();
    if (!face) return S_OK;
    // Unbinding the callbacks means any event the face still gets before deletion cannot reach
    // this control.
    face->onLeftButtonDown = nullptr;
    face->onFocusTaken = nullptr;
    face->onPaint = nullptr;
    face->hide();
    face->deleteLater();
    return S_OK;
}

HRESULT CFormControl::SetExtent(const QSize* proposed, QSize* granted)
{
    if (!proposed || !granted) return E_POINTER;
    assertGuiThread();
    // The stored extent has already passed through ControlExtent; a template-sized control grants
    // its template size.
    m_extent = ControlExtent(*proposed);
    *granted = m_extent;
    return S_OK;
}

HRESULT CFormControl::GetExtent(QSize* extent)
{
    if (!extent) return E_POINTER;
    *extent = ControlExtent(m_extent);
    return S_OK;
}

HRESULT CFormControl::TranslateAccelerator(QKeyEvent*)
{
    // S_FALSE tells the container that the key was not handled.
    return S_FALSE;
}

HRESULT CFormControl::OnHotKey(Qt::KeyboardModifiers, Qt::Key)
{
    return S_FALSE;
}

QSize CFormControl::ControlExtent(const QSize& proposed) const
{
    return m_sizeToTemplate ? m_templateSize : proposed;
}
