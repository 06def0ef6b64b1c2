/*
 * Runs a pyftpdlib FTP server as a child python3 process for one test, its command-line flags
 * built from PyFtpdOptions. The constructor starts the process, keeps its stderr in a log file of
 * its own, and reads the "PORT n" line it prints on stdout. Held files work through a flag file
 * named after the server: while the flag exists, the server holds those transfers; hold() creates
 * it and release() deletes it. retrTimes parses the RETR-AT lines of the same log, and the
 * destructor releases the hold, kills the process and keeps the log only when the test failed.
 */
#include "testing/pyftpd_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <atomic>
#include <cstdio>

namespace ftp_test {

namespace {
const QString kPython = QStringLiteral("/usr/bin/python3");
// Bounds each wait here: the probe, the start, reading the port and the end of the process.
constexpr int kBoundMs = 15000;
} // namespace

bool pyftpdAvailable()
{
    // The lambda runs once per process, so the probe is paid for once; a probe that times out or
    // crashes counts as unavailable.
    static const bool available = [] {
        QProcess probe;
        probe.start(kPython, {QStringLiteral("-c"), QStringLiteral("import pyftpdlib")});
        return probe.waitForFinished(kBoundMs) && probe.exitStatus() == QProcess::NormalExit &&
               probe.exitCode() == 0;
    }();
    return available;
}

bool ciRun()
{
    return qEnvironmentVariable("CI") == QLatin1String("true");
}

PyFtpdServer::PyFtpdServer(const PyFtpdOptions& options)
{
    QStringList arguments{QStringLiteral(VYK_PYFTPD_SCRIPT), QStringLiteral("--root"), options.root};
    for (const QString& user : options.users)
        arguments << QStringLiteral("--user") << user;
    if (options.anonymous) arguments << QStringLiteral("--anonymous");
    if (options.restInAscii) arguments << QStringLiteral("--rest-ascii");
    if (options.listWildcards) arguments << QStringLiteral("--list-wildcards");
    if (options.throttleBytesPerSecond > 0)
        arguments << QStringLiteral("--throttle") << QString::number(options.throttleBytesPerSecond);
    if (!options.masquerade.isEmpty()) arguments << QStringLiteral("--masquerade") << options.masquerade;
    if (options.dosListingYears > 0)
        arguments << QStringLiteral("--dos-listing") << QString::number(options.dosListingYears);
    if (options.dosListing24h) arguments << QStringLiteral("--dos-24h");
    // The check is >= 0 because 0 means something: the very first STOR is refused, while -1 means
    // never.
    if (options.fullAfterFiles >= 0)
        arguments << QStringLiteral("--full-after") << QString::number(options.fullAfterFiles);
    if (!options.failAfterName.isEmpty())
        arguments << QStringLiteral("--fail-after")
                  << QStringLiteral("%1:%2").arg(options.failAfterName).arg(options.failAfterBytes);
    if (!options.slowStartName.isEmpty())
        arguments << QStringLiteral("--slow-start")
                  << QStringLiteral("%1:%2").arg(options.slowStartName).arg(options.slowStartMs);
    if (options.deleteDelayMs > 0)
        arguments << QStringLiteral("--slow-delete") << QString::number(options.deleteDelayMs);
    if (!options.stallName.isEmpty())
        arguments << QStringLiteral("--stall")
                  << QStringLiteral("%1:%2").arg(options.stallName).arg(options.stallAfterBytes);
    // The files of this server are named by the process and a count of its servers.
    static std::atomic<int> servers{0};
    // servers++ is atomic, so servers built at the same time get distinct numbers: with pid 4242,
    // the third server gets the stem "vyk-pyftpd-4242-2", and its flag and log add .hold and .log
    // to it.
    const QString stem = QDir::temp().filePath(
        QStringLiteral("vyk-pyftpd-%1-%2").arg(QCoreApplication::applicationPid()).arg(servers++));
    QList<PyFtpdOptions::Held> held = options.alsoHeld;
    // holdName is listed first, ahead of the alsoHeld files.
    if (!options.holdName.isEmpty()) held.prepend({options.holdName, options.holdAfterBytes});
    if (!held.isEmpty()) {
        m_holdFlag = stem + QStringLiteral(".hold");
        // The flag is made before the process starts, so the server holds from its first transfer;
        // if this fails, the port stays 0.
        if (!hold()) {
            m_error = QStringLiteral("cannot write ") + m_holdFlag;
            return;
        }
        for (const PyFtpdOptions::Held& file : held)
            arguments << QStringLiteral("--hold")
                      << QStringLiteral("%1:%2:%3").arg(file.name).arg(file.afterBytes).arg(m_holdFlag);
        if (options.holdUploads) arguments << QStringLiteral("--hold-uploads");
    }
    // The server's log goes to a file of its own: unread, a pipe would fill and stop the server.
    const QString log = stem + QStringLiteral(".log");
    m_logPath = log;
    // Stdout stays a pipe, which is read below for the port; only stderr goes to the file.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.setStandardErrorFile(log);
    m_process.start(kPython, arguments);
    if (!m_process.waitForStarted(kBoundMs)) {
        m_error = m_process.errorString();
        return;
    }
    QByteArray out;
    // Reads until a newline arrives or a wait ends without data.
    while (!out.contains('\n') && m_process.waitForReadyRead(kBoundMs))
        out += m_process.readAllStandardOutput();
    // On failure the error holds whatever the server printed, and the port stays 0.
    if (!out.startsWith("PORT ")) {
        m_error = QString::fromUtf8(out) + QStringLiteral(" (the server's log: ") + log + QLatin1Char(')');
        return;
    }
    // mid(5) skips "PORT ": "PORT 40123\n" gives 40123; text that is not a number gives 0.
    m_port = static_cast<unsigned short>(out.mid(5).trimmed().toUInt());
}

QByteArray PyFtpdServer::logTail(qint64 bytes) const
{
    QFile file(m_logPath);
    if (!file.open(QIODevice::ReadOnly)) return {};
    // For a 20000-byte log and 8192 bytes, this seeks to 11808.
    if (file.size() > bytes) file.seek(file.size() - bytes);
    return file.readAll();
}

QList<double> PyFtpdServer::retrTimes(const QString& name) const
{
    QList<double> times;
    QFile file(m_logPath);
    if (!file.open(QIODevice::ReadOnly)) return times;
    while (!file.atEnd()) {
        // Lines read "RETR-AT <time> <name> <restart byte>"; a line with fewer than four words is
        // skipped.
        const QList<QByteArray> words = file.readLine().trimmed().split(' ');
        if (words.size() < 4 || words[0] != "RETR-AT") continue;
        // The name may hold blanks: it lies between the time and the restart byte.
        const QString retrieved = QString::fromUtf8(words.mid(2, words.size() - 3).join(' '));
        // An empty name matches every RETR.
        if (name.isEmpty() || retrieved == name) times << words[1].toDouble();
    }
    return times;
}

bool PyFtpdServer::hold()
{
    QFile flag(m_holdFlag);
    // Opening for writing creates the flag file. This is always false for a server without held
    // files, since it has no flag.
    return !m_holdFlag.isEmpty() && flag.open(QIODevice::WriteOnly);
}

bool PyFtpdServer::release()
{
    // A flag that is already gone counts as released; this fails only when there is no flag or it
    // cannot be removed.
    return !m_holdFlag.isEmpty() && (!QFile::exists(m_holdFlag) || QFile::remove(m_holdFlag));
}

PyFtpdServer::~PyFtpdServer()
{
    // Deletes the flag file, so it does not stay behind in the temp folder.
    release();
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill(); // by its process id
        m_process.waitForFinished(kBoundMs);
    }
    // Kept for a test that failed, and named in its output.
    if (::testing::Test::HasFailure())
        std::fprintf(stderr, "The log of the FTP server at port %u: %s\n", unsigned(m_port),
                     qPrintable(m_logPath));
    else
        QFile::remove(m_logPath);
}

} // namespace ftp_test
