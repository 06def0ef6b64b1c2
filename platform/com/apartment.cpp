#include "platform/com/apartment.h"

#include "platform/com/apartment_internal.h"

#include "platform/com/com_ptr.h"
#include "platform/com/error_info.h"
#include "platform/kernel/event_handoff.h"
#include "platform/kernel/user_wait.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QThread>

#include <atomic>
#include <cassert>
#include <condition_variable>
#include <deque>
#include <future>
#include <thread>
#include <vector>

namespace platform {

namespace detail {

// Error info that a callee left on its thread, carried back to the caller's thread with the result.
using CarriedErrorInfo = ComPtr<IErrorInfo>;

CarriedErrorInfo takeErrorInfo()
{
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) != S_OK) return {};
    return CarriedErrorInfo::adopt(info);
}

void restoreErrorInfo(CarriedErrorInfo info)
{
    if (info) SetErrorInfo(0, info.get());
}

// One call queued into an apartment: synchronous (`call`, the caller waits for `result`) or a task.
struct ApartmentCall {
    std::function<HRESULT()> call;
    std::function<void()> task;
    IUnknown* released = nullptr;      // a queued release (its task): runs even when the apartment ends
    std::shared_ptr<Apartment> waiter; // the caller's STA, woken when the call is done

    std::mutex mutex;
    std::condition_variable doneChanged;
    bool done = false;
    HRESULT result = S_OK;
    CarriedErrorInfo error;

    bool isDone()
    {
        std::lock_guard lock(mutex);
        return done;
    }
    // The waiter may free the call as soon as it sees `done`: it is notified under the lock, and only the
    // apartment to wake (held here) is touched after it.
    void complete(HRESULT hr)
    {
        std::shared_ptr<Apartment> toWake;
        {
            std::lock_guard lock(mutex);
            result = hr;
            done = true;
            toWake = waiter;
            doneChanged.notify_all();
        }
        if (toWake) toWake->wake();
    }
};

namespace {
std::atomic<ApartmentEndHook> g_endHook = nullptr;
} // namespace

void setApartmentEndHook(ApartmentEndHook hook)
{
    g_endHook = hook;
}

namespace {
const QEvent::Type drainEvent = QEvent::Type(QEvent::registerEventType());
const QEvent::Type wakeEvent = QEvent::Type(QEvent::registerEventType());
} // namespace

// What a waiting STA caller dispatches: everything but user input, which waits for the call to return.
constexpr QEventLoop::ProcessEventsFlags waitingCallerEvents =
    QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents;

// Receives the apartment's queue notifications on the apartment's thread.
class ApartmentHost : public QObject {
public:
    explicit ApartmentHost(Apartment* apartment) : m_apartment(apartment) {}
    void detach() { m_apartment = nullptr; }

protected:
    bool event(QEvent* e) override
    {
        platform::takeOverEvent(e);
        if (e->type() == drainEvent) {
            if (m_apartment) m_apartment->drain();
            return true;
        }
        if (e->type() == wakeEvent) return true;
        return QObject::event(e);
    }

private:
    Apartment* m_apartment;
};

ProxyStub::ProxyStub(const std::shared_ptr<Apartment>& home, IUnknown* object)
    : m_home(home), m_object(object)
{
    if (m_object) m_object->AddRef();
}

std::shared_ptr<ProxyStub> ProxyStub::create(const std::shared_ptr<Apartment>& home, IUnknown* object)
{
    std::shared_ptr<ProxyStub> stub(new ProxyStub(home, object));
    if (home) home->adoptStub(stub);
    return stub;
}

ProxyStub::~ProxyStub()
{
    IUnknown* object = take();
    if (!object) return;
    const auto home = m_home.lock();
    if (!home || home->isCurrent()) {
        object->Release();
        return;
    }
    // The last proxy went on another thread: release on the object's own thread. When the apartment has just
    // ended its thread can no longer take the release, and this thread is the only one left to make it.
    if (!home->postRelease(object)) object->Release();
}

