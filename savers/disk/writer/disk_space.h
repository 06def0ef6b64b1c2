// The free-space query of the savers: the bytes available to the caller and the total bytes of the file
// system that holds a path (statvfs: f_bavail and f_blocks, each times f_frsize).
#pragma once

#include "platform/base/types.h"
#include "savers/disk/writer/store_file_system.h"

#include <QString>

// The Win32 code returned when an out argument is missing.
inline constexpr LONG VYK_DISK_SPACE_NO_ARGUMENT = -1;

// 0, the Win32 error of the failed query (both values 0 then), or VYK_DISK_SPACE_NO_ARGUMENT.
LONG GetDiskFreeBytes(const QString& path, ULONGLONG* freeBytes, ULONGLONG* totalBytes,
                      StoreFileSystem* fs = nullptr);
