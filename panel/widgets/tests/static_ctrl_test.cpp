// The text display: text shown as written, the click-swap to the alternate text and back (its saved text),
// the click report, the margin and the end ellipsis.
#include "panel/widgets/static_ctrl.h"
#include "panel/widgets/tests/dib_fixtures.h"
#include "panel/widgets/tests/slider_events.h"
#include "testing/manual_scheduler.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace fixtures;

namespace {

// The colour of the normal text and of the alternate text, as the swap cases expect them.
constexpr QRgb kNormal = qRgb(107, 200, 214);
constexpr QRgb kYellowRgb = qRgb(255, 255, 0);

struct StaticFixture {
    ManualScheduler clock;
    ScopedScheduler scope{clock};
    CStaticCtrl line;

    explicit StaticFixture(const QString& alternate = QStringLiteral("ALT"), bool clickSwap = true)
    {
        line.resize(200, 24);
        line.SetAlternateText(alternate);
        // Click-swap is on unless a case turns it off.
        line.SetBackground(nullptr, nullptr, clickSwap, true);
    }
    // A press only: the swap and the click report need no release.
    void click() { press(line, {10, 10}); }
};

} // namespace

TEST(StaticText, AnAmpersandIsShownAsWrittenBeforeAndAfterASwap)
{
    StaticFixture f;
    f.line.SetText(QStringLiteral("A&B"));
    // The ampersand is kept as written and not taken as a shortcut marker.
    EXPECT_EQ(f.line.text(), QStringLiteral("A&B"));
    f.click();
    EXPECT_EQ(f.line.text(), QStringLiteral("ALT"));
    // kSwapMs brings the saved text back, with the ampersand still intact.
    f.clock.advance(CStaticCtrl::kSwapMs);
    EXPECT_EQ(f.line.text(), QStringLiteral("A&B"));
}

TEST(StaticSwap, SequencesOfClicksTextsAndTheTimer)
{
    struct Step {
        enum Kind { Click, Advance, SetText } kind;
        int ms = 0;
        QString text = {};
    };
    struct Case {
        const char* name;
        QString alternate;
        bool clickSwap;
        std::vector<Step> steps;
        QString text;
        QRgb color;
        bool alternateShown;
    };
    // The text every case sets before its steps, and the one a swap saves and restores.
    const QString original = QStringLiteral("Location 1");
    // Steps run in order. The second click at 1000 ms must not save "ALT" as the text to restore.
    // An owner's SetText during a swap ends it, so a later click saves "Location 2" and the timer
    // brings that text back.
    const Case cases[] = {
        {"the alternate shows in yellow",
         QStringLiteral("ALT"),
         true,
         {{Step::Click}},
         QStringLiteral("ALT"),
         kYellowRgb,
         true},
        {"it stays until just before 3000 ms",
         QStringLiteral("ALT"),
         true,
         {{Step::Click}, {Step::Advance, 2999}},
         QStringLiteral("ALT"),
         kYellowRgb,
         true},
        {"after 3000 ms the text returns in its colour",
         QStringLiteral("ALT"),
         true,
         {{Step::Click}, {Step::Advance, 3000}},
         original,
         kNormal,
         false},
        {"a second click keeps the first saved text",
         QStringLiteral("ALT"),
         true,
         {{Step::Click}, {Step::Advance, 1000}, {Step::Click}, {Step::Advance, 3000}},
         original,
         kNormal,
         false},
        {"the owner's text during a swap is not replaced by the old one",
         QStringLiteral("ALT"),
         true,
         {{Step::Click},
          {Step::SetText, 0, QStringLiteral("Location 2")},
          {Step::Click},
          {Step::Advance, 3000}},
         QStringLiteral("Location 2"),
         kNormal,
         false},
        {"the owner's text ends the swap at once",
         QStringLiteral("ALT"),
         true,
         {{Step::Click}, {Step::SetText, 0, QStringLiteral("Location 2")}, {Step::Advance, 3000}},
         QStringLiteral("Location 2"),
         kNormal,
         false},
        {"no alternate: a click leaves the line alone",
         QString(),
         true,
         {{Step::Click}},
         original,
         kNormal,
         false},
        {"click-swap off: a click leaves the line alone",
         QStringLiteral("ALT"),
         false,
         {{Step::Click}},
         original,
         kNormal,
         false},
    };
    for (const Case& c : cases) {
        StaticFixture f(c.alternate, c.clickSwap);
        f.line.SetText(original);
        for (const Step& step : c.steps) {
            if (step.kind == Step::Click) f.click();
            if (step.kind == Step::Advance) f.clock.advance(step.ms);
            if (step.kind == Step::SetText) f.line.SetText(step.text);
        }
        EXPECT_EQ(f.line.text(), c.text) << c.name;
        EXPECT_EQ(f.line.textColor(), c.color) << c.name;
        EXPECT_EQ(f.line.showsAlternate(), c.alternateShown) << c.name;
        // Exactly one timer runs while the alternate shows and none otherwise, so every way back
        // to the normal text also stops the timer.
        EXPECT_EQ(f.clock.activeTimerCount(), c.alternateShown ? 1 : 0) << c.name;
    }
}

