// Waiting sockets: calls that wait for their own event, how the wait ends (event, close, cancel, deletion,
// time-out) in both message modes, and the time-out countdowns (ticks run by hand, one case on the clock).
// Code the test runs inside a wait runs as a repaint (insideWait), which a true-blocking wait runs too.
#include "platform/net/tests/net_test_support.h"

#include <QElapsedTimer>

#include <linux/sockios.h>
#include <sys/ioctl.h>

#include <atomic>
#include <latch>
#include <thread>

using namespace net_test;

namespace {

class WaitingSocket : public ::testing::Test {
protected:
    void SetUp() override { ticks::setByHand(true); }
    void TearDown() override { ticks::setByHand(false); }

    // Waits until a later event of the thread has run.
    static void settle()
    {
        Pair marker = connectedPair();
        sendAll(marker.peer.get(), "m");
        auto log = marker.socket->log;
        ASSERT_TRUE(pumpUntil([&] { return log->count(FD_READ) == 1; }));
    }
};

TEST_F(WaitingSocket, CallsEndOnTheirOwnEventWhichNoHookSees)
{
    for (const BlockingMode mode : kModes) {
        SCOPED_TRACE(nameOf(mode));
        unsigned port = 0;
        Fd listener = listenOn(port);
        NotingSocket socket;
        ASSERT_TRUE(socket.create());
        socket.setWaiting(true, mode);
        ASSERT_TRUE(socket.connect("127.0.0.1", port));
        Fd peer = acceptPeer(listener.get());
        EXPECT_EQ(socket.log->count(FD_CONNECT), 0);
        ASSERT_TRUE(pumpUntil([&] { return socket.log->count(FD_WRITE) == 1; }));

        // A receive against a peer that sends late.
        insideWait([&] { sendAll(peer.get(), "late"); });
        char buffer[16] = {};
        ASSERT_EQ(socket.receive(buffer, sizeof buffer), 4);
        EXPECT_EQ(std::string(buffer, 4), "late");

        // A send against a peer that starts reading late.
        socket.setWaiting(false);
        const std::size_t filled = fillUntilWouldBlock(socket, peer);
        socket.setWaiting(true, mode);
        const std::string more(16 * 1024, 'y'); // small buffers move slowly: keep it short
        std::latch startReading(1);
        std::size_t read = 0;
        std::thread reader([&] {
            startReading.wait();
            char chunk[65536];
            while (read < filled + more.size() && pollFor(peer.get(), POLLIN)) {
                const ssize_t n = ::recv(peer.get(), chunk, sizeof chunk, 0);
                if (n <= 0) break;
                read += std::size_t(n);
            }
        });
        insideWait([&] { startReading.count_down(); });
        EXPECT_EQ(socket.send(more.data(), int(more.size())), int(more.size()));
        reader.join();
        EXPECT_EQ(read, filled + more.size());

        settle();
        EXPECT_EQ(socket.log->count(FD_CONNECT), 0);
        EXPECT_EQ(socket.log->count(FD_READ), 0) << "the data was the wait's";
        EXPECT_EQ(socket.log->count(FD_WRITE), 1) << "the send event was the wait's";
    }
}

// A connect to a listener whose queue is full waits until the queue has room again. Only an accept makes
// room: a queued connection whose client has closed stays in the listener's queue, so closing the queued
// peers alone left the wait without an end (ticks by hand: no time-out). Here the peers give up and a helper
// accepts until our connection comes.
TEST_F(WaitingSocket, ConnectWaitsForALatePeer)
{
    for (const BlockingMode mode : kModes) {
        SCOPED_TRACE(nameOf(mode));
        FullListener full;
        NotingSocket socket;
        ASSERT_TRUE(socket.create(0, FD_ALL_EVENTS, "127.0.0.1"));
        std::string address;
        unsigned ownPort = 0;
        ASSERT_TRUE(socket.localName(address, ownPort));
        socket.setWaiting(true, mode);
        std::atomic<bool> acceptedOurs{false};
        std::thread acceptor;
        insideWait([&] {
            full.queued.clear();
            acceptor = std::thread([&] {
                QDeadlineTimer deadline(kBoundMs);
                while (!acceptedOurs && !deadline.hasExpired()) {
                    if (!pollFor(full.listener.get(), POLLIN, 100)) continue;
                    sockaddr_in peer{};
                    socklen_t length = sizeof peer;
                    Fd taken(::accept4(full.listener.get(), reinterpret_cast<sockaddr*>(&peer), &length,
                                       SOCK_CLOEXEC));
                    if (taken.get() >= 0 && ntohs(peer.sin_port) == ownPort) acceptedOurs = true;
                }
            });
        });
        EXPECT_TRUE(socket.connect("127.0.0.1", full.port)) << socket.lastError();
        if (acceptor.joinable()) acceptor.join();
        EXPECT_TRUE(acceptedOurs);
        EXPECT_EQ(socket.log->count(FD_CONNECT), 0) << "the connect event was the wait's";
    }
}

TEST_F(WaitingSocket, ReadEventTakenByAWaitStartsNoWaitOnNothing)
{
    Pair pair = connectedPair();
    pair.socket->setWaiting(true);
    int hookReceives = 0;
    pair.socket->then = [&](long event, int) {
        if (event != FD_READ) return;
        ++hookReceives;
        char byte;
        pair.socket->receive(&byte, 1); // would wait for data that is not there
    };
    insideWait([&] { sendAll(pair.peer.get(), "abc"); });
    char buffer[3];
    ASSERT_EQ(pair.socket->receive(buffer, 3), 3);
    settle();
    EXPECT_EQ(hookReceives, 0);
}

enum class Kind { Connect, Accept, Send, Receive };
enum class Ending { Cancel, Close, Delete, PeerCloses, PeerResets };

struct WaitCase {
    const char* name;
    Kind kind;
    Ending ending;
    int result;    // the call's answer as an int (1 for a bool true, 0 for false or a closed receive)
    int lastError; // 0: not looked at
};

// Starts a waiting call of `kind` on a socket made for it; answers the call's result.
int runWaitingCall(Kind kind, NotingSocket& socket, FullListener& full)
{
    switch (kind) {
    case Kind::Connect:
        return socket.connect("127.0.0.1", full.port) ? 1 : 0;
    case Kind::Accept:
        return socket.accept() ? 1 : 0;
    case Kind::Send: {
        const std::string more(65536, 'z');
        return socket.send(more.data(), int(more.size()));
    }
    case Kind::Receive: {
        char buffer[16];
        return socket.receive(buffer, sizeof buffer);
    }
    }
    return -2;
}

TEST_F(WaitingSocket, WaitEndsOnCloseCancelOrDeletion)
{
    const WaitCase cases[] = {
        {"connect, cancelled", Kind::Connect, Ending::Cancel, 0, WSAEINTR},
        {"connect, closed", Kind::Connect, Ending::Close, 0, WSAEINTR},
        {"connect, deleted", Kind::Connect, Ending::Delete, 0, 0},
        {"accept, cancelled", Kind::Accept, Ending::Cancel, 0, WSAEINTR},
        {"accept, closed", Kind::Accept, Ending::Close, 0, WSAEINTR},
        {"accept, deleted", Kind::Accept, Ending::Delete, 0, 0},
        {"send, cancelled", Kind::Send, Ending::Cancel, SOCKET_ERROR, WSAEINTR},
        {"send, closed", Kind::Send, Ending::Close, SOCKET_ERROR, WSAEINTR},
        {"send, deleted", Kind::Send, Ending::Delete, SOCKET_ERROR, 0},
        {"send, peer resets", Kind::Send, Ending::PeerResets, SOCKET_ERROR, WSAECONNRESET},
        {"receive, cancelled", Kind::Receive, Ending::Cancel, SOCKET_ERROR, WSAEINTR},
        {"receive, closed", Kind::Receive, Ending::Close, SOCKET_ERROR, WSAEINTR},
        {"receive, deleted", Kind::Receive, Ending::Delete, SOCKET_ERROR, 0},
        {"receive, peer closes", Kind::Receive, Ending::PeerCloses, 0, 0},
        {"receive, peer resets", Kind::Receive, Ending::PeerResets, SOCKET_ERROR, WSAECONNRESET},
    };
    for (const BlockingMode mode : kModes) {
        for (const WaitCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + nameOf(mode));
            FullListener full;
            Fd peer;
            NotingSocket* socket = nullptr;
            std::unique_ptr<NotingSocket> owned;
            if (c.kind == Kind::Send || c.kind == Kind::Receive) {
                Pair pair = connectedPair();
                owned = std::move(pair.socket);
                peer = std::move(pair.peer);
                if (c.kind == Kind::Send) fillUntilWouldBlock(*owned, peer);
            } else {
                owned = std::make_unique<NotingSocket>();
                ASSERT_TRUE(owned->create(0, FD_ALL_EVENTS, "127.0.0.1"));
                if (c.kind == Kind::Accept) {
                    ASSERT_TRUE(owned->listen());
                }
            }
            socket = owned.get();
            socket->setWaiting(true, mode);
            auto log = socket->log;
            const auto eventsBefore = log->events.size();
            bool ended = false;
            insideWait([&] {
                ended = true;
                switch (c.ending) {
                case Ending::Cancel:
                    socket->cancelWait();
                    break;
                case Ending::Close:
                    socket->close();
                    break;
                case Ending::Delete:
                    owned.reset();
                    break;
                case Ending::PeerCloses:
                    peer.reset();
                    break;
                case Ending::PeerResets:
                    resetClose(peer);
                    break;
                }
            });
            const int result = runWaitingCall(c.kind, *socket, full);
            EXPECT_TRUE(ended) << "the call returned before its wait was ended";
            EXPECT_EQ(result, c.result);
            if (c.lastError) {
                EXPECT_EQ(socket->lastError(), c.lastError);
            }
            if (c.ending != Ending::PeerCloses && c.ending != Ending::PeerResets) {
                EXPECT_EQ(log->events.size(), eventsBefore) << "no hook ran for the ended wait";
            }
        }
    }
}

