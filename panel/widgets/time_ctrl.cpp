/*
 * Shows a time of day as a lead character and three two-digit cells, with an optional centred
 * caption above, on the CVYKControl face. SetTime stores every time but repaints only when the
 * text from TimeTextOf changes. Draw cuts that text into cells at fixed positions. CalcTextSize,
 * cellRect and drawCells all measure m_boldFont, so the cell layout and the reported size agree.
 * FitFontSize steps the size down through SetFontSize until the bold ascent fits a height.
 */
#include "panel/widgets/time_ctrl.h"

#include "platform/ui/dialog_template.h"
#include "shared/time/date_time_format.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace {

// Caption size, in tenths of a point, that SetFontSize gives the caption: 80 is 8 points.
constexpr int kCaptionTenthPoints = 80;

// The time a zero FILETIME converts to. SetTime and TimeTextOf treat it as no time and compare
// against it by value on each call.
SYSTEMTIME zeroTime()
{
    SYSTEMTIME time{};
    platform::fileTimeToSystemTime(FILETIME{}, time);
    return time;
}

// Uses the platform's substitute for the Arial family. Sizes are in tenths of a point, so 120
// gives 12.0 points.
QFont pointFont(int tenthPoints, bool bold)
{
    QFont font(platform::ui::substituteFontFamily(QStringLiteral("Arial")));
    font.setPointSizeF(tenthPoints / 10.0);
    font.setBold(bold);
    return font;
}

} // namespace

CVykTimeCtrl::CVykTimeCtrl(QWidget* parent)
    : CVYKControl(parent), m_digitColor(makeColorRef(102, 228, 214)), m_captionColor(m_digitColor)
{
    // contentRect removes both the margins, where the textured border goes, and the inset inside
    // them.
    SetMargins({3, 3, 3, 3});
    SetInset({1, 1, 1, 1});
    m_time = zeroTime();
    makeFonts(m_fontSize);
}

void CVykTimeCtrl::makeFonts(int captionTenthPoints)
{
    m_digitFont = pointFont(m_fontSize, false);
    m_captionFont = pointFont(captionTenthPoints, false);
    m_boldFont = pointFont(m_fontSize, true);
}

void CVykTimeCtrl::SetFontSize(int tenthPoints)
{
    // An unchanged size returns before the fonts are rebuilt.
    if (tenthPoints == m_fontSize) return;
    m_fontSize = tenthPoints;
    makeFonts(kCaptionTenthPoints);
}

void CVykTimeCtrl::FitFontSize(int tenthPoints, int height)
{
    SetFontSize(tenthPoints);
    const int ascent = GetTextAscent();
    if (ascent <= height) return;
    // One proportional guess comes before the stepping: 120 with an ascent of 20 for a height of
    // 15 gives 120 * 15 / 20 = 90. A height of 0 or below gives 1. GetTextAscent adds 1, so the
    // divisor is never 0.
    int size = std::max(1, tenthPoints * std::max(height, 0) / ascent);
    SetFontSize(size);
    // Font rounding can leave the guess too tall, so the size drops one tenth at a time and stops
    // at 1 even if the digits still overflow.
    while (size > 1 && GetTextAscent() > height)
        SetFontSize(--size);
}

void CVykTimeCtrl::SetTime(const SYSTEMTIME& time)
{
    // Played positions come several times a second; the face changes once a shown second. The text shows
    // the hours, minutes and seconds (or the empty time): the same ones are not formatted again.
    const bool sameFields = time.wHour == m_time.wHour && time.wMinute == m_time.wMinute &&
                            time.wSecond == m_time.wSecond && (time == zeroTime()) == (m_time == zeroTime());
    // Both texts are formatted only when the fields differ. Fields can differ yet give the same
    // text in the locale format, and then nothing repaints.
    const bool shownChanges = !sameFields && TimeTextOf(time) != TimeTextOf(m_time);
    // The time is stored even when nothing repaints, so GetFileTime and shownTime give the latest
    // time, date included.
    m_time = time;
    if (shownChanges) update();
}

FILETIME CVykTimeCtrl::GetFileTime() const
{
    FILETIME file{};
    platform::systemTimeToFileTime(m_time, file);
    return file;
}

