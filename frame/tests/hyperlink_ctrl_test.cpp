// The hyperlink control: its colours, its size around its text, the keys and clicks that follow it, and how
// its parent hears of the opening, on the UI thread or from a worker that may outlive the parent.
#include "frame/about/hyperlink_ctrl.h"
#include "platform/shell/url_opener.h"
#include "testing/test_bounds.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace {

using platform::shell::SHELL_OPEN_FAILURE_MAX;

// Opens nothing: records the addresses; with a gate, each opening waits until the test lets it go.
class FakeOpener final : public platform::shell::UrlOpener {
public:
    // With the gate on, the calling worker blocks here before recording, until the test releases a
    // permit.
    bool open(const QUrl& url) override
    {
        if (gated) gate.acquire();
        std::lock_guard lock(mutex);
        opened.push_back(url.toString());
        // `starts` decides what the opening reports; false makes it a failure.
        return starts;
    }
    // The list is copied under the lock, because workers append to it from other threads.
    std::vector<QString> openedAddresses()
    {
        std::lock_guard lock(mutex);
        return opened;
    }
    bool starts = true;
    bool gated = false;
    QSemaphore gate;

private:
    std::mutex mutex;
    std::vector<QString> opened;
};

// A parent that keeps the notifications it gets.
class NotifiedParent final : public QWidget {
public:
    std::vector<int> results;

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == HyperlinkNotifyEvent::EventType) {
            results.push_back(static_cast<HyperlinkNotifyEvent*>(event)->result());
            // The notification is consumed here so that QWidget does not handle it as well.
            return true;
        }
        return QWidget::event(event);
    }
};

