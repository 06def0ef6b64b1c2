// The disk audio source's codes: its failures are the shared message ids (interfaces/vyk_error_codes.h) or
// the ids below under FACILITY_VYK_OPEN_FROM_DISK; the file set and the reader return their plain codes (the
// store model's, the converters', the shared ids and VYK_PATH_NOT_FOUND) as `long`.
#pragma once

#include "interfaces/vyk_error_codes.h"
#include "platform/base/win_error.h"

// The store folder does not exist.
inline constexpr long VYK_PATH_NOT_FOUND = ERROR_PATH_NOT_FOUND;

// Ids of the component's own texts.
inline constexpr UINT IDS_MONITORING_UNAVAILABLE = 40961; // directory monitoring cannot be enabled
inline constexpr UINT IDS_CANNOT_MONITOR_CDS = 40963;     // folders on CDs are not monitored
inline constexpr UINT IDS_FORMAT_DOES_NOT_PLAY = 40964;   // a wave file opened by its path cannot be decoded

// The component's code of a message id.
constexpr HRESULT DiskSourceCode(unsigned id)
{
    return MakeVykError(FACILITY_VYK_OPEN_FROM_DISK, id);
}
