// The time display: its text in both clock modes and locales, border strips, repaints, fonts, text size and
// fitting the digits to a height.
#include "panel/widgets/tests/dib_fixtures.h"
#include "panel/widgets/time_ctrl.h"

#include <QFontMetrics>
#include <QLocale>
#include <QTest>

#include <algorithm>
#include <gtest/gtest.h>

using namespace fixtures;

namespace {

// A fixed date with zero milliseconds, so only the time of day differs between the cases.
SYSTEMTIME timeOfDay(int hour, int minute, int second)
{
    SYSTEMTIME time{};
    time.wYear = 2026;
    time.wMonth = 12;
    time.wDay = 14;
    time.wHour = WORD(hour);
    time.wMinute = WORD(minute);
    time.wSecond = WORD(second);
    return time;
}

class LocaleScope {
public:
    // m_saved is initialised before the body runs, so it holds the previous default locale and the
    // destructor restores it.
    explicit LocaleScope(const QLocale& locale) { QLocale::setDefault(locale); }
    ~LocaleScope() { QLocale::setDefault(m_saved); }

private:
    QLocale m_saved;
};

} // namespace

TEST(TimeText, ZeroTwentyFourHourAndLocaleTimes)
{
    const LocaleScope scope(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Case {
        const char* name;
        bool twentyFour;
        std::optional<SYSTEMTIME> time;
        QString text;
    };
    // A zero time shows dashes in 12-hour mode and zeros in 24-hour mode. In a 12-hour locale an
    // afternoon time starts with ' where a morning time starts with a space, and the single-digit
    // hour is padded with a space.
    const Case cases[] = {
        {"zero time", false, std::nullopt, QStringLiteral(" --:--:--")},
        {"zero time, 24 hours", true, std::nullopt, QStringLiteral(" 00:00:00")},
        {"24 hours", true, timeOfDay(14, 5, 9), QStringLiteral(" 14:05:09")},
        {"afternoon in a 12-hour locale", false, timeOfDay(14, 5, 9), QStringLiteral("' 2:05:09")},
        {"morning in a 12-hour locale, the hour blank-padded", false, timeOfDay(9, 5, 9),
         QStringLiteral("  9:05:09")},
    };
    for (const Case& c : cases) {
        CVykTimeCtrl display;
        display.Set24Hour(c.twentyFour);
        if (c.time) display.SetTime(*c.time);
        EXPECT_EQ(display.TimeText(), c.text) << c.name;
    }
    const LocaleScope german(QLocale(QLocale::German, QLocale::Germany));
    // No Set24Hour call, yet the German locale gives the 24-hour text.
    CVykTimeCtrl display;
    display.SetTime(timeOfDay(14, 5, 9));
    EXPECT_EQ(display.TimeText(), QStringLiteral(" 14:05:09"));
}

TEST(TimeText, TheFileTimeIsTheShownTime)
{
    CVykTimeCtrl display;
    // Both halves are zero until a time is set.
    EXPECT_EQ(display.GetFileTime().dwLowDateTime | display.GetFileTime().dwHighDateTime, 0u);
    display.SetTime(timeOfDay(14, 5, 9));
    EXPECT_NE(display.GetFileTime().dwHighDateTime, 0u);
}

TEST(BorderStrips, ASourceBeyondThePictureMovesLeftOrUpButNotBelowZero)
{
    const QSize picture(620, 240);
    struct Case {
        QRect strip;
        QRect source;
    };
    // The picture is 620x240. A 3-wide strip at x = 700 moves to 620 - 3 = 617, and a 3-high strip
    // at y = 300 moves to 237. A 700-wide strip would need x = -80, so it stays at 0. A strip
    // already inside the picture is unchanged.
    for (const Case c :
         {Case{QRect(0, 0, 3, 50), QRect(0, 0, 3, 50)}, Case{QRect(700, 0, 3, 50), QRect(617, 0, 3, 50)},
          Case{QRect(0, 300, 700, 3), QRect(0, 237, 700, 3)},
          Case{QRect(617, 0, 3, 50), QRect(617, 0, 3, 50)}})
        EXPECT_EQ(BorderStripSource(c.strip, picture), c.source);
}

TEST(TimeDisplayPaint, TheBorderShowsThePictureAtTheWidgetsOwnCoordinates)
{
    CVykTimeCtrl display;
    display.resize(120, 40);
    const DibHandle texture = LoadDibResource(IDB_TEXTURE_RISING);
    // With no palette given, the display makes its own palette from the picture.
    display.SetBackground(texture, nullptr);
    EXPECT_TRUE(display.ownsPalette()) << "a palette of its own from the picture's colour table";
    const QImage face = grabOf(display);
    // The border pixels equal the picture at the same coordinates of the widget.
    EXPECT_EQ(face.pixel(1, 20), texture->image().pixel(1, 20));
    EXPECT_EQ(face.pixel(118, 38), texture->image().pixel(118, 38));
    EXPECT_EQ(face.pixel(60, 3), qRgb(0, 0, 0)) << "filled black inside the border";
    display.SetBackground(texture, &panelPalette());
    EXPECT_FALSE(display.ownsPalette());
}

// Played positions come several times a second: the face is painted again only when the shown second changes.
TEST(TimeDisplayPaint, PlayedTimesRepaintOnlyWhenTheShownSecondChanges)
{
    QWidget parent;
    parent.resize(140, 60);
    auto* display = new CVykTimeCtrl(&parent);
    display->setGeometry(0, 0, 120, 40);
    display->SetTime(timeOfDay(10, 0, 1));
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    // Settling before counting keeps the first exposure's paints out of the count.
    settle();
    PaintCounter paints(*display);
    // Milliseconds within the same second leave the shown text unchanged, so nothing is painted.
    for (const WORD ms : {250, 500, 750}) {
        SYSTEMTIME time = timeOfDay(10, 0, 1);
        time.wMilliseconds = ms;
        display->SetTime(time);
        settle();
    }
    EXPECT_EQ(paints.count, 0);
    display->SetTime(timeOfDay(10, 0, 2));
    settle();
    EXPECT_EQ(paints.count, 1);
}

TEST(TimeDisplayFonts, SizeChangesRemakeTheFontsAndTheTextSizeComesFromTheBoldDigits)
{
    CVykTimeCtrl display;
    EXPECT_DOUBLE_EQ(display.captionFont().pointSizeF(), 12.0);
    // 120 gives the same 12-point caption as the default, so the fonts are kept.
    display.SetFontSize(120);
    EXPECT_DOUBLE_EQ(display.captionFont().pointSizeF(), 12.0) << "the same size keeps the fonts";
    display.SetFontSize(240);
    // At 240 the caption becomes 8 points while the bold digits take 24 points, a tenth of the
    // size.
    EXPECT_DOUBLE_EQ(display.captionFont().pointSizeF(), 8.0);
    EXPECT_DOUBLE_EQ(display.boldDigitFont().pointSizeF(), 24.0);
    EXPECT_TRUE(display.boldDigitFont().bold());
    const QFontMetrics metrics(display.boldDigitFont());
    // The width is that of " hh:mm:ss": one space, two colons and three digit pairs in the bold
    // digit font, and the height is that font's height.
    EXPECT_EQ(display.CalcTextSize(),
              QSize(metrics.horizontalAdvance(u' ') + 2 * metrics.horizontalAdvance(u':') +
                        3 * metrics.horizontalAdvance(QStringLiteral("00")),
                    metrics.height()));
    EXPECT_EQ(display.GetTextAscent(), metrics.ascent() + 1);
}

TEST(TimeDisplayFonts, FittingKeepsASizeThatFitsAndOtherwiseScalesByTheAscentUntilTheDigitsFit)
{
    CVykTimeCtrl probe;
    probe.SetFontSize(240);
    const int ascent = probe.GetTextAscent();
    struct Case {
        const char* name;
        int height;
    };
    // Heights at or above the ascent keep 240. Below it the size is first scaled by the ascent:
    // with an ascent of 30, a height of 20 gives 240 * 20 / 30 = 160. It is then reduced, no lower
    // than 1, until the digits fit.
    const Case cases[] = {
        {"room to spare", ascent + 10},
        {"exactly the ascent", ascent},
        {"one pixel short", ascent - 1},
        {"two thirds", ascent * 2 / 3},
        {"a sliver", 3},
        {"no room", 0},
    };
    for (const Case& c : cases) {
        CVykTimeCtrl display;
        display.FitFontSize(240, c.height);
        if (c.height >= ascent) {
            EXPECT_EQ(display.fontSize(), 240) << c.name;
            continue;
        }
        const int scaled = std::max(1, 240 * c.height / ascent);
        EXPECT_LE(display.fontSize(), scaled) << c.name;
        EXPECT_GE(display.fontSize(), 1) << c.name;
        // At size 1 the digits may still be taller than the height, so the fit is checked only
        // above it.
        if (display.fontSize() > 1) {
            EXPECT_LE(display.GetTextAscent(), c.height) << c.name;
        }
        CVykTimeCtrl atScaled;
        atScaled.SetFontSize(scaled);
        if (atScaled.GetTextAscent() <= c.height) {
            EXPECT_EQ(display.fontSize(), scaled) << c.name << ": the scaled size already fits";
        }
        // Fitting changes only the digits, and the caption stays at 8 points in every case.
        EXPECT_DOUBLE_EQ(display.captionFont().pointSizeF(), 8.0) << c.name;
    }
}
