// Packed DIBs, palettes and the background piece: header arithmetic, the palette file's size check, nearest
// colours, painting one to one against stretching, and the frame's transparent pictures.
#include "panel/widgets/dib.h"
#include "panel/widgets/tests/dib_fixtures.h"
#include "panel/widgets/transparent_bitmap.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <thread>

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
    // biClrUsed 0 at 8 bpp means 256 entries of 4 bytes, 1024 in all; biClrUsed 20 gives 80. A
    // core header's 16 entries take 3 bytes each, 48 in all. 24 bpp has no table, so the pixels
    // start right after the 40-byte header.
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
    // biClrUsed 0 at 8 bpp declares 256 entries, but only 10 are present, 40 bytes where 1024 are
    // needed. Three bytes are too short for any header.
    EXPECT_FALSE(dibLayout(infoDib(4, 4, 8, 0, grey(10))));
    EXPECT_FALSE(dibLayout(QByteArray(3, '\0')));
}

TEST(DibPalette, OnlyADibWithAColourTableMakesAPalette)
{
    Palette palette;
    // A 24-bpp DIB has no table, so no palette is made; a null DIB fails too.
    EXPECT_FALSE(CreateDibPalette(PackedDib::fromBytes(infoDib(1, 1, 24, 0, {}, {1, 2, 3, 0})), &palette));
    EXPECT_FALSE(CreateDibPalette(nullptr, &palette));
    const auto dib = PackedDib::fromBytes(infoDib(1, 1, 8, 2, {qRgb(1, 2, 3), qRgb(4, 5, 6)}, {1, 0, 0, 0}));
    ASSERT_TRUE(CreateDibPalette(dib, &palette));
    // The entries come from the table in order, two of them because biClrUsed is 2.
    EXPECT_EQ(palette.entries(), (QList<QRgb>{qRgb(1, 2, 3), qRgb(4, 5, 6)}));
}

TEST(PaletteFile, TheEntryCountIsCheckedAgainstTheSize)
{
    QByteArray file("RIFF\0\0\0\0PAL data\0\0\0\0", 20);
    file.append(QByteArray("\x00\x03\x02\x00", 4)); // version 0x300, 2 entries
    // Each entry is red, green, blue and a flag byte.
    file.append(QByteArray("\x0A\x0B\x0C\x00\x01\x02\x03\x00", 8));
    Palette palette;
    ASSERT_TRUE(ParsePaletteFile(file, &palette));
    EXPECT_EQ(palette.entries(), (QList<QRgb>{qRgb(10, 11, 12), qRgb(1, 2, 3)}));
    Palette kept = palette;
    // One byte short of the two entries: parsing fails and leaves the palette passed in untouched.
    EXPECT_FALSE(ParsePaletteFile(file.left(file.size() - 1), &kept));
    EXPECT_EQ(kept.entries(), palette.entries());
}

TEST(PaletteFile, TheModulePaletteHas256EntriesMatchingTheTextures)
{
    Palette palette;
    ASSERT_TRUE(LoadPaletteResource(IDB_PANEL_PALETTE, &palette));
    // Both textures carry the panel palette as their colour table.
    EXPECT_EQ(palette.size(), 256);
    for (UINT id : {IDB_TEXTURE_FALLING, IDB_TEXTURE_RISING}) {
        const DibHandle dib = LoadDibResource(id);
        ASSERT_TRUE(dib);
        EXPECT_EQ(DibWidth(dib), 620);
        EXPECT_EQ(DibHeight(dib), 240);
        EXPECT_EQ(dib->colorTable(), palette.entries());
    }
    // Unknown ids load nothing.
    EXPECT_FALSE(LoadDibResource(9999));
    EXPECT_FALSE(LoadPaletteResource(9999, &palette));
}

