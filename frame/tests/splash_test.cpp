// The splash window and the exit box around the main window's life, and reading BMP files safely.
#include "frame/resources/frame_bitmaps.h"
#include "frame/splash/splash_wnd.h"
#include "frame/tests/frame_test_support.h"
#include "testing/manual_scheduler.h"

#include <QApplication>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstdlib>
#include <thread>

namespace {

// A top-level widget of this name that is shown.
bool shownWindowNamed(const char* name)
{
    // Both the object name and visibility must match, so a splash that is hidden but still among
    // the top-level widgets does not count as shown.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->objectName() == QLatin1String(name) && window->isVisible()) return true;
    return false;
}

// The resource picture made on another thread ahead of the first splash is the one that splash shows, in the
// window's 32-bit format. Preparing stops once a splash has shown, so this runs in a process of its own.
TEST(SplashPicture, MadeOnAnotherThreadIsTheOneTheFirstSplashShows)
{
    // The threadsafe style re-executes the test binary for the child, so the child starts as a
    // fresh process in which no splash has shown yet and the picture can still be prepared.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child ends with std::_Exit, skipping static destructors and Qt teardown. Its code is 0
    // only when exactly one splash was made and its picture equals the built-in bitmap in RGB32.
    // The empty pattern accepts any output on stderr.
    EXPECT_EXIT(
        {
            ManualScheduler scheduler;
            ScopedScheduler scoped{scheduler};
            std::thread(PrepareSplashPicture).join();
            EnableSplash(true);
            ShowSplash(nullptr);
            const CSplashWnd* splash = SplashWindowsMade() == 1 ? SplashWindow() : nullptr;
            const bool shown =
                splash &&
                splash->Picture() == LoadFrameBitmap(IDB_SPLASH).convertToFormat(QImage::Format_RGB32);
            std::_Exit(shown ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Every test gets its own manual scheduler, so the splash timeout fires only when a test advances
// it.
class SplashTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Teardown closes any splash and disables splashes, so the next test starts with
        // SplashWindow() null.
        CloseSplash();
        EnableSplash(false);
        // No event loop runs between tests, so pending deleteLater calls are run here; otherwise a
        // closed splash could stay among the top-level widgets.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    ManualScheduler scheduler;
    ScopedScheduler scoped{scheduler};
};

TEST_F(SplashTest, OneSplashShowsCentredAndClosesAfterItsTime)
{
    QWidget main;
    EnableSplash(true);
    ShowSplash(&main);
    CSplashWnd* splash = SplashWindow();
    ASSERT_NE(splash, nullptr);
    // A second ShowSplash while one is up keeps the same window instead of making another.
    ShowSplash(&main);
    EXPECT_EQ(SplashWindow(), splash);
    EXPECT_EQ(splash->size(), QSize(480, 360));
    EXPECT_TRUE(splash->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(splash->windowFlags() & Qt::FramelessWindowHint);
    // Only the window-type bits are compared, so the hint flags checked above do not disturb the
    // comparison with Qt::SplashScreen.
    EXPECT_EQ((splash->windowFlags() & Qt::WindowType_Mask), Qt::SplashScreen); // no task-bar entry
    const QPoint offCentre =
        splash->geometry().center() - QGuiApplication::primaryScreen()->geometry().center();
    // Up to 2 pixels of combined x and y offset is allowed, for rounding when halving the
    // difference between the screen size and the 480 by 360 splash.
    EXPECT_LE(offCentre.manhattanLength(), 2);
    EXPECT_TRUE(splash->isVisible());
    const QImage shown = splash->grab().toImage();
    // The widget is grabbed and one pixel inside the picture is compared, which shows the stored
    // picture is what is actually drawn.
    EXPECT_EQ(shown.pixel(240, 100), splash->Picture().pixel(240, 100));
    // One millisecond short of SplashTimeoutMs the splash is still up; the next millisecond closes
    // it, so the timeout is exact.
    scheduler.advance(SplashTimeoutMs - 1);
    EXPECT_EQ(SplashWindow(), splash);
    scheduler.advance(1);
    EXPECT_EQ(SplashWindow(), nullptr);
    EXPECT_FALSE(shownWindowNamed("SplashWindow"));
}

TEST_F(SplashTest, CloseSplashEndsItAndWithoutOneDoesNothing)
{
    CloseSplash();
    EXPECT_EQ(SplashWindow(), nullptr);
    ShowSplash(nullptr); // not enabled
    EXPECT_EQ(SplashWindow(), nullptr);
    EnableSplash(true, QStringLiteral("/no/such/picture.bmp")); // falls back to the built-in picture
    ShowSplash(nullptr);
    ASSERT_NE(SplashWindow(), nullptr);
    CloseSplash();
    EXPECT_EQ(SplashWindow(), nullptr);
    // Closing also cancels the splash's timer, so nothing stays armed in the scheduler.
    EXPECT_EQ(scheduler.activeTimerCount(), 0);
}

// ---- BMP files

QByteArray bmp(int width, int height, int bits, int colours, int usedField)
{
    // Rows are padded to a multiple of 4 bytes: width 4 at 24 bits is 12 bytes (already aligned),
    // and at 8 bits it is 4 bytes.
    const int stride = (width * bits / 8 + 3) & ~3;
    const int pixels = stride * height;
    // The pixels start after the 14-byte file header, the 40-byte info header and 4 bytes per
    // palette entry, so 256 colours put them at 1078.
    const int offset = 14 + 40 + 4 * colours;
    QByteArray file(offset + pixels, '\0');
    auto put32 = [&](int at, quint32 v) { qToLittleEndian<quint32>(v, file.data() + at); };
    auto put16 = [&](int at, quint16 v) { qToLittleEndian<quint16>(v, file.data() + at); };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, quint32(file.size()));
    put32(10, quint32(offset));
    // These are the standard BMP header fields: header size 40, width, positive height, 1 plane,
    // bit count, image size, and at offset 46 the used-colour count, where 0 means the full
    // palette for the bit depth.
    put32(14, 40);
    put32(18, quint32(width));
    put32(22, quint32(height));
    put16(26, 1);
    put16(28, quint16(bits));
    put32(34, quint32(pixels));
    put32(46, quint32(usedField));
    for (int i = 0; i < colours; ++i)
        put32(54 + 4 * i, quint32(i * 0x010101));
    return file;
}

TEST(LoadBmpFile, ReadsOnlyWellFormedFiles)
{
    QTemporaryDir folder;
    struct Case {
        const char* name;
        QByteArray bytes;
        bool loads;
        int paletteSize;
    };
    QByteArray notBm = bmp(4, 4, 24, 0, 0);
    // A valid file is corrupted in one field, here the signature, so only that field's check can
    // reject it.
    notBm[0] = 'X';
    QByteArray offsetBeyond = bmp(4, 4, 24, 0, 0);
    qToLittleEndian<quint32>(100000, offsetBeyond.data() + 10);
    QByteArray v5Header = bmp(4, 4, 24, 0, 0);
    const Case cases[] = {
        {"24 bits: a bitmap, no palette", bmp(4, 4, 24, 0, 0), true, 0},
        {"8 bits, 256 colours", bmp(4, 4, 8, 256, 0), true, 256},
        {"8 bits, 16 colours used", bmp(4, 4, 8, 16, 16), true, 16},
        {"shorter than its header", QByteArray("BM\x10\0", 4), false, 0},
        {"not BM", notBm, false, 0},
        {"rows cut short", bmp(4, 4, 24, 0, 0).left(60), false, 0},
        {"absurd colour count", bmp(4, 4, 8, 2, 0x7FFFFFFF), false, 0},
        {"pixel offset beyond the file", offsetBeyond, false, 0},
        {"empty", QByteArray(), false, 0},
    };
    for (const Case& c : cases) {
        const QString path = folder.filePath(QString::fromLatin1(c.name) + QStringLiteral(".bmp"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        file.close();
        QImage picture;
        // The palette starts non-empty so that a load which leaves it untouched is caught: a good
        // load must set it to exactly the file's colour count, 0 for 24 bits.
        QList<QRgb> palette{1, 2, 3};
        EXPECT_EQ(LoadBmpFile(path, &picture, &palette), c.loads) << c.name;
        if (!c.loads) continue;
        EXPECT_EQ(picture.size(), QSize(4, 4)) << c.name;
        EXPECT_EQ(palette.size(), c.paletteSize) << c.name;
    }
    QImage picture;
    // A missing file fails, and a null palette pointer is accepted.
    EXPECT_FALSE(LoadBmpFile(folder.filePath(QStringLiteral("missing.bmp")), &picture, nullptr));
}

TEST(FrameBitmaps, TheSplashAndLicencePicturesAreBuiltIn)
{
    EXPECT_EQ(LoadFrameBitmap(IDB_SPLASH).size(), QSize(480, 360));
    // The built-in splash is an 8-bit picture with a full 256-entry palette.
    EXPECT_EQ(LoadFrameBitmap(IDB_SPLASH).colorCount(), 256);
    EXPECT_FALSE(LoadFrameBitmap(IDB_ABOUT_LICENCE).isNull());
    EXPECT_TRUE(LoadFrameBitmap(QStringLiteral("NOSUCH")).isNull());
}

// ---- around the main window

// Notes whether the exit box is up when the window quits help, the last step of its teardown.
class TeardownWatchingUi final : public RecordingUiServices {
public:
    void quitHelp() override
    {
        // This is recorded before delegating, so it captures the state at the last step of
        // teardown, not after it.
        pleaseWaitShownAtTheEnd = shownWindowNamed("PleaseWait");
        RecordingUiServices::quitHelp();
    }
    bool pleaseWaitShownAtTheEnd = false;
};

TEST_F(FrameTest, TheSplashIsGoneOnceTheWindowStandsAndTheExitBoxShowsOnlyDuringTeardown)
{
    TeardownWatchingUi watching;
    ScopedUiServices scoped(watching);
    // SplashWindowsMade counts over the whole process, so only the increase made by this frame is
    // checked.
    const int splashesBefore = SplashWindowsMade();
    ASSERT_EQ(createFrame(), S_OK);
    EXPECT_EQ(SplashWindowsMade(), splashesBefore + 1);
    // OnInitDialog closes its splash before it returns, so none is left once createFrame succeeds.
    EXPECT_EQ(SplashWindow(), nullptr);
    EXPECT_FALSE(shownWindowNamed("SplashWindow"));
    EXPECT_FALSE(shownWindowNamed("PleaseWait"));
    destroyFrame();
    EXPECT_TRUE(watching.pleaseWaitShownAtTheEnd);
    EXPECT_FALSE(shownWindowNamed("PleaseWait"));
    // No PleaseWait widget remains at all, not even hidden, once teardown is over.
    for (QWidget* window : QApplication::topLevelWidgets())
        EXPECT_NE(window->objectName(), QStringLiteral("PleaseWait"));
    // OnInitDialog enabled splashes; disabling them again keeps later tests from showing one.
    EnableSplash(false);
}

} // namespace