// With ticks by hand: a time-out of 2 expires on the second tick, not before.
TEST_F(WaitingSocket, TimeoutsExpireWithTimedOut)
{
    struct Case {
        const char* name;
        Kind kind;
        bool waiting;
        long hook; // the hook a socket without the waiting flag hears from; 0 for none
    };
    const Case cases[] = {
        {"connect to a full listener, waiting", Kind::Connect, true, 0},
        {"connect to a full listener", Kind::Connect, false, FD_CONNECT},
        {"accept with nobody connecting, waiting", Kind::Accept, true, 0},
        {"accept with nobody connecting", Kind::Accept, false, FD_ACCEPT},
        {"send to a peer that stopped reading, waiting", Kind::Send, true, 0},
        {"send to a peer that stopped reading", Kind::Send, false, FD_WRITE},
        {"receive from a silent peer, waiting", Kind::Receive, true, 0},
    };
    const Timeouts timeouts{2, 2, 2, 2};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FullListener full;
        Fd peer;
        std::unique_ptr<NotingSocket> socket;
        if (c.kind == Kind::Send || c.kind == Kind::Receive) {
            Pair pair = connectedPair(timeouts);
            socket = std::move(pair.socket);
            peer = std::move(pair.peer);
            if (c.kind == Kind::Send) fillUntilWouldBlock(*socket, peer);
        } else {
            socket = std::make_unique<NotingSocket>(timeouts);
            ASSERT_TRUE(socket->create(0, FD_ALL_EVENTS, "127.0.0.1"));
            if (c.kind == Kind::Accept) {
                ASSERT_TRUE(socket->listen());
            }
        }
        socket->setWaiting(c.waiting);
        auto log = socket->log;
        const auto eventsBefore = log->events.size();
        if (c.waiting) {
            bool stillWaitingAfterOne = false;
            insideWait([&] {
                ticks::tickNow();
                stillWaitingAfterOne = socket->isInWait();
                ticks::tickNow();
            });
            const int result = runWaitingCall(c.kind, *socket, full);
            EXPECT_TRUE(stillWaitingAfterOne);
            EXPECT_EQ(result, c.kind == Kind::Send || c.kind == Kind::Receive ? SOCKET_ERROR : 0);
            EXPECT_EQ(socket->lastError(), WSAETIMEDOUT);
            EXPECT_EQ(log->events.size(), eventsBefore);
        } else {
            if (c.kind != Kind::Accept) {
                runWaitingCall(c.kind, *socket, full);
                EXPECT_EQ(socket->lastError(), WSAEWOULDBLOCK);
            }
            EXPECT_TRUE(ticks::counting());
            ticks::tickNow();
            EXPECT_EQ(log->events.size(), eventsBefore);
            ticks::tickNow();
            ASSERT_EQ(log->events.size(), eventsBefore + 1);
            EXPECT_EQ(log->events.back().event, c.hook);
            EXPECT_EQ(log->events.back().error, WSAETIMEDOUT);
        }
        EXPECT_FALSE(ticks::counting()) << "no countdown runs after the expiry";
    }
}

