/*
 * Translates POSIX errno values and getaddrinfo results into the socket layer's numbers. Several
 * system codes fold into one number, such as EPIPE with ECONNRESET or EBADF with ENOTSOCK.
 * Anything unlisted falls back to one catch-all number per table.
 */
#include "platform/net/socket_errors.h"

#include <cerrno>
#include <netdb.h>

namespace platform::net {

int socketErrorFromErrno(int err)
{
    switch (err) {
    case 0:
        return 0;
    case EINTR:
        return WSAEINTR;
    case EACCES:
        return WSAEACCES;
    case EFAULT:
        return WSAEFAULT;
    case EINVAL:
        return WSAEINVAL;
    case EMFILE:
    case ENFILE:
        return WSAEMFILE;
    // The guard avoids a duplicate case label on systems where EWOULDBLOCK equals EAGAIN.
    // EINPROGRESS from a non-blocking connect counts as would-block too.
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EINPROGRESS:
        return WSAEWOULDBLOCK;
    case EALREADY:
        return WSAEALREADY;
    case ENOTSOCK:
    case EBADF:
        return WSAENOTSOCK;
    case EMSGSIZE:
        return WSAEMSGSIZE;
    case EOPNOTSUPP:
        return WSAEOPNOTSUPP;
    case EAFNOSUPPORT:
        return WSAEAFNOSUPPORT;
    case EADDRINUSE:
        return WSAEADDRINUSE;
    case EADDRNOTAVAIL:
        return WSAEADDRNOTAVAIL;
    case ENETDOWN:
        return WSAENETDOWN;
    case ENETUNREACH:
        return WSAENETUNREACH;
    case ENETRESET:
        return WSAENETRESET;
    case ECONNABORTED:
        return WSAECONNABORTED;
    case ECONNRESET:
    case EPIPE:
        return WSAECONNRESET;
    case ENOBUFS:
    case ENOMEM:
        return WSAENOBUFS;
    case EISCONN:
        return WSAEISCONN;
    case ENOTCONN:
        return WSAENOTCONN;
    case ESHUTDOWN:
        return WSAESHUTDOWN;
    case ETIMEDOUT:
        return WSAETIMEDOUT;
    case ECONNREFUSED:
        return WSAECONNREFUSED;
    case ENAMETOOLONG:
        return WSAENAMETOOLONG;
    case EHOSTDOWN:
        return WSAEHOSTDOWN;
    case EHOSTUNREACH:
        return WSAEHOSTUNREACH;
    default:
        return WSAENETDOWN;
    }
}

int socketErrorFromLookup(int eaiCode, int errnoAfterLookup)
{
    switch (eaiCode) {
    case 0:
        return 0;
    case EAI_NONAME:
        return WSAHOST_NOT_FOUND;
    case EAI_AGAIN:
        return WSATRY_AGAIN;
    case EAI_FAIL:
        return WSANO_RECOVERY;
    case EAI_NODATA:
    case EAI_ADDRFAMILY:
        return WSANO_DATA;
    case EAI_MEMORY:
        return WSAENOBUFS;
    case EAI_SYSTEM:
        // EAI_SYSTEM leaves the real cause in errno, so it is mapped through the errno table: with
        // ECONNREFUSED the result is WSAECONNREFUSED. An errno of 0 leaves no cause and gives
        // WSANO_RECOVERY.
        return errnoAfterLookup ? socketErrorFromErrno(errnoAfterLookup) : WSANO_RECOVERY;
    default:
        return WSANO_RECOVERY;
    }
}

} // namespace platform::net
