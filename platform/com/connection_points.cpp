/*
 * Implements connection points. Each ConnectionPoint keeps its sinks in advise order under its
 * mutex, and Advise wraps the subscriber's interface into a ConnectionSink. Firing and enumeration
 * work on copies taken under that lock. Copies of a ConnectionSink share one Held record; when the
 * last copy goes, a vtable sink is released by posting that Release to the subscriber's apartment.
 * Points count references through their container, which answers FindConnectionPoint and
 * EnumConnectionPoints. Both enumerators copy their items when created, so a later Advise or
 * Unadvise does not change an enumeration in progress.
 */
#include "platform/com/connection_points.h"

#include "platform/com/marshal.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace platform {

namespace {

// Enumerates a snapshot of items; `copyOut` hands one out with a reference of its own.
template <class Interface, class Item, class Out, void (*copyOut)(const Item&, Out&)>
class SnapshotEnumerator final
    : public ComObject<SnapshotEnumerator<Interface, Item, Out, copyOut>, Interface> {
public:
    // `position` lets Clone start the copy where the original stands.
    explicit SnapshotEnumerator(std::vector<Item> items, std::size_t position = 0)
        : m_items(std::move(items)), m_position(position)
    {
    }

    HRESULT Next(ULONG count, Out* out, ULONG* pcFetched) override
    {
        // pcFetched may be null only when a single item is asked for.
        if (!out || (!pcFetched && count != 1)) return E_POINTER;
        ULONG fetched = 0;
        std::lock_guard lock(m_mutex);
        // Example: 5 items at position 3, count 4: copies 2, sets *pcFetched to 2 and returns
        // S_FALSE.
        while (fetched < count && m_position < m_items.size())
            copyOut(m_items[m_position++], out[fetched++]);
        if (pcFetched) *pcFetched = fetched;
        return fetched == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) override
    {
        std::lock_guard lock(m_mutex);
        // Position never passes size, so this cannot underflow. Example: 3 left, Skip(5) moves to
        // the end and returns S_FALSE.
        const std::size_t left = m_items.size() - m_position;
        m_position += std::min<std::size_t>(left, count);
        return count <= left ? S_OK : S_FALSE;
    }
    HRESULT Reset() override
    {
        std::lock_guard lock(m_mutex);
        m_position = 0;
        return S_OK;
    }
    HRESULT Clone(Interface** ppEnum) override
    {
        if (!ppEnum) return E_POINTER;
        *ppEnum = nullptr;
        std::lock_guard lock(m_mutex);
        ComPtr<SnapshotEnumerator> clone;
        // The lock keeps the position steady while the clone copies the items and position.
        RETURN_IF_FAILED(SnapshotEnumerator::create(clone, m_items, m_position));
        return clone->QueryInterface(ppEnum);
    }

private:
    std::mutex m_mutex;
    const std::vector<Item> m_items;
    std::size_t m_position;
};

void copyConnection(const std::pair<DWORD, ConnectionSink>& connection, CONNECTDATA& out)
{
    out.dwCookie = connection.first;
    out.pUnk = connection.second.unknown();
    // The caller of Next owns this reference and must release it.
    out.pUnk->AddRef();
}

void copyPoint(const ComPtr<IConnectionPoint>& point, IConnectionPoint*& out)
{
    // copyTo AddRefs the point, which counts on its container.
    point.copyTo(&out);
}

// A snapshot of connections; holds a reference to each sink.
using ConnectionEnumerator =
    SnapshotEnumerator<IEnumConnections, std::pair<DWORD, ConnectionSink>, CONNECTDATA, copyConnection>;
// A container's points; each point held keeps the container alive.
using PointEnumerator =
    SnapshotEnumerator<IEnumConnectionPoints, ComPtr<IConnectionPoint>, IConnectionPoint*, copyPoint>;

// The apartment a vtable sink advised from this thread is called in; null when any thread may call it.
std::shared_ptr<Apartment> subscriberApartment(IUnknown* sink)
{
    auto here = Apartment::current();
    // Without an apartment, or in a multithreaded one, null means the sink may be called on any
    // thread.
    if (!here || here->kind() == Apartment::Kind::MultiThreaded) return nullptr;
    ComPtr<IUnknown> agile;
    // A sink that answers IAgileObject may also be called anywhere. The queried reference is
    // released at scope exit; only the answer matters.
    if (SUCCEEDED(sink->QueryInterface(IAgileObject::iid, agile.putVoid())) && agile) return nullptr;
    return here;
}

} // namespace

// ---- ConnectionSink
// -----------------------------------------------------------------------------------------

