/*
 * Serves requests one at a time on the UI thread. Post appends work and arms a single-shot timer,
 * and its timeout makes ServeNext pop the oldest request once MayServe allows. ServeNow runs work
 * at once under the same serving flag. While the queue is blocked it looks again every kRetryMs,
 * and both releasing Hold and ending ServeNow reschedule when work waits. Callers waiting for a
 * result get S_OK early once the window is held.
 */
#include "frame/requests/request_queue.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

#include <utility>

namespace {

void AssertUiThread()
{
    Q_ASSERT_X(QThread::currentThread() == QCoreApplication::instance()->thread(), "CRequestQueue",
               "requests are served on the UI thread");
}

} // namespace

CRequestQueue::CRequestQueue(Handlers handlers, QObject* parent)
    : QObject(parent), m_handlers(std::move(handlers))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { ServeNext(); });
}

bool CRequestQueue::MayServe() const
{
    return !m_serving && !m_held && !(m_handlers.busy && m_handlers.busy());
}

void CRequestQueue::Post(Work work, std::shared_ptr<platform::CallAnswer> answer)
{
    AssertUiThread();
    // When the window is already held, the caller gets S_OK now; exchange nulls the answer, so the
    // queued request cannot answer it twice.
    if (answer && m_handlers.held && m_handlers.held()) std::exchange(answer, nullptr)->give(S_OK);
    m_waiting.push_back({std::move(work), std::move(answer)});
    Schedule();
}

HRESULT CRequestQueue::ServeNow(const Work& work)
{
    AssertUiThread();
    Q_ASSERT_X(!m_serving, Q_FUNC_INFO, "one request is served at a time");
    m_serving = true;
    const HRESULT hr = work();
    m_serving = false;
    if (!m_waiting.empty()) Schedule();
    return hr;
}

void CRequestQueue::Hold(bool held)
{
    AssertUiThread();
    m_held = held;
    if (!m_held && !m_waiting.empty()) Schedule();
}

void CRequestQueue::WindowHeld()
{
    AssertUiThread();
    if (m_servedAnswer) std::exchange(m_servedAnswer, nullptr)->give(S_OK);
    for (Queued& waiting : m_waiting)
        if (waiting.answer) std::exchange(waiting.answer, nullptr)->give(S_OK);
}

bool CRequestQueue::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::WindowBlocked) WindowHeld();
    return QObject::eventFilter(watched, event);
}

void CRequestQueue::Schedule()
{
    // Inside a request served (its search's event loop, its box), a dialog or a hold, look again later; else
    // at once.
    const int delay = MayServe() ? 0 : kRetryMs;
    // A sooner pending timeout is kept: with 40 ms left, a 100 ms retry stays at 40, but a 0 delay
    // restarts the timer.
    if (m_timer.isActive() && m_timer.remainingTime() <= delay) return;
    m_timer.start(delay);
}

void CRequestQueue::ServeNext()
{
    if (m_waiting.empty()) return;
    if (!MayServe()) {
        Schedule();
        return;
    }
    const Queued next = std::move(m_waiting.front());
    m_waiting.pop_front();
    // Kept as a member so that WindowHeld can answer this caller while the work runs.
    m_servedAnswer = next.answer;
    const HRESULT hr = ServeNow(next.work);
    // The caller has its result before the window shows the failure in a box.
    if (m_servedAnswer) std::exchange(m_servedAnswer, nullptr)->give(hr);
    if (FAILED(hr) && m_handlers.failed) m_handlers.failed(hr);
}
