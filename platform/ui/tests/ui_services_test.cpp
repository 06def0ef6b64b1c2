// The UI services: which help pages open, the default services' cursor and foreground hook, and the
// recording fake's scripted answers and nested loop.
#include "platform/ui/help_pages.h"
#include "platform/ui/ui_services.h"
#include "platform/ui/wait_cursor.h"
#include "testing/recording_ui_services.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMetaObject>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace platform::ui;

namespace {

TEST(HelpPages, OnlyTheSuitesHelpFilesOpenByTheirFileNamePart)
{
    struct Case {
        const char* helpFile;
        const char* page; // null: refused
    };
    // Page names are the base name lower-cased with .html. Folders, letter case and a suffix after
    // '>' are ignored. Unknown names, other extensions, an empty string, a bare folder, URLs and a
    // trailing newline are refused.
    const Case cases[] = {
        {"Playback.hlp", "playback.html"},
        {"PLAYBACK.HLP", "playback.html"},
        {"/opt/vyk/PropBags.hlp", "propbags.html"},
        {"C:\\Program Files\\VYK\\VykVelmContext.hlp", "vykvelmcontext.html"},
        {"/opt/vyk/Playback.hlp>second", "playback.html"},
        {"FTP.HLP", "ftp.html"},
        {"Other.hlp", nullptr},
        {"Playback.chm", nullptr},
        {"", nullptr},
        {"/opt/vyk/", nullptr},
        {"http://example.com/Playback.hlp", nullptr},
        {"file:///opt/vyk/Playback.hlp", nullptr},
        {"Playback.hlp\n", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.helpFile);
        const auto page = helpPageName(QString::fromLatin1(c.helpFile));
        if (c.page)
            EXPECT_EQ(page, QString::fromLatin1(c.page));
        else
            EXPECT_EQ(page, std::nullopt);
    }
}

TEST(HelpPages, TheUrlNamesThePageBesideTheProgramsAndTheContextAnchor)
{
    // The given file's folder is ignored; the page sits in help/ beside the program. The fragment
    // carries the context in decimal, where 0x20001 is 131073.
    const auto url = helpPageUrl(QStringLiteral("/somewhere/else/Playback.hlp"), 0x20001);
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->toLocalFile(),
              QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("help/playback.html")));
    EXPECT_EQ(url->fragment(), QStringLiteral("context-131073"));
    EXPECT_TRUE(QFileInfo::exists(url->toLocalFile())) << "the build puts the pages beside the programs";

    // Context 0 gives no fragment. The third argument replaces the help folder.
    EXPECT_FALSE(helpPageUrl(QStringLiteral("Playback.hlp"), 0)->hasFragment());
    EXPECT_EQ(helpPageUrl(QStringLiteral("Playback.hlp"), 7, QStringLiteral("/tmp/h"))->toLocalFile(),
              QStringLiteral("/tmp/h/playback.html"));
    EXPECT_EQ(helpPageUrl(QStringLiteral("evil.hlp"), 1), std::nullopt);
}

TEST(DefaultUiServices, RefuseHelpFilesThatAreNotOurs)
{
    // The default services refuse a URL, and any path whose file name is not a known help file.
    EXPECT_FALSE(uiServices().openHelp(QStringLiteral("http://example.com/x.hlp"), 1));
    EXPECT_FALSE(uiServices().openHelp(QStringLiteral("/etc/passwd"), 0));
}

