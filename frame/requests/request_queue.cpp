#include "frame/requests/request_queue.h"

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
    return !m_serving && !m_held && !(m_handlers.busy && m_handlers.busy());
}

void CRequestQueue::Post(Work work)
{
    AssertUiThread();
    m_waiting.push_back(std::move(work));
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

void CRequestQueue::Schedule()
{
    // Inside a request served (its search's event loop, its box), a dialog or a hold, look again later; else
    // at once.
    const int delay = MayServe() ? 0 : kRetryMs;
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
    const Work work = std::move(m_waiting.front());
    m_waiting.pop_front();
    const HRESULT hr = ServeNow(work);
    if (FAILED(hr) && m_handlers.failed) m_handlers.failed(hr);
}
