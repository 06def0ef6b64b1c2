/*
 * Turns the library's codes into HRESULTs and error texts. resultOf puts each code from 1 to
 * 0xFFFF into the FTP range by OR with FTP_ERROR_BASE. Other codes pass unchanged. errorText reads
 * values of 0x10000 and above, and negatives read as 32 bits, as HRESULTs. It takes smaller codes
 * from the FTP string table. For codes 20000 to 20599 it adds the server's last reply.
 */
#include "ftp/ftp_errors.h"

#include "ftp/ftp_strings.h"
#include "interfaces/vyk_ftp_codes.h"
#include "shared/errors/error_text.h"

namespace ftp {

HRESULT resultOf(long code)
{
    if (code > 0 && code < 0x10000) return HRESULT(std::uint32_t(FTP_ERROR_BASE) | std::uint32_t(code));
    return HRESULT(code);
}

QString errorText(long code, const QByteArray& lastReceived)
{
    QString text = std::uint32_t(code) >= 0x10000 ? GetErrorText(HRESULT(code)) : FtpString(UINT(code));
    if (code >= 20000 && code < 20600 && !lastReceived.isEmpty()) {
        if (!text.isEmpty()) text += QStringLiteral("\r\n\r\n");
        text += QString::fromUtf8(lastReceived);
    }
    // Trailing CR, LF and tab are cut, so a reply appended with its line end ends the text
    // cleanly.
    qsizetype end = text.size();
    while (end > 0 && (text[end - 1] == u'\r' || text[end - 1] == u'\n' || text[end - 1] == u'\t'))
        --end;
    text.truncate(end);
    return text;
}

} // namespace ftp
