// What a waiting call lets its thread run. True blocking: the socket's own events (the one the call waits
// for, and its hooks in a wait for what they do), the ticks of its countdowns and the thread's repaints; the
// rest the thread has queued (posted events, queued calls, thread messages, calls into its apartment,
// timers, other sockets' events) waits, in order, until the call has returned, and a call marshalled into
// the apartment meanwhile waits rather than fails. Pseudo blocking runs all of it during the call.
#include "platform/net/tests/net_test_support.h"

#include "platform/com/apartment.h"
#include "platform/kernel/event.h"
#include "platform/kernel/message_queue.h"
#include "platform/kernel/thread.h"
#include "testing/joined_thread.h"

#include <QEventLoop>
#include <QPaintEvent>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace net_test;

namespace {

// What ran on the test's thread, in order, and whether the waiting call was under way then.
struct RunLog {
    bool inCall = false;
    std::vector<std::pair<QString, bool>> entries;

    void note(const QString& what) { entries.push_back({what, inCall}); }
    QStringList ran(bool duringCall) const
    {
        QStringList names;
        for (const auto& [what, during] : entries)
            if (during == duringCall) names.append(what);
        return names;
    }
};

const QEvent::Type kPostedType = QEvent::Type(QEvent::registerEventType());

class PostedEventReceiver final : public QObject {
public:
    explicit PostedEventReceiver(RunLog& log) : m_log(log) {}
    bool event(QEvent* e) override
    {
        if (e->type() != kPostedType) return QObject::event(e);
        m_log.note(QStringLiteral("posted event"));
        return true;
    }

private:
    RunLog& m_log;
};

class NotedWidget final : public QWidget {
public:
    explicit NotedWidget(RunLog& log) : m_log(log) { resize(40, 20); }
    std::function<void()> onPaint;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        ++paints;
        m_log.note(QStringLiteral("paint"));
        if (onPaint) std::exchange(onPaint, nullptr)();
    }

private:
    RunLog& m_log;
};

class WaitingCallRuns : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        ticks::setByHand(false);
        ticks::setInterval(50); // a time-out of 2 "seconds" is 100 ms
    }
    void TearDown() override
    {
        ticks::setInterval(0);
        CoUninitialize();
    }
};

enum class CallEnding { DataForTheCall, DataForTheHook, TimeOut };

