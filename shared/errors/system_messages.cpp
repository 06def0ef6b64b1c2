/*
 * Gives the platform's wording for Win32 error numbers and for whole HRESULTs from two compiled-in
 * tables, each sorted by code and checked for that order at compile time. A lookup binary-searches
 * one table and turns a hit into UTF-8 text with a trailing line break, and a miss into an empty
 * string. SystemMessageForResult sends a Win32 error wrapped as an HRESULT to
 * SystemMessageForError, gives nothing for success codes other than S_OK, and looks every other
 * code up whole.
 */
#include "shared/errors/system_messages.h"

#include <algorithm>
#include <iterator>

namespace {

// One table row: a code and its system wording in UTF-8, without the line break that withLineBreak
// adds.
struct Message {
    // A Win32 number in kErrors, or an HRESULT's bits read as unsigned in kResults, so 0x80004005
    // sorts after 0x00000000.
    DWORD code;
    const char* text;
};

// Win32 error numbers, in order.
constexpr Message kErrors[] = {
    {0, "The operation completed successfully."},
    {1, "Incorrect function."},
    {2, "The system cannot find the file specified."},
    {3, "The system cannot find the path specified."},
    {4, "The system cannot open the file."},
    {5, "Access is denied."},
    {6, "The handle is invalid."},
    {8, "Not enough memory resources are available to process this command."},
    {13, "The data is invalid."},
    {14, "Not enough memory resources are available to complete this operation."},
    {15, "The system cannot find the drive specified."},
    {21, "The device is not ready."},
    {29, "The system cannot write to the specified device."},
    {30, "The system cannot read from the specified device."},
    {32, "The process cannot access the file because it is being used by another process."},
    {33, "The process cannot access the file because another process has locked a portion of the file."},
    {38, "Reached the end of the file."},
    {50, "The request is not supported."},
    {53, "The network path was not found."},
    {67, "The network name cannot be found."},
    {80, "The file exists."},
    {82, "The directory or file cannot be created."},
    {87, "The parameter is incorrect."},
    {109, "The pipe has been ended."},
    {111, "The file name is too long."},
    {112, "There is not enough space on the disk."},
    {122, "The data area passed to a system call is too small."},
    {123, "The file name, directory name, or volume label syntax is incorrect."},
    {126, "The specified module could not be found."},
    {127, "The specified procedure could not be found."},
    {145, "The directory is not empty."},
    {164, "No more threads can be created in the system."},
    {170, "The requested resource is in use."},
    {183, "Cannot create a file when that file already exists."},
    {206, "The file name or extension is too long."},
    {222, "The file type being saved or retrieved has been blocked."},
    {223, "The file size exceeds the limit allowed and cannot be saved."},
    {234, "More data is available."},
    {258, "The wait operation timed out."},
    {259, "No more data is available."},
    {267, "The directory name is invalid."},
    {288, "Attempt to release mutex not owned by caller."},
    {1004, "Invalid flags."},
    {1009, "The configuration registry database is corrupt."},
    {1010, "The configuration registry key is invalid."},
    {1011, "The configuration registry key could not be opened."},
    {1012, "The configuration registry key could not be read."},
    {1013, "The configuration registry key could not be written."},
    {1015, "The registry is corrupted."},
    {1018, "Illegal operation attempted on a registry key that has been marked for deletion."},
    {1223, "The operation was canceled by the user."},
    {1444, "The thread identifier is invalid."},
    {1460, "This operation returned because the timeout period expired."},
    {1722, "The remote server is unavailable."},
    {1726, "The remote procedure call failed."},
    {10004, "A blocking operation was interrupted."},
    {10013, "An attempt was made to access a socket in a way forbidden by its access permissions."},
    {10014,
     "The system detected an invalid pointer address in attempting to use a pointer argument in a call."},
    {10022, "An invalid argument was supplied."},
    {10024, "Too many open sockets."},
    {10035, "A non-blocking socket operation could not be completed immediately."},
    {10036, "A blocking operation is currently executing."},
    {10037, "An operation was attempted on a non-blocking socket that already had an operation in progress."},
    {10038, "An operation was attempted on something that is not a socket."},
    {10040,
     "A message sent on a datagram socket was larger than the internal message buffer or some other network "
     "limit, or the buffer used to receive a datagram into was smaller than the datagram itself."},
    {10045, "The attempted operation is not supported for the type of object referenced."},
    {10047, "An address incompatible with the requested protocol was used."},
    {10048, "Only one usage of each socket address is normally permitted."},
    {10049, "The requested address is not valid in its context."},
    {10050, "A socket operation encountered a dead network."},
    {10051, "A socket operation was attempted to an unreachable network."},
    {10052, "The connection has been broken due to keep-alive activity detecting a failure."},
    {10053, "An established connection was aborted by the software in your host machine."},
    {10054, "An existing connection was forcibly closed by the remote host."},
    {10055, "A socket operation could not be performed because the system lacked sufficient buffer space."},
    {10056, "A connect request was made on an already connected socket."},
    {10057, "A request to send or receive data was disallowed because the socket is not connected."},
    {10058,
     "A request to send or receive data was disallowed because the socket had already been shut down."},
    {10060,
     "A connection attempt failed because the connected party did not properly respond after a period of "
     "time."},
    {10061, "No connection could be made because the target machine actively refused it."},
    {10063, "Name too long."},
    {10064, "A socket operation failed because the destination host was down."},
    {10065, "A socket operation was attempted to an unreachable host."},
    {10093, "The network subsystem has not been started."},
    {11001, "No such host is known."},
    {11002, "This is usually a temporary error during host name resolution."},
    {11003, "A non-recoverable error occurred during a database lookup."},
    {11004, "The requested name is valid, but no data of the requested type was found."},
};

// HRESULTs of other facilities, in order of their unsigned value.
constexpr Message kResults[] = {
    {0x00000000, "The operation completed successfully."},
    {0x8000000A, "The data necessary to complete this operation is not yet available."},
    {0x80004001, "Not implemented."},
    {0x80004002, "No such interface supported."},
    {0x80004003, "Invalid pointer."},
    {0x80004004, "Operation aborted."},
    {0x80004005, "Unspecified error."},
    {0x8000FFFF, "Catastrophic failure."},
    {0x80010105, "The server threw an exception."},
    {0x80010106, "Cannot change thread mode after it is set."},
    {0x80010108, "The object invoked has disconnected from its clients."},
    {0x8001010D,
     "An outgoing call cannot be made since the application is dispatching an input-synchronous call."},
    {0x8001010E, "The application called an interface that was marshalled for a different thread."},
    {0x80020003, "Member not found."},
    {0x80020004, "Parameter not found."},
    {0x80020005, "Type mismatch."},
    {0x80020006, "Unknown name."},
    {0x80020008, "Bad variable type."},
    {0x80020009, "Exception occurred."},
    {0x8002000A, "Out of present range."},
    {0x8002000B, "Invalid index."},
    {0x8002000E, "Invalid number of parameters."},
    {0x8002000F, "Parameter not optional."},
    {0x80040110, "Class does not support aggregation (or class object is remote)."},
    {0x80040111, "ClassFactory cannot supply requested class."},
    {0x80040150, "Could not read key from registry."},
    {0x80040151, "Could not write key to registry."},
    {0x80040154, "Class not registered."},
    {0x80040155, "Interface not registered."},
    {0x80040160, "The category does not exist."},
    {0x800401F0, "CoInitialize has not been called."},
    {0x800401F1, "CoInitialize has already been called."},
    {0x800401F3, "Invalid class string."},
    {0x800401F8, "The library for this class could not be found."},
    {0x800401F9, "The library for this class is damaged."},
    {0x800401FD, "Object is not connected to server."},
    {0x80040200, "The connection does not exist."},
    {0x80040201, "The limit of connections has been reached."},
    {0x80040202, "The connection cannot be made."},
    {0x80080005, "Server execution failed."},
};

// True only when the codes rise strictly, so a repeated code fails as well as a misordered one;
// with zero or one row the loop never runs and the answer is true.
constexpr bool isSorted(const Message* begin, const Message* end)
{
    for (const Message* m = begin; m + 1 < end; ++m)
        if (m->code >= (m + 1)->code) return false;
    return true;
}
// find's binary search needs this order, so a row added out of place, or a code given twice, stops
// the build here instead of making lookups miss.
static_assert(isSorted(std::begin(kErrors), std::end(kErrors)));
// kResults is ordered by unsigned value, so the 0x8... codes follow the 0x00000000 row and
// 0x8000000A comes before 0x80004001.
static_assert(isSorted(std::begin(kResults), std::end(kResults)));

// Binary search of one sorted table; returns the row's text, or nullptr when no row has exactly
// this code.
const char* find(const Message* begin, const Message* end, DWORD code)
{
    // lower_bound lands on the first row not below code, e.g. 7 lands on the row for 8, which the
    // equality test below turns away.
    const Message* it =
        std::lower_bound(begin, end, code, [](const Message& m, DWORD c) { return m.code < c; });
    // Testing end first keeps a code above the last row, such as 20000, from reading past the
    // table.
    return it != end && it->code == code ? it->text : nullptr;
}

// Turns a row's text into what callers get: the text plus '\n', as the system's own texts end, or
// an empty QString with no line break for a miss.
QString withLineBreak(const char* text)
{
    return text ? QString::fromUtf8(text) + QLatin1Char('\n') : QString();
}

} // namespace

