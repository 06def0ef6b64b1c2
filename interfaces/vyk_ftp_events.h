// The FTP object's events (_DFTPEvents): the dispinterface, the handlers a sink class implements, their
// dispids and description. Events run on the FTP object's thread.
#pragma once

#include "platform/com/face.h"

inline constexpr DISPID DISPID_FTPEVENTS_DONE = 1;
inline constexpr DISPID DISPID_FTPEVENTS_CONNECTED = 2;
inline constexpr DISPID DISPID_FTPEVENTS_DISCONNECTED = 3;
inline constexpr DISPID DISPID_FTPEVENTS_DEBUG = 4;
inline constexpr DISPID DISPID_FTPEVENTS_DIRITEM = 5;
inline constexpr DISPID DISPID_FTPEVENTS_PROGRESS = 6;
inline constexpr DISPID DISPID_FTPEVENTS_STATECHANGED = 7;

// The FTP object's events (a dispinterface: sinks receive Invoke calls only; a sink class has the handlers of
// these names). Done ends every operation.
//
// Locks and sinks: events run on the FTP object's thread (for a client of another apartment, the host
// apartment's), inside the call that caused them or while that thread waits (a waiting high-level call runs
// them). A client must therefore not hold a lock its sink takes while it calls the object: the call waits for
// the object's thread, which waits in the sink for the lock. Copy what the sink noted under the lock, let it
// go, then call. A sink may call the object back (on its thread the call is direct), start the next operation
// inside Done, or unadvise itself.
#define VYK_MEMBERS__DFTPEvents(X)                                                                           \
    /* LastMethod a MethodsEnum value; ErrorCode 0 on success; ErrorString "No error." then. */              \
    X(METHOD, Done, DISPID_FTPEVENTS_DONE, VT_EMPTY,                                                         \
      HRESULT(LONG LastMethod, SHORT ErrorCode, const QString& ErrorString), VT_I4, VT_I2, VT_BSTR)          \
    X(METHOD, Connected, DISPID_FTPEVENTS_CONNECTED, VT_EMPTY, HRESULT())                                    \
    X(METHOD, Disconnected, DISPID_FTPEVENTS_DISCONNECTED, VT_EMPTY, HRESULT())                              \
    X(METHOD, Debug, DISPID_FTPEVENTS_DEBUG, VT_EMPTY, HRESULT(const QString& DebugMsg), VT_BSTR)            \
    X(METHOD, DirItem, DISPID_FTPEVENTS_DIRITEM, VT_EMPTY, HRESULT(const QString& Item), VT_BSTR)            \
    X(METHOD, Progress, DISPID_FTPEVENTS_PROGRESS, VT_EMPTY,                                                 \
      HRESULT(const QString& File, LONG ByteStart, LONG ByteEnd), VT_BSTR, VT_I4, VT_I4)                     \
    X(METHOD, StateChanged, DISPID_FTPEVENTS_STATECHANGED, VT_EMPTY, HRESULT(LONG NewState, LONG OldState),  \
      VT_I4, VT_I4)
struct _DFTPEvents : IDispatch {
    VYK_DECLARE_IID("3AB77F6B-C091-11D2-A40B-00104B116793")
    using BaseInterface = IDispatch;
    VYK_EVENTS(_DFTPEvents)
};

// The handlers of an _DFTPEvents sink, for a sink class that wants them checked by the compiler.
struct FTPEventHandlers {
    virtual ~FTPEventHandlers() = default;
    VYK_HANDLERS(_DFTPEvents)
};

inline constexpr IID DIID__DFTPEvents = _DFTPEvents::iid;

// The member table of _DFTPEvents for a sink class Owner with the handlers of FTPEventHandlers.
template <class Owner> const platform::DispatchTable& DFTPEventsDispatchTable()
{
    return platform::faceTable<_DFTPEvents, Owner>();
}