IUnknown* ProxyStub::object() const
{
    std::lock_guard lock(m_mutex);
    return m_object;
}

IUnknown* ProxyStub::take()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_object, nullptr);
}

} // namespace detail

struct Apartment::State {
    mutable std::mutex mutex;
    bool connected = true;
    std::thread::id threadId;
    std::deque<std::shared_ptr<detail::ApartmentCall>> queue;
    detail::ApartmentHost* host = nullptr;
    std::vector<std::weak_ptr<detail::ProxyStub>> stubs;
    int drainDepth = 0; // touched on the apartment's thread only
};

// The calling thread's membership: how often it initialised, and in which apartment.
struct ThreadApartmentState {
    int count = 0;
    std::shared_ptr<Apartment> apartment;

    ~ThreadApartmentState()
    {
        // A thread that ends inside its STA ends the apartment with it.
        if (apartment && apartment->kind() == Apartment::Kind::SingleThreaded) apartment->disconnect();
    }
};

namespace {
thread_local ThreadApartmentState t_state;

// The thread that hosts "Apartment" objects for threads outside any STA.
class HostThread : public QThread {
public:
    std::promise<std::shared_ptr<Apartment>> ready;

protected:
    void run() override
    {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        ready.set_value(Apartment::current());
        exec();
        CoUninitialize();
    }
};

std::once_flag g_hostStarted;
std::mutex g_hostMutex;
HostThread* g_hostThread = nullptr;         // guarded by g_hostMutex
std::shared_ptr<Apartment> g_hostApartment; // guarded by g_hostMutex; null once the host has stopped

void stopHostThread()
{
    HostThread* thread = nullptr;
    {
        std::lock_guard lock(g_hostMutex);
        thread = std::exchange(g_hostThread, nullptr);
        g_hostApartment.reset();
    }
    if (!thread) return;
    thread->quit();
    if (thread->wait(QDeadlineTimer(5000))) delete thread;
}

// Runs once per process; callers that come meanwhile wait in call_once until the apartment is up.
void startHostThread()
{
    auto* thread = new HostThread;
    thread->setObjectName(QStringLiteral("apartment host"));
    auto started = thread->ready.get_future();
    thread->start();
    auto apartment = started.get();
    {
        std::lock_guard lock(g_hostMutex);
        g_hostThread = thread;
        g_hostApartment = std::move(apartment);
    }
    if (QCoreApplication::instance()) qAddPostRoutine(stopHostThread);
}
} // namespace

Apartment::Apartment(Kind kind) : m_kind(kind), m_state(std::make_unique<State>())
{
    if (kind == Kind::SingleThreaded) {
        m_thread = QThread::currentThread();
        m_state->threadId = std::this_thread::get_id();
        m_state->host = new detail::ApartmentHost(this);
    }
}

Apartment::~Apartment()
{
    // An STA is ended on its own thread before its last reference goes; the MTA lives as long as the process.
    std::lock_guard lock(m_state->mutex);
    if (m_state->host) {
        m_state->host->detach();
        if (m_state->threadId == std::this_thread::get_id()) delete m_state->host;
    }
}

std::shared_ptr<Apartment> Apartment::current()
{
    return t_state.apartment;
}

std::shared_ptr<Apartment> Apartment::multiThreaded()
{
    static const auto mta = std::make_shared<Apartment>(Kind::MultiThreaded);
    return mta;
}

std::shared_ptr<Apartment> Apartment::host()
{
    std::call_once(g_hostStarted, startHostThread);
    std::lock_guard lock(g_hostMutex);
    if (g_hostApartment && g_hostApartment->isConnected()) return g_hostApartment;
    return nullptr; // stopped with the application
}

bool Apartment::isCurrent() const
{
    if (m_kind == Kind::MultiThreaded) {
        const auto& mine = t_state.apartment;
        return !mine || mine->m_kind == Kind::MultiThreaded;
    }
    return m_state->threadId == std::this_thread::get_id();
}

bool Apartment::isConnected() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->connected;
}

