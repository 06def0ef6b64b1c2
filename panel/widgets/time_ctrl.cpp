#include "panel/widgets/time_ctrl.h"

#include "platform/ui/dialog_template.h"
#include "shared/time/date_time_format.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

namespace {

constexpr int kCaptionTenthPoints = 80;

SYSTEMTIME zeroTime()
{
    SYSTEMTIME time{};
    platform::fileTimeToSystemTime(FILETIME{}, time);
    return time;
}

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
    if (tenthPoints == m_fontSize) return;
    m_fontSize = tenthPoints;
    makeFonts(kCaptionTenthPoints);
}

void CVykTimeCtrl::SetTime(const SYSTEMTIME& time)
{
    m_time = time;
    update();
}

FILETIME CVykTimeCtrl::GetFileTime() const
{
    FILETIME file{};
    platform::systemTimeToFileTime(m_time, file);
    return file;
}

QString CVykTimeCtrl::TimeText() const
{
    const auto two = [](int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    if (m_24Hour) return u' ' + two(m_time.wHour) + u':' + two(m_time.wMinute) + u':' + two(m_time.wSecond);
    if (m_time == zeroTime()) return QStringLiteral(" --:--:--");
    return FormatClockText(m_time);
}

QSize CVykTimeCtrl::CalcTextSize() const
{
    const QFontMetrics metrics(m_boldFont);
    const int width = metrics.horizontalAdvance(u' ') + 2 * metrics.horizontalAdvance(u':') +
                      3 * metrics.horizontalAdvance(QStringLiteral("00"));
    return {width, metrics.height()};
}

int CVykTimeCtrl::GetTextAscent() const
{
    return QFontMetrics(m_boldFont).ascent() + 1;
}

void CVykTimeCtrl::Draw(QPainter& painter)
{
    const QRect content = contentRect();
    int areaTop = content.top();
    if (!m_title.isEmpty()) {
        const QFontMetrics caption(m_captionFont);
        painter.setFont(m_captionFont);
        painter.setPen(QColor(penColor(m_captionColor)));
        const int x = content.left() + (content.width() - caption.horizontalAdvance(m_title)) / 2;
        painter.drawText(x, content.top() + caption.ascent(), m_title);
        areaTop += caption.height();
    }
    const QFontMetrics digits(m_boldFont);
    painter.setFont(m_boldFont);
    painter.setPen(QColor(penColor(m_digitColor)));
    const int colon = digits.horizontalAdvance(u':');
    const int cell = digits.horizontalAdvance(QStringLiteral("00"));
    const int blank = digits.horizontalAdvance(u' ');
    const int y = (areaTop + content.top() + content.height() - digits.height()) / 2 + digits.ascent();
    const QString text = TimeText();
    const auto drawCell = [&](int x, const QString& part, bool rightAligned) {
        const int width = digits.horizontalAdvance(part);
        painter.drawText(x + (rightAligned ? cell - width : (cell - width) / 2), y, part);
    };
    int x = content.left();
    painter.drawText(x, y, text.mid(0, 1));
    x += blank;
    drawCell(x, text.mid(1, 2), text.mid(1, 1) == QStringLiteral(" "));
    x += cell;
    painter.drawText(x, y, QStringLiteral(":"));
    x += colon;
    drawCell(x, text.mid(4, 2), false);
    x += cell;
    painter.drawText(x, y, QStringLiteral(":"));
    x += colon;
    drawCell(x, text.mid(7, 2), false);
}

void CVykTimeCtrl::focusOutEvent(QFocusEvent* event)
{
    CVYKControl::focusOutEvent(event);
    update();
}

void CVykTimeCtrl::changeEvent(QEvent* event)
{
    CVYKControl::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) update();
}
