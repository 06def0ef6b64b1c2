// What the tests of whole programs share: waiting with the event loop running, the environment of the
// programs they start, a window manager on the test's display, and finding the frame processes a test started
// (by their runtime folder, which each such test gives its programs).
//
// Thread rule: the test's thread, which runs the event loop. Header only: link Qt6::Core.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTimer>

#include <functional>
#include <utility>
#include <vector>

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

// Variables of this process set for a test, put back as they were by restore (or at the end).
class TestEnvironment {
public:
    using Settings = QList<std::pair<const char*, QString>>;

    TestEnvironment() = default;
    TestEnvironment(const TestEnvironment&) = delete;
    TestEnvironment& operator=(const TestEnvironment&) = delete;
    ~TestEnvironment() { restore(); }

    void set(const Settings& settings)
    {
        for (const auto& [name, value] : settings) {
            m_before.push_back({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
            qputenv(name, QFile::encodeName(value));
        }
    }
    void restore()
    {
        for (auto it = m_before.rbegin(); it != m_before.rend(); ++it) {
            if (it->wasSet)
                qputenv(it->name, it->value);
            else
                qunsetenv(it->name);
        }
        m_before.clear();
    }

private:
    struct Before {
        const char* name;
        bool wasSet;
        QByteArray value;
    };
    std::vector<Before> m_before;
};

// A stand-in of the desktop's document opener (xdg-open) in `toolsFolder` that appends each argument it is
// given, one a line, to `log`; false when it cannot be written.
inline bool writeOpenerStandIn(const QString& toolsFolder, const QString& log)
{
    QFile opener(toolsFolder + QStringLiteral("/xdg-open"));
    if (!opener.open(QIODevice::WriteOnly)) return false;
    opener.write("#!/bin/sh\nprintf '%s\\n' \"$@\" >>\"" + QFile::encodeName(log) + "\"\n");
    opener.close();
    return QFile::setPermissions(opener.fileName(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The environment of a program of the build a test starts: this process's, without the offscreen platform it
// runs on (the program uses the X display), with the leak suppressions, and `firstOnPath` (stand-ins of the
// desktop's tools) ahead of the search path when given.
inline QProcessEnvironment programEnvironment(const QString& lsanSuppressions,
                                              const QString& firstOnPath = {})
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("suppressions=") + lsanSuppressions);
    if (!firstOnPath.isEmpty())
        environment.insert(QStringLiteral("PATH"),
                           firstOnPath + QLatin1Char(':') + environment.value(QStringLiteral("PATH")));
    return environment;
}

// A user's desktop places, decorates and focuses windows: openbox on the test's display while this lives,
// when it is installed (scripts/install-deps.sh), else the bare X server.
class WindowManager {
public:
    WindowManager() = default;
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;
    ~WindowManager() { stop(30000); }

    // Starts it with `home` as its HOME (no user settings); false when it is installed and did not start.
    bool start(const QString& home, int timeoutMs)
    {
        const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        if (openbox.isEmpty()) return true;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home);
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(openbox, {QStringLiteral("--sm-disable")});
        return m_process.waitForStarted(timeoutMs);
    }
    void stop(int timeoutMs)
    {
        if (m_process.state() == QProcess::NotRunning) return;
        m_process.terminate();
        m_process.waitForFinished(timeoutMs);
    }

private:
    QProcess m_process;
};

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