bool Apartment::enqueue(const std::shared_ptr<detail::ApartmentCall>& call)
{
    std::lock_guard lock(m_state->mutex);
    if (!m_state->connected || !m_state->host) return false;
    m_state->queue.push_back(call);
    auto* drain = new QEvent(detail::drainEvent);
    platform::handOverEvent(drain);
    QCoreApplication::postEvent(m_state->host, drain);
    return true;
}

bool Apartment::post(std::function<void()> task)
{
    if (m_kind == Kind::MultiThreaded) {
        task();
        return true;
    }
    auto call = std::make_shared<detail::ApartmentCall>();
    call->task = std::move(task);
    return enqueue(call);
}

bool Apartment::postRelease(IUnknown* object)
{
    auto call = std::make_shared<detail::ApartmentCall>();
    call->task = [object] { object->Release(); };
    call->released = object;
    return enqueue(call);
}

void Apartment::runQueuedReleases()
{
    assert(isCurrent() && "queued releases run on their apartment's thread");
    std::vector<std::shared_ptr<detail::ApartmentCall>> releases;
    {
        std::lock_guard lock(m_state->mutex);
        auto& queue = m_state->queue;
        for (auto it = queue.begin(); it != queue.end();) {
            if ((*it)->released) {
                releases.push_back(std::move(*it));
                it = queue.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const auto& release : releases) {
        release->task();
        release->task = nullptr;
        release->complete(S_OK);
    }
}

void Apartment::wake()
{
    std::lock_guard lock(m_state->mutex);
    if (!m_state->host) return;
    auto* wake = new QEvent(detail::wakeEvent);
    platform::handOverEvent(wake);
    QCoreApplication::postEvent(m_state->host, wake);
}

void Apartment::drain()
{
    ++m_state->drainDepth;
    for (;;) {
        std::shared_ptr<detail::ApartmentCall> call;
        {
            std::lock_guard lock(m_state->mutex);
            if (m_state->queue.empty()) break;
            call = std::move(m_state->queue.front());
            m_state->queue.pop_front();
        }
        // The callable goes before the caller hears of the end: its code may be in a library that is unloaded
        // once the caller has returned.
        if (call->task) {
            try {
                call->task();
            } catch (...) {
            }
            call->task = nullptr;
            call->complete(S_OK);
            continue;
        }
        HRESULT hr;
        try {
            hr = call->call();
        } catch (...) {
            hr = RPC_E_SERVERFAULT;
        }
        call->call = nullptr;
        call->error = detail::takeErrorInfo();
        call->complete(hr);
    }
    --m_state->drainDepth;
}

void Apartment::adoptStub(const std::shared_ptr<detail::ProxyStub>& stub)
{
    std::lock_guard lock(m_state->mutex);
    std::erase_if(m_state->stubs, [](const auto& weak) { return weak.expired(); });
    m_state->stubs.push_back(stub);
}

void Apartment::disconnect()
{
    std::deque<std::shared_ptr<detail::ApartmentCall>> pending;
    std::vector<std::weak_ptr<detail::ProxyStub>> stubs;
    detail::ApartmentHost* host = nullptr;
    {
        std::lock_guard lock(m_state->mutex);
        if (!m_state->connected) return;
        m_state->connected = false;
        pending.swap(m_state->queue);
        stubs.swap(m_state->stubs);
        host = std::exchange(m_state->host, nullptr);
    }
    if (host) {
        host->detach();
        if (m_state->drainDepth > 0)
            host->deleteLater();
        else
            delete host;
    }
    for (const auto& call : pending) {
        if (call->released) call->task();
        call->call = nullptr;
        call->task = nullptr;
        call->complete(RPC_E_DISCONNECTED);
    }
    // Objects held for other apartments are released here, on their own thread; so are those that other
    // processes hold.
    for (const auto& weak : stubs) {
        if (auto stub = weak.lock()) {
            if (IUnknown* object = stub->take()) object->Release();
        }
    }
    if (const auto hook = detail::g_endHook.load(); hook && isCurrent()) hook(*this);
}

HRESULT Apartment::runOn(const std::shared_ptr<Apartment>& target, const std::function<HRESULT()>& call)
{
    if (!target || target->m_kind == Kind::MultiThreaded) return call();
    if (target->isCurrent()) return target->isConnected() ? call() : RPC_E_DISCONNECTED;

    auto queued = std::make_shared<detail::ApartmentCall>();
    queued->call = call;
    const auto caller = t_state.apartment;
    if (caller && caller->m_kind == Kind::SingleThreaded && caller->isConnected()) queued->waiter = caller;
    if (!target->enqueue(queued)) return RPC_E_DISCONNECTED;

    waitFor(queued);
    detail::restoreErrorInfo(std::move(queued->error));
    return queued->result;
}

void Apartment::waitFor(const std::shared_ptr<detail::ApartmentCall>& call)
{
    bool pump;
    {
        std::lock_guard lock(call->mutex);
        pump = call->waiter != nullptr;
    }
    QAbstractEventDispatcher* dispatcher = pump ? QAbstractEventDispatcher::instance() : nullptr;
    if (dispatcher) {
        // Keep this apartment's incoming calls and Qt events flowing while the callee works. User input stays
        // queued until the call is back, so no click or key reaches a widget in the middle of an outgoing
        // call; under a UserWait only what it admits reaches a widget, and the rest is dropped.
        const UserWait::InputGate gate;
        const QEventLoop::ProcessEventsFlags events =
            gate.IsActive() ? QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents
                            : detail::waitingCallerEvents;
        while (!call->isDone())
            dispatcher->processEvents(events);
    } else {
        std::unique_lock lock(call->mutex);
        call->doneChanged.wait(lock, [&] { return call->done; });
    }
    std::lock_guard lock(call->mutex);
    call->waiter.reset();
}

PendingResult::PendingResult()
    : m_call(std::make_shared<detail::ApartmentCall>()), m_owner(std::this_thread::get_id())
{
    const auto caller = t_state.apartment;
    if (caller && caller->kind() == Apartment::Kind::SingleThreaded && caller->isConnected())
        m_call->waiter = caller;
}

PendingResult::~PendingResult() = default;

void PendingResult::complete(HRESULT hr)
{
    // The waiting thread may free this object once the call is done: the call stays alive through its own
    // reference until complete() has returned.
    const std::shared_ptr<detail::ApartmentCall> call = m_call;
    if (!call->isDone()) call->complete(hr);
}

HRESULT PendingResult::wait()
{
    assert(m_owner == std::this_thread::get_id() && "waited on by the thread that made it");
    Apartment::waitFor(m_call);
    std::lock_guard lock(m_call->mutex);
    return m_call->result;
}

} // namespace platform

using platform::Apartment;
using platform::ThreadApartmentState;

HRESULT CoInitializeEx(void* reserved, DWORD coinit)
{
    if (reserved) return E_INVALIDARG;
    const auto kind = (coinit & COINIT_APARTMENTTHREADED) ? Apartment::Kind::SingleThreaded
                                                          : Apartment::Kind::MultiThreaded;
    ThreadApartmentState& state = platform::t_state;
    if (state.count > 0) {
        if (state.apartment->kind() != kind) return RPC_E_CHANGED_MODE;
        ++state.count;
        return S_FALSE;
    }
    if (kind == Apartment::Kind::SingleThreaded) {
        // Calls are delivered through the thread's event dispatcher; make sure the thread has one.
        if (!QAbstractEventDispatcher::instance() && QCoreApplication::instance())
            QEventLoop ensureDispatcher;
        state.apartment = std::make_shared<Apartment>(kind);
    } else {
        state.apartment = Apartment::multiThreaded();
    }
    state.count = 1;
    return S_OK;
}

void CoUninitialize()
{
    ThreadApartmentState& state = platform::t_state;
    if (state.count == 0 || --state.count > 0) return;
    auto apartment = std::move(state.apartment);
    state.apartment.reset();
    if (apartment->kind() == Apartment::Kind::SingleThreaded) apartment->disconnect();
}
