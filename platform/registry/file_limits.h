// Bounded reads of the files others may plant or point at (settings, shortcut and hive files): opened without
// blocking (a pipe waits for a writer otherwise), regular files only, read up to a size limit.
//
// Threads: any thread.
#pragma once

#include "platform/registry/file_io.h"

// Win32 errors of a read refused for the file's kind or size.
inline constexpr LONG ERROR_BAD_FILE_TYPE = 222;
inline constexpr LONG ERROR_FILE_TOO_LARGE = 223;

namespace platform {

// The most an INI file may hold: settings files hold a few KB, a shortcut a few hundred bytes.
inline constexpr qint64 kMaxIniFileBytes = 1024 * 1024;
// The most a hive file may hold (readFile's limit).
inline constexpr qint64 kMaxHiveFileBytes = 64 * 1024 * 1024;

// readFile with a limit: a folder gives ERROR_ACCESS_DENIED, anything else that is no regular file (a pipe,
// a device, a socket) ERROR_BAD_FILE_TYPE, a file of more than maxBytes ERROR_FILE_TOO_LARGE, with at most
// maxBytes + 1 bytes read (a file may grow while it is read).
LONG readFileWithin(const QString& path, QByteArray& data, qint64 maxBytes,
                    FileSignature* signature = nullptr);

} // namespace platform
