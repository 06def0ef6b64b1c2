// The monitor's failure codes and the texts of the system errors it reports.
#pragma once

#include "interfaces/vyk_error_codes.h"

#include <QString>

// A system error of the change notification as the monitor reports it: the error as an id of
// FACILITY_VYK_MONITOR for errors below 0x10000; other values pass unchanged.
constexpr HRESULT MonitorErrorCode(DWORD error)
{
    return error != 0 && error < 0x10000 ? MakeVykError(FACILITY_VYK_MONITOR, error) : HRESULT(error);
}

// The monitor's string table: the texts of the system errors the shared texts lack.
inline constexpr UINT IDS_MONITOR_NOT_ENOUGH_QUOTA = 101; // ERROR_NOT_ENOUGH_QUOTA

// Makes the monitor's table the module's own (once; any thread).
void InitMonitorStrings();

// The text of a Win32 error number, as the system words it.
QString MonitorSystemErrorText(DWORD error);
