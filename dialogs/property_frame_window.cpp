// The frame window's life: making it (layout, placement, activating the pages), the pages and buttons while
// it is open, the window's messages, and closing it.
#include "dialogs/dialog_templates.h"
#include "dialogs/dialogs_strings.h"
#include "dialogs/property_frame.h"
#include "platform/ui/control_hosting.h"
#include "platform/ui/page_events.h"
#include "platform/ui/ui_services.h"
#include "platform/ui/window_handles.h"
#include "shared/errors/error_box.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>

#include <algorithm>
#include <cmath>

namespace {

inline constexpr UINT SW_HIDE = 0;
inline constexpr UINT SW_SHOW = 5;
inline constexpr int windowButtonCount = 7;

// The control id of each frame button; 0: none.
constexpr int buttonControlIds[windowButtonCount] = {
    0, 0, 0, IDC_FRAME_OK, IDC_FRAME_APPLY, IDC_FRAME_CANCEL, IDC_FRAME_HELP};

// The button number of a control id (the first in button order); -1 when none.
int buttonOfControl(int id)
{
    for (int button = 0; button < windowButtonCount; ++button)
        if (buttonControlIds[button] == id) return button;
    return -1;
}

// A page's place: greater priority first (signed 16-bit); a page without IVYKPageOrder counts 0.
SHORT priorityOf(IPropertyPage* page)
{
    ComPtr<IVYKPageOrder> order;
    SHORT priority = 0;
    if (FAILED(page->QueryInterface(IVYKPageOrder::iid, order.putVoid())) ||
        FAILED(order->get_Priority(&priority)))
        return 0;
    return priority;
}

int setBitsBelow7(DWORD mask)
{
    return std::popcount(mask & 0x7Fu);
}

} // namespace

QWidget* CPropertyFrame::parentWidget() const
{
    return platform::ui::widgetOfHandle(m_parent);
}

bool CPropertyFrame::buttonShown(int button) const
{
    return button >= 0 && button < windowButtonCount && (m_buttonMask & (1u << button));
}

// ---- making the window

// Makes the window and runs its initialisation; false when it ended at once (no pages).
bool CPropertyFrame::createWindow()
{
    delete m_closedWindow.data(); // its pages must be gone before they are activated again
    m_window = new FrameWindow(parentWidget(), *this);
    return initDialog();
}

bool CPropertyFrame::initDialog()
{
    std::stable_sort(m_pages.begin(), m_pages.end(), [](const auto& a, const auto& b) {
        return priorityOf(a->page()) > priorityOf(b->page());
    });
    if (m_pages.empty()) {
        platform::ui::showMessage(DialogsString(IDS_NO_PROPERTY_PAGES), QString(),
                                  platform::ui::MessageButtons::Ok, platform::ui::MessageIcon::None,
                                  m_window);
        m_returnCode = 2;
        destroyWindow();
        return false;
    }
    const bool tabbed = m_pages.size() > 1 || m_buttonMask != 0;
    layOut(tabbed);
    m_current = -1;
    selectPageByClsid(m_initialPage);
    m_window->setPageKeysEnabled(m_pages.size() > 1);
    return true;
}

// Sizes the frame to its largest page and lays out tabs, pages and buttons (the steps of the dialog's
// initialisation, in frame client pixels).
void CPropertyFrame::layOut(bool tabbed)
{
    FrameWindow& window = *m_window;
    QWidget* tabs = window.tabControl();
    QWidget* area = window.form().item(IDC_FRAME_PAGE_AREA);
    int width = area->width();
    int height = area->height();
    for (const ComPtr<CFramePageSite>& holder : m_pages) {
        holder->readPageInfo();
        if (tabbed)
            window.addTab(holder->title());
        else if (m_title.isEmpty())
            m_title = holder->title();
        width = std::max(width, holder->pageSize().width());
        height = std::max(height, holder->pageSize().height());
    }
    if (const int shown = setBitsBelow7(m_buttonMask); shown > 0)
        width = std::max(width, int(std::floor(window.button(IDC_FRAME_OK)->width() * shown * 1.1)));

    const QRect reference = (tabbed ? area : tabs)->geometry();
    const int dx = std::max(0, width - reference.width());
    const int dy = std::max(0, height - reference.height());
    const QRect pageRect(reference.topLeft(), QSize(width, height));
    const int cut =
        m_buttonMask == 0 ? std::max(0, window.height() - (tabs->geometry().bottom() + 1) - 8) : 0;
    m_width = SHORT(window.width() + dx);
    m_height = SHORT(window.height() + dy - cut);
    placeFrame();

    if (!tabbed)
        tabs->hide();
    else
        tabs->resize(tabs->width() + dx, tabs->height() + dy);
    int x = tabs->geometry().right() + 1;
    for (const int button :
         {VYK_FRAME_BUTTON_HELP, VYK_FRAME_BUTTON_APPLY, VYK_FRAME_BUTTON_CANCEL, VYK_FRAME_BUTTON_OK}) {
        if (!buttonShown(button)) continue;
        QPushButton* control = window.button(buttonControlIds[button]);
        control->move(x - control->width(), control->y() + dy);
        x = int(std::floor(x - control->width() * 1.1));
    }
    for (const ComPtr<CFramePageSite>& holder : m_pages)
        holder->Activate(&window, &pageRect, m_modal);
    showButtons();
}

