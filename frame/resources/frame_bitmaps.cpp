/*
 * Loads the frame's bitmap resources by id or name, and reads BMP files from disk after checking
 * their headers against the file's length. headerFits reads the file header and then either a core
 * header with 16-bit sides or an info header. It rejects any pixel offset, colour table or block
 * of rows that would reach past the end of the file. Only after that is the decoder given the
 * bytes.
 */
#include "frame/resources/frame_bitmaps.h"

#include "platform/ui/shared_pictures.h"

#include <QFile>
#include <QtEndian>

namespace {

constexpr qsizetype kFileHeaderSize = 14;
constexpr qsizetype kCoreHeaderSize = 12;
constexpr qsizetype kInfoHeaderSize = 40;

template <class T> T field(const QByteArray& bytes, qsizetype at)
{
    return qFromLittleEndian<T>(bytes.constData() + at);
}

constexpr quint32 BI_RGB = 0;
constexpr quint32 BI_BITFIELDS = 3;
constexpr qint64 kMaxSide = 32768;

// The uncompressed rows of a picture fit between the pixel offset and the end of the file.
bool rowsFit(qint64 width, qint64 height, int bits, qint64 offBits, qint64 fileSize)
{
    height = height < 0 ? -height : height;
    if (width <= 0 || height == 0 || width > kMaxSide || height > kMaxSide || bits <= 0 || bits > 32)
        return false;
    // Rows are padded to 4 bytes: width 10 at 24 bits gives (240 + 31) / 32 * 4 = 32 bytes. With
    // both caps, stride times height is at most 2^32, so qint64 cannot overflow.
    const qint64 stride = (width * bits + 31) / 32 * 4;
    return offBits + stride * height <= fileSize;
}

// Every field the pixels are found by lies inside the file.
bool headerFits(const QByteArray& file)
{
    if (file.size() < kFileHeaderSize + 4) return false;
    const auto offBits = qint64(field<quint32>(file, 10));
    const auto infoSize = qint64(field<quint32>(file, kFileHeaderSize));
    if (infoSize < kCoreHeaderSize || kFileHeaderSize + infoSize > file.size()) return false;
    if (offBits < kFileHeaderSize + infoSize || offBits >= file.size()) return false;
    if (infoSize < kInfoHeaderSize) // a core header: 16-bit sides, no colour count
        return rowsFit(field<quint16>(file, 18), field<quint16>(file, 20), field<quint16>(file, 24), offBits,
                       file.size());
    const auto width = qint64(field<qint32>(file, 18));
    const auto height = qint64(field<qint32>(file, 22));
    const int bits = field<quint16>(file, kFileHeaderSize + 14);
    const auto compression = field<quint32>(file, kFileHeaderSize + 16);
    const auto used = qint64(field<quint32>(file, kFileHeaderSize + 32));
    // A palette image may not list more colours than its bit depth allows; 8 bits allows at most
    // 256.
    if (bits <= 8 && used > (qint64(1) << bits)) return false;
    if (used > 256 * 256 * 256) return false;
    if (kFileHeaderSize + infoSize + 4 * used > offBits) return false;
    if (compression == BI_RGB || compression == BI_BITFIELDS)
        return rowsFit(width, height, bits, offBits, file.size());
    // Compressed pixels cannot be measured from the sides, so the stored image size is checked
    // instead.
    const auto imageSize = qint64(field<quint32>(file, kFileHeaderSize + 20)); // run-length pixels
    return offBits + imageSize <= file.size();
}

} // namespace

QImage LoadFrameBitmap(int id)
{
    return LoadFrameBitmap(QString::number(id));
}

QImage LoadFrameBitmap(const QString& name)
{
    const QString resource = name.compare(QLatin1String("VYKVELM"), Qt::CaseInsensitive) == 0
                                 ? QString::number(IDB_FRAME_LOGO)
                                 : name;
    QFile file(QStringLiteral(":/frame/bitmap/") + resource);
    return file.open(QIODevice::ReadOnly) ? platform::ui::readPicture(file.readAll(), "BMP") : QImage();
}

bool LoadBmpFile(const QString& path, QImage* bitmap, QList<QRgb>* palette)
{
    if (!bitmap) return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const qint64 length = file.size();
    // Files over 1 GiB are refused before reading; the size comparison after readAll catches a
    // short read.
    if (length < kFileHeaderSize || length > (qint64(1) << 30)) return false;
    const QByteArray bytes = file.readAll();
    if (bytes.size() != length || bytes[0] != 'B' || bytes[1] != 'M' || !headerFits(bytes)) return false;
    QImage picture = platform::ui::readPicture(bytes, "BMP");
    if (picture.isNull()) return false;
    if (palette) {
        palette->clear();
        // A picture without a colour table, or with more than 256 entries, leaves the palette
        // empty because of the clear above.
        if (picture.colorCount() > 0 && picture.colorCount() <= 256) *palette = picture.colorTable();
    }
    *bitmap = std::move(picture);
    return true;
}