// The viewer is the desktop's handler (xdg-open, here a stand-in that finds no browser): its failure comes
// after the page was handed over, and reaches the caller then.
TEST(DefaultUiServices, HelpWhoseViewerFindsNoBrowserIsReportedLater)
{
    QTemporaryDir tools;
    ASSERT_TRUE(tools.isValid());
    // This handler writes its first argument to a file beside itself and exits with 3. Putting its
    // folder first on PATH makes it the one found.
    QFile handler(tools.filePath(QStringLiteral("xdg-open")));
    ASSERT_TRUE(handler.open(QIODevice::WriteOnly));
    handler.write("#!/bin/sh\necho \"$1\" >\"$0.page\"\nexit 3\n");
    handler.close();
    ASSERT_TRUE(handler.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(tools.path()) + ':' + path);
    bool failed = false;
    // true means the handler was started. The callback comes later with shown false, after the
    // handler exits with its error.
    const bool started =
        uiServices().openHelp(QStringLiteral("FTP.HLP"), 131312, [&](bool shown) { failed = !shown; });
    // Polls events 20 ms at a time for at most 30 seconds until the callback reports the failure.
    QDeadlineTimer deadline(30000);
    while (started && !failed && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    // PATH is restored before any expectation, so a failed check cannot leave it changed.
    qputenv("PATH", path);
    EXPECT_TRUE(started);
    EXPECT_TRUE(failed);
    QFile page(handler.fileName() + QStringLiteral(".page"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    // The handler received a file URL for the page in defaultHelpFolder, with the context as its
    // anchor.
    const QUrl opened(QString::fromUtf8(page.readAll().trimmed()));
    EXPECT_EQ(opened.toLocalFile(), QDir(defaultHelpFolder()).filePath(QStringLiteral("ftp.html")));
    EXPECT_EQ(opened.fragment(), QStringLiteral("context-131312"));
}

// A box with a short text is wide enough for its caption beside a title bar's icon and three buttons: a
// window manager showed "Unable to start help." under "VY... elm".
TEST(DefaultUiServices, ABoxIsWideEnoughForItsCaption)
{
    const QString caption = QStringLiteral("VYK Velm");
    int width = 0;
    QFont titleFont;
    // Runs only once showMessage's modal loop is running. It measures the box and closes it so
    // showMessage can return.
    QTimer::singleShot(0, [&] {
        QWidget* box = QApplication::activeModalWidget();
        ASSERT_NE(box, nullptr);
        width = box->width();
        titleFont = box->font();
        box->close();
    });
    showMessage(QStringLiteral("Done."), caption, MessageButtons::Ok, MessageIcon::Information);
    // The caption is measured bold, and the box must fit it plus eight line heights for the icon
    // and the buttons.
    titleFont.setBold(true);
    const QFontMetrics title(titleFont);
    EXPECT_GE(width, title.horizontalAdvance(caption) + 8 * title.height());
}

TEST(DefaultUiServices, TheWaitCursorShowsWhileAnyScopeIsOpen)
{
    // Precondition: no override cursor is set when the test starts.
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    {
        WaitCursor outer;
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        {
            WaitCursor inner;
        }
        // Closing the inner scope leaves the cursor, because the outer scope is still open.
        EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// The cursor the user sees now: the wait cursor or none.
bool waitCursorShown()
{
    const QCursor* cursor = QGuiApplication::overrideCursor();
    // No override cursor, or one of another shape, counts as not shown.
    return cursor && cursor->shape() == Qt::WaitCursor;
}

// Runs a modal dialog (as exec does) and `whileShown` inside its loop; the dialog closes after it.
void runModalDialog(const std::function<void()>& whileShown)
{
    QDialog dialog;
    // With the dialog as context, this runs inside exec's loop after the dialog is up. accept ends
    // exec.
    QTimer::singleShot(0, &dialog, [&] {
        EXPECT_TRUE(dialog.isVisible() && dialog.isModal());
        whileShown();
        dialog.accept();
    });
    dialog.exec();
}

// Mended: a dialog run inside a wait's scope (an Open Audio frame, the system information) showed the busy
// cursor over the whole program until it closed. A modal window waits for the user: the waits begun before
// it show again when it goes, and one begun while it shows (its page at work) shows over it.
TEST(WaitCursor, GivesWayToAModalWindowThatWaitsForTheUser)
{
    struct Case {
        const char* name;
        // Receives the outer wait, so a case can end it while the dialog shows.
        std::function<void(std::optional<WaitCursor>& outer)> whileShown;
        bool shownInside;      // at the end of whileShown
        bool shownAfterClosed; // with the outer scope still open
    };
    // Built once for all cases, but installed only inside the last case's scope.
    RecordingUiServices recording;
    const Case cases[] = {
        {"the dialog waits for the user", [](auto&) {}, false, true},
        {"its page works",
         [](auto&) {
             WaitCursor inside;
             EXPECT_TRUE(waitCursorShown());
         },
         false, true},
        {"its page's work outlives it", [](auto&) { waitCursorLevels().begin(); }, true, true},
        {"the wait begun before it ends while it shows", [](auto& outer) { outer.reset(); }, false, false},
        {"a box of its own over it",
         [](auto&) {
             WaitCursor inside;
             QTimer::singleShot(0, [] {
                 EXPECT_FALSE(waitCursorShown()) << "a box over the dialog";
                 QApplication::activeModalWidget()->close();
             });
             // While this box waits, the inner wait is hidden; it shows again after the box
             // closes.
             showMessage(QStringLiteral("Sure?"), QString(), MessageButtons::Ok, MessageIcon::Question);
             EXPECT_TRUE(waitCursorShown()) << "the page's work again";
         },
         false, true},
        {"a test's box",
         [&recording](auto&) {
             ScopedUiServices installed(recording);
             bool shownWhileAsked = true;
             // The callback runs while the scripted box is open and records whether the wait
             // cursor showed then.
             recording.runNestedLoopWhileOpen(true,
                                              [&](const auto&) { shownWhileAsked = waitCursorShown(); });
             WaitCursor inside;
             showMessage(QStringLiteral("Sure?"), QString(), MessageButtons::Ok, MessageIcon::Question);
             EXPECT_FALSE(shownWhileAsked);
         },
         false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(waitCursorShown());
        // Built in place, so reset() can end the outer wait at a chosen point.
        std::optional<WaitCursor> outer(std::in_place);
        EXPECT_TRUE(waitCursorShown());
        bool shownInside = false;
        runModalDialog([&] {
            EXPECT_FALSE(waitCursorShown()) << "the dialog waits for the user";
            c.whileShown(outer);
            shownInside = waitCursorShown();
        });
        EXPECT_EQ(shownInside, c.shownInside);
        EXPECT_EQ(waitCursorShown(), c.shownAfterClosed);
        // Ends the level that the third case began, so the depth returns to 0.
        if (c.shownInside) waitCursorLevels().end(); // the page's work is done
        outer.reset();
        EXPECT_FALSE(waitCursorShown());
        // A depth of 0 shows that no level leaks into the next case.
        EXPECT_EQ(waitCursorLevels().depth(), 0);
    }
}

struct RecordingRaiser : ForeignWindowRaiser {
    // The comma expression records the id and then reports success.
    bool raiseWindow(std::uint64_t id) override { return raised.push_back(id), true; }
    std::vector<std::uint64_t> raised;
};

TEST(DefaultUiServices, OtherProcessesWindowsComeToTheFrontThroughTheDesktopRaiser)
{
    // With no raiser set, the call fails. Setting nullptr afterwards removes the recording raiser
    // again.
    EXPECT_FALSE(uiServices().bringForeignWindowToFront(0x3a00007));
    RecordingRaiser raiser;
    setForeignWindowRaiser(&raiser);
    EXPECT_TRUE(uiServices().bringForeignWindowToFront(0x3a00007));
    setForeignWindowRaiser(nullptr);
    EXPECT_EQ(raiser.raised, std::vector<std::uint64_t>{0x3a00007});
    // A null window cannot be brought to the front.
    EXPECT_FALSE(uiServices().bringToFront(nullptr));
}

TEST(RecordingUiServices, AnswersFromTheScriptThenTheBoxesDefault)
{
    RecordingUiServices services;
    ScopedUiServices installed(services);
    // Scripted answers are used in order. Once they run out, the box's default answers: Yes for
    // YesNo, Ok for Ok.
    services.scriptAnswers({MessageAnswer::No});
    EXPECT_EQ(showMessage(QStringLiteral("Save?"), QStringLiteral("VYK"), MessageButtons::YesNo,
                          MessageIcon::Question),
              MessageAnswer::No);
    EXPECT_EQ(showMessage(QStringLiteral("Again?"), QStringLiteral("VYK"), MessageButtons::YesNo,
                          MessageIcon::Question),
              MessageAnswer::Yes);
    QWidget owner;
    // The owner and the foreground flag are recorded on the third box.
    EXPECT_EQ(showMessage(QStringLiteral("Done"), QStringLiteral("VYK"), MessageButtons::Ok,
                          MessageIcon::Information, &owner, true),
              MessageAnswer::Ok);
    ASSERT_EQ(services.boxes().size(), 3u);
    EXPECT_EQ(services.boxes()[0].text, QStringLiteral("Save?"));
    EXPECT_EQ(services.boxes()[2].owner, &owner);
    EXPECT_TRUE(services.boxes()[2].foreground);
    // While the scope lives, uiServices() returns the installed fake.
    EXPECT_EQ(&uiServices(), static_cast<UiServices*>(&services));
}

TEST(RecordingUiServices, QueuedWorkRunsWhileABoxIsOpenAsInAModalLoop)
{
    RecordingUiServices services;
    ScopedUiServices installed(services);
    std::vector<QString> order;
    // Called once the box is open. The queued call runs first, inside the box's nested loop,
    // before this callback records the box.
    services.runNestedLoopWhileOpen(true, [&](const RecordingUiServices::Box& box) {
        order.push_back(QStringLiteral("open:") + box.text);
    });
    QObject context;
    // Posted rather than run now, so only an event loop can run it.
    QMetaObject::invokeMethod(
        &context, [&] { order.push_back(QStringLiteral("queued")); }, Qt::QueuedConnection);
    showMessage(QStringLiteral("Busy"), QString(), MessageButtons::Ok, MessageIcon::Warning);
    order.push_back(QStringLiteral("closed"));
    EXPECT_EQ(order, (std::vector<QString>{QStringLiteral("queued"), QStringLiteral("open:Busy"),
                                           QStringLiteral("closed")}));
}

TEST(RecordingUiServices, RecordsHelpCursorAndFront)
{
    RecordingUiServices services;
    ScopedUiServices installed(services);
    // Known help files are accepted and others refused, and both calls are recorded.
    EXPECT_TRUE(uiServices().openHelp(QStringLiteral("Playback.hlp"), 5));
    EXPECT_FALSE(uiServices().openHelp(QStringLiteral("Other.hlp"), 5));
    uiServices().quitHelp();
    {
        WaitCursor a;
        WaitCursor b;
        // Two nested scopes give depth 2, but the cursor counts as shown only once.
        EXPECT_EQ(services.waitCursorDepth(), 2);
    }
    QWidget window;
    uiServices().bringToFront(&window);
    EXPECT_EQ(services.helpCalls().size(), 2u);
    EXPECT_FALSE(services.helpCalls()[1].opened);
    EXPECT_EQ(services.helpQuits(), 1);
    EXPECT_EQ(services.waitCursorDepth(), 0);
    EXPECT_EQ(services.waitCursorsShown(), 1);
    ASSERT_EQ(services.broughtToFront().size(), 1u);
    EXPECT_EQ(services.broughtToFront()[0], &window);
    // The fake counts wait scopes without setting the real override cursor.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

} // namespace
