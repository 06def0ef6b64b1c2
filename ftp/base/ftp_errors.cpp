/*
 * Maps FTP error codes to HRESULTs and to the text shown to the user. Codes from 1 to 0xFFFF are
 * the module's own codes; any other value is treated as an HRESULT. errorText picks the message
 * and, for codes from 20000 to 20599, adds the server's last received reply. placeOfFailure builds
 * a sentence, meant to follow that text, naming the local file or the server and file where the
 * failure happened.
 */
#include "ftp/base/ftp_errors.h"

#include "ftp/base/ftp_strings.h"
#include "interfaces/vyk_ftp_codes.h"
#include "shared/errors/error_text.h"

#include <cerrno>
#include <cstring>

namespace ftp {

HRESULT resultOf(long code)
{
    // Own codes are ORed into FTP_ERROR_BASE. Zero, negative values and codes of 0x10000 or more
    // are returned unchanged.
    if (code > 0 && code < 0x10000) return HRESULT(std::uint32_t(FTP_ERROR_BASE) | std::uint32_t(code));
    return HRESULT(code);
}

QString errorText(long code, const QByteArray& lastReceived)
{
    // A negative code, seen as unsigned, is 0x10000 or more, so a failed HRESULT such as E_FAIL
    // gets its system text. Codes below 0x10000 use the module's string table.
    QString text = std::uint32_t(code) >= 0x10000 ? GetErrorText(HRESULT(code)) : FtpString(UINT(code));
    if (code >= 20000 && code < 20600 && !lastReceived.isEmpty()) {
        if (!text.isEmpty()) text += QStringLiteral("\r\n\r\n");
        text += QString::fromUtf8(lastReceived);
    }
    qsizetype end = text.size();
    // Trailing CR, LF and tabs are cut, so a reply ending in "\r\n" leaves no empty line. Spaces
    // are kept.
    while (end > 0 && (text[end - 1] == u'\r' || text[end - 1] == u'\n' || text[end - 1] == u'\t'))
        --end;
    text.truncate(end);
    return text;
}

QString placeOfFailure(long code, const FailurePlace& place)
{
    const bool local = code == FtpErrCouldNotOpenFile || code == FtpErrCouldNotSeekFile ||
                       code == FtpErrCouldNotWriteFile || code == FtpErrCouldNotReadFile;
    if (local) {
        if (place.local.isEmpty()) return {};
        // For a failed write, ENOSPC or EDQUOT gives the disk-full sentence in place of the
        // strerror text.
        if (code == FtpErrCouldNotWriteFile && (place.localError == ENOSPC || place.localError == EDQUOT))
            return QStringLiteral("  This computer's disk is full: %1 could not be written.")
                .arg(place.local);
        if (place.localError == 0) return QStringLiteral("  Local file: %1.").arg(place.local);
        return QStringLiteral("  Local file: %1 (%2).")
            .arg(place.local, QString::fromLocal8Bit(std::strerror(place.localError)));
    }
    const bool socket = code >= 10000 && code < 12000;
    const bool reply = code >= 20000 && code < 20600;
    // Codes outside the socket and reply ranges get no server line. Replies get one only when data
    // moved, and nothing is said without a host.
    if (place.host.isEmpty() || !(socket || (reply && place.movesData))) return {};
    // An IPv6 literal is bracketed so the port stays readable: host "::1" with port 21 gives
    // "[::1]:21".
    const QString host =
        place.host.contains(QLatin1Char(':')) ? QLatin1Char('[') + place.host + QLatin1Char(']') : place.host;
    const QString server = QStringLiteral("%1:%2").arg(host).arg(place.port);
    const QString file = place.movesData ? place.remote : QString();
    // A reply's text ends with the server's own lines: what follows is a paragraph of its own.
    const QString gap = reply ? QStringLiteral("\r\n\r\n") : QStringLiteral("  ");
    // On upload, these three reply codes name the server's disk, not this computer's.
    if (reply && place.upload && (code == 20451 || code == 20452 || code == 20552)) {
        return gap + QStringLiteral("The server %1 could not store %2: its own disk failed or is full, not "
                                    "this computer's.")
                         .arg(server, file.isEmpty() ? QStringLiteral("the file") : file);
    }
    if (file.isEmpty()) return gap + QStringLiteral("Server: %1.").arg(server);
    return gap + QStringLiteral("Server: %1, file: %2.").arg(server, file);
}

} // namespace ftp
