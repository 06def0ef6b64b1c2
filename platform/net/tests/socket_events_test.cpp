// The network events of sockets without the waiting flag: when each hook runs, on which thread, deletion
// inside hooks, addresses and options, and the error numbers.
#include "platform/net/tests/net_test_support.h"
#include "testing/joined_thread.h"

#include <QEventLoop>

#include <chrono>
#include <memory>
#include <netdb.h>
#include <thread>
#include <vector>

using namespace net_test;

namespace {

// Waits until a later event of the thread has run: data sent to a second pair now arrives after everything
// that was already pending on the first.
void settle()
{
    // The marker pair is new on each call, so its log starts empty and a count of one means this
    // byte's event; the pair closes when the call returns.
    Pair marker = connectedPair();
    sendAll(marker.peer.get(), "m");
    auto log = marker.socket->log;
    ASSERT_TRUE(pumpUntil([&] { return log->count(FD_READ) == 1; }));
}

// connectedPair has already waited for the first send event; settle gives any later event time to
// come, so a second connect or send event would make the log longer than two.
TEST(SocketEvents, ConnectComesOnceThenOneSendEvent)
{
    Pair pair = connectedPair();
    settle();
    const auto& log = *pair.socket->log;
    ASSERT_EQ(log.events.size(), 2u);
    EXPECT_EQ(log.events[0].event, FD_CONNECT);
    EXPECT_EQ(log.events[0].error, 0);
    EXPECT_EQ(log.events[1].event, FD_WRITE);
    EXPECT_EQ(log.events[1].error, 0);
}

TEST(SocketEvents, RefusedConnectGivesConnectionRefused)
{
    NotingSocket socket;
    ASSERT_TRUE(socket.create());
    // A connect to a loopback port with no listener may be refused at once or report
    // WSAEWOULDBLOCK; both outcomes are accepted, and only the second goes on to wait for the
    // connect event.
    if (!socket.connect("127.0.0.1", closedPort())) {
        if (socket.lastError() != WSAEWOULDBLOCK) {
            EXPECT_EQ(socket.lastError(), WSAECONNREFUSED);
            return;
        }
    }
    ASSERT_TRUE(pumpUntil([&] { return socket.log->count(FD_CONNECT) == 1; }));
    EXPECT_EQ(socket.log->errorOf(FD_CONNECT), WSAECONNREFUSED);
    settle();
    EXPECT_EQ(socket.log->count(FD_WRITE), 0); // no connection was made
}

TEST(SocketEvents, SendEventFollowsOnlyAWouldBlock)
{
    Pair pair = connectedPair();
    // The helper shrinks both buffers and sends until WSAEWOULDBLOCK. That refusal is what arms
    // the second send event; the first came from the connect.
    const std::size_t sent = fillUntilWouldBlock(*pair.socket, pair.peer);
    settle();
    EXPECT_EQ(pair.socket->log->count(FD_WRITE), 1) << "no send event while the way is full";
    std::size_t read = 0;
    // Draining inside the condition keeps the peer reading while the thread's events run, so room
    // frees up and the armed send event can come; read only counts what was drained.
    ASSERT_TRUE(pumpUntil([&] {
        read += drain(pair.peer.get()).size();
        return pair.socket->log->count(FD_WRITE) == 2;
    }));
    EXPECT_EQ(pair.socket->log->events.back().error, 0);
    // A send that goes through arms nothing.
    EXPECT_EQ(pair.socket->send("ab", 2), 2);
    settle();
    EXPECT_EQ(pair.socket->log->count(FD_WRITE), 2);
    EXPECT_GT(sent, 0u);
}

TEST(SocketEvents, ReceiveEventsComeOneAtATimeUntilTheDataIsRead)
{
    Pair pair = connectedPair();
    // Ten bytes give the first receive event; the six sent after it must not add a second while
    // that one has not been answered by a receive.
    sendAll(pair.peer.get(), "0123456789");
    auto& log = *pair.socket->log;
    ASSERT_TRUE(pumpUntil([&] { return log.count(FD_READ) == 1; }));
    sendAll(pair.peer.get(), "abcdef");
    settle();
    EXPECT_EQ(log.count(FD_READ), 1) << "one receive event outstanding until receive";

    std::string got;
    char buffer[4];
    // Each receive event is answered with a 4-byte receive. For example, 16 bytes pending: the
    // direct receive below takes 4 and leaves 12, then three events take 4 each, giving four
    // receive events in all. The last read empties the socket and arms nothing.
    pair.socket->then = [&](long event, int) {
        if (event != FD_READ) return;
        const int n = pair.socket->receive(buffer, sizeof buffer);
        if (n > 0) got.append(buffer, std::size_t(n));
    };
    const int n = pair.socket->receive(buffer, sizeof buffer);
    ASSERT_EQ(n, 4);
    got.append(buffer, 4);
    ASSERT_TRUE(pumpUntil([&] { return got.size() == 16; }));
    EXPECT_EQ(got, "0123456789abcdef");
    settle();
    const int events = log.count(FD_READ);
    EXPECT_EQ(events, 4) << "one event per receive while data remained";
    // With everything read, a further receive reports WSAEWOULDBLOCK instead of 0, because the
    // peer is still open.
    EXPECT_EQ(pair.socket->receive(buffer, sizeof buffer), SOCKET_ERROR);
    EXPECT_EQ(pair.socket->lastError(), WSAEWOULDBLOCK);
}

TEST(SocketEvents, CloseComesOnlyOnceNoUnreadDataRemains)
{
    Pair pair = connectedPair();
    const std::string sent(100000, 'd');
    sendAll(pair.peer.get(), sent);
    pair.peer.reset(); // graceful close right behind the data
    std::string got;
    bool closedEarly = false;
    // The 100000 bytes are taken 1000 at a time, so at least 100 receive events precede the close.
    // closedEarly records whether the close event came while any of the data was still unread.
    pair.socket->then = [&](long event, int) {
        if (event == FD_CLOSE) {
            closedEarly = got.size() != sent.size();
            return;
        }
        if (event != FD_READ) return;
        char buffer[1000]; // less than what is pending: several events
        const int n = pair.socket->receive(buffer, sizeof buffer);
        if (n > 0) got.append(buffer, std::size_t(n));
    };
    ASSERT_TRUE(pumpUntil([&] { return pair.socket->log->count(FD_CLOSE) == 1; }));
    EXPECT_FALSE(closedEarly);
    EXPECT_EQ(got.size(), sent.size());
    EXPECT_EQ(pair.socket->log->errorOf(FD_CLOSE), 0);
    // After the close a receive answers 0 at once, and no event follows.
    char byte;
    // Asked twice to show that 0 keeps being answered after the close, not just on the first call.
    EXPECT_EQ(pair.socket->receive(&byte, 1), 0);
    EXPECT_EQ(pair.socket->receive(&byte, 1), 0);
    const auto events = pair.socket->log->events.size();
    settle();
    EXPECT_EQ(pair.socket->log->events.size(), events);
}

TEST(SocketEvents, ResetClosesAtOnceWithConnectionReset)
{
    Pair pair = connectedPair();
    // A zero linger time makes the peer's close send a reset. The close event then carries
    // WSAECONNRESET even though no data was read, and a later receive still answers 0.
    resetClose(pair.peer);
    ASSERT_TRUE(pumpUntil([&] { return pair.socket->log->count(FD_CLOSE) == 1; }));
    EXPECT_EQ(pair.socket->log->errorOf(FD_CLOSE), WSAECONNRESET);
    char byte;
    EXPECT_EQ(pair.socket->receive(&byte, 1), 0);
    const auto events = pair.socket->log->events.size();
    settle();
    EXPECT_EQ(pair.socket->log->events.size(), events);
}

TEST(SocketEvents, AcceptTakesTheConnectionIntoTheSameSocket)
{
    NotingSocket listener;
    const long mask = FD_READ | FD_WRITE | FD_ACCEPT | FD_CLOSE;
    // The same socket listens and, after accept, carries the connection; the mask includes read,
    // write and close so those hooks can be seen on it afterwards.
    ASSERT_TRUE(listener.create(0, mask, "127.0.0.1"));
    ASSERT_TRUE(listener.listen(1));
    std::string address;
    unsigned port = 0;
    ASSERT_TRUE(listener.localName(address, port));
    // Nothing is queued yet, so accept fails with WSAEWOULDBLOCK.
    EXPECT_FALSE(listener.accept());
    EXPECT_EQ(listener.lastError(), WSAEWOULDBLOCK); // and the accept event is armed again

    Fd first = connectPeer(port);
    ASSERT_TRUE(pumpUntil([&] { return listener.log->count(FD_ACCEPT) == 1; }));
    // The second connection waits in the queue; it must not raise a second accept event while the
    // first has not been taken.
    Fd second = connectPeer(port, true);
    settle();
    EXPECT_EQ(listener.log->count(FD_ACCEPT), 1) << "one accept event until accept";

    // accept takes the oldest queued connection (first) into this socket and keeps the mask. The
    // send event, the two bytes from first and the reply read on first show that the connection
    // now belongs to this socket.
    ASSERT_TRUE(listener.accept());
    EXPECT_EQ(listener.eventMask(), mask);
    ASSERT_TRUE(pumpUntil([&] { return listener.log->count(FD_WRITE) == 1; }));
    sendAll(first.get(), "hi");
    ASSERT_TRUE(pumpUntil([&] { return listener.log->count(FD_READ) == 1; }));
    char buffer[8];
    EXPECT_EQ(listener.receive(buffer, sizeof buffer), 2);
    EXPECT_EQ(listener.send("yo", 2), 2);
    ASSERT_TRUE(pollFor(first.get(), POLLIN));
    EXPECT_EQ(drain(first.get()), "yo");
}

TEST(SocketEvents, UrgentByteBothWays)
{
    Pair pair = connectedPair();
    // The peer's urgent byte must reach the out-of-band hook and be read only with the Urgent
    // flag.
    ASSERT_EQ(::send(pair.peer.get(), "!", 1, MSG_OOB), 1);
    ASSERT_TRUE(pumpUntil([&] { return pair.socket->log->count(FD_OOB) == 1; }));
    char byte = 0;
    EXPECT_EQ(pair.socket->receive(&byte, 1, ReceiveFlags::Urgent), 1);
    EXPECT_EQ(byte, '!');

    // In the other direction, an urgent send shows up at the peer as POLLPRI and is read with
    // MSG_OOB.
    ASSERT_EQ(pair.socket->send("A", 1, SendFlags::Urgent), 1);
    ASSERT_TRUE(pollFor(pair.peer.get(), POLLPRI));
    char got = 0;
    EXPECT_EQ(::recv(pair.peer.get(), &got, 1, MSG_OOB), 1);
    EXPECT_EQ(got, 'A');
}

TEST(SocketEvents, EventMaskPicksTheHooksAndZeroStopsThem)
{
    // With only close events asked for, the byte sent by the peer raises no hook, not even the
    // connect or send events.
    Pair pair = connectedPair({}, FD_CLOSE);
    sendAll(pair.peer.get(), "x");
    settle();
    EXPECT_TRUE(pair.socket->log->events.empty()) << "only close events asked for";
    // Data is already waiting when the mask adds read events, so a receive event comes without any
    // further send from the peer.
    ASSERT_TRUE(pair.socket->setEventMask(FD_READ));
    ASSERT_TRUE(pumpUntil([&] { return pair.socket->log->count(FD_READ) == 1; }));
    // Mask zero: the peer's close after the byte is read raises nothing, so the log keeps its
    // single receive event.
    ASSERT_TRUE(pair.socket->setEventMask(0));
    char byte;
    EXPECT_EQ(pair.socket->receive(&byte, 1), 1);
    pair.peer.reset();
    settle();
    EXPECT_EQ(pair.socket->log->events.size(), 1u);
}

// Each hook deletes its socket: nothing of it runs again (the posted send event after a connect included).
TEST(SocketEvents, HookDeletesItsOwnSocket)
{
    struct Case {
        const char* name;
        long hook;
    };
    const Case cases[] = {{"connect", FD_CONNECT}, {"send", FD_WRITE},  {"receive", FD_READ},
                          {"urgent", FD_OOB},      {"close", FD_CLOSE}, {"accept", FD_ACCEPT}};
    // Each case makes a new heap socket with its own log; the log is shared so it outlives the
    // delete inside the hook.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto log = std::make_shared<HookLog>();
        auto* socket = new NotingSocket({}, log);
        bool deleted = false;
        socket->then = [&](long event, int) {
            if (event != c.hook) return;
            deleted = true;
            delete socket;
        };
        ASSERT_TRUE(socket->create(0, FD_ALL_EVENTS, "127.0.0.1"));
        unsigned port = 0;
        Fd listener, peer;
        // For accept, the socket itself listens and the peer connects to it. For every other hook
        // the socket connects, and the peer sends data, an urgent byte or closes as the case
        // needs. The connect and send hooks come from the connect alone.
        if (c.hook == FD_ACCEPT) {
            std::string address;
            ASSERT_TRUE(socket->listen());
            ASSERT_TRUE(socket->localName(address, port));
            peer = connectPeer(port);
        } else {
            listener = listenOn(port);
            socket->connect("127.0.0.1", port);
            peer = acceptPeer(listener.get());
            if (c.hook == FD_READ) sendAll(peer.get(), "data");
            if (c.hook == FD_OOB) {
                ASSERT_EQ(::send(peer.get(), "!", 1, MSG_OOB), 1);
            }
            if (c.hook == FD_CLOSE) peer.reset();
        }
        ASSERT_TRUE(pumpUntil([&] { return deleted; }));
        const auto events = log->events.size();
        // Sending more after the delete gives a dead socket a chance to raise events; settle then
        // waits long enough that any such event would already be in the log.
        if (peer.get() >= 0) ::send(peer.get(), "more", 4, MSG_NOSIGNAL); // may meet the reset
        settle();
        EXPECT_EQ(log->events.size(), events);
    }
}

