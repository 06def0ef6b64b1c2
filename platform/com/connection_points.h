// Connection points: how an object hands out its outgoing interfaces (events) to sinks.
//
// A source object lists ConnectionPointContainer among its ComObject interfaces and adds one point per
// outgoing interface in its constructor (addConnectionPoint). A point's AddRef/Release go to the container,
// so a point lives exactly as long as its object. Cookies count up per point from 1, are never 0 and never
// reused.
//
// Threads: Advise, Unadvise and firing may run on different threads at once. A point keeps its sinks under
// its own mutex, and fire/sinks() work on a snapshot taken under it, so sinks are called with no lock held (a
// sink may Unadvise from inside its event). The container's list of points is fixed once the object is
// constructed.
//
// Sinks: for a dispatch interface (see isDispatchInterface) a point keeps a pointer any thread may call: a
// proxy when the subscriber is a single-threaded apartment. For a vtable interface it keeps the sink's own
// pointer and calls it in the subscriber's apartment (Apartment::runOn), releasing it there too.
#pragma once

#include "platform/com/apartment.h"
#include "platform/com/com_object.h"
#include "platform/com/dispatch.h"

#include <cassert>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

struct IConnectionPointContainer;

struct CONNECTDATA {
    IUnknown* pUnk = nullptr;
    DWORD dwCookie = 0;
};

struct IEnumConnections : IUnknown {
    VYK_DECLARE_IID("B196B287-BAB4-101A-B69C-00AA00341D07")

    virtual HRESULT Next(ULONG cConnections, CONNECTDATA* rgcd, ULONG* pcFetched) = 0;
    virtual HRESULT Skip(ULONG cConnections) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumConnections** ppEnum) = 0;
};

struct IConnectionPoint : IUnknown {
    VYK_DECLARE_IID("B196B286-BAB4-101A-B69C-00AA00341D07")

    virtual HRESULT GetConnectionInterface(IID* pIID) = 0;
    virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** ppCPC) = 0;
    virtual HRESULT Advise(IUnknown* pUnkSink, DWORD* pdwCookie) = 0;
    virtual HRESULT Unadvise(DWORD dwCookie) = 0;
    virtual HRESULT EnumConnections(IEnumConnections** ppEnum) = 0;
};

struct IEnumConnectionPoints : IUnknown {
    VYK_DECLARE_IID("B196B285-BAB4-101A-B69C-00AA00341D07")

    virtual HRESULT Next(ULONG cConnections, IConnectionPoint** ppCP, ULONG* pcFetched) = 0;
    virtual HRESULT Skip(ULONG cConnections) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumConnectionPoints** ppEnum) = 0;
};

struct IConnectionPointContainer : IUnknown {
    VYK_DECLARE_IID("B196B284-BAB4-101A-B69C-00AA00341D07")

    virtual HRESULT EnumConnectionPoints(IEnumConnectionPoints** ppEnum) = 0;
    virtual HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) = 0;
};

namespace platform {

// An advised sink as its point keeps it: the point's interface, and where that may be called. It gives no
// pointer to call directly: calls go through invoke() or call<Interface>(), which run them where the
// subscriber takes them.
class ConnectionSink {
public:
    // `pointer` is the sink's `iid`: its own (called in `apartment`, or on any thread when that is null), or
    // a proxy (`own` false) for a dispatch interface.
    ConnectionSink(ComPtr<IUnknown> pointer, REFIID iid, std::shared_ptr<Apartment> apartment, bool own);

    const IID& iid() const;
    // The pointer as kept, for enumeration and comparison.
    IUnknown* unknown() const;
    // Calls `dispid` with arguments in natural order; the point's interface must derive from IDispatch.
    HRESULT invoke(DISPID dispid, std::span<const Variant> args) const;
    // Runs body(Interface*) in the subscriber's apartment. Interface must be the point's interface; a sink
    // kept as a proxy is reached through invoke() only (E_NOINTERFACE).
    template <class Interface, class Body> HRESULT call(Body&& body) const
    {
        assert(Interface::iid == iid() && "a sink is called through its point's interface");
        if (Interface::iid != iid() || !isOwn()) return E_NOINTERFACE;
        // The pointer was asked of the sink for Interface::iid.
        Interface* sink = static_cast<Interface*>(unknown());
        return Apartment::runOn(apartment(), [&]() -> HRESULT { return body(sink); });
    }

private:
    struct Held;
    const std::shared_ptr<Apartment>& apartment() const;
    bool isOwn() const;

