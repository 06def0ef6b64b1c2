// Packed DIBs and palettes of the skinned widgets: the module's pictures as stored (header, colour table,
// bottom-up rows, no file header), the palette they share, the nearest palette colour of a wanted colour and
// painting a piece of a picture. Colours given as hex numbers are COLORREFs (0x00BBGGRR). UI thread only.
#pragma once

// moc cannot read the C++20 library headers that the integer names bring in.
#ifndef Q_MOC_RUN
#include "platform/base/types.h"
#endif

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QRect>

#include <cstdint>
#include <memory>
#include <optional>

class QPainter;

using COLORREF = std::uint32_t;

constexpr COLORREF makeColorRef(int red, int green, int blue)
{
    return COLORREF(red & 0xFF) | COLORREF(green & 0xFF) << 8 | COLORREF(blue & 0xFF) << 16;
}
constexpr QRgb colorRefToRgb(COLORREF color)
{
    return qRgb(int(color & 0xFF), int(color >> 8 & 0xFF), int(color >> 16 & 0xFF));
}

// A logical palette: its entries and the nearest of them to a wanted colour.
class Palette {
public:
    Palette() = default;
    explicit Palette(QList<QRgb> entries) : m_entries(std::move(entries)) {}

    bool isEmpty() const { return m_entries.isEmpty(); }
    int size() const { return int(m_entries.size()); }
    const QList<QRgb>& entries() const { return m_entries; }
    // The entry of least squared RGB distance, the first on ties; -1 for an empty palette.
    int nearestIndex(QRgb wanted) const;

private:
    QList<QRgb> m_entries;
};

// The colour a pen of `color` draws: the nearest entry of `palette`, or the colour itself without one.
QRgb paletteColor(COLORREF color, const Palette* palette);

// What the header of a packed DIB says. Headers of 40 bytes are info headers, any other size a core header.
struct DibLayout {
    int headerSize = 0;
    int width = 0;
    int height = 0; // negative for top-down rows
    int bitCount = 0;
    int colors = 0;         // entries of the colour table
    int colorTableSize = 0; // bytes: 4 per entry after an info header, 3 after a core header
    int pixelOffset = 0;    // header plus colour table
};
// The layout, or nothing when the header or colour table does not fit in the bytes.
std::optional<DibLayout> dibLayout(const QByteArray& packed);

// A packed DIB (a global memory block on the original system) with its pixels decoded once for painting.
// The rows are kept in the decoded picture only: as colour table indices for pictures of up to 8 bits a pixel
// (a quarter of RGB32, for the two skin textures 300 KB instead of 1.2 MB), else as RGB32.
class PackedDib {
public:
    // Null when the header, colour table or rows do not fit, or the bit count is not 1, 4, 8, 24 or 32.
    static std::shared_ptr<const PackedDib> fromBytes(const QByteArray& packed);
    // As fromBytes, with the picture that fromBytes decodes from these bytes given (a shared copy).
    static std::shared_ptr<const PackedDib> fromDecoded(const QByteArray& packed, QImage image);
    // The picture of these bytes as fromBytes decodes it; null where fromBytes gives null.
    static QImage decode(const QByteArray& packed);

    const DibLayout& layout() const { return m_layout; }
    QList<QRgb> colorTable() const;
    // The picture top row first: Indexed8 with the colour table (indices beyond it black) for up to 8 bits a
    // pixel, else RGB32.
    const QImage& image() const { return m_image; }

private:
    QByteArray m_info; // the header and colour table
    DibLayout m_layout;
    QImage m_image;
};
using DibHandle = std::shared_ptr<const PackedDib>;

// Resource ids of the module's pictures.
inline constexpr UINT IDB_PANEL_PALETTE = 158;
inline constexpr UINT IDB_TEXTURE_FALLING = 2001; // grain from top left to bottom right
inline constexpr UINT IDB_TEXTURE_RISING = 2002;  // grain the other way

// The bitmap resource `id` of this module as a packed DIB; null when it is missing. Read once per module (any
// thread): every later call gets the same handle.
DibHandle LoadDibResource(UINT id);
// The "PALETTE" resource `id` (a RIFF palette file); false when it is missing or malformed.
bool LoadPaletteResource(UINT id, Palette* palette);
// A RIFF palette file: "RIFF", size, "PAL ", "data", size, then version 0x300, the entry count and the
// entries; false when the entries reach beyond the bytes.
bool ParsePaletteFile(const QByteArray& file, Palette* palette);
// A palette of the DIB's colour table; false without a DIB or a colour table.
bool CreateDibPalette(const DibHandle& dib, Palette* palette);
// Draws the piece `source` of the DIB into `dest`: equal sizes copy pixel for pixel, others stretch without
// smoothing. Nothing without a DIB. The palette is the one the pieces are drawn through (colours are exact).
void PaintDib(QPainter& painter, const QRect& dest, const DibHandle& dib, const QRect& source,
              const Palette* palette);
int DibWidth(const DibHandle& dib);
int DibHeight(const DibHandle& dib);

// The width of the background pictures.
inline constexpr int kBackgroundWidth = 620;
// The piece of the background under a widget whose client rectangle lies at `rectInOwner` in its owner's
// coordinates: moved left by the excess when its right edge reaches beyond the background's width.
QRect BackgroundPiece(const QRect& rectInOwner);

// The module's icon `id`; null when it is missing.
QPixmap LoadIconResource(UINT id);

// Used by the frame only.
// A palette of the colour table of an info header (BITMAPINFO): 2^bits colours up to 8 bits per pixel, or
// biClrUsed when that is not 0; the count goes to *colors. Empty when there are no colours.
Palette CreatePaletteFromBitmapInfo(const QByteArray& bitmapInfo, int* colors);
// The bitmap resource `id` as a pixmap and its palette (empty without a colour table); null when missing.
QPixmap LoadBitmapResource(UINT id, Palette* palette);
