// The disk browser's string table (its own texts; the shared texts come after them) and its codes.
#pragma once

#include "interfaces/vyk_error_codes.h"
#include "platform/base/win_error.h"

#include <QString>

inline constexpr UINT IDS_DISK_BROWSER_TITLE = 102; // "Open From Disk"
inline constexpr UINT IDS_DISK_BROWSER_HELP = 103;  // "Playback.hlp"
inline constexpr UINT IDS_WAVE_FILES = 105;         // "Wave Files"
inline constexpr UINT IDS_ALL_FILES = 106;          // "All Files"
inline constexpr UINT IDS_OPEN_OTHER_AUDIO = 107;   // the file prompt's title
inline constexpr UINT IDS_SHORTCUT_PROBLEM = 108;   // a shortcut that vanished since it was listed
inline constexpr UINT IDS_FOLDER_NOT_FOUND = 109;   // a typed path that is no folder ("%1": the text typed)

// The page's codes share the audio manager's facility.
constexpr HRESULT DiskBrowserCode(unsigned id)
{
    return MakeVykError(FACILITY_VYK_AUDIO_MANAGER, id);
}
inline constexpr HRESULT DISKBROWSER_E_NO_AUDIO = DiskBrowserCode(VYK_NO_AUDIO);
inline constexpr HRESULT DISKBROWSER_E_NO_PARAMETER = DiskBrowserCode(VYK_NO_PARAMETER);
inline constexpr HRESULT DISKBROWSER_E_UNSUPPORTED_PROTOCOL = DiskBrowserCode(VYK_UNSUPPORTED_PROTOCOL);
inline constexpr HRESULT DISKBROWSER_E_FILE_NOT_FOUND = DiskBrowserCode(ERROR_FILE_NOT_FOUND);
inline constexpr HRESULT DISKBROWSER_E_PATH_NOT_FOUND = DiskBrowserCode(ERROR_PATH_NOT_FOUND);

// Makes the library's table the module's own (once; any thread).
void InitDiskBrowserStrings();
// A string of the library (through its resource instance: the language library's when one is loaded).
QString DiskBrowserString(UINT id);
