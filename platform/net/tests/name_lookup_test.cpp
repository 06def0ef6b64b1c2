// Name lookups: their failures, what the owner's thread serves while a slow lookup runs (an apartment's
// incoming calls: at once in pseudo blocking, once the connect has returned in true blocking), and the ends
// that code running inside the lookup's wait (a repaint, which both modes run) gives it.
#include "platform/com/apartment.h"
#include "platform/net/tests/net_test_support.h"

#include <condition_variable>
#include <mutex>
#include <netdb.h>
#include <thread>

using namespace net_test;
using platform::Apartment;

namespace {

class NameLookup : public ::testing::Test {
protected:
    void TearDown() override { setResolver({}); }
};

std::uint32_t loopback()
{
    return htonl(INADDR_LOOPBACK);
}

TEST_F(NameLookup, FailuresHaveTheirNumbers)
{
    const std::pair<int, int> cases[] = {
        {EAI_NONAME, WSAHOST_NOT_FOUND}, {EAI_AGAIN, WSATRY_AGAIN}, {EAI_FAIL, WSANO_RECOVERY},
        {EAI_NODATA, WSANO_DATA},        {EAI_MEMORY, WSAENOBUFS},
    };
    for (const BlockingMode mode : {BlockingMode::TrueBlocking, BlockingMode::PseudoBlocking}) {
        for (auto [code, expected] : cases) {
            SCOPED_TRACE(code);
            setResolver([code = code](const std::string&, std::uint32_t&) { return code; });
            std::string address;
            EXPECT_EQ(lookUpName("some.host", address, mode), expected);

            NotingSocket socket;
            ASSERT_TRUE(socket.create());
            socket.setWaiting(mode == BlockingMode::PseudoBlocking, mode);
            EXPECT_FALSE(socket.connect("some.host", 21));
            EXPECT_EQ(socket.lastError(), expected);
        }
    }
}

TEST_F(NameLookup, NamesAndDottedAddresses)
{
    std::string address;
    EXPECT_EQ(lookUpName("10.1.2.3", address, BlockingMode::TrueBlocking), 0);
    EXPECT_EQ(address, "10.1.2.3");
    EXPECT_EQ(lookUpName("", address, BlockingMode::TrueBlocking), WSAHOST_NOT_FOUND);
    EXPECT_EQ(lookUpName("localhost", address, BlockingMode::PseudoBlocking), 0); // the system's resolver
    EXPECT_EQ(address, "127.0.0.1");

    setResolver([](const std::string& name, std::uint32_t& found) {
        if (name != "peer.test") return EAI_NONAME;
        found = loopback();
        return 0;
    });
    unsigned port = 0;
    Fd listener = listenOn(port);
    NotingSocket socket;
    ASSERT_TRUE(socket.create());
    socket.setWaiting(true);
    EXPECT_TRUE(socket.connect("peer.test", port));
    NotingSocket unknown;
    ASSERT_TRUE(unknown.create());
    EXPECT_FALSE(unknown.connect("nobody.test", port));
    EXPECT_EQ(unknown.lastError(), WSAHOST_NOT_FOUND);
}

// A resolver that answers only when released (or after the bound).
struct SlowResolver {
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;

    int resolve(std::uint32_t& found)
    {
        std::unique_lock lock(mutex);
        entered = true;
        changed.notify_all();
        if (!changed.wait_for(lock, std::chrono::milliseconds(kBoundMs), [&] { return released; }))
            return EAI_AGAIN;
        found = htonl(INADDR_LOOPBACK);
        return 0;
    }
    bool waitEntered()
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(kBoundMs), [&] { return entered; });
    }
    void release()
    {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
};

