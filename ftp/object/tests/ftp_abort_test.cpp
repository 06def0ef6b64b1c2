// Abort (during a throttled transfer, a resumed download, answered 500, refused, unanswered) and the reply
// time-out in both modes: a server that never greets, stalls a set-up, never ends a data connection or never
// answers QUIT is given up after Timeout seconds (2 here, in short ticks), not waited for, and so is a wait
// for the end of an operation that timed out.
#include "ftp/object/tests/ftp_transfer_fixture.h"

#include "testing/ftp_script_server.h"
#include "testing/pyftpd_server.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

using namespace ftp_test;

namespace {

// Timeout 2 (ticks) and room for a loaded machine.
constexpr qint64 kTimeoutBoundMs = 2 * kShortTickMs + test_bounds::kGenerousMs; // the servers stay silent
// A wait's own bound: Timeout + 1 s (in seconds, not ticks) of nothing moving, and room for a loaded machine;
// a wait still running at the watchdog (longer than the room) is ended by it.
constexpr qint64 kStillBoundMs = 3000 + test_bounds::kGenerousMs;
constexpr int kWatchdogMs = int(2 * kStillBoundMs);

class FtpAbort : public FtpTransferTest {
protected:
    void SetUp() override
    {
        FtpTransferTest::SetUp();
        ASSERT_TRUE(m_dir.isValid());
    }
    QTemporaryDir m_dir;
};

TEST_F(FtpAbort, AbortDuringThrottledTransfers)
{
    VYK_REQUIRE_PYFTPD();
    QTemporaryDir root;
    const QByteArray remote = randomBytes(400 * 1024);
    ASSERT_TRUE(writeFile(root.filePath(QStringLiteral("slow.bin")), remote));
    PyFtpdOptions options;
    options.root = root.path();
    options.users = {QStringLiteral("anna:pw")};
    options.restInAscii = true; // the probe finds REST: the resumed download sends it
    options.throttleBytesPerSecond = 40000;
    PyFtpdServer server(options);
    ASSERT_NE(server.port(), 0) << server.error().toStdString();
    const QString local = m_dir.filePath(QStringLiteral("slow.bin"));
    for (const bool blocking : kModes) {
        for (const bool resumed : {false, true}) {
            SCOPED_TRACE(std::string(modeName(blocking)) + (resumed ? ", ResumeGetFile" : ", GetFile"));
            renew();
            ASSERT_EQ(ftp->put_DisablePasv(VARIANT_FALSE), S_OK);
            ASSERT_EQ(run(blocking,
                          [&] {
                              return connectTo(server.port(), blocking, QStringLiteral("anna"),
                                               QStringLiteral("pw"));
                          }),
                      S_OK);
            ASSERT_TRUE(writeFile(local, remote.left(resumed ? 1000 : 0)));
            sink->events.clear();
            HRESULT aborted = E_FAIL;
            sink->then = [&](const QString& event) {
                if (event.startsWith("Progress ") && aborted == E_FAIL) aborted = ftp->Abort();
            };
            const Variant src(QStringLiteral("slow.bin")), dst(local);
            const HRESULT hr = run(blocking, [&] {
                return resumed ? ftp->ResumeGetFile(&src, &dst) : ftp->GetFile(&src, &dst);
            });
            sink->then = nullptr;
            EXPECT_EQ(hr, S_OK);
            EXPECT_EQ(aborted, S_OK);
            if (!blocking) {
                ASSERT_TRUE(waitForEvents(QStringLiteral("Done ")));
            }
            EXPECT_EQ(sink->only(QStringLiteral("Done ")),
                      QStringList{resumed ? "Done 23 0 No error." : "Done 1 0 No error."});
            EXPECT_EQ(state(), StateConnected);
            EXPECT_FALSE(heldOpen(local));
            EXPECT_LT(QFileInfo(local).size(), remote.size());
            // The connection serves the next command.
            sink->events.clear();
            EXPECT_EQ(run(blocking, [&] { return ftp->GetFilenameList(nullptr); }), S_OK);
            EXPECT_EQ(dirItems(), 1);
        }
    }
}

TEST_F(FtpAbort, AbortAnswersAndRefusals)
{
    EXPECT_EQ(std::uint32_t(ftp->Abort()), 0xE00C2736u); // not connected

    for (const bool blocking : kModes) {
        SCOPED_TRACE(modeName(blocking));
        // Answered 500.
        renew();
        ScriptedFtpServer refusing(script({logonActs(), Act::answer("500 what")}));
        ASSERT_EQ(run(blocking, [&] { return connectTo(refusing.port(), blocking); }), S_OK);
        sink->events.clear();
        ASSERT_EQ(ftp->Abort(), S_OK);
        ASSERT_TRUE(waitForEvents(QStringLiteral("Done "))) << sink->events.join('|').toStdString();
        EXPECT_EQ(sink->only(QStringLiteral("Done ")).value(0).section(' ', 0, 2), "Done 1 20500");
        EXPECT_EQ(state(), StateConnected);
        ASSERT_TRUE(refusing.waitForLines(3));
        EXPECT_TRUE(refusing.lines().value(2).endsWith("ABOR")) << refusing.lines().value(2).toStdString();
        EXPECT_TRUE(refusing.received().contains("\xFF\xF4")); // Telnet IP before it

        // Unanswered: a second Abort is refused; after 5 s the wait ends and the connection is dropped.
        renew();
        ScriptedFtpServer silent(script({logonActs(), {Act::silence()}}));
        ASSERT_EQ(run(blocking, [&] { return connectTo(silent.port(), blocking); }), S_OK);
        sink->events.clear();
        ASSERT_EQ(ftp->Abort(), S_OK);
        EXPECT_EQ(std::uint32_t(ftp->Abort()), 0xE00C507Bu);
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(std::uint32_t(ftp->WaitUntilIdle()), kTimedOut);
        EXPECT_GE(clock.elapsed(), 4900);
        EXPECT_LT(clock.elapsed(), 5000 + test_bounds::kGenerousMs); // the server stays silent
        const QList<int> states = sink->states();
        EXPECT_EQ(states, QList<int>({StateAborting, StateConnected, StateNotConnected}));
        EXPECT_EQ(state(), StateNotConnected);
    }
}

// The commands in flight answer before ABOR does; the abort ends with ABOR's own reply, so that a late one
// cannot answer the next command (PWD here). ABOR's reply comes 300 ms after the other.
TEST_F(FtpAbort, AbortEndsWithTheLastOfItsReplies)
{
    using namespace std::chrono_literals;
    struct Case {
        const char* name;
        std::vector<Act> acts; // after TYPE
        int linesBeforeAbort;  // the client's, from USER on
    };
    const Case cases[] = {
        {"the file sent whole, its 226 not yet read",
         script({{Act::expect(), Act::passive()},
                 {Act::expect(), Act::reply("150 here"), Act::dataSend("abc"), Act::dataClose()},
                 {Act::expect(), Act::reply("226 done"), Act::wait(300ms), Act::reply("225 no transfer")}}),
         5},
        {"PASV unanswered",
         script({{Act::expect()},
                 {Act::expect(), Act::reply("227 Entering Passive Mode (127,0,0,1,0,9)"), Act::wait(300ms),
                  Act::reply("225 no transfer")}}),
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        renew();
        ASSERT_EQ(ftp->put_DisablePasv(VARIANT_FALSE), S_OK);
        ScriptedFtpServer server(
            script({logonActs(), Act::answer("200 Type set"), c.acts, Act::answer("257 \"/next\"")}));
        ASSERT_EQ(run(false, [&] { return connectTo(server.port(), false); }), S_OK);
        const Variant src(QStringLiteral("f")), dst(m_dir.filePath(QStringLiteral("f")));
        ASSERT_EQ(ftp->GetFile(&src, &dst), S_OK);
        ASSERT_TRUE(pumpUntil([&] { return server.lines().size() >= c.linesBeforeAbort; }));
        sink->events.clear();
        ASSERT_EQ(ftp->Abort(), S_OK);
        EXPECT_EQ(ftp->WaitUntilIdle(), S_OK);
        EXPECT_EQ(sink->only(QStringLiteral("Done ")), QStringList{"Done 1 0 No error."});
        EXPECT_EQ(state(), StateConnected);
        EXPECT_EQ(run(false, [&] { return ftp->GetCurrentDir(); }), S_OK);
        QString directory;
        ftp->get_Directory(&directory);
        EXPECT_EQ(directory.toStdString(), "/next");
    }
}

// A segment aborted after its REST and before its RETR leaves the server's restart marker standing (a REST
// names where the next RETR or STOR starts, whatever comes between): the next download or upload from the
// start sets it back with "REST 0" first, or the server would send or store from the aborted segment's byte.
TEST_F(FtpAbort, ARestartMarkerLeftByAnAbortIsSetBack)
{
    const QString source = m_dir.filePath(QStringLiteral("up"));
    ASSERT_TRUE(writeFile(source, "xyz"));
    struct Case {
        const char* name;
        std::vector<Act> transfer; // after PASV and REST 0
        std::function<HRESULT(CFTP&)> start;
        QByteArray command;
    };
    const Case cases[] = {
        {"a download",
         {Act::expect(), Act::reply("150 here"), Act::dataSend("abc"), Act::dataClose(),
          Act::reply("226 done")},
         [&](CFTP& f) {
             const Variant src(QStringLiteral("g")), dst(m_dir.filePath(QStringLiteral("g")));
             return f.GetFile(&src, &dst);
         },
         "RETR g"},
        {"an upload",
         {Act::expect(), Act::reply("150 go"), Act::dataReceive(), Act::reply("226 stored")},
         [&](CFTP& f) {
             const Variant src(source), dst(QStringLiteral("h"));
             return f.PutFile(&src, &dst);
         },
         "STOR h"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        renew();
        ASSERT_EQ(ftp->put_DisablePasv(VARIANT_FALSE), S_OK);
        ScriptedFtpServer server(script({{Act::reply("220 ready")},
                                         Act::answer("230 in"),
                                         Act::answer("350 ok"), // the probe: restarts are supported
                                         Act::answer("350 ok"),
                                         Act::answer("200 Type set"),
                                         {Act::expect(), Act::passive()},
                                         {Act::expect()}, // REST 1000, answered once ABOR has come
                                         {Act::expect(), Act::reply("350 Restarting at 1000"),
                                          Act::dataClose(), Act::reply("225 No transfer to abort")},
                                         {Act::expect(), Act::passive()},
                                         Act::answer("350 Restarting at 0"),
                                         c.transfer}));
        ASSERT_EQ(run(false, [&] { return connectTo(server.port(), false); }), S_OK);
        ASSERT_EQ(ftp->FetchFileSegment(1000, 0, QStringLiteral("f"), m_dir.filePath(QStringLiteral("f"))),
                  S_OK);
        ASSERT_TRUE(pumpUntil([&] { return server.lines().size() >= 6; }));
        ASSERT_EQ(server.lines().value(5), "REST 1000");
        ASSERT_EQ(ftp->Abort(), S_OK);
        EXPECT_EQ(ftp->WaitUntilIdle(), S_OK);
        EXPECT_EQ(run(false, [&] { return c.start(*ftp); }), S_OK);
        EXPECT_EQ(server.lines().mid(7), QList<QByteArray>({"PASV", "REST 0", c.command}));
    }
    EXPECT_EQ(readFile(m_dir.filePath(QStringLiteral("g"))), "abc");
}

struct TimeoutCase {
    const char* name;
    std::vector<Act> acts; // after the logon (none: the greeting itself never comes)
    bool logon;
    std::function<HRESULT(CFTP&, const QString&)> start;
    LONG blockingState; // where a blocking operation stays
};

TEST_F(FtpAbort, SilentServersTimeOutInBothModes)
{
    const auto getFile = [](CFTP& f, const QString& path) {
        const Variant src(QStringLiteral("x")), dst(path);
        return f.GetFile(&src, &dst);
    };
    const TimeoutCase cases[] = {
        {"no greeting", {Act::silence()}, false, nullptr, StateConnecting},
        {"set-up unanswered", script({Act::answer("200 Type set"), {Act::silence()}}), true, getFile,
         StateGettingDataSocket},
        {"listing stalled",
         script({Act::answer("200 Type set"),
                 {Act::expect(), Act::passive()},
                 {Act::expect(), Act::reply("150 here"), Act::dataSend("one\r\ntw"), Act::silence()}}),
         true, [](CFTP& f, const QString&) { return f.GetDirList(nullptr); }, StateGettingDirList},
        {"data never closed",
         script({Act::answer("200 Type set"),
                 {Act::expect(), Act::passive()},
                 {Act::expect(), Act::reply("150 here"), Act::dataSend("abc"), Act::reply("226 done"),
                  Act::silence()}}),
         true, getFile, StateGettingFile},
        {"QUIT unanswered",
         {Act::silence()},
         true,
         [](CFTP& f, const QString&) { return f.Disconnect(); },
         StateNotConnected},
    };
    const ShortTicks ticks;
    for (const bool blocking : kModes) {
        for (const TimeoutCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + modeName(blocking));
            renew();
            ASSERT_EQ(ftp->put_Timeout(2), S_OK);
            ASSERT_EQ(ftp->put_DisablePasv(VARIANT_FALSE), S_OK);
            std::vector<Act> acts = c.logon ? logonActs() : std::vector<Act>{};
            acts.insert(acts.end(), c.acts.begin(), c.acts.end());
            ScriptedFtpServer server(std::move(acts));
            const QString path = m_dir.filePath(QStringLiteral("x"));
            QElapsedTimer clock;
            if (c.logon) {
                ASSERT_EQ(run(blocking, [&] { return connectTo(server.port(), blocking); }), S_OK);
                sink->events.clear();
                clock.start();
                EXPECT_EQ(std::uint32_t(run(blocking, [&] { return c.start(*ftp, path); })), kTimedOut);
            } else {
                clock.start();
                EXPECT_EQ(std::uint32_t(run(blocking, [&] { return connectTo(server.port(), blocking); })),
                          kTimedOut);
            }
            EXPECT_LT(clock.elapsed(), kTimeoutBoundMs);
            EXPECT_EQ(sink->count(QStringLiteral("Done ")), 1) << sink->events.join('|').toStdString();
            // Asynchronous: the connection is dropped (a late reply would answer the next command).
            EXPECT_EQ(state(), blocking ? c.blockingState : StateNotConnected);
            EXPECT_FALSE(heldOpen(path));
            // Blocking, the operation keeps its state with no deadline left: a wait for its end (what the
            // waiting calls do) ends on its own bound, not when the server goes. Asynchronous, at once.
            QObject context;
            QTimer::singleShot(kWatchdogMs, &context, [&] { ftp->FtpDisconnect(); });
            clock.restart();
            EXPECT_EQ(std::uint32_t(ftp->WaitUntilIdle()), kTimedOut);
            EXPECT_LT(clock.elapsed(), kStillBoundMs);
            EXPECT_EQ(state(), blocking ? c.blockingState : StateNotConnected);
        }
    }
}

} // namespace
