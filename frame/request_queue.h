// CRequestQueue: the frame's requests (a second start's command line, a client's) served one at a time, in
// the order they came. A request that arrives while another is served (a search pumps the events, and a
// request may come in there) or while the window's own dialog is open waits its turn and is served from the
// event loop once nothing is served and no such dialog is open; a waiting request's failure goes to the
// failure handler, as nobody waits for its result.
//
// Threads: the UI thread only.
#pragma once

#include "platform/com/hresult.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <deque>
#include <functional>

class CRequestQueue final : public QObject {
public:
    struct Handlers {
        std::function<bool()> busy;                   // a dialog of the window's own is open
        std::function<HRESULT(const QString&)> serve; // carries out a request
        std::function<void(HRESULT)> failed;          // a waiting request failed
    };
    // How long a waiting request waits before it looks again whether its turn has come.
    static constexpr int kRetryMs = 100;

    CRequestQueue(Handlers handlers, QObject* parent);

    // Serves the request at once when it may, else queues it and gives S_OK.
    HRESULT Submit(const QString& text);
    // Runs a request's work that must be served at once (the start-up request) as the request served.
    HRESULT ServeNow(const std::function<HRESULT()>& work);

    bool Serving() const { return m_serving; }
    std::size_t Waiting() const { return m_waiting.size(); }

private:
    bool MayServe() const;
    void Schedule();
    void ServeNext();

    Handlers m_handlers;
    bool m_serving = false;
    std::deque<QString> m_waiting;
    QTimer m_timer;
};
