// A socket made for any port takes its port when it connects: it may share the port with closed connections
// to other peers. Shown in a network of the test's own (a namespace with four ephemeral ports), whose every
// port a closed connection holds in TIME_WAIT, as a day's downloads leave the ports of a busy machine.
#include "platform/net/tests/net_test_support.h"

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>

using namespace net_test;

namespace {

// The calling thread in a network namespace of its own while it lives; invalid where that is not allowed
// (a process without the right to make one).
class OwnNetwork {
public:
    OwnNetwork() : home_(::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC))
    {
        if (home_.get() < 0 || ::unshare(CLONE_NEWNET) != 0) return;
        inside_ = true;
        Fd control(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        ifreq loopback{};
        std::snprintf(loopback.ifr_name, sizeof loopback.ifr_name, "lo");
        up_ = control.get() >= 0 && ::ioctl(control.get(), SIOCGIFFLAGS, &loopback) == 0;
        loopback.ifr_flags = short(loopback.ifr_flags | IFF_UP);
        up_ = up_ && ::ioctl(control.get(), SIOCSIFFLAGS, &loopback) == 0;
    }
    ~OwnNetwork()
    {
        if (inside_) {
            EXPECT_EQ(::setns(home_.get(), CLONE_NEWNET), 0) << "the thread's network back";
        }
    }
    OwnNetwork(const OwnNetwork&) = delete;
    OwnNetwork& operator=(const OwnNetwork&) = delete;

    bool inside() const { return inside_; }
    bool up() const { return up_; }
    // The namespace's ephemeral ports.
    static bool setPortRange(unsigned low, unsigned high)
    {
        std::ofstream range("/proc/sys/net/ipv4/ip_local_port_range");
        range << low << ' ' << high << '\n';
        range.close();
        return bool(range);
    }

private:
    Fd home_;
    bool inside_ = false;
    bool up_ = false;
};

// A listener on 127.0.0.1:port (outside the ephemeral range).
Fd listenAt(unsigned port)
{
    Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(std::uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int on = 1;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd.get(), 8) != 0)
        return Fd();
    return fd;
}

} // namespace

TEST(SocketPorts, AnyPortConnectsWhileEveryEphemeralPortIsInTimeWait)
{
    constexpr unsigned kLow = 40000, kHigh = 40003, kHeldPeer = 5000, kOtherPeer = 5001;
    OwnNetwork network;
    if (!network.inside()) GTEST_SKIP() << "no network namespace of its own here (it needs the right)";
    ASSERT_TRUE(network.up());
    ASSERT_TRUE(OwnNetwork::setPortRange(kLow, kHigh));
    Fd held = listenAt(kHeldPeer), other = listenAt(kOtherPeer);
    ASSERT_GE(held.get(), 0);
    ASSERT_GE(other.get(), 0);
    // Each ephemeral port: a connection to the first peer, closed by this side first (its end waits in
    // TIME_WAIT on that port).
    for (unsigned i = kLow; i <= kHigh; ++i) {
        Fd client = connectPeer(kHeldPeer);
        ASSERT_GE(client.get(), 0) << "port " << i;
        Fd served = acceptPeer(held.get());
        client.reset();
        ASSERT_TRUE(pollFor(served.get(), POLLIN));
        served.reset();
    }

    Socket socket;
    ASSERT_TRUE(socket.create()) << "error " << socket.lastError();
    socket.setWaiting(true, BlockingMode::TrueBlocking);
    ASSERT_TRUE(socket.connect("127.0.0.1", kOtherPeer)) << "error " << socket.lastError();
    std::string address;
    unsigned port = 0;
    ASSERT_TRUE(socket.localName(address, port));
    EXPECT_GE(port, kLow);
    EXPECT_LE(port, kHigh);
    Fd served = acceptPeer(other.get());
    EXPECT_GE(served.get(), 0);

    // A port asked for before the connect is the socket's alone, as ever: none is free.
    Socket asked;
    ASSERT_TRUE(asked.create());
    EXPECT_FALSE(asked.localName(address, port));
    EXPECT_EQ(asked.lastError(), WSAEADDRINUSE);
}
