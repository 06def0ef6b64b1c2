// The web source's core with the real FTP object against servers that break the rules on purpose (the
// scripted server, one behaviour each): a file that shows no store header in its first bytes is judged there
// and fetched no more, and a server that trickles holds the opening no longer than the FTP object's Timeout.
// Each case states its bound and checks it.
#include "shared/store/store_codes.h"
#include "sources/web/tests/web_download_fixture.h"
#include "sources/web/web_audio_core.h"
#include "sources/web/web_download_codes.h"
#include "testing/component_registry.h"
#include "testing/ftp_script_server.h"
#include "testing/temp_registry.h"

#include "platform/com/apartment.h"
#include "platform/net/socket.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <atomic>
#include <thread>

using namespace web_test;
using namespace std::chrono_literals;
using ftp_test::Act;
using ftp_test::script;
using ftp_test::ScriptedFtpServer;

namespace {

constexpr std::uint32_t kFtpTimedOut = 0xE00C274Cu; // 10060

std::vector<Act> logon()
{
    return script({{Act::reply("220 ready")},
                   Act::answer("331 pass"),
                   Act::answer("230 in"),
                   Act::answer("350 rest"),
                   Act::answer("200 rest 0")});
}

// TYPE and PASV answered, then the transfer command's expect.
std::vector<Act> dataSetUp()
{
    return script({Act::answer("200 Type set"), {Act::expect(), Act::passive()}, {Act::expect()}});
}

std::vector<Act> listing(const QByteArray& line)
{
    return script({dataSetUp(),
                   {Act::reply("150 here"), Act::dataSend(line), Act::dataClose(), Act::reply("226 done")}});
}

class WebHostileServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_parent.isValid());
        ASSERT_TRUE(m_library.load(QStringLiteral(VYK_FTP_LIBRARY)));
        ASSERT_EQ(m_library.call("DllRegisterServer"), S_OK);
    }
    void TearDown() override
    {
        core.reset();
        server.reset();
    }
    // A core opening North Wing's day of 13 Dec 2026 in "/rec" of a server playing acts.
    void serve(std::vector<Act> acts)
    {
        core.reset();
        {
            std::lock_guard lock(m_mutex);
            m_errors.clear();
        }
        server = std::make_unique<ScriptedFtpServer>(std::move(acts));
        WebAudioHooks hooks;
        hooks.postEvent = [this](DISPID dispid, const std::vector<Variant>& args, bool) {
            if (dispid != DISPID_AUDIOEVENTS_STATUSMESSAGE) return;
            Variant text(args.at(1));
            std::lock_guard lock(m_mutex);
            m_messages << (SUCCEEDED(text.changeType(VT_BSTR)) ? text.bstrVal() : QString());
        };
        hooks.recordError = [this](HRESULT code, const QString& text) {
            std::lock_guard lock(m_mutex);
            m_errors << QStringLiteral("%1 %2").arg(std::uint32_t(code), 0, 16).arg(text);
        };
        core = std::make_unique<CWebAudioCore>(hooks);
        CWebDownloader& web = core->Downloader();
        ASSERT_EQ(web.CreateFtpConnection(), S_OK);
        const SHORT port = SHORT(server->port());
        ASSERT_EQ(web.CallFtpFull([&](IFTP* ftp) {
            RETURN_IF_FAILED(ftp->put_Host(QStringLiteral("anna:pw@127.0.0.1")));
            return ftp->put_Port(port);
        }),
                  S_OK);
        ASSERT_EQ(web.SetRemoteDirectory(QStringLiteral("/rec")), S_OK);
        web.SetDownloadDirectory(m_parent.path());
        core->DownloadFiles().SetLocation(QStringLiteral("North Wing"));
        core->DownloadFiles().SetDate(46369.0);
    }
    void setTimeout(LONG seconds)
    {
        ASSERT_EQ(core->Downloader().CallFtpFull([&](IFTP* ftp) { return ftp->put_Timeout(seconds); }), S_OK);
    }
    int commandsSent(const QByteArray& command) const
    {
        int count = 0;
        for (const QByteArray& line : server->lines())
            if (line.endsWith(command) || line.startsWith(command + ' ')) ++count; // ABOR follows IAC bytes
        return count;
    }
    QStringList errors()
    {
        std::lock_guard lock(m_mutex);
        return m_errors;
    }
    QStringList messages()
    {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }

    std::unique_ptr<ScriptedFtpServer> server;
    std::unique_ptr<CWebAudioCore> core;

private:
    TempRegistry m_registry;
    LoadedComponentLibrary m_library;
    QTemporaryDir m_parent;
    std::mutex m_mutex;
    QStringList m_errors, m_messages;
};