    std::shared_ptr<const Held> m_held; // copies share it; the last releases the sink in its apartment
};

// One outgoing interface of a container. Owned by its container; its reference count is the container's.
// A point with its own delivery (e.g. asynchronous events) derives from it and is added with
// addConnectionPoint<Derived>(iid, ...); overrides of Advise/Unadvise call these to keep the sink list.
class ConnectionPoint : public IConnectionPoint {
public:
    ConnectionPoint(IConnectionPointContainer& container, REFIID iid);
    virtual ~ConnectionPoint();
    ConnectionPoint(const ConnectionPoint&) = delete;
    ConnectionPoint& operator=(const ConnectionPoint&) = delete;

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT GetConnectionInterface(IID* pIID) override;
    HRESULT GetConnectionPointContainer(IConnectionPointContainer** ppCPC) override;
    // The sink must answer the point's interface (CONNECT_E_CANNOTCONNECT otherwise); the point holds that
    // interface, marshalled for a dispatch interface, with the subscriber's apartment for a vtable one.
    HRESULT Advise(IUnknown* pUnkSink, DWORD* pdwCookie) override;
    // CONNECT_E_NOCONNECTION for a cookie that is not advised.
    HRESULT Unadvise(DWORD dwCookie) override;
    HRESULT EnumConnections(IEnumConnections** ppEnum) override;

    const IID& iid() const { return m_iid; }
    IConnectionPointContainer& container() const { return m_container; }
    // The advised cookies and sinks, in the order they were advised.
    std::vector<std::pair<DWORD, ConnectionSink>> connections() const;
    // The advised sinks, in the order they were advised.
    std::vector<ConnectionSink> sinks() const;
    bool hasSinks() const;
    // Calls `dispid` on every sink with arguments in natural order; the point's interface must derive from
    // IDispatch. Returns the first failure, after calling every sink.
    HRESULT fire(DISPID dispid, std::span<const Variant> args);
    template <class... Args> HRESULT fireEvent(DISPID dispid, Args&&... args)
    {
        const Variant list[sizeof...(Args) + 1] = {Variant(std::forward<Args>(args))..., Variant()};
        return fire(dispid, std::span<const Variant>(list, sizeof...(Args)));
    }
    // Releases every sink (when the object shuts down).
    void unadviseAll();

private:
    struct Connection {
        DWORD cookie;
        ConnectionSink sink;
    };

    IConnectionPointContainer& m_container;
    const IID m_iid;
    mutable std::mutex m_mutex;
    std::vector<Connection> m_connections;
    DWORD m_nextCookie = 1;
};

// IConnectionPointContainer for a ComObject: list it among the object's interfaces.
class ConnectionPointContainer : public IConnectionPointContainer {
public:
    using InterfaceType = IConnectionPointContainer;

    HRESULT EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override;
    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override;

    // Adds the point for an outgoing interface; call from the object's constructor. Point may be a class
    // derived from ConnectionPoint, constructed from (container, iid, args...). A second point for one IID is
    // refused (the first is given back; it must be of the same class).
    template <class Point = ConnectionPoint, class... Args>
    Point& addConnectionPoint(REFIID iid, Args&&... args)
    {
        if (ConnectionPoint* existing = connectionPoint(iid)) {
            auto* same = dynamic_cast<Point*>(existing);
            assert(same && "one connection point per interface");
            return *same;
        }
        auto point = std::make_unique<Point>(*this, iid, std::forward<Args>(args)...);
        Point& added = *point;
        m_points.push_back(point.get());
        m_owned.push_back(std::move(point));
        return added;
    }
    // The point for iid, or null.
    ConnectionPoint* connectionPoint(REFIID iid) const;

protected:
    ConnectionPointContainer();
    ~ConnectionPointContainer();

    // Adds a point that the object holds as a member (it must live as long as the container); call from the
    // object's constructor. One point per interface.
    void addMemberConnectionPoint(ConnectionPoint& point);

private:
    std::vector<ConnectionPoint*> m_points;                // in the order added
    std::vector<std::unique_ptr<ConnectionPoint>> m_owned; // those made by addConnectionPoint
};

// An enumerator over a snapshot of `points` (each held keeps its container alive).
HRESULT makeConnectionPointEnumerator(std::vector<ComPtr<IConnectionPoint>> points,
                                      IEnumConnectionPoints** ppEnum);

} // namespace platform
