// CDiskMonitorSink: the disk audio object's sink for the directory monitor's _IMonitorDirectoryEvents. It
// takes MonitoringStarted, DirectoryContentsChanged and MonitoringError, whatever their arguments hold, and
// hands them to its owner on the monitor's worker thread. The sink does not keep its owner alive: the owner
// detaches it before it goes.
//
// Threads and locks: m_mutex guards the owner pointer and is held while the owner handles a change, so
// Detach waits for a change in progress. The owner's handler takes no lock that the owner may hold while it
// detaches.
#pragma once

#include "interfaces/monitor_directory_interface.h"
#include "platform/com/com_object.h"
#include "platform/com/marshal.h"

#include <functional>
#include <mutex>

class CDiskMonitorSink final
    : public platform::ComObject<CDiskMonitorSink, _IMonitorDirectoryEvents, IAgileObject> {
public:
    enum class Event { Started, Changed, Failed };
    using Handler = std::function<void(Event)>;

    void Attach(Handler handler);
    void Detach();

    // IDispatch: no type information and no names; Invoke of the three events calls the handler.
    HRESULT GetTypeInfoCount(UINT* pctinfo) override;
    HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
    HRESULT GetIDsOfNames(REFIID riid, const QString* rgszNames, UINT cNames, LCID lcid,
                          DISPID* rgDispId) override;
    HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                   Variant* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override;

private:
    std::mutex m_mutex;
    Handler m_handler;
};
