// Store file names: the location, "_", the start's numeric date text, "_", the start as a FILETIME in 16
// lower-case hexadecimal digits, and ".wav" when asked; and the checks of location names that users give.
#pragma once

#include "platform/base/types.h"
#include "platform/com/hresult.h"
#include "platform/locale/system_time.h"

#include <QString>

// Longest location in a built name, and longest location a user may give.
inline constexpr int VYK_MAX_LOCATION_LENGTH = 28;
// Longest date text in a built name.
inline constexpr int VYK_STORE_DATE_TEXT_LENGTH = 14;

// The name, or an empty text when the location is empty or blank after sanitising, or the start is 0.
QString BuildStoreName(const QString& location, const FILETIME& start, bool withExtension);
// The same for an OLE DATE, turned into a FILETIME with no time-zone conversion.
QString BuildStoreName(const QString& location, DATE start, bool withExtension);

// Index of the first character that is not an ASCII letter or digit nor one of "!$`() +,-.=[]^'{}" ("_"
// allowed unless refused); -1 when every character is valid.
int FindInvalidNameChar(const QString& text, bool refuseUnderscore);
// The text trimmed of white space at both ends, every invalid character ("_" refused) replaced by "-".
QString SanitizeStoreName(const QString& text);

// The rule for a location a user gives as a destination: S_OK with the sanitised text in *stored, or
// VYK location-name failure of the facility with *description set (the too-long text, the one naming the
// refused character, or the one refusing a leading ".", which would make hidden files).
HRESULT CheckLocationName(unsigned facility, const QString& location, QString* stored, QString* description);