TEST(StaticClick, EveryPressIsReported)
{
    // No alternate text, so presses are only reported and never swap the line.
    StaticFixture f{QString()};
    QSignalSpy clicked(&f.line, &CStaticCtrl::clicked);
    f.click();
    f.click();
    QMouseEvent right(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&f.line, &right);
    // The two left presses count and the right press does not.
    EXPECT_EQ(clicked.count(), 2);
}

TEST(StaticLayout, MarginFontAndEllipsis)
{
    CStaticCtrl line;
    EXPECT_EQ(line.GetMargin(), 3);
    // A negative margin is returned but not stored, so the margin stays 3. Zero is accepted.
    EXPECT_EQ(line.SetMargin(-1), -1);
    EXPECT_EQ(line.GetMargin(), 3) << "a negative margin leaves it";
    EXPECT_EQ(line.SetMargin(0), 0);
    EXPECT_EQ(line.GetMargin(), 0);
    line.SetMargin(4);
    line.resize(120, 28);
    line.SetBackground(nullptr, nullptr, false, false);
    // 28 pixels of height less 4 of margin at top and bottom leaves 20.
    EXPECT_EQ(line.textFont().pixelSize(), 20) << "the height within the margins";
    EXPECT_TRUE(line.textFont().bold());

    line.SetText(QStringLiteral("A rather long location and date that does not fit"));
    // The ellipsis is off until SetEndEllipsis(true), so the long text comes back whole even at
    // 100 pixels.
    EXPECT_EQ(line.shownText(100), line.text()) << "no ellipsis at construction";
    line.SetEndEllipsis(true);
    const QString shown = line.shownText(100);
    // The shortened text ends in the ellipsis character and fits in the 100 pixels.
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_LE(QFontMetrics(line.textFont()).horizontalAdvance(shown), 100);
}

TEST(StaticDraw, TheBorderIsThePictureAndTheFieldIsBlack)
{
    const Palette* palette = &panelPalette();
    const DibHandle texture = LoadDibResource(IDB_TEXTURE_FALLING);
    QWidget parent;
    CStaticCtrl line(&parent);
    line.setGeometry(30, 40, 200, 24);
    line.SetBackground(texture, palette, false, false);
    const QImage image = grabOf(line);
    // The line sits at (30, 40) in its parent, yet its border shows the picture at (1, 1) and not
    // at an offset position.
    EXPECT_EQ(image.pixel(1, 1), texture->image().pixel(1, 1)) << "the picture at the line's own coordinates";
    EXPECT_EQ(image.pixel(3, 3), paletteColor(0x000000, palette));
}
