// The stop event of one monitoring run: a manual-reset event that starts unsignalled, with a descriptor that
// becomes readable once it is set, so that a worker can wait on it together with a change notification.
// Each run has its own, so a worker that is still finishing never misses its stop when another run starts.
//
// Thread-safe: set() may be called from any thread, any number of times.
#pragma once

#include "platform/kernel/event.h"

namespace platform {

class StopSignal {
public:
    StopSignal();
    ~StopSignal();
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    void set();
    bool isSet() const;
    // Waits at most timeoutMs for the signal; true when it is set.
    bool wait(DWORD timeoutMs);
    // Readable once set (and then for good); -1 when the system gave no descriptor, and then only the event
    // tells.
    int descriptor() const { return m_fd; }

private:
    Event m_event{true, false};
    int m_fd = -1;
};

} // namespace platform
