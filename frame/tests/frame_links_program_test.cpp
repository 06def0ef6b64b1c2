// VykFrame in its own process with the real player panel and a generated store day: a link given at the start
// loads the day into the panel with its range and position (found through the audio manager's search paths
// when the link has no path), and a second start with a shortcut file opens that shortcut in the first
// instance. With the fake panel and the fake Quorrel client, the Frame's play events reach a sink in this
// process.
#include "frame/links/hyperlink_request.h"
#include "frame/parts/frame_event_sink.h"
#include "frame/tests/frame_program_support.h"
#include "interfaces/vyk_bag.h"
#include "interfaces/vyk_frame.h"
#include "interfaces/vyk_panel.h"
#include "platform/com/persistence.h"
#include "testing/ftp_script_server.h"
#include "testing/storegen/store_writer.h"

#include <QCoreApplication>
#include <QDate>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <functional>
#include <mutex>
#include <vector>

using frame_program::FrameProgramTest;

namespace {

const QString kLocation = QStringLiteral("Hall 2");
constexpr int kYear = 2026, kMonth = 12, kDay = 13;
constexpr double kMsPerDay = 86400000.0;

DATE dayDate(int day = kDay)
{
    return DATE(QDate(1899, 12, 30).daysTo(QDate(kYear, kMonth, day)));
}

DATE timeOfDay(int hour, int minute, int second)
{
    return ((hour * 60 + minute) * 60 + second) * 1000 / kMsPerDay;
}

double msOfDay(DATE date)
{
    return (date - std::floor(date)) * kMsPerDay;
}

class FrameLinksProgramTest : public FrameProgramTest {
protected:
    void SetUp() override
    {
        FrameProgramTest::SetUp();
        qputenv("VYK_AUDIO_DEVICE", "null");
        ASSERT_TRUE(m_store.isValid());
        // Two days, each two minutes from 10:00:00 in two files.
        for (int day : {kDay, kDay + 1})
            for (int minute : {0, 1}) {
                store_fixture::StoreFile file;
                file.location = kLocation;
                file.start = store_fixture::fileTime(kYear, kMonth, day, 10, minute, 0);
                file.durationMs = 60000;
                ASSERT_FALSE(store_fixture::writeStoreFile(m_store.path(), file).isEmpty());
            }
    }
    void TearDown() override
    {
        FrameProgramTest::TearDown();
        qunsetenv("VYK_AUDIO_DEVICE");
    }

