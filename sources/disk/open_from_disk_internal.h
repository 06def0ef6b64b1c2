// Shared by the sources of COpenFromDisk: its failure codes and texts.
#pragma once

#include "platform/base/types.h"

#include <QString>

namespace open_from_disk {

constexpr HRESULT componentCode(UINT id)
{
    return HRESULT(0xE0150000u | (id & 0xFFFFu));
}

inline constexpr qsizetype kMaxLocationLength = 28;
// "Location name is not valid. It must not be longer than 28 characters."
inline constexpr UINT IDS_LOCATION_NOT_VALID = 24679;
inline constexpr DATE kOneSecond = 1.0 / 86400.0;
inline const QString kFilePrefix = QStringLiteral("file://");

} // namespace open_from_disk
