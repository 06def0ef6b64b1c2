// Shared by the sources of COpenFromDisk: its failure codes and texts.
#pragma once

#include "platform/base/types.h"
#include "sources/disk/disk_codes.h"

#include <QString>

namespace open_from_disk {

constexpr HRESULT componentCode(UINT id)
{
    return DiskSourceCode(id);
}

inline constexpr qsizetype kMaxLocationLength = 28;
inline const QString kFilePrefix = QStringLiteral("file://");

} // namespace open_from_disk