// A resource picture is read once per module, from any thread: later calls get the handle of the first.
TEST(PackedDib, AResourcePictureIsReadOncePerModule)
{
    DibHandle fromThread;
    // The first load runs on another thread. The main thread must then get the same object back,
    // while a different id gives a different object.
    std::thread([&] { fromThread = LoadDibResource(IDB_TEXTURE_FALLING); }).join();
    ASSERT_TRUE(fromThread);
    EXPECT_EQ(LoadDibResource(IDB_TEXTURE_FALLING).get(), fromThread.get());
    EXPECT_NE(LoadDibResource(IDB_TEXTURE_RISING).get(), fromThread.get());
    EXPECT_FALSE(LoadDibResource(9999)); // a missing one is not kept as found
}

TEST(Palette, NearestIsTheLeastSquaredDistanceAndTheFirstOnTies)
{
    // Entries 1 and 3 are the same colour, to show that a tie goes to the lower index. (7, 1, 0)
    // lies 50 from black, 10 from (10, 0, 0) and 130 from (0, 10, 0), so index 1 beats its twin at
    // 3.
    const Palette palette({qRgb(0, 0, 0), qRgb(10, 0, 0), qRgb(0, 10, 0), qRgb(10, 0, 0)});
    struct Case {
        QRgb wanted;
        int index;
    };
    for (const Case c :
         {Case{qRgb(1, 1, 1), 0}, Case{qRgb(9, 0, 0), 1}, Case{qRgb(7, 1, 0), 1}, Case{qRgb(0, 7, 0), 2}}) {
        EXPECT_EQ(palette.nearestIndex(c.wanted), c.index) << std::hex << c.wanted;
    }
    // An empty palette has no nearest entry and gives -1.
    EXPECT_EQ(Palette().nearestIndex(qRgb(1, 2, 3)), -1);
    // Without a palette, the COLORREF 0x636BA5 reads red A5, green 6B, blue 63.
    EXPECT_EQ(paletteColor(0x636BA5, nullptr), qRgb(0xA5, 0x6B, 0x63)) << "COLORREF is 0x00BBGGRR";
    // (11, 1, 1) is 3 away from (10, 0, 0), its nearest entry.
    EXPECT_EQ(paletteColor(makeColorRef(11, 1, 1), &palette), qRgb(10, 0, 0));
}

TEST(BackgroundPiece, APieceReachingBeyondTheTextureMovesLeft)
{
    struct Case {
        QRect inOwner;
        QRect piece;
    };
    // A 40-wide piece at x 600 would end at 640, past the 620-wide texture, so it moves left to
    // 580. A piece at 580 ends exactly at 620 and stays; y is never changed.
    for (const Case c : {Case{QRect(600, 5, 40, 20), QRect(580, 5, 40, 20)},
                         Case{QRect(580, 5, 40, 20), QRect(580, 5, 40, 20)},
                         Case{QRect(100, 7, 40, 20), QRect(100, 7, 40, 20)}})
        EXPECT_EQ(BackgroundPiece(c.inOwner), c.piece);
}

TEST(PaintDib, EqualSizesCopyPixelForPixelWithTheTopRowFirst)
{
    // 4 x 3 at 8 bpp: the stored rows are bottom-up, so the first stored row is the picture's last.
    const QList<QRgb> colors = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 0)};
    // The rows are stored bottom-up: the first stored row (all 0) is picture row 2, and the last
    // (2, 3, 2, 3) is row 0.
    const auto dib = PackedDib::fromBytes(infoDib(4, 3, 8, 4, colors, {0, 0, 0, 0, 1, 1, 1, 1, 2, 3, 2, 3}));
    ASSERT_TRUE(dib);
    QImage target(4, 2, QImage::Format_RGB32);
    target.fill(Qt::white);
    {
        QPainter painter(&target);
        // Only the top two picture rows fit the 4 x 2 target: row 0 reads 2, 3, 2, 3 and row 1 is
        // all 1.
        PaintDib(painter, QRect(0, 0, 4, 2), dib, QRect(0, 0, 4, 2), nullptr);
    }
    EXPECT_EQ(target.pixel(0, 0), colors[2]);
    EXPECT_EQ(target.pixel(1, 0), colors[3]);
    EXPECT_EQ(target.pixel(0, 1), colors[1]);

    QImage stretched(8, 2, QImage::Format_RGB32);
    {
        QPainter painter(&stretched);
        // Doubling the width repeats each source pixel: x 0-1 show colours[2], x 2-3 colours[3], x
        // 4-5 colours[2] again.
        PaintDib(painter, QRect(0, 0, 8, 2), dib, QRect(0, 0, 4, 2), nullptr);
    }
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(stretched.pixel(x, 0), colors[2 + (x / 2) % 2]) << x;
}

