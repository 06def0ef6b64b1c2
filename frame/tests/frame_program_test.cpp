// The program VykFrame in separate processes, under a temporary registry and runtime folder, on the offscreen
// platform: one instance, the hand-over of a second start, its failures, a killed first instance, the
// products check and the end of the session. The program's trace (VYK_FRAME_TRACE) shows what each process
// did and the boxes it would have shown.
#include "frame/frame_app.h"
#include "frame/frame_registration.h"
#include "frame/frame_strings.h"
#include "frame/tests/fakes/frame_fakes.h"
#include "platform/com/activation.h"
#include "platform/com/local_server.h"
#include "platform/kernel/named_event.h"
#include "platform/registry/registry_key.h"
#include "shared/registration/registry_names.h"
#include "testing/component_registry.h"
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

namespace {

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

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
        for (const QString& line : traceLines()) // started by activation
            ::kill(pid_t(line.section(u' ', 0, 0).toInt()), SIGKILL);
        qunsetenv("VYK_COM_RUNTIME_DIR");
        qunsetenv("XDG_RUNTIME_DIR");
        qunsetenv("VYK_FRAME_TRACE");
        qunsetenv("VYK_FRAME_START_WAIT_MS");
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
        if (found(traceLines())) return true;
        QFileSystemWatcher watcher({tracePath()});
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

} // namespace

TEST_F(FrameProgramTest, ASecondStartHandsOverItsArgumentsAndEndsWithoutABox)
{
    QProcess& first = start({});
    ASSERT_TRUE(waitUntilRunning(pidOf(first)));

    QProcess& second = start({QStringLiteral("?RunWizard")});
    EXPECT_EQ(exitStatus(second), 0);
    const QStringList handed = traceOf(pidOf(second));
    EXPECT_TRUE(handed.contains(QStringLiteral("second start"))) << handed.join(u'|').toStdString();
    EXPECT_EQ(handed.filter(QStringLiteral("box")), QStringList{});
    EXPECT_EQ(handed.filter(QStringLiteral("raise ")).size(), 1); // the first one's window, to the front
    EXPECT_EQ(traceOf(pidOf(first)).filter(QStringLiteral("request")),
              QStringList{QStringLiteral("request ?RunWizard")});
    EXPECT_EQ(first.state(), QProcess::Running);
}

TEST_F(FrameProgramTest, ARefusedRequestShowsTheFramesOwnDescriptionInTheSecondProcess)
{
    QProcess& first = start({});
    ASSERT_TRUE(waitUntilRunning(pidOf(first)));

    QProcess& second =
        start({QStringLiteral("zzz"), QStringLiteral("two words"), QStringLiteral("a\"quote")});
    EXPECT_EQ(exitStatus(second), 1);
    EXPECT_EQ(traceOf(pidOf(first)).filter(QStringLiteral("request")),
              QStringList{QStringLiteral("request zzz \"two words\" \"a\\\"quote\"")});
    EXPECT_EQ(
        traceOf(pidOf(second)).filter(QStringLiteral("box")),
        QStringList{QStringLiteral("box Hyperlink does not contain required parameters. (0xe001a005)")});
}

TEST_F(FrameProgramTest, TwoStartsAtOnceGiveOneFirstInstance)
{
    QProcess& one = start({});
    QProcess& other = start({});
    ASSERT_TRUE(waitForTrace([&](const QStringList&) {
        return !traceMatching(QStringLiteral("running")).isEmpty() &&
               !traceMatching(QStringLiteral("exit 0")).isEmpty();
    }));
    EXPECT_EQ(traceMatching(QStringLiteral("first start")).size(), 1);
    const QStringList seconds = traceMatching(QStringLiteral("second start"));
    ASSERT_EQ(seconds.size(), 1);
    QProcess& second = seconds[0].startsWith(QString::number(pidOf(one)) + u' ') ? one : other;
    EXPECT_EQ(exitStatus(second), 0);
    EXPECT_EQ(traceOf(pidOf(second)).filter(QStringLiteral("box")), QStringList{});
}

TEST_F(FrameProgramTest, AFirstStartThatIsNotReadyInTimeTimesTheSecondOut)
{
    // Held by this test and never set: a first instance still starting.
    const auto held = platform::NamedEvent::create(FrameRunningEventName, true, false);
    ASSERT_TRUE(held);
    qputenv("VYK_FRAME_START_WAIT_MS", "300");
    QProcess& second = start({});
    EXPECT_EQ(exitStatus(second), 1);
    InitFrameStrings();
    EXPECT_EQ(traceOf(pidOf(second)).filter(QStringLiteral("box")),
              QStringList{QStringLiteral("box ") + FrameText(IDS_FRAME_START_TIMED_OUT) +
                          QStringLiteral(" (0xe001a020)")});
}

