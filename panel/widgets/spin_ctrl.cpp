/*
 * Implements a skinned pair of up-down arrows that keeps a position clamped into a range and steps
 * it while an arrow is held. A press picks the half under the pointer and steps once straight
 * away. It then starts a repeating scheduler timer, which steps again on each tick once the hold
 * has lasted the repeat delay. The step size grows with hold time through the sorted acceleration
 * table. Each real move reaches the buddy through notifyBuddy. endScroll, reached on release, hide
 * or disable, kills the timer, clears m_pressed and sends the final report. press, step,
 * currentIncrement and paintEvent all share m_pressed and m_pressedAt.
 */
#include "panel/widgets/spin_ctrl.h"

#include "platform/ui/scheduler.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QThread>

#include <algorithm>

namespace {

// Scheduler id of the repeat timer; press sets it and endScroll kills it, so both calls must use
// this same id.
constexpr int kRepeatTimerId = 1;
// Colour of the two-pixel divider drawn between the two arrow halves.
constexpr COLORREF kDividerColor = makeColorRef(128, 128, 128);

// Traces all four edges as one path that closes back at the top-left corner; paintEvent calls it
// once per inset ring of the pressed frame, each time with a different slot colour.
void drawOutline(QPainter& painter, const QRect& r, QRgb color)
{
    drawPathWithoutEnd(
        painter, {r.topLeft(), {r.right(), r.top()}, r.bottomRight(), {r.left(), r.bottom()}, r.topLeft()},
        color);
}

} // namespace