TEST(SocketEvents, HooksRunOnTheSocketsOwnThread)
{
    unsigned port = 0;
    Fd listener = listenOn(port);
    struct Owner {
        QThread* thread = nullptr;
        std::shared_ptr<HookLog> log = std::make_shared<HookLog>();
    };
    Owner owners[2];
    // Each thread owns its socket and runs its own event loop until that socket's close event; the
    // hooks must record that thread and not the test's thread.
    std::vector<std::unique_ptr<vyk::testing::JoinedThread>> threads;
    for (Owner& owner : owners) {
        threads.push_back(std::make_unique<vyk::testing::JoinedThread>([&owner, port] {
            owner.thread = QThread::currentThread();
            NotingSocket socket({}, owner.log);
            ASSERT_TRUE(socket.create());
            socket.connect("127.0.0.1", port);
            QEventLoop loop;
            socket.then = [&](long event, int) {
                char buffer[8];
                if (event == FD_READ) socket.receive(buffer, sizeof buffer); // the close follows the data
                if (event == FD_CLOSE) loop.quit();
            };
            loop.exec();
        }));
    }
    // Which thread gets which accepted peer does not matter: each peer sends one byte and closes,
    // so each socket sees at least its connect, its receive and its close.
    Fd peers[2] = {acceptPeer(listener.get()), acceptPeer(listener.get())};
    for (Fd& peer : peers) {
        sendAll(peer.get(), "x");
        peer.reset();
    }
    for (auto& thread : threads)
        ASSERT_TRUE(thread->join(std::chrono::milliseconds(kBoundMs)));
    for (const Owner& owner : owners) {
        ASSERT_GE(owner.log->events.size(), 3u);
        for (const Noted& noted : owner.log->events)
            EXPECT_EQ(noted.thread, owner.thread);
    }
}

