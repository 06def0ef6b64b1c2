/*
 * Draws the skinned button face from one-pixel lines that cover their start but not their end. The
 * background piece lying under the button is painted first. The painter is then moved to the face,
 * and either a raised bevel of horizontal bands or a pressed one of nested outlines is drawn, each
 * colour mapped through the skin's palette. With the left edge, the face starts at widget column
 * 1, and the frame draws in face column -1, which is the widget's first column.
 */
#include "panel/widgets/button_frame.h"

#include <QEvent>
#include <QPainter>
#include <QWidget>

void drawLineWithoutEnd(QPainter& painter, QPoint from, QPoint to, QRgb color)
{
    const QColor c(color);
    if (from.y() == to.y() && from.x() != to.x()) {
        // Example: (5,0) to (2,0) starts at 3 and is 3 long, covering 3, 4 and 5. The start is
        // kept and the end left out whichever way the line runs. Diagonal and zero-length lines
        // draw nothing.
        const int first = from.x() < to.x() ? from.x() : to.x() + 1;
        painter.fillRect(QRect(first, from.y(), std::abs(to.x() - from.x()), 1), c);
    } else if (from.x() == to.x() && from.y() != to.y()) {
        const int first = from.y() < to.y() ? from.y() : to.y() + 1;
        painter.fillRect(QRect(from.x(), first, 1, std::abs(to.y() - from.y())), c);
    }
}

void drawPathWithoutEnd(QPainter& painter, std::initializer_list<QPoint> points, QRgb color)
{
    const QPoint* previous = nullptr;
    for (const QPoint& point : points) {
        if (previous) drawLineWithoutEnd(painter, *previous, point, color);
        previous = &point;
    }
}

void ButtonSkin::setColor(int index, COLORREF color)
{
    if (index >= 0 && index < kSlotCount) colors[std::size_t(index)] = color;
}

QRect ButtonSkin::faceRect(const QWidget& button) const
{
    return leftEdge ? button.rect().adjusted(1, 0, 0, 0) : button.rect();
}

namespace {

void drawPressedFrame(QPainter& painter, int w, int h, const ButtonSkin& skin)
{
    const QRgb black = paletteColor(0x000000, skin.palette);
    // The black outline runs clockwise from the top left to the bottom left. With the left edge it
    // continues up column -1, which is the row's border.
    if (skin.leftEdge)
        drawPathWithoutEnd(painter, {{-1, 0}, {w - 1, 0}, {w - 1, h - 1}, {-1, h - 1}, {-1, -1}}, black);
    else
        drawPathWithoutEnd(painter, {{0, 0}, {w - 1, 0}, {w - 1, h - 1}, {-1, h - 1}}, black);
    drawPathWithoutEnd(painter, {{0, 1}, {w - 2, 1}, {w - 2, h - 2}, {0, h - 2}, {0, 1}},
                       paletteColor(skin.colors[0], skin.palette));
    drawPathWithoutEnd(painter, {{1, 2}, {w - 3, 2}, {w - 3, h - 3}, {1, h - 3}, {1, 2}},
                       paletteColor(skin.colors[1], skin.palette));
}

void drawRaisedFrame(QPainter& painter, int w, int h, const ButtonSkin& skin)
{
    struct Row {
        int y;
        int slot;
    };
    // Four bands at the top and three near the bottom, each covering x 0 to w-2; the rows between
    // them keep the background.
    for (const Row row :
         {Row{0, 5}, Row{1, 4}, Row{2, 3}, Row{3, 2}, Row{h - 4, 6}, Row{h - 3, 7}, Row{h - 2, 8}})
        drawLineWithoutEnd(painter, {0, row.y}, {w - 1, row.y},
                           paletteColor(skin.colors[row.slot], skin.palette));
    const QRgb edge = paletteColor(skin.colors[9], skin.palette);
    // Slot 9 draws the right column from y 0 to h-2 and the bottom row across the whole face. With
    // the left edge it also draws the left border.
    if (skin.leftEdge)
        drawPathWithoutEnd(painter, {{w - 1, 0}, {w - 1, h - 1}, {-1, h - 1}, {-1, -1}}, edge);
    else
        drawPathWithoutEnd(painter, {{w - 1, 0}, {w - 1, h - 1}, {-1, h - 1}}, edge);
}

} // namespace

void KeepSkinnedButtonOpaque(QWidget& button, const QEvent& event)
{
    if (event.type() == QEvent::Polish) button.setAttribute(Qt::WA_OpaquePaintEvent);
}

void paintButtonSkin(QPainter& painter, const QWidget& button, const ButtonSkin& skin, bool pressed)
{
    // The piece is found from the button's rectangle in its parent's coordinates.
    const QRect piece = BackgroundPiece(button.rect().translated(button.pos()));
    PaintDib(painter, button.rect(), skin.background, piece, skin.palette);
    const QRect face = skin.faceRect(button);
    painter.save();
    painter.translate(face.topLeft());
    if (pressed)
        drawPressedFrame(painter, face.width(), face.height(), skin);
    else
        drawRaisedFrame(painter, face.width(), face.height(), skin);
    painter.restore();
}
