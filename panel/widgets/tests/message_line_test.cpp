// The message line: sequences of messages, clicks, selections and timer ends against what shows; handles of
// permanent messages that notices do not shift; help through the UI services; the font made once; a text
// wider than the line shows its start and the whole in the tool tip.
#include "panel/widgets/message_line.h"
#include "panel/widgets/tests/slider_events.h"
#include "testing/manual_scheduler.h"
#include "testing/recording_ui_services.h"

#include <QHelpEvent>
#include <QToolTip>
#include <gtest/gtest.h>

#include <functional>

using namespace fixtures;

namespace {

// The colour for permanent messages; kYellow is for notices and timed messages.
constexpr COLORREF kCyan = makeColorRef(107, 214, 214);
constexpr COLORREF kYellow = makeColorRef(255, 255, 0);

// The scheduler and UI services scopes are built before line and outlive it. The line's timers
// then run on the manual clock, and its help calls and quit land in the recording services.
struct LineFixture {
    ManualScheduler clock;
    ScopedScheduler scope{clock};
    RecordingUiServices services;
    ScopedUiServices servicesScope{services};
    CMultiLineTextCtrl line;

    LineFixture() { line.resize(300, 24); }
    int add(const char* text) { return line.AddMessage(QString::fromLatin1(text), kCyan); }
    void notice(const char* text) { line.ShowMessage(QString::fromLatin1(text), kYellow); }
    void timed(const char* text, UINT ms = 3000)
    {
        line.ShowTimedMessage(QString::fromLatin1(text), ms, kYellow);
    }
    void click() { press(line, {10, 10}); }
    QString shown() const { return line.shownText().value_or(QStringLiteral("<none>")); }
};

} // namespace

TEST(MessageLineSequence, WhatShowsAfterEachScript)
{
    // Each case runs its script on a fresh fixture. It then checks the shown text, the selected
    // handle and the message count, where the count includes a showing timed message or notice.
    struct Case {
        const char* name;
        std::function<void(LineFixture&)> script;
        const char* shown;
        int selected;
        int count;
    };
    const Case cases[] = {
        {"a permanent message is not shown by adding it", [](LineFixture& f) { f.add("P0"); }, "<none>", -1,
         1},
        {"a timed message over a permanent one",
         [](LineFixture& f) {
             f.add("P0");
             f.line.SelectMessage(0);
             f.timed("T");
         },
         "T", 0, 2},
        {"it stays until just before its time",
         [](LineFixture& f) {
             f.add("P0");
             f.line.SelectMessage(0);
             f.timed("T");
             f.clock.advance(2999);
         },
         "T", 0, 2},
        {"after 3000 ms the permanent message returns",
         [](LineFixture& f) {
             f.add("P0");
             f.line.SelectMessage(0);
             f.timed("T");
             f.clock.advance(3000);
         },
         "P0", 0, 1},
        {"a second timed message ends the first at once",
         [](LineFixture& f) {
             f.add("P0");
             f.line.SelectMessage(0);
             f.timed("T1");
             f.timed("T2", 1000);
         },
         "T2", 0, 2},
        {"after the second the permanent message returns",
         [](LineFixture& f) {
             f.add("P0");
             f.line.SelectMessage(0);
             f.timed("T1");
             f.timed("T2", 1000);
             f.clock.advance(1000);
         },
         "P0", 0, 1},
        {"ShowMessage removes earlier notices and timed messages",
         [](LineFixture& f) {
             f.add("P0");
             f.notice("N1");
             f.timed("T");
             f.notice("N2");
         },
         "N2", -1, 2},
        {"a click on a notice removes it and what showed before returns",
         [](LineFixture& f) {
             f.add("P0");
             f.line.SelectMessage(0);
             f.notice("N");
             f.click();
         },
         "P0", 0, 1},
        {"a click on a timed message removes it at once",
         [](LineFixture& f) {
             f.add("P0");
             f.line.SelectMessage(0);
             f.timed("T");
             f.click();
             // Advancing past the old 3000 ms must change nothing more, because the click already
             // removed the message.
             f.clock.advance(5000);
         },
         "P0", 0, 1},
        {"a click on a permanent message shows the next, selected",
         [](LineFixture& f) {
             f.add("P0");
             f.add("P1");
             f.line.SelectMessage(0);
             f.click();
         },
         "P1", 1, 2},
        {"clicks wrap to the first message",
         [](LineFixture& f) {
             f.add("P0");
             f.add("P1");
             f.line.SelectMessage(1);
             f.click();
         },
         "P0", 0, 2},
        {"SelectMessage during a timed message keeps it on screen",
         [](LineFixture& f) {
             f.add("P0");
             f.add("P1");
             f.line.SelectMessage(0);
             f.timed("T");
             f.line.SelectMessage(1);
         },
         "T", 1, 3},
        {"... and shows the selected message when its time ends",
         [](LineFixture& f) {
             f.add("P0");
             f.add("P1");
             f.line.SelectMessage(0);
             f.timed("T");
             f.line.SelectMessage(1);
             f.clock.advance(3000);
         },
         "P1", 1, 2},
        {"an invalid selection shows the first message when nothing shows",
         [](LineFixture& f) {
             f.add("P0");
             f.add("P1");
             f.line.SelectMessage(7);
         },
         "P0", 0, 2},
        {"an invalid selection leaves a shown message alone",
         [](LineFixture& f) {
             f.add("P0");
             f.add("P1");
             f.line.SelectMessage(1);
             f.line.SelectMessage(-1);
         },
         "P1", 1, 2},
        {"an invalid selection of an empty line shows nothing",
         [](LineFixture& f) { f.line.SelectMessage(0); }, "<none>", -1, 0},
        {"RemoveAllMessages empties the line and stops the timer",
         [](LineFixture& f) {
             f.add("P0");
             f.line.SelectMessage(0);
             f.timed("T");
             f.line.RemoveAllMessages();
             f.clock.advance(3000);
         },
         "<none>", -1, 0},
        {"RemoveNotices brings back what showed before the notice",
         [](LineFixture& f) {
             f.add("P0");
             f.line.SelectMessage(0);
             f.notice("N");
             f.line.RemoveNotices();
         },
         "P0", 0, 1},
        {"RemoveNotices under a timed message leaves it on screen, the notice gone when it ends",
         [](LineFixture& f) {
             f.add("P0");
             f.line.SelectMessage(0);
             f.notice("N");
             f.timed("T");
             f.line.RemoveNotices();
             // After the timed message ends, the view falls back past the removed notice to P0.
             f.clock.advance(3000);
         },
         "P0", 0, 1},
        {"AddMessage finishes a timed message first",
         [](LineFixture& f) {
             f.add("P0");
             f.line.SelectMessage(0);
             f.timed("T");
             f.add("P1");
         },
         "P0", 0, 2},
    };
    for (const Case& c : cases) {
        LineFixture f;
        c.script(f);
        EXPECT_EQ(f.shown(), QString::fromLatin1(c.shown)) << c.name;
        EXPECT_EQ(f.line.GetSelectedMessage(), c.selected) << c.name;
        // The count includes showing timed messages and notices.
        EXPECT_EQ(f.line.messageCount(), c.count) << c.name;
    }
}

