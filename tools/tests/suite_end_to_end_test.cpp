// The suite end to end, as a user runs it, on a virtual X server with a small window manager when one
// is installed: in temporary registry, runtime and data folders the component libraries and VykFrame are
// registered, the demo store is generated and VykFrame starts on a demo day's link with the null audio
// device. Through the Frame object (its local server) the tests read what the player panel holds: the demo
// day plays, a second start hands its request to the first and ends, links and a shortcut opened in a row
// each show their own whole day or range, and a day opens from a folder typed into the Open Audio dialog or
// picked in its tree, keys pressed by xdotool; a range end and a play time typed at it play the range, and
// two shortcuts of one range start replace each other only when the user says so. One VykFrame remains, and
// SIGTERM ends it with status 0 after it saved its settings.
#include "interfaces/vyk_bag.h"
#include "interfaces/vyk_frame.h"
#include "interfaces/vyk_panel.h"
#include "interfaces/vyk_player.h"
#include "platform/com/activation.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"
#include "platform/com/persistence.h"
#include "testing/program_test_support.h"
#include "testing/storegen/store_writer.h"

#include <QDate>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <functional>

namespace {

constexpr int kStartMs = 60000; // a start under the sanitizers on a busy machine
const QString kBin = QStringLiteral(VYK_BIN_DIR);

// Waits (running the event loop) until the condition holds; false when it did not within the time.
bool waitFor(const std::function<bool()>& condition, int timeoutMs = kStartMs)
{
    return program_test::waitFor(condition, timeoutMs);
}

class SuiteEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "run on a virtual X server";
        for (const char* folder : {"registry", "runtime", "data", "config"})
            ASSERT_TRUE(QDir(m_root.path()).mkpath(QString::fromLatin1(folder)));
        ASSERT_TRUE(
            QFile::setPermissions(path("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        m_environment.set({{"VYK_REGISTRY_DIR", path("registry")},
                           {"XDG_RUNTIME_DIR", path("runtime")},
                           {"XDG_DATA_HOME", path("data")},
                           {"XDG_CONFIG_HOME", path("config")},
                           {"VYK_AUDIO_DEVICE", QStringLiteral("null")},
                           {"VYK_FRAME_TRACE", path("trace")}});
        qunsetenv("VYK_COM_RUNTIME_DIR");
        registerVykFrameProxies();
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

    QString path(const char* name) const { return m_root.filePath(QString::fromLatin1(name)); }

    // Registered and generated as the run command does it; the demo links, North Gate's first.
    void registerSuite(QStringList* links)
    {
        QFile list(QDir(kBin).filePath(QStringLiteral("components.txt")));
        ASSERT_TRUE(list.open(QIODevice::ReadOnly | QIODevice::Text));
        int status = -1;
        for (const QString& library : QString::fromUtf8(list.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
            run(QStringLiteral("regsvr"), {QStringLiteral("/s"), QDir(kBin).filePath(library)}, &status);
            ASSERT_EQ(status, 0) << library.toStdString();
        }
        run(QStringLiteral("VykFrame"), {QStringLiteral("/RegServer")}, &status);
        ASSERT_EQ(status, 0);
        *links = run(QStringLiteral("VykDemoStore"), {QStringLiteral("--player-product")}, &status)
                     .split(u'\n', Qt::SkipEmptyParts);
        ASSERT_EQ(status, 0);
        ASSERT_EQ(links->size(), 2);
        ASSERT_TRUE(QDir(path("data")).exists(QStringLiteral("vyk-velm/demo-store")));
    }

    // The first start: running, with the Frame object and its player panel in hand.
    void startFirst(QProcess& first, const QString& request)
    {
        first.setProcessEnvironment(programEnvironment());
        first.setProcessChannelMode(QProcess::ForwardedChannels);
        first.start(QDir(kBin).filePath(QStringLiteral("VykFrame")), {request});
        ASSERT_TRUE(first.waitForStarted(kStartMs));
        ASSERT_TRUE(waitFor([&] { return trace().filter(QStringLiteral(" running")).size() == 1; }))
            << trace().join(u'|').toStdString();
        ASSERT_EQ(CoCreateInstance(CLSID_Frame, nullptr, CLSCTX_LOCAL_SERVER, IVykFrameDispatch::iid,
                                   m_frame.putVoid()),
                  S_OK);
        ASSERT_EQ(m_frame->get_PlayerPanel(m_panel.put()), S_OK);
        ASSERT_TRUE(m_panel);
    }
    // A second start with one request: it hands the request over and ends well.
    void startSecond(const QString& request)
    {
        QProcess second;
        second.setProcessEnvironment(programEnvironment());
        second.setProcessChannelMode(QProcess::ForwardedChannels);
        second.start(QDir(kBin).filePath(QStringLiteral("VykFrame")), {request});
        ASSERT_TRUE(second.waitForFinished(30000)); // seconds, even under the sanitizers
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0) << request.toStdString();
    }

    // A program of the suite, run to its end; its standard output.
    QString run(const QString& program, const QStringList& arguments, int* status)
    {
        QProcess process;
        process.setProcessEnvironment(programEnvironment());
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(QDir(kBin).filePath(program), arguments);
        EXPECT_TRUE(process.waitForFinished(kStartMs)) << program.toStdString();
        *status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        return QString::fromUtf8(process.readAllStandardOutput());
    }
    // Ours, with the X display in place of the offscreen platform of this test's own process.
    static QProcessEnvironment programEnvironment()
    {
        return program_test::programEnvironment(QStringLiteral(VYK_LSAN_SUPPRESSIONS));
    }

    // The VykFrame processes of this test's runtime folder.
    QList<qint64> framesOfThisTest() const
    {
        return program_test::processesWithRuntime(QDir(kBin).filePath(QStringLiteral("VykFrame")),
                                                  path("runtime"));
    }

    QStringList trace() const
    {
        QFile file(path("trace"));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    // The visible windows with this title (xdotool).
    static QStringList windowsTitled(const QString& title)
    {
        QProcess search;
        search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                 QStringLiteral("--name"), u'^' + title + u'$'});
        if (!search.waitForFinished(kStartMs)) return {};
        return QString::fromUtf8(search.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    }
    // The one visible window with this title, once it shows.
    static QString windowTitled(const QString& title)
    {
        QStringList found;
        if (!waitFor([&] { return (found = windowsTitled(title)).size() == 1; })) return {};
        return found.front();
    }
    // What a user does at the keyboard in a window that has the focus: xdotool's keys ("ctrl+F6") and, for
    // a "type:" entry, the text typed.
    static void keysIn(const QString& window, const QStringList& keys)
    {
        for (const QString& key : keys) {
            QStringList arguments{QStringLiteral("windowactivate"), QStringLiteral("--sync"), window};
            if (key.startsWith(QStringLiteral("type:")))
                arguments << QStringLiteral("type") << QStringLiteral("--delay") << QStringLiteral("20")
                          << key.mid(5);
            else
                arguments << QStringLiteral("key") << QStringLiteral("--clearmodifiers") << key;
            ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), arguments), 0) << key.toStdString();
        }
    }

    Variant panelProperty(DISPID dispid)
    {
        Variant value;
        if (!m_panel || FAILED(platform::dispatchGetProperty(m_panel.get(), dispid, &value))) return {};
        return value;
    }
    QString panelLocation()
    {
        Variant value = panelProperty(DISPID_PANEL_LOCATION);
        return SUCCEEDED(value.changeType(VT_BSTR)) ? value.bstrVal() : QString();
    }
    LONG panelPlayState()
    {
        Variant value = panelProperty(DISPID_PANEL_PLAYSTATE);
        return SUCCEEDED(value.changeType(VT_I4)) ? value.lVal() : -1;
    }
    DATE panelDate(DISPID dispid)
    {
        Variant value = panelProperty(dispid);
        return SUCCEEDED(value.changeType(VT_DATE)) ? value.date() : 0;
    }
    DATE panelPlayTime() { return panelDate(DISPID_PANEL_PLAYTIME); }
    // "location hh:mm:ss-hh:mm:ss" of what the panel shows, to the second.
    QString panelShows()
    {
        const auto clock = [](DATE date) {
            const long long s = std::llround((date - std::floor(date)) * 86400.0);
            return QString::asprintf("%02lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
        };
        return QStringLiteral("%1 %2-%3")
            .arg(panelLocation(), clock(panelDate(DISPID_PANEL_RANGESTART)),
                 clock(panelDate(DISPID_PANEL_RANGEEND)));
    }

    QTemporaryDir m_root;
    program_test::TestEnvironment m_environment;
    ComPtr<IVykFrameDispatch> m_frame;
    ComPtr<IDispatch> m_panel;
    program_test::WindowManager m_windowManager;
};

} // namespace

