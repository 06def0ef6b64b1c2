/*
 * Keeps the process's single splash window in function-local state that only the UI thread may
 * touch. EnableSplash stores the flag and a readable picture path, ShowSplash makes the window and
 * paints it, and CloseSplash forgets it, hides it and deletes it later. The window's own timer on
 * the UI scheduler calls CloseSplash, so both ways out share one path. PrepareSplashPicture may
 * run on another thread beforehand: it hands the converted resource picture to the first
 * ShowSplash through a future guarded by a mutex, and that first ShowSplash marks the picture as
 * taken so later preparing does nothing.
 */
#include "frame/splash/splash_wnd.h"

#include "frame/resources/frame_bitmaps.h"
#include "platform/ui/scheduler.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QThread>

#include <future>
#include <mutex>

namespace {

struct SplashState {
    bool enabled = false;
    QString pictureFile;
    QPointer<CSplashWnd> window;
    QPointer<QWidget> mainWindow;
    int made = 0;
};

SplashState& state()
{
    // Every access to the splash bookkeeping passes this check; only the prepared picture below is
    // reachable from other threads.
    Q_ASSERT_X(QThread::currentThread() == QCoreApplication::instance()->thread(), "splash",
               "the splash lives on the UI thread");
    static SplashState splash;
    return splash;
}

// The resource picture made ahead of the first ShowSplash, on another thread.
struct PreparedPicture {
    std::mutex mutex;
    std::future<QImage> picture;
    bool shown = false; // a splash was shown: nothing more to prepare
};

// Unlike state() this has no thread check, because PrepareSplashPicture may run on any thread;
// every access takes its mutex.
PreparedPicture& prepared()
{
    static PreparedPicture picture;
    return picture;
}

// Opaque 32-bit pixels, as the window's: a paint copies them without converting.
QImage windowPicture(QImage picture)
{
    return picture.isNull() ? picture : std::move(picture).convertToFormat(QImage::Format_RGB32);
}

QImage splashPicture(const QString& pictureFile)
{
    std::future<QImage> ready;
    {
        PreparedPicture& ahead = prepared();
        std::lock_guard lock(ahead.mutex);
        // Takes the future and leaves none behind. It marks the picture as shown even if no window
        // follows, so a later PrepareSplashPicture never prepares again.
        ready = std::move(ahead.picture);
        ahead.shown = true;
    }
    if (pictureFile.isEmpty())
        return ready.valid() ? ready.get() : windowPicture(LoadFrameBitmap(IDB_SPLASH));
    QImage picture;
    return LoadBmpFile(pictureFile, &picture, nullptr) ? windowPicture(std::move(picture)) : QImage();
}

} // namespace

void EnableSplash(bool enable, const QString& pictureFile)
{
    SplashState& splash = state();
    splash.enabled = enable;
    const QFileInfo file(pictureFile);
    splash.pictureFile =
        !pictureFile.isEmpty() && file.isFile() && file.isReadable() ? pictureFile : QString();
}

void ShowSplash(QWidget* mainWindow)
{
    SplashState& splash = state();
    // A live QPointer means a splash already exists, so repeated calls make at most one window.
    if (!splash.enabled || splash.window) return;
    const QImage picture = splashPicture(splash.pictureFile);
    if (picture.isNull()) return;
    splash.mainWindow = mainWindow;
    splash.window = new CSplashWnd(picture, mainWindow);
    ++splash.made;
    splash.window->show();
    splash.window->repaint();
}

void PrepareSplashPicture()
{
    std::packaged_task<QImage()> task([] { return windowPicture(LoadFrameBitmap(IDB_SPLASH)); });
    {
        PreparedPicture& ahead = prepared();
        std::lock_guard lock(ahead.mutex);
        if (ahead.shown || ahead.picture.valid()) return;
        ahead.picture = task.get_future();
    }
    // The task runs after the lock is released, so a ShowSplash that takes the future meanwhile
    // waits only in get(), never on the mutex.
    task();
}

void CloseSplash()
{
    SplashState& splash = state();
    if (!splash.window) return;
    CSplashWnd* window = splash.window.data();
    // Cleared first, so a re-entrant call finds no splash. The timer is killed so it cannot fire
    // again on a window that is waiting for deletion.
    splash.window = nullptr;
    platform::ui::scheduler().killTimer(window, SplashTimerId);
    window->hide();
    window->deleteLater(); // it may be closing from its own timer
    if (splash.mainWindow && splash.mainWindow->isVisible()) splash.mainWindow->repaint();
}

CSplashWnd* SplashWindow()
{
    return state().window.data();
}

int SplashWindowsMade()
{
    return state().made;
}

CSplashWnd::CSplashWnd(const QImage& picture, QWidget* /*mainWindow*/)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_picture(picture)
{
    setObjectName(QStringLiteral("SplashWindow"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_OpaquePaintEvent); // the picture covers it: no background to fill first
    setFixedSize(m_picture.size());
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // A 400×300 picture on a 1920×1080 screen at the origin: the centre is (959, 539), so the
        // window moves to (759, 389).
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    // The callback goes through CloseSplash rather than closing the widget directly, so the shared
    // pointer is cleared either way.
    platform::ui::scheduler().setTimer(this, SplashTimerId, SplashTimeoutMs, [] { CloseSplash(); });
}

void CSplashWnd::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(0, 0, m_picture);
}