class HyperlinkTest : public ::testing::Test {
protected:
    // The fake opener replaces the process-wide one for each test. TearDown puts the previous one
    // back.
    void SetUp() override { m_previous = platform::shell::setUrlOpener(&opener); }
    void TearDown() override
    {
        // Releasing 100 permits frees any worker still held at the gate. Waiting for the pool then
        // ensures no worker calls the opener after it is replaced.
        opener.gate.release(100);
        QThreadPool::globalInstance()->waitForDone();
        // Posted results are delivered while `parent` still exists.
        QCoreApplication::processEvents();
        platform::shell::setUrlOpener(m_previous);
    }
    CHyperLink* makeLink(bool worker, const QString& text)
    {
        auto* link = new CHyperLink(worker, &parent);
        link->setGeometry(20, 10, 300, 30);
        link->setText(text);
        // Subclass runs after the geometry and text are set, because it sizes the control to its
        // text and takes the text as the address when none is set.
        link->Subclass();
        return link;
    }
    static void runEventsUntil(const std::function<bool()>& done)
    {
        QDeadlineTimer deadline(test_bounds::kGenerousMs);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    FakeOpener opener;
    NotifiedParent parent;

private:
    platform::shell::UrlOpener* m_previous = nullptr;
};

// Hover wins, but only with HLINK_HOVER_COLOR; focus comes next unless HLINK_NO_FOCUS_COLOR is
// set; visited comes last. For example, the last row is focused with focus colouring off and not
// visited, so it gets the plain colour.
TEST(HyperlinkColour, HoverThenFocusThenVisited)
{
    struct Case {
        unsigned flags;
        bool hovering, focused, visited;
        QColor expected;
    };
    const Case cases[] = {
        {HLINK_DEFAULT_FLAGS, false, false, false, HyperlinkColour},
        {HLINK_DEFAULT_FLAGS, false, false, true, HyperlinkVisitedColour},
        {HLINK_DEFAULT_FLAGS, true, false, false, HyperlinkColour}, // hovering without the hover flag
        {HLINK_HOVER_COLOR, true, true, true, HyperlinkHoverColour},
        {HLINK_DEFAULT_FLAGS, false, true, true, HyperlinkFocusColour},
        {HLINK_NO_FOCUS_COLOR, false, true, true, HyperlinkVisitedColour},
        {HLINK_NO_FOCUS_COLOR | HLINK_HOVER_COLOR, false, true, false, HyperlinkColour},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HyperlinkTextColour(c.flags, c.hovering, c.focused, c.visited), c.expected)
            << std::hex << c.flags << c.hovering << c.focused << c.visited;
}

TEST_F(HyperlinkTest, ALabelWithoutAddressLinksItsTextAndShowsItAsTooltip)
{
    CHyperLink* link = makeLink(false, QStringLiteral("https://www.example.com/a"));
    EXPECT_EQ(link->URL(), QStringLiteral("https://www.example.com/a"));
    EXPECT_EQ(link->toolTip(), link->URL());
    EXPECT_TRUE(link->font().underline());
    EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(link->palette().color(QPalette::WindowText), HyperlinkColour);

    auto* empty = new CHyperLink(false, &parent);
    // With no text but an address, Subclass shows the address as the text.
    empty->SetURL(QStringLiteral("https://example.org/"));
    empty->Subclass();
    EXPECT_EQ(empty->text(), QStringLiteral("https://example.org/"));
}

TEST_F(HyperlinkTest, ResizingToTheTextKeepsTheAlignmentsAnchor)
{
    struct Case {
        const char* name;
        Qt::Alignment alignment;
        bool keepsLeft, keepsCentreX, keepsRight, keepsCentreY;
    };
    const Case cases[] = {
        {"left, top", Qt::AlignLeft | Qt::AlignTop, true, false, false, false},
        {"centred", Qt::AlignHCenter | Qt::AlignTop, false, true, false, false},
        {"right", Qt::AlignRight | Qt::AlignTop, false, false, true, false},
        {"vertically centred", Qt::AlignLeft | Qt::AlignVCenter, true, false, false, true},
    };
    // Subclass shrinks the control to the text's exact width and height and keeps the anchor its
    // alignment names. For example, centring keeps the centre x of QRect(40, 20, 300, 60), which
    // is 189, within a pixel.
    for (const Case& c : cases) {
        auto* link = new CHyperLink(false, &parent);
        const QRect before(40, 20, 300, 60);
        link->setGeometry(before);
        link->setAlignment(c.alignment);
        link->setText(QStringLiteral("abc"));
        link->Subclass();
        const QRect after = link->geometry();
        EXPECT_EQ(after.width(), QFontMetrics(link->font()).horizontalAdvance(QStringLiteral("abc")))
            << c.name;
        EXPECT_EQ(after.height(), QFontMetrics(link->font()).height()) << c.name;
        if (c.keepsLeft) {
            EXPECT_EQ(after.left(), before.left()) << c.name;
        }
        if (c.keepsCentreX) {
            EXPECT_NEAR(after.center().x(), before.center().x(), 1) << c.name;
        }
        if (c.keepsRight) {
            EXPECT_EQ(after.right(), before.right()) << c.name;
        }
        if (c.keepsCentreY) {
            EXPECT_NEAR(after.center().y(), before.center().y(), 1) << c.name;
        } else {
            EXPECT_EQ(after.top(), before.top()) << c.name;
        }
        delete link;
    }
    auto* fixed = new CHyperLink(false, &parent);
    // With HLINK_UNDERLINE as the only flag, the geometry is left as given.
    fixed->SetFlags(HLINK_UNDERLINE);
    fixed->setGeometry(5, 5, 300, 60);
    fixed->setText(QStringLiteral("abc"));
    fixed->Subclass();
    EXPECT_EQ(fixed->geometry(), QRect(5, 5, 300, 60));
}

TEST_F(HyperlinkTest, TheSpaceBarFollowsTheLinkAndOtherKeysDoNot)
{
    CHyperLink* link = makeLink(false, QStringLiteral("https://www.example.com/"));
    QTest::keyClick(link, Qt::Key_A);
    // Neither A nor Return follows the link, but Space does. With no worker, the parent hears of
    // it at once.
    QTest::keyClick(link, Qt::Key_Return);
    EXPECT_TRUE(opener.openedAddresses().empty());
    QTest::keyClick(link, Qt::Key_Space);
    ASSERT_EQ(opener.openedAddresses().size(), 1u);
    EXPECT_EQ(parent.results.size(), 1u);
}

TEST_F(HyperlinkTest, AClickFollowsOnReleaseAndMarksTheLinkVisited)
{
    CHyperLink* link = makeLink(false, QStringLiteral("https://www.example.com/"));
    // A press only takes focus; the link is followed on release.
    QTest::mousePress(link, Qt::LeftButton);
    EXPECT_TRUE(opener.openedAddresses().empty());
    EXPECT_TRUE(link->Focused());
    QTest::mouseRelease(link, Qt::LeftButton);
    ASSERT_EQ(parent.results.size(), 1u);
    // A result above SHELL_OPEN_FAILURE_MAX marks a successful opening.
    EXPECT_GT(parent.results[0], SHELL_OPEN_FAILURE_MAX);
    EXPECT_TRUE(link->Visited());

    CHyperLink* onPress = makeLink(false, QStringLiteral("https://www.example.com/b"));
    // With HLINK_FOLLOW_ON_PRESS the press follows the link, and the release adds no second
    // notification.
    onPress->SetFlags(HLINK_DEFAULT_FLAGS | HLINK_FOLLOW_ON_PRESS);
    QTest::mousePress(onPress, Qt::LeftButton);
    EXPECT_EQ(parent.results.size(), 2u);
    QTest::mouseRelease(onPress, Qt::LeftButton);
    EXPECT_EQ(parent.results.size(), 2u);
}

TEST_F(HyperlinkTest, AFailedOpeningTellsTheParentThirtyTwoOrLessAndIsNotVisited)
{
    // For a mail address and a web address alike, a failed opening reports at most
    // SHELL_OPEN_FAILURE_MAX and leaves the link unvisited.
    for (const char* address : {"mailto:support@example.com", "https://www.example.com/"}) {
        parent.results.clear();
        opener.starts = false;
        CHyperLink* link = makeLink(false, QString::fromLatin1(address));
        link->FollowLink();
        ASSERT_EQ(parent.results.size(), 1u) << address;
        EXPECT_LE(parent.results[0], SHELL_OPEN_FAILURE_MAX) << address;
        EXPECT_FALSE(link->Visited()) << address;
    }
}

TEST_F(HyperlinkTest, AWorkerPostsItsResultAndTheUiThreadMarksTheLink)
{
    CHyperLink* link = makeLink(true, QStringLiteral("https://www.example.com/"));
    // With a worker, FollowLink returns before the opening. The result arrives as a posted event,
    // so the test must run events before the parent has it.
    link->FollowLink();
    runEventsUntil([&] { return !parent.results.empty(); });
    ASSERT_EQ(parent.results.size(), 1u);
    EXPECT_GT(parent.results[0], SHELL_OPEN_FAILURE_MAX);
    EXPECT_TRUE(link->Visited());
}

TEST_F(HyperlinkTest, AParentClosedWhileTheWorkerOpensCrashesNothing)
{
    opener.gated = true;
    // The parent lives on the heap so it can be deleted while the opening is in progress; deleting
    // it also takes the link with it.
    auto* owner = new NotifiedParent;
    auto* link = new CHyperLink(true, owner);
    link->SetURL(QStringLiteral("https://www.example.com/"));
    link->Subclass();
    link->FollowLink(); // returns at once; the worker waits at the gate
    delete owner;       // the box closes while the browser starts
    opener.gate.release();
    // Waiting for the pool makes sure the worker has finished and posted its result before events
    // run.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents(); // the worker's result arrives for a control that is gone
    // The opening still took place exactly once, even though its control was gone before the
    // result arrived.
    EXPECT_EQ(opener.openedAddresses().size(), 1u);
}

} // namespace