// A hook called back by an expired countdown may delete its socket: nothing runs on it again.
TEST_F(WaitingSocket, TimeoutHookMayDeleteItsSocket)
{
    const std::pair<Kind, long> cases[] = {
        {Kind::Connect, FD_CONNECT}, {Kind::Accept, FD_ACCEPT}, {Kind::Send, FD_WRITE}};
    const Timeouts timeouts{1, 1, 1, 1};
    for (const auto& [kind, hook] : cases) {
        SCOPED_TRACE(hook);
        FullListener full;
        Fd peer;
        std::unique_ptr<NotingSocket> socket;
        if (kind == Kind::Send) {
            Pair pair = connectedPair(timeouts);
            socket = std::move(pair.socket);
            peer = std::move(pair.peer);
            fillUntilWouldBlock(*socket, peer);
        } else {
            socket = std::make_unique<NotingSocket>(timeouts);
            ASSERT_TRUE(socket->create(0, FD_ALL_EVENTS, "127.0.0.1"));
            if (kind == Kind::Accept) {
                ASSERT_TRUE(socket->listen());
            } else {
                EXPECT_FALSE(socket->connect("127.0.0.1", full.port));
            }
        }
        auto log = socket->log;
        const auto eventsBefore = log->events.size();
        socket->then = [&](long, int) { socket.reset(); };
        ticks::tickNow();
        EXPECT_FALSE(socket) << "the hook ran and deleted its socket";
        ASSERT_EQ(log->events.size(), eventsBefore + 1);
        EXPECT_EQ(log->events.back().event, hook);
        EXPECT_EQ(log->events.back().error, WSAETIMEDOUT);
        drain(peer.get());
        ticks::tickNow();
        settle();
        EXPECT_EQ(log->events.size(), eventsBefore + 1) << "nothing ran on the deleted socket";
        EXPECT_FALSE(ticks::counting());
    }
}