TEST_F(WaitingCallRuns, OnlyTheSocketsOwnEventsTicksAndRepaintsDuringATrueBlockingCall)
{
    const QStringList held{QStringLiteral("posted event"),   QStringLiteral("queued slot"),
                           QStringLiteral("thread message"), QStringLiteral("apartment call"),
                           QStringLiteral("timer"),          QStringLiteral("marshalled call")};
    // Queued in this order, on this thread's queue, before the call.
    const QStringList inOrder = held.mid(0, 4);
    const struct {
        const char* name;
        CallEnding ending;
    } endings[] = {
        {"its receive gets data", CallEnding::DataForTheCall},
        {"its hook, which a wait for what hooks do runs, gets data", CallEnding::DataForTheHook},
        {"its receive times out on the ticks", CallEnding::TimeOut},
    };
    for (const BlockingMode mode : kModes) {
        for (const auto& c : endings) {
            SCOPED_TRACE(std::string(c.name) + ", " + nameOf(mode));
            RunLog log;
            Pair pair = connectedPair({0, 0, 0, c.ending == CallEnding::TimeOut ? 2 : 0});
            pair.socket->setWaiting(c.ending != CallEnding::DataForTheHook, mode);
            NotedWidget widget(log);
            widget.show();
            ASSERT_TRUE(pumpUntil([&] { return widget.paints > 0; }));
            log.entries.clear();

            // From another thread: an event posted to an object of this thread, a queued call of a slot, a
            // thread message and a task for this thread's apartment, all queued before the call.
            PostedEventReceiver receiver(log);
            platform::ThreadMessageDispatcher messages(
                [&](const platform::ThreadMessage&) { log.note(QStringLiteral("thread message")); });
            const DWORD threadId = platform::currentThreadId();
            const auto apartment = platform::Apartment::current();
            std::thread([&] {
                QCoreApplication::postEvent(&receiver, new QEvent(kPostedType));
                QMetaObject::invokeMethod(
                    &receiver, [&] { log.note(QStringLiteral("queued slot")); }, Qt::QueuedConnection);
                EXPECT_TRUE(platform::postThreadMessage(threadId, WM_APP, 0, 0));
                EXPECT_TRUE(apartment->post([&] { log.note(QStringLiteral("apartment call")); }));
            }).join();
            QTimer timer; // due at once
            timer.setSingleShot(true);
            QObject::connect(&timer, &QTimer::timeout, [&] { log.note(QStringLiteral("timer")); });
            timer.start(0);
            // A call marshalled into this thread's apartment from another thread: it waits, it does not fail.
            HRESULT marshalled = E_PENDING;
            std::thread caller([&] {
                marshalled = platform::Apartment::runOn(apartment, [&] {
                    log.note(QStringLiteral("marshalled call"));
                    return S_OK;
                });
            });
            // The repaint runs inside the wait; the peer answers from there.
            widget.update();
            if (c.ending != CallEnding::TimeOut) widget.onPaint = [&] { sendAll(pair.peer.get(), "data"); };

            log.inCall = true;
            char buffer[8];
            if (c.ending == CallEnding::DataForTheHook) {
                bool heard = false;
                const auto wake = platform::Event::create(true, false);
                pair.socket->then = [&](long event, int) {
                    if (event != FD_READ) return;
                    heard = pair.socket->receive(buffer, sizeof buffer) == 4;
                    wake->set();
                };
                EXPECT_TRUE(pair.socket->waitUntil([&] { return heard; }, *wake, mode));
            } else if (c.ending == CallEnding::DataForTheCall) {
                EXPECT_EQ(pair.socket->receive(buffer, sizeof buffer), 4);
            } else {
                EXPECT_EQ(pair.socket->receive(buffer, sizeof buffer), SOCKET_ERROR);
                EXPECT_EQ(pair.socket->lastError(), WSAETIMEDOUT);
            }
            log.inCall = false;

            EXPECT_TRUE(log.ran(true).contains(QStringLiteral("paint")));
            const auto allRan = [&] {
                const QStringList all = log.ran(true) + log.ran(false);
                return std::all_of(held.begin(), held.end(),
                                   [&](const QString& what) { return all.contains(what); });
            };
            ASSERT_TRUE(pumpUntil(allRan));
            caller.join();
            EXPECT_EQ(marshalled, S_OK);
            if (mode == BlockingMode::TrueBlocking) {
                for (const QString& what : held)
                    EXPECT_FALSE(log.ran(true).contains(what))
                        << what.toStdString() << " ran during the call";
                QStringList after = log.ran(false);
                after.removeIf([&](const QString& what) { return !inOrder.contains(what); });
                EXPECT_EQ(after, inOrder);
            } else {
                for (const QString& what : inOrder + QStringList{QStringLiteral("timer")})
                    EXPECT_TRUE(log.ran(true).contains(what)) << what.toStdString() << " waited for the call";
            }
        }
    }
}

// An event dispatcher that notes the flags each processEvents call gets and delivers posted events only (no
// timers, no sockets): it shows what a wait lets through.
class FlagNotingDispatcher final : public QAbstractEventDispatcher {
public:
    std::vector<QEventLoop::ProcessEventsFlags> calls; // used on its own thread only

