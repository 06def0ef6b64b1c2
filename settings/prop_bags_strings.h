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

// Makes the library's table the module's own (once; any thread).
void InitPropBagsStrings();

// A string of the library's table.
QString PropBagsString(UINT id);

// A message of the table, a line break and the system's text of a Win32 error (without its own line end).
QString PropBagsSystemMessage(UINT id, LONG error);
