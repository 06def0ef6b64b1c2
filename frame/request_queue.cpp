/*
 * Serves requests one at a time on the UI thread: Submit runs a request at once when nothing is
 * served and the busy handler says no, else queues it. The single-shot timer then calls ServeNext,
 * which serves the oldest waiting request or, while still blocked, re-arms the timer every
 * kRetryMs. ServeNow brackets every run with the serving flag and afterwards schedules the next
 * waiting one.
 */
#include "frame/request_queue.h"

#include <QCoreApplication>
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
    return !m_serving && !(m_handlers.busy && m_handlers.busy());
}

HRESULT CRequestQueue::Submit(const QString& text)
{
    AssertUiThread();
    // Waiting requests go first even when serving is possible, which keeps arrival order.
    if (m_waiting.empty() && MayServe()) return ServeNow([&] { return m_handlers.serve(text); });
    m_waiting.push_back(text);
    Schedule();
    return S_OK;
}

HRESULT CRequestQueue::ServeNow(const std::function<HRESULT()>& work)
{
    AssertUiThread();
    Q_ASSERT_X(!m_serving, Q_FUNC_INFO, "one request is served at a time");
    m_serving = true;
    const HRESULT hr = work();
    m_serving = false;
    if (!m_waiting.empty()) Schedule();
    return hr;
}

void CRequestQueue::Schedule()
{
    // At most one timeout is pending, however many requests wait.
    if (m_timer.isActive()) return;
    // Inside a request served (its search's event loop) or a dialog, look again later; else at once.
    m_timer.start(MayServe() ? 0 : kRetryMs);
}

void CRequestQueue::ServeNext()
{
    if (m_waiting.empty()) return;
    if (!MayServe()) {
        Schedule();
        return;
    }
    const QString text = std::move(m_waiting.front());
    m_waiting.pop_front();
    const HRESULT hr = ServeNow([&] { return m_handlers.serve(text); });
    // A queued request's caller already got S_OK, so its failure can only go to the handler.
    if (FAILED(hr) && m_handlers.failed) m_handlers.failed(hr);
}
