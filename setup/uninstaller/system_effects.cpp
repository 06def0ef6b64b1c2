/*
 * Carries out the uninstall program's effects on the real system. Programs run as child processes
 * whose output goes to this program's own channels. Files and empty folders are removed by direct
 * unlink and rmdir calls on the locally encoded path. A restart is asked of the login manager over
 * the system bus, and a refusal's reason is printed on the error output.
 */
#include "setup/uninstaller/system_effects.h"

#include "platform/desktop/logind_reboot.h"

#include <QDBusConnection>
#include <QFile>
#include <QProcess>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace setup {

std::optional<int> SystemProcessRunner::run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments);
    // The -1 waits have no time limit, so the call returns only once the child has started and
    // ended, or failed to.
    if (!process.waitForStarted(-1) || !process.waitForFinished(-1)) return std::nullopt;
    if (process.exitStatus() != QProcess::NormalExit) return std::nullopt;
    return process.exitCode();
}

bool SystemFileRemover::canOpen(const QString& path)
{
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return false;
    ::close(descriptor);
    return true;
}

bool SystemFileRemover::removeFile(const QString& path)
{
    return ::unlink(QFile::encodeName(path).constData()) == 0;
}

bool SystemFileRemover::removeEmptyFolder(const QString& path)
{
    return ::rmdir(QFile::encodeName(path).constData()) == 0;
}

bool LogindRestarter::restart()
{
    QString reason;
    if (platform::requestLogindReboot(QDBusConnection::systemBus(), &reason)) return true;
    std::fprintf(stderr, "VykUninstall: no restart: %s\n", qPrintable(reason));
    return false;
}

} // namespace setup
