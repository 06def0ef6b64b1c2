// The Win32 error numbers that the platform stand-ins return and the components pass on.
#pragma once

#include "platform/base/types.h"

// Zero is the only success value. Activation compares a registry open result against it and turns
// any other number into "class not registered".
inline constexpr LONG ERROR_SUCCESS = 0;
inline constexpr LONG ERROR_INVALID_FUNCTION = 1;
inline constexpr LONG ERROR_FILE_NOT_FOUND = 2;
inline constexpr LONG ERROR_PATH_NOT_FOUND = 3;
inline constexpr LONG ERROR_TOO_MANY_OPEN_FILES = 4;
inline constexpr LONG ERROR_ACCESS_DENIED = 5;
inline constexpr LONG ERROR_INVALID_HANDLE = 6;
// Distinct from ERROR_OUTOFMEMORY (14); the two numbers are not interchangeable when a caller
// tests for one of them.
inline constexpr LONG ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr LONG ERROR_INVALID_DATA = 13;
inline constexpr LONG ERROR_OUTOFMEMORY = 14;
inline constexpr LONG ERROR_NOT_READY = 21;
inline constexpr LONG ERROR_WRITE_FAULT = 29;
inline constexpr LONG ERROR_READ_FAULT = 30;
inline constexpr LONG ERROR_SHARING_VIOLATION = 32;
inline constexpr LONG ERROR_LOCK_VIOLATION = 33;
inline constexpr LONG ERROR_HANDLE_EOF = 38;
// Returned as a number like any other, so a caller tells an unsupported request apart from a
// failed one only by comparing against this value.
inline constexpr LONG ERROR_NOT_SUPPORTED = 50;
inline constexpr LONG ERROR_FILE_EXISTS = 80;
inline constexpr LONG ERROR_INVALID_PARAMETER = 87;
inline constexpr LONG ERROR_BROKEN_PIPE = 109;
inline constexpr LONG ERROR_DISK_FULL = 112;
inline constexpr LONG ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr LONG ERROR_INVALID_NAME = 123;
inline constexpr LONG ERROR_MOD_NOT_FOUND = 126;
inline constexpr LONG ERROR_PROC_NOT_FOUND = 127;
inline constexpr LONG ERROR_DIR_NOT_EMPTY = 145;
inline constexpr LONG ERROR_MAX_THRDS_REACHED = 164;
inline constexpr LONG ERROR_BUSY = 170;
inline constexpr LONG ERROR_ALREADY_EXISTS = 183;
inline constexpr LONG ERROR_FILENAME_EXCED_RANGE = 206;
// Separate from ERROR_INSUFFICIENT_BUFFER (122), so code that checks for a short buffer must name
// the one it expects.
inline constexpr LONG ERROR_MORE_DATA = 234;
inline constexpr LONG ERROR_WAIT_TIMEOUT = 258;
// By Win32 convention this ends an enumeration rather than reporting a failure, so loops stop on
// it instead of treating it as an error.
inline constexpr LONG ERROR_NO_MORE_ITEMS = 259;
inline constexpr LONG ERROR_DIRECTORY = 267;
inline constexpr LONG ERROR_NOT_OWNER = 288;
inline constexpr LONG ERROR_TOO_MANY_POSTS = 298;
inline constexpr LONG ERROR_INVALID_FLAGS = 1004;
inline constexpr LONG ERROR_BADDB = 1009;
inline constexpr LONG ERROR_BADKEY = 1010;
inline constexpr LONG ERROR_CANTOPEN = 1011;
inline constexpr LONG ERROR_CANTREAD = 1012;
inline constexpr LONG ERROR_CANTWRITE = 1013;
inline constexpr LONG ERROR_REGISTRY_CORRUPT = 1015;
inline constexpr LONG ERROR_KEY_DELETED = 1018;
// Listed out of numeric order; the order of these constants carries no meaning, only their values
// do.
inline constexpr LONG ERROR_INVALID_THREAD_ID = 1444;
inline constexpr LONG ERROR_CANCELLED = 1223;
// Not the same as ERROR_WAIT_TIMEOUT (258); both exist, and a caller must compare against the one
// the returning call uses.
inline constexpr LONG ERROR_TIMEOUT = 1460;

namespace platform {

// The calling thread's last error, as GetLastError/SetLastError keep it.
DWORD lastError();
// Takes a DWORD while the constants above are LONG; all of them are non-negative, so passing one
// converts without a change of value.
void setLastError(DWORD error);

// The Win32 error number closest to a POSIX errno value.
LONG win32ErrorFromErrno(int err);

} // namespace platform
