/*
 * Runs xorriso as a child process and turns its result into a DiscStatus. runDiscTool finds the
 * program on PATH, prepends a fixed prefix, forces the C locale, waits with a time-out and records
 * whether the tool started, timed out, how it exited and what it printed. statusOfRun reads that
 * record, cuts the error stream down with problemLines and names the failure by the first known
 * phrase found, with discErrorText giving fixed texts where the tool gave none.
 */
#include "platform/shell/disc_tool.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

namespace platform::shell {

QString discErrorText(DiscError code)
{
    switch (code) {
    case DiscError::None:
        return QStringLiteral("No error.");
    case DiscError::ToolMissing:
        return QStringLiteral("The disc writing tool (xorriso) is not installed.");
    case DiscError::ToolTimedOut:
        return QStringLiteral("The disc writing tool did not finish in time.");
    case DiscError::ToolFailed:
        return QStringLiteral("The disc writing tool failed.");
    case DiscError::DriveNotReady:
        return QStringLiteral("The drive is not ready.");
    case DiscError::NoDisc:
        return QStringLiteral("The drive holds no disc.");
    case DiscError::DiscNotWritable:
        return QStringLiteral("The disc takes no further session.");
    case DiscError::NameOnDisc:
        return QStringLiteral("A file of that name is on the disc already.");
    case DiscError::SourceUnreadable:
        return QStringLiteral("A file to be written cannot be read.");
    case DiscError::ChecksumMismatch:
        return QStringLiteral("A file on the disc does not match its checksum.");
    case DiscError::ChecksumMissing:
        return QStringLiteral("A file on the disc has no checksum.");
    }
    // Reached only for a value outside the listed enumerators, which yields an empty text.
    return {};
}

DiscToolRun runDiscTool(const QStringList& arguments, int timeoutMs)
{
    DiscToolRun run;
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xorriso"));
    // Returning with started still false is what statusOfRun reports as ToolMissing; a failed
    // start below ends the same way.
    if (program.isEmpty()) return run;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // statusOfRun matches English phrases, so the tool's messages are asked for in the C locale.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process.setProcessEnvironment(environment);
    process.setProgram(program);
    // -no_rc (first, as the tool requires) keeps the machine's and the user's startup files out.
    process.setArguments(QStringList{QStringLiteral("-no_rc"), QStringLiteral("-abort_on"),
                                     QStringLiteral("FAILURE"), QStringLiteral("-disk_pattern"),
                                     QStringLiteral("off"), QStringLiteral("-iso_rr_pattern"),
                                     QStringLiteral("off")} +
                         arguments);
    process.start();
    if (!process.waitForStarted()) return run;
    run.started = true;
    // After a time-out the child is killed, then waited for without a limit so it has ended before
    // its output is read; a timeoutMs of -1 waits without a limit from the start.
    if (!process.waitForFinished(timeoutMs)) {
        run.timedOut = true;
        process.kill();
        process.waitForFinished();
    }
    // A crash or the kill above leaves no exit code, so -1 is recorded, which statusOfRun treats
    // as a failure.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = QString::fromUtf8(process.readAllStandardOutput());
    run.errors = QString::fromUtf8(process.readAllStandardError());
    return run;
}

QString problemLines(const QString& errors)
{
    QStringList lines;
    for (const QString& line : errors.split(u'\n', Qt::SkipEmptyParts)) {
        // A line is kept only when it carries one of the three severity words framed by " : "; an
        // empty result means none did.
        const bool problem = line.contains(QLatin1String(" : FAILURE : ")) ||
                             line.contains(QLatin1String(" : SORRY : ")) ||
                             line.contains(QLatin1String(" : FATAL : "));
        if (problem) lines << line.trimmed();
    }
    return lines.join(u'\n');
}

DiscStatus statusOfRun(const DiscToolRun& run)
{
    if (!run.started) return {DiscError::ToolMissing, discErrorText(DiscError::ToolMissing)};
    // The time-out is checked before the exit code, since a killed run records -1 and would
    // otherwise read as an ordinary failure.
    if (run.timedOut) return {DiscError::ToolTimedOut, discErrorText(DiscError::ToolTimedOut)};
    if (run.exitCode == 0) return {};
    QString message = problemLines(run.errors);
    if (message.isEmpty()) message = run.errors.trimmed();
    const struct {
        const char* words;
        DiscError code;
    } known[] = {
        {"may not be overwritten", DiscError::NameOnDisc},
        {"Cannot determine attributes of source file", DiscError::SourceUnreadable},
        {"Cannot open", DiscError::SourceUnreadable},
        {"Cannot acquire drive", DiscError::DriveNotReady},
        {"MD5 comparison mismatch", DiscError::ChecksumMismatch},
        {"MD5 MISMATCH", DiscError::ChecksumMismatch},
    };
    // The table is searched in order, without regard to case, and the first phrase found decides
    // the code; a message naming none becomes ToolFailed.
    for (const auto& entry : known) {
        if (message.contains(QLatin1String(entry.words), Qt::CaseInsensitive)) return {entry.code, message};
    }
    return {DiscError::ToolFailed, message};
}

} // namespace platform::shell