// Default slots as paintEvent uses them: 0-3 for the four bands at the near edge, 4-6 for the
// three bands at the far edge and 7 for the outer border; the pressed rings reuse 6, 5 and 4.
CSpinCtrl::CSpinCtrl(QWidget* parent)
    : QWidget(parent), CVYKToolTipAddition(this), m_colors{0xA7ADDA, 0xC8C8C8, 0xFFFFFF, 0x635E82,
                                                           0x7882C7, 0x6571BE, 0x635E82, 0x000000}
{
    // Tells Qt the spin paints every pixel itself, so the parent is not repainted under it;
    // paintEvent keeps that promise by filling the whole rect first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CSpinCtrl::SetColor(int index, COLORREF color)
{
    // Out-of-range indices are dropped silently, and nothing is repainted, so a caller recolouring
    // a shown spin must call update itself.
    if (index >= 0 && index < kSlotCount) m_colors[std::size_t(index)] = color;
}

void CSpinCtrl::SetBackground(DibHandle dib, const Palette* palette)
{
    m_background = std::move(dib);
    m_palette = palette;
}

// The bounds are stored as given, in either order; SetPos32 below then pulls the current position
// into them.
void CSpinCtrl::SetRange32(int lower, int upper)
{
    m_lower = lower;
    m_upper = upper;
    // Re-clamps the old position: with a range of 0..100 and a position of 150, the position
    // becomes 100. No buddy report is sent.
    SetPos32(m_pos);
}

void CSpinCtrl::SetPos32(int pos)
{
    // min and max let the range be reversed, such as 100..0, while std::clamp still gets lo <= hi.
    m_pos = std::clamp(pos, std::min(m_lower, m_upper), std::max(m_lower, m_upper));
}

void CSpinCtrl::SetAccel(std::vector<UDACCEL> table)
{
    // Sorting by seconds means currentIncrement's loop assigns the entry with the largest
    // threshold that the hold has reached last, so that entry wins.
    std::sort(table.begin(), table.end(), [](UDACCEL a, UDACCEL b) { return a.seconds < b.seconds; });
    m_accel = std::move(table);
}

CSpinCtrl::Part CSpinCtrl::partAt(QPoint point) const
{
    // Uses the same wider-than-high rule that picks the drawing; on a 40-wide horizontal spin, x
    // 20 and beyond is Right. A point outside the widget still maps to one of the halves.
    if (isHorizontal()) return point.x() >= width() / 2 ? Right : Left;
    return point.y() >= height() / 2 ? Lower : Upper;
}

int CSpinCtrl::currentIncrement() const
{
    // Hold time in ms since the press. With a table {0 s -> 1, 2 s -> 5}, a hold of 2500 ms passes
    // both thresholds and steps by 5. An empty table leaves the step at 1.
    const std::int64_t heldMs = platform::ui::scheduler().now() - m_pressedAt;
    int increment = 1;
    for (const UDACCEL& entry : m_accel)
        if (heldMs >= std::int64_t(entry.seconds) * 1000) increment = int(entry.increment);
    return increment;
}

void CSpinCtrl::notifyBuddy(int code)
{
    // Only a buddy that is also a CSpinBuddy hears reports; a plain widget buddy only takes focus.
    // Once the buddy is destroyed, the QPointer yields null and the cast fails.
    if (auto* buddy = dynamic_cast<CSpinBuddy*>(m_buddy.data())) buddy->OnSpinScroll(code, m_pos);
}

// One step of the held arrow; nothing at the end of the range.
void CSpinCtrl::step()
{
    const bool up = m_pressed == Right || m_pressed == Upper;
    // Up adds in a normal range and subtracts in a reversed one: for lower 0 and upper 100, Upper
    // gives +1; for lower 100 and upper 0, Upper gives -1.
    const int direction = (m_upper >= m_lower) == up ? 1 : -1;
    const int before = m_pos;
    SetPos32(m_pos + direction * currentIncrement());
    // Only a real move is reported, and the report carries the new clamped position.
    if (m_pos != before) notifyBuddy(SB_THUMBPOSITION);
}

void CSpinCtrl::press(QPoint point)
{
    Q_ASSERT_X(thread() == QThread::currentThread(), "CSpinCtrl", "used on the UI thread only");
    // With a buddy, the focus goes to the buddy, so the edited field keeps keyboard input while
    // its arrows are clicked.
    if (m_buddy)
        m_buddy->setFocus(Qt::MouseFocusReason);
    else
        setFocus(Qt::MouseFocusReason);
    m_pressed = partAt(point);
    // The press time feeds both the repeat delay in the timer callback and the acceleration in
    // currentIncrement.
    m_pressedAt = platform::ui::scheduler().now();
    update();
    // The first step happens at once, before any timer exists.
    step();
    // This check is needed because step() calls into the buddy, whose handler may hide or disable
    // the spin and so run endScroll. A timer started after that would have no release left to stop
    // it.
    if (m_pressed == None) return; // the buddy ended the scroll
    // Ticks come every 100 ms from the press but step only after 500 ms have passed, so the second
    // step lands on the first tick at or after the delay. The callback captures this and runs
    // until endScroll kills the timer.
    platform::ui::scheduler().setTimer(this, kRepeatTimerId, kRepeatIntervalMs, [this] {
        if (platform::ui::scheduler().now() - m_pressedAt >= kRepeatDelayMs) step();
    });
}

void CSpinCtrl::mousePressEvent(QMouseEvent* event)
{
    // Only the left button presses; other buttons are ignored.
    if (event->button() == Qt::LeftButton) press(event->position().toPoint());
}

// A quick second press arrives as a double click: it steps on as a press.
void CSpinCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) press(event->position().toPoint());
}

void CSpinCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    // A release with nothing held, such as after a hide already ended the scroll, does nothing, so
    // the buddy hears SB_ENDSCROLL once per press.
    if (event->button() == Qt::LeftButton && m_pressed != None) endScroll();
}

void CSpinCtrl::hideEvent(QHideEvent* event)
{
    // The hold is ended before hiding, because the release will never reach a hidden widget.
    if (m_pressed != None) endScroll();
    QWidget::hideEvent(event);
}

// Hidden or disabled, the spin hears no release: the scroll ends there.
void CSpinCtrl::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The base handler runs first; only a change to disabled ends the hold, and enabling does
    // nothing.
    if (event->type() == QEvent::EnabledChange && !isEnabled() && m_pressed != None) endScroll();
}

void CSpinCtrl::endScroll()
{
    // The timer is killed first so no tick can step after the reset. Clearing m_pressed then lets
    // the release, hide and change handlers see that nothing is held.
    platform::ui::scheduler().killTimer(this, kRepeatTimerId);
    m_pressed = None;
    update();
    // The final report carries the position the hold reached.
    notifyBuddy(SB_ENDSCROLL);
}