    // The real panel and what it opens days with, in place of the fake panel.
    static void registerRealPanel()
    {
        for (const char* library : {VYK_PLAYER_PANEL_LIBRARY, VYK_DIALOGS_LIBRARY, VYK_OPEN_FROM_DISK_LIBRARY,
                                    VYK_WAVE_PLAYER_LIBRARY})
            ASSERT_EQ(callLibraryEntry(QString::fromUtf8(library), "DllRegisterServer"), S_OK) << library;
    }
    // The web source and the FTP object, for days on a server.
    static void registerWebSource()
    {
        for (const char* library : {VYK_OPEN_FROM_WEB_LIBRARY, VYK_FTP_LIBRARY})
            ASSERT_EQ(callLibraryEntry(QString::fromUtf8(library), "DllRegisterServer"), S_OK) << library;
    }
    // The store folder as the audio manager's only search path.
    void setSearchPath() const
    {
        platform::RegistryKey key;
        ASSERT_EQ(key.create(HKEY_LOCAL_MACHINE,
                             QStringLiteral("Software\\VYK\\VYK Velm\\2.0\\PlayerPanel\\AudioManager")),
                  ERROR_SUCCESS);
        ASSERT_EQ(key.setValue(QStringLiteral("Path01"), platform::RegistryValue::fromString(
                                                             QStringLiteral("file://") + m_store.path())),
                  ERROR_SUCCESS);
    }
    static QString link(const QString& path, int day = kDay)
    {
        CHyperlinkRequest request{QByteArray()};
        request.SetLocation(kLocation);
        request.SetDate(dayDate(day));
        if (!path.isEmpty()) request.SetPath(path);
        request.SetStart(timeOfDay(10, 0, 10));
        request.SetEnd(timeOfDay(10, 1, 30));
        request.SetPosition(timeOfDay(10, 0, 20));
        return request.BuildHyperlink();
    }
    static ComPtr<IDispatch> runningPlayerPanel()
    {
        ComPtr<IVykFrameDispatch> frame;
        EXPECT_EQ(CoCreateInstance(CLSID_Frame, nullptr, CLSCTX_LOCAL_SERVER, IVykFrameDispatch::iid,
                                   frame.putVoid()),
                  S_OK);
        ComPtr<IDispatch> panel;
        if (frame) {
            EXPECT_EQ(frame->get_PlayerPanel(panel.put()), S_OK);
        }
        return panel;
    }
    static Variant panelValue(IDispatch* panel, DISPID dispid)
    {
        Variant value;
        EXPECT_EQ(platform::dispatchGetProperty(panel, dispid, &value), S_OK) << dispid;
        return value;
    }
    // -1 when the panel gives no date: between two loads it holds no audio for a moment and says so, which a
    // poll of the values reads as not settled yet.
    static DATE panelDate(IDispatch* panel, DISPID dispid)
    {
        Variant value;
        if (FAILED(platform::dispatchGetProperty(panel, dispid, &value))) return -1;
        return SUCCEEDED(value.changeType(VT_DATE)) ? value.date() : -1;
    }
    // The panel holds the day with the range 10:00:10-10:01:30 and the position 10:00:20; a panel that plays
    // a link's audio at once starts it from the range (exact: false). The panel's values follow its audio's
    // events: they are read until they settle.
    static void expectLinkedDay(IDispatch* panel, bool exact, int day = kDay)
    {
        const auto near = [](DATE value, DATE time) {
            return std::fabs(msOfDay(value) - msOfDay(time)) <= 1.0;
        };
        const auto settled = [&] {
            const DATE position = panelDate(panel, DISPID_PANEL_PLAYTIME);
            const bool positionOk = exact ? near(position, timeOfDay(10, 0, 20))
                                          : msOfDay(position) >= msOfDay(timeOfDay(10, 0, 10)) - 1.0 &&
                                                msOfDay(position) <= msOfDay(timeOfDay(10, 1, 30)) + 1.0;
            return std::floor(panelDate(panel, DISPID_PANEL_DATE)) == dayDate(day) &&
                   near(panelDate(panel, DISPID_PANEL_RANGESTART), timeOfDay(10, 0, 10)) &&
                   near(panelDate(panel, DISPID_PANEL_RANGEEND), timeOfDay(10, 1, 30)) && positionOk;
        };
        QDeadlineTimer deadline(frame_program::kStartMs);
        while (!settled() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        Variant location = panelValue(panel, DISPID_PANEL_LOCATION);
        ASSERT_EQ(location.changeType(VT_BSTR), S_OK);
        EXPECT_EQ(location.bstrVal(), kLocation);
        EXPECT_TRUE(settled()) << msOfDay(panelDate(panel, DISPID_PANEL_RANGESTART)) << " "
                               << msOfDay(panelDate(panel, DISPID_PANEL_RANGEEND)) << " "
                               << msOfDay(panelDate(panel, DISPID_PANEL_PLAYTIME));
    }

    // The panel's range settles on [start, end] of `day` (a request handed over is served after its call).
    static void expectRange(IDispatch* panel, int day, DATE start, DATE end, const char* step)
    {
        const auto settled = [&] {
            return std::floor(panelDate(panel, DISPID_PANEL_DATE)) == dayDate(day) &&
                   std::fabs(msOfDay(panelDate(panel, DISPID_PANEL_RANGESTART)) - msOfDay(start)) <= 1.0 &&
                   std::fabs(msOfDay(panelDate(panel, DISPID_PANEL_RANGEEND)) - msOfDay(end)) <= 1.0;
        };
        QDeadlineTimer deadline(frame_program::kStartMs);
        while (!settled() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        EXPECT_TRUE(settled()) << step << ": " << msOfDay(panelDate(panel, DISPID_PANEL_RANGESTART)) << "-"
                               << msOfDay(panelDate(panel, DISPID_PANEL_RANGEEND));
    }

    // A shortcut file to the day's 10:00:30-10:01:00 at `name` under the store folder.
    QString writeShortcut(const QString& name) const
    {
        const QString shortcut = m_store.filePath(name);
        QDir().mkpath(QFileInfo(shortcut).path());
        ComPtr<IVYKFileBag> fileBag;
        ComPtr<IPropertyBag> bag;
        EXPECT_EQ(platform::createInstance(QStringLiteral("VYK.FileBag"), fileBag), S_OK);
        if (!fileBag) return QString();
        EXPECT_EQ(fileBag->QueryInterface(IPropertyBag::iid, bag.putVoid()), S_OK);
        EXPECT_TRUE(SUCCEEDED(fileBag->put_File(shortcut)));
        EXPECT_EQ(fileBag->put_Flags(VYK_SHORTCUT), S_OK);
        EXPECT_EQ(fileBag->put_Section(QStringLiteral("Audio")), S_OK);
        Variant values[] = {Variant(QStringLiteral("file://") + m_store.path()), Variant(kLocation),
                            Variant::fromDate(dayDate()), Variant::fromDate(dayDate() + timeOfDay(10, 0, 30)),
                            Variant::fromDate(dayDate() + timeOfDay(10, 1, 0))};
        const char* names[] = {"Path", "Location", "Date", "RangeStart", "RangeEnd"};
        for (int i = 0; bag && i < 5; ++i)
            EXPECT_EQ(bag->Write(QString::fromLatin1(names[i]), &values[i]), S_OK) << names[i];
        return shortcut;
    }

    QTemporaryDir m_store;
};

} // namespace

TEST_F(FrameLinksProgramTest, LinksAtTheStartAndFromASecondStartLoadTheirDayWithRangeAndPosition)
{
    registerRealPanel();
    setSearchPath();
    // At the start, without a path: found through the search paths.
    QProcess& first = start({link(QString())});
    ASSERT_TRUE(waitUntilRunning(pidOf(first)));
    EXPECT_EQ(traceOf(pidOf(first)).filter(QStringLiteral("box")), QStringList{});
    EXPECT_EQ(traceOf(pidOf(first)).filter(QStringLiteral("load link")),
              QStringList{QStringLiteral("load link ") + kLocation});
    const ComPtr<IDispatch> panel = runningPlayerPanel();
    ASSERT_TRUE(panel);
    expectLinkedDay(panel.get(), false);

    // From a second start, with a path, the next day into a panel that does not play at once.
    ASSERT_EQ(platform::dispatchPutProperty(panel.get(), DISPID_PANEL_PLAYONAUDIOLOAD,
                                            Variant::fromBool(VARIANT_FALSE)),
              S_OK);
    QProcess& second = start({link(m_store.path(), kDay + 1)});
    EXPECT_EQ(exitStatus(second), 0);
    EXPECT_EQ(traceOf(pidOf(second)).filter(QStringLiteral("box")), QStringList{});
    EXPECT_EQ(traceOf(pidOf(first)).filter(QStringLiteral("load link")).size(), 2);
    expectLinkedDay(panel.get(), true, kDay + 1);
}

TEST_F(FrameLinksProgramTest, AfterAStartWhoseLinkFailedTheInstanceStillAnswersActivations)
{
    registerRealPanel();
    // A day the store does not hold: the start-up request fails with its box, the window stands.
    QProcess& first = start({link(m_store.path(), kDay + 5)});
    ASSERT_TRUE(waitUntilRunning(pidOf(first)));
    EXPECT_EQ(traceOf(pidOf(first)).filter(QStringLiteral("box ")).size(), 1)
        << traceOf(pidOf(first)).join(u'|').toStdString();

    // A second start reaches it and its link loads.
    QProcess& second = start({link(m_store.path())});
    EXPECT_EQ(exitStatus(second), 0);
    EXPECT_EQ(traceOf(pidOf(second)).filter(QStringLiteral("box")), QStringList{})
        << traceOf(pidOf(second)).join(u'|').toStdString();
    EXPECT_EQ(traceOf(pidOf(first)).filter(QStringLiteral("load link")).size(), 2);
    EXPECT_EQ(traceMatching(QStringLiteral("first start")).size(), 1);
    // So does a client.
    const ComPtr<IDispatch> panel = runningPlayerPanel();
    ASSERT_TRUE(panel);
    expectLinkedDay(panel.get(), false);
    EXPECT_EQ(first.state(), QProcess::Running);
}

// While the box of a start-up link that failed is open (the window up all along), a second start hands its
// link over and ends at once; the link loads once the box is closed. The second start waited 10 s for a start
// that had not signalled, ended with 0xE001A020 and its link was lost.
TEST_F(FrameLinksProgramTest, ASecondStartDuringTheStartUpBoxEndsAtOnceAndItsLinkLoadsOnceTheBoxCloses)
{
    registerRealPanel();
    const QString hold = m_runtime.filePath(QStringLiteral("hold boxes"));
    QFile holdFile(hold);
    ASSERT_TRUE(holdFile.open(QIODevice::WriteOnly));
    holdFile.close();
    qputenv("VYK_FRAME_TRACE_HOLD_BOXES", QFile::encodeName(hold));
    QProcess& first = start({link(m_store.path(), kDay + 5)});
    ASSERT_TRUE(waitForTrace(
        [&](const QStringList&) { return !traceOf(pidOf(first)).filter(QStringLiteral("box ")).isEmpty(); }));

    QProcess& second = start({link(m_store.path())});
    EXPECT_EQ(exitStatus(second), 0);
    EXPECT_EQ(traceOf(pidOf(second)).filter(QStringLiteral("box")), QStringList{})
        << traceOf(pidOf(second)).join(u'|').toStdString();
    EXPECT_EQ(traceOf(pidOf(first)).filter(QStringLiteral("load link")).size(), 1) << "served behind the box";

    ASSERT_TRUE(QFile::remove(hold)); // the user closes the box
    EXPECT_TRUE(waitForTrace([&](const QStringList&) {
        return traceOf(pidOf(first)).filter(QStringLiteral("load link")).size() == 2;
    })) << traceOf(pidOf(first)).join(u'|').toStdString();
    const ComPtr<IDispatch> panel = runningPlayerPanel();
    ASSERT_TRUE(panel);
    expectLinkedDay(panel.get(), false);
    EXPECT_EQ(traceOf(pidOf(first)).filter(QStringLiteral("box ")).size(), 1);
}

TEST_F(FrameLinksProgramTest, ASecondStartWithAShortcutOpensItInTheFirstInstance)
{
    registerRealPanel();
    QProcess& first = start({});
    ASSERT_TRUE(waitUntilRunning(pidOf(first)));

    // A shortcut to the day's 10:00:30-10:01:00, in a folder whose name holds blanks.
    const QString shortcut = writeShortcut(QStringLiteral("my shortcuts/Hall 2.vyk"));
    ASSERT_TRUE(QFile::exists(shortcut));

    QProcess& second = start({shortcut});
    EXPECT_EQ(exitStatus(second), 0);
    EXPECT_EQ(traceOf(pidOf(second)).filter(QStringLiteral("box")), QStringList{});
    EXPECT_EQ(traceOf(pidOf(first)).filter(QStringLiteral("box")), QStringList{});
    const ComPtr<IDispatch> panel = runningPlayerPanel();
    ASSERT_TRUE(panel);
    expectRange(panel.get(), kDay, timeOfDay(10, 0, 30), timeOfDay(10, 1, 0), "the shortcut");
    Variant location = panelValue(panel.get(), DISPID_PANEL_LOCATION);
    ASSERT_EQ(location.changeType(VT_BSTR), S_OK);
    EXPECT_EQ(location.bstrVal(), kLocation);
}

TEST_F(FrameLinksProgramTest, ThePlayEventsReachASinkInAnotherProcess)
{
    // The fake panel and the fake Quorrel client (their default scripts) in the program.
    QProcess& first = start({});
    ASSERT_TRUE(waitUntilRunning(pidOf(first)));
    ComPtr<IVykFrameDispatch> frame;
    ASSERT_EQ(
        CoCreateInstance(CLSID_Frame, nullptr, CLSCTX_LOCAL_SERVER, IVykFrameDispatch::iid, frame.putVoid()),
        S_OK);
    std::mutex mutex;
    std::vector<std::pair<DISPID, std::vector<Variant>>> events;
    SinkConnection sink;
    ASSERT_EQ(sink.Connect(frame.get(), _DVykFramePlayEvents::iid,
                           [&](DISPID dispid, const std::vector<Variant>& args) {
                               std::lock_guard lock(mutex);
                               events.emplace_back(dispid, args);
                           }),
              S_OK);
    ComPtr<IVYKCommandLine> commands;
    ASSERT_EQ(frame->QueryInterface(IVYKCommandLine::iid, commands.putVoid()), S_OK);
    // The first load gives the client new content; the second finds the client holding it.
    const QString request = link(QString());
    ASSERT_EQ(commands->put_CommandLine(request), S_OK);
    ASSERT_EQ(commands->put_CommandLine(request), S_OK);
    QDeadlineTimer deadline(frame_program::kStartMs);
    const auto received = [&] {
        std::lock_guard lock(mutex);
        return !events.empty();
    };
    while (!received() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    sink.Disconnect();
    std::lock_guard lock(mutex);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, DISPID_FRAMEPLAYEVENTS_AUDIOLOADED);
    ASSERT_EQ(events[0].second.size(), 3u);
    EXPECT_EQ(events[0].second[0].bstrVal(), kLocation);
    EXPECT_EQ(events[0].second[1].date(), dayDate());
    EXPECT_EQ(events[0].second[2].bstrVal(), QString());
}

TEST_F(FrameLinksProgramTest, LinksAndAShortcutInARowEachOpenTheirOwnDayAndRange)
{
    registerRealPanel();
    QProcess& first = start({});
    ASSERT_TRUE(waitUntilRunning(pidOf(first)));
    const ComPtr<IDispatch> panel = runningPlayerPanel();
    ASSERT_TRUE(panel);
    ASSERT_EQ(platform::dispatchPutProperty(panel.get(), DISPID_PANEL_PLAYONAUDIOLOAD,
                                            Variant::fromBool(VARIANT_FALSE)),
              S_OK);
    ComPtr<IVykFrameDispatch> frame;
    ASSERT_EQ(
        CoCreateInstance(CLSID_Frame, nullptr, CLSCTX_LOCAL_SERVER, IVykFrameDispatch::iid, frame.putVoid()),
        S_OK);
    ComPtr<IVYKCommandLine> commands;
    ASSERT_EQ(frame->QueryInterface(IVYKCommandLine::iid, commands.putVoid()), S_OK);
    const auto wholeDayLink = [&](int day) {
        CHyperlinkRequest request{QByteArray()};
        request.SetLocation(kLocation);
        request.SetDate(dayDate(day));
        request.SetPath(m_store.path());
        return request.BuildHyperlink();
    };
    const DATE dayStart = timeOfDay(10, 0, 0), dayEnd = timeOfDay(10, 2, 0);

    ASSERT_EQ(commands->put_CommandLine(wholeDayLink(kDay)), S_OK);
    expectRange(panel.get(), kDay, dayStart, dayEnd, "the first link");
    // A shortcut to a range of the day shown.
    ASSERT_EQ(commands->put_CommandLine(writeShortcut(QStringLiteral("range.vyk"))), S_OK);
    expectRange(panel.get(), kDay, timeOfDay(10, 0, 30), timeOfDay(10, 1, 0), "the shortcut");
    // The next day's link opens the whole of that day, not the shortcut's range on it.
    ASSERT_EQ(commands->put_CommandLine(wholeDayLink(kDay + 1)), S_OK);
    expectRange(panel.get(), kDay + 1, dayStart, dayEnd, "the second link");
    EXPECT_EQ(traceOf(pidOf(first)).filter(QStringLiteral("box")), QStringList{});
}

// A link that passes its check but names a location the store does not hold: the window, free to serve it,
// says which location in its box, and the second start waits for that result, says it and ends with 1 (it
// ended with 0 before, before the search was done).
TEST_F(FrameLinksProgramTest, ALinkToALocationWithoutAStoreNamesTheLocation)
{
    registerRealPanel();
    setSearchPath();
    QProcess& first = start({});
    ASSERT_TRUE(waitUntilRunning(pidOf(first)));
    int boxes = 0;
    for (const QString& path : {m_store.path(), QString()}) {
        CHyperlinkRequest request{QByteArray()};
        request.SetLocation(QStringLiteral("Nowhere"));
        request.SetDate(dayDate());
        if (!path.isEmpty()) request.SetPath(path);
        QProcess& second = start({request.BuildHyperlink()});
        EXPECT_EQ(exitStatus(second), 1) << path.toStdString();
        const QStringList refused = traceOf(pidOf(second)).filter(QStringLiteral("refused "));
        ASSERT_EQ(refused.size(), 1) << traceOf(pidOf(second)).join(u'|').toStdString();
        EXPECT_TRUE(refused[0].contains(QStringLiteral("Nowhere"))) << refused[0].toStdString();
        ++boxes;
        QStringList shown;
        EXPECT_TRUE(waitForTrace([&](const QStringList&) {
            shown = traceOf(pidOf(first)).filter(QStringLiteral("box "));
            return shown.size() >= boxes;
        })) << traceOf(pidOf(first)).join(u'|').toStdString();
        const QString box = shown.value(boxes - 1);
        EXPECT_TRUE(box.contains(QStringLiteral("Nowhere"))) << box.toStdString();
        EXPECT_FALSE(box.contains(QStringLiteral("required parameters"))) << box.toStdString();
    }
    EXPECT_EQ(first.state(), QProcess::Running);
}

// A second start hands its link over and ends at once while the running instance serves it, however long
// that takes: here the link's day lies on a server that takes the connection and never greets, which the
// instance waits on for the FTP object's time-out (120 s), and a further start meanwhile ends at once too.
// The second start waited with the instance before.
TEST_F(FrameLinksProgramTest, ASecondStartEndsAtOnceWhileTheInstanceWaitsOnASilentServer)
{
    registerRealPanel();
    registerWebSource();
    ftp_test::ScriptedFtpServer server({ftp_test::Act::hold()});
    QProcess& first = start({});
    ASSERT_TRUE(waitUntilRunning(pidOf(first)));
    QProcess& second = start({link(QStringLiteral("ftp://127.0.0.1:%1/rec").arg(server.port()))});
    EXPECT_EQ(exitStatus(second), 0); // waits far less than the server would hold the instance
    EXPECT_TRUE(server.waitForHold(frame_program::kStartMs)) << "the instance never reached the server";
    QProcess& third = start({link(m_store.path())});
    EXPECT_EQ(exitStatus(third), 0);
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_EQ(traceOf(pidOf(second)).filter(QStringLiteral("refused")), QStringList{});
    server.release();
}

// A link whose path names a user without a password, made by the suite (the user enciphered) or by hand (in
// plain, which was deciphered into a user name the FTP object would not send: "Unexpected request." without
// a word to the server): the server is asked with the user, and the box says that the password is missing and
// names the server.
TEST_F(FrameLinksProgramTest, ALinkWhoseUserHasNoPasswordSaysSoAndNamesTheServer)
{
    registerRealPanel();
    registerWebSource();
    QProcess& first = start({});
    ASSERT_TRUE(waitUntilRunning(pidOf(first)));
    const auto byHand = [](const QString& path) {
        const QString text =
            QStringLiteral("vyk://?location=%1?date=13-Dec-2026?path=%2").arg(kLocation, path);
        return text + QStringLiteral("?Data=") + QString::number(CLinkCrc32().Compute(text), 16);
    };
    const struct {
        const char* name;
        std::function<QString(const QString& path)> link;
    } cases[] = {{"made by the suite", [](const QString& path) { return link(path); }},
                 {"made by hand", byHand}};
    int boxes = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ftp_test::ScriptedFtpServer server(
            ftp_test::script({{ftp_test::Act::reply("220 ready")},
                              ftp_test::Act::answer("331 password"),
                              ftp_test::Act::answer("530 Authentication failed.")}));
        const QString path = QStringLiteral("ftp://alice@127.0.0.1:%1/rec").arg(server.port());
        QProcess& second = start({c.link(path)});
        EXPECT_EQ(exitStatus(second), 0);
        ++boxes;
        QStringList shown;
        EXPECT_TRUE(waitForTrace([&](const QStringList&) {
            shown = traceOf(pidOf(first)).filter(QStringLiteral("box "));
            return shown.size() >= boxes;
        })) << traceOf(pidOf(first)).join(u'|').toStdString();
        const QString box = shown.value(boxes - 1);
        EXPECT_TRUE(
            box.contains(QStringLiteral("The path names the user \"alice\" but no password, so the FTP "
                                        "server 127.0.0.1:%1 could not be logged on to.")
                             .arg(server.port())))
            << box.toStdString();
        EXPECT_TRUE(server.received().startsWith("USER alice\r\n")) << server.received().toStdString();
    }
    EXPECT_EQ(first.state(), QProcess::Running);
}

// A day whose first file is one the decoding fuzzer found hanging the decoder (a frame, then zero bytes),
// played as its link loads it: the window keeps answering (a client reads the panel) while the day plays on
// into the next file, and a TERM signal ends the program.
TEST_F(FrameLinksProgramTest, ADayHoldingAFileThatOnceHungTheDecoderLeavesTheWindowAnswering)
{
    registerRealPanel();
    ASSERT_EQ(callLibraryEntry(QStringLiteral(VYK_MPEG_DECODER_LIBRARY), "DllRegisterServer"), S_OK);
    QTemporaryDir day;
    ASSERT_TRUE(day.isValid());
    const QString hung = QDir(day.path())
                             .filePath(store_fixture::storeFileName(
                                 kLocation, store_fixture::fileTime(kYear, kMonth, kDay, 10, 0, 0)));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VYK_DECODE_CORPUS "/mp3_zeros_after_first_frame_2.wav"), hung));
    store_fixture::StoreFile next;
    next.location = kLocation;
    next.start = store_fixture::fileTime(kYear, kMonth, kDay, 10, 0, 1);
    next.format = store_fixture::StoreFormat::mp3(1);
    next.durationMs = 20000;
    ASSERT_FALSE(store_fixture::writeStoreFile(day.path(), next).isEmpty());

    CHyperlinkRequest request{QByteArray()};
    request.SetLocation(kLocation);
    request.SetDate(dayDate());
    request.SetPath(day.path());
    QProcess& first = start({request.BuildHyperlink()});
    ASSERT_TRUE(waitUntilRunning(pidOf(first)));
    const ComPtr<IDispatch> panel = runningPlayerPanel();
    ASSERT_TRUE(panel);
    // The play time, read until it is a second into the next file: each read is the window answering, and
    // the time never runs back while the player passes over the damaged file (the times it showed, in turn).
    std::vector<double> times;
    const double intoTheNextFile =
        msOfDay(timeOfDay(10, 0, 2)) - 1.0; // less the rounding of a day's fraction
    QDeadlineTimer deadline(frame_program::kStartMs);
    while ((times.empty() || times.back() < intoTheNextFile) && !deadline.hasExpired()) {
        const DATE time = panelDate(panel.get(), DISPID_PANEL_PLAYTIME);
        // -1: the day is not in yet
        if (time != -1 && (times.empty() || msOfDay(time) != times.back())) times.push_back(msOfDay(time));
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    ASSERT_FALSE(times.empty());
    EXPECT_GE(times.back(), intoTheNextFile);
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end())) << ::testing::PrintToString(times);

    ::kill(pid_t(pidOf(first)), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(frame_program::kStartMs));
    EXPECT_EQ(exitStatus(first), 0);
}
