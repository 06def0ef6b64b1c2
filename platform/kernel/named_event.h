// Events known by name to every process of the user, such as the main program's "VYKVelmRunning".
//
// The name exists while at least one process holds the event open; it is free again once the last holder
// has closed it or ended, also when that holder was killed. A NamedEvent is a Waitable: waitForMultiple and
// pumpingWait take it beside the other kernel objects, and it releases waits in every holding process as an
// Event does in one: a set releases every wait then blocked on a manual-reset event, also when a reset
// follows at once, and exactly one wait on an auto-reset event, or leaves it signalled when none is
// blocked. Waits sleep until a change; nothing polls. Thread-safe.
//
// Lock order: the folder lock (create, open, close), the kernel lock, the shared state lock.
#pragma once

#include "platform/kernel/waitable.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>

namespace platform {

namespace detail {
class NamedStateLock;
}

class NamedEvent final : public Waitable {
public:
    // Creates the event, or opens it when another holder has it: last error ERROR_ALREADY_EXISTS then
    // (manualReset and initialState are ignored), ERROR_SUCCESS when it was created. Null on failure
    // (ERROR_INVALID_NAME for an empty name, ERROR_FILENAME_EXCED_RANGE for a very long one,
    // ERROR_TOO_MANY_OPEN_FILES when the name has kMaxHolders holders, ERROR_INVALID_HANDLE when its file
    // is not an event of this layout, or the system's error).
    static std::unique_ptr<NamedEvent> create(const std::string& name, bool manualReset, bool initialState);
    // Opens an existing event; null with ERROR_FILE_NOT_FOUND when nobody holds it.
    static std::unique_ptr<NamedEvent> open(const std::string& name);
    ~NamedEvent() override;

    // Holders of one name at the same time (open NamedEvent objects, in all processes).
    static constexpr unsigned kMaxHolders = 64;

    // Whether create() found the event already there.
    bool alreadyExisted() const { return alreadyExisted_; }
    const std::string& name() const { return name_; }
    bool isManualReset() const { return manualReset_; }

    bool set();
    bool reset();
    bool isSet() const;
    // waitForSingle on this event: WAIT_OBJECT_0, WAIT_TIMEOUT or WAIT_FAILED.
    DWORD wait(DWORD timeoutMs);
    // Blocks until at least count waits, in all holding processes, are blocked on this event and would be
    // released by it alone (not wait-alls on several objects); false on time-out. For hand-shakes and tests.
    bool waitForWaiters(unsigned count, DWORD timeoutMs);

    // The folder that holds the names (per user, mode 0700).
    static std::string folder();

protected:
    bool isSignaledFor(DWORD threadId) const override;
    bool acquire(DWORD threadId) override;
    void waitStartedLocked(DWORD threadId, bool waitAll) override;
    void waitEndedLocked(DWORD threadId, bool waitAll) override;
    void lockSharedStateLocked() override;
    void unlockSharedStateLocked() override;

private:
    struct Shared; // the state in the event's file, shared by its holders
    struct Opened;
    explicit NamedEvent(Opened&& opened);
    static std::unique_ptr<NamedEvent> openOrCreate(const std::string& name, bool create, bool manualReset,
                                                    bool initialState);

    // All with the kernel lock and the shared state lock held.
    unsigned liveWaitsLocked();
    bool settleLocked();
    void announceLocked();

    void startWatcherLocked();
    void watch(std::uint32_t seen);

    std::string name_;
    std::string path_; // the file that stands for the name
    int fd_ = -1;
    Shared* shared_ = nullptr;
    unsigned slot_ = 0; // this holder's entry in the shared state
    detail::NamedStateLock* stateLock_ = nullptr;
    bool alreadyExisted_ = false;
    bool manualReset_ = false;

    // Manual reset: per waiting thread, the count of sets when its wait began (kernel lock).
    struct WaitStart {
        std::uint32_t setCount = 0;
        int listings = 0;
    };
    std::map<DWORD, WaitStart> waitStarts_;

    // Wakes this holder's waiters when another holder changes the state; started with the first wait.
    std::thread watcher_;
    std::atomic<bool> stopping_{false};
};

} // namespace platform
