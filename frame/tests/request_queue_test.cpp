// The request queue and the callers in other processes that wait for their requests' results: a result once
// served, given before the window shows the failure, and S_OK at once when the window is held (a modal
// window over it, a wait on a server under way) while the request waits or is served, each caller answered
// once.
#include "frame/requests/request_queue.h"

#include "testing/test_bounds.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// What the queue did, in order: "answer 0x...", "failed 0x...", "served".
using QueueLog = QStringList;

QString codeText(HRESULT hr)
{
    return QStringLiteral("0x%1").arg(quint32(hr), 8, 16, QLatin1Char('0'));
}

class RecordingAnswer final : public platform::CallAnswer {
public:
    explicit RecordingAnswer(QueueLog& log) : m_log(log) {}
    void give(HRESULT hr) override { m_log.append(QStringLiteral("answer ") + codeText(hr)); }

private:
    QueueLog& m_log;
};

bool runEventsUntil(const std::function<bool()>& done)
{
    QDeadlineTimer deadline(test_bounds::kGenerousMs);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

class RequestQueueTest : public ::testing::Test {
protected:
    RequestQueueTest()
    {
        m_queue = new CRequestQueue(
            {nullptr, [this](HRESULT hr) { log.append(QStringLiteral("failed ") + codeText(hr)); },
             [this] { return held; }},
            &window);
        window.installEventFilter(m_queue);
        window.show();
    }

    // A request that logs its serving, runs `during` meanwhile and ends with `hr`.
    void post(HRESULT hr, std::function<void()> during = nullptr)
    {
        m_queue->Post(
            [this, hr, during] {
                if (during) during();
                log.append(QStringLiteral("served"));
                return hr;
            },
            std::make_shared<RecordingAnswer>(log));
    }
    bool servedAll() const { return m_queue->Waiting() == 0 && !m_queue->Serving(); }

    QueueLog log;
    bool held = false;
    QWidget window;
    CRequestQueue* m_queue; // a child of the window
};

TEST_F(RequestQueueTest, TheCallerHearsTheResultBeforeTheWindowShowsTheFailure)
{
    post(E_ACCESSDENIED);
    post(S_FALSE);
    EXPECT_EQ(log, QueueLog{}) << "served inside the call";
    ASSERT_TRUE(runEventsUntil([&] { return log.size() == 5; }));
    EXPECT_EQ(log,
              (QueueLog{"served", "answer 0x80070005", "failed 0x80070005", "served", "answer 0x00000001"}));
}

TEST_F(RequestQueueTest, AHeldWindowAnswersItsCallersAtOnceAndServesTheirRequestsLater)
{
    const struct {
        const char* what;
        std::function<void()> holdWhileWaiting; // the queue held, a request waiting
        std::function<void()> holdWhileServed;
    } cases[] = {
        {"held when the request comes", [&] { held = true; }, nullptr},
        {"a modal window opens over the window", [] {}, nullptr},
        {"the served request waits on a server", nullptr, [&] { m_queue->WindowHeld(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        held = false;
        QDialog box(&window);
        if (c.holdWhileWaiting) {
            m_queue->Hold(true);
            c.holdWhileWaiting();
            post(E_FAIL);
            if (!held) box.open(); // window-modal: the window is blocked
            ASSERT_TRUE(runEventsUntil([&] { return !log.isEmpty(); }));
            EXPECT_EQ(log, QueueLog{"answer 0x00000000"});
            box.close();
            held = false;
            m_queue->Hold(false);
        } else {
            post(E_FAIL, c.holdWhileServed);
        }
        ASSERT_TRUE(runEventsUntil([&] { return servedAll() && log.size() == 3; }));
        EXPECT_EQ(log, (QueueLog{"answer 0x00000000", "served", "failed 0x80004005"}));
    }
}

} // namespace
