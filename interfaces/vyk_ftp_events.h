// The FTP object's events (_DFTPEvents): the dispinterface, the handlers a sink class implements, their
// dispids and member table. Events run on the FTP object's thread.
#pragma once

#include "platform/com/dispatch.h"

// The FTP object's events (a dispinterface: sinks receive Invoke calls only). Done ends every operation.
//
// Locks and sinks: events run on the FTP object's thread (for a client of another apartment, the host
// apartment's), inside the call that caused them or while that thread waits (a waiting high-level call runs
// them). A client must therefore not hold a lock its sink takes while it calls the object: the call waits for
// the object's thread, which waits in the sink for the lock. Copy what the sink noted under the lock, let it
// go, then call. A sink may call the object back (on its thread the call is direct), start the next operation
// inside Done, or unadvise itself.
struct _DFTPEvents : IDispatch {
    VYK_DECLARE_IID("3AB77F6B-C091-11D2-A40B-00104B116793")
    using BaseInterface = IDispatch;
};

// The handlers of an _DFTPEvents sink, for a sink class that wants them checked by the compiler.
struct FTPEventHandlers {
    virtual ~FTPEventHandlers() = default;
    // LastMethod a MethodsEnum value; ErrorCode 0 on success; ErrorString "No error." then.
    virtual HRESULT Done(LONG LastMethod, SHORT ErrorCode, const QString& ErrorString) = 0;
    virtual HRESULT Connected() = 0;
    virtual HRESULT Disconnected() = 0;
    virtual HRESULT Debug(const QString& DebugMsg) = 0;
    virtual HRESULT DirItem(const QString& Item) = 0;
    virtual HRESULT Progress(const QString& File, LONG ByteStart, LONG ByteEnd) = 0;
    virtual HRESULT StateChanged(LONG NewState, LONG OldState) = 0;
};

inline constexpr IID DIID__DFTPEvents = _DFTPEvents::iid;

inline constexpr DISPID DISPID_FTPEVENTS_DONE = 1;      // long LastMethod, short ErrorCode, BSTR ErrorString
inline constexpr DISPID DISPID_FTPEVENTS_CONNECTED = 2; //
inline constexpr DISPID DISPID_FTPEVENTS_DISCONNECTED = 3; //
inline constexpr DISPID DISPID_FTPEVENTS_DEBUG = 4;        // BSTR DebugMsg
inline constexpr DISPID DISPID_FTPEVENTS_DIRITEM = 5;      // BSTR Item
inline constexpr DISPID DISPID_FTPEVENTS_PROGRESS = 6;     // BSTR File, long ByteStart, long ByteEnd
inline constexpr DISPID DISPID_FTPEVENTS_STATECHANGED = 7; // long NewState, long OldState

// The member table of _DFTPEvents for a sink class Impl with the handlers of FTPEventHandlers.
template <class Impl> const platform::DispatchTable& DFTPEventsDispatchTable()
{
    using platform::dispatchMethod;
    using platform::DispatchParam;
    static const platform::DispatchTable table{
        dispatchMethod<&Impl::Done>("Done", DISPID_FTPEVENTS_DONE,
                                    {DispatchParam{VT_I4}, DispatchParam{VT_I2}, DispatchParam{VT_BSTR}}),
        dispatchMethod<&Impl::Connected>("Connected", DISPID_FTPEVENTS_CONNECTED),
        dispatchMethod<&Impl::Disconnected>("Disconnected", DISPID_FTPEVENTS_DISCONNECTED),
        dispatchMethod<&Impl::Debug>("Debug", DISPID_FTPEVENTS_DEBUG, {DispatchParam{VT_BSTR}}),
        dispatchMethod<&Impl::DirItem>("DirItem", DISPID_FTPEVENTS_DIRITEM, {DispatchParam{VT_BSTR}}),
        dispatchMethod<&Impl::Progress>("Progress", DISPID_FTPEVENTS_PROGRESS,
                                        {DispatchParam{VT_BSTR}, DispatchParam{VT_I4}, DispatchParam{VT_I4}}),
        dispatchMethod<&Impl::StateChanged>("StateChanged", DISPID_FTPEVENTS_STATECHANGED,
                                            {DispatchParam{VT_I4}, DispatchParam{VT_I4}}),
    };
    return table;
}