TEST(SocketEvents, ThreadWithoutDispatcherIsRefused)
{
    int error = 0;
    // A bare std::thread runs no Qt event dispatcher, so create fails and reports
    // WSANOTINITIALISED.
    std::thread([&] {
        Socket socket;
        EXPECT_FALSE(socket.create());
        error = socket.lastError();
    }).join();
    EXPECT_EQ(error, WSANOTINITIALISED);
}

TEST(SocketEvents, AddressPortAndBufferSizes)
{
    Socket socket;
    // The error is checked at each step: listen before create, an address that is not numeric, a
    // second create on a socket already made, and a bind to a port another socket holds.
    EXPECT_FALSE(socket.listen());
    EXPECT_EQ(socket.lastError(), WSAENOTSOCK);
    EXPECT_FALSE(socket.create(0, FD_ALL_EVENTS, "not.an.address"));
    EXPECT_EQ(socket.lastError(), WSAEADDRNOTAVAIL);
    ASSERT_TRUE(socket.create(0, FD_ALL_EVENTS, "127.0.0.1"));
    EXPECT_FALSE(socket.create());
    EXPECT_EQ(socket.lastError(), WSAEINVAL);
    std::string address;
    unsigned port = 0;
    ASSERT_TRUE(socket.localName(address, port));
    EXPECT_EQ(address, "127.0.0.1");
    EXPECT_NE(port, 0u);

    Socket second;
    EXPECT_FALSE(second.create(port, FD_ALL_EVENTS, "127.0.0.1"));
    EXPECT_EQ(second.lastError(), WSAEADDRINUSE);

    // Each pair holds member pointers to a setter and its getter, so the same double-and-read-back
    // check runs for the receive buffer and the send buffer.
    for (auto [set, get] : {std::pair{&Socket::setReceiveBufferSize, &Socket::receiveBufferSize},
                            std::pair{&Socket::setSendBufferSize, &Socket::sendBufferSize}}) {
        int before = 0, after = 0;
        ASSERT_TRUE((socket.*get)(before));
        EXPECT_GT(before, 0);
        ASSERT_TRUE((socket.*set)(before * 2));
        ASSERT_TRUE((socket.*get)(after));
        EXPECT_GE(after, before * 2); // the system may round up
    }
    char byte;
    // A socket that is made but neither connected nor listening refuses receive with WSAENOTCONN;
    // after close, the same calls report WSAENOTSOCK.
    EXPECT_EQ(socket.receive(&byte, 1), SOCKET_ERROR);
    EXPECT_EQ(socket.lastError(), WSAENOTCONN);
    socket.close();
    EXPECT_FALSE(socket.localName(address, port));
    EXPECT_EQ(socket.lastError(), WSAENOTSOCK);
}

