/*
 * Runs start-up preloading on a detached worker in two stages, coordinated with the main thread
 * through a mutex-guarded stage and a condition variable. The worker loads the font configuration
 * at once, then waits until ApplicationMade sets Go or Finish sets Cancelled. Each of them changes
 * only a Waiting stage, so whichever comes first decides. Finish then blocks on the future the
 * worker fulfils at its end, so the worker never outlives the object it captured.
 */
#include "frame/program/start_preload.h"

#include "frame/parts/frame_skin.h"
#include "frame/splash/splash_wnd.h"
#include "interfaces/vyk_panel.h"
#include "platform/com/library_preload.h"
#include "platform/ui/font_configuration.h"

#include <QCoreApplication>
#include <QThread>

#include <thread>

namespace {

bool onMainThread()
{
    const QCoreApplication* application = QCoreApplication::instance();
    // Before the application object exists there is no UI thread to compare against, so any caller
    // passes.
    return !application || QThread::currentThread() == application->thread();
}

} // namespace

CStartPreload::CStartPreload(bool showsWindow)
{
    Q_ASSERT_X(onMainThread(), Q_FUNC_INFO, "the program's main thread only");
    if (!showsWindow) return;
    std::promise<void> done;
    m_done = done.get_future();
    std::thread([this, done = std::move(done)]() mutable {
        Run();
        done.set_value();
    }).detach();
}

CStartPreload::~CStartPreload()
{
    Finish();
}

void CStartPreload::Finish()
{
    Q_ASSERT_X(onMainThread(), Q_FUNC_INFO, "the program's main thread only");
    {
        std::lock_guard lock(m_mutex);
        if (m_stage == Stage::Waiting) m_stage = Stage::Cancelled;
    }
    m_changed.notify_one();
    // Without a worker the future was never set and Finish returns at once. get also empties the
    // future, so the destructor's second call does not wait again.
    if (m_done.valid()) m_done.get();
}

void CStartPreload::ApplicationMade()
{
    Q_ASSERT_X(onMainThread() && QCoreApplication::instance(), Q_FUNC_INFO,
               "the main thread, once the application object exists");
    {
        std::lock_guard lock(m_mutex);
        if (m_stage == Stage::Waiting) m_stage = Stage::Go;
    }
    m_changed.notify_one();
}

void CStartPreload::Run()
{
    platform::ui::loadFontConfiguration();
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_stage != Stage::Waiting; });
        if (m_stage == Stage::Cancelled) return;
    }
    // In the order the window's creation needs them: the splash, the skin, the settings bag, the player panel
    // and the player it makes with its face.
    PrepareSplashPicture();
    PreloadSkinPictures();
    for (const char* progId : {"VYK.RegistryBag", VykPlayerPanelProgId, "VYK.WavePlayer"})
        platform::preloadComponentLibrary(QString::fromLatin1(progId));
}