// Caption, size and position: centred on the parent at 0,0, else at the position from the parent's corner,
// kept inside the screen's available area.
void CPropertyFrame::placeFrame()
{
    FrameWindow& window = *m_window;
    if (m_title.isEmpty()) m_title = DialogsString(IDS_DEFAULT_FRAME_TITLE);
    window.setWindowTitle(m_title);
    if (m_width == 0) m_width = SHORT(window.width());
    if (m_height == 0) m_height = SHORT(window.height());
    const QSize size(m_width, m_height);
    window.setFixedSize(size);
    window.form().setFixedSize(size); // the buttons and the tab control may lie beyond the template's size
    QWidget* parent = parentWidget();
    QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (m_x == 0 && m_y == 0) {
        const QRect around =
            parent ? QRect(parent->mapToGlobal(QPoint(0, 0)), parent->size()) : screen->availableGeometry();
        window.move(around.center() - QPoint(size.width() / 2, size.height() / 2));
        return;
    }
    QPoint position(m_x, m_y);
    if (parent) position += parent->mapToGlobal(QPoint(0, 0));
    const QRect workArea = screen->availableGeometry();
    if (position.x() + size.width() > workArea.right() + 1)
        position.setX(workArea.right() + 1 - size.width());
    if (position.y() + size.height() > workArea.bottom() + 1)
        position.setY(workArea.bottom() + 1 - size.height());
    position.setX(std::max(position.x(), workArea.left()));
    position.setY(std::max(position.y(), workArea.top()));
    window.move(position);
}

void CPropertyFrame::showButtons()
{
    if (!m_window) return;
    for (int button = 0; button < windowButtonCount; ++button) {
        QPushButton* control =
            buttonControlIds[button] ? m_window->button(buttonControlIds[button]) : nullptr;
        if (!control) continue;
        control->setVisible(buttonShown(button));
        if (buttonShown(button) && button != VYK_FRAME_BUTTON_APPLY) enableControl(control, true);
    }
}

// A focused control hands the focus on before it is disabled.
void CPropertyFrame::enableControl(QWidget* control, bool enable)
{
    if (!m_window || !control) return;
    if (!enable && control->hasFocus()) control->nextInFocusChain()->setFocus(Qt::TabFocusReason);
    control->setEnabled(enable);
}

// ---- pages

void CPropertyFrame::selectPage(int index)
{
    if (!m_window || index == m_current || index < 0 || std::size_t(index) >= m_pages.size()) return;
    if (m_window->tabBar()->count() > index) m_window->setCurrentTab(index);
    if (m_current >= 0) m_pages[m_current]->Show(SW_HIDE);
    m_current = index;
    enableControl(m_window->button(IDC_FRAME_APPLY), anyPageDirty());
    m_pages[index]->Show(SW_SHOW);
}

// Apply stands for the changes of every page: one pending on another page keeps it enabled.
bool CPropertyFrame::anyPageDirty() const
{
    return std::any_of(m_pages.begin(), m_pages.end(),
                       [](const ComPtr<CFramePageSite>& holder) { return holder->IsPageDirty() == S_OK; });
}

// The dirty pages in page order; false at the first that fails (the frame stays as it is).
bool CPropertyFrame::applyDirtyPages()
{
    for (const ComPtr<CFramePageSite>& holder : m_pages)
        if (holder->IsPageDirty() == S_OK && FAILED(holder->Apply())) return false;
    return true;
}

void CPropertyFrame::selectPageByClsid(REFCLSID clsid)
{
    const auto found = std::find_if(m_pages.begin(), m_pages.end(),
                                    [&clsid](const auto& holder) { return holder->clsid() == clsid; });
    selectPage(found == m_pages.end() ? 0 : int(found - m_pages.begin()));
}

void CPropertyFrame::pressButton(int button)
{
    assertOwnerThread();
    if (m_closing) return;
    switch (button) {
    case VYK_FRAME_BUTTON_BACK:
        selectPage(m_current - 1);
        break;
    case VYK_FRAME_BUTTON_NEXT:
        if (!m_pages.empty()) selectPage((m_current + 1) % int(m_pages.size()));
        break;
    case VYK_FRAME_BUTTON_FINISH:
        closeWith(1);
        break;
    case VYK_FRAME_BUTTON_OK:
        if (applyDirtyPages()) closeWith(1);
        break;
    case VYK_FRAME_BUTTON_APPLY:
        applyDirtyPages();
        if (m_window) enableControl(m_window->button(IDC_FRAME_APPLY), anyPageDirty());
        break;
    case VYK_FRAME_BUTTON_CANCEL:
        closeWith(2);
        break;
    case VYK_FRAME_BUTTON_HELP:
        if (m_current >= 0) m_pages[m_current]->Help(GetClsidHelpDir(m_pages[m_current]->clsid()));
        break;
    default:
        break;
    }
}

