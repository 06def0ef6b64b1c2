/*
 * Implements the link label. Its text colour follows from the flags and its hovering, focus and
 * visited state, and every change of these goes through Refresh, which puts that colour in the
 * palette's window text. Mouse, focus and key events drive that state. A left press or release, or
 * the space bar, follows the link: the address is opened through the shell opener, either on the
 * UI thread or on a pool thread. The result then goes to the notification target as a
 * HyperlinkNotifyEvent, sent at once or posted.
 */
#include "frame/about/hyperlink_ctrl.h"

#include "platform/shell/url_opener.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QThread>
#include <QThreadPool>

QColor HyperlinkTextColour(unsigned flags, bool hovering, bool focused, bool visited)
{
    // Hover wins over focus, and focus wins over visited. For example, hovering with
    // HLINK_HOVER_COLOR while focused and visited gives the hover colour. Without that flag the
    // same state gives the focus colour, unless HLINK_NO_FOCUS_COLOR is set.
    if (hovering && (flags & HLINK_HOVER_COLOR)) return HyperlinkHoverColour;
    if (!(flags & HLINK_NO_FOCUS_COLOR) && focused) return HyperlinkFocusColour;
    return visited ? HyperlinkVisitedColour : HyperlinkColour;
}

int OpenURL(const QString& address, int /*showCommand*/)
{
    // The show command is ignored; the result is the shell opener's.
    return platform::shell::openUrl(address);
}

CHyperLink::CHyperLink(bool openOnWorker, QWidget* parent) : QLabel(parent), m_openOnWorker(openOnWorker)
{
    // Mouse tracking delivers move events without a pressed button, so hovering follows the
    // pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::TabFocus);
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop); // a static's own alignment
    Refresh();
}

void CHyperLink::Subclass()
{
    if (m_address.isEmpty()) m_address = text();
    if (text().isEmpty()) setText(m_address);
    QFont underlined = font();
    underlined.setUnderline(m_flags & HLINK_UNDERLINE);
    setFont(underlined);
    // Resizing after setting the font measures the text with the font it is drawn in.
    ResizeToText();
    if (m_flags & HLINK_DEFAULT_CURSOR)
        unsetCursor();
    else
        setCursor(Qt::PointingHandCursor); // Qt's shared cursor: nothing to load or destroy
    setToolTip(m_address);
    Refresh();
}

void CHyperLink::SetURL(const QString& address)
{
    m_address = address;
    const bool shown = isVisible();
    if (shown) hide();
    ResizeToText();
    setToolTip(address);
    if (shown) show();
}

void CHyperLink::SetLinkText(const QString& text)
{
    const bool shown = isVisible();
    if (shown) hide();
    setText(text);
    ResizeToText();
    if (shown) show();
}

void CHyperLink::SetVisited(bool visited)
{
    m_visited = visited;
    Refresh();
}

void CHyperLink::ResizeToText()
{
    if (!(m_flags & HLINK_RESIZE_TO_TEXT)) return;
    const QFontMetrics metrics(font());
    const QSize extent(metrics.horizontalAdvance(text()), metrics.height());
    // The border is the part of the widget outside its contents rect; it is added back so the text
    // fits inside. Example: a right-aligned control 100 wide whose new width is 60 moves its left
    // edge 40 pixels right, so the right edge stays.
    const QSize border = size() - contentsRect().size();
    const QSize newSize = extent + border;
    const QRect old = geometry();
    int x = old.left();
    int y = old.top();
    if (alignment() & Qt::AlignHCenter)
        x = old.left() + (old.width() - newSize.width()) / 2;
    else if (alignment() & Qt::AlignRight)
        x = old.left() + old.width() - newSize.width();
    if (alignment() & Qt::AlignVCenter) y = old.top() + (old.height() - newSize.height()) / 2;
    setGeometry(QRect(QPoint(x, y), newSize));
    update();
}

void CHyperLink::Refresh()
{
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, TextColour());
    setPalette(colours);
    update();
}

void CHyperLink::SetHovering(bool hovering)
{
    // Unchanged state returns early, so moves within the control do not repaint on every event.
    if (m_hovering == hovering) return;
    m_hovering = hovering;
    Refresh();
}

