/*
 * A slider that maps positions to pixels along its content rectangle with rounded proportional
 * arithmetic both ways, optionally mirrored. A left press takes the focus, starts a drag, jumps to
 * the pointer and reports TB_THUMBTRACK; moves report TB_THUMBTRACK after snapping to tics. A
 * release, or the slider being shown or hidden during a drag, ends it with TB_THUMBPOSITION.
 * SetPos is ignored during a drag, so the owner cannot move the thumb from under the pointer. Keys
 * are ignored and go to the parent. Drawing fills the channel on one side of the thumb, draws a
 * centre line and a diamond thumb.
 */
#include "panel/widgets/level_slider.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>

#include <algorithm>

namespace {

constexpr COLORREF kLineColor = makeColorRef(24, 241, 240);
constexpr COLORREF kFillColor = makeColorRef(0, 82, 74);

// a * b / c rounded as the slider rounds (half the divisor added, then truncated); 0 for an empty c.
int scaled(long long a, long long b, long long c)
{
    // scaled(100, 3, 8) = (300 + 4) / 8 = 38, where plain truncation would give 37.
    return c == 0 ? 0 : int((a * b + c / 2) / c);
}

} // namespace

CVelmSliderCtrl::CVelmSliderCtrl(Qt::Orientation orientation, QWidget* parent)
    : CVYKControl(parent), m_orientation(orientation)
{
    SetMargins({3, 3, 3, 3});
    SetInset({2, 5, 2, 5});
    // Click focus only, so Tab never lands on the slider.
    setFocusPolicy(Qt::ClickFocus);
}

void CVelmSliderCtrl::SetPos(int pos)
{
    if (m_dragging) return;
    m_model.setPos(pos);
    update();
}

void CVelmSliderCtrl::SetRange(int minimum, int maximum)
{
    m_model.setRange(minimum, maximum);
    update();
}

void CVelmSliderCtrl::SetInverted(bool inverted)
{
    m_inverted = inverted;
    update();
}

int CVelmSliderCtrl::channelStart() const
{
    const QRect channel = contentRect();
    return m_orientation == Qt::Horizontal ? channel.left() : channel.top();
}

int CVelmSliderCtrl::channelEnd() const
{
    const QRect channel = contentRect();
    // The end is one past the last pixel of the channel.
    return m_orientation == Qt::Horizontal ? channel.left() + channel.width()
                                           : channel.top() + channel.height();
}

int CVelmSliderCtrl::PointFromPos(int pos) const
{
    const int start = channelStart();
    const int end = channelEnd();
    const long long range = static_cast<long long>(m_model.maximum()) - m_model.minimum();
    // Inversion mirrors within the range: in 0 to 100, position 30 is drawn where 70 would be.
    if (m_inverted) pos = m_model.maximum() - (pos - m_model.minimum());
    // A channel from 10 to 110 with range 0 to 200 puts position 50 at 10 + (5000 + 100) / 200 =
    // 35.
    const int point = start + scaled(end - start, static_cast<long long>(pos) - m_model.minimum(), range);
    // Clamping keeps positions outside the range on the channel; the max guards a channel
    // collapsed to nothing.
    return std::clamp(point, start, std::max(start, end));
}

int CVelmSliderCtrl::PosFromPoint(int coordinate) const
{
    const int start = channelStart();
    const long long range = static_cast<long long>(m_model.maximum()) - m_model.minimum();
    // The inverse of PointFromPos: in the example above, coordinate 35 gives (25 * 200 + 50) / 100
    // = 50.
    const int offset = scaled(coordinate - start, range, channelEnd() - start);
    return m_inverted ? m_model.maximum() - offset : m_model.minimum() + offset;
}

int CVelmSliderCtrl::coordinateOf(const QMouseEvent* event) const
{
    const QPoint point = event->position().toPoint();
    return m_orientation == Qt::Horizontal ? point.x() : point.y();
}

void CVelmSliderCtrl::setAndReport(int pos, int code)
{
    m_model.setPos(pos);
    update();
    emit scrolled(code, m_model.pos());
}

void CVelmSliderCtrl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    setFocus(Qt::MouseFocusReason);
    m_dragging = true;
    const int pos = PosFromPoint(coordinateOf(event));
    // Seeds the direction that the first move compares against.
    m_lastDragPos = pos;
    setAndReport(pos, TB_THUMBTRACK);
}

