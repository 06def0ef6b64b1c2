// The socket layer's error numbers. They are the numbers of the system the suite was written for, because
// users see them (in HRESULTs and in the FTP object's Done event) and callers test for some (10061).
// Code uses the names; the numbers are what reaches the user.
#pragma once

namespace platform::net {

inline constexpr int WSAEINTR = 10004;        // a wait cancelled (or the socket closed inside its own wait)
inline constexpr int WSAEACCES = 10013;       // EACCES
inline constexpr int WSAEFAULT = 10014;       // EFAULT
inline constexpr int WSAEINVAL = 10022;       // EINVAL; also a call in the wrong state (listen before create)
inline constexpr int WSAEMFILE = 10024;       // EMFILE, ENFILE
inline constexpr int WSAEWOULDBLOCK = 10035;  // EWOULDBLOCK, EAGAIN, EINPROGRESS
inline constexpr int WSAEINPROGRESS = 10036;  // a second waiting call of the same kind on one socket
inline constexpr int WSAEALREADY = 10037;     // EALREADY: a connect already running
inline constexpr int WSAENOTSOCK = 10038;     // ENOTSOCK, EBADF; any call on a socket that is not open
inline constexpr int WSAEMSGSIZE = 10040;     // EMSGSIZE
inline constexpr int WSAEOPNOTSUPP = 10045;   // EOPNOTSUPP
inline constexpr int WSAEAFNOSUPPORT = 10047; // EAFNOSUPPORT
inline constexpr int WSAEADDRINUSE = 10048;   // EADDRINUSE
inline constexpr int WSAEADDRNOTAVAIL = 10049; // EADDRNOTAVAIL; a local or remote address that is not dotted
inline constexpr int WSAENETDOWN = 10050;      // ENETDOWN; and the fallback for every unlisted errno
inline constexpr int WSAENETUNREACH = 10051;   // ENETUNREACH
inline constexpr int WSAENETRESET = 10052;     // ENETRESET
inline constexpr int WSAECONNABORTED = 10053;  // ECONNABORTED
inline constexpr int WSAECONNRESET = 10054;   // ECONNRESET, EPIPE; a close that ends a connect or accept wait
inline constexpr int WSAENOBUFS = 10055;      // ENOBUFS, ENOMEM
inline constexpr int WSAEISCONN = 10056;      // EISCONN
inline constexpr int WSAENOTCONN = 10057;     // ENOTCONN
inline constexpr int WSAESHUTDOWN = 10058;    // ESHUTDOWN
inline constexpr int WSAETIMEDOUT = 10060;    // ETIMEDOUT; every expired time-out countdown
inline constexpr int WSAECONNREFUSED = 10061; // ECONNREFUSED
inline constexpr int WSAENAMETOOLONG = 10063; // ENAMETOOLONG
inline constexpr int WSAEHOSTDOWN = 10064;    // EHOSTDOWN
inline constexpr int WSAEHOSTUNREACH = 10065; // EHOSTUNREACH
inline constexpr int WSANOTINITIALISED = 10093; // a socket made on a thread without an event dispatcher
inline constexpr int WSAHOST_NOT_FOUND = 11001; // EAI_NONAME
inline constexpr int WSATRY_AGAIN = 11002;      // EAI_AGAIN
inline constexpr int WSANO_RECOVERY = 11003;    // EAI_FAIL; and the fallback for every other lookup failure
inline constexpr int WSANO_DATA = 11004;        // EAI_NODATA, EAI_ADDRFAMILY: the name has no IPv4 address

// The number for a POSIX errno value (the table above); WSAENETDOWN for any other value, 0 for 0.
int socketErrorFromErrno(int err);
// The number for a getaddrinfo result (the table above; EAI_SYSTEM goes by errnoAfterLookup, EAI_MEMORY
// is WSAENOBUFS); WSANO_RECOVERY for any other failure, 0 for 0.
int socketErrorFromLookup(int eaiCode, int errnoAfterLookup);

} // namespace platform::net
