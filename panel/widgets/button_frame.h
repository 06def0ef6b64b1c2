// The skinned button face that the push buttons and the level buttons share: the background piece under
// the button, then the raised or pressed bevel in ten colour slots. Lines cover their start and leave out
// their end point, as the bevel geometry is given. UI thread only.
#pragma once

#include "panel/widgets/dib.h"

#include <QPoint>

#include <array>
#include <initializer_list>

class QEvent;
class QWidget;

// Draws the line from a to b without b, in the painter's pen colour; only horizontal and vertical lines.
void drawLineWithoutEnd(QPainter& painter, QPoint from, QPoint to, QRgb color);
// A path of such lines; every point but the last is covered.
void drawPathWithoutEnd(QPainter& painter, std::initializer_list<QPoint> points, QRgb color);

// What a skinned button is drawn with: background and palette (borrowed), the left-edge flag and the ten
// frame colour slots.
struct ButtonSkin {
    static constexpr int kSlotCount = 10;
    DibHandle background;
    const Palette* palette = nullptr;
    // The button is the first of a row and draws the row's left border in the column left of its face. It is
    // laid out one pixel wider than its face, so that column is its own first column.
    bool leftEdge = false;
    std::array<COLORREF, kSlotCount> colors = {0x636BA5, 0x7882C7, 0xA7ADDA, 0xC8C8C8, 0xFFFFFF,
                                               0x635E82, 0x7882C7, 0x6571BE, 0x635E82, 0x000000};

    // Sets a slot; an index outside the slots is ignored.
    void setColor(int index, COLORREF color);
    // The face within the widget: all of it, or all but the first column with the left edge.
    QRect faceRect(const QWidget& button) const;
};

// The style's polish takes the opaque-paint flag from every button, as a styled button draws over its
// parent's background; a skinned button paints each of its pixels, so the flag goes back on after the polish
// (called from the button's event(), after the base's). Without it each repaint of a button repainted the
// widgets beneath it first, up to the window's skin.
void KeepSkinnedButtonOpaque(QWidget& button, const QEvent& event);

// Paints the background piece under `button` and its bevel, raised or pressed. The painter's origin is the
// widget's; the face begins one pixel in with the left edge.
void paintButtonSkin(QPainter& painter, const QWidget& button, const ButtonSkin& skin, bool pressed);