TEST(MessageLineHandles, PermanentMessagesKeepTheirHandlesAcrossNotices)
{
    LineFixture f;
    EXPECT_FALSE(f.line.SetMessageText(0, QStringLiteral("x"))) << "no message 0 in an empty line";
    // A timed message and a notice exist before any permanent message, yet neither takes a handle.
    f.line.ShowTimedMessage(QStringLiteral("Buffering"), 1000, kYellow);
    f.notice("Connection lost");
    EXPECT_FALSE(f.line.SetMessageText(0, QStringLiteral("Selected Audio: 0:10:00")))
        << "the notice before the first range message is no message 0";
    // Handles number only the permanent messages, so the first one added is 0 despite the notice.
    EXPECT_EQ(f.add("Selected Audio: 0:10:00"), 0);
    EXPECT_EQ(f.add("Selected Audio: 0:10:00 1.2 MB"), 1);
    // Updating a permanent message's text while a notice shows changes what shows only once the
    // notice is gone.
    EXPECT_TRUE(f.line.SetMessageText(0, QStringLiteral("Selected Audio: 0:20:00")));
    EXPECT_EQ(f.shown(), QStringLiteral("Connection lost")) << "the notice keeps its text";
    EXPECT_FALSE(f.line.SetMessageText(2, QStringLiteral("x")));
    EXPECT_FALSE(f.line.SetMessageText(-1, QStringLiteral("x")));
    f.line.SelectMessage(1);
    // The click removes the notice and shows the selected message 1.
    f.click();
    EXPECT_EQ(f.shown(), QStringLiteral("Selected Audio: 0:10:00 1.2 MB"));
    EXPECT_EQ(f.line.GetSelectedMessage(), 1) << "the saved field keeps its meaning: 1 is the size";
    // The next click moves on and wraps to message 0, which shows its updated text.
    f.click();
    EXPECT_EQ(f.shown(), QStringLiteral("Selected Audio: 0:20:00"));
    f.line.RemoveAllMessages();
    EXPECT_EQ(f.add("again"), 0) << "handles count again from an empty line";
}

