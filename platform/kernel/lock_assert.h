// Checkable lock and thread contracts. Where a header says "m_lock held" or "runs on the player thread", the
// function asserts it:
//   VYK_ASSERT_HELD(mutex)      the calling thread holds the mutex (a TrackedMutex, a platform::Mutex, or a
//                               std::unique_lock of either; each kind of lock gives its own
//                               heldByCurrentThread beside it: mutex.h, leaf_mutex.h);
//   VYK_ASSERT_ON_THREAD(owner) the calling thread is the ThreadOwner's thread, or plays the ThreadRole;
//   VYK_ASSERT_LOCK_ORDER(outer, inner) taking outer now keeps the order "outer before inner": the calling
//                               thread holds outer already (a re-entry) or does not hold inner.
// Debug builds (NDEBUG not defined) record owners and check; release builds compile every check away, and
// TrackedMutex<M> is then M itself, so the locks cost what they always did.
//
// TrackedMutex meets Lockable: std::lock_guard, std::unique_lock and std::scoped_lock take it. A condition
// variable waits on it as TrackedCondition<M> (std::condition_variable_any in debug builds, the plain one
// for a std::mutex in release builds).
#pragma once

#include <atomic>
#include <cassert>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <type_traits>

namespace platform {

#ifdef NDEBUG

template <class M> using TrackedMutex = M;

template <class M>
using TrackedCondition =
    std::conditional_t<std::is_same_v<M, std::mutex>, std::condition_variable, std::condition_variable_any>;

// No record is kept: release builds never ask.
class ThreadOwner {
public:
    void bind() {}
    void unbind() {}
    bool isCurrent() const { return true; }
};

class ThreadRole {
public:
    class Scope {
    public:
        explicit Scope(const ThreadRole&) {}
    };
    bool isCurrent() const { return true; }
};

#define VYK_ASSERT_HELD(mutex) ((void)0)
#define VYK_ASSERT_ON_THREAD(owner) ((void)0)
#define VYK_ASSERT_LOCK_ORDER(outer, inner) ((void)0)

#else

// M (std::mutex or std::recursive_mutex) with the thread that holds it.
template <class M> class TrackedMutex {
public:
    void lock()
    {
        m_mutex.lock();
        acquired();
    }
    bool try_lock()
    {
        if (!m_mutex.try_lock()) return false;
        acquired();
        return true;
    }
    void unlock()
    {
        released();
        m_mutex.unlock();
    }
    bool heldByCurrentThread() const
    {
        return m_owner.load(std::memory_order_relaxed) == std::this_thread::get_id();
    }

private:
    // Only the holder writes its own id, and it clears it before it lets go, so a thread reads its own id
    // exactly while it holds the mutex.
    void acquired()
    {
        if (m_depth++ == 0) m_owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }
    void released()
    {
        if (--m_depth == 0) m_owner.store(std::thread::id(), std::memory_order_relaxed);
    }

    M m_mutex;
    std::atomic<std::thread::id> m_owner{};
    unsigned m_depth = 0; // the holder's levels; changed only by the holder
};

template <class M> using TrackedCondition = std::condition_variable_any;

template <class M> bool heldByCurrentThread(const TrackedMutex<M>& mutex)
{
    return mutex.heldByCurrentThread();
}

template <class M> bool heldByCurrentThread(const std::unique_lock<M>& lock)
{
    return lock.owns_lock() && heldByCurrentThread(*lock.mutex());
}

// The thread an object belongs to: the one that made it, or the last to call bind(). Unbound, any thread
// passes (an object whose thread has not started yet, or has ended).
class ThreadOwner {
public:
    ThreadOwner() { bind(); }
    void bind() { m_owner.store(std::this_thread::get_id(), std::memory_order_relaxed); }
    void unbind() { m_owner.store(std::thread::id(), std::memory_order_relaxed); }
    bool isCurrent() const
    {
        const std::thread::id owner = m_owner.load(std::memory_order_relaxed);
        return owner == std::thread::id() || owner == std::this_thread::get_id();
    }

private:
    std::atomic<std::thread::id> m_owner;
};

// A part that threads play for an object (its player thread, its buffer-done thread): a thread plays it for
// the life of a Scope. Several threads may play one role at once (one that outlived a bounded stop and its
// successor).
class ThreadRole {
public:
    class Scope {
    public:
        explicit Scope(const ThreadRole& role) : m_role(&role), m_outer(s_innermost) { s_innermost = this; }
        ~Scope() { s_innermost = m_outer; }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        friend class ThreadRole;
        const ThreadRole* m_role;
        const Scope* m_outer;
        // A plain pointer: a thread-local object with a destructor would keep its library loaded.
        static inline thread_local const Scope* s_innermost = nullptr;
    };

    bool isCurrent() const
    {
        for (const Scope* scope = Scope::s_innermost; scope; scope = scope->m_outer)
            if (scope->m_role == this) return true;
        return false;
    }
};

#define VYK_ASSERT_HELD(mutex)                                                                               \
    assert(::platform::heldByCurrentThread(mutex) && "lock held by the calling thread")
#define VYK_ASSERT_ON_THREAD(owner) assert((owner).isCurrent() && "called on the owner thread")
#define VYK_ASSERT_LOCK_ORDER(outer, inner)                                                                  \
    assert((::platform::heldByCurrentThread(outer) || !::platform::heldByCurrentThread(inner)) &&            \
           "lock taken in its order")

#endif

} // namespace platform
