// Packed DIBs, palettes and the background piece: header arithmetic, the palette file's size check, nearest
// colours, painting one to one against stretching, and the frame's transparent pictures.
#include "panel/widgets/dib.h"
#include "panel/widgets/tests/dib_fixtures.h"
#include "panel/widgets/transparent_bitmap.h"

#include <QPainter>
#include <gtest/gtest.h>

using namespace fixtures;

TEST(DibLayout, ColoursAndTableSizeFollowTheHeader)
{
    struct Case {
        const char* name;
        QByteArray dib;
        int colors;
        int tableSize;
        int pixelOffset;
    };
    const Case cases[] = {
        {"info 8 bpp, biClrUsed 0", infoDib(4, 4, 8, 0, grey(256)), 256, 1024, 40 + 1024},
        {"info 8 bpp, biClrUsed 20", infoDib(4, 4, 8, 20, grey(20)), 20, 80, 40 + 80},
        {"core 4 bpp", coreDib(4, 4, 4, grey(16)), 16, 48, 12 + 48},
        {"info 24 bpp", infoDib(4, 4, 24, 0, {}), 0, 0, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto layout = dibLayout(c.dib);
        ASSERT_TRUE(layout);
        EXPECT_EQ(layout->colors, c.colors);
        EXPECT_EQ(layout->colorTableSize, c.tableSize);
        EXPECT_EQ(layout->pixelOffset, c.pixelOffset);
    }
}

TEST(DibLayout, ATableReachingBeyondTheBytesIsRefused)
{
    EXPECT_FALSE(dibLayout(infoDib(4, 4, 8, 0, grey(10))));
    EXPECT_FALSE(dibLayout(QByteArray(3, '\0')));
}

TEST(DibPalette, OnlyADibWithAColourTableMakesAPalette)
{
    Palette palette;
    EXPECT_FALSE(CreateDibPalette(PackedDib::fromBytes(infoDib(1, 1, 24, 0, {}, {1, 2, 3, 0})), &palette));
    EXPECT_FALSE(CreateDibPalette(nullptr, &palette));
    const auto dib = PackedDib::fromBytes(infoDib(1, 1, 8, 2, {qRgb(1, 2, 3), qRgb(4, 5, 6)}, {1, 0, 0, 0}));
    ASSERT_TRUE(CreateDibPalette(dib, &palette));
    EXPECT_EQ(palette.entries(), (QList<QRgb>{qRgb(1, 2, 3), qRgb(4, 5, 6)}));
}

TEST(PaletteFile, TheEntryCountIsCheckedAgainstTheSize)
{
    QByteArray file("RIFF\0\0\0\0PAL data\0\0\0\0", 20);
    file.append(QByteArray("\x00\x03\x02\x00", 4)); // version 0x300, 2 entries
    file.append(QByteArray("\x0A\x0B\x0C\x00\x01\x02\x03\x00", 8));
    Palette palette;
    ASSERT_TRUE(ParsePaletteFile(file, &palette));
    EXPECT_EQ(palette.entries(), (QList<QRgb>{qRgb(10, 11, 12), qRgb(1, 2, 3)}));
    Palette kept = palette;
    EXPECT_FALSE(ParsePaletteFile(file.left(file.size() - 1), &kept));
    EXPECT_EQ(kept.entries(), palette.entries());
}

TEST(PaletteFile, TheModulePaletteHas256EntriesMatchingTheTextures)
{
    Palette palette;
    ASSERT_TRUE(LoadPaletteResource(IDB_PANEL_PALETTE, &palette));
    EXPECT_EQ(palette.size(), 256);
    for (UINT id : {IDB_TEXTURE_FALLING, IDB_TEXTURE_RISING}) {
        const DibHandle dib = LoadDibResource(id);
        ASSERT_TRUE(dib);
        EXPECT_EQ(DibWidth(dib), 620);
        EXPECT_EQ(DibHeight(dib), 240);
        EXPECT_EQ(dib->colorTable(), palette.entries());
    }
    EXPECT_FALSE(LoadDibResource(9999));
    EXPECT_FALSE(LoadPaletteResource(9999, &palette));
}

TEST(Palette, NearestIsTheLeastSquaredDistanceAndTheFirstOnTies)
{
    const Palette palette({qRgb(0, 0, 0), qRgb(10, 0, 0), qRgb(0, 10, 0), qRgb(10, 0, 0)});
    struct Case {
        QRgb wanted;
        int index;
    };
    for (const Case c :
         {Case{qRgb(1, 1, 1), 0}, Case{qRgb(9, 0, 0), 1}, Case{qRgb(7, 1, 0), 1}, Case{qRgb(0, 7, 0), 2}}) {
        EXPECT_EQ(palette.nearestIndex(c.wanted), c.index) << std::hex << c.wanted;
    }
    EXPECT_EQ(Palette().nearestIndex(qRgb(1, 2, 3)), -1);
    EXPECT_EQ(paletteColor(0x636BA5, nullptr), qRgb(0xA5, 0x6B, 0x63)) << "COLORREF is 0x00BBGGRR";
    EXPECT_EQ(paletteColor(makeColorRef(11, 1, 1), &palette), qRgb(10, 0, 0));
}

TEST(BackgroundPiece, APieceReachingBeyondTheTextureMovesLeft)
{
    struct Case {
        QRect inOwner;
        QRect piece;
    };
    for (const Case c : {Case{QRect(600, 5, 40, 20), QRect(580, 5, 40, 20)},
                         Case{QRect(580, 5, 40, 20), QRect(580, 5, 40, 20)},
                         Case{QRect(100, 7, 40, 20), QRect(100, 7, 40, 20)}})
        EXPECT_EQ(BackgroundPiece(c.inOwner), c.piece);
}

TEST(PaintDib, EqualSizesCopyPixelForPixelWithTheTopRowFirst)
{
    // 4 x 3 at 8 bpp: the stored rows are bottom-up, so the first stored row is the picture's last.
    const QList<QRgb> colors = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 0)};
    const auto dib = PackedDib::fromBytes(infoDib(4, 3, 8, 4, colors, {0, 0, 0, 0, 1, 1, 1, 1, 2, 3, 2, 3}));
    ASSERT_TRUE(dib);
    QImage target(4, 2, QImage::Format_RGB32);
    target.fill(Qt::white);
    {
        QPainter painter(&target);
        PaintDib(painter, QRect(0, 0, 4, 2), dib, QRect(0, 0, 4, 2), nullptr);
    }
    EXPECT_EQ(target.pixel(0, 0), colors[2]);
    EXPECT_EQ(target.pixel(1, 0), colors[3]);
    EXPECT_EQ(target.pixel(0, 1), colors[1]);

    QImage stretched(8, 2, QImage::Format_RGB32);
    {
        QPainter painter(&stretched);
        PaintDib(painter, QRect(0, 0, 8, 2), dib, QRect(0, 0, 4, 2), nullptr);
    }
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(stretched.pixel(x, 0), colors[2 + (x / 2) % 2]) << x;
}