TEST(MessageLineHelp, TheShownMessagesHelpAndTheQuitOnDestroy)
{
    LineFixture f;
    EXPECT_FALSE(f.line.OpenHelp()) << "nothing shown";
    // The notice carries a help file and context id. OpenHelp passes both to the UI services.
    f.line.ShowMessage(QStringLiteral("Not found"), kYellow, QStringLiteral("/opt/help/Playback.hlp"), 40962);
    f.line.OpenHelp();
    ASSERT_EQ(f.services.helpCalls().size(), 1u);
    EXPECT_EQ(f.services.helpCalls()[0].helpFile, QStringLiteral("/opt/help/Playback.hlp"));
    EXPECT_EQ(f.services.helpCalls()[0].contextId, 40962u);
    f.line.ShowMessage(QStringLiteral("No help"), kYellow);
    EXPECT_FALSE(f.line.OpenHelp());
    EXPECT_EQ(f.services.helpCalls().size(), 1u);
    {
        // The fixture's own line is still alive here, so the single quit comes from this line's
        // destruction.
        CMultiLineTextCtrl destroyed;
    }
    EXPECT_EQ(f.services.helpQuits(), 1);
}

TEST(MessageLineDraw, TheFontIsMadeAtTheFirstPaintAndKept)
{
    LineFixture f;
    f.line.SetMargins({3, 3, 3, 3});
    f.line.AddMessage(QStringLiteral("Location"), kCyan);
    f.line.SelectMessage(0);
    // No font exists until the first paint.
    EXPECT_FALSE(f.line.messageFont());
    f.line.grab();
    ASSERT_TRUE(f.line.messageFont());
    // Height 24 less margins 3 and 3 leaves 18, the pixel size the first paint chose.
    EXPECT_EQ(f.line.messageFont()->pixelSize(), 18);
    f.line.resize(300, 40);
    f.line.grab();
    // At the new height of 40 the font is kept, not rebuilt, so its size stays 18.
    EXPECT_EQ(f.line.messageFont()->pixelSize(), 18);
}

// A text that fits is centred, with no tool tip; one wider than the line shows its start (drawn from the left
// edge, cut at the right) and the whole in the tool tip. The long text is marks at the top of the line, then
// underscores at its foot: its start shows when no ink reaches the foot left of the ellipsis.
TEST(MessageLineDraw, ATextWiderThanTheLineShowsItsStartAndTheWholeInTheToolTip)
{
    struct Case {
        const char* name;
        QString text;
        bool cut;
    };
    // The long text is 60 apostrophes, which ink near the top, and 60 underscores, which ink near
    // the foot.
    const Case cases[] = {
        {"fits", QStringLiteral("Selected Audio: 0:00:20"), false},
        {"too wide", QString(60, u'\'') + QString(60, u'_'), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LineFixture f;
        f.line.SetMargins({3, 3, 3, 3});
        f.line.ShowMessage(c.text, kYellow);
        const QImage face = f.line.grab().toImage();
        const QRect content = f.line.contentRect();
        // A column counts as inked if any pixel between top and bottom is lighter than grey 96.
        auto inked = [&](int x, int top, int bottom) {
            for (int y = top; y <= bottom; ++y)
                if (qGray(face.pixel(x, y)) > 96) return true;
            return false;
        };
        int first = -1, last = -1;
        for (int x = content.left(); x <= content.right(); ++x) {
            if (!inked(x, content.top(), content.bottom())) continue;
            if (first < 0) first = x;
            last = x;
        }
        ASSERT_GE(first, 0) << "nothing drawn";
        QToolTip::hideText();
        // Sends the tool-tip event directly, so the tip's text and visibility are set without a
        // hover.
        QHelpEvent help(QEvent::ToolTip, QPoint(10, 10), f.line.mapToGlobal(QPoint(10, 10)));
        QCoreApplication::sendEvent(&f.line, &help);
        if (!c.cut) {
            // The gaps left and right of the ink differ by at most 2 pixels.
            EXPECT_LE(std::abs((first - content.left()) - (content.right() - last)), 2) << "not centred";
            EXPECT_FALSE(f.line.cutText());
            EXPECT_FALSE(QToolTip::isVisible());
            continue;
        }
        EXPECT_LE(first, content.left() + 2) << "the start is not at the left edge";
        // The foot is the lowest quarter of the content. No ink there across the left two thirds
        // means only apostrophes show there, and the underscores are cut off.
        const int foot = content.top() + content.height() * 3 / 4;
        for (int x = content.left(); x < content.left() + content.width() * 2 / 3; ++x)
            ASSERT_FALSE(inked(x, foot, content.bottom())) << "the text's end shows at x " << x;
        EXPECT_EQ(f.line.cutText(), c.text);
        EXPECT_EQ(QToolTip::text(), c.text);
        QToolTip::hideText();
    }
}
