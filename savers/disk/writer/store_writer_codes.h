// The codes of the store file writer and of the free-space query: Win32 error numbers and the multimedia
// file codes (platform/media/mmio.h), all below 0x10000. A saver raises a code as its own error,
// 0xE01A0000 | code.
#pragma once

#include "platform/base/win_error.h"
#include "platform/media/mmio.h"

inline constexpr LONG VYK_WRITER_NO_FILE = ERROR_INVALID_HANDLE;  // Write with no file open
inline constexpr LONG VYK_WRITER_NO_MEMORY = ERROR_OUTOFMEMORY;   // no memory for the writer or the format
inline constexpr LONG VYK_WRITER_NAME_EXISTS = ERROR_FILE_EXISTS; // the destination name is taken
inline constexpr LONG VYK_WRITER_CANNOT_MAKE = 82;                // the file cannot be created
inline constexpr LONG VYK_WRITER_PATH_TOO_LONG = 111;             // a path of 260 characters or more
inline constexpr LONG VYK_WRITER_CANNOT_OPEN = LONG(MMIOERR_CANNOTOPEN);
inline constexpr LONG VYK_WRITER_CANNOT_CLOSE = LONG(MMIOERR_CANNOTCLOSE);
inline constexpr LONG VYK_WRITER_CANNOT_WRITE = LONG(MMIOERR_CANNOTWRITE);
inline constexpr LONG VYK_WRITER_CANNOT_EXPAND = LONG(MMIOERR_CANNOTEXPAND); // the disk is full
inline constexpr LONG VYK_WRITER_PATH_NOT_FOUND = LONG(MMIOERR_PATHNOTFOUND);
inline constexpr LONG VYK_WRITER_ACCESS_DENIED = LONG(MMIOERR_ACCESSDENIED);
inline constexpr LONG VYK_WRITER_TOO_MANY_FILES = LONG(MMIOERR_TOOMANYOPENFILES);

// Paths of this many characters or more are refused.
inline constexpr int VYK_WRITER_MAX_PATH = 260;

// The writer's code of a failed file-system call: what the call was doing and its errno.
enum class StoreFileStep { Open, Write, Sync, Link };
LONG StoreWriterCode(StoreFileStep step, int error);
