// An event: manual-reset (stays signalled until reset, releases every waiter) or auto-reset (released
// waiters consume the signal, one at a time). Thread-safe.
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

private:
    const bool manualReset_;
    bool signaled_;
};

} // namespace platform
