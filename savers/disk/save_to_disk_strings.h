// The texts of CSaveToDisk's failures: its own messages by id, and the texts its string table holds for the
// codes of the store file writer and of the system (below 0x10000), which it raises as 0xE01A0000 | code.
#pragma once

#include "platform/base/types.h"
#include "platform/com/hresult.h"

#include <QString>

// Ids of the saver's own messages (beside the shared ones of interfaces/vyk_error_codes.h).
inline constexpr WORD VYK_SAVE_TIME_CONFLICT = 40001;  // "... beginning at: %s. ..." (0xE01A6078)
inline constexpr WORD VYK_SAVE_NO_ROOM = 40104;        // "You wish to save %s  but ..." (0xE01A0070)
inline constexpr WORD VYK_SAVE_FOLDER_PROBLEM = 40109; // the destination folder cannot be used
inline constexpr WORD VYK_SAVE_AUTORUN_FAILED = 40963; // 0xE01AA003
inline constexpr WORD VYK_SAVE_DISK_FULL_ID = 0x70;    // ERROR_HANDLE_DISK_FULL, raised with 40104
inline constexpr WORD VYK_SAVE_NO_THREAD_ID = 0xA4;    // ERROR_MAX_THRDS_REACHED

// The saver's code of a writer or system code: 0xE01A0000 | code.
HRESULT SaveToDiskError(LONG code);
// The text for a failure of the saver: its own messages and the writer's codes; "" when it has none.
QString SaveToDiskErrorText(HRESULT error);
// The help file of the saver's failures.
QString SaveToDiskHelpFile();
