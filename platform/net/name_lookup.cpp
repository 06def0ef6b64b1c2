// Host names to IPv4 addresses, looked up on a thread of their own while the caller's thread keeps running.
#include "platform/kernel/thread.h"
#include "platform/kernel/wait.h"
#include "platform/net/socket.h"
#include "platform/net/socket_kit.h"

#include <QAbstractEventDispatcher>

#include <arpa/inet.h>
#include <cerrno>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <optional>
#include <sys/eventfd.h>

namespace platform::net {

namespace {

std::mutex g_resolverMutex;
Resolver g_resolver; // empty: getaddrinfo

int systemResolve(const std::string& name, std::uint32_t& address)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int code = ::getaddrinfo(name.c_str(), nullptr, &hints, &found);
    if (code != 0) return code;
    address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    ::freeaddrinfo(found);
    return 0;
}

Resolver currentResolver()
{
    std::lock_guard lock(g_resolverMutex);
    return g_resolver ? g_resolver : Resolver(systemResolve);
}

// What the lookup thread and the waiting owner share. The owner's wait is woken only while the owner still
// waits (it may have been cancelled and gone on): its dispatcher (pseudo-blocking) and its kit's poll
// (true-blocking).
struct LookupState {
    std::mutex mutex;
    bool done = false;
    bool ownerWaiting = true;
    QAbstractEventDispatcher* dispatcher = nullptr;
    int wakeFd = -1;
    int code = 0;
    int errnoAfter = 0;
    std::uint32_t address = 0;
};

} // namespace

void setResolver(Resolver resolver)
{
    std::lock_guard lock(g_resolverMutex);
    g_resolver = std::move(resolver);
}

namespace detail {

int lookUp(const std::string& name, std::string& address, WaitFrame& frame)
{
    in_addr dotted{};
    if (!name.empty() && name.find_first_not_of("0123456789.") == std::string::npos) {
        if (::inet_pton(AF_INET, name.c_str(), &dotted) != 1) return WSAHOST_NOT_FOUND;
        address = name;
        return 0;
    }
    if (name.empty()) return WSAHOST_NOT_FOUND;

    SocketKit* kit = SocketKit::current();
    std::optional<SocketKit::Scope> keep; // the kit's wake stays open until the thread may no longer use it
    if (kit) keep.emplace(kit);
    auto state = std::make_shared<LookupState>();
    state->dispatcher = QAbstractEventDispatcher::instance();
    if (kit) state->wakeFd = kit->wakeDescriptor();
    auto thread = platform::Thread::start([state, resolver = currentResolver(), name]() -> DWORD {
        std::uint32_t found = 0;
        errno = 0;
        const int code = resolver(name, found);
        const int err = errno;
        std::lock_guard lock(state->mutex);
        state->done = true;
        state->code = code;
        state->errnoAfter = err;
        state->address = found;
        if (state->ownerWaiting && state->dispatcher) state->dispatcher->wakeUp();
        if (state->ownerWaiting && state->wakeFd >= 0) ::eventfd_write(state->wakeFd, 1);
        return 0;
    });
    if (!thread) return WSAENOBUFS;

    if (kit) {
        frame.alsoDone = [state] {
            std::lock_guard lock(state->mutex);
            return state->done;
        };
        kit->runWait(frame, thread.get());
    } else {
        waitForSingle(*thread, INFINITE); // nothing of this thread can run meanwhile
    }
    std::lock_guard lock(state->mutex);
    state->ownerWaiting = false;
    // Cancelled, closed or deleted inside the wait (also when the lookup ended meanwhile); a lookup still
    // running ends on its own.
    if (frame.done || !state->done) return frame.error;
    if (state->code != 0) return socketErrorFromLookup(state->code, state->errnoAfter);
    char text[INET_ADDRSTRLEN] = {};
    in_addr found{};
    found.s_addr = state->address;
    ::inet_ntop(AF_INET, &found, text, sizeof text);
    address = text;
    return 0;
}

} // namespace detail

int lookUpName(const std::string& name, std::string& address, BlockingMode mode)
{
    detail::WaitFrame frame(detail::WaitFrame::Lookup, mode);
    return detail::lookUp(name, address, frame);
}

int Socket::lookUp(const std::string& name, std::string& address, bool& gone)
{
    // A socket without the waiting flag belongs to a caller that keeps its thread running.
    detail::WaitFrame frame(detail::WaitFrame::Lookup, waiting_ ? mode_ : BlockingMode::PseudoBlocking);
    frames_.push_back(&frame);
    const int error = detail::lookUp(name, address, frame);
    if (frame.socketGone) {
        gone = true;
        return WSAEINTR;
    }
    std::erase(frames_, &frame);
    return error;
}

} // namespace platform::net