void CSpinCtrl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int w = width();
    const int h = height();
    const auto pen = [this](COLORREF color) { return paletteColor(color, m_palette); };
    // The fill with palette black covers every pixel even when no background picture is set, which
    // keeps the opaque-paint promise.
    painter.fillRect(rect(), QColor(pen(0)));
    // The source rect is the spin's own geometry in its parent, so the shown piece of the picture
    // is the part lying under the spin.
    PaintDib(painter, rect(), m_background, rect().translated(pos()), m_palette);
    QPolygon first;
    QPolygon second;
    if (isHorizontal()) {
        // For a 40-wide spin, the near bands are columns 3 down to 0 in slots 0-3 and the far
        // bands are columns 36-38 in slots 4-6. Each band runs from y 1 to h - 1, and the line
        // drawing leaves out the end point.
        for (int i = 0; i < 4; ++i)
            drawLineWithoutEnd(painter, {3 - i, 1}, {3 - i, h - 1}, pen(m_colors[std::size_t(i)]));
        for (int i = 0; i < 3; ++i)
            drawLineWithoutEnd(painter, {w - 4 + i, 1}, {w - 4 + i, h - 1},
                               pen(m_colors[std::size_t(4 + i)]));
        // The outer border goes along all four edges in slot 7.
        drawPathWithoutEnd(painter, {{0, 0}, {w - 1, 0}, {w - 1, h - 1}, {0, h - 1}}, pen(m_colors[7]));
        // For w 40, the divider covers columns 19 and 20.
        painter.fillRect(QRect(w / 2 - 1, 0, 2, h), QColor(pen(kDividerColor)));
        // The left arrow points left. At 36 x 18, its tip is (6, 9) and its base runs from (12, 4)
        // to (12, 13); the right arrow mirrors it, with its tip at 5w/6.
        first << QPoint(w / 6, h / 2) << QPoint(w / 3, h / 4) << QPoint(w / 3, 3 * h / 4);
        second << QPoint(2 * w / 3, h / 4) << QPoint(5 * w / 6, h / 2) << QPoint(2 * w / 3, 3 * h / 4);
    } else {
        // Vertical layout: the same bands as rows, slots 0-3 at the top rows 3 down to 0 and slots
        // 4-6 at rows h-4 to h-2.
        for (int i = 0; i < 4; ++i)
            drawLineWithoutEnd(painter, {1, 3 - i}, {w, 3 - i}, pen(m_colors[std::size_t(i)]));
        for (int i = 0; i < 3; ++i)
            drawLineWithoutEnd(painter, {1, h - 4 + i}, {w, h - 4 + i}, pen(m_colors[std::size_t(4 + i)]));
        drawPathWithoutEnd(painter, {{w - 1, 0}, {w - 1, h - 1}, {0, h - 1}, {0, 0}}, pen(m_colors[7]));
        painter.fillRect(QRect(0, h / 2 - 1, w, 2), QColor(pen(kDividerColor)));
        // The upper arrow has its tip at (w/2, h/6) and points up; the lower arrow has its tip at
        // (w/2, 5h/6) and points down.
        first << QPoint(w / 2, h / 6) << QPoint(3 * w / 4, h / 3) << QPoint(w / 4, h / 3);
        second << QPoint(w / 4, 2 * h / 3) << QPoint(3 * w / 4, 2 * h / 3) << QPoint(w / 2, 5 * h / 6);
    }
    const QColor black(pen(0x000000));
    painter.setPen(black);
    painter.setBrush(black);
    painter.drawPolygon(first);
    painter.drawPolygon(second);
    // The pressed frame is drawn only while a half is held.
    if (m_pressed == None) return;
    QRect half;
    // Lower falls to default. The second half takes the odd pixel: w 41 gives Left 20 wide and
    // Right 21 wide, starting at x 20.
    switch (m_pressed) {
    case Left:
        half = QRect(0, 0, w / 2, h);
        break;
    case Right:
        half = QRect(w / 2, 0, w - w / 2, h);
        break;
    case Upper:
        half = QRect(0, 0, w, h / 2);
        break;
    default:
        half = QRect(0, h / 2, w, h - h / 2);
        break;
    }
    // Three rings inset 1, 2 and 3 pixels inside the pressed half, in slots 6, 5 and 4, drawn over
    // the arrow.
    for (int inset = 1; inset <= 3; ++inset)
        drawOutline(painter, half.adjusted(inset, inset, -inset, -inset),
                    pen(m_colors[std::size_t(7 - inset)]));
}
