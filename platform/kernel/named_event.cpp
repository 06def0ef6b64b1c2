#include "platform/kernel/named_event.h"

#include "platform/base/win_error.h"
#include "platform/kernel/kernel_internal.h"
#include "platform/kernel/named_event_files.h"
#include "platform/kernel/wait.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>

// One file per name in a per-user folder (named_event_files.h). Every holder keeps a shared flock on the
// file; the name exists while somebody holds one, so a file left by a killed holder counts as absent and is
// taken over. Creating, opening and closing run under the folder lock, which makes create-or-open atomic
// between processes.
//
// The file holds the event's state (Shared), mapped by every holder and changed only under the folder's
// state lock. A change that may release a wait bumps a futex word in the mapping; each holder with waits
// has a watcher thread asleep on that word, which wakes the holder's waiters so that they look again.
// A set on an auto-reset event with blocked waits hands the signal to them as a grant, which one released
// wait takes, so that two sets release two waits. A manual-reset wait notes the count of sets when it
// begins and is released when that count moves, even if the event was reset since. Each holder owns one of
// kMaxHolders entries that counts its blocked waits, and holds an OFD lock on a byte for its entry, so that
// a set can tell the count of a holder that was killed and drop it.

namespace platform {

struct NamedEvent::Shared {
    std::uint32_t magic;
    std::uint32_t manualReset;
    std::uint32_t signaled;
    std::uint32_t grants;      // auto reset: waits released by a set that have not yet taken it
    std::uint32_t setCount;    // manual reset: sets so far; a wait that sees it move was present at a set
    std::uint32_t wakeWord;    // futex word, bumped on every change that may release a wait
    std::uint32_t waitersWord; // futex word, bumped when a wait begins
    std::uint32_t reserved;
    std::uint32_t holderWaits[kMaxHolders]; // per holder: blocked waits that this event alone releases
};

namespace {

constexpr std::size_t kMaxFileName = 240;
constexpr std::uint32_t kLayoutMagic = 0x56454e31; // "VEN1"
constexpr off_t kHolderLockBase = 4096;            // byte kHolderLockBase + i is held by holder entry i

std::atomic_ref<std::uint32_t> word(std::uint32_t& value)
{
    return std::atomic_ref<std::uint32_t>(value);
}

long futexWait(std::uint32_t& value, std::uint32_t expected, const timespec* relative)
{
    return ::syscall(SYS_futex, &value, FUTEX_WAIT, expected, relative, nullptr, 0);
}

void futexWakeAll(std::uint32_t& value)
{
    ::syscall(SYS_futex, &value, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

// Bumps a futex word and wakes every process asleep on it.
void bumpAndWake(std::uint32_t& value)
{
    word(value).fetch_add(1);
    futexWakeAll(value);
}

void setLastErrorFromErrno()
{
    setLastError(DWORD(win32ErrorFromErrno(errno)));
}

// Holds a state lock for a scope; kernel lock held.
class StateGuard {
public:
    explicit StateGuard(detail::NamedStateLock& lock) : lock_(lock), held_(lock.lock()) {}
    ~StateGuard()
    {
        if (held_) lock_.unlock();
    }
    StateGuard(const StateGuard&) = delete;
    StateGuard& operator=(const StateGuard&) = delete;
    explicit operator bool() const { return held_; }

private:
    detail::NamedStateLock& lock_;
    const bool held_;
};

} // namespace

// What openOrCreate hands to the constructor.
struct NamedEvent::Opened {
    std::string name;
    std::string path;
    int fd = -1;
    Shared* shared = nullptr;
    unsigned slot = 0;
    detail::NamedStateLock* stateLock = nullptr;
    bool existed = false;
};

std::string NamedEvent::folder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') return std::string(runtime) + "/vyk-events";
    return "/tmp/vyk-" + std::to_string(::getuid());
}

NamedEvent::NamedEvent(Opened&& opened)
    : name_(std::move(opened.name)), path_(std::move(opened.path)), fd_(opened.fd), shared_(opened.shared),
      slot_(opened.slot), stateLock_(opened.stateLock), alreadyExisted_(opened.existed),
      manualReset_(word(opened.shared->manualReset).load() == 1)
{
}

std::unique_ptr<NamedEvent> NamedEvent::create(const std::string& name, bool manualReset, bool initialState)
{
    if (detail::encodeEventName(name).size() > kMaxFileName) {
        setLastError(ERROR_FILENAME_EXCED_RANGE);
        return nullptr;
    }
    auto event = openOrCreate(name, true, manualReset, initialState);
    if (event) setLastError(event->alreadyExisted() ? DWORD(ERROR_ALREADY_EXISTS) : DWORD(ERROR_SUCCESS));
    return event;
}

std::unique_ptr<NamedEvent> NamedEvent::open(const std::string& name)
{
    if (detail::encodeEventName(name).size() > kMaxFileName) {
        setLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    auto event = openOrCreate(name, false, false, false);
    if (event) setLastError(ERROR_SUCCESS);
    return event;
}

std::unique_ptr<NamedEvent> NamedEvent::openOrCreate(const std::string& name, bool create, bool manualReset,
                                                     bool initialState)
{
    if (name.empty()) {
        setLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    const std::string dir = folder();
    if (!detail::ensureEventFolder(dir)) return nullptr;
    detail::FolderLock folderLock(dir);
    if (!folderLock.held()) return nullptr;

    Shared image{};
    image.magic = kLayoutMagic;
    image.manualReset = manualReset ? 1 : 0;
    image.signaled = initialState ? 1 : 0;
    Opened opened;
    opened.name = name;
    opened.path = dir + "/" + detail::encodeEventName(name);
    opened.fd = detail::openEventFile(opened.path, create, &image, sizeof(Shared), opened.existed);
    if (opened.fd < 0) return nullptr;
    auto fail = [&] {
        if (opened.shared) ::munmap(opened.shared, sizeof(Shared));
        if (!opened.existed) ::unlink(opened.path.c_str());
        ::close(opened.fd);
        return nullptr;
    };
    void* mapping = ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED, opened.fd, 0);
    if (mapping == MAP_FAILED) {
        setLastErrorFromErrno();
        return fail();
    }
    opened.shared = static_cast<Shared*>(mapping);
    if (word(opened.shared->magic).load() != kLayoutMagic) {
        setLastError(ERROR_INVALID_HANDLE);
        return fail();
    }
    const int slot = detail::claimFreeByte(opened.fd, kHolderLockBase, kMaxHolders);
    if (slot < 0) return fail();
    opened.slot = unsigned(slot);

    {
        std::lock_guard lock(detail::kernelLock());
        opened.stateLock = detail::NamedStateLock::forFolderLocked(dir);
        if (!opened.stateLock) return fail();
        StateGuard guard(*opened.stateLock);
        if (!guard) return fail();
        // The entry may still count the waits of a holder that was killed.
        word(opened.shared->holderWaits[opened.slot]).store(0);
    }
    return std::unique_ptr<NamedEvent>(new NamedEvent(std::move(opened)));
}

NamedEvent::~NamedEvent()
{
    if (watcher_.joinable()) {
        stopping_ = true;
        bumpAndWake(shared_->wakeWord); // also ends a watcher between its look and its sleep
        watcher_.join();
    }
    ::munmap(shared_, sizeof(Shared));
    detail::FolderLock lock(path_.substr(0, path_.rfind('/')));
    // The last holder removes the file; the others just let go.
    if (lock.held() && ::flock(fd_, LOCK_EX | LOCK_NB) == 0) ::unlink(path_.c_str());
    ::close(fd_); // also lets go of the holder entry
}

bool NamedEvent::set()
{
    std::lock_guard lock(detail::kernelLock());
    StateGuard guard(*stateLock_);
    if (!guard) return false;
    if (manualReset_) {
        word(shared_->signaled).store(1);
        word(shared_->setCount).fetch_add(1);
    } else {
        const bool settled = settleLocked(); // grants left by waits that went may have set it already
        if (word(shared_->signaled).load() == 1) {
            if (settled) announceLocked();
            return true;
        }
        // A blocked wait is released now: it gets a grant of its own, which a later set cannot merge with.
        if (word(shared_->grants).load() < liveWaitsLocked())
            word(shared_->grants).fetch_add(1);
        else
            word(shared_->signaled).store(1);
    }
    announceLocked();
    return true;
}

bool NamedEvent::reset()
{
    std::lock_guard lock(detail::kernelLock());
    StateGuard guard(*stateLock_);
    if (!guard) return false;
    word(shared_->signaled).store(0); // grants stay: their waits were released already
    return true;
}

bool NamedEvent::isSet() const
{
    std::lock_guard lock(detail::kernelLock());
    StateGuard guard(*stateLock_);
    return guard && word(shared_->signaled).load() == 1;
}

DWORD NamedEvent::wait(DWORD timeoutMs)
{
    return waitForSingle(*this, timeoutMs);
}

bool NamedEvent::waitForWaiters(unsigned count, DWORD timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const std::uint32_t seen = word(shared_->waitersWord).load();
        {
            std::lock_guard lock(detail::kernelLock());
            StateGuard guard(*stateLock_);
            if (!guard) return false;
            if (liveWaitsLocked() >= count) return true;
        }
        if (timeoutMs == INFINITE) {
            futexWait(shared_->waitersWord, seen, nullptr);
            continue;
        }
        const auto left = std::chrono::ceil<std::chrono::nanoseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        const timespec relative{time_t(left / 1000000000), long(left % 1000000000)};
        futexWait(shared_->waitersWord, seen, &relative);
    }
}

bool NamedEvent::isSignaledFor(DWORD threadId) const
{
    StateGuard guard(*stateLock_);
    if (!guard) return false;
    if (word(shared_->signaled).load() == 1) return true;
    if (!manualReset_) return word(shared_->grants).load() > 0;
    // A set since the wait began released it, even when the event was reset since.
    const auto start = waitStarts_.find(threadId);
    return start != waitStarts_.end() && word(shared_->setCount).load() != start->second.setCount;
}

bool NamedEvent::acquire(DWORD)
{
    if (manualReset_) return false;
    StateGuard guard(*stateLock_);
    if (!guard) return false;
    if (word(shared_->grants).load() > 0)
        word(shared_->grants).fetch_sub(1);
    else
        word(shared_->signaled).store(0);
    return false;
}

void NamedEvent::waitStartedLocked(DWORD threadId, bool waitAll)
{
    startWatcherLocked();
    if (waitAll) return; // only the event's own state counts for it; a set cannot tell whether it releases
    StateGuard guard(*stateLock_);
    if (!guard) return;
    if (manualReset_) {
        WaitStart& start = waitStarts_[threadId];
        if (start.listings++ == 0) start.setCount = word(shared_->setCount).load();
    }
    word(shared_->holderWaits[slot_]).fetch_add(1);
    bumpAndWake(shared_->waitersWord);
}

void NamedEvent::waitEndedLocked(DWORD threadId, bool waitAll)
{
    if (waitAll) return;
    StateGuard guard(*stateLock_);
    if (manualReset_) {
        const auto start = waitStarts_.find(threadId);
        if (start != waitStarts_.end() && --start->second.listings == 0) waitStarts_.erase(start);
    }
    if (!guard) return;
    auto waits = word(shared_->holderWaits[slot_]);
    if (waits.load() > 0) waits.fetch_sub(1);
    if (!manualReset_ && settleLocked()) announceLocked();
}

void NamedEvent::lockSharedStateLocked()
{
    stateLock_->lock();
}

void NamedEvent::unlockSharedStateLocked()
{
    stateLock_->unlock();
}

unsigned NamedEvent::liveWaitsLocked()
{
    unsigned total = 0;
    for (unsigned i = 0; i < kMaxHolders; ++i) {
        auto waits = word(shared_->holderWaits[i]);
        const std::uint32_t count = waits.load();
        if (count == 0) continue;
        if (i != slot_ && !detail::byteHeldByOther(fd_, kHolderLockBase + off_t(i))) {
            waits.store(0); // its holder was killed while waiting
            continue;
        }
        total += count;
    }
    return total;
}

// Grants beyond the blocked waits (a wait that timed out, or took another object, or was killed) go back
// into the state: the event is signalled. Returns whether it became so.
bool NamedEvent::settleLocked()
{
    const unsigned live = liveWaitsLocked();
    if (word(shared_->grants).load() <= live) return false;
    word(shared_->grants).store(live);
    if (word(shared_->signaled).load() == 1) return false;
    word(shared_->signaled).store(1);
    return true;
}

// Tells every holder's waiters, and this holder's at once, that the state changed.
void NamedEvent::announceLocked()
{
    bumpAndWake(shared_->wakeWord);
    wakeWaitersLocked();
}

void NamedEvent::startWatcherLocked()
{
    // The word as the first wait saw it, not as it is when the thread gets to run: a change in between
    // must wake that wait.
    if (!watcher_.joinable())
        watcher_ = std::thread([this, seen = word(shared_->wakeWord).load()] { watch(seen); });
}

void NamedEvent::watch(std::uint32_t seen)
{
    while (!stopping_) {
        futexWait(shared_->wakeWord, seen, nullptr);
        const std::uint32_t now = word(shared_->wakeWord).load();
        if (now == seen) continue;
        seen = now;
        std::lock_guard lock(detail::kernelLock());
        wakeWaitersLocked();
    }
}

} // namespace platform