struct ConnectionSink::Held {
    Held(ComPtr<IUnknown> pointer, REFIID iid, std::shared_ptr<Apartment> apartment, bool own)
        : pointer(std::move(pointer)), iid(iid), apartment(std::move(apartment)), own(own)
    {
    }
    ~Held()
    {
        // With no apartment, or when already on it, the ComPtr member releases the sink directly
        // here.
        if (!apartment || apartment->isCurrent()) return;
        // Released by the task on the subscriber's thread: not by the task's captures, which go with the
        // queued call wherever its last holder lets it go. A task that never runs (the apartment ended)
        // releases it where it is dropped.
        struct PendingRelease {
            IUnknown* sink;
            explicit PendingRelease(IUnknown* held) : sink(held) {}
            ~PendingRelease()
            {
                if (sink) sink->Release();
            }
        };
        // Detached so the member's destructor does not release it on this thread.
        auto pending = std::make_shared<PendingRelease>(pointer.detach());
        apartment->post([pending] {
            // The exchange gives exactly one Release: the task clears `sink` before
            // PendingRelease's destructor runs, and a task that never runs leaves it for that
            // destructor.
            if (IUnknown* sink = std::exchange(pending->sink, nullptr)) sink->Release();
        });
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

    ComPtr<IUnknown> pointer;
    const IID iid;
    const std::shared_ptr<Apartment> apartment;
    const bool own;
};

ConnectionSink::ConnectionSink(ComPtr<IUnknown> pointer, REFIID iid, std::shared_ptr<Apartment> apartment,
                               bool own)
    : m_held(std::make_shared<const Held>(std::move(pointer), iid, std::move(apartment), own))
{
}

const IID& ConnectionSink::iid() const
{
    return m_held->iid;
}

IUnknown* ConnectionSink::unknown() const
{
    return m_held->pointer.get();
}

const std::shared_ptr<Apartment>& ConnectionSink::apartment() const
{
    return m_held->apartment;
}

bool ConnectionSink::isOwn() const
{
    return m_held->own;
}

HRESULT ConnectionSink::invoke(DISPID dispid, std::span<const Variant> args) const
{
    // The pointer is the sink's (or its proxy's) for an interface derived from IDispatch: it is an IDispatch.
    auto* dispatch = static_cast<IDispatch*>(static_cast<void*>(unknown()));
    return Apartment::runOn(apartment(),
                            [&] { return dispatchInvoke(dispatch, dispid, DISPATCH_METHOD, args); });
}

// ---- ConnectionPoint
// ----------------------------------------------------------------------------------------

ConnectionPoint::ConnectionPoint(IConnectionPointContainer& container, REFIID iid)
    : m_container(container), m_iid(iid)
{
}

ConnectionPoint::~ConnectionPoint() = default;

HRESULT ConnectionPoint::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // Only IUnknown and IConnectionPoint are answered; the point has no count of its own and lives
    // as long as its container.
    if (riid != IID_IUnknown && riid != IConnectionPoint::iid) return E_NOINTERFACE;
    *ppv = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
}

ULONG ConnectionPoint::AddRef()
{
    return m_container.AddRef();
}

ULONG ConnectionPoint::Release()
{
    return m_container.Release();
}

HRESULT ConnectionPoint::GetConnectionInterface(IID* pIID)
{
    if (!pIID) return E_POINTER;
    *pIID = m_iid;
    return S_OK;
}

HRESULT ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** ppCPC)
{
    if (!ppCPC) return E_POINTER;
    *ppCPC = &m_container;
    // This reference belongs to the caller.
    m_container.AddRef();
    return S_OK;
}

HRESULT ConnectionPoint::Advise(IUnknown* pUnkSink, DWORD* pdwCookie)
{
    if (!pdwCookie) return E_POINTER;
    *pdwCookie = 0;
    if (!pUnkSink) return E_POINTER;
    ComPtr<IUnknown> sink;
    // Queried for m_iid, so the kept pointer is of the point's interface; call<Interface> relies
    // on this for its static_cast.
    if (FAILED(pUnkSink->QueryInterface(m_iid, sink.putVoid())) || !sink) return CONNECT_E_CANNOTCONNECT;
    std::optional<ConnectionSink> kept;
    if (isDispatchInterface(m_iid)) {
        // Marshalled here, on the subscriber's thread: the sink itself when any thread may call it, else a
        // proxy that calls it on its own thread whichever thread fires.
        ComPtr<IUnknown> marshalled;
        RETURN_IF_FAILED(marshalInterface(m_iid, sink.get(), marshalled.putVoid()));
        // `own` is false when marshalInterface gave back a proxy, and call<> then refuses with
        // E_NOINTERFACE.
        const bool own = !isProxy(marshalled.get());
        kept.emplace(std::move(marshalled), m_iid, nullptr, own);
    } else {
        auto apartment = subscriberApartment(sink.get());
        kept.emplace(std::move(sink), m_iid, std::move(apartment), true);
    }
    // The query and marshalling run before the lock, so no subscriber code is called while m_mutex
    // is held.
    std::lock_guard lock(m_mutex);
    // The DWORD counter wraps to 0 after the last value; from then on every Advise fails.
    if (m_nextCookie == 0) // every cookie has been handed out once
        return CONNECT_E_ADVISELIMIT;
    const DWORD cookie = m_nextCookie++;
    m_connections.push_back({cookie, std::move(*kept)});
    *pdwCookie = cookie;
    return S_OK;
}

