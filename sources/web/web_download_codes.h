// The web source's failures that the downloader raises (facility FACILITY_VYK_OPEN_FROM_WEB) and the texts of
// its own strings.
#pragma once

#include "interfaces/vyk_error_codes.h"
#include "platform/base/win_error.h"
#include "platform/net/socket_errors.h"
#include "shared/errors/language_abi.h"

#include <QString>

#include <span>

// "No audio specified.": also the listing's answer to a pattern the FTP object refuses (FtpErrUnexpected).
inline constexpr HRESULT WEB_E_NO_AUDIO = MakeVykError(FACILITY_VYK_OPEN_FROM_WEB, VYK_NO_AUDIO);
// "Specified audio files could not be found.": a listing that gives no file of the location and day.
inline constexpr HRESULT WEB_E_FILES_NOT_FOUND =
    MakeVykError(FACILITY_VYK_OPEN_FROM_WEB, VYK_FILES_NOT_FOUND);
// String 108 "Unable to download audio header.": no header within the header timeout; with the text of
// "No wave format found in file." (whose number it has) and a file's name, no file left that could bring
// one (each refused for none in its first bytes, or there whole without one).
inline constexpr HRESULT WEB_E_HEADER_TIMEOUT = MakeVykError(FACILITY_VYK_OPEN_FROM_WEB, 0x6020);
// The server refused the connection during a download.
inline constexpr HRESULT WEB_E_CONNECTION_REFUSED =
    MakeVykError(FACILITY_VYK_OPEN_FROM_WEB, platform::net::WSAECONNREFUSED);
// "The operation was canceled by the user.": the user ended the opening's wait on the server.
inline constexpr HRESULT WEB_E_CANCELLED = MakeVykError(FACILITY_VYK_OPEN_FROM_WEB, ERROR_CANCELLED);
// The code the status text of a failed local write names.
inline constexpr HRESULT WEB_E_COULD_NOT_WRITE = HRESULT(0xE0165086u);

// The web source's strings the downloader uses.
inline constexpr unsigned WEB_IDS_HEADER_TIMEOUT = 108;                // "Unable to download audio header."
inline constexpr unsigned WEB_IDS_WRITE_FAILED = 125;                  // "Download failed."
inline constexpr unsigned WEB_IDS_DOWNLOAD_FAILED = 126;               // "Download failed."
inline constexpr unsigned WEB_IDS_NO_WAVE_FORMAT = VYK_NO_WAVE_FORMAT; // a shared text

// The status message's help.
inline constexpr const char* kWebHelpFile = "FTP.HLP";
inline constexpr LONG kWebDownloadFailedHelpContext = 0x200F0;

// The strings above, for the module's string table (a language library may give them in its language).
std::span<const VykStringEntry> WebDownloadStrings();
// The text of one of the strings above through the module's resources (its own table or a language library);
// the built-in text (its own or the shared one) where the module's table lacks it (a program that links the
// downloader alone); empty for another id.
QString WebDownloadText(unsigned id);
