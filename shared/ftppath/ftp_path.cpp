#include "shared/ftppath/ftp_path.h"

#include "shared/credentials/user_information.h"
#include "shared/store/velm_file.h"

namespace {

const QString kFtpPrefix = QStringLiteral("ftp://");
const QString kAnonymous = QStringLiteral("anonymous");
constexpr int kMaxPort = 65535;

bool HoldsLineBreakOrNul(const QString& text)
{
    for (const QChar c : text) {
        if (c == u'\r' || c == u'\n' || c == u'\0') return true;
    }
    return false;
}

QString TrimmedFor(const QString& text, FtpPathRules rules)
{
    QString trimmed = text.trimmed();
    if (rules == FtpPathRules::Saver) {
        while (!trimmed.isEmpty() && (trimmed.back() == u'\\' || trimmed.back().isSpace()))
            trimmed.chop(1);
    } else {
        trimmed.replace(u'\\', u'/');
    }
    return trimmed;
}

// The port after a host name's ":"; 0 when it is no number from 1 to 65535. An empty one is the default.
int ReadPort(QStringView digits)
{
    if (digits.isEmpty()) return kDefaultFtpPort;
    if (digits.size() > 5) return 0;
    int port = 0;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9') return 0;
        port = port * 10 + (c.unicode() - u'0');
    }
    return port <= kMaxPort ? port : 0;
}

bool IsAnonymousUser(const QString& user)
{
    return user.compare(kAnonymous, Qt::CaseInsensitive) == 0;
}

// The user part before a host name: the user name up to its first ":", the password after it.
void ReadLogon(const QString& logon, FtpPath& path)
{
    const qsizetype colon = logon.indexOf(u':');
    path.user = colon >= 0 ? logon.left(colon) : logon;
    if (path.user.isEmpty()) path.user = kAnonymous;
    path.hasPassword = colon >= 0;
    path.password = colon >= 0 ? logon.mid(colon + 1) : QString();
}

// A text that begins as an FTP path but cannot be read, as read, without the password its host text may
// hold: the user part ends where a path's logon ends (user_information.h), the password at its ":".
QString WithoutPassword(const QString& trimmed)
{
    const qsizetype at = qsizetype(UserInformationEnd(QStringView(trimmed), kFtpPrefix.size()));
    if (at < kFtpPrefix.size()) return trimmed;
    const qsizetype colon = trimmed.indexOf(u':', kFtpPrefix.size());
    if (colon < 0 || colon > at) return trimmed;
    return trimmed.left(colon) + trimmed.mid(at);
}

} // namespace

bool FtpPath::IsAnonymousLogon() const
{
    return IsAnonymousUser(user) && !hasPassword;
}

HRESULT PutFtpLogon(IFTP& ftp, const FtpPath& path)
{
    QString host;
    RETURN_IF_FAILED(ftp.get_Host(&host));
    if (path.IsAnonymousLogon() || host != path.host) RETURN_IF_FAILED(ftp.put_Host(path.host));
    if (!path.IsAnonymousLogon()) {
        RETURN_IF_FAILED(ftp.put_LogonName(path.user));
        RETURN_IF_FAILED(ftp.put_LogonPassword(path.password));
    }
    return ftp.put_Port(SHORT(path.port));
}

HRESULT ParseFtpPath(const QString& text, FtpPathRules rules, FtpPath& out)
{
    const QString trimmed = TrimmedFor(text, rules);
    if (!trimmed.startsWith(kFtpPrefix, Qt::CaseInsensitive)) return FTP_PATH_E_NOT_FTP;
    if (HoldsLineBreakOrNul(trimmed)) return E_INVALIDARG;

    const QString rest = trimmed.mid(kFtpPrefix.size());
    const qsizetype slash = rest.indexOf(u'/');
    if (slash <= 0) return E_INVALIDARG;

    FtpPath path;
    path.user = kAnonymous;
    QString hostPort = rest.left(slash);
    // The logon where every mask of a path's credentials finds it.
    if (const auto at = qsizetype(UserInformationEnd(QStringView(rest), 0)); at >= 0) {
        ReadLogon(hostPort.left(at), path);
        hostPort = hostPort.mid(at + 1);
    }
    const qsizetype colon = hostPort.indexOf(u':');
    path.host = colon >= 0 ? hostPort.left(colon) : hostPort;
    path.port = colon >= 0 ? ReadPort(QStringView(hostPort).mid(colon + 1)) : kDefaultFtpPort;
    if (path.host.isEmpty() || path.port == 0) return E_INVALIDARG;
    path.directory = rest.mid(slash + 1);
    out = std::move(path);
    return S_OK;
}

QString FormatFtpPath(const QString& user, const QString& host, int port, const QString& directory)
{
    QString path = kFtpPrefix;
    if (!user.isEmpty() && !IsAnonymousUser(user)) path += user + u'@';
    path += host;
    if (port != kDefaultFtpPort) path += u':' + QString::number(port);
    return path + u'/' + directory;
}

QString FtpPathAsShown(const QString& text, FtpPathRules rules)
{
    FtpPath path;
    const HRESULT hr = ParseFtpPath(text, rules, path);
    if (hr == FTP_PATH_E_NOT_FTP) return text;
    if (FAILED(hr)) return WithoutPassword(TrimmedFor(text, rules));
    return FormatFtpPath(path.user, path.host, path.port, path.directory);
}

HRESULT CheckFtpLocation(QStringView location)
{
    if (!IsFolderLocation(location)) return E_INVALIDARG;
    for (const QChar c : location) {
        if (c == u'*' || c == u'?' || c == u'[') return E_INVALIDARG;
    }
    return S_OK;
}
