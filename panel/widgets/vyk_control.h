// CVYKControl: the base of the widgets that paint their whole face themselves (time fields, level sliders,
// message line): fill colour, a textured border taken from the background picture at the widget's own
// coordinates, an inset, then the widget's Draw. Qt's backing store gives the double buffering. UI thread
// only.
#pragma once

#include "panel/widgets/dib.h"
#include "panel/widgets/tool_tip.h"

#include <QMargins>
#include <QWidget>

#include <optional>

// The source of a border strip at `strip` (client coordinates) in a picture of `picture` size: the same
// rectangle, moved left or up by what reaches beyond the picture, not below 0.
QRect BorderStripSource(const QRect& strip, const QSize& picture);
// Paints the left, top, right and bottom border strips of a client area of `size` from the picture.
void paintBorderStrips(QPainter& painter, const QSize& size, const QMargins& margins, const DibHandle& dib,
                       const Palette* palette);

class CVYKControl : public QWidget, public CVYKToolTipAddition {
public:
    explicit CVYKControl(QWidget* parent = nullptr);

    // The palette is borrowed; without one, a picture with a colour table gets a palette of its own.
    void SetBackground(DibHandle dib, const Palette* palette);
    void SetMargins(const QMargins& margins) { m_margins = margins; }
    void SetInset(const QMargins& inset) { m_inset = inset; }
    const QMargins& margins() const { return m_margins; }
    const QMargins& inset() const { return m_inset; }
    void SetFillColor(COLORREF color) { m_fillColor = color; }
    const Palette* palette() const { return m_palette; }
    bool ownsPalette() const { return m_ownPalette.has_value(); }

    // The client rectangle within margins and inset.
    QRect contentRect() const;
    // The pen colour for `color` through the widget's palette.
    QRgb penColor(COLORREF color) const { return paletteColor(color, m_palette); }

protected:
    virtual void Draw(QPainter& painter) = 0;
    void paintEvent(QPaintEvent* event) override;

private:
    QMargins m_margins;
    QMargins m_inset;
    DibHandle m_background;
    const Palette* m_palette = nullptr;
    std::optional<Palette> m_ownPalette;
    COLORREF m_fillColor = 0;
};
