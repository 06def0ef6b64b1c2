/*
 * Keeps the messages in a vector in the order they were added and refers to entries by serial.
 * Serials come from m_nextSerial and are never reused, so m_shown, m_before and m_selected either
 * find their entry or miss after an erase; they never point at a different message. Choosing what
 * to display goes through show(), which falls back to the selected permanent message and records
 * the previous choice in m_before for notices and timed messages to return to. RemoveAllMessages
 * is the exception: it sets all three to 0 itself. A timed message sits at the back of the list
 * until onTimer removes it, which is why every add first calls finishTimedMessage.
 */
#include "panel/widgets/message_line.h"

#include "platform/ui/dialog_template.h"
#include "platform/ui/scheduler.h"
#include "platform/ui/ui_services.h"

#include <QFontMetrics>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QThread>
#include <QToolTip>

#include <algorithm>

CMultiLineTextCtrl::CMultiLineTextCtrl(QWidget* parent) : CVYKControl(parent)
{
    setFocusPolicy(Qt::ClickFocus);
}

CMultiLineTextCtrl::~CMultiLineTextCtrl()
{
    // Asks the UI services to quit help as the line goes away.
    platform::ui::uiServices().quitHelp();
}

int CMultiLineTextCtrl::append(Message message)
{
    Q_ASSERT_X(thread() == QThread::currentThread(), "CMultiLineTextCtrl", "used on the UI thread only");
    // Serials start at 1 and keep counting across RemoveAllMessages, so a serial kept from before
    // a clear finds nothing. Handles count permanent messages only: adding a permanent message, a
    // notice and another permanent message gives serials 1, 2, 3 and handles 0, -1, 1.
    message.serial = m_nextSerial++;
    if (message.kind == Permanent) message.handle = m_nextHandle++;
    m_messages.push_back(std::move(message));
    return m_messages.back().serial;
}

const CMultiLineTextCtrl::Message* CMultiLineTextCtrl::find(int serial) const
{
    const auto found = std::find_if(m_messages.begin(), m_messages.end(),
                                    [serial](const Message& m) { return m.serial == serial; });
    // A lookup of 0, the "none" value of the serial fields, returns null. A returned pointer is
    // valid only until the next change to m_messages.
    return serial != 0 && found != m_messages.end() ? &*found : nullptr;
}

const CMultiLineTextCtrl::Message* CMultiLineTextCtrl::findHandle(int handle) const
{
    const auto found = std::find_if(m_messages.begin(), m_messages.end(), [handle](const Message& m) {
        return m.kind == Permanent && m.handle == handle;
    });
    // Negative handles, such as the -1 that GetSelectedMessage returns for none, find nothing;
    // notices and timed messages keep handle -1.
    return handle >= 0 && found != m_messages.end() ? &*found : nullptr;
}

int CMultiLineTextCtrl::AddMessage(const QString& text, COLORREF color, const QString& helpFile, UINT helpId)
{
    // A running timed message goes first. onTimer removes only a Timed entry at the back, so a
    // message appended behind it would leave it in the list after its time.
    finishTimedMessage();
    const int serial = append({text, color, helpFile, helpId, Permanent});
    // This find cannot miss, because append has just pushed this serial.
    return find(serial)->handle;
}

void CMultiLineTextCtrl::ShowMessage(const QString& text, COLORREF color, const QString& helpFile,
                                     UINT helpId)
{
    finishTimedMessage();
    // Example: permanent P is on screen, then notice N1 (m_before = P). Erasing N1 makes
    // show(m_before) bring back P, so once the new notice is shown, m_before names P rather than
    // the erased N1.
    removeTransientMessages();
    show(append({text, color, helpFile, helpId, Notice}), 0);
}

void CMultiLineTextCtrl::ShowTimedMessage(const QString& text, UINT elapseMs, COLORREF color,
                                          const QString& helpFile, UINT helpId)
{
    finishTimedMessage();
    show(append({text, color, helpFile, helpId, Timed}), elapseMs);
}

bool CMultiLineTextCtrl::SetMessageText(int handle, const QString& text)
{
    // This is findHandle's search on a mutable iterator, so the text can change in place; update()
    // repaints it if it is on screen.
    const auto found = std::find_if(m_messages.begin(), m_messages.end(), [handle](const Message& m) {
        return m.kind == Permanent && m.handle == handle;
    });
    if (handle < 0 || found == m_messages.end()) return false;
    found->text = text;
    update();
    return true;
}

void CMultiLineTextCtrl::SelectMessage(int handle)
{
    if (const Message* message = findHandle(handle)) {
        const Message* shown = find(m_shown);
        // While a notice or timed message is up, the choice is only recorded. m_before is pointed
        // at it, so clicking the transient away or its timer ending shows it through
        // show(m_before).
        if (shown && shown->kind != Permanent) {
            m_selected = message->serial;
            m_before = message->serial;
        } else {
            show(message->serial, 0);
        }
    } else if (!find(m_shown) && !m_messages.empty()) {
        show(m_messages.front().serial, 0);
    }
}

int CMultiLineTextCtrl::GetSelectedMessage() const
{
    const Message* selected = find(m_selected);
    return selected ? selected->handle : -1;
}

void CMultiLineTextCtrl::RemoveAllMessages()
{
    // The timer stops first so no pending onTimer runs against the emptied list; handles restart
    // at 0, but serials keep counting.
    platform::ui::scheduler().killTimer(this, kTimerId);
    m_messages.clear();
    m_shown = m_before = m_selected = 0;
    m_nextHandle = 0;
    update();
}

