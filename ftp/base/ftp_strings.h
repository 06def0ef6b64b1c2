// The string table of the FTP library VykFtp (its own texts; a language library may replace them).
// Threads: any thread; the table is set once (std::call_once) and the module's resources lock their lookups.
#pragma once

#include "platform/base/types.h"

#include <QString>

// "No error.", the text of code 0.
inline constexpr UINT IDS_FTP_NO_ERROR = 0;
// The state texts: IDS_FTP_STATE_BASE + the state ("Invalid state" for the base itself).
inline constexpr UINT IDS_FTP_STATE_BASE = 1000;
// The error codes' texts have the code as their id (server replies 20000 + the reply code, the object's own
// errors 20600-20614, socket error numbers, 380).

// The listing parser's error description.
inline constexpr UINT IDS_FTPPARSER_PARSE_ERROR = 2000;

// The property pages' titles and texts.
inline constexpr UINT IDS_FTP_CONNECTIONS_PAGE_TITLE = 120;
inline constexpr UINT IDS_FTP_ACCOUNT_PAGE_TITLE = 131;
inline constexpr UINT IDS_FTP_PASSWORD_MISMATCH = 134;
inline constexpr UINT IDS_FTP_CHANGE_PASSWORD = 135;
inline constexpr UINT IDS_FTP_USER_EXISTS = 136;
inline constexpr UINT IDS_FTP_CONFIRM = 137;
inline constexpr UINT IDS_FTP_DELETE_USER = 138;
inline constexpr UINT IDS_FTP_DELETE_SITE = 139;

// Sets the module's own table (once).
void InitFtpStrings();
// A string of the table, through the module's resource instance (the language library when loaded).
QString FtpString(UINT id);
