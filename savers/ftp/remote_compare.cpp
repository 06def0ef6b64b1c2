/*
 * Matches spool files against a remote listing and builds the listing patterns of a location.
 * CompareRemoteFiles scans the whole listing for each spool file. RemotePattern and
 * FilesOfLocation share one rule: a blank in the location stands for any single character, so a
 * hand-sifted listing picks the files the pattern would.
 */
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
            verdicts[i] = remoteSize == spooled[i].size ? RemoteVerdict::Skip : RemoteVerdict::Replace;
            // A Replace stops the scan, while a Skip keeps looking. So of two listed names that
            // differ only in case, one of a different size makes the verdict Replace.
            if (verdicts[i] == RemoteVerdict::Replace) break;
        }
    }
    return verdicts;
}

QString RemotePattern(const QString& location, bool upperCaseExtension)
{
    return QString(location).replace(u' ', u'?') +
           (upperCaseExtension ? QStringLiteral("*.WAV") : QStringLiteral("*.wav"));
}

std::vector<RemoteFile> FilesOfLocation(const std::vector<RemoteFile>& listed, const QString& location)
{
    const QString extension = QStringLiteral(".wav");
    const auto matches = [&](const QString& name) {
        if (name.size() < location.size() + extension.size() ||
            !name.endsWith(extension, Qt::CaseInsensitive))
            return false;
        for (qsizetype i = 0; i < location.size(); ++i) {
            // A blank is the pattern's "?": any character.
            if (location[i] != u' ' && location[i].toCaseFolded() != name[i].toCaseFolded()) return false;
        }
        return true;
    };
    std::vector<RemoteFile> files;
    for (const RemoteFile& file : listed)
        if (matches(file.name)) files.push_back(file);
    return files;
}
