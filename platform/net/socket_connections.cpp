// The socket's making and binding, connecting, listening and accepting, its names and buffer sizes.
#include "platform/net/socket.h"

#include "platform/net/socket_kit.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform::net {

using detail::SocketKit;
using detail::WaitFrame;

namespace {

bool parseDotted(const std::string& text, in_addr& address)
{
    return !text.empty() && text.find_first_not_of("0123456789.") == std::string::npos &&
           ::inet_pton(AF_INET, text.c_str(), &address) == 1;
}

} // namespace

// The checks run in this order: a second create fails with WSAEINVAL before any descriptor is
// made, and a port above 65535 fails the same way rather than wrapping in the 16-bit cast below.
bool Socket::create(unsigned port, long eventMask, const std::string& localAddress)
{
    assertOwner();
    if (fd_ >= 0 || port > 65535) return fail(WSAEINVAL);
    SocketKit* kit = SocketKit::current();
    if (!kit) return fail(WSANOTINITIALISED);
    SocketKit::Scope scope(kit);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(std::uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    // A local address that is not dotted, such as a host name, is refused here, before the socket
    // exists, so nothing has to be closed.
    if (!localAddress.empty() && !parseDotted(localAddress, address.sin_addr)) return fail(WSAEADDRNOTAVAIL);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return fail(socketErrorFromErrno(errno));
    // Any port: the bind checks the address and leaves the port to the connect, which may share one with
    // connections to other peers (a bound port is the socket's alone: with the ephemeral range held by
    // closed connections in TIME_WAIT, as a day's downloads leave them, the bind searched it all, or failed).
    const int deferred = port == 0 ? 1 : 0;
    // portDeferred is true only when port is 0 and the system accepted the option; otherwise the
    // bind below picks the port at once, and takePort has nothing left to do.
    const bool portDeferred =
        deferred && ::setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &deferred, sizeof deferred) == 0;
    // The descriptor is not yet adopted, so a failing bind closes it here. errno is saved first
    // because close may change it.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        const int err = errno;
        ::close(fd);
        return fail(socketErrorFromErrno(err));
    }
    mask_ = eventMask;
    // portDeferred_ is set after adopt, which takes over the new descriptor, so the flag describes
    // this descriptor.
    adopt(fd);
    portDeferred_ = portDeferred;
    return true;
}

bool Socket::takePort()
{
    // There is nothing to take when the port was never deferred or was already picked; a listen or
    // connect that ran always takes one.
    if (!portDeferred_ || listening_ || connecting_ || connected_) return true;
    sockaddr_in local{};
    socklen_t length = sizeof local;
    const int off = 0;
    // The socket has its address and no port yet, so the system lets it be bound once more.
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length) != 0 ||
        ::setsockopt(fd_, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &off, sizeof off) != 0 ||
        ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
        return fail(socketErrorFromErrno(errno));
    // From here the port is fixed, so later localName calls read it without binding again.
    portDeferred_ = false;
    return true;
}

bool Socket::connect(const std::string& host, unsigned port)
{
    // A connect fails for these reasons, in this order: a closed socket gives WSAENOTSOCK, a
    // connect still under way gives WSAEALREADY, a connected socket gives WSAEISCONN, and a
    // listening socket or a port above 65535 gives WSAEINVAL.
    assertOwner();
    if (fd_ < 0) return fail(WSAENOTSOCK);
    if (connecting_) return fail(WSAEALREADY);
    if (connected_) return fail(WSAEISCONN);
    if (listening_ || port > 65535) return fail(WSAEINVAL);
    std::string address = host;
    in_addr parsed{};
    if (!parseDotted(host, parsed)) {
        // lookUp waits in the socket's message mode, so hooks may run meanwhile. If they delete
        // the socket, gone is set and the call returns false without touching any member.
        bool gone = false;
        const int error = lookUp(host, address, gone);
        if (gone) return false;
        if (error) return fail(error);
        if (fd_ < 0) return fail(WSAENOTSOCK); // closed while the name was looked up
    }
    return connectTo(address, port);
}

bool Socket::connectTo(const std::string& address, unsigned port)
{
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(std::uint16_t(port));
    if (!parseDotted(address, peer.sin_addr)) return fail(WSAEADDRNOTAVAIL);
    // On this nonblocking descriptor EINPROGRESS is the usual answer, and EINTR also leaves the
    // connect running. Both take the same path as an immediate success, and the write notifier
    // reports the outcome.
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0 && errno != EINPROGRESS &&
        errno != EINTR)
        return fail(socketErrorFromErrno(errno));
    portDeferred_ = false; // the connect took one
    // Made or under way: the write notifier tells which, as the connect event.
    connecting_ = true;
    arm(Notifier::Write, true);
    startCountdown(ConnectCountdown, timeouts_.connect);
    // Without the waiting flag the answer is always WSAEWOULDBLOCK, even if the connect has
    // already completed; onConnect carries the result.
    if (!waiting_) return fail(WSAEWOULDBLOCK);
    const WaitResult result = waitFor(WaitFrame::Connect, ConnectCountdown, timeouts_.connect);
    if (result.gone) return false;
    if (result.error == 0) return true;
    // A wait that ended with an error while the connect was still under way, such as a time-out,
    // leaves connecting_ set, so it is cleared here.
    if (connecting_) {
        connecting_ = false; // given up: no connect event follows
        arm(Notifier::Write, false);
    }
    return fail(result.error);
}

