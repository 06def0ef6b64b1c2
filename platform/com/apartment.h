// Apartments: which thread an object belongs to, and how other threads reach it.
//
// A single-threaded apartment (STA) is a thread that runs a Qt event loop (the UI thread, or a worker QThread
// in exec()). Calls into it from other threads are queued to that thread and the caller waits; a caller that
// is itself an STA keeps its own incoming calls and Qt events flowing while it waits, so a call back into it
// cannot deadlock; user input (mouse, keys) is held back until the call returns, or, under a UserWait
// (platform/kernel/user_wait.h), reaches what the wait admits and is dropped otherwise. The multithreaded
// apartment (MTA) is shared by every thread that joins it; its objects are called directly.
//
// Thread rules: CoInitializeEx/CoUninitialize act on the calling thread only. An Apartment may be held and
// used from any thread; it ends when its thread calls the last CoUninitialize or ends, and from then on calls
// into it return RPC_E_DISCONNECTED at once. Queued calls that had not started when it ended fail the same
// way.
#pragma once

#include "platform/com/unknown.h"

#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class QThread;

inline constexpr DWORD COINIT_MULTITHREADED = 0x0;
inline constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
inline constexpr DWORD COINIT_DISABLE_OLE1DDE = 0x4;
inline constexpr DWORD COINIT_SPEED_OVER_MEMORY = 0x8;

// S_OK on the first call of the thread, S_FALSE when it is already in the same kind of apartment (each call
// must be balanced by CoUninitialize), RPC_E_CHANGED_MODE when it is in the other kind; E_INVALIDARG for a
// non-null reserved.
HRESULT CoInitializeEx(void* reserved, DWORD coinit);
// Leaves the apartment; the last call of an STA thread ends its apartment (queued calls fail, objects held
// for other apartments' proxies are released here, on their own thread). Without a matching CoInitializeEx:
// no effect.
void CoUninitialize();

namespace platform {

class Apartment;

namespace detail {
struct ApartmentCall;
class ApartmentHost;

// An object of an apartment held for proxies in other apartments. The reference is released on the object's
// own thread: when the stub goes, or when the apartment ends, whichever comes first.
class ProxyStub {
public:
    // Takes a reference to `object` for `home`; called on the home apartment's thread.
    static std::shared_ptr<ProxyStub> create(const std::shared_ptr<Apartment>& home, IUnknown* object);
    ~ProxyStub();
    ProxyStub(const ProxyStub&) = delete;
    ProxyStub& operator=(const ProxyStub&) = delete;

    // The object; use only on the home thread. Null once the apartment has ended.
    IUnknown* object() const;
    std::shared_ptr<Apartment> home() const { return m_home.lock(); }

private:
    friend class platform::Apartment;
    ProxyStub(const std::shared_ptr<Apartment>& home, IUnknown* object);
    IUnknown* take();

    std::weak_ptr<Apartment> m_home;
    mutable std::mutex m_mutex;
    IUnknown* m_object = nullptr;
};
} // namespace detail

// A result that another thread delivers while the thread that made it waits, as a caller of runOn waits: an
// STA keeps its incoming calls and Qt events flowing (user input excluded), other threads block. Used for
// calls that leave the process. complete() may be called from any thread, once; wait() only on the making
// thread.
class PendingResult {
public:
    PendingResult();
    ~PendingResult();
    PendingResult(const PendingResult&) = delete;
    PendingResult& operator=(const PendingResult&) = delete;

    void complete(HRESULT hr);
    HRESULT wait();

private:
    std::shared_ptr<detail::ApartmentCall> m_call;
    std::thread::id m_owner;
};

class Apartment : public std::enable_shared_from_this<Apartment> {
public:
    enum class Kind { SingleThreaded, MultiThreaded };

    // The calling thread's apartment; null when the thread has not called CoInitializeEx.
    static std::shared_ptr<Apartment> current();
    // The multithreaded apartment (it always exists; threads that never initialised are treated as being in
    // it).
    static std::shared_ptr<Apartment> multiThreaded();
    // A single-threaded apartment on a thread of its own, started once on first use (callers meanwhile wait
    // until it is up) and ended when the application ends (null from then on); it hosts "Apartment" classes
    // that threads outside any STA create.
    static std::shared_ptr<Apartment> host();

    // Runs `call` in `target` and returns its result: directly when `target` is null, the multithreaded
    // apartment or the caller's own apartment; otherwise on the target's thread while the caller waits
    // (pumping its own apartment when it is an STA, user input excluded). RPC_E_DISCONNECTED when the target
    // has ended; RPC_E_SERVERFAULT when `call` throws. Error info that `call` leaves on the target thread
    // comes back to the calling thread.
    static HRESULT runOn(const std::shared_ptr<Apartment>& target, const std::function<HRESULT()>& call);
    // Queues `task` to run on the apartment's thread without waiting; false when the apartment has ended.
    // In the multithreaded apartment the task runs at once on the calling thread.
    bool post(std::function<void()> task);
    // Queues the release of one reference to `object` to the apartment's thread without waiting. It runs
    // there: in its turn, at runQueuedReleases, or (on the ending thread) when the apartment ends first, as a
    // release must happen whatever else is dropped. False, nothing queued, when the apartment has ended or is
    // the multithreaded one: the caller releases it.
    bool postRelease(IUnknown* object);
    // On the apartment's own thread: runs the releases queued to it now, ahead of their turn.
    // CoDisconnectObject does, so that a release that came for an object before its disconnection never
    // reaches it after: its owner may end it then, whatever its count says.
    void runQueuedReleases();

    Kind kind() const { return m_kind; }
    QThread* thread() const { return m_thread; }
    bool isCurrent() const;
    bool isConnected() const;

    explicit Apartment(Kind kind);
    ~Apartment();
    Apartment(const Apartment&) = delete;
    Apartment& operator=(const Apartment&) = delete;

private:
    friend class detail::ApartmentHost;
    friend struct detail::ApartmentCall;
    friend class detail::ProxyStub;
    friend HRESULT(::CoInitializeEx)(void*, DWORD);
    friend void(::CoUninitialize)();
    friend struct ThreadApartmentState;
    friend class PendingResult;

    // Waits for `call` to be completed by another thread, pumping when the caller is a connected STA.
    static void waitFor(const std::shared_ptr<detail::ApartmentCall>& call);

    bool enqueue(const std::shared_ptr<detail::ApartmentCall>& call);
    void drain();
    void disconnect();
    void adoptStub(const std::shared_ptr<detail::ProxyStub>& stub);
    void wake();

    const Kind m_kind;
    QThread* m_thread = nullptr;
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace platform
