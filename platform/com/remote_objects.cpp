// The objects a connection hands out (its table of entries, by id and identity) and takes in (proxies).
#include "platform/com/remote_connection.h"

#include "platform/com/apartment.h"
#include "platform/com/apartment_internal.h"
#include "platform/com/marshal.h"
#include "platform/com/remote_proxy.h"

#include <cassert>
#include <set>

namespace platform::remote {

namespace {

// The apartment calls to `object`, handed over from this thread, must run in: none for free-threaded
// objects and proxies, else the calling thread's STA.
std::shared_ptr<Apartment> homeOf(IUnknown* object)
{
    if (isProxy(object)) return nullptr;
    IAgileObject* agile = nullptr;
    if (SUCCEEDED(object->QueryInterface(&agile)) && agile) {
        agile->Release();
        return nullptr;
    }
    auto current = Apartment::current();
    return current && current->kind() == Apartment::Kind::SingleThreaded ? current : nullptr;
}

} // namespace

ComPtr<IUnknown> Connection::queueRelease(Entry& entry)
{
    VYK_ASSERT_HELD(m_tableMutex);
    ComPtr<IUnknown> object = std::move(entry.identity);
    const auto& apartment = entry.apartment;
    if (!object || !apartment || apartment->isCurrent()) return object;
    // A queued release still runs when the apartment ends before its turn: the object would never go
    // otherwise.
    if (!apartment->postRelease(object.get())) return object;
    object.detach();
    return {};
}

void Connection::release(std::uint64_t id, std::uint32_t count)
{
    ComPtr<IUnknown> left; // released here once the lock is left
    std::lock_guard lock(m_tableMutex);
    const auto it = m_entries.find(id);
    if (it == m_entries.end()) return;
    if (it->second.refs > count) {
        it->second.refs -= count;
        return;
    }
    m_ids.erase(it->second.identity.get());
    left = queueRelease(it->second);
    m_entries.erase(it);
}

void Connection::disconnect(IUnknown* identity)
{
    std::vector<ComPtr<IUnknown>> left; // released here once the lock is left
    {
        std::lock_guard lock(m_tableMutex);
        const auto it = m_ids.find(identity);
        if (it == m_ids.end()) return;
        // The entry and, generation by generation, the entries it handed out.
        std::set<std::uint64_t> ended{it->second};
        for (bool grew = true; grew;) {
            grew = false;
            for (const auto& [id, entry] : m_entries)
                if (entry.parent && ended.contains(entry.parent) && ended.insert(id).second) grew = true;
        }
        for (std::uint64_t id : ended) {
            const auto entry = m_entries.find(id);
            m_ids.erase(entry->second.identity.get());
            left.push_back(queueRelease(entry->second));
            m_entries.erase(entry);
        }
    }
}

void Connection::releaseEntriesOf(const Apartment& apartment)
{
    assert(apartment.isCurrent() && "entries are released on their own apartment's thread");
    std::vector<Entry> gone;
    {
        std::lock_guard lock(m_tableMutex);
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            if (it->second.apartment.get() != &apartment) {
                ++it;
                continue;
            }
            m_ids.erase(it->second.identity.get());
            gone.push_back(std::move(it->second));
            it = m_entries.erase(it);
        }
    }
    gone.clear(); // here, on the apartment's thread, without the lock
}

std::size_t Connection::entryCount() const
{
    std::lock_guard lock(m_tableMutex);
    return m_entries.size();
}

HRESULT Connection::exportObject(IUnknown* object, std::uint64_t parent, wire::ObjectRef& ref)
{
    std::uint64_t id = 0;
    if (isProxyOf(object, this, &id)) {
        ref = {wire::ObjectOwner::Receiver, id};
        return S_OK;
    }
    ComPtr<IUnknown> identity;
    RETURN_IF_FAILED(object->QueryInterface(IID_IUnknown, identity.putVoid()));
    const auto home = homeOf(object);
    std::lock_guard lock(m_tableMutex);
    if (m_closed.load()) return RPC_E_DISCONNECTED;
    const auto known = m_ids.find(identity.get());
    if (known != m_ids.end()) {
        ++m_entries[known->second].refs;
        ref = {wire::ObjectOwner::Sender, known->second};
        return S_OK;
    }
    id = m_nextId++;
    m_ids[identity.get()] = id;
    // A connection that ended with its apartment takes no new objects of it.
    if (home && !home->isConnected()) return RPC_E_DISCONNECTED;
    m_entries[id] = Entry{std::move(identity), home, 1, parent};
    ref = {wire::ObjectOwner::Sender, id};
    return S_OK;
}

HRESULT Connection::importObject(const wire::ObjectRef& ref, VARTYPE vt, ComPtr<IUnknown>& object)
{
    if (ref.owner == wire::ObjectOwner::Sender) return proxyFor(ref.id, vt, object);
    ComPtr<IUnknown> identity;
    {
        std::lock_guard lock(m_tableMutex);
        const auto it = m_entries.find(ref.id);
        if (it == m_entries.end()) return RPC_E_DISCONNECTED;
        identity = it->second.identity;
    }
    if (vt != VT_DISPATCH) {
        object = std::move(identity);
        return S_OK;
    }
    // A VT_DISPATCH value holds the object's IDispatch.
    return identity->QueryInterface(IID_IDispatch, object.putVoid());
}

void Connection::sendRelease(std::uint64_t id, std::uint32_t count)
{
    wire::Message release;
    release.kind = wire::MessageKind::Release;
    release.objectId = id;
    release.releaseCount = count;
    QByteArray frame;
    if (SUCCEEDED(wire::encode(release, nullptr, frame)) && !m_closed.load()) writeFrame(frame);
}

void Connection::forgetProxy(std::uint64_t id, RemoteProxy* proxy)
{
    bool idle = false;
    {
        std::lock_guard lock(m_tableMutex);
        const auto it = m_proxies.find(id);
        if (it != m_proxies.end() && it->second == proxy) m_proxies.erase(it);
        idle = !m_activation && m_proxies.empty() && m_entries.empty();
    }
    // A client's connection that holds nothing more ends.
    if (idle) close();
}

} // namespace platform::remote
