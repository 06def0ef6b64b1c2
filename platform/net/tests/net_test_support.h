// Support for the socket tests: peers made of plain POSIX sockets on 127.0.0.1, a socket that notes its
// hooks, and bounded waits that keep the thread's events running.
#pragma once

#include "platform/net/socket.h"
#include "testing/test_bounds.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace net_test {

using namespace platform::net;

// Both ways a waiting socket lets its thread run, and their names for a case's title.
constexpr BlockingMode kModes[] = {BlockingMode::TrueBlocking, BlockingMode::PseudoBlocking};

inline const char* nameOf(BlockingMode mode)
{
    return mode == BlockingMode::TrueBlocking ? "true-blocking" : "pseudo-blocking";
}

constexpr int kBoundMs = test_bounds::kGenerousMs;

// A descriptor closed when it goes.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept
    {
        reset();
        fd_ = std::exchange(other.fd_, -1);
        return *this;
    }
    ~Fd() { reset(); }
    int get() const { return fd_; }
    void reset()
    {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

inline bool pollFor(int fd, short events, int ms = kBoundMs)
{
    pollfd p{fd, events, 0};
    return ::poll(&p, 1, ms) == 1 && (p.revents & (events | POLLHUP | POLLERR));
}

// A listening peer on 127.0.0.1 and a free port.
inline Fd listenOn(unsigned& port, int backlog = 16)
{
    Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(fd.get(), backlog), 0);
    socklen_t length = sizeof address;
    ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

// A loopback port on which nothing listens.
inline unsigned closedPort()
{
    unsigned port = 0;
    Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return port;
}

inline Fd acceptPeer(int listener)
{
    if (!pollFor(listener, POLLIN)) return Fd();
    return Fd(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
}

inline Fd connectPeer(unsigned port, bool nonBlocking = false)
{
    Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0), 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(std::uint16_t(port));
    const int result = ::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    if (!nonBlocking) {
        EXPECT_EQ(result, 0) << errno;
    }
    return fd;
}

// A listener whose queue is full: a connect to it stays under way.
struct FullListener {
    unsigned port = 0;
    Fd listener;
    std::vector<Fd> queued;
    FullListener()
    {
        listener = listenOn(port, 0);
        for (int i = 0; i < 3; ++i)
            queued.push_back(connectPeer(port, true));
    }
};

inline void sendAll(int fd, const std::string& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        ASSERT_GT(n, 0) << errno;
        sent += std::size_t(n);
    }
}

// Reads what is there now, without waiting.
inline std::string drain(int fd)
{
    std::string all;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n <= 0) return all;
        all.append(buffer, std::size_t(n));
    }
}

// Ends the connection with a reset instead of a graceful close.
inline void resetClose(Fd& fd)
{
    linger abortive{1, 0};
    ::setsockopt(fd.get(), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    fd.reset();
}

// Runs the calling thread's events until done() holds or the bound passes; answers done().
inline bool pumpUntil(const std::function<bool()>& done, int ms = kBoundMs)
{
    QDeadlineTimer deadline(ms);
    QTimer wake; // looks at done() again now and then, also when nothing else happens
    wake.start(20);
    while (!done() && !deadline.hasExpired())
        QAbstractEventDispatcher::instance()->processEvents(QEventLoop::AllEvents |
                                                            QEventLoop::WaitForMoreEvents);
    return done();
}

// Runs `call` on this thread's next dispatch (inside a wait that is running by then).
inline void later(std::function<void()> call, QObject* context = nullptr)
{
    QMetaObject::invokeMethod(context ? context : QAbstractEventDispatcher::instance(), std::move(call),
                              Qt::QueuedConnection);
}

// Runs its action when asked to repaint (a posted QEvent::UpdateRequest), once, then goes.
class RepaintRunner final : public QObject {
public:
    explicit RepaintRunner(std::function<void()> action, QObject* parent = nullptr)
        : QObject(parent), m_action(std::move(action))
    {
    }
    // Asks for the repaint; any thread.
    void request()
    {
        QCoreApplication::postEvent(this, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
    }

protected:
    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::UpdateRequest) return QObject::event(e);
        if (m_action) std::exchange(m_action, nullptr)();
        deleteLater();
        return true;
    }

private:
    std::function<void()> m_action;
};

