// The string table of VykSaveToFTP: the saver's own messages and the texts it holds for the codes it raises
// as 0xE01A0000 | code; the shared texts (the suite's failure messages, the multimedia file codes) follow the
// table; a loaded "Language-VykSaveToFTP.so" replaces both.
#pragma once

#include "platform/base/types.h"
#include "platform/com/hresult.h"

#include <QString>
#include <QStringList>

inline constexpr WORD VYK_FTP_SPOOL_FAILED = 127;          // a spool file was not written in full
inline constexpr WORD VYK_FTP_SAVE_NO_ROOM = 40104;        // "You wish to copy %s  but ..." (0xE01A0070)
inline constexpr WORD VYK_FTP_SAVE_FOLDER_PROBLEM = 40109; // spool folder, or the remote directory
inline constexpr WORD VYK_FTP_SIZE_GB = 10001;             // "%0.1f GB"
inline constexpr WORD VYK_FTP_SIZE_MB = 10002;             // "%0.1f MB"
inline constexpr WORD VYK_FTP_NAME_TAKEN = 80;             // a file of that name is on the server: "%s"
inline constexpr WORD VYK_FTP_DISK_FULL_ID = 0x70;         // ERROR_HANDLE_DISK_FULL, raised with 40104
inline constexpr WORD VYK_FTP_NO_THREAD_ID = 0xA4;         // ERROR_MAX_THRDS_REACHED

// Makes the saver's table the module's own (once; any thread).
void InitSaveToFtpStrings();
// A string of the table with each "%s" replaced by the next argument in turn; "" when there is none.
QString SaveToFtpString(UINT id, const QStringList& args = {});
// The text for a failure of the saver's facility: the string of its low 16 bits, else for a system code the
// system's text; "" when it has none (or the failure is not of the saver's facility).
QString SaveToFtpErrorText(HRESULT error);
// A size as the free-space message shows it: GB with one decimal, or MB below one GB.
QString SaveToFtpSizeText(ULONGLONG bytes);
// The help file of the saver's failures.
QString SaveToFtpHelpFile();