void CMultiLineTextCtrl::RemoveNotices()
{
    const Message* shown = find(m_shown);
    // Whether a notice was on screen must be read before the erase, since find(m_shown) misses
    // afterwards.
    const bool noticeShown = shown && shown->kind == Notice;
    std::erase_if(m_messages, [](const Message& m) { return m.kind == Notice; });
    // If m_before was itself an erased notice, show() falls back to the selected permanent
    // message.
    if (noticeShown) show(m_before, 0);
}

bool CMultiLineTextCtrl::OpenHelp() const
{
    const Message* shown = find(m_shown);
    if (!shown || shown->helpFile.isEmpty()) return false;
    return platform::ui::uiServices().openHelp(shown->helpFile, shown->helpId);
}

std::optional<QString> CMultiLineTextCtrl::shownText() const
{
    const Message* shown = find(m_shown);
    return shown ? std::optional(shown->text) : std::nullopt;
}

std::optional<CMultiLineTextCtrl::Kind> CMultiLineTextCtrl::shownKind() const
{
    const Message* shown = find(m_shown);
    return shown ? std::optional(shown->kind) : std::nullopt;
}

// Shows message `serial` (the selected one when it is gone, else nothing); a permanent message shown becomes
// the selected one.
void CMultiLineTextCtrl::show(int serial, UINT elapseMs)
{
    const Message* message = find(serial);
    // Example: m_before names an erased notice, so the selected permanent message is shown; if
    // that is gone too, the line goes blank.
    if (!message) message = find(m_selected);
    if (!message) {
        m_shown = 0;
    } else {
        m_before = m_shown;
        // Only a non-zero time starts the timer, which calls onTimer after elapseMs milliseconds.
        if (elapseMs != 0)
            platform::ui::scheduler().setTimer(this, kTimerId, int(elapseMs), [this] { onTimer(); });
        m_shown = message->serial;
        if (message->kind == Permanent) m_selected = message->serial;
    }
    update();
}

void CMultiLineTextCtrl::finishTimedMessage()
{
    // Ends a timed message early, exactly as if its time had run out.
    if (platform::ui::scheduler().isTimerActive(this, kTimerId)) onTimer();
}

void CMultiLineTextCtrl::onTimer()
{
    platform::ui::scheduler().killTimer(this, kTimerId);
    // If a click already removed the timed message, the back is not Timed and nothing changes.
    if (!m_messages.empty() && m_messages.back().kind == Timed) {
        removeSerial(m_messages.back().serial);
        show(m_before, 0);
    }
}

void CMultiLineTextCtrl::removeSerial(int serial)
{
    std::erase_if(m_messages, [serial](const Message& m) { return m.serial == serial; });
}

void CMultiLineTextCtrl::removeTransientMessages()
{
    std::erase_if(m_messages, [](const Message& m) { return m.kind != Permanent; });
    // The previous message comes back only when the one on screen was erased; a permanent message
    // on screen stays.
    if (!find(m_shown)) show(m_before, 0);
}

void CMultiLineTextCtrl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    setFocus(Qt::MouseFocusReason);
    // The click decides what shows next, so no timer may remove or switch anything afterwards.
    platform::ui::scheduler().killTimer(this, kTimerId);
    const Message* shown = find(m_shown);
    if (!shown) return;
    if (shown->kind != Permanent) {
        removeSerial(shown->serial);
        show(m_before, 0);
        return;
    }
    const auto at = std::find_if(m_messages.begin(), m_messages.end(),
                                 [this](const Message& m) { return m.serial == m_shown; });
    // A permanent message gives way to the next entry in list order, wrapping from the last to the
    // first; a single entry stays.
    const auto next = std::next(at) == m_messages.end() ? m_messages.begin() : std::next(at);
    show(next->serial, 0);
}

QFont CMultiLineTextCtrl::lineFont() const
{
    if (m_font) return *m_font;
    QFont font(platform::ui::substituteFontFamily(QStringLiteral("Arial")));
    font.setBold(true);
    // The pixel size is at least 1, since Qt ignores a pixel size of 0 or less on a zero-height
    // line.
    font.setPixelSize(std::max(1, contentRect().height()));
    return font;
}

std::optional<QString> CMultiLineTextCtrl::cutText() const
{
    const Message* shown = find(m_shown);
    // Measured with lineFont so the answer matches what Draw uses, including the kept font once it
    // exists.
    if (!shown || QFontMetrics(lineFont()).horizontalAdvance(shown->text) <= contentRect().width())
        return std::nullopt;
    return shown->text;
}

bool CMultiLineTextCtrl::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        if (const std::optional<QString> whole = cutText()) {
            // Only a cut text gets this tool tip; otherwise the event goes on to the base class.
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), *whole, this);
            return true;
        }
    }
    return CVYKControl::event(event);
}

void CMultiLineTextCtrl::Draw(QPainter& painter)
{
    const QRect content = contentRect();
    const Message* shown = find(m_shown);
    if (!shown) return;
    // Made at the first paint and kept, so later height changes keep the first size.
    if (!m_font) m_font = lineFont();
    painter.setFont(*m_font);
    painter.setPen(QColor(penColor(shown->color)));
    // A text wider than the line shows its start; the tool tip holds the whole.
    const QFontMetrics metrics(*m_font);
    if (metrics.horizontalAdvance(shown->text) <= content.width()) {
        painter.drawText(content, Qt::AlignCenter | Qt::TextSingleLine, shown->text);
    } else {
        painter.drawText(content, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         metrics.elidedText(shown->text, Qt::ElideRight, content.width()));
    }
}
