/*
 * Builds and runs the modeless searching window from a fixed dialog template. Create makes a
 * hidden DialogForm over a parent and connects its Cancel button to a flag. Show centres and
 * raises the window, and SetText updates the status label or keeps the text for the next Create.
 * PumpEvents runs the pending events with this object installed as an application-wide event
 * filter, and eventFilter drops user input aimed at any other window. m_window is a QPointer, so
 * it reads null once the form is deleted, and each method that uses the form checks it first.
 */
#include "dialogs/searching_window.h"

#include "platform/kernel/user_wait.h"
#include "platform/ui/dialog_form.h"
#include "platform/ui/ui_services.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QThread>
#include <QWindow>

#include <cassert>

namespace dialogs {

namespace {

// Item id of the Cancel button; Create uses the same id to find the button again in the built
// form.
constexpr int kCancelId = 2;

// Only checks in builds without NDEBUG, because assert compiles away otherwise; Create and
// PumpEvents call it first.
void assertOnUiThread()
{
    assert(QThread::currentThread() == QCoreApplication::instance()->thread() &&
           "the Searching window lives on the UI thread");
}

} // namespace

// Builds a fresh template on each call, and Create calls it twice: once for the form and once for
// the caption. The label starts empty; Create fills it from m_text.
platform::ui::DialogTemplate searchingTemplate()
{
    using platform::ui::DialogItemKind;
    platform::ui::DialogTemplate dialog;
    dialog.caption = QStringLiteral("Searching for Audio");
    dialog.fontFace = QStringLiteral("MS Sans Serif");
    dialog.pointSize = 8;
    dialog.size = QSize(149, 70);
    dialog.items = {
        {IDC_SEARCHING_STATUS, DialogItemKind::Label, QString(), 0, QRect(7, 7, 135, 39), {}},
        {kCancelId,
         DialogItemKind::PushButton,
         QStringLiteral("Cancel"),
         platform::ui::ItemStyleTabStop,
         QRect(47, 49, 50, 14),
         {}},
    };
    return dialog;
}

CSearchingDlg::CSearchingDlg() = default;

CSearchingDlg::~CSearchingDlg()
{
    // Destroy deletes the form, so the window never outlives this object.
    Destroy();
}

void CSearchingDlg::Create(QWidget* parent)
{
    assertOnUiThread();
    // Any window from an earlier Create is deleted first, so repeated calls leave a single window
    // and each new search starts with the flag cleared.
    Destroy();
    m_cancelled = false;
    m_window = new platform::ui::DialogForm(searchingTemplate(), parent);
    m_window->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
    m_window->setWindowTitle(searchingTemplate().caption);
    m_window->setObjectName(QStringLiteral("SearchingForAudio"));
    if (auto* status = m_window->itemAs<QLabel>(IDC_SEARCHING_STATUS)) {
        status->setWordWrap(true);
        status->setText(m_text);
    }
    if (auto* cancel = m_window->itemAs<QAbstractButton>(kCancelId))
        connect(cancel, &QAbstractButton::clicked, this, [this] { m_cancelled = true; });
}

void CSearchingDlg::Show()
{
    if (!m_window) return;
    const QWidget* parent = m_window->parentWidget();
    // Centres over the parent's frame, or over the primary screen's free area when there is no
    // parent or its frame is empty. For example, a 300x200 window over a frame at (100,100) of
    // size 800x600 lands at about (350,300).
    QRect over = parent ? parent->frameGeometry() : QRect();
    if (over.isEmpty() && QGuiApplication::primaryScreen())
        over = QGuiApplication::primaryScreen()->availableGeometry();
    QRect placed(QPoint(), m_window->size());
    placed.moveCenter(over.center());
    m_window->move(placed.topLeft());
    m_window->show();
    platform::ui::uiServices().bringToFront(m_window);
}

void CSearchingDlg::SetText(const QString& text)
{
    m_text = text;
    if (!m_window) return;
    if (auto* status = m_window->itemAs<QLabel>(IDC_SEARCHING_STATUS)) {
        status->setText(text);
        // repaint paints at once instead of waiting for the event loop, so the new text shows
        // while the caller is still busy searching.
        status->repaint();
    }
}

void CSearchingDlg::PumpEvents()
{
    assertOnUiThread();
    if (!m_window) return;
    // The filter is present only for this one processEvents call, so other windows lose input only
    // while the search pumps.
    qApp->installEventFilter(this);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    qApp->removeEventFilter(this);
}

bool CSearchingDlg::eventFilter(QObject* watched, QEvent* event)
{
    // Events that are not user input, such as paints and timers, pass through, so other windows
    // still redraw during the search.
    if (!platform::isUserInput(*event)) return false;
    // Once the window is gone, every user input event is dropped.
    if (!m_window) return true;
    // Input reaches a top-level window first, then its widgets.
    if (auto* window = qobject_cast<QWindow*>(watched)) return window != m_window->windowHandle();
    // Input is let through only to the form or a widget inside it. Returning true discards the
    // event rather than deferring it.
    auto* widget = qobject_cast<QWidget*>(watched);
    return !(widget && (widget == m_window || m_window->isAncestorOf(widget)));
}

void CSearchingDlg::Destroy()
{
    // After delete the QPointer reads null, so a second Destroy or the destructor does nothing.
    if (m_window) delete m_window.data();
}

QWidget* CSearchingDlg::window() const
{
    // Null before Create and after Destroy.
    return m_window;
}

} // namespace dialogs
