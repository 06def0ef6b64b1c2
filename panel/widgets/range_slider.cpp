/*
 * Turns pointer input into position and selection edits on a TrackbarModel and reports them as
 * signals. A press picks a drag mode by vertical third, moves run positionStep or selectionStep,
 * and endDrag sends the final posSet or selSet. PosFromPoint and PointFromPos map pixels using the
 * selection as bounds for the lower track and the whole range for the upper one. During a drag,
 * owner calls that set the dragged item are dropped so the user's value wins. Hovering with no
 * button held posts breakHover for a nearby tic.
 */
#include "panel/widgets/range_slider.h"

#include "platform/kernel/timing.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int kTrackInset = 10;  // tracks run from x = 10 to W - 10
constexpr int kHoverMinMove = 3; // pixels the pointer must move before a break is looked for
constexpr int kHoverPixels = 8;  // a break within this many pixels is under the pointer

} // namespace

CAudioRangeCtl::CAudioRangeCtl(QWidget* parent) : QWidget(parent), CVYKToolTipAddition(this)
{
    // The paint handler fills the whole rect, so Qt need not clear behind it; mouse tracking
    // delivers button-less moves for hover.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
}

void CAudioRangeCtl::SetBackground(DibHandle dib, const Palette* palette)
{
    // The DIB is moved in, but the palette is only pointed to, so it must outlive its use here;
    // the next paint picks both up.
    m_background = std::move(dib);
    m_palette = palette;
}

bool CAudioRangeCtl::AddAvailableRange(UINT from, UINT to)
{
    update();
    // A run ending exactly where the new one starts is extended: runs (0,100),(300,400) plus
    // (100,200) give (0,200),(300,400).
    for (auto& run : m_runs)
        if (run.second == from) {
            run.second = to;
            return true;
        }
    // Otherwise the first run starting at or after `from` decides. The new run goes before it when
    // it ends earlier; else that run widens to start at `from`. Adding (250,350) to the list above
    // turns (300,400) into (250,400), and (500,600), past every start, is appended.
    for (auto it = m_runs.begin(); it != m_runs.end(); ++it) {
        if (it->first < from) continue;
        if (to < it->first) {
            m_runs.insert(it, {from, to});
        } else {
            it->first = from;
            it->second = std::max(it->second, to);
        }
        return true;
    }
    m_runs.emplace_back(from, to);
    return true;
}

bool CAudioRangeCtl::ClearAvailableRanges()
{
    m_runs.clear();
    update();
    return true;
}

void CAudioRangeCtl::SetSelection(int start, int end)
{
    // While the position is dragged, the selection still changes, but the position is not clamped
    // into it.
    if (m_mode == DragStart || m_mode == DragEnd) return;
    m_model.setSelection(start, end);
    update();
    if (m_mode != DragPosition) clampPosition(start, end, false);
}

void CAudioRangeCtl::SetPos(int pos)
{
    if (m_mode == DragPosition) return;
    // Played positions come several times a second; the face changes when the mark moves a pixel or enters
    // or leaves a file, and then only where the mark was and where it is.
    const int mark = PointFromPos(m_model.pos(), true);
    const bool inRun = positionInRun();
    m_model.setPos(pos);
    const int moved = PointFromPos(m_model.pos(), true);
    // positionInRun sets the diamond's colour, so entering or leaving a run repaints even when the
    // pixel is unchanged.
    if (moved == mark && positionInRun() == inRun) return;
    update(
        positionMark(mark).boundingRect().united(positionMark(moved).boundingRect()).adjusted(-1, -1, 1, 1));
}

void CAudioRangeCtl::SetRange(int minimum, int maximum)
{
    m_model.setRange(minimum, maximum);
    update();
}

void CAudioRangeCtl::SetTic(int tic)
{
    m_model.setTic(tic);
    update();
}

void CAudioRangeCtl::ClearTics()
{
    m_model.clearTics();
    update();
}

std::pair<int, int> CAudioRangeCtl::bounds(bool overSelection) const
{
    if (overSelection) return {m_model.selectionStart(), m_model.selectionEnd()};
    return {m_model.minimum(), m_model.maximum()};
}

int CAudioRangeCtl::PosFromPoint(int x, bool overSelection) const
{
    const auto [lo, hi] = bounds(overSelection);
    // Maps the track from x = 10 to width - 10 onto lo..hi. Width 220, range 0–1000, x 110 gives 0
    // + mulDiv(1000, 100, 200) = 500.
    const int pos = lo + platform::mulDiv(hi - lo, x - kTrackInset, width() - 2 * kTrackInset);
    // std::clamp needs lo ≤ hi, so max(lo, hi) keeps an inverted selection from breaking it; x off
    // the track clamps to an end.
    return std::clamp(pos, lo, std::max(lo, hi));
}