TEST(PaintDib, NothingIsDrawnWithoutADib)
{
    QImage target(2, 2, QImage::Format_RGB32);
    target.fill(Qt::white);
    QPainter painter(&target);
    PaintDib(painter, QRect(0, 0, 2, 2), nullptr, QRect(0, 0, 2, 2), nullptr);
    painter.end();
    EXPECT_EQ(target.pixel(1, 1), qRgb(255, 255, 255));
}

TEST(FrameBitmaps, PaletteFromBitmapInfoCountsColoursByBitsOrClrUsed)
{
    struct Case {
        int bits;
        int used;
        int colors;
    };
    for (const Case c : {Case{8, 0, 256}, Case{4, 0, 16}, Case{8, 20, 20}, Case{24, 0, 0}}) {
        int count = -1;
        const Palette palette = CreatePaletteFromBitmapInfo(
            infoDib(1, 1, c.bits, c.used, grey(c.used ? c.used : c.colors)), &count);
        EXPECT_EQ(count, c.colors) << c.bits;
        EXPECT_EQ(palette.size(), c.colors);
    }
    Palette palette;
    EXPECT_TRUE(LoadBitmapResource(9999, &palette).isNull());
    EXPECT_EQ(LoadBitmapResource(IDB_TEXTURE_FALLING, &palette).size(), QSize(620, 240));
    EXPECT_EQ(palette.size(), 256);
}

TEST(FrameBitmaps, DrawTransparentKeepsTheTargetUnderTheTransparentColour)
{
    QImage picture(2, 1, QImage::Format_RGB32);
    picture.setPixel(0, 0, qRgb(192, 192, 192));
    picture.setPixel(1, 0, qRgb(10, 20, 30));
    CTransparentBitmap bitmap;
    bitmap.SetPicture(picture);
    QImage target(3, 1, QImage::Format_RGB32);
    target.fill(qRgb(1, 2, 3));
    {
        QPainter painter(&target);
        bitmap.DrawTransparent(painter, 1, 0, 0xC0C0C0);
    }
    EXPECT_EQ(target.pixel(0, 0), qRgb(1, 2, 3));
    EXPECT_EQ(target.pixel(1, 0), qRgb(1, 2, 3));
    EXPECT_EQ(target.pixel(2, 0), qRgb(10, 20, 30));
}

TEST(FrameBitmaps, ABitmapStaticWithoutItsPicturePaintsNothing)
{
    QWidget parent;
    parent.setAutoFillBackground(true);
    QPalette colours;
    colours.setColor(QPalette::Window, QColor(1, 2, 3));
    parent.setPalette(colours);
    parent.resize(40, 40);
    CBitmapStatic staticPicture(&parent);
    staticPicture.resize(40, 40);
    EXPECT_FALSE(staticPicture.LoadBitmap(9999, 0xC0C0C0));
    EXPECT_EQ(grabOf(parent).pixel(20, 20), qRgb(1, 2, 3));
    EXPECT_TRUE(staticPicture.LoadBitmap(IDB_TEXTURE_RISING, 0xC0C0C0));
    EXPECT_EQ(grabOf(parent).pixel(20, 20), LoadDibResource(IDB_TEXTURE_RISING)->image().pixel(20, 20));
}