TEST_F(NameLookup, CallsMarshalledToTheOwnerDuringASlowLookupRunAsTheModeSays)
{
    for (const BlockingMode mode : {BlockingMode::TrueBlocking, BlockingMode::PseudoBlocking}) {
        SCOPED_TRACE(int(mode));
        auto slow = std::make_shared<SlowResolver>();
        setResolver([slow](const std::string&, std::uint32_t& found) { return slow->resolve(found); });
        unsigned port = 0;
        Fd listener = listenOn(port);
        const auto host = Apartment::host();
        ASSERT_TRUE(host);

        bool connectReturned = false; // on the host apartment's thread
        bool ranDuringLookup = false;
        HRESULT called = E_PENDING;
        const auto call = [&] {
            ranDuringLookup = !connectReturned;
            return S_OK;
        };
        std::thread caller([&] {
            ASSERT_TRUE(slow->waitEntered());
            // The host apartment is inside the lookup's wait. Pseudo blocking runs this call there, and the
            // lookup ends after it; true blocking keeps it (and a task queued before it) until the connect
            // has returned: the call waits, it does not fail.
            if (mode == BlockingMode::PseudoBlocking) {
                called = Apartment::runOn(host, call);
                slow->release();
                return;
            }
            EXPECT_TRUE(host->post([&] { call(); }));
            std::thread release([&] { slow->release(); });
            called = Apartment::runOn(host, call);
            release.join();
        });
        HRESULT connected = E_FAIL;
        EXPECT_EQ(Apartment::runOn(host,
                                   [&] {
                                       NotingSocket socket;
                                       if (!socket.create()) return E_FAIL;
                                       socket.setWaiting(true, mode);
                                       connected = socket.connect("slow.test", port) ? S_OK : E_FAIL;
                                       connectReturned = true;
                                       return S_OK;
                                   }),
                  S_OK);
        caller.join();
        EXPECT_EQ(connected, S_OK);
        EXPECT_EQ(called, S_OK);
        EXPECT_EQ(ranDuringLookup, mode == BlockingMode::PseudoBlocking);
    }
}

TEST_F(NameLookup, CancelEndsTheLookupsWait)
{
    auto slow = std::make_shared<SlowResolver>();
    setResolver([slow](const std::string&, std::uint32_t& found) { return slow->resolve(found); });
    NotingSocket socket;
    ASSERT_TRUE(socket.create());
    QObject context;
    insideWait([&] { socket.cancelWait(); }, &context);
    EXPECT_FALSE(socket.connect("slow.test", 21));
    EXPECT_EQ(socket.lastError(), WSAEINTR);
    slow->release();
}

// Closing or deleting the socket from code running inside the lookup's wait ends the connect with WSAEINTR
// (a deleted socket's call returns without touching it); the lookup ends on its own thread.
TEST_F(NameLookup, CloseOrDeletionEndsTheLookupsWait)
{
    for (const BlockingMode mode : {BlockingMode::TrueBlocking, BlockingMode::PseudoBlocking}) {
        for (const bool deleteIt : {false, true}) {
            SCOPED_TRACE(std::string(deleteIt ? "deleted, " : "closed, ") +
                         (mode == BlockingMode::TrueBlocking ? "true-blocking" : "pseudo-blocking"));
            auto slow = std::make_shared<SlowResolver>();
            setResolver([slow](const std::string&, std::uint32_t& found) { return slow->resolve(found); });
            auto socket = std::make_unique<NotingSocket>();
            ASSERT_TRUE(socket->create());
            socket->setWaiting(mode == BlockingMode::PseudoBlocking, mode);
            auto log = socket->log;
            NotingSocket* raw = socket.get();
            QObject context;
            insideWait(
                [&] {
                    if (deleteIt)
                        socket.reset();
                    else
                        socket->close();
                },
                &context);
            EXPECT_FALSE(raw->connect("slow.test", 21));
            slow->release();
            if (deleteIt) {
                EXPECT_FALSE(socket);
            } else {
                EXPECT_EQ(socket->lastError(), WSAEINTR);
                EXPECT_FALSE(socket->isOpen());
            }
            EXPECT_TRUE(log->events.empty());
        }
    }
}

} // namespace