// Runs `action` on this thread from inside the wait that runs next, whatever its message mode: as a repaint,
// which a true-blocking wait runs (it runs nothing else of the thread's but the waiting socket's own events
// and ticks) and a pseudo-blocking one too. With a context (of this thread), nothing runs once it has gone.
inline void insideWait(std::function<void()> action, QObject* context = nullptr)
{
    (new RepaintRunner(std::move(action), context))->request();
}

struct Noted {
    long event;
    int error;
    QThread* thread;
};

// The hooks' log, which outlives its socket.
struct HookLog {
    std::vector<Noted> events;
    int count(long event) const
    {
        int n = 0;
        for (const auto& noted : events)
            n += noted.event == event;
        return n;
    }
    int errorOf(long event) const
    {
        for (const auto& noted : events)
            if (noted.event == event) return noted.error;
        return -1;
    }
};

// A socket that notes each hook, then runs `then` (which may delete it).
class NotingSocket : public Socket {
public:
    explicit NotingSocket(const Timeouts& timeouts = {},
                          std::shared_ptr<HookLog> log = std::make_shared<HookLog>())
        : Socket(timeouts), log(std::move(log))
    {
    }
    std::shared_ptr<HookLog> log;
    std::function<void(long event, int error)> then;

protected:
    void onReceive(int error) override { note(FD_READ, error); }
    void onSend(int error) override { note(FD_WRITE, error); }
    void onOutOfBandData(int error) override { note(FD_OOB, error); }
    void onAccept(int error) override { note(FD_ACCEPT, error); }
    void onConnect(int error) override { note(FD_CONNECT, error); }
    void onClose(int error) override { note(FD_CLOSE, error); }

private:
    void note(long event, int error)
    {
        log->events.push_back({event, error, QThread::currentThread()});
        if (then) {
            auto call = then; // the call may delete this socket
            call(event, error);
        }
    }
};

// A connected pair: our socket (made, connected, its connect and first send events seen) and the peer.
struct Pair {
    std::unique_ptr<NotingSocket> socket;
    Fd peer;
};

inline Pair connectedPair(const Timeouts& timeouts = {}, long mask = FD_ALL_EVENTS)
{
    Pair pair;
    unsigned port = 0;
    Fd listener = listenOn(port);
    pair.socket = std::make_unique<NotingSocket>(timeouts);
    EXPECT_TRUE(pair.socket->create(0, mask));
    const bool at_once = pair.socket->connect("127.0.0.1", port);
    EXPECT_TRUE(at_once || pair.socket->lastError() == WSAEWOULDBLOCK);
    pair.peer = acceptPeer(listener.get());
    auto log = pair.socket->log;
    EXPECT_TRUE(pumpUntil([&] { return log->count(FD_WRITE) == 1 || !(mask & FD_WRITE); }));
    return pair;
}

// Fills the socket's way to a peer that does not read, until send answers WSAEWOULDBLOCK.
inline std::size_t fillUntilWouldBlock(Socket& socket, Fd& peer)
{
    int small = 4096;
    ::setsockopt(peer.get(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    socket.setSendBufferSize(4096);
    const std::string block(65536, 'x');
    std::size_t total = 0;
    for (int i = 0; i < 10000; ++i) {
        const int n = socket.send(block.data(), int(block.size()));
        if (n == SOCKET_ERROR) {
            EXPECT_EQ(socket.lastError(), WSAEWOULDBLOCK);
            return total;
        }
        total += std::size_t(n);
    }
    ADD_FAILURE() << "the send never blocked";
    return total;
}

inline int openDescriptors()
{
    int count = 0;
    for (int fd = 0; fd < 4096; ++fd)
        count += ::fcntl(fd, F_GETFD) != -1;
    return count;
}

} // namespace net_test