int CAudioRangeCtl::PointFromPos(int pos, bool overSelection) const
{
    const auto [lo, hi] = bounds(overSelection);
    const int right = width() - kTrackInset;
    // Positions below lo, or at most 0, pin to the left inset; positions at or above hi return
    // before the division, so hi - lo of 0 is never a divisor. Width 220, range 0–1000, pos 250
    // gives 10 + mulDiv(200, 250, 1000) = 60.
    if (pos < lo || pos <= 0) return kTrackInset;
    if (pos >= hi) return right;
    const int x = kTrackInset + platform::mulDiv(width() - 2 * kTrackInset, pos - lo, hi - lo);
    // The max guards widths below 20, where right falls left of the inset.
    return std::clamp(x, kTrackInset, std::max(kTrackInset, right));
}

int CAudioRangeCtl::snap(int pos, Qt::KeyboardModifiers modifiers) const
{
    // The selection bounds apply while the position is dragged, the whole range otherwise.
    // Direction comes from the previous step's unsnapped position, and Alt is passed as the flag
    // that switches snapping off.
    const auto [lo, hi] = bounds(m_mode == DragPosition);
    return m_model.snapToTic(pos, TrackbarModel::directionOf(pos, m_lastDragPos), lo, hi, m_snapDivisor,
                             modifiers.testFlag(Qt::AltModifier));
}

void CAudioRangeCtl::positionStep(int x, Qt::KeyboardModifiers modifiers)
{
    const int pos = PosFromPoint(x, true);
    const int snapped = snap(pos, modifiers);
    m_model.setPos(snapped);
    // The unsnapped position is kept, so the next direction follows the pointer, not the tic it
    // snapped to.
    m_lastDragPos = pos;
    update();
    emit posChanging(snapped);
}

void CAudioRangeCtl::selectionStep(int x, Qt::KeyboardModifiers modifiers)
{
    // m_dragOffset is non-zero only after a Shift press; it keeps the pointer's distance from the
    // grabbed end.
    const int pos = PosFromPoint(x - m_dragOffset, false);
    const int snapped = snap(pos, modifiers);
    int start = m_model.selectionStart();
    int end = m_model.selectionEnd();
    const int length = end - start;
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    // With Shift the whole selection moves, keeping its length, and stops at the range end:
    // selection 100–300, start dragged to 900 in 0–1000 gives end 1100, cut to 1000, so start is
    // 800. Without Shift, an end that crosses the other pushes it along.
    if (m_mode == DragStart) {
        start = snapped;
        if (shift) {
            end = snapped + length;
            if (end > m_model.maximum()) {
                end = m_model.maximum();
                start = end - length;
            }
        } else if (end < start) {
            end = start;
        }
    } else {
        end = snapped;
        if (shift) {
            start = snapped - length;
            if (start < m_model.minimum()) {
                start = m_model.minimum();
                end = start + length;
            }
        } else if (end < start) {
            start = end;
        }
    }
    m_lastDragPos = pos;
    m_model.setSelection(start, end);
    update();
    reportSelection(start, end, false);
    // A position left outside the new selection is pulled in and reported with posChanging.
    clampPosition(start, end, true);
}

void CAudioRangeCtl::reportSelection(int start, int end, bool released)
{
    // The baseline moves to the values just sent, so each report lists changes since the previous
    // one; a press resets it to the selection at that time.
    const int reportStart = start != m_reportedStart ? start : -1;
    const int reportEnd = end != m_reportedEnd ? end : -1;
    m_reportedStart = start;
    m_reportedEnd = end;
    if (released)
        emit selSet(reportStart, reportEnd);
    else
        emit selChanging(reportStart, reportEnd);
}

void CAudioRangeCtl::clampPosition(int start, int end, bool dragging)
{
    const int pos = m_model.pos();
    if (pos >= start && pos <= end) return;
    // A position before start goes to start; one past end goes to end.
    const int clamped = pos < start ? start : end;
    // While the user drags the position, only the signal goes out, and the model keeps the user's
    // position.
    if (m_mode != DragPosition) {
        m_model.setPos(clamped);
        update();
    }
    if (dragging)
        emit posChanging(clamped);
    else
        emit posSet(clamped);
}

