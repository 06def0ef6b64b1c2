// The test local server: a program that serves "VYK.TestServer" to other processes as a local server.
//
// Its object (IDispatch, members below) holds a module lock while it lives; the program ends when the last
// goes. Each start appends "started <pid> <arguments>" to the file named by VYK_TEST_SERVER_LOG. The object
// also has a connection point for ITestServerEvents and persists its Value through IPersistPropertyBag (as
// the bag's "Value").
#pragma once

#include "platform/com/dispatch.h"
#include "platform/com/guid.h"

namespace local_test_server {

// The object's dual interface (its IDispatch members below; Echo and Fail also in the vtable).
struct ITestServer : IDispatch {
    VYK_DECLARE_IID("6D2E4F11-8A3B-4C5D-9E7F-0A1B2C3D4E5F")
    using BaseInterface = IDispatch;

    virtual HRESULT Echo(const Variant& value, Variant* result) = 0;
    virtual HRESULT Fail() = 0;
};

// The object's events: member 1 (Value) with 1..count, then member 2 (End).
struct ITestServerEvents : IDispatch {
    VYK_DECLARE_IID("6D2E4F13-8A3B-4C5D-9E7F-0A1B2C3D4E5F")
    using BaseInterface = IDispatch;
};
inline constexpr DISPID DISPID_EVENT_VALUE = 1;
inline constexpr DISPID DISPID_EVENT_END = 2;

inline constexpr CLSID clsid = makeGuid("{6D2E4F10-8A3B-4C5D-9E7F-0A1B2C3D4E5F}");
inline const QString progId = QStringLiteral("VYK.TestServer");

inline constexpr DISPID DISPID_ECHO = 1;       // Echo(value): the value
inline constexpr DISPID DISPID_FAIL = 2;       // Fail(): E_ACCESSDENIED with error info "Refused here"
inline constexpr DISPID DISPID_CALLBACK = 3;   // CallBack(object, value): object's member 1 with value
inline constexpr DISPID DISPID_PID = 4;        // Pid(): the server's process id
inline constexpr DISPID DISPID_FIRE = 5;       // Fire(sink, count): a server thread calls sink's member 1
                                               // with 1..count, then member 2; returns at once
inline constexpr DISPID DISPID_ACTIVATE = 6;   // Activate(on): enters (True) or leaves the running objects
inline constexpr DISPID DISPID_DISCONNECT = 7; // Disconnect(): CoDisconnectObject on itself
inline constexpr DISPID DISPID_TOKEN = 9;      // Token(): a new object (member 1 echoes) that holds no
                                               // module lock
inline constexpr DISPID DISPID_VALUE_PROPERTY = 8; // Value: a property of any value (get and put)
inline constexpr DISPID DISPID_FIRE_EVENTS = 10;   // FireEvents(count): a delivery thread per advised sink
                                                   // sends it the events; returns at once
inline constexpr DISPID DISPID_SINK_COUNT = 11;    // SinkCount(): how many sinks are advised
inline constexpr DISPID DISPID_ANSWER_LATER = 12;  // AnswerLater(code, drop): takes its call's answer and
                                                   // returns E_UNEXPECTED; from the event loop it then
                                                   // gives `code` (a failure with the error info "Answered
                                                   // later") or, with drop, drops the answer unanswered

} // namespace local_test_server
