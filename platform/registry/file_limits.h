// The limits of the bounded reads (readFileWithin, file_io.h) of the files others may plant or point at
// (settings, shortcut and hive files), and the errors of a read refused for the file's kind or size.
#pragma once

#include "platform/base/types.h"

#include <QtGlobal>

// Win32 errors of a read refused for the file's kind or size.
inline constexpr LONG ERROR_BAD_FILE_TYPE = 222;
inline constexpr LONG ERROR_FILE_TOO_LARGE = 223;

namespace platform {

// The most an INI file may hold: settings files hold a few KB, a shortcut a few hundred bytes.
inline constexpr qint64 kMaxIniFileBytes = 1024 * 1024;
// The most a hive file may hold (readFile's limit).
inline constexpr qint64 kMaxHiveFileBytes = 64 * 1024 * 1024;

} // namespace platform
