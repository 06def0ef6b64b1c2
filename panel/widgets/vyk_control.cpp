/*
 * Paints the shared face of the self-drawn widgets. paintEvent fills the client area, paints the
 * margin strips from the background picture at matching coordinates, then calls the subclass's
 * Draw. SetBackground decides whether pen colours go through a borrowed palette or one built from
 * the picture.
 */
#include "panel/widgets/vyk_control.h"

#include <QPainter>

QRect BorderStripSource(const QRect& strip, const QSize& picture)
{
    // Pulls the source back by any overhang. A right strip at x 195, 5 wide, over a 150-wide
    // picture moves to x 145. Width and height are kept.
    const int dx = std::max(0, strip.x() + strip.width() - picture.width());
    const int dy = std::max(0, strip.y() + strip.height() - picture.height());
    return QRect(std::max(0, strip.x() - dx), std::max(0, strip.y() - dy), strip.width(), strip.height());
}

void paintBorderStrips(QPainter& painter, const QSize& size, const QMargins& margins, const DibHandle& dib,
                       const Palette* palette)
{
    if (!dib) return;
    const QSize picture(DibWidth(dib), DibHeight(dib));
    const int w = size.width();
    const int h = size.height();
    // The left and right strips run the full height and the top and bottom strips the full width,
    // so the corners are painted twice. Empty strips are skipped.
    for (const QRect& strip : {QRect(0, 0, margins.left(), h), QRect(0, 0, w, margins.top()),
                               QRect(w - margins.right(), 0, margins.right(), h),
                               QRect(0, h - margins.bottom(), w, margins.bottom())}) {
        if (strip.width() > 0 && strip.height() > 0)
            PaintDib(painter, strip, dib, BorderStripSource(strip, picture), palette);
    }
}

CVYKControl::CVYKControl(QWidget* parent) : QWidget(parent), CVYKToolTipAddition(this)
{
    // paintEvent fills every pixel, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CVYKControl::SetBackground(DibHandle dib, const Palette* palette)
{
    // The old own palette goes first. m_palette then points at the borrowed palette, at the new
    // own one, or at nothing when none can be built.
    m_ownPalette.reset();
    m_background = std::move(dib);
    m_palette = palette;
    if (!palette) {
        Palette own;
        if (CreateDibPalette(m_background, &own)) {
            m_ownPalette = std::move(own);
            m_palette = &*m_ownPalette;
        }
    }
}

QRect CVYKControl::contentRect() const
{
    return rect().marginsRemoved(m_margins).marginsRemoved(m_inset);
}

void CVYKControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(penColor(m_fillColor)));
    if (!m_margins.isNull()) paintBorderStrips(painter, size(), m_margins, m_background, m_palette);
    Draw(painter);
}
