// Painting of the range slider: background borders, the zoom shape, tracks, available runs, marks and tics.
#include "panel/widgets/button_frame.h"
#include "panel/widgets/range_slider.h"
#include "panel/widgets/vyk_control.h"

#include <QPainter>
#include <QPolygon>

namespace {

// The width of the skin's border strips on each side.
constexpr int kBorder = 3;
constexpr COLORREF kZoomPen = makeColorRef(4, 56, 43);
constexpr COLORREF kZoomBrush = makeColorRef(0, 82, 74);
constexpr COLORREF kTrack = makeColorRef(128, 128, 128);
constexpr COLORREF kMark = makeColorRef(24, 241, 240); // runs, mark brush, tics
constexpr COLORREF kMarkPen = makeColorRef(110, 204, 209);

void drawShape(QPainter& painter, const QPolygon& shape, QRgb pen, QRgb brush)
{
    painter.setPen(QColor(pen));
    painter.setBrush(QColor(brush));
    painter.drawPolygon(shape);
}

} // namespace

bool CAudioRangeCtl::positionInRun() const
{
    // Widened to long long so a negative position compares by value with the unsigned run ends;
    // both ends are inclusive.
    const long long pos = m_model.pos();
    return std::any_of(m_runs.begin(), m_runs.end(),
                       [pos](const auto& run) { return pos >= run.first && pos <= run.second; });
}

QPolygon CAudioRangeCtl::positionMark(int x) const
{
    const int lower = 3 * height() / 4;
    // A diamond 8 pixels wide and 20 tall, centred on the lower track at x.
    return QPolygon({{x - 4, lower}, {x, lower - 10}, {x + 4, lower}, {x, lower + 10}});
}

void CAudioRangeCtl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int w = width();
    const int h = height();
    const auto color = [this](COLORREF c) { return paletteColor(c, m_palette); };
    painter.fillRect(rect(), QColor(color(0x000000)));
    paintBorderStrips(painter, size(), {kBorder, kBorder, kBorder, kBorder}, m_background, m_palette);

    // The upper track lies at a quarter of the height, the lower at three quarters.
    const int upper = h / 4;
    const int lower = 3 * h / 4;
    const bool empty = m_model.minimum() == m_model.maximum();
    const int a = PointFromPos(m_model.selectionStart(), false);
    const int b = PointFromPos(m_model.selectionEnd(), false);
    if (!empty) {
        // The zoom shape joins the selection on the upper track to the full lower track. Each
        // shoulder bends out 6 pixels and down 10, unless its end lies within 40 pixels of that
        // edge, where it drops straight.
        const QPoint rightShoulder = b >= w - 40 ? QPoint(b, upper) : QPoint(b + 6, upper + 10);
        const QPoint leftShoulder = a <= 40 ? QPoint(a, upper) : QPoint(a - 6, upper + 10);
        drawShape(
            painter,
            QPolygon({{a, upper}, {b, upper}, rightShoulder, {w - 10, lower}, {10, lower}, leftShoulder}),
            color(kZoomPen), color(kZoomBrush));
    }
    // The tracks are drawn after the shape so they lie on top; with an empty range they are all
    // that is drawn.
    drawLineWithoutEnd(painter, {10, upper}, {w - 10, upper}, color(kTrack));
    drawLineWithoutEnd(painter, {10, lower}, {w - 10, lower}, color(kTrack));
    if (empty) return;

    const bool selectionValid = m_model.selectionEnd() >= m_model.selectionStart();
    for (const auto& [from, to] : m_runs) {
        drawLineWithoutEnd(painter, {PointFromPos(int(from), false), upper},
                           {PointFromPos(int(to), false), upper}, color(kMark));
        const int x1 = PointFromPos(int(from), true);
        const int x2 = PointFromPos(int(to), true);
        // The lower copy is skipped for an inverted selection and when both ends map to one x, as
        // for a run wholly before the selection, whose ends both pin to the left inset.
        if (selectionValid && x1 != x2) drawLineWithoutEnd(painter, {x1, lower}, {x2, lower}, color(kMark));
    }

    // Arrowheads pointing outward mark the selection's start and end on the upper track.
    drawShape(painter, QPolygon({{a, upper}, {a - 6, upper - 10}, {a - 4, upper}, {a - 6, upper + 10}}),
              color(kMarkPen), color(kMark));
    drawShape(painter, QPolygon({{b, upper}, {b + 6, upper + 10}, {b + 4, upper}, {b + 6, upper - 10}}),
              color(kMarkPen), color(kMark));
    const bool inRun = positionInRun();
    // The diamond is drawn in the mark colours inside an available run and in grey otherwise.
    drawShape(painter, positionMark(PointFromPos(m_model.pos(), true)), color(inRun ? kMarkPen : kTrack),
              color(inRun ? kMark : kTrack));

    for (int tic : m_model.tics()) {
        if (tic == -1) continue;
        // Range-end tics are drawn lower (y 15–23) than others (8–15); tics inside the selection
        // repeat above the bottom edge, mapped onto the lower track.
        const bool rangeEnd = tic == m_model.minimum() || tic == m_model.maximum();
        const int x = PointFromPos(tic, false);
        drawLineWithoutEnd(painter, {x, rangeEnd ? 15 : 8}, {x, rangeEnd ? 23 : 15}, color(kMark));
        if (tic >= m_model.selectionStart() && tic <= m_model.selectionEnd()) {
            const int xs = PointFromPos(tic, true);
            drawLineWithoutEnd(painter, {xs, rangeEnd ? h - 16 : h - 8}, {xs, rangeEnd ? h - 23 : h - 15},
                               color(kMark));
        }
    }
}