QString CVykTimeCtrl::TimeTextOf(const SYSTEMTIME& time) const
{
    const auto two = [](int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    // The 24-hour text is built from the fields even for the zero time, which then shows its own
    // fields rather than dashes.
    if (m_24Hour) return u' ' + two(time.wHour) + u':' + two(time.wMinute) + u':' + two(time.wSecond);
    if (time == zeroTime()) return QStringLiteral(" --:--:--");
    return FormatClockText(time);
}

QSize CVykTimeCtrl::CalcTextSize() const
{
    // This is the same measure cellRect uses: the blank, three two-digit cells and the two colons
    // between them.
    const QFontMetrics metrics(m_boldFont);
    const int width = metrics.horizontalAdvance(u' ') + 2 * metrics.horizontalAdvance(u':') +
                      3 * metrics.horizontalAdvance(QStringLiteral("00"));
    return {width, metrics.height()};
}

int CVykTimeCtrl::GetTextAscent() const
{
    return QFontMetrics(m_boldFont).ascent() + 1;
}

QRect CVykTimeCtrl::cellRect(int cell, QPoint origin) const
{
    const QFontMetrics digits(m_boldFont);
    const int colon = digits.horizontalAdvance(u':');
    const int width = digits.horizontalAdvance(QStringLiteral("00"));
    const int blank = digits.horizontalAdvance(u' ');
    // Cells outside 1-3 are clamped, so 0 gives the hour cell. With a blank 4, cells 16 and a
    // colon 5 pixels wide, hours start at origin+4, minutes at +25 and seconds at +46.
    const int index = std::clamp(cell, kHourCell, kSecondCell) - kHourCell;
    return QRect(origin.x() + blank + index * (width + colon), origin.y(), width, digits.height());
}

int CVykTimeCtrl::captionHeight() const
{
    return m_title.isEmpty() ? 0 : QFontMetrics(m_captionFont).height();
}

int CVykTimeCtrl::drawCaption(QPainter& painter)
{
    if (m_title.isEmpty()) return 0;
    const QRect content = contentRect();
    const QFontMetrics caption(m_captionFont);
    painter.setFont(m_captionFont);
    painter.setPen(QColor(penColor(m_captionColor)));
    // The title is centred in the content. A title wider than the content gets a negative offset
    // and starts left of it.
    const int x = content.left() + (content.width() - caption.horizontalAdvance(m_title)) / 2;
    painter.drawText(x, content.top() + caption.ascent(), m_title);
    return caption.height();
}

void CVykTimeCtrl::drawCells(QPainter& painter, QPoint origin, const QString& text, int highlighted,
                             QRgb highlight)
{
    const QFontMetrics digits(m_boldFont);
    painter.save();
    // The digits' descent and a selected cell's box stay off the border.
    painter.setClipRect(contentRect());
    painter.setFont(m_boldFont);
    painter.setPen(QColor(penColor(m_digitColor)));
    // All cells share one baseline, taken from the top-left origin.
    const int baseline = origin.y() + digits.ascent();
    painter.drawText(origin.x(), baseline, text.mid(0, 1));
    for (int cell = kHourCell; cell <= kSecondCell; ++cell) {
        const QRect box = cellRect(cell, origin);
        // Each cell takes two characters from position 1, 4 or 7, skipping the colons in the text.
        const QString part = text.mid(1 + 3 * (cell - kHourCell), 2);
        const int width = digits.horizontalAdvance(part);
        // An hour part with a leading blank is right-aligned, so its digit sits beside the colon.
        // The other parts are centred in the cell.
        const bool rightAligned = cell == kHourCell && part.startsWith(u' ');
        const int x = box.left() + (rightAligned ? box.width() - width : (box.width() - width) / 2);
        // The highlight covers only the drawn part's width, not the whole cell.
        if (cell == highlighted)
            painter.fillRect(QRect(x, box.top(), width, box.height()), QColor(highlight));
        painter.drawText(x, baseline, part);
        // Colons are drawn at the first pixel after the cell, not taken from the text.
        if (cell != kSecondCell) painter.drawText(box.right() + 1, baseline, QStringLiteral(":"));
    }
    painter.restore();
}

void CVykTimeCtrl::Draw(QPainter& painter)
{
    const QRect content = contentRect();
    const int areaTop = content.top() + drawCaption(painter);
    const int height = QFontMetrics(m_boldFont).height();
    // Centres the digit height between the caption's bottom and the content's bottom. A
    // highlighted value of 0 draws no highlight.
    drawCells(painter, {content.left(), (areaTop + content.top() + content.height() - height) / 2},
              TimeText(), 0, 0);
}

void CVykTimeCtrl::focusOutEvent(QFocusEvent* event)
{
    CVYKControl::focusOutEvent(event);
    // Repaints after the base handling so the face is redrawn without focus.
    update();
}

void CVykTimeCtrl::changeEvent(QEvent* event)
{
    CVYKControl::changeEvent(event);
    // Of the change events, only a change of the enabled state repaints.
    if (event->type() == QEvent::EnabledChange) update();
}