TEST(SocketEvents, NoDescriptorLeftAfterManyCycles)
{
    unsigned port = 0;
    // A backlog of 4096 gives room for all 1000 connects, even with few events run between them.
    Fd listener = listenOn(port, 4096);
    const int before = openDescriptors();
    for (int i = 0; i < 1000; ++i) {
        auto socket = std::make_unique<NotingSocket>();
        ASSERT_TRUE(socket->create());
        socket->connect("127.0.0.1", port);
        // Running events only every hundredth cycle means most sockets are destroyed with their
        // events still pending. The final processEvents lets deferred cleanup finish before
        // descriptors 0 to 4095 are counted again.
        if (i % 100 == 0) QCoreApplication::processEvents(); // some with their events under way
        Fd accepted(::accept4(listener.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(openDescriptors(), before);
}

TEST(SocketErrors, ErrnoAndLookupCodesHaveTheirNumbers)
{
    // errno values map to WSA codes, several onto one (EAGAIN and EINPROGRESS both give
    // WSAEWOULDBLOCK). EDOM has no entry of its own and shows the fallback.
    const std::pair<int, int> fromErrno[] = {
        {0, 0},
        {EWOULDBLOCK, WSAEWOULDBLOCK},
        {EAGAIN, WSAEWOULDBLOCK},
        {EINPROGRESS, WSAEWOULDBLOCK},
        {ENOTSOCK, WSAENOTSOCK},
        {EBADF, WSAENOTSOCK},
        {EINTR, WSAEINTR},
        {EACCES, WSAEACCES},
        {EFAULT, WSAEFAULT},
        {EINVAL, WSAEINVAL},
        {EMFILE, WSAEMFILE},
        {EADDRINUSE, WSAEADDRINUSE},
        {EADDRNOTAVAIL, WSAEADDRNOTAVAIL},
        {ENETDOWN, WSAENETDOWN},
        {ENETUNREACH, WSAENETUNREACH},
        {ENETRESET, WSAENETRESET},
        {ECONNABORTED, WSAECONNABORTED},
        {ECONNRESET, WSAECONNRESET},
        {EPIPE, WSAECONNRESET},
        {ENOTCONN, WSAENOTCONN},
        {ESHUTDOWN, WSAESHUTDOWN},
        {ETIMEDOUT, WSAETIMEDOUT},
        {ECONNREFUSED, WSAECONNREFUSED},
        {ENAMETOOLONG, WSAENAMETOOLONG},
        {EHOSTDOWN, WSAEHOSTDOWN},
        {EHOSTUNREACH, WSAEHOSTUNREACH},
        {EDOM, WSAENETDOWN} /* fallback */,
    };
    for (auto [err, expected] : fromErrno)
        EXPECT_EQ(socketErrorFromErrno(err), expected) << "errno " << err;
    EXPECT_EQ(WSAEWOULDBLOCK, 10035);
    EXPECT_EQ(WSAECONNREFUSED, 10061);
    EXPECT_EQ(WSAETIMEDOUT, 10060);

    // Name lookup codes map the same way, with EAI_SERVICE showing the fallback.
    const std::pair<int, int> fromLookup[] = {
        {0, 0},
        {EAI_NONAME, WSAHOST_NOT_FOUND},
        {EAI_AGAIN, WSATRY_AGAIN},
        {EAI_FAIL, WSANO_RECOVERY},
        {EAI_NODATA, WSANO_DATA},
        {EAI_ADDRFAMILY, WSANO_DATA},
        {EAI_MEMORY, WSAENOBUFS},
        {EAI_SERVICE, WSANO_RECOVERY} /* fallback */,
    };
    for (auto [code, expected] : fromLookup)
        EXPECT_EQ(socketErrorFromLookup(code, 0), expected) << "code " << code;
    // For EAI_SYSTEM the second argument, an errno value, decides the code instead of the lookup
    // code.
    EXPECT_EQ(socketErrorFromLookup(EAI_SYSTEM, ECONNREFUSED), WSAECONNREFUSED);
    EXPECT_EQ(WSAHOST_NOT_FOUND, 11001);
}

} // namespace