// A file with no store header in the first bytes where one must lie is no store file, whatever its listed
// size: its download stops there (the bound: that span and one receive block on disk), the opening fails at
// once with a text naming it, and it is fetched once only, also across the listing that follows. A file that
// arrived whole without a header is not fetched again either.
TEST_F(WebHostileServer, FilesWithoutAHeaderAreJudgedInTheirFirstBytesAndFetchedOnce)
{
    constexpr qint64 kSpan = 256 * 1024;                    // where a store file's header lies
    constexpr qint64 kDiskBoundBytes = kSpan + 1024 * 1024; // and one receive block
    const QString name = RemoteDay(1, 1000).name(0);
    const auto lineOf = [&](qint64 size) {
        return QStringLiteral("-rw-r--r--    1 0        0   %1 Dec 13 10:00 %2\r\n")
            .arg(size)
            .arg(name)
            .toUtf8();
    };
    const QByteArray zeros(64 * 1024, '\0');
    const struct {
        const char* name;
        qint64 listed;
        std::vector<Act> answer; // to RETR
        qint64 onDisk;           // at most
        const char* text;        // of the opening's failure
    } cases[] = {
        {"a gigabyte of zeros (64 MiB sent), aborted after its first bytes", 1000000000,
         script({{Act::reply("150 here"), Act::dataRepeat(zeros, 1024), Act::dataClose()},
                 Act::answer("426 aborted"), // ABOR
                 {Act::reply("226 abort done")}}),
         kDiskBoundBytes, "No wave format found in file."},
        {"32,044 bytes of another kind, whole",
         32044,
         {Act::reply("150 here"), Act::dataSend(QByteArray(32044, 'v')), Act::dataClose(),
          Act::reply("226 done")},
         32044,
         "No wave format found in file."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray line = lineOf(c.listed);
        ASSERT_NO_FATAL_FAILURE(serve(
            script({logon(), listing(line), dataSetUp(), c.answer, listing(line), Act::answer("221 bye")})));
        core->Downloader().SetHeaderTimeout(60000); // the refusal, not the header's time-out, ends the wait
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(core->OpenAudio(), WEB_E_HEADER_TIMEOUT);
        EXPECT_LT(clock.elapsed(), test_bounds::kGenerousMs);
        const QString error = errors().value(0);
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.text))) << error.toStdString();
        // The thread lists once more, finds nothing to fetch and disconnects.
        ASSERT_TRUE(waitUntil([&] { return commandsSent("QUIT") == 1; }, 30000))
            << server->lines().join('|').toStdString();
        EXPECT_EQ(commandsSent("RETR"), 1);
        const CVelmAudio* file = core->DownloadFiles().GetAt(0);
        ASSERT_NE(file, nullptr);
        EXPECT_LE(QFileInfo(file->GetPath()).size(), c.onDisk);
        EXPECT_FALSE(file->HasOwnFormat());
    }
    // The refused file was announced to the clients.
    EXPECT_TRUE(messages().join('|').contains(name)) << messages().join('|').toStdString();
}

