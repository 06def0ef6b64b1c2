// The fixture of the tests that run the program VykFrame in separate processes, under a temporary registry
// and runtime folder, on the offscreen platform: the settings bags and the fake controls registered, the
// products in the machine settings, and the program's trace (VYK_FRAME_TRACE) to read what each process did
// and the boxes it would have shown.
#pragma once

#include "frame/program/frame_app.h"
#include "frame/program/frame_registration.h"
#include "frame/resources/frame_strings.h"
#include "platform/com/activation.h"
#include "platform/com/local_server.h"
#include "platform/kernel/named_event.h"
#include "platform/registry/registry_key.h"
#include "shared/registration/registry_names.h"
#include "testing/component_registry.h"
#include "testing/frame_fakes/frame_fakes.h"
#include "testing/qt_printers.h"
#include "testing/temp_registry.h"

#include <QEventLoop>
#include <QFile>
#include <QFileSystemWatcher>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>

namespace frame_program {

constexpr int kStartMs = 30000; // a start under the sanitizers on a busy machine

class FrameProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_runtime.isValid());
        qputenv("VYK_COM_RUNTIME_DIR", QFile::encodeName(m_runtime.filePath(QStringLiteral("com"))));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
        qputenv("VYK_FRAME_TRACE", QFile::encodeName(tracePath()));
        qunsetenv("VYK_FRAME_START_WAIT_MS");
        qunsetenv("VYK_FRAME_TRACE_HOLD_BOXES");
        QFile trace(tracePath());
        ASSERT_TRUE(trace.open(QIODevice::WriteOnly));
        frame_fakes::resetFrameFakes();
        ASSERT_EQ(callLibraryEntry(QStringLiteral(VYK_PROP_BAGS_PATH), "DllRegisterServer"), S_OK);
        ASSERT_EQ(frame_fakes::registerFrameFakes(), S_OK);
        setProducts(1);
        registerVykFrameProxies();
    }
    void TearDown() override
    {
        for (auto& process : m_processes)
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(kStartMs);
            }
        for (const QString& line : traceLines()) { // started by activation
            // A box's text may go on over several lines: only a line that starts with a process id names one.
            bool isPid = false;
            const pid_t pid = pid_t(line.section(u' ', 0, 0).toInt(&isPid));
            if (isPid && pid > 0) ::kill(pid, SIGKILL);
        }
        qunsetenv("VYK_COM_RUNTIME_DIR");
        qunsetenv("XDG_RUNTIME_DIR");
        qunsetenv("VYK_FRAME_TRACE");
        qunsetenv("VYK_FRAME_START_WAIT_MS");
        qunsetenv("VYK_FRAME_TRACE_HOLD_BOXES");
    }

    static void setProducts(DWORD products)
    {
        platform::RegistryKey key;
        ASSERT_EQ(key.create(HKEY_LOCAL_MACHINE, QString::fromLatin1(RegNames::VelmRoot.data(),
                                                                     qsizetype(RegNames::VelmRoot.size()))),
                  ERROR_SUCCESS);
        ASSERT_EQ(key.setValue(QStringLiteral("Products"), platform::RegistryValue::fromDword(products)),
                  ERROR_SUCCESS);
    }

    // Whether the user settings hold the frame's values (written when the program ends).
    static bool userSettingsSaved()
    {
        platform::RegistryKey key;
        platform::RegistryValue value;
        const QString root =
            QString::fromLatin1(RegNames::VelmRoot.data(), qsizetype(RegNames::VelmRoot.size()));
        return key.open(HKEY_CURRENT_USER, root + QStringLiteral("\\MainFrame")) == ERROR_SUCCESS &&
               key.queryValue(QStringLiteral("PanelVisible"), value) == ERROR_SUCCESS;
    }

    QString tracePath() const { return m_runtime.filePath(QStringLiteral("trace")); }
    QStringList traceLines() const
    {
        QFile trace(tracePath());
        if (!trace.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
        return QString::fromUtf8(trace.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    // The trace of one process, without its process id.
    QStringList traceOf(qint64 pid) const
    {
        QStringList lines;
        const QString prefix = QString::number(pid) + u' ';
        for (const QString& line : traceLines())
            if (line.startsWith(prefix)) lines.append(line.mid(prefix.size()));
        return lines;
    }
    QStringList traceMatching(const QString& what) const
    {
        QStringList lines;
        for (const QString& line : traceLines())
            if (line.section(u' ', 1) == what) lines.append(line);
        return lines;
    }
    // Waits for the trace to hold a line for which `found` holds; false on time-out.
    bool waitForTrace(const std::function<bool(const QStringList&)>& found, int timeoutMs = kStartMs)
    {
        // Watched before the first look, so that a line written in between is not missed.
        QFileSystemWatcher watcher({tracePath()});
        if (found(traceLines())) return true;
        QEventLoop loop;
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        QObject::connect(&watcher, &QFileSystemWatcher::fileChanged, &loop, [&] {
            if (found(traceLines())) loop.quit();
        });
        loop.exec();
        return found(traceLines());
    }
    bool waitUntilRunning(qint64 pid)
    {
        return waitForTrace(
            [&](const QStringList&) { return traceOf(pid).contains(QStringLiteral("running")); });
    }

    QProcess& start(const QStringList& arguments)
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        process->start(QStringLiteral(VYK_FRAME_PROGRAM), arguments);
        EXPECT_TRUE(process->waitForStarted(kStartMs));
        process->setProperty("pid", process->processId()); // processId() is 0 once it has ended
        m_processes.push_back(std::move(process));
        return *m_processes.back();
    }
    static qint64 pidOf(const QProcess& process) { return process.property("pid").toLongLong(); }
    static int exitStatus(QProcess& process)
    {
        if (process.state() != QProcess::NotRunning) {
            EXPECT_TRUE(process.waitForFinished(kStartMs));
        }
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        return process.exitCode();
    }

    TempRegistry m_registry;
    QTemporaryDir m_runtime;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

} // namespace frame_program
