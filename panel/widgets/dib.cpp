/*
 * Reads the module's packed DIBs, palettes and icons from Qt resources, and paints pieces of the
 * DIBs. dibLayout parses a header into the DibLayout that colorTableOf and decodeRows share. A
 * PackedDib keeps only the header and colour-table bytes beside its decoded image, so colorTable()
 * reads the entries again from m_info. LoadDibResource caches handles by id behind a mutex, and
 * paletteColor maps a wanted COLORREF onto the nearest palette entry.
 */
#include "panel/widgets/dib.h"

#include "platform/ui/shared_pictures.h"

#include <QFile>
#include <QPainter>
#include <QtEndian>

#include <limits>
#include <mutex>
#include <unordered_map>

namespace {

constexpr int kInfoHeaderSize = 40;
constexpr int kCoreHeaderSize = 12;
constexpr int kBmpFileHeaderSize = 14;
constexpr int kPaletteHeaderSize = 20; // "RIFF", size, "PAL ", "data", size
constexpr int kPaletteVersion = 0x300;

quint16 u16(const QByteArray& b, int at)
{
    return qFromLittleEndian<quint16>(b.constData() + at);
}
qint32 s32(const QByteArray& b, int at)
{
    return qFromLittleEndian<qint32>(b.constData() + at);
}

QString resourcePath(const char* kind, UINT id)
{
    return QStringLiteral(":/panel-widgets/%1/%2").arg(QLatin1String(kind)).arg(id);
}

QRgb tableEntry(const QByteArray& packed, const DibLayout& layout, int index)
{
    // Entries after an info header are four bytes (blue, green, red, unused) and after a core
    // header three bytes (blue, green, red); in both, red is p[2].
    const int entrySize = layout.headerSize == kInfoHeaderSize ? 4 : 3;
    const auto* p =
        reinterpret_cast<const uchar*>(packed.constData()) + layout.headerSize + index * entrySize;
    return qRgb(p[2], p[1], p[0]);
}

// The colour table of a packed DIB whose layout was read.
QList<QRgb> colorTableOf(const QByteArray& packed, const DibLayout& layout)
{
    QList<QRgb> table;
    for (int i = 0; i < layout.colors; ++i)
        table.push_back(tableEntry(packed, layout, i));
    return table;
}

// The rows of up to 8 bits a pixel as indices into the colour table, padded with black for the indices
// beyond it; of 24 and 32 bits as RGB32.
QImage decodeRows(const QByteArray& packed, const DibLayout& layout, const QList<QRgb>& table)
{
    const int width = layout.width;
    const int height = std::abs(layout.height);
    // Rows are padded to a multiple of four bytes. Example: width 10 at 4 bits is 40 bits, rounded
    // up to 64 bits, so each row takes 8 bytes.
    const qsizetype stride = ((qsizetype(width) * layout.bitCount + 31) / 32) * 4;
    // All rows must lie within the bytes before any row is read; a short DIB gives a null image.
    if (qsizetype(layout.pixelOffset) + stride * height > packed.size()) return {};
    const bool indexed = layout.bitCount <= 8;
    QImage image(width, height, indexed ? QImage::Format_Indexed8 : QImage::Format_RGB32);
    if (image.isNull()) return {};
    if (indexed) {
        QList<QRgb> colors = table;
        // The table is padded to 2^bitCount entries so that every index a row can hold has a
        // colour; a 16-entry table for an 8-bit picture gets 240 black entries.
        colors.resize(1 << layout.bitCount, qRgb(0, 0, 0));
        image.setColorTable(colors);
    }
    const auto* rows = reinterpret_cast<const uchar*>(packed.constData()) + layout.pixelOffset;
    for (int y = 0; y < height; ++y) {
        // A positive height stores the bottom row first, so output row 0 reads the last stored
        // row; with a negative height the rows are read in order.
        const uchar* row = rows + stride * (layout.height > 0 ? height - 1 - y : y);
        uchar* out = image.scanLine(y);
        auto* rgb = reinterpret_cast<QRgb*>(out);
        for (int x = 0; x < width; ++x) {
            switch (layout.bitCount) {
            case 1:
                // One bit per pixel, highest bit of each byte first.
                out[x] = row[x / 8] >> (7 - x % 8) & 1;
                break;
            case 4:
                // Four bits per pixel, high nibble first.
                out[x] = row[x / 2] >> (x % 2 ? 0 : 4) & 0xF;
                break;
            case 8:
                out[x] = row[x];
                break;
            case 24:
                rgb[x] = qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
                break;
            // 32 bits per pixel: blue, green and red, with the fourth byte not read. This case is
            // reached only for 32 bits, as decode refuses all other counts.
            default:
                rgb[x] = qRgb(row[4 * x + 2], row[4 * x + 1], row[4 * x]);
                break;
            }
        }
    }
    return image;
}

bool decodableBitCount(int bitCount)
{
    switch (bitCount) {
    case 1:
    case 4:
    case 8:
    case 24:
    case 32:
        return true;
    default:
        return false;
    }
}

QByteArray readResource(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

} // namespace

int Palette::nearestIndex(QRgb wanted) const
{
    int best = -1;
    long bestDistance = std::numeric_limits<long>::max();
    for (int i = 0; i < m_entries.size(); ++i) {
        const long dr = qRed(m_entries[i]) - qRed(wanted);
        const long dg = qGreen(m_entries[i]) - qGreen(wanted);
        const long db = qBlue(m_entries[i]) - qBlue(wanted);
        const long distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

QRgb paletteColor(COLORREF color, const Palette* palette)
{
    const QRgb wanted = colorRefToRgb(color);
    if (!palette || palette->isEmpty()) return wanted;
    // The palette is not empty here, so nearestIndex returns a valid index.
    return palette->entries()[palette->nearestIndex(wanted)];
}

std::optional<DibLayout> dibLayout(const QByteArray& packed)
{
    if (packed.size() < 4) return std::nullopt;
    DibLayout layout;
    layout.headerSize = s32(packed, 0);
    const bool info = layout.headerSize == kInfoHeaderSize;
    // Only header sizes of 40 (info header) and 12 (core header) are read; any other size is
    // refused.
    if (!info && layout.headerSize != kCoreHeaderSize) return std::nullopt;
    if (packed.size() < layout.headerSize) return std::nullopt;
    int colorsUsed = 0;
    if (info) {
        layout.width = s32(packed, 4);
        layout.height = s32(packed, 8);
        layout.bitCount = u16(packed, 14);
        colorsUsed = s32(packed, 32);
    } else {
        layout.width = u16(packed, 4);
        layout.height = u16(packed, 6);
        layout.bitCount = u16(packed, 10);
    }
    // A non-zero biClrUsed gives the table's length (its low 16 bits). Otherwise 1, 4 and 8 bits
    // get full tables and deeper pictures get none. Example: an 8-bit info header with biClrUsed 0
    // has 256 entries and 1024 table bytes, so the pixels start at offset 1064.
    if (info && colorsUsed != 0)
        layout.colors = colorsUsed & 0xFFFF;
    else
        layout.colors = layout.bitCount == 1 ? 2 : layout.bitCount == 4 ? 16 : layout.bitCount == 8 ? 256 : 0;
    layout.colorTableSize = layout.colors * (info ? 4 : 3);
    layout.pixelOffset = layout.headerSize + layout.colorTableSize;
    // Negative widths are refused; a negative height marks top-down rows and is kept.
    if (layout.pixelOffset > packed.size() || layout.width < 0) return std::nullopt;
    return layout;
}

std::shared_ptr<const PackedDib> PackedDib::fromDecoded(const QByteArray& packed, QImage image)
{
    const std::optional<DibLayout> layout = dibLayout(packed);
    if (!layout || image.isNull()) return nullptr;
    auto dib = std::make_shared<PackedDib>();
    dib->m_info = packed.left(layout->pixelOffset);
    dib->m_layout = *layout;
    dib->m_image = std::move(image);
    return dib;
}

QImage PackedDib::decode(const QByteArray& packed)
{
    const std::optional<DibLayout> layout = dibLayout(packed);
    if (!layout || !decodableBitCount(layout->bitCount)) return {};
    return decodeRows(packed, *layout, colorTableOf(packed, *layout));
}

std::shared_ptr<const PackedDib> PackedDib::fromBytes(const QByteArray& packed)
{
    return fromDecoded(packed, decode(packed));
}

QList<QRgb> PackedDib::colorTable() const
{
    return colorTableOf(m_info, m_layout);
}

DibHandle LoadDibResource(UINT id)
{
    // Each picture of the module is read once: later callers (the start's preload and the window, every
    // LED of a panel) get the same handle instead of reading and digesting the resource again.
    static std::mutex mutex;
    // Missing or undecodable resources are not stored, so they are read again on every call.
    static std::unordered_map<UINT, DibHandle> loaded;
    {
        std::lock_guard lock(mutex);
        // The lock is held only for the lookup and the insertion. Reading and decoding run
        // unlocked, so two threads may decode the same id at the same time.
        if (const auto it = loaded.find(id); it != loaded.end()) return it->second;
    }
    const QByteArray file = readResource(resourcePath("bitmap", id));
    // The 14-byte file header after the "BM" signature is cut off, leaving the packed DIB.
    if (file.size() <= kBmpFileHeaderSize || !file.startsWith("BM")) return nullptr;
    // The program and the panel carry the same pictures: one decoded copy serves both.
    const QByteArray packed = file.mid(kBmpFileHeaderSize);
    DibHandle dib = PackedDib::fromDecoded(packed, platform::ui::sharedPicture(packed, &PackedDib::decode));
    if (!dib) return nullptr;
    std::lock_guard lock(mutex);
    return loaded.try_emplace(id, std::move(dib)).first->second; // another thread's, when it was first
}

bool ParsePaletteFile(const QByteArray& file, Palette* palette)
{
    if (!palette || file.size() < kPaletteHeaderSize + 4) return false;
    // Only the RIFF and "PAL data" tags are checked; the RIFF sizes are not.
    if (!file.startsWith("RIFF") || file.mid(8, 8) != "PAL data") return false;
    if (u16(file, kPaletteHeaderSize) != kPaletteVersion) return false;
    const int count = u16(file, kPaletteHeaderSize + 2);
    const int entries = kPaletteHeaderSize + 4;
    // Each entry is 4 bytes from offset 24, so 256 entries need 1048 bytes. A count of zero is
    // refused, and *palette is left as it was on any refusal.
    if (count == 0 || qsizetype(entries) + 4 * qsizetype(count) > file.size()) return false;
    QList<QRgb> colors;
    for (int i = 0; i < count; ++i) {
        const auto* p = reinterpret_cast<const uchar*>(file.constData()) + entries + 4 * i;
        // Palette-file entries are red, green, blue and a flags byte, the reverse of a DIB table's
        // order.
        colors.push_back(qRgb(p[0], p[1], p[2]));
    }
    *palette = Palette(std::move(colors));
    return true;
}

bool LoadPaletteResource(UINT id, Palette* palette)
{
    const QByteArray file = readResource(resourcePath("palette", id));
    return !file.isEmpty() && ParsePaletteFile(file, palette);
}

bool CreateDibPalette(const DibHandle& dib, Palette* palette)
{
    if (!dib || !palette || dib->layout().colors == 0) return false;
    *palette = Palette(dib->colorTable());
    return true;
}

void PaintDib(QPainter& painter, const QRect& dest, const DibHandle& dib, const QRect& source, const Palette*)
{
    if (!dib) return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (dest.size() == source.size())
        painter.drawImage(dest.topLeft(), dib->image(), source);
    else
        painter.drawImage(dest, dib->image(), source);
    painter.restore();
}

int DibWidth(const DibHandle& dib)
{
    return dib ? dib->layout().width : 0;
}

int DibHeight(const DibHandle& dib)
{
    return dib ? std::abs(dib->layout().height) : 0;
}

QRect BackgroundPiece(const QRect& rectInOwner)
{
    // Example: a widget at x 600 that is 40 wide ends at 640, 20 beyond the 620 columns, so its
    // piece starts at 580. A widget lying within the background keeps its rectangle.
    const int excess = rectInOwner.x() + rectInOwner.width() - kBackgroundWidth;
    return excess > 0 ? rectInOwner.translated(-excess, 0) : rectInOwner;
}

QPixmap LoadIconResource(UINT id)
{
    return QPixmap::fromImage(platform::ui::readPicture(readResource(resourcePath("icon", id)), "PNG"));
}

Palette CreatePaletteFromBitmapInfo(const QByteArray& bitmapInfo, int* colors)
{
    int count = 0;
    if (bitmapInfo.size() >= kInfoHeaderSize) {
        const int bits = u16(bitmapInfo, 14);
        // Up to 8 bits per pixel, a full table of 2^bits entries (256 at 8 bits) is assumed unless
        // biClrUsed is set; deeper pictures without biClrUsed have no table.
        count = bits <= 8 ? 1 << bits : 0;
        if (const int used = s32(bitmapInfo, 32); used != 0) count = used;
        // A count that is negative or reaches beyond the bytes drops to 0, so *colors is 0 and the
        // palette comes back empty.
        if (count < 0 || qsizetype(kInfoHeaderSize) + 4 * qsizetype(count) > bitmapInfo.size()) count = 0;
    }
    if (colors) *colors = count;
    QList<QRgb> entries;
    for (int i = 0; i < count; ++i) {
        const auto* p = reinterpret_cast<const uchar*>(bitmapInfo.constData()) + kInfoHeaderSize + 4 * i;
        entries.push_back(qRgb(p[2], p[1], p[0]));
    }
    return Palette(std::move(entries));
}

QPixmap LoadBitmapResource(UINT id, Palette* palette)
{
    const DibHandle dib = LoadDibResource(id);
    if (!dib) return {};
    // The palette is taken from the colour table, which is empty for 24- and 32-bit pictures.
    if (palette) *palette = Palette(dib->colorTable());
    return QPixmap::fromImage(dib->image());
}