// Rows of each bit count, stored bottom-up, read top row first; indices beyond the colour table are black.
TEST(PackedDib, EachBitCountDecodesTopRowFirst)
{
    const QList<QRgb> colors = {qRgb(200, 0, 0), qRgb(0, 200, 0), qRgb(0, 0, 200)};
    const QRgb black = qRgb(0, 0, 0);
    struct Case {
        int bits;
        std::vector<uchar> rows; // two rows of 3 pixels, 4-byte aligned, the bottom one first
        QList<QRgb> top;
        QList<QRgb> bottom;
    };
    for (const Case& c : {
             // At 1 bpp the high bit is the leftmost pixel: 0x40 reads 0, 1, 0 for the bottom row
             // and 0xA0 reads 1, 0, 1 for the top.
             Case{1,
                  {0x40, 0, 0, 0, 0xA0, 0, 0, 0},
                  {colors[1], colors[0], colors[1]},
                  {colors[0], colors[1], colors[0]}},
             Case{4,
                  {0x21, 0x50, 0, 0, 0x10, 0x20, 0, 0},
                  {colors[1], colors[0], colors[2]},
                  {colors[2], colors[1], black}},
             Case{8,
                  {2, 9, 0, 0, 0, 1, 2, 0},
                  {colors[0], colors[1], colors[2]},
                  {colors[2], black, colors[0]}},
             Case{24,
                  {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0, 0},
                  {qRgb(7, 8, 9), qRgb(4, 5, 6), qRgb(1, 2, 3)},
                  {qRgb(3, 2, 1), qRgb(6, 5, 4), qRgb(9, 8, 7)}},
         }) {
        SCOPED_TRACE(c.bits);
        const bool indexed = c.bits <= 8;
        const auto dib = PackedDib::fromBytes(
            infoDib(3, 2, c.bits, indexed ? 3 : 0, indexed ? colors : QList<QRgb>{}, c.rows));
        ASSERT_TRUE(dib);
        // Every indexed depth decodes to Indexed8, and 24 bpp to RGB32.
        EXPECT_EQ(dib->image().format(), indexed ? QImage::Format_Indexed8 : QImage::Format_RGB32);
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(dib->image().pixel(x, 0), c.top[x]) << x;
            EXPECT_EQ(dib->image().pixel(x, 1), c.bottom[x]) << x;
        }
    }
}