void CAudioRangeCtl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    setFocus(Qt::MouseFocusReason);
    const QPoint point = event->position().toPoint();
    const int h = height();
    m_reportedStart = m_model.selectionStart();
    m_reportedEnd = m_model.selectionEnd();
    m_mode = DragNone;
    m_dragOffset = 0;
    // An empty range (minimum == maximum) starts no drag.
    if (m_model.minimum() != m_model.maximum()) {
        // At height 30, y > 20 drags the position, y < 10 an end, and the middle third nothing.
        if (point.y() > 2 * h / 3) {
            m_mode = DragPosition;
            m_lastDragPos = PosFromPoint(point.x(), true);
        } else if (point.y() < h / 3) {
            m_lastDragPos = PosFromPoint(point.x(), false);
            const int middle = (m_model.selectionStart() + m_model.selectionEnd()) / 2;
            // Selection 200–600 has middle 400; a press right of its x grabs the end, otherwise
            // the start.
            m_mode = point.x() > PointFromPos(middle, false) ? DragEnd : DragStart;
        }
    }
    m_lastPoint = point;
    const bool shift = event->modifiers().testFlag(Qt::ShiftModifier);
    // Without Shift the grabbed item jumps to the pointer at once. With Shift on an end, nothing
    // moves yet: the offset from the end's mark is kept, so the selection shifts by the pointer's
    // later movement.
    if (m_mode == DragPosition) {
        positionStep(point.x(), event->modifiers());
    } else if (m_mode != DragNone && !shift) {
        selectionStep(point.x(), event->modifiers());
    } else if (m_mode != DragNone) {
        const int end = m_mode == DragStart ? m_model.selectionStart() : m_model.selectionEnd();
        m_dragOffset = point.x() - PointFromPos(end, false);
    }
}

void CAudioRangeCtl::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (event->buttons().testFlag(Qt::LeftButton)) {
        if (m_mode == DragPosition)
            positionStep(point.x(), event->modifiers());
        else if (m_mode == DragStart || m_mode == DragEnd)
            selectionStep(point.x(), event->modifiers());
        m_lastPoint = point;
        return;
    }
    // Moves with other buttons held do nothing.
    if (event->buttons() != Qt::NoButton) return;
    // Hover checks wait until the pointer has moved at least 3 pixels horizontally since the last
    // check.
    if (std::abs(point.x() - m_lastPoint.x()) < kHoverMinMove) return;
    hover(point);
    m_lastPoint = point;
}

void CAudioRangeCtl::hover(QPoint point)
{
    const int h = height();
    const bool positionZone = point.y() > 2 * h / 3;
    if (!positionZone && point.y() >= h / 3) return;
    const auto [lo, hi] = bounds(positionZone);
    const int pos = PosFromPoint(point.x(), positionZone);
    // Turns 8 pixels into positions: over a 200-pixel track for 0–1000 that is mulDiv(8, 1000,
    // 200) = 40.
    long long tolerance = platform::mulDiv(kHoverPixels, hi - lo, width() - 2 * kTrackInset);
    if (pos < 0) return;
    bool found = false;
    int candidate = 0;
    for (int tic : m_model.tics()) {
        if (tic < 0) continue;
        const long long distance = std::llabs(static_cast<long long>(tic) - pos);
        // Each hit narrows the tolerance, so the closest tic strictly within it wins.
        if (distance < tolerance) {
            candidate = tic;
            tolerance = distance;
            found = true;
        }
        // With tics in ascending order, those past the first one at or beyond pos lie only farther
        // away.
        if (tic >= pos) break;
    }
    if (found)
        QMetaObject::invokeMethod(
            this, [this, candidate] { emit breakHover(candidate); }, Qt::QueuedConnection);
}

void CAudioRangeCtl::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) endDrag();
}

void CAudioRangeCtl::hideEvent(QHideEvent* event)
{
    // A drag cut short by hiding still sends its final report.
    endDrag();
    QWidget::hideEvent(event);
}

void CAudioRangeCtl::endDrag()
{
    const DragMode mode = m_mode;
    // The mode is cleared before the signals, so owners answering with SetPos or SetSelection are
    // not ignored as during the drag.
    m_mode = DragNone;
    if (mode == DragPosition) {
        emit posSet(m_model.pos());
    } else if (mode == DragStart || mode == DragEnd) {
        const int start = m_model.selectionStart();
        const int end = m_model.selectionEnd();
        reportSelection(start, end, true);
        clampPosition(start, end, false);
    }
}

void CAudioRangeCtl::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    emit focusTaken();
}

void CAudioRangeCtl::keyPressEvent(QKeyEvent* event)
{
    // The trackbar's navigation keys stay unused: the position moves only with a seek of the owner's.
    event->ignore();
}
