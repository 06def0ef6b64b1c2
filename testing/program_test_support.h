// What the tests of whole programs share: waiting with the event loop running, and finding the frame
// processes a test started (by their runtime folder, which each such test gives its programs).
//
// Thread rule: the test's thread, which runs the event loop. Header only: link Qt6::Core.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QTimer>

#include <functional>

namespace program_test {

// Waits (running the event loop) until the condition holds; false when it did not within the time.
inline bool waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    QEventLoop loop;
    QTimer poll;
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (condition()) loop.quit();
    });
    if (condition()) return true;
    poll.start(50);
    loop.exec();
    return condition();
}

// The processes whose program (the target of /proc/PID/exe) `isProgram` accepts and whose environment has
// XDG_RUNTIME_DIR set to `runtimeFolder`.
inline QList<qint64> processesWithRuntime(const std::function<bool(const QString& program)>& isProgram,
                                          const QString& runtimeFolder)
{
    QList<qint64> found;
    const QByteArray marker = "XDG_RUNTIME_DIR=" + QFile::encodeName(runtimeFolder);
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number || !isProgram(QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget()))
            continue;
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(marker))
            found.append(pid);
    }
    return found;
}

// The processes of the program at `path` (the build's VykFrame, say) with that runtime folder.
inline QList<qint64> processesWithRuntime(const QString& path, const QString& runtimeFolder)
{
    const QString program = QFileInfo(path).canonicalFilePath();
    return processesWithRuntime([&](const QString& exe) { return exe == program; }, runtimeFolder);
}

} // namespace program_test
