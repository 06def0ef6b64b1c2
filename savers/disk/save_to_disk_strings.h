// The string table of VykSaveToDisk: the saver's own messages by id and the texts it holds for the codes of
// the store file writer and of the system (below 0x10000), which it raises as 0xE01A0000 | code. The shared
// texts (the suite's failure messages and the multimedia file codes 257-272) follow the table; a loaded
// "Language-VykSaveToDisk.so" replaces both (through the module's resource instance).
#pragma once

#include "platform/base/types.h"
#include "platform/com/hresult.h"

#include <QString>
#include <QStringList>

// Ids of the saver's own messages (beside the shared ones of interfaces/vyk_error_codes.h).
inline constexpr WORD VYK_SAVE_TIME_CONFLICT = 40001;  // "... beginning at: %s. ..." (0xE01A6078)
inline constexpr WORD VYK_SAVE_NO_ROOM = 40104;        // "You wish to save %s  but ..." (0xE01A0070)
inline constexpr WORD VYK_SAVE_FOLDER_PROBLEM = 40109; // the destination folder cannot be used
inline constexpr WORD VYK_SAVE_AUTORUN_FAILED = 40963; // 0xE01AA003
inline constexpr WORD VYK_SAVE_SIZE_GB = 10001;        // "%0.1f GB"
inline constexpr WORD VYK_SAVE_SIZE_MB = 10002;        // "%0.1f MB"
inline constexpr WORD VYK_SAVE_DISK_FULL_ID = 0x70;    // ERROR_HANDLE_DISK_FULL, raised with 40104
inline constexpr WORD VYK_SAVE_NO_THREAD_ID = 0xA4;    // ERROR_MAX_THRDS_REACHED

// Ids of the property page's and its dialogs' texts.
inline constexpr WORD VYK_SAVE_PAGE_TITLE = 10003;     // "Save To Disk"
inline constexpr WORD VYK_NEW_FOLDER_TIP = 106;        // the new-folder button's tool tip
inline constexpr WORD VYK_FOLDER_ILLEGAL_CHAR = 40106; // "The character "%c" is not legal for the folder ..."
inline constexpr WORD VYK_SAVE_AS_ILLEGAL_CHAR = 40107; // "... for the Save As location name. ..."
inline constexpr WORD VYK_SHORTCUT_FAILED = 40108;      // the shortcut could not be written
inline constexpr WORD VYK_SAVE_DONE = 40110;            // "The range is saved."
inline constexpr WORD VYK_SHORTCUT_DONE = 40111;        // "The shortcut is saved."
inline constexpr WORD VYK_SHORTCUT_EXISTS = 40112;      // "... a shortcut of the same range start: %s ..."
inline constexpr WORD VYK_SAVE_REINSTALL = 40961;       // no saver took the destination (0xE01AA001)
inline constexpr WORD VYK_FOLDER_NOT_CREATED = 40962;   // 0xE01AA002

// Makes the saver's table the module's own (once; any thread).
void InitSaveToDiskStrings();
// A string of the table (the language library's when one is loaded); "" when there is none.
QString SaveToDiskString(UINT id);
// A string with each "%s" replaced by the next argument in turn.
QString SaveToDiskString(UINT id, const QStringList& args);

// A string with its "%c" replaced by the character.
QString SaveToDiskCharString(UINT id, QChar character);

// The saver's code of a writer or system code: 0xE01A0000 | code.
HRESULT SaveToDiskError(LONG code);
// The text for a failure of the saver: the string of its low 16 bits, else for a system code the system's
// text; "" when it has none (or the failure is not of the saver's facility).
QString SaveToDiskErrorText(HRESULT error);
// A size as the free-space message shows it: GB with one decimal, or MB below one GB.
QString SaveToDiskSizeText(ULONGLONG bytes);
// The help file of the saver's failures.
QString SaveToDiskHelpFile();