// The opening against a server that trickles what it is waiting for ends with the FTP object's time-out,
// long before the trickle would: the greeting, a reply, a listing's data.
TEST_F(WebHostileServer, OpeningAgainstATricklingServerEndsWithinTimeout)
{
    constexpr LONG kTimeout = 2;
    constexpr qint64 kBoundMs = kTimeout * 1000 + test_bounds::kGenerousMs;
    const QByteArray text = QByteArray(159, 'x') + "\r\n"; // 80 s at a byte every half second
    const struct {
        const char* name;
        std::vector<Act> acts;
    } cases[] = {
        {"greeting", {Act::trickle("220 " + text, 1, 500ms)}},
        {"reply to LIST", script({logon(), dataSetUp(), {Act::trickle("150 " + text, 1, 500ms)}})},
        {"listing data",
         script({logon(),
                 dataSetUp(),
                 {Act::reply("150 here"), Act::dataTrickle("-rw-r--r-- 1 " + text, 1, 500ms)}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(serve(c.acts));
        ASSERT_NO_FATAL_FAILURE(setTimeout(kTimeout));
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(std::uint32_t(core->OpenAudio()), kFtpTimedOut);
        EXPECT_LT(clock.elapsed(), kBoundMs);
        const QString error = errors().value(0);
        EXPECT_TRUE(error.contains(QStringLiteral("timedout"))) << error.toStdString();
        core.reset();
        server.reset();
    }
}

// A greeting that never ends (its first line "220-", then one continuation line every 2 s for 400 s) holds
// the opening no longer than the FTP object's Timeout, whichever mode a client left the object in: it ends
// with the time-out, which names the server.
TEST_F(WebHostileServer, AGreetingThatNeverEndsEndsTheOpeningWithTheTimeout)
{
    constexpr LONG kTimeout = 2;
    constexpr qint64 kBoundMs = 60000; // far below the script's 400 s: the wait ended
    const QByteArray line = " still greeting\r\n";
    for (const VARIANT_BOOL blocking : {VARIANT_FALSE, VARIANT_TRUE}) {
        SCOPED_TRACE(blocking ? "blocking" : "asynchronous");
        ASSERT_NO_FATAL_FAILURE(
            serve({Act::reply("220-welcome"), Act::trickle(line.repeated(200), int(line.size()), 2000ms)}));
        ASSERT_NO_FATAL_FAILURE(setTimeout(kTimeout));
        ASSERT_EQ(core->Downloader().CallFtpFull([&](IFTP* ftp) { return ftp->put_Blocking(blocking); }),
                  S_OK);
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(std::uint32_t(core->OpenAudio()), kFtpTimedOut);
        EXPECT_LT(clock.elapsed(), kBoundMs);
        const QString error = errors().value(0);
        EXPECT_TRUE(error.contains(QStringLiteral("timedout"))) << error.toStdString();
        EXPECT_TRUE(error.contains(QStringLiteral("Server: 127.0.0.1:%1.").arg(server->port())))
            << error.toStdString();
        core.reset();
        server.reset();
    }
}

// The FTP object's time-outs counted by the test's hand: each tick is run on the object's thread (a call
// into its apartment, served inside the wait of the opening). The timers run again when it goes.
class TicksByHand {
public:
    TicksByHand() { platform::net::ticks::setByHand(true); }
    ~TicksByHand() { platform::net::ticks::setByHand(false); }
    TicksByHand(const TicksByHand&) = delete;
    TicksByHand& operator=(const TicksByHand&) = delete;
};

// The opening with the source's own settings (Timeout 120) ends at the FTP object's deadline, counted in its
// ticks, whichever mode a client left the object in: a greeting that never ends is over after Timeout
// ticks, and so is a logon whose every step the server answers before that step's own time-out would pass
// (the greeting after 100 ticks, the reply to USER 100 ticks later). It ends with the time-out, which names
// the server.
TEST_F(WebHostileServer, TheOpeningWithTheSourcesSettingsEndsAtTheDeadline)
{
    constexpr int kTimeout = 120; // the web source's own
    const QByteArray line = " still greeting\r\n";
    const struct {
        const char* name;
        std::vector<Act> acts;
        std::vector<int> steps; // ticks before each release of the server's next hold
    } cases[] = {
        {"a greeting that never ends",
         {Act::hold(), Act::reply("220-welcome"), Act::trickle(line.repeated(20000), int(line.size()), 20ms)},
         {0}},
        {"a logon answered step by step, each within its own time-out",
         script({{Act::hold(), Act::reply("220 ready")},
                 {Act::expect(), Act::hold(), Act::reply("331 pass")},
                 {Act::expect(), Act::hold(), Act::reply("230 in")}}),
         {100, 100, 100}},
    };
    for (const VARIANT_BOOL blocking : {VARIANT_FALSE, VARIANT_TRUE}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (blocking ? ", blocking" : ", asynchronous"));
            ASSERT_NO_FATAL_FAILURE(serve(c.acts));
            LONG timeout = 0;
            ASSERT_EQ(core->Downloader().CallFtpFull([&](IFTP* ftp) {
                RETURN_IF_FAILED(ftp->put_Blocking(blocking));
                return ftp->get_Timeout(&timeout);
            }),
                      S_OK);
            EXPECT_EQ(timeout, kTimeout);
            TicksByHand byHand;
            std::atomic<bool> ended{false};
            int ticks = 0; // run by the driver; read once it has ended
            // Ticks, each after the last has run, until the connection has gone (the deadline); at each
            // hold the given count first, then the server goes on.
            std::thread driver([&] {
                CoInitializeEx(nullptr, COINIT_MULTITHREADED);
                const auto tickAndLook = [&] {
                    LONG state = StateNotConnected;
                    core->Downloader().CallFtpFull([&](IFTP* ftp) {
                        platform::net::ticks::tickNow();
                        return ftp->get_State(&state);
                    });
                    ++ticks;
                    return state != StateNotConnected;
                };
                bool connected = true;
                for (const int step : c.steps) {
                    if (!connected || !server->waitForHold(30000)) break;
                    for (int i = 0; i < step && connected; ++i)
                        connected = tickAndLook();
                    server->release();
                }
                while (connected && !ended && ticks < 4 * kTimeout)
                    connected = tickAndLook();
                CoUninitialize();
            });
            const HRESULT opened = core->OpenAudio();
            ended = true;
            driver.join();
            EXPECT_EQ(std::uint32_t(opened), kFtpTimedOut);
            // Timeout ticks after the connect, the last of them the deadline's.
            EXPECT_GE(ticks, kTimeout);
            EXPECT_LE(ticks, kTimeout + 1);
            const QString error = errors().value(0);
            EXPECT_TRUE(error.contains(QStringLiteral("timedout"))) << error.toStdString();
            EXPECT_TRUE(error.contains(QStringLiteral("Server: 127.0.0.1:%1.").arg(server->port())))
                << error.toStdString();
            core.reset();
            server.reset();
        }
    }
}

} // namespace