// An indexed picture paints exactly as its RGB32 form would: one to one and stretched, inside a plain clip
// rectangle and a clip region.
TEST(PaintDib, AnIndexedPictureDrawsAsItsRgbForm)
{
    constexpr int kWidth = 37;
    constexpr int kHeight = 23;
    QList<QRgb> colors;
    for (int i = 0; i < 200; ++i)
        colors.push_back(qRgb(i, 255 - i, (i * 37) % 256));
    std::vector<uchar> rows;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < 40; ++x)                       // rows of 37 padded to 40 bytes
            rows.push_back(uchar((x * 7 + y * 13) % 256)); // indices beyond the 200 colours included
    const auto dib = PackedDib::fromBytes(infoDib(kWidth, kHeight, 8, 200, colors, rows));
    ASSERT_TRUE(dib);
    ASSERT_EQ(dib->image().format(), QImage::Format_Indexed8);
    // The expected image draws this RGB32 conversion with the same clip.
    const QImage rgb = dib->image().convertToFormat(QImage::Format_RGB32);

    struct Case {
        QRect dest;
        QRect source;
        QRegion clip; // none when empty
    };
    // A region with a hole in it, so the clip is not a single rectangle.
    const QRegion holed = QRegion(0, 0, 90, 60) - QRegion(20, 10, 15, 25);
    for (const Case& c : {Case{QRect(3, 4, 30, 20), QRect(5, 2, 30, 20), {}},
                          Case{QRect(3, 4, 30, 20), QRect(5, 2, 30, 20), holed},
                          Case{QRect(0, 0, 90, 60), QRect(0, 0, kWidth, kHeight), {}},
                          Case{QRect(0, 0, 90, 60), QRect(0, 0, kWidth, kHeight), holed},
                          Case{QRect(7, 1, 11, 50), QRect(30, 3, 7, 19), holed}}) {
        SCOPED_TRACE(testing::Message() << c.dest.x() << "," << c.dest.y() << " " << c.dest.width() << "x"
                                        << c.dest.height() << (c.clip.isEmpty() ? "" : " clipped"));
        QImage painted(90, 60, QImage::Format_RGB32);
        QImage expected(90, 60, QImage::Format_RGB32);
        painted.fill(Qt::white);
        expected.fill(Qt::white);
        {
            QPainter painter(&painted);
            if (!c.clip.isEmpty()) painter.setClipRegion(c.clip);
            PaintDib(painter, c.dest, dib, c.source, nullptr);
        }
        {
            QPainter painter(&expected);
            if (!c.clip.isEmpty()) painter.setClipRegion(c.clip);
            // Equal sizes draw without scaling and other sizes stretch; PaintDib has to match both
            // paths.
            if (c.dest.size() == c.source.size())
                painter.drawImage(c.dest.topLeft(), rgb, c.source);
            else
                painter.drawImage(c.dest, rgb, c.source);
        }
        // Whole images are compared, so every pixel outside the destination or inside the hole
        // must stay white.
        EXPECT_EQ(painted, expected);
    }
}

TEST(PaintDib, NothingIsDrawnWithoutADib)
{
    QImage target(2, 2, QImage::Format_RGB32);
    target.fill(Qt::white);
    QPainter painter(&target);
    // A null DIB leaves the white target untouched.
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
    // 8 bpp gives 256 colours, 4 bpp 16, biClrUsed 20 gives 20 and 24 bpp gives none. The table
    // holds biClrUsed entries when that is set and the full count otherwise.
    for (const Case c : {Case{8, 0, 256}, Case{4, 0, 16}, Case{8, 20, 20}, Case{24, 0, 0}}) {
        int count = -1;
        const Palette palette = CreatePaletteFromBitmapInfo(
            infoDib(1, 1, c.bits, c.used, grey(c.used ? c.used : c.colors)), &count);
        EXPECT_EQ(count, c.colors) << c.bits;
        EXPECT_EQ(palette.size(), c.colors);
    }
    Palette palette;
    // An unknown resource gives a null image. The texture comes back at 620 x 240 and fills the
    // palette with 256 entries.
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
        // Drawn at x 1 with the COLORREF 0xC0C0C0, which is (192, 192, 192). The grey pixel lands
        // on x 1 and is skipped, leaving (1, 2, 3) there, and the other pixel lands on x 2.
        bitmap.DrawTransparent(painter, 1, 0, 0xC0C0C0);
    }
    EXPECT_EQ(target.pixel(0, 0), qRgb(1, 2, 3));
    EXPECT_EQ(target.pixel(1, 0), qRgb(1, 2, 3));
    EXPECT_EQ(target.pixel(2, 0), qRgb(10, 20, 30));
}

TEST(FrameBitmaps, ABitmapStaticWithoutItsPicturePaintsNothing)
{
    QWidget parent;
    // The parent fills itself with (1, 2, 3), so a static that paints nothing leaves that colour
    // showing.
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
    // After a successful load, the point shows the texture's own pixel at the same coordinates,
    // copied one to one from the top left.
    EXPECT_EQ(grabOf(parent).pixel(20, 20), LoadDibResource(IDB_TEXTURE_RISING)->image().pixel(20, 20));
}
