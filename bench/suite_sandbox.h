// A private installation of the suite for the benchmarks that start its programs: registry, runtime, data and
// config folders of its own, every component and the frame registered, the demo store written. Its failures
// end the benchmark (exit code 2) with the benchmark's name.
#pragma once

#include "interfaces/vyk_frame.h"
#include "interfaces/vyk_panel.h"
#include "platform/com/activation.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"
#include "platform/com/running_objects.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <cstdlib>

namespace bench {

class SuiteSandbox {
public:
    static constexpr int kWaitMs = 60000;

    SuiteSandbox(QString bin, const char* benchName) : m_bin(std::move(bin)), m_benchName(benchName) {}

    [[noreturn]] void fail(const QString& why) const
    {
        std::fprintf(stderr, "%s: %s\n", m_benchName, qPrintable(why));
        std::exit(2);
    }

    // Points this process and the programs it starts at the sandbox, registers the suite and writes the demo
    // store. `offscreen`: the programs show no window.
    void prepare(bool offscreen)
    {
        for (const char* folder : {"registry", "runtime", "data", "config"})
            QDir(m_root.path()).mkpath(QString::fromLatin1(folder));
        QFile::setPermissions(path("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("VYK_REGISTRY_DIR", QFile::encodeName(path("registry")));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(path("runtime")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(path("data")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(path("config")));
        qputenv("VYK_AUDIO_DEVICE", "null");
        qunsetenv("VYK_COM_RUNTIME_DIR");
        if (offscreen)
            qputenv("QT_QPA_PLATFORM", "offscreen");
        else
            qunsetenv("QT_QPA_PLATFORM");
        QFile list(QDir(m_bin).filePath(QStringLiteral("components.txt")));
        if (!list.open(QIODevice::ReadOnly)) fail(QStringLiteral("no components.txt in ") + m_bin);
        for (const QByteArray& library : list.readAll().split('\n'))
            if (!library.isEmpty()) runToEnd(QStringLiteral("regsvr"), {"/s", QDir(m_bin).filePath(library)});
        runToEnd(QStringLiteral("VykFrame"), {QStringLiteral("/RegServer")});
        m_link = runToEnd(QStringLiteral("VykDemoStore"), {QStringLiteral("--player-product")})
                     .split('\n')
                     .value(0);
        registerVykFrameProxies();
    }

    // A program of the build run to its end with success; its standard output.
    QString runToEnd(const QString& program, const QStringList& arguments) const
    {
        QProcess process;
        process.start(programPath(program), arguments);
        if (!process.waitForFinished(kWaitMs) || process.exitCode() != 0)
            fail(program + QStringLiteral(" failed"));
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

    // The running Frame's player panel once it shows the demo day. Asked of the running object, never of a
    // server started by activation.
    ComPtr<IDispatch> demoDayPanel() const
    {
        QElapsedTimer clock;
        clock.start();
        ComPtr<IUnknown> running;
        while (FAILED(GetActiveObject(CLSID_Frame, nullptr, running.put())) && clock.elapsed() < kWaitMs)
            QThread::msleep(5);
        ComPtr<IVykFrameDispatch> frame;
        ComPtr<IDispatch> panel;
        if (!running || FAILED(running->QueryInterface(IVykFrameDispatch::iid, frame.putVoid())) ||
            FAILED(frame->get_PlayerPanel(panel.put())) || !panel)
            fail(QStringLiteral("the Frame object is out of reach"));
        while (clock.elapsed() < kWaitMs) {
            Variant location;
            if (SUCCEEDED(platform::dispatchGetProperty(panel.get(), DISPID_PANEL_LOCATION, &location)) &&
                SUCCEEDED(location.changeType(VT_BSTR)) && location.bstrVal() == QStringLiteral("North Gate"))
                return panel;
            QThread::msleep(10);
        }
        fail(QStringLiteral("the demo day never opened"));
    }

    // A program of the build.
    QString programPath(const QString& name) const { return QDir(m_bin).filePath(name); }
    // A folder of the sandbox: "registry", "runtime", "data" or "config".
    QString path(const char* folder) const { return m_root.filePath(QString::fromLatin1(folder)); }
    // The demo day's link.
    const QString& link() const { return m_link; }

private:
    QString m_bin;
    const char* m_benchName;
    QTemporaryDir m_root;
    QString m_link;
};

} // namespace bench