bool Socket::listen(int backlog)
{
    assertOwner();
    if (fd_ < 0) return fail(WSAENOTSOCK);
    if (connected_ || connecting_) return fail(WSAEISCONN);
    // A negative backlog is passed as 0.
    if (::listen(fd_, std::max(0, backlog)) != 0) return fail(socketErrorFromErrno(errno));
    portDeferred_ = false; // the listen took one
    listening_ = true;
    arm(Notifier::Read, true);
    // The accept countdown starts at listen, so the accept time-out covers the wait for the first
    // connection even before accept is called.
    startCountdown(AcceptCountdown, timeouts_.accept);
    return true;
}

bool Socket::accept(const std::string& onlyFrom)
{
    assertOwner();
    if (fd_ < 0) return fail(WSAENOTSOCK);
    if (!listening_) return fail(WSAEINVAL);
    for (;;) {
        // The connection gets the same nonblocking and close-on-exec flags that create gives its
        // descriptor.
        const int connection = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (connection >= 0 && !onlyFrom.empty()) {
            sockaddr_in peer{};
            socklen_t length = sizeof peer;
            in_addr wanted{};
            if (::getpeername(connection, reinterpret_cast<sockaddr*>(&peer), &length) != 0 ||
                !parseDotted(onlyFrom, wanted) || peer.sin_addr.s_addr != wanted.s_addr) {
                ::close(connection); // not the awaited peer: refused, the next one is awaited
                continue;
            }
        }
        if (connection >= 0) {
            // frames_ and mask_ are kept across releaseDescriptor, so a waiting accept further up
            // the stack still owns its frame on the new descriptor, and the connection keeps the
            // listening socket's event mask.
            SocketKit::Scope scope(kit_);
            const long mask = mask_;
            std::vector<WaitFrame*> frames = std::exchange(frames_, {});
            releaseDescriptor();
            frames_ = std::move(frames);
            mask_ = mask;
            adopt(connection);
            connected_ = true;
            arm(Notifier::Read, true);
            arm(Notifier::Exception, true);
            // The Write event is posted under the new id rather than handed to the hook directly,
            // giving the single onSend of a connection just made from the thread's dispatching.
            kit_->post(id_, int(Event::Write), 0);
            return true;
        }
        const int err = errno;
        // An interrupted call, or a connection that was reset before it was taken, is retried at
        // once.
        if (err == EINTR || err == ECONNABORTED) continue;
        if (err != EAGAIN && err != EWOULDBLOCK) return fail(socketErrorFromErrno(err));
        // If no connection is waiting, the read notifier is armed for the next one. The countdown
        // is started only when it is not already running, so repeated calls without the waiting
        // flag do not extend it.
        arm(Notifier::Read, true);
        if (!waiting_) {
            if (countdowns_[AcceptCountdown] == 0) startCountdown(AcceptCountdown, timeouts_.accept);
            return fail(WSAEWOULDBLOCK);
        }
        // A wait that ends without an error loops back to accept4 to take the connection that woke
        // it.
        const WaitResult result = waitFor(WaitFrame::Accept, AcceptCountdown, timeouts_.accept);
        if (result.gone) return false;
        if (result.error) return fail(result.error);
    }
}

bool Socket::localName(std::string& address, unsigned& port)
{
    assertOwner();
    if (fd_ < 0) return fail(WSAENOTSOCK);
    // A port asked for before the connect or listen is taken now, as a bind of it would have.
    if (!takePort()) return false;
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length) != 0)
        return fail(socketErrorFromErrno(errno));
    // INET_ADDRSTRLEN holds any dotted IPv4 text.
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &local.sin_addr, text, sizeof text);
    address = text;
    port = ntohs(local.sin_port);
    return true;
}

bool Socket::peerName(std::string& address, unsigned& port) const
{
    assertOwner();
    // The const queries cast away const only so that their failures can still record lastError_.
    if (fd_ < 0) return const_cast<Socket*>(this)->fail(WSAENOTSOCK);
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&peer), &length) != 0)
        return const_cast<Socket*>(this)->fail(socketErrorFromErrno(errno));
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
    address = text;
    port = ntohs(peer.sin_port);
    return true;
}

namespace {
// error is written only on failure, so a successful query leaves lastError_ as it was.
bool optionOf(int fd, int option, int& value, int& error)
{
    socklen_t length = sizeof value;
    if (fd < 0) {
        error = WSAENOTSOCK;
        return false;
    }
    if (::getsockopt(fd, SOL_SOCKET, option, &value, &length) == 0) return true;
    error = socketErrorFromErrno(errno);
    return false;
}
} // namespace

bool Socket::receiveBufferSize(int& bytes) const
{
    assertOwner();
    return optionOf(fd_, SO_RCVBUF, bytes, const_cast<Socket*>(this)->lastError_);
}

bool Socket::sendBufferSize(int& bytes) const
{
    assertOwner();
    return optionOf(fd_, SO_SNDBUF, bytes, const_cast<Socket*>(this)->lastError_);
}

bool Socket::setReceiveBufferSize(int bytes)
{
    assertOwner();
    if (fd_ < 0) return fail(WSAENOTSOCK);
    // The system may store a value other than the one asked for, so read it back with
    // receiveBufferSize or sendBufferSize when the exact size matters.
    if (::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) != 0)
        return fail(socketErrorFromErrno(errno));
    return true;
}

bool Socket::setSendBufferSize(int bytes)
{
    assertOwner();
    if (fd_ < 0) return fail(WSAENOTSOCK);
    if (::setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes) != 0)
        return fail(socketErrorFromErrno(errno));
    return true;
}

bool Socket::shutdownSend()
{
    assertOwner();
    if (fd_ < 0) return fail(WSAENOTSOCK);
    if (!connected_) return fail(WSAENOTCONN);
    // SHUT_WR sends the end only after the queued bytes; the socket stays open for receiving, and
    // close still has to follow.
    if (::shutdown(fd_, SHUT_WR) != 0) return fail(socketErrorFromErrno(errno));
    return true;
}

} // namespace platform::net
