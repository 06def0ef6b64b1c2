// The launchers as the desktop and a disc run them, on a virtual X server with a window manager (openbox,
// when installed), in registry, runtime, data and settings folders of their own: a shortcut written through
// the file bag and given to VykShortcutInterpreter starts VykFrame, a second one reaches the running frame,
// and the player panel holds each shortcut's day and range with one VykFrame running; a shortcut opened
// while VykFrame starts with a link follows the link; the interpreter returns while the frame asks about a
// shortcut's missing store; a file that is no shortcut is shown in a box; VykAutorun run from a copy of the
// AutoRun folder starts the VykFrame that "LastInstallationDirectory" names, and without it opens the page
// beside it.
#include "interfaces/vyk_bag.h"
#include "interfaces/vyk_dialogs.h"
#include "interfaces/vyk_frame.h"
#include "interfaces/vyk_panel.h"
#include "launchers/shortcut_interpreter.h"
#include "platform/com/activation.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"
#include "platform/registry/registry.h"
#include "testing/program_test_support.h"

#include <QDate>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <functional>

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

constexpr int kStartMs = 60000; // a start under the sanitizers on a busy machine
const QString kBin = QStringLiteral(VYK_BIN_DIR);
const QDate kDemoDay(2026, 11, 2);

// Waits (running the event loop) until the condition holds; false when it did not within the time.
bool waitFor(const std::function<bool()>& condition, int timeoutMs = kStartMs)
{
    return program_test::waitFor(condition, timeoutMs);
}

DATE oleDate(const QDate& day, int hour = 0, int minute = 0, int second = 0)
{
    return double(QDate(1899, 12, 30).daysTo(day)) + (hour * 3600 + minute * 60 + second) / 86400.0;
}

class LaunchersProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "run on a virtual X server";
        for (const char* folder : {"registry", "runtime", "data", "config", "tools"})
            ASSERT_TRUE(QDir(m_root.path()).mkpath(QString::fromLatin1(folder)));
        ASSERT_TRUE(
            QFile::setPermissions(path("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        m_environment.set(environmentOfTest());
        qunsetenv("VYK_COM_RUNTIME_DIR");
        registerVykFrameProxies();
        // The desktop's handler of documents: a stand-in that notes what it was given.
        ASSERT_TRUE(program_test::writeOpenerStandIn(path("tools"), path("opened")));
        ASSERT_TRUE(m_windowManager.start(m_root.path(), kStartMs));
    }
    void TearDown() override
    {
        m_panel.reset();
        m_frame.reset();
        for (qint64 pid : framesOfThisTest())
            ::kill(pid_t(pid), SIGKILL);
        m_windowManager.stop(kStartMs);
        m_environment.restore();
    }

    program_test::TestEnvironment::Settings environmentOfTest() const
    {
        return {{"VYK_REGISTRY_DIR", path("registry")},
                {"XDG_RUNTIME_DIR", path("runtime")},
                {"XDG_DATA_HOME", path("data")},
                {"XDG_CONFIG_HOME", path("config")},
                {"VYK_AUDIO_DEVICE", QStringLiteral("null")},
                {"VYK_FRAME_TRACE", path("trace")}};
    }
    QString path(const char* name) const { return m_root.filePath(QString::fromLatin1(name)); }

    // The visible windows with this title (xdotool).
    static QStringList windowsTitled(const QString& title)
    {
        QProcess search;
        search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                 QStringLiteral("--name"), u'^' + title + u'$'});
        if (!search.waitForFinished(kStartMs)) return {};
        return QString::fromUtf8(search.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    }
    // Presses a key in a window, as the user does once it has the focus.
    static void pressIn(const QString& window, const QString& key)
    {
        QProcess::execute(QStringLiteral("xdotool"),
                          {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window,
                           QStringLiteral("key"), QStringLiteral("--clearmodifiers"), key});
    }
    // A program of the build started, not waited for.
    void startBuilt(QProcess& process, const char* program, const QStringList& arguments)
    {
        process.setProcessEnvironment(programEnvironment());
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(QDir(kBin).filePath(QString::fromLatin1(program)), arguments);
        ASSERT_TRUE(process.waitForStarted(kStartMs));
    }
    static int statusOf(const QProcess& process)
    {
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    // Ours, with the X display in place of the offscreen platform of this test's own process, and the
    // stand-in document opener first on the search path.
    QProcessEnvironment programEnvironment() const
    {
        return program_test::programEnvironment(QStringLiteral(VYK_LSAN_SUPPRESSIONS), path("tools"));
    }
    // A program run to its end (onTerminal: as from a terminal without a display); its exit status (-1 when
    // it crashed or did not end).
    int run(const QString& program, const QStringList& arguments, bool onTerminal = false)
    {
        QProcess process;
        QProcessEnvironment environment = programEnvironment();
        if (onTerminal) environment.remove(QStringLiteral("DISPLAY"));
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(program, arguments);
        EXPECT_TRUE(process.waitForFinished(kStartMs)) << program.toStdString();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    int runBuilt(const char* program, const QStringList& arguments, bool onTerminal = false)
    {
        return run(QDir(kBin).filePath(QString::fromLatin1(program)), arguments, onTerminal);
    }

    // The one frame of this test running (its trace says so), reached through the registry; its player panel.
    void reachRunningFrame()
    {
        ASSERT_TRUE(waitFor([&] { return lines("trace").filter(QStringLiteral(" running")).size() == 1; }))
            << lines("trace").join(u'|').toStdString();
        ASSERT_EQ(CoCreateInstance(CLSID_Frame, nullptr, CLSCTX_LOCAL_SERVER, IVykFrameDispatch::iid,
                                   m_frame.putVoid()),
                  S_OK);
        ASSERT_EQ(m_frame->get_PlayerPanel(m_panel.put()), S_OK);
    }

    // The suite registered with its demo store, the interpreter as the shortcut file type's handler; the
    // links of the store's days, North Gate's first.
    void registerWithStore(QStringList* links = nullptr)
    {
        registerSuite();
        ASSERT_EQ(runBuilt("VykShortcutInterpreter", {QStringLiteral("-regserver")}), 0);
        QProcess demo;
        startBuilt(demo, "VykDemoStore",
                   {QStringLiteral("--store"), store(), QStringLiteral("--no-search-path"),
                    QStringLiteral("--player-product")});
        ASSERT_TRUE(demo.waitForFinished(kStartMs));
        ASSERT_EQ(statusOf(demo), 0);
        if (links) *links = QString::fromUtf8(demo.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    }
    QString store() const { return path("store"); }

    // The component libraries and VykFrame registered as the run command does it, the products installed.
    void registerSuite()
    {
        QFile list(QDir(kBin).filePath(QStringLiteral("components.txt")));
        ASSERT_TRUE(list.open(QIODevice::ReadOnly | QIODevice::Text));
        for (const QString& library : QString::fromUtf8(list.readAll()).split(u'\n', Qt::SkipEmptyParts))
            ASSERT_EQ(runBuilt("regsvr", {QStringLiteral("/s"), QDir(kBin).filePath(library)}), 0)
                << library.toStdString();
        ASSERT_EQ(runBuilt("VykFrame", {QStringLiteral("/RegServer")}), 0);
    }

    // The VykFrame processes of this test's runtime folder.
    QList<qint64> framesOfThisTest() const
    {
        return program_test::processesWithRuntime(QDir(kBin).filePath(QStringLiteral("VykFrame")),
                                                  path("runtime"));
    }
    // The local files the desktop's handler was given (as paths or file URLs).
    QStringList openedFiles() const
    {
        QStringList files;
        for (const QString& line : lines("opened"))
            files.append(QUrl::fromUserInput(line).toLocalFile());
        return files;
    }
    QStringList lines(const char* file) const
    {
        QFile text(path(file));
        if (!text.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
        return QString::fromUtf8(text.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    // A shortcut to a range of a location's day of the store, written through the file bag.
    QString writeShortcut(const char* name, const QString& store, const QString& location, DATE from, DATE to)
    {
        const QString file = path(name);
        ComPtr<IVYKFileBag> bag;
        EXPECT_EQ(platform::createInstance(QStringLiteral("VYK.FileBag"), nullptr, CLSCTX_INPROC_SERVER,
                                           IVYKFileBag::iid, bag.putVoid()),
                  S_OK);
        if (!bag) return file;
        EXPECT_TRUE(SUCCEEDED(bag->put_File(file))); // S_FALSE: the file is new
        EXPECT_EQ(bag->put_Section(QStringLiteral("Audio")), S_OK);
        EXPECT_EQ(bag->put_Flags(VYK_SHORTCUT), S_OK);
        ComPtr<IPropertyBag> values;
        EXPECT_EQ(bag->QueryInterface(IPropertyBag::iid, values.putVoid()), S_OK);
        const std::pair<const char*, Variant> entries[] = {
            {"Path", Variant(QStringLiteral("file://") + store)},
            {"Location", Variant(location)},
            {"Date", Variant::fromDate(oleDate(kDemoDay))},
            {"RangeStart", Variant::fromDate(from)},
            {"RangeEnd", Variant::fromDate(to)}};
        for (auto [key, value] : entries)
            EXPECT_EQ(values->Write(QString::fromLatin1(key), &value), S_OK) << key;
        return file;
    }

    Variant panelProperty(DISPID dispid)
    {
        Variant value;
        if (!m_panel || FAILED(platform::dispatchGetProperty(m_panel.get(), dispid, &value))) return {};
        return value;
    }
    // The panel's location and range, as "Location start-end" in seconds of the day.
    QString panelDay()
    {
        Variant location = panelProperty(DISPID_PANEL_LOCATION);
        Variant start = panelProperty(DISPID_PANEL_RANGESTART);
        Variant end = panelProperty(DISPID_PANEL_RANGEEND);
        if (FAILED(location.changeType(VT_BSTR)) || FAILED(start.changeType(VT_DATE)) ||
            FAILED(end.changeType(VT_DATE)))
            return {};
        // No day of the demo store loaded (no audio: no range).
        const auto onTheDay = [](DATE date) { return std::abs(date - oleDate(kDemoDay)) < 2; };
        if (!onTheDay(start.date()) || !onTheDay(end.date())) return {};
        const auto seconds = [](DATE date) { return qRound((date - oleDate(kDemoDay)) * 86400); };
        return QStringLiteral("%1 %2-%3")
            .arg(location.bstrVal())
            .arg(seconds(start.date()))
            .arg(seconds(end.date()));
    }
    static QString day(const char* location, int fromSeconds, int toSeconds)
    {
        return QStringLiteral("%1 %2-%3").arg(QLatin1String(location)).arg(fromSeconds).arg(toSeconds);
    }

    QTemporaryDir m_root;
    program_test::WindowManager m_windowManager;
    program_test::TestEnvironment m_environment;
    ComPtr<IVykFrameDispatch> m_frame;
    ComPtr<IDispatch> m_panel;
};

} // namespace

TEST_F(LaunchersProgramTest, AShortcutStartsTheFrameAndASecondReachesTheRunningOne)
{
    ASSERT_NO_FATAL_FAILURE(registerWithStore());
    const QString first = writeShortcut("north.vyk", store(), QStringLiteral("North Gate"),
                                        oleDate(kDemoDay, 9, 1, 0), oleDate(kDemoDay, 9, 2, 30));
    const QString second = writeShortcut("harbour.vyk", store(), QStringLiteral("Harbour Office"),
                                         oleDate(kDemoDay, 14, 1, 0), oleDate(kDemoDay, 14, 2, 59));

    // No frame runs: the interpreter's activation starts it, and it opens the shortcut's range.
    ASSERT_EQ(framesOfThisTest(), QList<qint64>{});
    ASSERT_EQ(runBuilt("VykShortcutInterpreter", {first}), 0);
    ASSERT_NO_FATAL_FAILURE(reachRunningFrame());
    const QString northGate = day("North Gate", 9 * 3600 + 60, 9 * 3600 + 150);
    EXPECT_TRUE(waitFor([&] { return panelDay() == northGate; })) << panelDay().toStdString();

    // The frame runs: the second shortcut reaches it.
    ASSERT_EQ(runBuilt("VykShortcutInterpreter", {QLatin1Char('"') + second + QStringLiteral("\"  ")}), 0);
    const QString harbour = day("Harbour Office", 14 * 3600 + 60, 14 * 3600 + 179);
    EXPECT_TRUE(waitFor([&] { return panelDay() == harbour; })) << panelDay().toStdString();
    EXPECT_EQ(framesOfThisTest().size(), 1);
    EXPECT_EQ(lines("trace").filter(QStringLiteral(" box ")), QStringList{});

    // A file that is no shortcut, opened from a terminal without a display (no box, the reason on the
    // standard error): refused (the code modulo 256), nothing started.
    EXPECT_EQ(runBuilt("VykShortcutInterpreter", {first + QStringLiteral(".bak")}, true),
              256 + SHORTCUT_NOT_A_SHORTCUT);
    EXPECT_EQ(framesOfThisTest().size(), 1);
}

// VykFrame started with a link and a shortcut opened meanwhile: the shortcut came in while the link's search
// (along many search paths before the store) ran its events, was loaded inside it, and the link's load then
// failed with "No audio specified" and a box. The shortcut now waits its turn: the link's day loads, then the
// shortcut's range, and no box shows.
TEST_F(LaunchersProgramTest, AShortcutOpenedWhileTheFrameStartsWithALinkFollowsTheLink)
{
    QStringList links;
    registerWithStore(&links);
    ASSERT_FALSE(links.isEmpty());
    ComPtr<IVYKSearchPaths> paths;
    ASSERT_EQ(platform::createInstance(QStringLiteral("VYK.AudioManager"), nullptr, CLSCTX_INPROC_SERVER,
                                       IVYKSearchPaths::iid, paths.putVoid()),
              S_OK);
    for (int i = 0; i < 400; ++i)
        ASSERT_EQ(paths->Append(QStringLiteral("file://") + path("nowhere") + QStringLiteral("/%1").arg(i)),
                  S_OK);
    ASSERT_EQ(paths->Append(QStringLiteral("file://") + store()), S_OK);
    ASSERT_EQ(paths->Save(), S_OK);
    paths.reset();
    const QString shortcut = writeShortcut("harbour.vyk", store(), QStringLiteral("Harbour Office"),
                                           oleDate(kDemoDay, 14, 1, 0), oleDate(kDemoDay, 14, 2, 59));
    QProcess frame;
    startBuilt(frame, "VykFrame", {links.front()});
    ASSERT_TRUE(waitFor([&] {
        return !lines("trace").filter(QStringLiteral("load link North Gate")).isEmpty();
    })) << lines("trace").join(u'|').toStdString();
    QProcess interpreter;
    startBuilt(interpreter, "VykShortcutInterpreter", {shortcut});
    ASSERT_TRUE(interpreter.waitForFinished(kStartMs));
    EXPECT_EQ(statusOf(interpreter), 0);
    ASSERT_NO_FATAL_FAILURE(reachRunningFrame());
    const QString harbour = day("Harbour Office", 14 * 3600 + 60, 14 * 3600 + 179);
    EXPECT_TRUE(waitFor([&] { return panelDay() == harbour; })) << panelDay().toStdString();
    const QStringList trace = lines("trace");
    EXPECT_EQ(trace.filter(QStringLiteral(" box ")), QStringList{}) << trace.join(u'|').toStdString();
    // The shortcut came while the start-up link was served, and was loaded after it.
    const auto at = [&](const QString& what) {
        for (qsizetype i = 0; i < trace.size(); ++i)
            if (trace[i].contains(what)) return i;
        return qsizetype(-1);
    };
    EXPECT_LT(at(QStringLiteral(" request bag ")), at(QStringLiteral(" running")));
    EXPECT_LT(at(QStringLiteral(" running")), at(QStringLiteral(" load shortcut ")));
}

// A shortcut to a store that is not there: the frame asks whether to browse for it, and the interpreter
// waited for that box until it was answered or killed. It returns now; a second shortcut meanwhile is no
// longer loaded inside that box's loop but after it.
TEST_F(LaunchersProgramTest, TheInterpreterReturnsWhileTheFrameAsksAboutAMissingStore)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "xdotool answers the box (scripts/install-deps.sh installs it)";
    registerWithStore();
    QProcess frame;
    startBuilt(frame, "VykFrame", {});
    ASSERT_NO_FATAL_FAILURE(reachRunningFrame());
    const QString missing = writeShortcut("gone.vyk", path("no store"), QStringLiteral("North Gate"),
                                          oleDate(kDemoDay, 9, 1, 0), oleDate(kDemoDay, 9, 2, 30));
    const QString harbour = writeShortcut("harbour.vyk", store(), QStringLiteral("Harbour Office"),
                                          oleDate(kDemoDay, 14, 1, 0), oleDate(kDemoDay, 14, 2, 59));

    QProcess first;
    startBuilt(first, "VykShortcutInterpreter", {missing});
    QStringList box;
    EXPECT_TRUE(waitFor([&] { return !(box = windowsTitled(QStringLiteral("Audio Browse"))).isEmpty(); }));
    const bool firstReturned = first.state() == QProcess::NotRunning || first.waitForFinished(kStartMs / 4);
    EXPECT_TRUE(firstReturned) << "the interpreter waits for the frame's box";
    QProcess second;
    startBuilt(second, "VykShortcutInterpreter", {harbour});
    EXPECT_TRUE(second.waitForFinished(kStartMs / 4) || second.state() == QProcess::NotRunning);
    EXPECT_EQ(statusOf(second), 0);
    // Not loaded while the box is open.
    QEventLoop settle;
    QTimer::singleShot(1000, &settle, &QEventLoop::quit);
    settle.exec();
    const QString harbourDay = day("Harbour Office", 14 * 3600 + 60, 14 * 3600 + 179);
    EXPECT_NE(panelDay(), harbourDay);
    for (const QString& window : box)
        pressIn(window, QStringLiteral("Escape")); // "No": no browsing
    EXPECT_TRUE(waitFor([&] { return panelDay() == harbourDay; })) << panelDay().toStdString();
    if (!firstReturned) {
        EXPECT_TRUE(first.waitForFinished(kStartMs));
    }
    EXPECT_EQ(statusOf(first), 0);
}

// The desktop opens a text file named as a shortcut: the interpreter said nothing and ended with 251. It
// shows the suite's box (its caption, the text with the code) and ends with the same status once it is
// closed; a terminal reads the same line.
TEST_F(LaunchersProgramTest, AFileThatIsNoShortcutIsShownInABox)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "xdotool closes the box (scripts/install-deps.sh installs it)";
    const QString text = path("notes.vyk");
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Remember to buy milk.\n");
    file.close();
    QProcess interpreter;
    startBuilt(interpreter, "VykShortcutInterpreter", {text});
    QStringList box;
    ASSERT_TRUE(waitFor([&] { return !(box = windowsTitled(QStringLiteral("VYK Velm"))).isEmpty(); }));
    EXPECT_EQ(interpreter.state(), QProcess::Running); // the box waits for the user
    for (const QString& window : box)
        pressIn(window, QStringLiteral("Return"));
    ASSERT_TRUE(interpreter.waitForFinished(kStartMs));
    EXPECT_EQ(statusOf(interpreter), 256 + SHORTCUT_NO_SECTIONS);
    const QString said = QString::fromUtf8(interpreter.readAllStandardError());
    EXPECT_TRUE(
        said.startsWith(QStringLiteral("VykShortcutInterpreter: The file you are attempting to open is "
                                       "not a valid VYK file.\n%1 (0xe011a004)\n")
                            .arg(text)))
        << said.toStdString();
    EXPECT_EQ(framesOfThisTest(), QList<qint64>{});
}

TEST_F(LaunchersProgramTest, TheDiscsAutorunStartsTheInstalledFrameOrOpensItsPage)
{
    // The AutoRun folder as a disc holds it, away from the build.
    const QString disc = path("disc");
    ASSERT_TRUE(QDir().mkpath(disc));
    const QDir built(QDir(kBin).filePath(QStringLiteral("AutoRun")));
    for (const QString& name : built.entryList(QDir::Files)) {
        ASSERT_TRUE(QFile::copy(built.filePath(name), QDir(disc).filePath(name))) << name.toStdString();
        ASSERT_TRUE(
            QFile::setPermissions(QDir(disc).filePath(name), QFile(built.filePath(name)).permissions()));
    }
    for (const char* name : {"VykAutorun", "VYKAutorun.htm", "autorun.sh", "autorun.inf"})
        EXPECT_TRUE(built.exists(QString::fromLatin1(name))) << name;

    // Nothing installed: the page beside the program opens (through the desktop's handler).
    ASSERT_EQ(run(QStringLiteral("/bin/sh"), {QDir(disc).filePath(QStringLiteral("autorun.sh"))}), 0);
    EXPECT_EQ(openedFiles(), QStringList{QDir(disc).filePath(QStringLiteral("VYKAutorun.htm"))});
    EXPECT_EQ(framesOfThisTest(), QList<qint64>{});

    // An installation named in the machine settings (its components registered, the frame not): its VykFrame
    // starts, no page opens.
    registerSuite();
    ASSERT_EQ(runBuilt("VykFrame", {QStringLiteral("/UnregServer")}), 0);
    platform::RegistryKey key;
    ASSERT_EQ(key.create(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\VYK\\VYK Velm\\2.0")), ERROR_SUCCESS);
    ASSERT_EQ(
        key.setValue(QStringLiteral("LastInstallationDirectory"), platform::RegistryValue::fromString(kBin)),
        ERROR_SUCCESS);
    ASSERT_EQ(key.setValue(QStringLiteral("Products"), platform::RegistryValue::fromDword(1)), ERROR_SUCCESS);
    QFile::remove(path("opened"));
    ASSERT_EQ(run(QDir(disc).filePath(QStringLiteral("VykAutorun")), {}), 0);
    EXPECT_TRUE(waitFor([&] { return lines("trace").filter(QStringLiteral(" running")).size() == 1; }))
        << lines("trace").join(u'|').toStdString();
    EXPECT_EQ(framesOfThisTest().size(), 1);
    EXPECT_EQ(openedFiles(), QStringList{});
}
