// A day on an FTP server that needs a password, as a user keeps it: the suite registered in registry,
// runtime, data and settings folders of the test's own, on a virtual X server with a window manager when one
// is installed; the day opened through the audio manager with the password in its path and saved as a
// shortcut by the audio saver (the password enciphered beside a path that shows none). The shortcut reopens
// the day in a whole VykFrame, started with it and started by VykShortcutInterpreter, and what it plays,
// captured through the "file:" audio device, is the day's samples.
#include "interfaces/vyk_audio.h"
#include "interfaces/vyk_dialogs.h"
#include "interfaces/vyk_frame.h"
#include "interfaces/vyk_panel.h"
#include "platform/com/activation.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"
#include "testing/program_test_support.h"
#include "testing/pyftpd_server.h"
#include "testing/storegen/store_writer.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>

namespace {

constexpr int kStartMs = 60000; // a start under the sanitizers on a busy machine
const QString kBin = QStringLiteral(VYK_BIN_DIR);
const QString kLocation = QStringLiteral("Court 5");
const QDate kDay(2026, 12, 13);
constexpr DWORD kFileMs = 3000;

bool waitFor(const std::function<bool()>& condition, int timeoutMs = kStartMs)
{
    return program_test::waitFor(condition, timeoutMs);
}

store_fixture::StoreFormat dayFormat()
{
    return store_fixture::StoreFormat::pcm(1, 8000, 16);
}

class PasswordDayEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "run on a virtual X server";
        for (const char* folder : {"registry", "runtime", "data", "config", "server/rec", "shortcuts"})
            ASSERT_TRUE(QDir(m_root.path()).mkpath(QString::fromLatin1(folder)));
        ASSERT_TRUE(
            QFile::setPermissions(path("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        m_environment.set({{"VYK_REGISTRY_DIR", path("registry")},
                           {"XDG_RUNTIME_DIR", path("runtime")},
                           {"XDG_DATA_HOME", path("data")},
                           {"XDG_CONFIG_HOME", path("config")},
                           {"VYK_FRAME_TRACE", path("trace")}});
        qunsetenv("VYK_COM_RUNTIME_DIR");
        registerVykFrameProxies();
        ASSERT_TRUE(m_windowManager.start(m_root.path(), kStartMs));
    }
    void TearDown() override
    {
        m_panel.reset();
        m_frame.reset();
        endFrames();
        m_windowManager.stop(kStartMs);
        m_environment.restore();
    }

    QString path(const char* name) const { return m_root.filePath(QString::fromLatin1(name)); }

