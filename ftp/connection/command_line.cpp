/*
 * Validates, assembles and masks control-connection command lines; each function works only on its
 * arguments.
 */
#include "ftp/connection/command_line.h"

#include "interfaces/vyk_ftp_codes.h"

namespace ftp {

long checkArgument(const QString& argument, ArgumentKind kind)
{
    for (const QChar c : argument) {
        const char16_t u = c.unicode();
        // CR, LF and NUL are refused for both kinds; Name also refuses the other controls below
        // 0x20 and DEL.
        if (u == u'\r' || u == u'\n' || u == 0) return FtpErrUnexpected;
        if (kind == ArgumentKind::Name && (u < 0x20 || u == 0x7F)) return FtpErrUnexpected;
    }
    return 0;
}

QByteArray commandLine(const char* verb, const QString& argument)
{
    QByteArray line(verb);
    if (!argument.isEmpty()) line += ' ' + argument.toUtf8();
    return line + "\r\n";
}

QString debugText(const QByteArray& line)
{
    const QByteArray head = line.left(5).toUpper();
    if (head != "PASS " && head != "ACCT ") return QString::fromUtf8(line);
    // Only the first five bytes are compared, uppercased, so "pass secret" also loses its
    // argument.
    return QString::fromUtf8(line.left(5) + "\r\n"); // the verb and the line end, as for the logon's PASS
}

} // namespace ftp