// A number not in kErrors, such as 7, gives an empty string; 5 gives "Access is denied." with a
// line break.
QString SystemMessageForError(DWORD error)
{
    return withLineBreak(find(std::begin(kErrors), std::end(kErrors), error));
}

// Three steps in order: a wrapped Win32 error, then the success codes, then the whole code in
// kResults.
QString SystemMessageForResult(HRESULT code)
{
    // Only an error HRESULT of the Win32 facility without the customer bit (bit 29) is unwrapped:
    // 0x80070005 has facility 7, severity 1 and bit 29 clear, so its low 16 bits, 5, go to
    // kErrors; 0xA0070005 has the bit set and falls through to the whole-code lookup, which has no
    // row for it.
    if (HRESULT_FACILITY(code) == FACILITY_WIN32 && HRESULT_SEVERITY(code) == 1 &&
        (std::uint32_t(code) & 0x20000000u) == 0)
        return SystemMessageForError(HRESULT_CODE(code));
    // Success codes besides S_OK, such as S_FALSE (1), have no text; S_OK itself goes on to its
    // own row in kResults.
    if (HRESULT_SEVERITY(code) == 0 && code != S_OK) return QString();
    // The cast keeps all 32 bits, so a failure code compares against the unsigned values kResults
    // is sorted by; 0x80004005 gives "Unspecified error." and a line break.
    return withLineBreak(find(std::begin(kResults), std::end(kResults), DWORD(code)));
}
