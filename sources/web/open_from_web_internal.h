// Shared by the sources of COpenFromWeb: its failure codes, texts and constants.
#pragma once

#include "sources/web/web_download_codes.h"
#include "sources/web/web_downloader.h"

#include <QString>

namespace open_from_web {

// The component's code of a message id.
constexpr HRESULT componentCode(unsigned id)
{
    return MakeVykError(FACILITY_VYK_OPEN_FROM_WEB, id);
}

// "Time or date is outside allowable range.": the range setters, File by DATE, Seek.
inline constexpr HRESULT WEB_E_OUT_OF_RANGE = componentCode(VYK_TIME_OUT_OF_RANGE);
// String 124, "No more audio segments available.": GetSegment outside the files.
inline constexpr HRESULT WEB_E_NO_MORE_SEGMENTS = componentCode(0x0103);
inline constexpr unsigned WEB_IDS_NO_MORE_SEGMENTS = 124;
// String 127: the server refused the connection while the audio was read.
inline constexpr unsigned WEB_IDS_SERVER_UNREACHABLE = 127;
inline constexpr LONG kServerUnreachableHelpContext = 131312;
// String 128: a path that names a user without a password could not log on.
inline constexpr unsigned WEB_IDS_LOGON_WITHOUT_PASSWORD = 128;
inline constexpr HRESULT WEB_E_LOGON_WITHOUT_PASSWORD = componentCode(WEB_IDS_LOGON_WITHOUT_PASSWORD);

// StatusMessage kinds.
inline constexpr SHORT kStatusNotice = 0;
inline constexpr SHORT kStatusError = 2;

inline const QString kFileUrlPrefix = QStringLiteral("file://");

// A web source made as the inner object of `outer`, its FTP objects from `factory`.
HRESULT CreateAggregated(IUnknown* outer, const FtpObjectFactory& factory, IUnknown** inner);

} // namespace open_from_web
