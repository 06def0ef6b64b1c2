#include "savers/ftp/remote_compare.h"

std::vector<RemoteVerdict> CompareRemoteFiles(const std::vector<SpoolFile>& spooled,
                                              const std::vector<RemoteFile>& listed)
{
    std::vector<RemoteVerdict> verdicts(spooled.size(), RemoteVerdict::Send);
    for (std::size_t i = 0; i < spooled.size(); ++i) {
        for (const RemoteFile& remote : listed) {
            if (remote.name.compare(spooled[i].name, Qt::CaseInsensitive) != 0) continue;
            // Listing sizes are 32 bits read unsigned.
            const qint64 remoteSize = qint64(std::uint32_t(remote.size));
            verdicts[i] = remoteSize == spooled[i].size ? RemoteVerdict::Skip : RemoteVerdict::Conflict;
            if (verdicts[i] == RemoteVerdict::Conflict) break;
        }
    }
    return verdicts;
}

QString RemotePattern(const QString& location, bool upperCaseExtension)
{
    return QString(location).replace(u' ', u'?') +
           (upperCaseExtension ? QStringLiteral("*.WAV") : QStringLiteral("*.wav"));
}