TEST_F(SuiteEndToEndTest, TheDemoDayPlaysAndASecondStartHandsTheOtherLocationToTheFirst)
{
    QStringList links;
    ASSERT_NO_FATAL_FAILURE(registerSuite(&links));
    QProcess first;
    ASSERT_NO_FATAL_FAILURE(startFirst(first, links[0]));
    EXPECT_TRUE(waitFor([&] { return panelLocation() == QStringLiteral("North Gate"); }))
        << panelLocation().toStdString();
    EXPECT_TRUE(waitFor([&] { return panelPlayState() == Playing; })) << panelPlayState();
    const DATE started = panelPlayTime();
    EXPECT_NE(started, 0);
    EXPECT_TRUE(waitFor([&] { return panelPlayTime() > started + 1.0 / 86400; }))
        << "the play time stands still";

    startSecond(links[1]);
    EXPECT_TRUE(waitFor([&] { return panelLocation() == QStringLiteral("Harbour Office"); }))
        << panelLocation().toStdString();
    EXPECT_EQ(framesOfThisTest(), QList<qint64>{first.processId()});
    EXPECT_EQ(trace().filter(QStringLiteral(" box ")), QStringList{});

    // The end of the session: the settings are saved (a volume set now is in the user's settings after it),
    // then the program ends well.
    ASSERT_EQ(platform::dispatchPutProperty(m_panel.get(), DISPID_PANEL_MASTERVOLUME, Variant(LONG(77))),
              S_OK);
    Variant volume = panelProperty(DISPID_PANEL_MASTERVOLUME);
    ASSERT_TRUE(SUCCEEDED(volume.changeType(VT_I4)));
    const QByteArray savedVolume =
        QStringLiteral("\"Volume\"=dword:0x%1").arg(volume.lVal(), 8, 16, QLatin1Char('0')).toLatin1();
    m_panel.reset();
    m_frame.reset();
    ::kill(pid_t(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(kStartMs));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
    QFile hive(QDir(path("registry")).filePath(QStringLiteral("user.hive")));
    ASSERT_TRUE(hive.open(QIODevice::ReadOnly));
    EXPECT_TRUE(hive.readAll().contains(savedVolume)) << savedVolume.toStdString();
}

// A link, a shortcut to a range of its day, then the other location's link: each shows its own whole day or
// range, and the last day plays (a new day never inherits the range the shortcut left).
TEST_F(SuiteEndToEndTest, LinksAndAShortcutInARowEachShowTheirOwnDayOrRange)
{
    QStringList links;
    ASSERT_NO_FATAL_FAILURE(registerSuite(&links));
    // The demo days (tools/demo_store), six minutes each; a whole day's range ends within its last second.
    const QString northGate = QStringLiteral("North Gate 09:00:00-09:05:59");
    const QString harbour = QStringLiteral("Harbour Office 14:00:00-14:05:59");
    const QString harbourRange = QStringLiteral("Harbour Office 14:01:00-14:02:59");

    QProcess first;
    ASSERT_NO_FATAL_FAILURE(startFirst(first, links[1]));
    EXPECT_TRUE(waitFor([&] { return panelShows() == harbour; })) << panelShows().toStdString();
    const DATE day = std::floor(panelDate(DISPID_PANEL_DATE));
    ASSERT_GT(day, 0);

    // The shortcut a user saved of 14:01:00-14:02:59 on that day.
    const QString shortcut = path("data") + QStringLiteral("/harbour range.vyk");
    {
        ComPtr<IVYKFileBag> fileBag;
        ComPtr<IPropertyBag> bag;
        ASSERT_EQ(platform::createInstance(QStringLiteral("VYK.FileBag"), fileBag), S_OK);
        ASSERT_EQ(fileBag->QueryInterface(IPropertyBag::iid, bag.putVoid()), S_OK);
        ASSERT_TRUE(SUCCEEDED(fileBag->put_File(shortcut)));
        ASSERT_EQ(fileBag->put_Flags(VYK_SHORTCUT), S_OK);
        ASSERT_EQ(fileBag->put_Section(QStringLiteral("Audio")), S_OK);
        const QString store =
            QStringLiteral("file://") + path("data") + QStringLiteral("/vyk-velm/demo-store");
        const std::pair<const char*, Variant> values[] = {
            {"Path", Variant(store)},
            {"Location", Variant(QStringLiteral("Harbour Office"))},
            {"Date", Variant::fromDate(day)},
            {"RangeStart", Variant::fromDate(day + (14 * 3600 + 60) / 86400.0)},
            {"RangeEnd", Variant::fromDate(day + (14 * 3600 + 179) / 86400.0)}};
        for (const auto& [name, value] : values) {
            Variant written = value;
            ASSERT_EQ(bag->Write(QString::fromLatin1(name), &written), S_OK) << name;
        }
    }
    ASSERT_TRUE(QFileInfo(shortcut).isFile());
    startSecond(shortcut);
    EXPECT_TRUE(waitFor([&] { return panelShows() == harbourRange; })) << panelShows().toStdString();

    startSecond(links[0]);
    EXPECT_TRUE(waitFor([&] { return panelShows() == northGate; })) << panelShows().toStdString();
    EXPECT_TRUE(waitFor([&] { return panelPlayState() == Playing; })) << panelPlayState();
    const DATE started = panelPlayTime();
    EXPECT_TRUE(waitFor([&] { return panelPlayTime() > started + 1.0 / 86400; }))
        << "the play time stands still";

    EXPECT_EQ(framesOfThisTest(), QList<qint64>{first.processId()});
    EXPECT_EQ(trace().filter(QStringLiteral(" box ")), QStringList{});
    m_panel.reset();
    m_frame.reset();
    ::kill(pid_t(first.processId()), SIGTERM);
    EXPECT_TRUE(first.waitForFinished(kStartMs));
}

// The Open Audio dialog as a user meets it: a folder's path typed into its path box shows that folder's
// store, whose day opens; the next time the folder's parent is picked in the tree and its day opens. While
// the dialog is open a start with a missing shortcut ends at once with a failure and says why.
TEST_F(SuiteEndToEndTest, ADayOpensFromAFolderTypedOrPickedInTheOpenAudioDialog)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "xdotool presses the keys (scripts/install-deps.sh installs it)";
    QStringList links;
    ASSERT_NO_FATAL_FAILURE(registerSuite(&links));
    // Days saved to folders of their own: the typed folder and, its parent, the picked one.
    const QString picked = path("saved days");
    const QString typed = picked + QStringLiteral("/court 3");
    ASSERT_TRUE(QDir().mkpath(typed));
    store_fixture::StoreFile court3;
    court3.location = QStringLiteral("Court 3");
    court3.start = store_fixture::fileTime(2026, 12, 15, 11, 0);
    court3.durationMs = 60000;
    ASSERT_FALSE(store_fixture::writeStoreFile(typed, court3).isEmpty());
    store_fixture::StoreFile court5 = court3;
    court5.location = QStringLiteral("Court 5");
    court5.start = store_fixture::fileTime(2026, 12, 14, 15, 30);
    ASSERT_FALSE(store_fixture::writeStoreFile(picked, court5).isEmpty());

    QProcess first;
    ASSERT_NO_FATAL_FAILURE(startFirst(first, links[0]));
    ASSERT_TRUE(waitFor([&] { return panelLocation() == QStringLiteral("North Gate"); }));
    const QString frameWindow = windowTitled(QStringLiteral("VYK Ostrel"));
    ASSERT_FALSE(frameWindow.isEmpty());
    const auto dayShown = [&] {
        return QStringLiteral("%1 %2").arg(panelLocation(),
                                           QDate(1899, 12, 30)
                                               .addDays(qint64(std::floor(panelDate(DISPID_PANEL_DATE))))
                                               .toString(Qt::ISODate));
    };

    // Typed: the dialog starts in its folders tree; Tab goes on to the sort switch, the store tree and the
    // path box. The store tree shows locations with their days under them, expanded.
    const QStringList openLeaf = {QStringLiteral("Home"), QStringLiteral("Right"), QStringLiteral("Right"),
                                  QStringLiteral("alt+o")};
    ASSERT_NO_FATAL_FAILURE(keysIn(frameWindow, {QStringLiteral("ctrl+F6")}));
    QString dialog = windowTitled(QStringLiteral("Open Audio"));
    ASSERT_FALSE(dialog.isEmpty());

    // While the dialog holds the request queue, a request that cannot be served is refused at once.
    const QString missing = path("no such day.vyk");
    QProcess second;
    second.setProcessEnvironment(programEnvironment());
    second.start(QDir(kBin).filePath(QStringLiteral("VykFrame")), {missing});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_TRUE(QString::fromLocal8Bit(second.readAllStandardError()).contains(missing));

    ASSERT_NO_FATAL_FAILURE(
        keysIn(dialog,
               {QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("ctrl+a"),
                QStringLiteral("type:") + typed, QStringLiteral("Return"), QStringLiteral("shift+Tab")}));
    ASSERT_NO_FATAL_FAILURE(keysIn(dialog, openLeaf));
    EXPECT_TRUE(waitFor([&] { return dayShown() == QStringLiteral("Court 3 2026-12-15"); }))
        << dayShown().toStdString();
    EXPECT_TRUE(waitFor([] { return windowsTitled(QStringLiteral("Open Audio")).isEmpty(); }));

    // Picked: the dialog shows the day's folder again, selected in the tree; Up goes to its parent.
    ASSERT_NO_FATAL_FAILURE(keysIn(frameWindow, {QStringLiteral("ctrl+F6")}));
    dialog = windowTitled(QStringLiteral("Open Audio"));
    ASSERT_FALSE(dialog.isEmpty());
    ASSERT_NO_FATAL_FAILURE(
        keysIn(dialog, {QStringLiteral("Up"), QStringLiteral("Tab"), QStringLiteral("Tab")}));
    ASSERT_NO_FATAL_FAILURE(keysIn(dialog, openLeaf));
    EXPECT_TRUE(waitFor([&] { return dayShown() == QStringLiteral("Court 5 2026-12-14"); }))
        << dayShown().toStdString();

    // The one box: the refused request's, shown by the window.
    const QStringList boxes = trace().filter(QStringLiteral(" box "));
    ASSERT_EQ(boxes.size(), 1) << boxes.join(u'|').toStdString();
    EXPECT_TRUE(boxes.front().contains(QStringLiteral("cannot find the file")));
    m_panel.reset();
    m_frame.reset();
    ::kill(pid_t(first.processId()), SIGTERM);
    EXPECT_TRUE(first.waitForFinished(kStartMs));
}

