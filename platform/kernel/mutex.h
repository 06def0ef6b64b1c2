// A recursive mutex with an owner thread, waited for with the waits of wait.h. A thread that ends while it
// owns the mutex abandons it: the next thread to get it is told so (WAIT_ABANDONED_0 + i) and becomes its
// owner. Thread-safe.
#pragma once

#include "platform/kernel/thread.h"
#include "platform/kernel/waitable.h"

#include <memory>

namespace platform {

namespace detail {
struct ThreadRecord;
}

class Mutex final : public Waitable {
public:
    // With initialOwner the calling thread owns the new mutex once.
    explicit Mutex(bool initialOwner = false);
    static std::shared_ptr<Mutex> create(bool initialOwner = false);
    ~Mutex() override;

    // Gives back one level of ownership; fails with ERROR_NOT_OWNER unless the caller owns the mutex.
    bool release();
    // Owner thread id (0 when free) and recursion count, for diagnostics and tests.
    DWORD ownerThreadId() const;
    LONG recursionCount() const;

protected:
    bool isSignaledFor(DWORD threadId) const override;
    bool acquire(DWORD threadId) override;

private:
    friend struct detail::ThreadRecord;
    void abandonLocked();

    DWORD owner_ = 0;
    detail::ThreadRecord* ownerRecord_ = nullptr;
    LONG recursion_ = 0;
    bool abandoned_ = false;
};

#ifndef NDEBUG
// For VYK_ASSERT_HELD (lock_assert.h).
inline bool heldByCurrentThread(const Mutex& mutex)
{
    return mutex.ownerThreadId() == currentThreadId();
}
#endif

} // namespace platform
