#include "shared/ftppath/ftp_failure_place.h"

#include "interfaces/vyk_ftp_codes.h"

QString FtpServerText(const FtpPath& path)
{
    const QString host = path.host.contains(u':') ? u'[' + path.host + u']' : path.host;
    return QStringLiteral("%1:%2").arg(host).arg(path.port);
}

QString FtpFailurePlace(const FtpPath& path, const QString& kind, const QString& name)
{
    if (kind.isEmpty()) return QStringLiteral("Server: %1.").arg(FtpServerText(path));
    return QStringLiteral("Server: %1, %2: %3.").arg(FtpServerText(path), kind, name);
}

bool IsFtpLogonRefusal(HRESULT failure)
{
    if ((std::uint32_t(failure) & 0xFFFF0000u) != std::uint32_t(FTP_ERROR_BASE)) return false;
    const LONG code = LONG(std::uint32_t(failure) & 0xFFFF);
    return code == FtpReplyError(530) || code == FtpErrUnexpected;
}

bool FtpLogonLacksPassword(const FtpPath& path)
{
    return !path.hasPassword && !path.IsAnonymousLogon();
}

QString FtpLogonWithoutPasswordText(const FtpPath& path)
{
    QString text = QString::fromUtf8(kFtpLogonWithoutPasswordFormat);
    qsizetype at = 0;
    for (const QString& value : {path.user, FtpServerText(path)}) {
        at = text.indexOf(QLatin1String("%s"), at);
        if (at < 0) break;
        text.replace(at, 2, value);
        at += value.size();
    }
    return text;
}