TEST_F(FrameProgramTest, ASecondStartWithoutTheFrameClassFailsWithItsCode)
{
    const auto ready = platform::NamedEvent::create(FrameRunningEventName, true, true);
    ASSERT_TRUE(ready);
    QProcess& second = start({});
    EXPECT_EQ(exitStatus(second), 1);
    EXPECT_EQ(traceOf(pidOf(second)).filter(QStringLiteral("box")),
              QStringList{
                  QStringLiteral("box A program file is missing or the registry is corrupt.  Re-install the "
                                 "VYK program. (0xe001a021)")});
}

TEST_F(FrameProgramTest, AfterTheFirstInstanceWasKilledTheNextStartIsTheFirst)
{
    QProcess& killed = start({});
    ASSERT_TRUE(waitUntilRunning(pidOf(killed)));
    ::kill(pid_t(pidOf(killed)), SIGKILL);
    ASSERT_TRUE(killed.waitForFinished(kStartMs));

    QProcess& next = start({});
    ASSERT_TRUE(waitUntilRunning(pidOf(next)));
    EXPECT_EQ(traceOf(pidOf(next)).first(), QStringLiteral("first start"));
}

TEST_F(FrameProgramTest, WithoutProductsTheProgramShowsItsBoxAndEnds)
{
    setProducts(0);
    QProcess& first = start({});
    EXPECT_EQ(exitStatus(first), 1);
    EXPECT_EQ(traceOf(pidOf(first)).filter(QStringLiteral("box")),
              QStringList{
                  QStringLiteral("box A program file is missing or the registry is corrupt.  Re-install the "
                                 "VYK program. (0xe001a001)")});
    EXPECT_FALSE(traceOf(pidOf(first)).contains(QStringLiteral("running")));
}

TEST_F(FrameProgramTest, AShownFrameOutlivesItsClientsAndTheSessionEndCutsThemOff)
{
    ASSERT_EQ(RegisterFrameServer(QStringLiteral(VYK_FRAME_PROGRAM)), S_OK);
    ComPtr<IVykFrameDispatch> frame;
    ASSERT_EQ(
        CoCreateInstance(CLSID_Frame, nullptr, CLSCTX_LOCAL_SERVER, IVykFrameDispatch::iid, frame.putVoid()),
        S_OK);
    const QStringList started = traceMatching(QStringLiteral("first start by activation"));
    ASSERT_EQ(started.size(), 1);
    const pid_t server = pid_t(started[0].section(u' ', 0, 0).toInt());
    LONG window = 0;
    EXPECT_EQ(frame->get_Window(&window), S_OK);
    EXPECT_NE(window, 0);
    frame.reset();

    // The window shown holds the program: the next client meets the same one.
    ComPtr<IVykFrameDispatch> again;
    ASSERT_EQ(
        CoCreateInstance(CLSID_Frame, nullptr, CLSCTX_LOCAL_SERVER, IVykFrameDispatch::iid, again.putVoid()),
        S_OK);
    EXPECT_EQ(traceMatching(QStringLiteral("first start by activation")).size(), 1);

    ::kill(server, SIGTERM);
    ASSERT_TRUE(
        waitForTrace([&](const QStringList&) { return traceOf(server).contains(QStringLiteral("exit 0")); }));
    LONG compact = 0;
    EXPECT_TRUE(FAILED(again->get_CompactView(&compact)));
}

TEST_F(FrameProgramTest, AStartByActivationNeverHandsOverEvenWhenAnInstanceRuns)
{
    QProcess& first = start({});
    ASSERT_TRUE(waitUntilRunning(pidOf(first)));

    QProcess& embedded = start({QStringLiteral("-Embedding")});
    EXPECT_EQ(exitStatus(embedded), 1);
    const QStringList trace = traceOf(pidOf(embedded));
    EXPECT_FALSE(trace.contains(QStringLiteral("second start")));
    EXPECT_EQ(trace.filter(QStringLiteral("box")).size(), 1);
    EXPECT_TRUE(trace.filter(QStringLiteral("box"))
                    .value(0)
                    .startsWith(QStringLiteral("box Unable to start the VYK Velm program.")));
    EXPECT_TRUE(traceOf(pidOf(first)).filter(QStringLiteral("request")).isEmpty());
}
