/*
 * Implements a skinned one-line text display whose click can swap in an alternate text for a
 * while. mousePressEvent saves the owner's text in m_saved, shows the alternate and starts the
 * swap timer. When the timer fires, restoreSaved brings the saved text back through SetText, which
 * also kills the timer and clears m_saved, so the alternate display and its colour end together.
 * paintEvent draws the border from the picture, a black field inside the margin and the text in
 * the font that SetBackground sized.
 */
#include "panel/widgets/static_ctrl.h"

#include "platform/ui/dialog_template.h"
#include "platform/ui/scheduler.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QThread>

namespace {

constexpr COLORREF kTextColor = makeColorRef(107, 200, 214);
constexpr COLORREF kAlternateColor = makeColorRef(255, 255, 0);

} // namespace

CStaticCtrl::CStaticCtrl(QWidget* parent) : QWidget(parent), CVYKToolTipAddition(this)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);
}

void CStaticCtrl::SetBackground(DibHandle dib, const Palette* palette, bool clickSwap, bool highlight)
{
    m_background = std::move(dib);
    m_palette = palette;
    m_clickSwap = clickSwap;
    m_highlight = highlight;
    m_font = QFont(platform::ui::substituteFontFamily(QStringLiteral("Arial")));
    m_font.setBold(true);
    // The pixel size is the height minus both margins at the time of the call, at least 1: a
    // 20-high widget with margin 3 gets 14 px. Later resizes or margin changes leave the font as
    // it is.
    m_font.setPixelSize(std::max(1, height() - 2 * m_margin));
}

int CStaticCtrl::SetMargin(int margin)
{
    // A negative margin is refused but still returned, so the return value does not tell whether
    // it was stored.
    if (margin >= 0) m_margin = margin;
    return margin;
}

void CStaticCtrl::SetText(const QString& text)
{
    Q_ASSERT_X(thread() == QThread::currentThread(), "CStaticCtrl", "used on the UI thread only");
    // Killing the timer and clearing m_saved together end any alternate display, so restoreSaved
    // can never bring back a text older than this one.
    platform::ui::scheduler().killTimer(this, kSwapTimerId);
    m_saved.reset();
    display(text);
}

void CStaticCtrl::display(const QString& text)
{
    m_text = text;
    update();
}

QRgb CStaticCtrl::textColor() const
{
    return paletteColor(showsAlternate() && m_highlight ? kAlternateColor : kTextColor, m_palette);
}

QString CStaticCtrl::shownText(int width) const
{
    return m_ellipsis ? QFontMetrics(m_font).elidedText(m_text, Qt::ElideRight, width) : m_text;
}

void CStaticCtrl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    setFocus(Qt::MouseFocusReason);
    // While the alternate shows, m_text equals m_alternate, so a further press neither swaps again
    // nor restarts the timer.
    if (m_clickSwap && !m_alternate.isEmpty() && m_alternate != m_text) {
        // Only the first swap saves, so the owner's text is what comes back.
        if (!m_saved) m_saved = m_text;
        display(m_alternate);
        platform::ui::scheduler().setTimer(this, kSwapTimerId, kSwapMs, [this] { restoreSaved(); });
    }
    emit clicked();
}

void CStaticCtrl::restoreSaved()
{
    // m_text is only the fallback for when nothing was saved.
    const QString saved = m_saved.value_or(m_text);
    SetText(saved);
}

void CStaticCtrl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // A picture narrower than the widget is stretched whole over the widget; otherwise the piece
    // at the widget's own coordinates is copied one to one.
    const bool narrowPicture = DibWidth(m_background) < width();
    // With a margin of 0 the field covers everything, so no picture is painted.
    if (m_background && m_margin > 0)
        PaintDib(painter, rect(), m_background,
                 narrowPicture ? QRect(0, 0, DibWidth(m_background), DibHeight(m_background)) : rect(),
                 m_palette);
    const QRect field = rect().marginsRemoved({m_margin, m_margin, m_margin, m_margin});
    painter.fillRect(field, QColor(paletteColor(0x000000, m_palette)));
    painter.setFont(m_font);
    painter.setPen(QColor(textColor()));
    const Qt::Alignment align = Qt::AlignVCenter | (m_centered ? Qt::AlignHCenter : Qt::AlignLeft);
    // Eliding uses the field's width, so the ellipsis ends inside the margin.
    painter.drawText(field, int(align) | Qt::TextSingleLine, shownText(field.width()));
}
