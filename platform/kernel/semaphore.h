// A counting semaphore with a maximum count. Each satisfied wait takes one count. Thread-safe.
#pragma once

#include "platform/kernel/waitable.h"

#include <memory>

namespace platform {

class Semaphore final : public Waitable {
public:
    // Fails (null, last error ERROR_INVALID_PARAMETER) for maximumCount <= 0, initialCount < 0 or
    // initialCount > maximumCount.
    static std::shared_ptr<Semaphore> create(LONG initialCount, LONG maximumCount);

    // Adds releaseCount (> 0). Past the maximum it fails with ERROR_TOO_MANY_POSTS and leaves the count as
    // it was. previousCount, when given, receives the count before a successful release.
    bool release(LONG releaseCount = 1, LONG* previousCount = nullptr);
    LONG count() const;
    LONG maximumCount() const { return maximum_; }

    struct Key {
        explicit Key() = default;
    };
    Semaphore(Key, LONG initialCount, LONG maximumCount); // through create() only

protected:
    bool isSignaledFor(DWORD threadId) const override;
    bool acquire(DWORD threadId) override;

private:
    LONG count_;
    const LONG maximum_;
};

} // namespace platform