void CVelmSliderCtrl::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging || !event->buttons().testFlag(Qt::LeftButton)) return;
    // Beside the slider the thumb stays; past either end along its axis it goes to that end.
    const int coordinate = coordinateOf(event);
    const int length = m_orientation == Qt::Horizontal ? width() : height();
    // With a width of 100, a point at (50, -20) is beside the slider and ignored, while (120, 5)
    // is past the end and moves to the maximum.
    if (!rect().contains(event->position().toPoint()) && coordinate >= 0 && coordinate < length) return;
    const int pos = std::clamp(PosFromPoint(coordinate), m_model.minimum(), m_model.maximum());
    // Direction comes from the raw previous position, not the snapped one, so snapping does not
    // flip it.
    const auto direction = TrackbarModel::directionOf(pos, m_lastDragPos);
    m_lastDragPos = pos;
    // The Alt state is passed through to the model's snapping.
    setAndReport(m_model.snapToTic(pos, direction, m_model.minimum(), m_model.maximum(), m_snapDivisor,
                                   event->modifiers().testFlag(Qt::AltModifier)),
                 TB_THUMBTRACK);
}

void CVelmSliderCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    endDrag();
}

void CVelmSliderCtrl::endDrag()
{
    // The reported position is the model's, so any snapping from the last move is included.
    m_dragging = false;
    emit scrolled(TB_THUMBPOSITION, m_model.pos());
}

void CVelmSliderCtrl::keyPressEvent(QKeyEvent* event)
{
    // Ignored keys go to the parent widget.
    event->ignore();
}

// Showing or hiding the slider itself reports its position. Its window shown (the slider with it) reports
// nothing: the owner may have set the player from its own settings meanwhile, which the position does not
// show yet. Either way a drag in progress ends as a release would.
void CVelmSliderCtrl::setVisible(bool visible)
{
    // Read before the base call changes the hidden flag; this is true only when the call really
    // shows or hides the slider.
    const bool itself = visible == isHidden();
    CVYKControl::setVisible(visible);
    if (itself && !m_dragging) emit scrolled(TB_THUMBPOSITION, m_model.pos());
}

void CVelmSliderCtrl::showEvent(QShowEvent* event)
{
    CVYKControl::showEvent(event);
    // The drag ends after the base has handled the show.
    if (m_dragging) endDrag();
}

void CVelmSliderCtrl::hideEvent(QHideEvent* event)
{
    // The drag ends before the base handles the hide.
    if (m_dragging) endDrag();
    CVYKControl::hideEvent(event);
}

void CVelmSliderCtrl::Draw(QPainter& painter)
{
    const QRect channel = contentRect();
    const QRgb line = penColor(kLineColor);
    // Capping at end - 2 keeps the thumb's far tip, t + 2, inside the channel: with a channel from
    // 5 to 105, t stops at 103.
    const int t =
        std::clamp(PointFromPos(m_model.pos()), channelStart(), std::max(channelStart(), channelEnd() - 2));
    QPolygon thumb;
    if (m_orientation == Qt::Horizontal) {
        // Horizontally the fill runs from the start to the thumb; vertically, below, it runs from
        // the thumb to the bottom.
        painter.fillRect(QRect(channel.left(), channel.top(), t - channel.left(), channel.height()),
                         QColor(penColor(kFillColor)));
        const int cy = channel.top() + channel.height() / 2;
        // A one-pixel line through the middle of the channel.
        painter.fillRect(QRect(channel.left(), cy, channel.width(), 1), QColor(line));
        // A diamond two pixels wide on either side of t, spanning the channel's full height.
        thumb << QPoint(t - 2, cy) << QPoint(t, channel.top()) << QPoint(t + 2, cy)
              << QPoint(t, channel.top() + channel.height());
    } else {
        painter.fillRect(QRect(channel.left(), t, channel.width(), channel.top() + channel.height() - t),
                         QColor(penColor(kFillColor)));
        const int cx = channel.left() + channel.width() / 2;
        painter.fillRect(QRect(cx, channel.top(), 1, channel.height()), QColor(line));
        thumb << QPoint(cx, t - 2) << QPoint(channel.left(), t) << QPoint(cx, t + 2)
              << QPoint(channel.left() + channel.width(), t);
    }
    painter.setPen(QColor(line));
    painter.setBrush(QColor(line));
    painter.drawPolygon(thumb);
}
