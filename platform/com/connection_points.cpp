#include "platform/com/connection_points.h"

#include "platform/com/marshal.h"

#include <algorithm>

namespace platform {

namespace {

// Enumerates a snapshot of items; `copyOut` hands one out with a reference of its own.
template <class Interface, class Item, class Out, void (*copyOut)(const Item&, Out&)>
class SnapshotEnumerator final
    : public ComObject<SnapshotEnumerator<Interface, Item, Out, copyOut>, Interface> {
public:
    explicit SnapshotEnumerator(std::vector<Item> items, std::size_t position = 0)
        : m_items(std::move(items)), m_position(position)
    {
    }

    HRESULT Next(ULONG count, Out* out, ULONG* pcFetched) override
    {
        if (!out || (!pcFetched && count != 1)) return E_POINTER;
        ULONG fetched = 0;
        std::lock_guard lock(m_mutex);
        while (fetched < count && m_position < m_items.size())
            copyOut(m_items[m_position++], out[fetched++]);
        if (pcFetched) *pcFetched = fetched;
        return fetched == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) override
    {
        std::lock_guard lock(m_mutex);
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
        RETURN_IF_FAILED(SnapshotEnumerator::create(clone, m_items, m_position));
        return clone->QueryInterface(ppEnum);
    }

private:
    std::mutex m_mutex;
    const std::vector<Item> m_items;
    std::size_t m_position;
};

void copyConnection(const std::pair<DWORD, ComPtr<IUnknown>>& connection, CONNECTDATA& out)
{
    out.dwCookie = connection.first;
    out.pUnk = connection.second.get();
    connection.second->AddRef();
}

void copyPoint(const ComPtr<IConnectionPoint>& point, IConnectionPoint*& out)
{
    point.copyTo(&out);
}

// A snapshot of connections; holds a reference to each sink.
using ConnectionEnumerator =
    SnapshotEnumerator<IEnumConnections, std::pair<DWORD, ComPtr<IUnknown>>, CONNECTDATA, copyConnection>;
// A container's points; each point held keeps the container alive.
using PointEnumerator =
    SnapshotEnumerator<IEnumConnectionPoints, ComPtr<IConnectionPoint>, IConnectionPoint*, copyPoint>;

} // namespace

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
    m_container.AddRef();
    return S_OK;
}

HRESULT ConnectionPoint::Advise(IUnknown* pUnkSink, DWORD* pdwCookie)
{
    if (!pdwCookie) return E_POINTER;
    *pdwCookie = 0;
    if (!pUnkSink) return E_POINTER;
    ComPtr<IUnknown> sink;
    if (FAILED(pUnkSink->QueryInterface(m_iid, sink.putVoid())) || !sink) return CONNECT_E_CANNOTCONNECT;
    // A sink subscribed from a single-threaded apartment is called on its own thread, whichever thread fires:
    // keep the pointer marshalled for that apartment (the sink itself when the subscriber is free-threaded).
    ComPtr<IUnknown> marshalled;
    if (SUCCEEDED(marshalInterface(m_iid, sink.get(), marshalled.putVoid())) ||
        SUCCEEDED(marshalInterface(IID_IDispatch, sink.get(), marshalled.putVoid())))
        sink = std::move(marshalled);
    std::lock_guard lock(m_mutex);
    if (m_nextCookie == 0) // every cookie has been handed out once
        return CONNECT_E_ADVISELIMIT;
    const DWORD cookie = m_nextCookie++;
    m_connections.push_back({cookie, std::move(sink)});
    *pdwCookie = cookie;
    return S_OK;
}

HRESULT ConnectionPoint::Unadvise(DWORD dwCookie)
{
    ComPtr<IUnknown> released; // released after the lock: the sink's Release may call back into the point
    {
        std::lock_guard lock(m_mutex);
        const auto it = std::find_if(m_connections.begin(), m_connections.end(),
                                     [&](const Connection& c) { return c.cookie == dwCookie; });
        if (dwCookie == 0 || it == m_connections.end()) return CONNECT_E_NOCONNECTION;
        released = std::move(it->sink);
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

std::vector<std::pair<DWORD, ComPtr<IUnknown>>> ConnectionPoint::connections() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::pair<DWORD, ComPtr<IUnknown>>> result;
    result.reserve(m_connections.size());
    for (const Connection& c : m_connections)
        result.emplace_back(c.cookie, c.sink);
    return result;
}

std::vector<ComPtr<IUnknown>> ConnectionPoint::sinks() const
{
    std::lock_guard lock(m_mutex);
    std::vector<ComPtr<IUnknown>> result;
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
    for (const ComPtr<IUnknown>& sink : sinks()) {
        // The sink was asked for the point's interface, a dispatch interface: its pointer is an IDispatch.
        auto* dispatch = static_cast<IDispatch*>(static_cast<void*>(sink.get()));
        const HRESULT hr = dispatchInvoke(dispatch, dispid, DISPATCH_METHOD, args);
        if (FAILED(hr) && SUCCEEDED(first)) first = hr;
    }
    return first;
}

void ConnectionPoint::unadviseAll()
{
    std::vector<Connection> released;
    {
        std::lock_guard lock(m_mutex);
        released.swap(m_connections);
    }
}

// ---- ConnectionPointContainer
// -------------------------------------------------------------------------------

ConnectionPointContainer::ConnectionPointContainer() = default;
ConnectionPointContainer::~ConnectionPointContainer() = default;

ConnectionPoint* ConnectionPointContainer::connectionPoint(REFIID iid) const
{
    for (const auto& point : m_points) {
        if (point->iid() == iid) return point.get();
    }
    return nullptr;
}

HRESULT ConnectionPointContainer::EnumConnectionPoints(IEnumConnectionPoints** ppEnum)
{
    if (!ppEnum) return E_POINTER;
    *ppEnum = nullptr;
    std::vector<ComPtr<IConnectionPoint>> items;
    for (const auto& point : m_points)
        items.emplace_back(point.get());
    ComPtr<PointEnumerator> enumerator;
    RETURN_IF_FAILED(PointEnumerator::create(enumerator, std::move(items)));
    return enumerator->QueryInterface(ppEnum);
}

HRESULT ConnectionPointContainer::FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP)
{
    if (!ppCP) return E_POINTER;
    *ppCP = nullptr;
    ConnectionPoint* point = connectionPoint(riid);
    if (!point) return CONNECT_E_NOCONNECTION;
    point->AddRef();
    *ppCP = point;
    return S_OK;
}

} // namespace platform
