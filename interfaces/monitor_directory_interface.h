// IMonitorDirectory, the directory monitor's dual interface, and _IMonitorDirectoryEvents, the events it
// fires on its worker thread; with their identifiers and dispatch member tables.
#pragma once

#include "platform/com/dispatch.h"

inline constexpr CLSID CLSID_MonitorDirectory = makeGuid("C9DEB32E-961A-11D2-A3F2-00104B116793");
inline constexpr GUID LIBID_VykMonitorLib = makeGuid("C9DEB31F-961A-11D2-A3F2-00104B116793");

// Tells its clients when the contents of a folder may have changed: by the system's change notification for
// the folder (optionally with its subtree), or by plain ticks at a fixed interval.
struct IMonitorDirectory : IDispatch {
    VYK_DECLARE_IID("C9DEB32D-961A-11D2-A3F2-00104B116793")
    using BaseInterface = IDispatch;

    virtual HRESULT get_Directory(QString* pVal) = 0;
    virtual HRESULT put_Directory(const QString& newVal) = 0;
    virtual HRESULT get_Flags(LONG* pVal) = 0;
    virtual HRESULT put_Flags(LONG newVal) = 0;
    virtual HRESULT get_Deep(LONG* pVal) = 0;
    virtual HRESULT put_Deep(LONG newVal) = 0;
    virtual HRESULT Start() = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT IsMonitoring(LONG* pVal) = 0;
    // In seconds, 0 to 60; 0 selects the change notification.
    virtual HRESULT get_PollingInterval(LONG* pVal) = 0;
    virtual HRESULT put_PollingInterval(LONG newVal) = 0;
};

// The source interface (a dispinterface): sinks are IDispatch and receive Invoke calls only.
struct _IMonitorDirectoryEvents : IDispatch {
    VYK_DECLARE_IID("C9DEB32F-961A-11D2-A3F2-00104B116793")
    using BaseInterface = IDispatch;
};

inline constexpr IID IID_IMonitorDirectory = IMonitorDirectory::iid;
inline constexpr IID DIID__IMonitorDirectoryEvents = _IMonitorDirectoryEvents::iid;

inline constexpr DISPID DISPID_MONITOR_DIRECTORY = 1;
inline constexpr DISPID DISPID_MONITOR_FLAGS = 2;
inline constexpr DISPID DISPID_MONITOR_DEEP = 3;
inline constexpr DISPID DISPID_MONITOR_START = 4;
inline constexpr DISPID DISPID_MONITOR_STOP = 5;
inline constexpr DISPID DISPID_MONITOR_ISMONITORING = 6;
inline constexpr DISPID DISPID_MONITOR_POLLINGINTERVAL = 7;

inline constexpr DISPID DISPID_MONITOR_DIRECTORYCONTENTSCHANGED = 1; // BSTR strDirectory, long nFlags
inline constexpr DISPID DISPID_MONITOR_MONITORINGSTARTED = 2;        // BSTR strDirectory, long nFlags
inline constexpr DISPID DISPID_MONITOR_MONITORINGSTOPPED = 3;        // BSTR strDirectory, long nFlags
inline constexpr DISPID DISPID_MONITOR_MONITORINGERROR = 4;          // BSTR Error, HRESULT ErrorCode

// The member table of IMonitorDirectory for an implementation class Impl (the `self` its Invoke passes).
template <class Impl> const platform::DispatchTable& MonitorDirectoryDispatchTable()
{
    using platform::dispatchGet;
    using platform::dispatchMethod;
    using platform::dispatchPut;
    static const platform::DispatchTable table{
        dispatchGet<&Impl::get_Directory>("Directory", DISPID_MONITOR_DIRECTORY, VT_BSTR),
        dispatchPut<&Impl::put_Directory>("Directory", DISPID_MONITOR_DIRECTORY, VT_BSTR),
        dispatchGet<&Impl::get_Flags>("Flags", DISPID_MONITOR_FLAGS, VT_I4),
        dispatchPut<&Impl::put_Flags>("Flags", DISPID_MONITOR_FLAGS, VT_I4),
        dispatchGet<&Impl::get_Deep>("Deep", DISPID_MONITOR_DEEP, VT_I4),
        dispatchPut<&Impl::put_Deep>("Deep", DISPID_MONITOR_DEEP, VT_I4),
        dispatchMethod<&Impl::Start>("Start", DISPID_MONITOR_START),
        dispatchMethod<&Impl::Stop>("Stop", DISPID_MONITOR_STOP),
        dispatchMethod<&Impl::IsMonitoring>("IsMonitoring", DISPID_MONITOR_ISMONITORING, {}, VT_I4),
        dispatchGet<&Impl::get_PollingInterval>("PollingInterval", DISPID_MONITOR_POLLINGINTERVAL, VT_I4),
        dispatchPut<&Impl::put_PollingInterval>("PollingInterval", DISPID_MONITOR_POLLINGINTERVAL, VT_I4),
    };
    return table;
}

// The member table of _IMonitorDirectoryEvents for a sink class Impl with the handlers
//     HRESULT DirectoryContentsChanged(const QString&, LONG), MonitoringStarted(const QString&, LONG),
//     MonitoringStopped(const QString&, LONG), MonitoringError(const QString&, LONG).
template <class Impl> const platform::DispatchTable& MonitorDirectoryEventsDispatchTable()
{
    using platform::dispatchMethod;
    using platform::DispatchParam;
    static const platform::DispatchTable table{
        dispatchMethod<&Impl::DirectoryContentsChanged>("DirectoryContentsChanged",
                                                        DISPID_MONITOR_DIRECTORYCONTENTSCHANGED,
                                                        {DispatchParam{VT_BSTR}, DispatchParam{VT_I4}}),
        dispatchMethod<&Impl::MonitoringStarted>("MonitoringStarted", DISPID_MONITOR_MONITORINGSTARTED,
                                                 {DispatchParam{VT_BSTR}, DispatchParam{VT_I4}}),
        dispatchMethod<&Impl::MonitoringStopped>("MonitoringStopped", DISPID_MONITOR_MONITORINGSTOPPED,
                                                 {DispatchParam{VT_BSTR}, DispatchParam{VT_I4}}),
        dispatchMethod<&Impl::MonitoringError>("MonitoringError", DISPID_MONITOR_MONITORINGERROR,
                                               {DispatchParam{VT_BSTR}, DispatchParam{VT_I4}}),
    };
    return table;
}
