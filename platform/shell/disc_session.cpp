#include "platform/shell/disc_session.h"

#include <QFileInfo>

namespace platform::shell {

namespace {

constexpr int kVerifyTimeoutMs = 600'000;

QString discPathOf(const QString& folder)
{
    QString path = folder.isEmpty() ? QStringLiteral("/") : folder;
    if (!path.startsWith(u'/')) path.prepend(u'/');
    return path;
}

} // namespace

QStringList sessionArguments(const OpticalDrive& drive, const SessionPlan& plan)
{
    // -md5 comes before the drive so the checksums of earlier sessions are loaded and kept.
    QStringList arguments{QStringLiteral("-md5"), QStringLiteral("on"),   QStringLiteral("-overwrite"),
                          QStringLiteral("off"),  QStringLiteral("-dev"), drive.toolAddress(),
                          QStringLiteral("-map"), plan.stagingFolder,     discPathOf(plan.discFolder)};
    for (const QString& file : plan.rootFiles)
        arguments << QStringLiteral("-map") << file << QStringLiteral("/") + QFileInfo(file).fileName();
    arguments << QStringLiteral("-commit");
    return arguments;
}

DiscStatus writeSession(const OpticalDrive& drive, const SessionPlan& plan, int timeoutMs)
{
    const MediaProbe media = probeMedia(drive);
    if (media.state == MediaState::None || media.state == MediaState::NotReady) return media.status;
    if (media.state == MediaState::Closed)
        return {DiscError::DiscNotWritable, discErrorText(DiscError::DiscNotWritable)};
    return statusOfRun(runDiscTool(sessionArguments(drive, plan), timeoutMs));
}

DiscStatus checkDiscChecksums(const OpticalDrive& drive)
{
    // A mismatch is a SORRY event: the run then ends with the tool's SORRY exit code. Every file written here
    // carries its MD5, so one without is a fault too (the tool only notes it).
    const DiscToolRun run = runDiscTool(
        {QStringLiteral("-md5"), QStringLiteral("on"), QStringLiteral("-indev"), drive.toolAddress(),
         QStringLiteral("-check_md5_r"), QStringLiteral("SORRY"), QStringLiteral("/"), QStringLiteral("--")},
        kVerifyTimeoutMs);
    DiscStatus status = statusOfRun(run);
    const qsizetype missing = run.output.indexOf(QLatin1String("have no MD5"));
    if (status.ok() && missing >= 0) {
        const qsizetype lineStart = run.output.lastIndexOf(u'\n', missing) + 1;
        status = {DiscError::ChecksumMissing, run.output.mid(lineStart).section(u'\n', 0, 0)};
    }
    return status;
}

DiscStatus extractFromDisc(const OpticalDrive& drive, const QString& discPath, const QString& localPath)
{
    return statusOfRun(
        runDiscTool({QStringLiteral("-osirrox"), QStringLiteral("on"), QStringLiteral("-indev"),
                     drive.toolAddress(), QStringLiteral("-extract"), discPathOf(discPath), localPath},
                    kVerifyTimeoutMs));
}

} // namespace platform::shell
