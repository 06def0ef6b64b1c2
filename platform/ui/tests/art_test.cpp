// The suite's committed pictures load as the widgets expect them: textures as 620 x 240 palette pictures
// whose colour table is the palette file's, with every drawn colour present exactly; level-light strips of
// 18-pixel cells on white; icons with alpha.
#include <QColor>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

const QString artDir = QStringLiteral(VYK_ART_DIR);

QString art(const char* name)
{
    return artDir + QLatin1Char('/') + QLatin1String(name);
}

// The palette file's entries (the LOGPALETTE stands 20 bytes in: version, count, then r, g, b, flags).
QList<QRgb> paletteEntries()
{
    QFile file(art("palette_158.pal"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray data = file.readAll();
    if (data.size() < 24 || !data.startsWith("RIFF") || data.mid(8, 8) != "PAL data") return {};
    const auto byte = [&](qsizetype i) { return int(quint8(data[i])); };
    const int count = byte(22) | byte(23) << 8;
    if ((byte(20) | byte(21) << 8) != 0x300 || data.size() < 24 + 4 * count) return {};
    QList<QRgb> entries;
    for (int i = 0; i < count; ++i)
        entries.push_back(qRgb(byte(24 + 4 * i), byte(25 + 4 * i), byte(26 + 4 * i)));
    return entries;
}

TEST(Art, ThePaletteStartsWithTheStaticColoursAndHoldsEveryDrawnColour)
{
    const QList<QRgb> palette = paletteEntries();
    ASSERT_EQ(palette.size(), 256);
    EXPECT_EQ(palette[0], qRgb(0, 0, 0));
    EXPECT_EQ(palette[9], qRgb(166, 202, 240));
    // Bevel slots as COLORREFs (0x636BA5 is 165, 107, 99) and colours given as red, green, blue.
    for (QRgb drawn : {qRgb(165, 107, 99), qRgb(130, 94, 99), qRgb(24, 241, 240), qRgb(0, 82, 74),
                       qRgb(102, 228, 214), qRgb(107, 214, 214), qRgb(4, 56, 43), qRgb(110, 204, 209)})
        EXPECT_EQ(palette.count(drawn), 1) << std::hex << drawn;
}

TEST(Art, TexturesArePalettePicturesOverThePaletteFile)
{
    const QList<QRgb> palette = paletteEntries();
    for (const char* name : {"texture_2001.bmp", "texture_2002.bmp"}) {
        SCOPED_TRACE(name);
        const QImage texture(art(name));
        ASSERT_FALSE(texture.isNull());
        EXPECT_EQ(texture.size(), QSize(620, 240));
        EXPECT_EQ(texture.format(), QImage::Format_Indexed8);
        EXPECT_EQ(texture.colorTable(), palette);
    }
    // Pixels along the grain are alike: it falls to the right in the first picture and rises in the second.
    const auto changeAlong = [](const QImage& image, int dx) {
        long sum = 0;
        for (int i = 0; i < 150; ++i)
            sum += std::abs(image.pixelIndex(300 + dx * i, 20 + i) -
                            image.pixelIndex(300 + dx * (i + 1), 21 + i));
        return sum;
    };
    const QImage falling(art("texture_2001.bmp"));
    const QImage rising(art("texture_2002.bmp"));
    EXPECT_LT(3 * changeAlong(falling, 1), 2 * changeAlong(falling, -1));
    EXPECT_LT(3 * changeAlong(rising, -1), 2 * changeAlong(rising, 1));
}

TEST(Art, LevelLightStripsAreEighteenPixelCellsOnWhite)
{
    struct Case {
        const char* name;
        int cells;
    };
    for (const Case& c : {Case{"led_218.bmp", 4}, Case{"led_230.bmp", 10}, Case{"led_231.bmp", 10},
                          Case{"led_232.bmp", 10}, Case{"led_233.bmp", 10}}) {
        SCOPED_TRACE(c.name);
        const QImage strip(art(c.name));
        ASSERT_EQ(strip.size(), QSize(18 * c.cells, 18));
        for (int cell = 0; cell < c.cells; ++cell) {
            EXPECT_EQ(strip.pixel(cell * 18, 0), qRgb(255, 255, 255));
            EXPECT_NE(strip.pixel(cell * 18 + 9, 13), qRgb(255, 255, 255));
        }
    }
    // Off is red and on is green: cells 2 * step and 2 * step + 1 of a fully lit step.
    const QImage brightening(art("led_233.bmp"));
    const QColor off = brightening.pixelColor(8 * 18 + 11, 11);
    const QColor on = brightening.pixelColor(9 * 18 + 11, 11);
    EXPECT_GT(off.red(), off.green());
    EXPECT_GT(on.green(), on.red());
}

TEST(Art, IconsHaveAlpha)
{
    for (int id = 2004; id <= 2010; ++id) {
        SCOPED_TRACE(id);
        const QImage icon(artDir + QStringLiteral("/icon_%1.png").arg(id));
        ASSERT_EQ(icon.size(), QSize(16, 16));
        EXPECT_TRUE(icon.hasAlphaChannel());
        EXPECT_EQ(qAlpha(icon.pixel(0, 15)), 0);
        EXPECT_EQ(qAlpha(icon.pixel(8, 8)) > 0, id != 2004 && id != 2010)
            << "the open and normal-view glyphs are hollow in the middle";
    }
}

} // namespace
