// An event: manual-reset (stays signalled until reset, releases every waiter) or auto-reset (released
// waiters consume the signal, one at a time). Thread-safe.
//
// An auto-reset set releases one blocked waiter, or leaves the event set when none is blocked. A set made
// while an earlier one is still on its way to its waiter counts for the next, so two quick sets release two
// of two waiters; sets beyond the blocked waiters do not add up (the event is just set).
#pragma once

#include "platform/kernel/waitable.h"

#include <memory>

namespace platform {

class Event final : public Waitable {
public:
    Event(bool manualReset, bool initialState);
    static std::shared_ptr<Event> create(bool manualReset, bool initialState);

    bool set();
    bool reset();
    // The state without consuming it.
    bool isSet() const;
    bool isManualReset() const { return manualReset_; }

protected:
    bool isSignaledFor(DWORD threadId) const override;
    bool acquire(DWORD threadId) override;
    void waitEndedLocked(DWORD threadId, bool waitAll) override;

private:
    // The most releases that may be pending: one per blocked wait, and the set state.
    std::size_t releaseLimitLocked() const;

    const bool manualReset_;
    // Releases pending: 0 or 1 for a manual-reset event; for an auto-reset one, sets not yet taken.
    std::size_t pendingReleases_;
};

} // namespace platform