    bool processEvents(QEventLoop::ProcessEventsFlags flags) override
    {
        m_woken = false;
        calls.push_back(flags);
        QCoreApplication::sendPostedEvents();
        if (flags & QEventLoop::WaitForMoreEvents) {
            std::unique_lock lock(m_wakeMutex);
            m_wake.wait(lock, [this] { return m_woken.load(); });
        }
        return true;
    }
    void wakeUp() override
    {
        {
            std::lock_guard lock(m_wakeMutex);
            m_woken = true;
        }
        m_wake.notify_all();
    }
    void interrupt() override { wakeUp(); }
    void registerSocketNotifier(QSocketNotifier*) override {}
    void unregisterSocketNotifier(QSocketNotifier*) override {}
    void registerTimer(int, qint64, Qt::TimerType, QObject*) override {}
    bool unregisterTimer(int) override { return false; }
    bool unregisterTimers(QObject*) override { return false; }
    QList<TimerInfo> registeredTimers(QObject*) const override { return {}; }
    int remainingTime(int) override { return -1; }

private:
    std::mutex m_wakeMutex;
    std::condition_variable m_wake;
    std::atomic<bool> m_woken{false};
};

// Pseudo blocking dispatches everything, user input too; true blocking never runs the dispatcher, which would
// deliver whatever the thread has queued.
TEST_F(WaitingCallRuns, MessageModesSeenThroughTheDispatcherFlags)
{
    for (const BlockingMode mode : kModes) {
        SCOPED_TRACE(nameOf(mode));
        FullListener full;
        int result = -1, error = 0;
        std::vector<QEventLoop::ProcessEventsFlags> calls;
        FlagNotingDispatcher* dispatcher = nullptr; // made on the thread, before the body
        vyk::testing::JoinedThread thread(
            [&] {
                Socket socket;
                ASSERT_TRUE(socket.create());
                socket.setWaiting(true, mode);
                dispatcher->calls.clear();
                QObject context; // of this thread
                insideWait([&] { socket.cancelWait(); }, &context);
                result = socket.connect("127.0.0.1", full.port) ? 1 : 0;
                error = socket.lastError();
                calls = dispatcher->calls;
            },
            "waiting caller", [&dispatcher] { return dispatcher = new FlagNotingDispatcher; });
        ASSERT_TRUE(thread.join(std::chrono::milliseconds(kBoundMs)));
        EXPECT_EQ(result, 0);
        EXPECT_EQ(error, WSAEINTR);
        EXPECT_EQ(calls.empty(), mode == BlockingMode::TrueBlocking);
        for (const auto flags : calls) {
            EXPECT_FALSE(flags.testFlag(QEventLoop::ExcludeUserInputEvents)) << flags.toInt();
        }
    }
}

// A second socket's receive event waits for the end of a true-blocking wait, and comes during a
// pseudo-blocking one.
TEST_F(WaitingCallRuns, OtherSocketsEventsHeldOnlyByTrueBlocking)
{
    for (const BlockingMode mode : kModes) {
        SCOPED_TRACE(nameOf(mode));
        Pair waiting = connectedPair();
        Pair other = connectedPair();
        waiting.socket->setWaiting(true, mode);
        bool inWait = false;
        bool heardDuringWait = false;
        other.socket->then = [&](long event, int) {
            if (event == FD_READ) heardDuringWait = inWait;
        };
        sendAll(other.peer.get(), "other");
        // Two turns of the dispatcher later (the other socket's data was there all along), the peer answers;
        // a true-blocking wait runs only the waiting socket's own events.
        const auto answer = [&] { sendAll(waiting.peer.get(), "own"); };
        if (mode == BlockingMode::TrueBlocking)
            insideWait(answer);
        else
            later([&] { later(answer); });
        inWait = true;
        char buffer[8];
        EXPECT_EQ(waiting.socket->receive(buffer, sizeof buffer), 3);
        inWait = false;
        ASSERT_TRUE(pumpUntil([&] { return other.socket->log->count(FD_READ) == 1; }));
        EXPECT_EQ(heardDuringWait, mode == BlockingMode::PseudoBlocking);
    }
}

} // namespace
