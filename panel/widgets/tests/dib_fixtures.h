// Small packed DIBs and widget helpers for the widget tests.
#pragma once

#include "panel/widgets/dib.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPaintEvent>
#include <QRegion>
#include <QWidget>
#include <QtEndian>

#include <vector>

namespace fixtures {

inline void put32(QByteArray& b, int at, qint32 v)
{
    qToLittleEndian<qint32>(v, b.data() + at);
}
inline void put16(QByteArray& b, int at, quint16 v)
{
    qToLittleEndian<quint16>(v, b.data() + at);
}

// A 40-byte header DIB with `bits` per pixel, `used` in biClrUsed and `colors` table entries.
inline QByteArray infoDib(int width, int height, int bits, int used, const QList<QRgb>& colors,
                          const std::vector<uchar>& rowsBottomUp = {})
{
    QByteArray b(40, '\0');
    put32(b, 0, 40);
    put32(b, 4, width);
    put32(b, 8, height);
    put16(b, 12, 1);
    put16(b, 14, quint16(bits));
    put32(b, 32, used);
    for (QRgb c : colors) {
        b.append(char(qBlue(c))).append(char(qGreen(c))).append(char(qRed(c))).append('\0');
    }
    b.append(reinterpret_cast<const char*>(rowsBottomUp.data()), qsizetype(rowsBottomUp.size()));
    return b;
}

// A 12-byte core header DIB with RGBTRIPLE entries.
inline QByteArray coreDib(int width, int height, int bits, const QList<QRgb>& colors)
{
    QByteArray b(12, '\0');
    put32(b, 0, 12);
    put16(b, 4, quint16(width));
    put16(b, 6, quint16(height));
    put16(b, 8, 1);
    put16(b, 10, quint16(bits));
    for (QRgb c : colors)
        b.append(char(qBlue(c))).append(char(qGreen(c))).append(char(qRed(c)));
    const int stride = ((width * bits + 31) / 32) * 4;
    b.append(QByteArray(stride * height, '\0'));
    return b;
}

inline QList<QRgb> grey(int count)
{
    QList<QRgb> colors;
    for (int i = 0; i < count; ++i)
        colors.push_back(qRgb(i, i, i));
    return colors;
}

inline void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

inline QImage grabOf(QWidget& widget)
{
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Counts the paint events a widget gets, and gathers what they painted.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget& widget) { widget.installEventFilter(this); }
    int count = 0;
    QRegion painted;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::Paint) return false;
        ++count;
        painted += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
};

// The panel's palette, loaded once.
inline const Palette& panelPalette()
{
    static Palette palette = [] {
        Palette p;
        LoadPaletteResource(IDB_PANEL_PALETTE, &p);
        return p;
    }();
    return palette;
}

} // namespace fixtures