// ---- the window's messages

void CPropertyFrame::onCommand(int id)
{
    if (m_closing) return;
    const int button = buttonOfControl(id);
    if (button < 0) return;
    QPushButton* control = m_window->button(id);
    if (control && control->isVisible())
        pressButton(button);
    else
        forwardCommandToPage(id);
}

// A frame without that button passes the command to the page under the page area's corner: Enter (OK) as the
// page's own command when the page wants Enter, the others as they are. A command reaches a page as a click
// of its item with that id.
void CPropertyFrame::forwardCommandToPage(int id)
{
    if (m_current < 0) return;
    QWidget* under = m_window->childAt(m_pages[m_current]->pageRect().topLeft());
    while (under && under->parentWidget() != m_window)
        under = under->parentWidget();
    if (!under) return;
    int command = id;
    if (id == IDC_FRAME_OK) {
        const auto wanted = platform::ui::queryEnterCommand(under);
        if (!wanted) return;
        command = *wanted;
    }
    if (auto* form = qobject_cast<platform::ui::DialogForm*>(under)) {
        if (auto* item = form->itemAs<QAbstractButton>(command)) item->click();
    }
}

void CPropertyFrame::onTabSelected(int index)
{
    if (!m_closing) selectPage(index);
}

void CPropertyFrame::onPageChanged()
{
    if (!m_closing) enableControl(m_window->button(IDC_FRAME_APPLY), true);
}

void CPropertyFrame::onPressButton(int button)
{
    if (!m_closing) pressButton(button);
}

// The window's close box: every page is deactivated and the frame ends as Cancel would, without changing the
// return code; a modeless frame's window is destroyed.
void CPropertyFrame::onClose()
{
    if (m_closing) return;
    for (const ComPtr<CFramePageSite>& holder : m_pages)
        holder->Deactivate();
    if (m_modal)
        m_window->done(2);
    else
        destroyWindow();
}

// ---- closing

void CPropertyFrame::closeWith(int returnCode)
{
    m_returnCode = returnCode;
    if (!m_window) return;
    if (m_modal)
        m_window->done(returnCode);
    else
        destroyWindow();
}

// The current page becomes the initial page; what is pending for the thread is delivered while the frame
// ignores its own messages; then the window goes (later, when this runs inside its own handlers).
void CPropertyFrame::destroyWindow()
{
    if (!m_window || m_closing) return;
    m_closing = true;
    if (m_current >= 0) m_initialPage = m_pages[m_current]->clsid();
    m_window->setPageKeysEnabled(false);
    QCoreApplication::sendPostedEvents();
    FrameWindow* window = m_window;
    m_window = nullptr;
    window->hide();
    if (m_modal) {
        delete window;
    } else {
        m_closedWindow = window;
        window->deleteLater();
    }
    m_closing = false;
}

// ---- IVYKDialog: running

HRESULT CPropertyFrame::Show()
{
    assertOwnerThread();
    if (m_closing) return E_UNEXPECTED;
    if (!m_window) {
        RETURN_IF_FAILED(platform::ui::checkControlWindowThread(QStringLiteral("VYK.PropertyFrame")));
        m_modal = false;
        if (!createWindow()) return E_FAIL;
    }
    m_window->show();
    return S_OK;
}

HRESULT CPropertyFrame::Hide()
{
    if (!m_window || m_closing) return E_UNEXPECTED;
    m_window->hide();
    return S_OK;
}

HRESULT CPropertyFrame::Move(SHORT x, SHORT y)
{
    m_x = x;
    m_y = y;
    if (m_window) {
        QPoint position(x, y);
        if (QWidget* parent = parentWidget()) position = parent->mapToGlobal(position);
        m_window->move(position);
    }
    return S_OK;
}

HRESULT CPropertyFrame::Resize(SHORT Width, SHORT Height)
{
    if (Width <= 0 || Height <= 0) return E_INVALIDARG;
    m_width = Width;
    m_height = Height;
    if (m_window) {
        m_window->setFixedSize(Width, Height);
        m_window->form().setFixedSize(Width, Height);
        Move(m_x, m_y);
    }
    return S_OK;
}

HRESULT CPropertyFrame::DoModal(LONG hwndParent, SHORT x, SHORT y, const QString& Title, LONG* pReturnCode)
{
    assertOwnerThread();
    if (!pReturnCode) return E_POINTER;
    if (m_window || m_closing) return E_UNEXPECTED;
    RETURN_IF_FAILED(platform::ui::checkControlWindowThread(QStringLiteral("VYK.PropertyFrame")));
    put_Parent(hwndParent);
    put_Title(Title);
    Move(x, y);
    m_modal = true;
    if (createWindow()) {
        const int result = m_window->exec();
        m_returnCode = result;
        destroyWindow();
    }
    *pReturnCode = m_returnCode;
    return S_OK;
}
