// The string table of the FTP library VykFtp (its own texts; a language library may replace them).
#pragma once

#include "platform/base/types.h"

#include <QString>

// The listing parser's error description.
inline constexpr UINT IDS_FTPPARSER_PARSE_ERROR = 2000;

// Sets the module's own table (once).
void InitFtpStrings();
// A string of the table, through the module's resource instance (the language library when loaded).
QString FtpString(UINT id);