TEST_F(WaitingSocket, ReceiveWithoutTheWaitingFlagCountsNothingDown)
{
    Pair pair = connectedPair({0, 0, 0, 2});
    char byte;
    EXPECT_EQ(pair.socket->receive(&byte, 1), SOCKET_ERROR);
    EXPECT_EQ(pair.socket->lastError(), WSAEWOULDBLOCK);
    EXPECT_FALSE(ticks::counting());
}

TEST_F(WaitingSocket, IdleCountdownRestartsWithEveryByte)
{
    Pair pair = connectedPair();
    pair.socket->setIdleTimeout(2);
    ticks::tickNow();
    sendAll(pair.peer.get(), "b");
    ASSERT_TRUE(pumpUntil([&] { return pair.socket->log->count(FD_READ) == 1; }));
    char byte;
    ASSERT_EQ(pair.socket->receive(&byte, 1), 1); // starts the countdown again
    ticks::tickNow();
    EXPECT_EQ(pair.socket->log->count(FD_READ), 1);
    ticks::tickNow();
    ASSERT_EQ(pair.socket->log->count(FD_READ), 2);
    EXPECT_EQ(pair.socket->log->events.back().error, WSAETIMEDOUT);
    EXPECT_FALSE(ticks::counting());
}

// A deadline that passes while no receive waits (its tick met the data that ended the last wait) fails the
// next receive at once, in both modes and with or without a read hook, also when bytes are already there (a
// reply trickled faster than it was read went on past its deadline to its end); arming it again clears it.
TEST_F(WaitingSocket, ADeadlinePassedBetweenWaitsFailsTheNextWaitingReceive)
{
    for (const BlockingMode mode : kModes) {
        for (const long mask : {long(FD_ALL_EVENTS), long(FD_ALL_EVENTS & ~FD_READ)}) {
            for (const bool queued : {false, true}) {
                SCOPED_TRACE(std::string(nameOf(mode)) + (mask & FD_READ ? ", read hook" : ", no read hook") +
                             (queued ? ", bytes queued" : ""));
                Pair pair = connectedPair({}, mask);
                pair.socket->setWaiting(true, mode);
                pair.socket->setDeadline(1);
                ticks::tickNow(); // passes between two receives
                if (queued) {
                    sendAll(pair.peer.get(), "late");
                    ASSERT_TRUE(pumpUntil([&] {
                        int unacknowledged = 1;
                        return ::ioctl(pair.peer.get(), SIOCOUTQ, &unacknowledged) == 0 &&
                               unacknowledged == 0;
                    }));
                }
                QObject context;
                insideWait([&] { pair.socket->cancelWait(); }, &context); // ends a wait the deadline missed
                char byte;
                EXPECT_EQ(pair.socket->receive(&byte, 1), SOCKET_ERROR);
                EXPECT_EQ(pair.socket->lastError(), WSAETIMEDOUT);
                EXPECT_EQ(pair.socket->receive(&byte, 1), SOCKET_ERROR); // still passed
                EXPECT_EQ(pair.socket->lastError(), WSAETIMEDOUT);

                pair.socket->setDeadline(1);
                sendAll(pair.peer.get(), "b");
                EXPECT_EQ(pair.socket->receive(&byte, 1), 1);
                pair.socket->setDeadline(0);
            }
        }
    }
}

