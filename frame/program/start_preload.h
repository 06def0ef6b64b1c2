// What the main window needs at its creation but that need not be made on the UI thread, made on a worker
// thread so that the UI thread finds it ready: from the program's first line the font configuration; once
// the application object exists (its own plugin loading would wait for the worker's otherwise) the splash
// picture, the skin's textures and the component libraries the window activates. Whoever needs a result
// first waits for it or makes it itself.
//
// Threads: made, used and destroyed on the program's main thread; Finish and the destructor wait for the
// worker's end. The worker is detached, so that its stack goes back to the thread library for the threads the
// program starts later instead of waiting for a join at its end.
#pragma once

#include <condition_variable>
#include <future>
#include <mutex>

class CStartPreload {
public:
    // Starts the worker when the program is to show its window; otherwise does nothing.
    explicit CStartPreload(bool showsWindow);
    ~CStartPreload();
    CStartPreload(const CStartPreload&) = delete;
    CStartPreload& operator=(const CStartPreload&) = delete;

    // The application object exists: the worker goes on.
    void ApplicationMade();
    // Waits for the worker, which stops before its second part when the application object was never made;
    // called while that object still exists (the worker uses it).
    void Finish();

private:
    enum class Stage { Waiting, Go, Cancelled };

    void Run();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    Stage m_stage = Stage::Waiting;
    std::future<void> m_done; // the worker's end
};
