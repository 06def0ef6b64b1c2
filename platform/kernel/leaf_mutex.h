// LeafMutex: the innermost lock of an order. Its holder takes no other lock and makes no call that waits, so
// it can never be part of a deadlock; a thread never holds two leaf locks at once.
//   taking a leaf lock asserts that the calling thread holds no other one (nor this one: it is not
//   recursive); VYK_ASSERT_NO_LEAF_HELD() asserts that it holds none, before an outer lock is taken or a call
//   that waits for another thread is made.
// Debug builds check (a count per thread); release builds compile the checks away and LeafMutex is then
// std::mutex. It meets Lockable, and VYK_ASSERT_HELD takes it.
#pragma once

#include "platform/kernel/lock_assert.h"

#include <mutex>

namespace platform {

#ifdef NDEBUG

using LeafMutex = std::mutex;

#define VYK_ASSERT_NO_LEAF_HELD() ((void)0)

#else

class LeafMutex {
public:
    void lock()
    {
        assert(s_held == 0 && "no other leaf lock held");
        m_mutex.lock();
        ++s_held;
    }
    bool try_lock()
    {
        assert(s_held == 0 && "no other leaf lock held");
        if (!m_mutex.try_lock()) return false;
        ++s_held;
        return true;
    }
    void unlock()
    {
        --s_held;
        m_mutex.unlock();
    }
    bool heldByCurrentThread() const { return m_mutex.heldByCurrentThread(); }
    // Whether the calling thread holds a leaf lock.
    static bool anyHeldByCurrentThread() { return s_held != 0; }

private:
    TrackedMutex<std::mutex> m_mutex;
    // A plain count: a thread-local object with a destructor would keep its library loaded.
    static inline thread_local int s_held = 0;
};

inline bool heldByCurrentThread(const LeafMutex& mutex)
{
    return mutex.heldByCurrentThread();
}

#define VYK_ASSERT_NO_LEAF_HELD()                                                                            \
    assert(!::platform::LeafMutex::anyHeldByCurrentThread() && "no leaf lock held by the calling thread")

#endif

} // namespace platform