    // The component libraries and VykFrame registered as the run command does it, the player installed.
    void registerSuite()
    {
        QFile list(QDir(kBin).filePath(QStringLiteral("components.txt")));
        ASSERT_TRUE(list.open(QIODevice::ReadOnly | QIODevice::Text));
        for (const QString& library : QString::fromUtf8(list.readAll()).split(u'\n', Qt::SkipEmptyParts))
            ASSERT_EQ(runBuilt("regsvr", {QStringLiteral("/s"), QDir(kBin).filePath(library)}), 0)
                << library.toStdString();
        ASSERT_EQ(runBuilt("VykFrame", {QStringLiteral("/RegServer")}), 0);
        // The player product installed (the frame refuses to start without one), its demo store aside.
        ASSERT_EQ(runBuilt("VykDemoStore",
                           {QStringLiteral("--store"), path("demo"), QStringLiteral("--no-search-path"),
                            QStringLiteral("--player-product")}),
                  0);
    }
    // A program of the build run to its end; its exit status (-1 when it crashed or did not end).
    int runBuilt(const char* program, const QStringList& arguments)
    {
        QProcess process;
        process.setProcessEnvironment(programEnvironment());
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(QDir(kBin).filePath(QString::fromLatin1(program)), arguments);
        EXPECT_TRUE(process.waitForFinished(kStartMs)) << program;
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    static QProcessEnvironment programEnvironment()
    {
        return program_test::programEnvironment(QStringLiteral(VYK_LSAN_SUPPRESSIONS));
    }

    // The day (two files of Court 5, one after the other) in the server's folder "rec"; pyftpdlib serves it
    // to a user with a password.
    void startServer()
    {
        for (int i = 0; i < 2; ++i) {
            store_fixture::StoreFile file;
            file.location = kLocation;
            file.start = store_fixture::addMilliseconds(
                store_fixture::fileTime(kDay.year(), kDay.month(), kDay.day(), 10), i * qint64(kFileMs));
            file.format = dayFormat();
            file.durationMs = kFileMs;
            ASSERT_FALSE(store_fixture::writeStoreFile(path("server/rec"), file).isEmpty());
        }
        ftp_test::PyFtpdOptions options;
        options.root = path("server");
        options.users = {QStringLiteral("anna:s3cret")};
        options.listWildcards = true;
        options.restInAscii = true;
        m_server = std::make_unique<ftp_test::PyFtpdServer>(options);
        ASSERT_NE(m_server->port(), 0) << m_server->error().toStdString();
    }
    // The day's samples, as its files hold them, heard at the panel's master volume (0 to 255): the device's
    // volume is that times 256 of 65536, each sample scaled and truncated toward zero.
    static QByteArray daySamplesAt(LONG volume)
    {
        const QByteArray file = store_fixture::audioData(dayFormat(), kFileMs);
        QByteArray day = file + file;
        for (qsizetype i = 0; i + 1 < day.size(); i += 2) {
            const qint16 sample = qFromLittleEndian<qint16>(day.constData() + i);
            qToLittleEndian<qint16>(qint16(qint32(sample) * volume * 256 / 65536), day.data() + i);
        }
        return day;
    }

    // The shortcut a user saves: the day opened with the password in its path, given to the audio saver.
    QString saveShortcut()
    {
        ComPtr<IVYKAudio> manager;
        EXPECT_EQ(platform::createInstance(QStringLiteral("VYK.AudioManager"), manager), S_OK);
        if (!manager) return {};
        EXPECT_EQ(
            manager->put_Path(QStringLiteral("ftp://anna:s3cret@127.0.0.1:%1/rec").arg(m_server->port())),
            S_OK);
        EXPECT_EQ(manager->put_Location(kLocation), S_OK);
        EXPECT_EQ(manager->put_Date(DATE(QDate(1899, 12, 30).daysTo(kDay))), S_OK);
        ComPtr<IDispatch> day;
        EXPECT_EQ(manager.as<IVYKSpecifyAudio>()->get_Audio(day.put()), S_OK);
        if (!day) return {};
        ComPtr<DVYKAudioSaver> saver;
        EXPECT_EQ(platform::createInstance(QStringLiteral("VYK.AudioSaver"), saver), S_OK);
        if (!saver) return {};
        EXPECT_EQ(saver->put_Path(QStringLiteral("file://") + path("shortcuts")), S_OK);
        EXPECT_EQ(saver->put_Audio(day.get()), S_OK);
        QString shortcut;
        EXPECT_EQ(saver->SaveAsShortcut(&shortcut), S_OK);
        return shortcut;
    }

    // What the frame played into the capture file once the device has closed it (its header then gives the
    // size of its data); what there was, as a failure, when that did not happen within two minutes.
    ::testing::AssertionResult heardTheDay(const QString& capture)
    {
        Variant volume;
        if (!m_panel ||
            FAILED(platform::dispatchGetProperty(m_panel.get(), DISPID_PANEL_MASTERVOLUME, &volume)) ||
            FAILED(volume.changeType(VT_I4)))
            return ::testing::AssertionFailure() << "no master volume";
        const QByteArray expected = daySamplesAt(volume.lVal());
        QByteArray bytes;
        quint32 size = 0;
        const bool closed = waitFor(
            [&] {
                QFile file(capture);
                if (!file.open(QIODevice::ReadOnly)) return false;
                bytes = file.readAll();
                size = bytes.size() >= 44 ? qFromLittleEndian<quint32>(bytes.constData() + 40) : 0;
                return size != 0 && bytes.size() == 44 + qint64(size);
            },
            120000);
        if (!closed)
            return ::testing::AssertionFailure()
                   << "the capture holds " << bytes.size() << " bytes, its header tells " << size;
        if (bytes.mid(44) != expected)
            return ::testing::AssertionFailure() << "heard " << size << " bytes, not the day's "
                                                 << expected.size() << " at the volume " << volume.lVal();
        return ::testing::AssertionSuccess();
    }
    // The audio device of the programs started from now on: a capture into `file`.
    void captureInto(const QString& file)
    {
        m_environment.set({{"VYK_AUDIO_DEVICE", QStringLiteral("file:") + file}});
    }

    // The one frame of this test running (its trace says so, `count` times), its player panel.
    void reachRunningFrame(int count)
    {
        ASSERT_TRUE(waitFor([&] { return trace().filter(QStringLiteral(" running")).size() == count; }))
            << trace().join(u'|').toStdString();
        ASSERT_EQ(CoCreateInstance(CLSID_Frame, nullptr, CLSCTX_LOCAL_SERVER, IVykFrameDispatch::iid,
                                   m_frame.putVoid()),
                  S_OK);
        ASSERT_EQ(m_frame->get_PlayerPanel(m_panel.put()), S_OK);
    }
    QString panelLocation()
    {
        Variant value;
        if (!m_panel || FAILED(platform::dispatchGetProperty(m_panel.get(), DISPID_PANEL_LOCATION, &value)) ||
            FAILED(value.changeType(VT_BSTR)))
            return {};
        return value.bstrVal();
    }
    // Play, as the user presses it: a shortcut's day loads without playing.
    HRESULT play() { return m_panel ? platform::dispatchCall(m_panel.get(), DISPID_PANEL_PLAY) : E_POINTER; }
    QStringList trace() const
    {
        QFile file(path("trace"));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    // Every frame of this test ends (SIGTERM, as a session's end), with its references.
    void endFrames()
    {
        m_panel.reset();
        m_frame.reset();
        const QString frame = QDir(kBin).filePath(QStringLiteral("VykFrame"));
        for (qint64 pid : program_test::processesWithRuntime(frame, path("runtime")))
            ::kill(pid_t(pid), SIGTERM);
        waitFor([&] { return program_test::processesWithRuntime(frame, path("runtime")).isEmpty(); });
        for (qint64 pid : program_test::processesWithRuntime(frame, path("runtime")))
            ::kill(pid_t(pid), SIGKILL);
    }

    std::unique_ptr<ftp_test::PyFtpdServer> m_server;

private:
    QTemporaryDir m_root;
    program_test::TestEnvironment m_environment;
    program_test::WindowManager m_windowManager;
    ComPtr<IVykFrameDispatch> m_frame;
    ComPtr<IDispatch> m_panel;
};

} // namespace

TEST_F(PasswordDayEndToEndTest, AShortcutOfThePasswordDayReopensInTheFrameAndThroughTheInterpreter)
{
    VYK_REQUIRE_PYFTPD();
    ASSERT_NO_FATAL_FAILURE(registerSuite());
    ASSERT_NO_FATAL_FAILURE(startServer());
    const QString shortcut = saveShortcut();
    ASSERT_FALSE(shortcut.isEmpty());
    QFile saved(shortcut);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray kept = saved.readAll();
    EXPECT_FALSE(kept.contains("s3cret")) << kept.toStdString();
    EXPECT_TRUE(kept.contains("Password=")) << kept.toStdString();

    // Started with the shortcut.
    captureInto(path("frame.wav"));
    QProcess frame;
    frame.setProcessEnvironment(programEnvironment());
    frame.setProcessChannelMode(QProcess::ForwardedChannels);
    frame.start(QDir(kBin).filePath(QStringLiteral("VykFrame")), {shortcut});
    ASSERT_TRUE(frame.waitForStarted(kStartMs));
    ASSERT_NO_FATAL_FAILURE(reachRunningFrame(1));
    ASSERT_TRUE(waitFor([&] { return panelLocation() == kLocation; })) << trace().join(u'|').toStdString();
    ASSERT_EQ(play(), S_OK);
    EXPECT_TRUE(heardTheDay(path("frame.wav"))) << trace().join(u'|').toStdString() << "\n"
                                                << m_server->logTail(2000).toStdString();
    EXPECT_EQ(trace().filter(QStringLiteral(" box ")), QStringList{});
    endFrames();
    // endFrames' wait runs the events, in which the frame's end may already have been seen.
    EXPECT_TRUE(frame.state() == QProcess::NotRunning || frame.waitForFinished(kStartMs));

    // Opened by the shortcut interpreter, which starts the frame.
    captureInto(path("interpreter.wav"));
    ASSERT_EQ(runBuilt("VykShortcutInterpreter", {shortcut}), 0);
    ASSERT_NO_FATAL_FAILURE(reachRunningFrame(2));
    ASSERT_TRUE(waitFor([&] { return panelLocation() == kLocation; })) << trace().join(u'|').toStdString();
    ASSERT_EQ(play(), S_OK);
    EXPECT_TRUE(heardTheDay(path("interpreter.wav"))) << trace().join(u'|').toStdString() << "\n"
                                                      << m_server->logTail(2000).toStdString();
    EXPECT_EQ(trace().filter(QStringLiteral(" box ")), QStringList{});
}