// As a user types times and saves shortcuts: the range 09:01:00-09:01:30 and the play time typed at its end,
// Play plays the range from its start at the first press. Save Shortcut of 09:01:00-09:02:30 into a folder,
// then of 09:01:00-09:02:00 (the same range start, so the same name): the second asks first; No keeps the
// first shortcut, Yes replaces it.
TEST_F(SuiteEndToEndTest, ATypedRangeEndPlaysAndAShortcutOfTheSameRangeStartIsReplacedOnlyWhenAsked)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "xdotool presses the keys (scripts/install-deps.sh installs it)";
    QStringList links;
    ASSERT_NO_FATAL_FAILURE(registerSuite(&links));
    // The Save Audio window starts in the home folder: this test's own.
    ASSERT_TRUE(QDir().mkpath(path("home")));
    m_environment.set({{"HOME", path("home")}});
    QProcess first;
    ASSERT_NO_FATAL_FAILURE(startFirst(first, links[0]));
    ASSERT_TRUE(waitFor([&] { return panelLocation() == QStringLiteral("North Gate"); }));
    const QString frameWindow = windowTitled(QStringLiteral("VYK Ostrel"));
    ASSERT_FALSE(frameWindow.isEmpty());
    const DATE day = std::floor(panelDate(DISPID_PANEL_DATE));
    const auto at = [day](int h, int m, int s) { return day + (h * 3600 + m * 60 + s) / 86400.0; };
    const double second = 1.0 / 86400;

    ASSERT_NO_FATAL_FAILURE(keysIn(frameWindow, {QStringLiteral("F3")}));
    ASSERT_TRUE(waitFor([&] { return panelPlayState() == Paused; })) << panelPlayState();
    ASSERT_NO_FATAL_FAILURE(keysIn(frameWindow, {QStringLiteral("alt+2"), QStringLiteral("type:090100"),
                                                 QStringLiteral("alt+3"), QStringLiteral("type:090130")}));
    ASSERT_TRUE(waitFor([&] { return panelShows() == QStringLiteral("North Gate 09:01:00-09:01:30"); }))
        << panelShows().toStdString();
    ASSERT_NO_FATAL_FAILURE(keysIn(frameWindow, {QStringLiteral("alt+1"), QStringLiteral("type:090130")}));
    ASSERT_TRUE(waitFor([&] { return std::abs(panelPlayTime() - at(9, 1, 30)) < second; }));
    ASSERT_NO_FATAL_FAILURE(keysIn(frameWindow, {QStringLiteral("F2")}));
    EXPECT_TRUE(waitFor([&] {
        const DATE time = panelPlayTime();
        return panelPlayState() == Playing && time > at(9, 1, 0) + second / 2 && time < at(9, 1, 20);
    })) << "play state "
        << panelPlayState() << ", play time " << (panelPlayTime() - day) * 86400;
    ASSERT_NO_FATAL_FAILURE(keysIn(frameWindow, {QStringLiteral("F3")}));
    ASSERT_TRUE(waitFor([&] { return panelPlayState() == Paused; }));

    // The shortcuts, through the Save Audio window: its folders tree has the focus; Tab goes on to the sort
    // switch, the new-folder button and Save, whose Down opens its menu.
    const QDir home(path("home"));
    const auto shortcutEnd = [&]() -> QString {
        const QStringList files = home.entryList({QStringLiteral("*.vyk")}, QDir::Files);
        if (files.size() != 1) return QString::number(files.size()) + QStringLiteral(" shortcuts");
        ComPtr<IVYKFileBag> fileBag;
        ComPtr<IPropertyBag> bag;
        if (FAILED(platform::createInstance(QStringLiteral("VYK.FileBag"), fileBag)) ||
            FAILED(fileBag->QueryInterface(IPropertyBag::iid, bag.putVoid())) ||
            FAILED(fileBag->put_File(home.filePath(files[0]))) || FAILED(fileBag->put_Flags(VYK_SHORTCUT)) ||
            FAILED(fileBag->put_Section(QStringLiteral("Audio"))))
            return QStringLiteral("unreadable");
        Variant end;
        if (FAILED(bag->Read(QStringLiteral("RangeEnd"), &end, nullptr)) || FAILED(end.changeType(VT_DATE)))
            return QStringLiteral("no range end");
        const long long s = std::llround((end.date() - std::floor(end.date())) * 86400.0);
        return QString::asprintf("%02lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    };
    const auto saveShortcut = [&](const QString& rangeEnd, const QStringList& answer) {
        ASSERT_NO_FATAL_FAILURE(
            keysIn(frameWindow, {QStringLiteral("alt+3"), QStringLiteral("type:") + rangeEnd}));
        ASSERT_TRUE(waitFor([&] {
            return panelShows().endsWith(u'-' + rangeEnd.left(2) + u':' + rangeEnd.mid(2, 2) + u':' +
                                         rangeEnd.mid(4));
        })) << panelShows().toStdString();
        ASSERT_NO_FATAL_FAILURE(keysIn(frameWindow, {QStringLiteral("ctrl+s")}));
        const QString dialog = windowTitled(QStringLiteral("Save Audio"));
        ASSERT_FALSE(dialog.isEmpty());
        ASSERT_NO_FATAL_FAILURE(
            keysIn(dialog, {QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Tab"),
                            QStringLiteral("Down"), QStringLiteral("h")}));
        if (!answer.isEmpty()) {
            const QString box = windowTitled(QStringLiteral("VYK Velm"));
            ASSERT_FALSE(box.isEmpty()) << "no question before the shortcut there is replaced";
            ASSERT_NO_FATAL_FAILURE(keysIn(box, answer));
            ASSERT_TRUE(waitFor([] { return windowsTitled(QStringLiteral("VYK Velm")).isEmpty(); }));
        }
        ASSERT_NO_FATAL_FAILURE(keysIn(dialog, {QStringLiteral("Escape")}));
        ASSERT_TRUE(waitFor([] { return windowsTitled(QStringLiteral("Save Audio")).isEmpty(); }));
    };
    ASSERT_NO_FATAL_FAILURE(saveShortcut(QStringLiteral("090230"), {}));
    EXPECT_TRUE(waitFor([&] { return shortcutEnd() == QStringLiteral("09:02:30"); }))
        << shortcutEnd().toStdString();
    ASSERT_NO_FATAL_FAILURE(saveShortcut(QStringLiteral("090200"), {QStringLiteral("Escape")}));
    EXPECT_EQ(shortcutEnd(), QStringLiteral("09:02:30")) << "No replaced the shortcut";
    ASSERT_NO_FATAL_FAILURE(saveShortcut(QStringLiteral("090200"), {QStringLiteral("Return")}));
    EXPECT_TRUE(waitFor([&] { return shortcutEnd() == QStringLiteral("09:02:00"); }))
        << shortcutEnd().toStdString();

    EXPECT_EQ(trace().filter(QStringLiteral(" box ")), QStringList{});
    m_panel.reset();
    m_frame.reset();
    ::kill(pid_t(first.processId()), SIGTERM);
    EXPECT_TRUE(first.waitForFinished(kStartMs));
}
