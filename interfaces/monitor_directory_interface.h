// IMonitorDirectory, the directory monitor's dual interface, and _IMonitorDirectoryEvents, the events it
// fires on its worker thread; with their identifiers, dispids and descriptions.
#pragma once

#include "platform/com/face.h"

inline constexpr CLSID CLSID_MonitorDirectory = makeGuid("C9DEB32E-961A-11D2-A3F2-00104B116793");
inline constexpr GUID LIBID_VykMonitorLib = makeGuid("C9DEB31F-961A-11D2-A3F2-00104B116793");

inline constexpr DISPID DISPID_MONITOR_DIRECTORY = 1;
inline constexpr DISPID DISPID_MONITOR_FLAGS = 2;
inline constexpr DISPID DISPID_MONITOR_DEEP = 3;
inline constexpr DISPID DISPID_MONITOR_START = 4;
inline constexpr DISPID DISPID_MONITOR_STOP = 5;
inline constexpr DISPID DISPID_MONITOR_ISMONITORING = 6;
inline constexpr DISPID DISPID_MONITOR_POLLINGINTERVAL = 7;

inline constexpr DISPID DISPID_MONITOR_DIRECTORYCONTENTSCHANGED = 1;
inline constexpr DISPID DISPID_MONITOR_MONITORINGSTARTED = 2;
inline constexpr DISPID DISPID_MONITOR_MONITORINGSTOPPED = 3;
inline constexpr DISPID DISPID_MONITOR_MONITORINGERROR = 4;

// Tells its clients when the contents of a folder may have changed: by the system's change notification for
// the folder (optionally with its subtree), or by plain ticks at a fixed interval.
#define VYK_MEMBERS_IMonitorDirectory(X)                                                                     \
    X(GET, Directory, DISPID_MONITOR_DIRECTORY, VT_BSTR, HRESULT(QString* pVal))                             \
    X(PUT, Directory, DISPID_MONITOR_DIRECTORY, VT_BSTR, HRESULT(const QString& newVal))                     \
    X(GET, Flags, DISPID_MONITOR_FLAGS, VT_I4, HRESULT(LONG* pVal))                                          \
    X(PUT, Flags, DISPID_MONITOR_FLAGS, VT_I4, HRESULT(LONG newVal))                                         \
    X(GET, Deep, DISPID_MONITOR_DEEP, VT_I4, HRESULT(LONG* pVal))                                            \
    X(PUT, Deep, DISPID_MONITOR_DEEP, VT_I4, HRESULT(LONG newVal))                                           \
    X(METHOD, Start, DISPID_MONITOR_START, VT_EMPTY, HRESULT())                                              \
    X(METHOD, Stop, DISPID_MONITOR_STOP, VT_EMPTY, HRESULT())                                                \
    X(METHOD, IsMonitoring, DISPID_MONITOR_ISMONITORING, VT_I4, HRESULT(LONG* pVal))                         \
    /* In seconds, 0 to 60; 0 selects the change notification. */                                            \
    X(GET, PollingInterval, DISPID_MONITOR_POLLINGINTERVAL, VT_I4, HRESULT(LONG* pVal))                      \
    X(PUT, PollingInterval, DISPID_MONITOR_POLLINGINTERVAL, VT_I4, HRESULT(LONG newVal))
struct IMonitorDirectory : IDispatch {
    VYK_DECLARE_IID("C9DEB32D-961A-11D2-A3F2-00104B116793")
    using BaseInterface = IDispatch;
    VYK_FACE(IMonitorDirectory)
};

// The source interface (a dispinterface): sinks are IDispatch and receive Invoke calls only; a sink class has
// the handlers of these names.
#define VYK_MEMBERS__IMonitorDirectoryEvents(X)                                                              \
    X(METHOD, DirectoryContentsChanged, DISPID_MONITOR_DIRECTORYCONTENTSCHANGED, VT_EMPTY,                   \
      HRESULT(const QString& strDirectory, LONG nFlags), VT_BSTR, VT_I4)                                     \
    X(METHOD, MonitoringStarted, DISPID_MONITOR_MONITORINGSTARTED, VT_EMPTY,                                 \
      HRESULT(const QString& strDirectory, LONG nFlags), VT_BSTR, VT_I4)                                     \
    X(METHOD, MonitoringStopped, DISPID_MONITOR_MONITORINGSTOPPED, VT_EMPTY,                                 \
      HRESULT(const QString& strDirectory, LONG nFlags), VT_BSTR, VT_I4)                                     \
    X(METHOD, MonitoringError, DISPID_MONITOR_MONITORINGERROR, VT_EMPTY,                                     \
      HRESULT(const QString& Error, LONG ErrorCode), VT_BSTR, VT_I4)
struct _IMonitorDirectoryEvents : IDispatch {
    VYK_DECLARE_IID("C9DEB32F-961A-11D2-A3F2-00104B116793")
    using BaseInterface = IDispatch;
    VYK_EVENTS(_IMonitorDirectoryEvents)
};

inline constexpr IID IID_IMonitorDirectory = IMonitorDirectory::iid;
inline constexpr IID DIID__IMonitorDirectoryEvents = _IMonitorDirectoryEvents::iid;

// ---- member tables, for the class that implements the interface or handles its events

template <class Owner> const platform::DispatchTable& MonitorDirectoryDispatchTable()
{
    return platform::faceTable<IMonitorDirectory, Owner>();
}
template <class Owner> const platform::DispatchTable& MonitorDirectoryEventsDispatchTable()
{
    return platform::faceTable<_IMonitorDirectoryEvents, Owner>();
}
