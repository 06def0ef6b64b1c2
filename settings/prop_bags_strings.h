// The string table of the VykPropBags library: the failure messages the bags record and their fixed texts.
#pragma once

#include "platform/base/types.h"

#include <QString>

inline constexpr UINT IDS_PROPBAGS_OPEN_KEY = 101;        // "Unable to create or open registry key."
inline constexpr UINT IDS_PROPBAGS_NOT_FOUND = 102;       // "Requested property could not be found."
inline constexpr UINT IDS_PROPBAGS_REG_TYPE = 103;        // "Registry type is not yet supported."
inline constexpr UINT IDS_PROPBAGS_COERCE = 104;          // "Unable to coerce value to requested type."
inline constexpr UINT IDS_PROPBAGS_VARIANT_TYPE = 105;    // "Variant type is not yet supported."
inline constexpr UINT IDS_PROPBAGS_WRITE_REGISTRY = 106;  // "Unable to write value to registry."
inline constexpr UINT IDS_PROPBAGS_WRITE_FILE = 107;      // "Unable to write data to file."
inline constexpr UINT IDS_PROPBAGS_KEY_MISSING = 108;     // "Registry key does not exist."
inline constexpr UINT IDS_PROPBAGS_DEFAULT_SECTION = 111; // the registry bag's first Section
inline constexpr UINT IDS_PROPBAGS_DEFAULT_INI = 112;     // the INI section of an empty section path
inline constexpr UINT IDS_PROPBAGS_DELETE_VALUE = 114;    // "Unable to delete value from registry."
inline constexpr UINT IDS_PROPBAGS_DELETE_KEY = 115;      // "Unable to delete registry key."
inline constexpr UINT IDS_PROPBAGS_READ_FILE = 116;       // "Unable to read data from file."
inline constexpr UINT IDS_PROPBAGS_FILE_TOO_LARGE = 117;  // the size limit of settings and shortcut files
inline constexpr UINT IDS_PROPBAGS_NOT_REGULAR = 118;     // a pipe, a device or a socket named as a file

// Makes the library's table the module's own (once; any thread).
void InitPropBagsStrings();

// A string of the library's table.
QString PropBagsString(UINT id);

// A message of the table, a line break and the system's text of a Win32 error (without its own line end).
QString PropBagsSystemMessage(UINT id, LONG error);

// Why a settings or shortcut file could not be read: IDS_PROPBAGS_READ_FILE and, on a line of its own, the
// table's text for the refusals of hostile files (too large, no regular file) or the system's text.
QString PropBagsReadFailure(LONG error);