TEST_F(WaitingSocket, TimerRunsOnlyWhileACountdownRuns)
{
    ticks::setByHand(false);
    Pair idle = connectedPair();
    EXPECT_FALSE(ticks::timerActive());
    FullListener full;
    auto counting = std::make_unique<NotingSocket>(Timeouts{0, 30, 0, 0});
    ASSERT_TRUE(counting->create());
    EXPECT_FALSE(counting->connect("127.0.0.1", full.port));
    EXPECT_TRUE(ticks::timerActive());
    counting.reset();
    EXPECT_FALSE(ticks::timerActive());
}

// A time-out of one second on the clock; with the tick set shorter (tests), of one such tick.
TEST_F(WaitingSocket, TimeoutOfOneTickOnTheClock)
{
    ticks::setByHand(false);
    // The wait's clock ticks at the interval set (the default second) and the wait ends on its first tick,
    // not before a tick's time has passed.
    const struct {
        int interval; // 0: the default second
        int period;
        qint64 least;
    } cases[] = {{0, 1000, 900}, {200, 200, 180}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.interval);
        ticks::setInterval(c.interval);
        Pair pair = connectedPair({0, 0, 0, 1});
        pair.socket->setWaiting(true);
        int periodInside = -1;
        insideWait([&] { periodInside = ticks::timerInterval(); });
        const std::uint64_t ticksBefore = ticks::count();
        QElapsedTimer clock;
        clock.start();
        char byte;
        EXPECT_EQ(pair.socket->receive(&byte, 1), SOCKET_ERROR);
        EXPECT_EQ(pair.socket->lastError(), WSAETIMEDOUT);
        EXPECT_GE(clock.elapsed(), c.least);
        EXPECT_EQ(ticks::count() - ticksBefore, 1u);
        EXPECT_EQ(periodInside, c.period);
    }
    ticks::setInterval(0);
}

} // namespace
