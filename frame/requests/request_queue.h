// CRequestQueue: the frame's requests (the start-up request, a second start's command line, a client's bag)
// served one at a time, in the order they came. A request is the work of serving it, made when it arrived
// (frame_requests.h reads and checks it then). A request from outside is queued and served from the event
// loop, never inside its caller's call; it waits its turn while another is served (a search pumps the
// events, and a request may come in there, as may one during a box a request shows), while the window's own
// dialog is open, or while the queue is held (until the start-up request has been served). A queued
// request's failure goes to the failure handler, as nobody waits for its result.
//
// Threads: the UI thread only.
#pragma once

#include "platform/com/hresult.h"

#include <QObject>
#include <QTimer>

#include <deque>
#include <functional>

class CRequestQueue final : public QObject {
public:
    using Work = std::function<HRESULT()>;
    struct Handlers {
        std::function<bool()> busy;          // a dialog of the window's own is open
        std::function<void(HRESULT)> failed; // a waiting request failed
    };
    // How long a waiting request waits before it looks again whether its turn has come.
    static constexpr int kRetryMs = 100;

    CRequestQueue(Handlers handlers, QObject* parent);

    // Queues the request: it is served from the event loop, never inside its caller's call.
    void Post(Work work);
    // Runs a request's work that must be served at once (the start-up request) as the request served.
    HRESULT ServeNow(const Work& work);
    // While held, no request is served but by ServeNow; letting go serves those that wait.
    void Hold(bool held);

    bool Serving() const { return m_serving; }
    std::size_t Waiting() const { return m_waiting.size(); }

private:
    bool MayServe() const;
    void Schedule();
    void ServeNext();

    Handlers m_handlers;
    bool m_serving = false;
    bool m_held = false;
    std::deque<Work> m_waiting;
    QTimer m_timer;
};