HRESULT ConnectionPoint::Unadvise(DWORD dwCookie)
{
    std::optional<ConnectionSink> released; // after the lock: the sink's Release may call back into the point
    {
        std::lock_guard lock(m_mutex);
        const auto it = std::find_if(m_connections.begin(), m_connections.end(),
                                     [&](const Connection& c) { return c.cookie == dwCookie; });
        // Cookie 0 is never handed out, so it is always refused.
        if (dwCookie == 0 || it == m_connections.end()) return CONNECT_E_NOCONNECTION;
        // An enumerator or fire snapshot may still hold copies, so the sink can outlive Unadvise.
        released.emplace(std::move(it->sink));
        m_connections.erase(it);
    }
    return S_OK;
}

HRESULT ConnectionPoint::EnumConnections(IEnumConnections** ppEnum)
{
    if (!ppEnum) return E_POINTER;
    *ppEnum = nullptr;
    ComPtr<ConnectionEnumerator> enumerator;
    RETURN_IF_FAILED(ConnectionEnumerator::create(enumerator, connections()));
    return enumerator->QueryInterface(ppEnum);
}

std::vector<std::pair<DWORD, ConnectionSink>> ConnectionPoint::connections() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::pair<DWORD, ConnectionSink>> result;
    result.reserve(m_connections.size());
    for (const Connection& c : m_connections)
        result.emplace_back(c.cookie, c.sink);
    return result;
}

std::vector<ConnectionSink> ConnectionPoint::sinks() const
{
    std::lock_guard lock(m_mutex);
    std::vector<ConnectionSink> result;
    result.reserve(m_connections.size());
    for (const Connection& c : m_connections)
        result.push_back(c.sink);
    return result;
}

bool ConnectionPoint::hasSinks() const
{
    std::lock_guard lock(m_mutex);
    return !m_connections.empty();
}

HRESULT ConnectionPoint::fire(DISPID dispid, std::span<const Variant> args)
{
    HRESULT first = S_OK;
    // fire works on a snapshot: a sink advised during fire is not called this round, and one
    // unadvised meanwhile may still be called.
    for (const ConnectionSink& sink : sinks()) {
        const HRESULT hr = sink.invoke(dispid, args);
        // Only the first failure is kept, and the remaining sinks are still called.
        if (FAILED(hr) && SUCCEEDED(first)) first = hr;
    }
    return first;
}

void ConnectionPoint::unadviseAll()
{
    std::vector<Connection> released;
    {
        std::lock_guard lock(m_mutex);
        // The sinks are released when `released` goes out of scope, after the lock is dropped.
        released.swap(m_connections);
    }
}

// ---- ConnectionPointContainer
// -------------------------------------------------------------------------------

ConnectionPointContainer::ConnectionPointContainer() = default;
ConnectionPointContainer::~ConnectionPointContainer() = default;

ConnectionPoint* ConnectionPointContainer::connectionPoint(REFIID iid) const
{
    // Linear search in the order the points were added.
    for (ConnectionPoint* point : m_points) {
        if (point->iid() == iid) return point;
    }
    return nullptr;
}

void ConnectionPointContainer::addMemberConnectionPoint(ConnectionPoint& point)
{
    // Checked only by assert; with NDEBUG a second point for one IID is added, and connectionPoint
    // keeps finding the first.
    assert(!connectionPoint(point.iid()) && "one connection point per interface");
    m_points.push_back(&point);
}

HRESULT ConnectionPointContainer::EnumConnectionPoints(IEnumConnectionPoints** ppEnum)
{
    if (!ppEnum) return E_POINTER;
    *ppEnum = nullptr;
    std::vector<ComPtr<IConnectionPoint>> items;
    for (ConnectionPoint* point : m_points)
        items.emplace_back(point);
    return makeConnectionPointEnumerator(std::move(items), ppEnum);
}

HRESULT ConnectionPointContainer::FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP)
{
    if (!ppCP) return E_POINTER;
    *ppCP = nullptr;
    ConnectionPoint* point = connectionPoint(riid);
    if (!point) return CONNECT_E_NOCONNECTION;
    // The reference goes to the container and belongs to the caller.
    point->AddRef();
    *ppCP = point;
    return S_OK;
}

HRESULT makeConnectionPointEnumerator(std::vector<ComPtr<IConnectionPoint>> points,
                                      IEnumConnectionPoints** ppEnum)
{
    if (!ppEnum) return E_POINTER;
    *ppEnum = nullptr;
    ComPtr<PointEnumerator> enumerator;
    RETURN_IF_FAILED(PointEnumerator::create(enumerator, std::move(points)));
    return enumerator->QueryInterface(ppEnum);
}

} // namespace platform
