// CRequestQueue: the frame's requests (the start-up request, a second start's command line, a client's bag)
// served one at a time, in the order they came. A request is the work of serving it, made when it arrived
// (frame_requests.h reads and checks it then). A request from outside is queued and served from the event
// loop, never inside its caller's call; it waits its turn while another is served (a search pumps the
// events, and a request may come in there, as may one during a box a request shows), while the window's own
// dialog is open, or while the queue is held (until the start-up request has been served). A queued
// request's failure goes to the failure handler, which shows it in the window.
//
// A caller in another process may wait for its request's result (its call's answer, call_answer.h): it is
// answered with the result once the request has been served, before the window shows a failure, and with S_OK
// as soon as the window is held (a modal window over it, a wait on a server under way), while its request
// waits or is being served: then nobody can tell when serving ends, and the request keeps its turn.
//
// Threads: the UI thread only.
#pragma once

#include "platform/com/call_answer.h"
#include "platform/com/hresult.h"

#include <QObject>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>

class CRequestQueue final : public QObject {
public:
    using Work = std::function<HRESULT()>;
    struct Handlers {
        std::function<bool()> busy;          // a dialog of the window's own is open
        std::function<void(HRESULT)> failed; // a waiting request failed
        std::function<bool()> held;          // the window waits on the user or a server
    };
    // How long a waiting request waits before it looks again whether its turn has come.
    static constexpr int kRetryMs = 100;

    CRequestQueue(Handlers handlers, QObject* parent);

    // Queues the request: it is served from the event loop, never inside its caller's call. `answer`, when
    // given, is the waiting caller's (see above).
    void Post(Work work, std::shared_ptr<platform::CallAnswer> answer = nullptr);
    // Runs a request's work that must be served at once (the start-up request) as the request served.
    HRESULT ServeNow(const Work& work);
    // While held, no request is served but by ServeNow; letting go serves those that wait.
    void Hold(bool held);
    // The window has come to wait on the user or a server: the callers waiting for a result are answered.
    void WindowHeld();

    bool Serving() const { return m_serving; }
    std::size_t Waiting() const { return m_waiting.size(); }

protected:
    // The window's events: a modal window that blocks it holds it.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool MayServe() const;
    void Schedule();
    void ServeNext();

    struct Queued {
        Work work;
        std::shared_ptr<platform::CallAnswer> answer;
    };

    Handlers m_handlers;
    bool m_serving = false;
    bool m_held = false;
    std::deque<Queued> m_waiting;
    std::shared_ptr<platform::CallAnswer> m_servedAnswer; // the caller of the request served from the queue
    QTimer m_timer;
};
