// The wire format of calls between processes: the messages that travel over a local-server connection, their
// encoder and their bounds-checked decoder.
//
// A frame is a 32-bit little-endian body length followed by the body; a body is one Message. Interface values
// inside Variants travel as object references (whose table they are an entry of, and the entry's id); the
// caller of encode/decode turns pointers into references and back. Nothing here touches a socket or a thread.
//
// The decoder trusts nothing: every length and count is checked against the bytes left, strings and arrays
// are bounded, nesting (arrays of Variants) is limited, and any fault makes the whole message malformed; the
// connection that sent it is then dropped.
#pragma once

#include "platform/com/dispatch.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace platform::wire {

// The largest frame body either side accepts.
inline constexpr std::uint32_t maxFrameBody = 4u << 20;
// Arrays of Variants may hold arrays of Variants this deep.
inline constexpr int maxVariantNesting = 8;
// A message holds at most this many values that each take far more memory than their bytes on the wire
// (Variants, strings, names, interface references, at any depth); numbers in arrays of numbers do not count.
// So a 4 MiB frame of empty values decodes to a few MiB, never to a hundred.
inline constexpr std::uint32_t maxValuesPerMessage = 65536;

enum class MessageKind : std::uint8_t {
    Call = 1,    // a request that expects a Reply with the same call id
    Reply = 2,   // the result of a Call
    Release = 3, // the sender drops `count` references to an entry of the receiver's table; no reply
};

enum class CallKind : std::uint8_t {
    CreateInstance = 1,  // guid: CLSID, riid: the interface; result: the object
    GetActiveObject = 2, // guid: CLSID; result: the active object
    QueryInterface = 3,  // object, riid; S_OK or the callee's failure
    GetIDsOfNames = 4,   // object, riid, lcid, names; results: one VT_I4 per name
    Invoke = 5,          // object, riid (the interface called), dispid, lcid, flags, args, named args
    Method = 6,          // object, riid (a vtable interface), method index, args; results as the stub gives
};

// Which table an object reference names, seen from the message's sender.
enum class ObjectOwner : std::uint8_t {
    Null = 0,     // a null interface pointer
    Sender = 1,   // an entry of the sender's table (the receiver gets a proxy)
    Receiver = 2, // an entry of the receiver's own table (the receiver gets its own object back)
};

struct ObjectRef {
    ObjectOwner owner = ObjectOwner::Null;
    std::uint64_t id = 0;
    friend bool operator==(const ObjectRef&, const ObjectRef&) = default;
};

// Error info as it crosses: IErrorInfo's fields.
struct ErrorInfoData {
    GUID guid;
    QString source;
    QString description;
    QString helpFile;
    DWORD helpContext = 0;
};

struct Message {
    MessageKind kind = MessageKind::Call;
    std::uint64_t callId = 0;   // Call, Reply
    std::uint64_t objectId = 0; // Call: the callee's entry (0 for CreateInstance, GetActiveObject); Release
    CallKind call = CallKind::Invoke;
    GUID guid;                              // CreateInstance, GetActiveObject: the CLSID
    IID riid;                               // the interface asked for or called
    LCID lcid = 0;                          // GetIDsOfNames, Invoke
    DISPID dispid = 0;                      // Invoke
    WORD flags = 0;                         // Invoke
    std::uint32_t method = 0;               // Method
    bool wantResult = false;                // Invoke: the caller passed a result slot
    std::vector<QString> names;             // GetIDsOfNames
    std::vector<Variant> args;              // Invoke (DISPPARAMS order), Method; Reply: the results
    std::vector<DISPID> namedArgs;          // Invoke
    HRESULT hr = S_OK;                      // Reply
    std::uint32_t argErr = 0;               // Reply of Invoke
    std::optional<EXCEPINFO> excep;         // Reply of Invoke that failed with DISP_E_EXCEPTION
    std::optional<ErrorInfoData> errorInfo; // Reply: what the callee left on its thread
    std::uint32_t releaseCount = 0;         // Release
};

// Turns an interface pointer into a reference on the sending side (E_ codes abort the encoding).
using ExportObject = std::function<HRESULT(IUnknown* object, VARTYPE vt, ObjectRef& ref)>;
// Turns a reference into a pointer on the receiving side; a failure makes the message malformed.
using ImportObject = std::function<HRESULT(const ObjectRef& ref, VARTYPE vt, ComPtr<IUnknown>& object)>;

// Encodes `message` as one frame (length and body). DISP_E_TYPEMISMATCH for a by-reference Variant,
// DISP_E_BADVARTYPE for a type that does not cross; the export's failure as it is.
HRESULT encode(const Message& message, const ExportObject& exportObject, QByteArray& frame);

// The length a frame header announces; false when it is above maxFrameBody.
bool frameBodyLength(const char* header4, std::uint32_t& length);

// Decodes one body (without its length). False when it is malformed: truncated, trailing bytes, an unknown
// kind or type, a count beyond the bytes left, nesting too deep, or an import that failed.
bool decode(const char* body, std::size_t size, const ImportObject& importObject, Message& message);

} // namespace platform::wire