void CHyperLink::enterEvent(QEnterEvent* event)
{
    SetHovering(true);
    QLabel::enterEvent(event);
}

void CHyperLink::leaveEvent(QEvent* event)
{
    SetHovering(false);
    QLabel::leaveEvent(event);
}

void CHyperLink::mouseMoveEvent(QMouseEvent* event)
{
    // Moves can arrive with the pointer outside the rect while a button is held, so hovering is
    // taken from the position.
    SetHovering(rect().contains(event->position().toPoint()));
    QLabel::mouseMoveEvent(event);
}

void CHyperLink::mousePressEvent(QMouseEvent* event)
{
    // Other buttons go to the label unchanged.
    if (event->button() != Qt::LeftButton) return QLabel::mousePressEvent(event);
    if (m_flags & HLINK_FOCUS_ON_PRESS) setFocus(Qt::MouseFocusReason);
    if (m_flags & HLINK_FOLLOW_ON_PRESS) FollowLink();
    // m_focused is set on any left press, even when the focus is not taken. It is what lets the
    // release follow the link.
    m_focused = true;
    Refresh();
}

void CHyperLink::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return QLabel::mouseReleaseEvent(event);
    // With HLINK_FOLLOW_ON_PRESS the press has already followed the link, so the release does not
    // follow it again.
    if (m_focused && !(m_flags & HLINK_FOLLOW_ON_PRESS)) FollowLink();
}

void CHyperLink::focusInEvent(QFocusEvent* event)
{
    m_focused = true;
    Refresh();
    QLabel::focusInEvent(event);
}

void CHyperLink::focusOutEvent(QFocusEvent* event)
{
    m_focused = false;
    // Losing the focus also clears hovering.
    m_hovering = false;
    Refresh();
    QLabel::focusOutEvent(event);
}

void CHyperLink::keyPressEvent(QKeyEvent* event)
{
    // Space follows the link and is not passed on to the label.
    if (event->key() == Qt::Key_Space) {
        FollowLink();
        return;
    }
    QLabel::keyPressEvent(event);
}

QObject* CHyperLink::Target() const
{
    // A target that was never set, or has been destroyed (QPointer then reads null), falls back to
    // the parent.
    return m_target ? m_target.data() : parent();
}

void CHyperLink::Notify(int result, bool post)
{
    QObject* target = Target();
    if (!target) return;
    // postEvent takes ownership of the heap event. The sent event can live on the stack because
    // sendEvent returns only after the target has handled it.
    if (post)
        QCoreApplication::postEvent(target, new HyperlinkNotifyEvent(result, this));
    else {
        HyperlinkNotifyEvent notification(result, this);
        QCoreApplication::sendEvent(target, &notification);
    }
}

void CHyperLink::FollowLink()
{
    Q_ASSERT_X(QThread::currentThread() == thread(), Q_FUNC_INFO, "a link is followed on its own thread");
    if (m_openOnWorker) {
        // The worker holds only the address and a guard; the control or its dialog may be gone when it ends.
        QPointer<CHyperLink> guard(this);
        // The lambda copies the address, so a later SetURL does not change what the worker opens.
        QThreadPool::globalInstance()->start([guard, address = m_address] {
            const int result = OpenURL(address, SW_SHOWNORMAL);
            // A queued call on the application object runs the lambda on that object's thread, the
            // UI thread, where the guard is checked.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [guard, result] {
                    // The guard reads null if the control was destroyed meanwhile, and then
                    // nothing happens.
                    if (guard) guard->OnWorkerOpened(result);
                },
                Qt::QueuedConnection);
        });
        return;
    }
    const int result = OpenURL(m_address, SW_SHOWNORMAL);
    // Results up to SHELL_OPEN_FAILURE_MAX are failures: the link stays unvisited, but the target
    // is still told synchronously.
    if (result > platform::shell::SHELL_OPEN_FAILURE_MAX) SetVisited(true);
    Notify(result, false);
}

void CHyperLink::OnWorkerOpened(int result)
{
    // On the worker path the link is marked visited whatever the result.
    SetVisited(true);
    Notify(result, true);
}
