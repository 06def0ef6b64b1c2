// The control connection against the scripted server, in both modes: the logon table, the events and their
// order, host names, the server closing the connection, Disconnect with a dial-up connector, lines that come
// while idle, refused arguments (nothing reaches the server) and no password in Debug.
#include "ftp/object/tests/ftp_transfer_fixture.h"

#include "platform/net/socket.h"
#include "testing/ftp_script_server.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <netdb.h>

using namespace ftp_test;

namespace {

class FtpLogon : public FtpObjectTest {
protected:
    // Runs before the base teardown so that a resolver installed by HostTable or
    // SecondConnectDuringTheLookupIsRefused, which captures a shared object of that test, is
    // cleared and does not serve the next test.
    void TearDown() override
    {
        platform::net::setResolver({});
        FtpObjectTest::TearDown();
    }

    // Connects; in the asynchronous mode waits for the Done event. The result of Connect, or in the
    // asynchronous mode the HRESULT of the Done event's code.
    HRESULT logon(unsigned short port, bool blocking, const QString& user = QStringLiteral("user"),
                  const QString& password = QStringLiteral("secret"),
                  const QString& account = QStringLiteral("acct"))
    {
        // The defaults matter: cases that expect "USER user", "PASS secret" or "ACCT acct" on the
        // wire rely on them, and EventsInOrderAndNoPasswordInDebug overrides them to search the
        // events for its own password.
        return run(blocking, [&] { return connectTo(port, blocking, user, password, account); });
    }
};

using ftp_test::Act;

// Each case scripts the server, then checks the HRESULT, the state, the resume flag, the single
// Done event, the Connected event and the exact lines the server received. After logging on, the
// object probes with REST 100. A 350 marks resume as supported and is followed by REST 0, whose
// reply of any kind completes the logon. Any other reply leaves resume false and sends no REST 0:
// in the first case, 502 to REST 100 gives "USER user", "PASS secret", "REST 100" and resume
// false.
TEST_F(FtpLogon, LogonTable)
{
    // sent lists the lines the server must have received, in order; result is the expected HRESULT
    // as an unsigned 32-bit value, with 0 for success.
    struct Case {
        const char* name;
        std::vector<Act> acts;
        QList<QByteArray> sent;
        LONG state;
        bool resume;
        std::uint32_t result;
    };
    const Case cases[] = {
        {"multi-line greeting, password, no restart",
         script({{Act::send("220-Welcome\r\n220-to the test\r\n220 ready\r\n")},
                 Act::answer("331 password"),
                 Act::answer("230 in"),
                 Act::answer("502 no REST")}),
         {"USER user", "PASS secret", "REST 100"},
         StateConnected,
         false,
         0},
        {"digits inside the greeting do not answer USER",
         script({{Act::send("220-Banner\r\n331 not a reply\r\n220 ready\r\n")},
                 Act::answer("331 password"),
                 Act::answer("230 in"),
                 Act::answer("502 no REST")}),
         {"USER user", "PASS secret", "REST 100"},
         StateConnected,
         false,
         0},
        {"user without password, restart supported",
         script({{Act::reply("220 ready")},
                 Act::answer("230 in"),
                 Act::answer("350 restarting at 100"),
                 Act::answer("350 restarting at 0")}),
         {"USER user", "REST 100", "REST 0"},
         StateConnected,
         true,
         0},
        {"any reply to REST 0 completes",
         script({{Act::reply("220 ready")},
                 Act::answer("230 in"),
                 Act::answer("350 ok"),
                 Act::answer("500 what")}),
         {"USER user", "REST 100", "REST 0"},
         StateConnected,
         true,
         0},
        {"account",
         script({{Act::reply("220 ready")},
                 Act::answer("331 pw"),
                 Act::answer("332 account"),
                 Act::answer("230 in"),
                 Act::answer("501 no REST in ASCII")}),
         {"USER user", "PASS secret", "ACCT acct", "REST 100"},
         StateConnected,
         false,
         0},
        {"probe answered 421",
         script({{Act::reply("220 ready")}, Act::answer("230 in"), Act::answer("421 bye")}),
         {"USER user", "REST 100"},
         StateNotConnected,
         false,
         0xE00C4FC5},
        {"password refused",
         script({{Act::reply("220 ready")}, Act::answer("331 pw"), Act::answer("530 Login incorrect.")}),
         {"USER user", "PASS secret"},
         StateNotConnected,
         false,
         0xE00C5032},
        {"3xx greeting", script({{Act::reply("330 what")}}), {}, StateNotConnected, false, 0xE00C5079},
        {"4xx greeting", script({{Act::reply("421 too many")}}), {}, StateNotConnected, false, 0xE00C4FC5},
        {"ACCT answered 3xx",
         script({{Act::reply("220 ready")},
                 Act::answer("331 pw"),
                 Act::answer("332 acct"),
                 Act::answer("332 again")}),
         {"USER user", "PASS secret", "ACCT acct"},
         StateNotConnected,
         false,
         0xE00C5079},
        {"server closes after the greeting",
         script({{Act::reply("220 ready"), Act::close()}}),
         {"USER user"},
         StateNotConnected,
         false,
         0xE00C274A},
        {"server resets during the logon",
         script({{Act::reply("220 ready")}, {Act::expect(), Act::reset()}}),
         {"USER user"},
         StateNotConnected,
         false,
         0xE00C2746},
        {"greeting line without an end",
         script({{Act::send(QByteArray(70 * 1024, 'x'))}}),
         {},
         StateNotConnected,
         false,
         0xE00C5089},
    };
    // Modes are the outer loop, so every case runs once blocking and once asynchronously. renew at
    // the end of each case gives the next one a fresh object.
    for (const bool blocking : kModes) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + modeName(blocking));
            ScriptedFtpServer server(c.acts);
            // The HRESULT is compared as unsigned so it can be matched against hex literals such
            // as 0xE00C5032; 0 stands for S_OK.
            EXPECT_EQ(std::uint32_t(logon(server.port(), blocking)), c.result);
            EXPECT_EQ(state(), c.state);
            // Starting at -1 means an output that is never written fails both the 1 and the 0
            // expectation.
            VARIANT_BOOL resume = -1;
            ftp->IsResumeSupported(&resume);
            EXPECT_EQ(resume, c.resume ? 1 : 0);
            // Exactly one Done is expected for success and failure alike. On a mismatch, every
            // event is printed joined by '|'.
            EXPECT_EQ(sink->count(QStringLiteral("Done ")), 1) << sink->events.join('|').toStdString();
            // The logon's Done starts with "Done 5" and then the low 16 bits of the result. For
            // 0xE00C5032 that is 0x5032, so "Done 5 20530"; for success, "Done 5 0".
            EXPECT_TRUE(sink->only(QStringLiteral("Done "))
                            .value(0)
                            .startsWith(QStringLiteral("Done 5 %1").arg(SHORT(c.result & 0xFFFF))));
            // Connected is raised only for a logon that ends connected, never for a refused one.
            EXPECT_EQ(sink->count(QStringLiteral("Connected")), c.state == StateConnected ? 1 : 0);
            // Waits until the server has read as many lines as expected, so the comparison below
            // does not race the server's reading. If fewer arrive in time, that comparison fails.
            server.waitForLines(int(c.sent.size()), 2000);
            EXPECT_EQ(server.lines(), c.sent);
            renew(); // the next case connects again
        }
    }
}

// A refused logon's error text is a fixed message, a blank line and then the server's reply line.
// The Done event carries the same text after its code.
TEST_F(FtpLogon, RefusedLogonTextCarriesTheServersLine)
{
    ScriptedFtpServer server(
        script({{Act::reply("220 ready")}, Act::answer("331 pw"), Act::answer("530 Login incorrect.")}));
    // 0xE00C5032 has low bits 0x5032, which is 20530, the code that appears in the Done text
    // checked below.
    EXPECT_EQ(std::uint32_t(logon(server.port(), true)), 0xE00C5032u);
    const QString expected = QStringLiteral(
        "Unable to log in. Check user name and password are correct.\r\n\r\n530 Login incorrect.");
    QString text;
    ftp->get_LastErrorString(&text);
    EXPECT_EQ(text, expected);
    // The Done event reads "Done", the operation, the code and the text, each separated by a
    // space.
    EXPECT_EQ(sink->only(QStringLiteral("Done ")), QStringList{QStringLiteral("Done 5 20530 ") + expected});

    // This server refuses right after USER, so no PASS goes out. The low bits 0x5036 are 20534.
    ScriptedFtpServer other(script({{Act::reply("220 ready")}, Act::answer("534 policy says no")}));
    EXPECT_EQ(std::uint32_t(logon(other.port(), true)), 0xE00C5036u);
    ftp->get_LastErrorString(&text);
    EXPECT_EQ(text, "534 policy says no")
        << "a reply without a text of its own gives the server's line alone";
}

// One object logs on and disconnects in both modes without renew; events are cleared at the start
// of each pass so each pass checks only its own.
TEST_F(FtpLogon, EventsInOrderAndNoPasswordInDebug)
{
    for (const bool blocking : kModes) {
        SCOPED_TRACE(modeName(blocking));
        sink->events.clear();
        // Each answer pairs with USER, PASS, REST 100, REST 0 and the QUIT that Disconnect sends.
        ScriptedFtpServer server(script({{Act::reply("220 ready")},
                                         Act::answer("331 pw"),
                                         Act::answer("230 in"),
                                         Act::answer("350 ok"),
                                         Act::answer("350 ok"),
                                         Act::answer("221 bye")}));
        // ASSERT stops the pass if the logon fails, so the event checks below never run on a
        // partial sequence.
        ASSERT_EQ(logon(server.port(), blocking, QStringLiteral("anna"), QStringLiteral("s3cr3t!")), S_OK);
        // The sequence of state changes the sink noted during the logon is checked exactly, with
        // nothing added or missing.
        EXPECT_EQ(sink->states(), QList<int>({3, 4, 5, 26, 27, 2}));
        // Filtering leaves only Connected and Done events, which shows that Connected comes before
        // the logon's Done.
        const QStringList after = sink->events.filter(QRegularExpression("^(Connected|Done)"));
        EXPECT_EQ(after, QStringList({"Connected", "Done 5 0 No error."}));

        // In the asynchronous mode Disconnect returns at once; its result arrives as "Done 9".
        ASSERT_EQ(ftp->Disconnect(), S_OK);
        if (!blocking) {
            ASSERT_TRUE(waitForEvents(QStringLiteral("Done 9")));
        }
        EXPECT_EQ(state(), StateNotConnected);
        // mid(6) skips the six states of the logon, leaving only those of the disconnect.
        EXPECT_EQ(sink->states().mid(6), QList<int>({7, 1}));
        EXPECT_EQ(sink->events.filter(QRegularExpression("^(Disconnected|Done 9)")),
                  QStringList({"Disconnected", "Done 9 0 No error."}));
        // The PASS command is shown in Debug with its argument removed, exactly once.
        EXPECT_EQ(sink->only(QStringLiteral("Debug PASS")), QStringList{"Debug PASS \r\n"})
            << sink->events.join('|').toStdString();
        EXPECT_FALSE(sink->events.join('|').contains(QStringLiteral("s3cr3t!")));
        // USER, unlike PASS, is shown with its argument.
        EXPECT_TRUE(sink->events.contains(QStringLiteral("Debug USER anna\r\n")));
        // The five lines are USER, PASS, REST 100, REST 0 and QUIT, so PASS is at index 1 and QUIT
        // at index 4.
        server.waitForLines(5);
        EXPECT_EQ(server.lines().value(1), "PASS s3cr3t!");
        EXPECT_EQ(server.lines().value(4), "QUIT");
    }
}

// A resolver that counts its calls and knows one name.
struct CountingResolver {
    // Atomic, so the count the test reads is well defined whichever thread calls resolve.
    std::atomic<int> calls{0};
    // Follows the getaddrinfo convention: it returns EAI_NONAME for any name but "ftp.test". That
    // one name gets the loopback address in network byte order and a return of 0. Every call is
    // counted, failed ones included.
    int resolve(const std::string& name, std::uint32_t& address)
    {
        ++calls;
        if (name != "ftp.test") return EAI_NONAME;
        address = htonl(INADDR_LOOPBACK);
        return 0;
    }
};

// A numeric address is used without any lookup; a known name is looked up once. An unknown name is
// also looked up once and fails with 0xE00C2AF9, whose Done code is 11001.
TEST_F(FtpLogon, HostTable)
{
    const struct {
        const char* host;
        int lookups;
        std::uint32_t result;
    } cases[] = {
        {"127.0.0.1", 0, 0}, {"ftp.test", 1, 0}, {"nobody.test", 1, 0xE00C2AF9}, // 11001
    };
    for (const bool blocking : kModes) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.host) + ", " + modeName(blocking));
            // Each case gets a new resolver. The installed function holds it through the
            // shared_ptr until the next setResolver call or TearDown.
            auto resolver = std::make_shared<CountingResolver>();
            platform::net::setResolver([resolver](const std::string& name, std::uint32_t& address) {
                return resolver->resolve(name, address);
            });
            sink->events.clear();
            ScriptedFtpServer server(script({{Act::reply("220 ready")},
                                             Act::answer("230 in"),
                                             Act::answer("502 no"),
                                             Act::answer("221 bye")}));
            ASSERT_EQ(ftp->put_Host(QString::fromLatin1(c.host)), S_OK);
            ASSERT_EQ(ftp->put_Port(SHORT(server.port())), S_OK);
            ASSERT_EQ(ftp->put_Blocking(blocking ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
            // Null arguments make Connect take the host, port and blocking setting from the
            // properties set just above.
            const HRESULT hr = run(blocking, [&] { return ftp->Connect(nullptr, nullptr, nullptr); });
            EXPECT_EQ(std::uint32_t(hr), c.result);
            EXPECT_EQ(resolver->calls, c.lookups);
            EXPECT_EQ(sink->only(QStringLiteral("Done ")).size(), 1);
            // On failure the Done text names the host exactly as given and the server's port.
            if (c.result) {
                EXPECT_EQ(sink->only(QStringLiteral("Done ")).value(0),
                          QStringLiteral("Done 5 11001 Remote host not found.  Server: %1:%2.")
                              .arg(QString::fromLatin1(c.host))
                              .arg(server.port()));
                EXPECT_EQ(state(), StateNotConnected);
            } else {
                // A successful case disconnects, so each case starts from a closed connection; the
                // script's 221 answers the QUIT.
                ASSERT_EQ(ftp->Disconnect(), S_OK);
                if (!blocking) {
                    ASSERT_TRUE(waitForEvents(QStringLiteral("Done 9")));
                }
            }
        }
    }
}

// No resolver is installed here, since TearDown cleared it, so "localhost" goes through the
// default lookup. Connect is expected to have finished when it returns.
TEST_F(FtpLogon, SystemNameLocalhost)
{
    ScriptedFtpServer server(
        script({{Act::reply("220 ready")}, Act::answer("230 in"), Act::answer("502 no")}));
    ASSERT_EQ(ftp->put_Host(QStringLiteral("localhost")), S_OK);
    ASSERT_EQ(ftp->put_Port(SHORT(server.port())), S_OK);
    EXPECT_EQ(ftp->Connect(nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(state(), StateConnected);
    server.waitForLines(1);
    // With no user argument and no LogonName set, the logon sends USER anonymous.
    EXPECT_EQ(server.lines().value(0), "USER anonymous");
}

// A resolver that answers only when released.
struct HeldResolver {
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
    // Blocks the lookup until release is called or kBoundMs passes, then fails it with EAI_NONAME.
    // A Connect waiting on it therefore always ends with host not found.
    int resolve()
    {
        std::unique_lock lock(mutex);
        entered = true;
        changed.notify_all();
        // The predicate covers spurious wakeups and a release that happened before the wait began.
        changed.wait_for(lock, std::chrono::milliseconds(kBoundMs), [&] { return released; });
        return EAI_NONAME;
    }
    void release()
    {
        // released is set under the same mutex the waiter holds, so the notification cannot be
        // lost between its check and its wait.
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
};

// The second Connect comes from code that runs inside the first one's wait: an asynchronous caller's thread
// runs everything, a blocking one in pseudo blocking (true blocking runs none of the caller's code).
TEST_F(FtpLogon, SecondConnectDuringTheLookupIsRefused)
{
    for (const bool blocking : kModes) {
        SCOPED_TRACE(modeName(blocking));
        // A fresh resolver each pass, since one that was released in the first pass would not hold
        // the second.
        auto held = std::make_shared<HeldResolver>();
        platform::net::setResolver([held](const std::string&, std::uint32_t&) { return held->resolve(); });
        // A name rather than a numeric address, so the held resolver is actually called; HostTable
        // shows numeric addresses skip the lookup.
        ASSERT_EQ(ftp->put_Host(QStringLiteral("slow.test")), S_OK);
        ASSERT_EQ(ftp->put_Blocking(blocking ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
        // Pseudo blocking lets a blocking Connect run the event loop while it waits, which is what
        // runs the queued lambda below.
        ASSERT_EQ(ftp->put_BlockingMode(FtpPseudoBlocking), S_OK);
        HRESULT second = S_OK;
        // Queued, the lambda runs only once the first Connect is waiting on the lookup. There it
        // tries a second Connect, then releases the lookup.
        QMetaObject::invokeMethod(
            QAbstractEventDispatcher::instance(),
            [&] {
                second = ftp->Connect(nullptr, nullptr, nullptr);
                held->release();
            },
            Qt::QueuedConnection);
        // The first Connect ends with host not found, because the held resolver answers
        // EAI_NONAME.
        EXPECT_EQ(std::uint32_t(ftp->Connect(nullptr, nullptr, nullptr)), 0xE00C2AF9u);
        // The second Connect is refused with the same code PropertiesThatDependOnTheConnection
        // gets for Connect while connected.
        EXPECT_EQ(std::uint32_t(second), 0xE00C507Au);
        EXPECT_EQ(state(), StateNotConnected);
    }
}

// A close while idle raises Disconnected and records 10058 without a Done event of its own. A
// close while a reply is awaited fails the logon with 0xE00C274A (low bits 0x274A, which is
// 10058), whose Done comes before Disconnected.
TEST_F(FtpLogon, ServerClosesWhileIdleOrBusy)
{
    for (const bool blocking : kModes) {
        SCOPED_TRACE(modeName(blocking));
        sink->events.clear();
        // The close is a step of its own after the last logon answer, so it comes while nothing is
        // awaited.
        ScriptedFtpServer idle(script(
            {{Act::reply("220 ready")}, Act::answer("230 in"), Act::answer("502 no"), {Act::close()}}));
        ASSERT_EQ(logon(idle.port(), blocking), S_OK);
        ASSERT_TRUE(waitForEvents(QStringLiteral("Disconnected")));
        EXPECT_EQ(state(), StateNotConnected);
        EXPECT_EQ(lastError(), 10058);
        EXPECT_EQ(sink->count(QStringLiteral("Done ")), 1) << "only the logon's";

        sink->events.clear();
        // The server closes as soon as USER arrives, while its reply is awaited.
        ScriptedFtpServer busy(script({{Act::reply("220 ready")}, {Act::expect(), Act::close()}}));
        EXPECT_EQ(std::uint32_t(logon(busy.port(), blocking)), 0xE00C274Au);
        ASSERT_TRUE(waitForEvents(QStringLiteral("Disconnected")));
        // The Done text names the server by address and port.
        EXPECT_EQ(sink->events.filter(QRegularExpression("^(Done|Disconnected)")),
                  QStringList(
                      {QStringLiteral("Done 5 10058 The connection has been shutdown.  Server: 127.0.0.1:%1.")
                           .arg(busy.port()),
                       "Disconnected"}));
        EXPECT_EQ(state(), StateNotConnected);
    }
}

// A reply the server sends while nothing is awaited shows in Debug and answers nothing, whether it comes in a
// read of its own or in the read that held the logon's last reply (a loaded client reads both at once).
TEST_F(FtpLogon, UnsolicitedReplyWhileIdleIsNotHandled)
{
    const struct {
        const char* name;
        std::vector<Act> lastOfLogon;
    } cases[] = {
        {"a read of its own", script({Act::answer("502 no"), {Act::reply("421 Timeout, closing soon")}})},
        {"the read of the logon's last reply",
         {Act::expect(), Act::send("502 no\r\n421 Timeout, closing soon\r\n")}},
    };
    for (const auto& c : cases) {
        for (const bool blocking : kModes) {
            SCOPED_TRACE(QStringLiteral("%1, %2").arg(c.name, modeName(blocking)).toStdString());
            sink->events.clear();
            // The answers after the last logon reply serve Reinitialize's REIN, USER and REST 100,
            // in that order.
            ScriptedFtpServer server(script({{Act::reply("220 ready")},
                                             Act::answer("230 in"),
                                             c.lastOfLogon,
                                             Act::answer("220 again"),
                                             Act::answer("230 in"),
                                             Act::answer("502 no")}));
            ASSERT_EQ(logon(server.port(), blocking), S_OK);
            // The 421 shows in a Debug event, with the 502 ahead of it when both came in one read.
            ASSERT_TRUE(waitForEvents(QStringLiteral("Debug (502 no\r\n)?421 Timeout")));
            // The 421 neither closed the connection nor counted as a reply: the object is still
            // connected and has raised only the logon's Done.
            EXPECT_EQ(state(), StateConnected);
            EXPECT_EQ(sink->count(QStringLiteral("Done ")), 1);

            // If the 421 had been queued as a reply, Reinitialize's replies would be out of step
            // with its commands and this exchange would not complete as expected.
            HRESULT hr = ftp->Reinitialize(nullptr, nullptr, nullptr);
            if (!blocking) {
                ASSERT_TRUE(waitForEvents(QStringLiteral("Done 20")));
            }
            EXPECT_EQ(hr, S_OK);
            EXPECT_EQ(sink->only(QStringLiteral("Done 20")), QStringList{"Done 20 0 No error."});
            EXPECT_EQ(state(), StateConnected);
            server.waitForLines(5);
            // mid(2) skips the logon's USER and REST 100. Reinitialize without arguments logs on
            // as anonymous.
            EXPECT_EQ(server.lines().mid(2), QList<QByteArray>({"REIN", "USER anonymous", "REST 100"}));
            renew();
        }
    }
}

TEST_F(FtpLogon, DisconnectHangsUpTheDialUpConnection)
{
    for (const bool blocking : kModes) {
        SCOPED_TRACE(modeName(blocking));
        sink->events.clear();
        // The connector records the name of each call made on it in calls, in order.
        ComPtr<FakeDialUp> dialUp;
        ASSERT_EQ(FakeDialUp::create(dialUp), S_OK);
        ASSERT_EQ(ftp->put_DialUpConnector(static_cast<IDispatch*>(dialUp.get())), S_OK);
        ScriptedFtpServer server(script({{Act::reply("220 ready")},
                                         Act::answer("230 in"),
                                         Act::answer("350 ok"),
                                         Act::answer("200 ok"),
                                         Act::answer("221 Goodbye")}));
        ASSERT_EQ(logon(server.port(), blocking), S_OK);
        // The logon asks the connector whether it is connected, then connects it, before dialling
        // the server.
        EXPECT_EQ(dialUp->calls, QStringList({"IsConnected", "Connect"}));
        // Changing the connector while connected is refused with the same code as the refused
        // arguments in ArgumentsCannotAddCommands.
        EXPECT_EQ(std::uint32_t(ftp->put_DialUpConnector(nullptr)), 0xE00C5085u)
            << "only while not connected";

        ASSERT_EQ(ftp->Disconnect(), S_OK);
        if (!blocking) {
            ASSERT_TRUE(waitForEvents(QStringLiteral("Done 9")));
        }
        // Disconnect hangs up the connector, adding HangUp after the logon's two calls.
        EXPECT_EQ(dialUp->calls, QStringList({"IsConnected", "Connect", "HangUp"}));
        EXPECT_EQ(state(), StateNotConnected);
        VARIANT_BOOL resume = -1;
        ftp->IsResumeSupported(&resume);
        // Resume support is cleared on disconnect, although this logon's REST 100 was answered
        // 350.
        EXPECT_EQ(resume, 0);
        EXPECT_EQ(sink->count(QStringLiteral("Disconnected")), 1);
        EXPECT_EQ(ftp->put_DialUpConnector(nullptr), S_OK);
    }
}

TEST_F(FtpLogon, PropertiesThatDependOnTheConnection)
{
    // A 421 greeting makes the logon fail, leaving the object not connected.
    ScriptedFtpServer refused(script({{Act::reply("421 no")}}));
    EXPECT_TRUE(FAILED(logon(refused.port(), true)));
    // LibraryName may be changed again after a failed connect.
    EXPECT_EQ(ftp->put_LibraryName(QStringLiteral("other.so")), S_OK) << "after a failed connect";

    ScriptedFtpServer server(script(
        {{Act::reply("220 ready")}, Act::answer("230 in"), Act::answer("502 no"), Act::answer("221 bye")}));
    ASSERT_EQ(logon(server.port(), true), S_OK);
    // While connected, LibraryName and Blocking are refused and Blocking keeps its value. Connect
    // is refused too, but the connection stays up.
    EXPECT_EQ(std::uint32_t(ftp->put_LibraryName(QStringLiteral("x.so"))), 0xE00C5081u);
    EXPECT_EQ(std::uint32_t(ftp->put_Blocking(VARIANT_FALSE)), 0xE00C5085u);
    QString text;
    ftp->get_LastErrorString(&text);
    EXPECT_EQ(text, "Unexpected request.");
    VARIANT_BOOL blocking = 0;
    ftp->get_Blocking(&blocking);
    EXPECT_NE(blocking, 0);
    EXPECT_EQ(std::uint32_t(ftp->Connect(nullptr, nullptr, nullptr)), 0xE00C507Au);
    VARIANT_BOOL connected = 0;
    EXPECT_EQ(ftp->get_Connected(&connected), S_OK);
    EXPECT_EQ(connected, VARIANT_TRUE);
    ftp->get_StateString(&text);
    EXPECT_EQ(text, "Connected - idle");

    // The same host, also with credentials written before it, keeps the connection; another host ends it.
    EXPECT_EQ(ftp->put_Host(QStringLiteral("127.0.0.1")), S_OK);
    // Credentials written before '@' with the same host keep the connection; only a different host
    // ends it.
    EXPECT_EQ(ftp->put_Host(QStringLiteral("anna:pw@127.0.0.1")), S_OK);
    EXPECT_EQ(state(), StateConnected);
    // The new host ends the old connection, and QUIT is the server's third line after USER and
    // REST 100.
    EXPECT_EQ(ftp->put_Host(QStringLiteral("127.0.0.2")), S_OK);
    EXPECT_EQ(state(), StateNotConnected);
    server.waitForLines(3);
    EXPECT_EQ(server.lines().value(2), "QUIT");
}

// A string, whether direct or by reference, becomes the user. An empty variant, a null pointer or
// a number fall back to LogonName.
TEST_F(FtpLogon, LogonArgumentsAndTheirDefaults)
{
    const Variant name(QStringLiteral("argument"));
    QString byRefText = QStringLiteral("by-reference");
    // byRef points at byRefText, which must outlive it; both live until the end of the test.
    const Variant byRef = Variant::byRef(VT_BSTR, &byRefText);
    const Variant empty;
    const Variant number(std::int32_t(7));
    const struct {
        const char* name;
        const Variant* argument;
        QByteArray user;
    } cases[] = {
        {"string", &name, "USER argument"},          {"string by reference", &byRef, "USER by-reference"},
        {"empty variant", &empty, "USER site-user"}, {"null pointer", nullptr, "USER site-user"},
        {"number", &number, "USER site-user"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The 530 after USER ends the logon, so USER is the only line the server receives and
        // Connect returns 0xE00C5032.
        ScriptedFtpServer server(script({{Act::reply("220 ready")}, Act::answer("530 no")}));
        ASSERT_EQ(ftp->put_Host(QStringLiteral("127.0.0.1")), S_OK);
        ASSERT_EQ(ftp->put_LogonName(QStringLiteral("site-user")), S_OK);
        ASSERT_EQ(ftp->put_Port(SHORT(server.port())), S_OK);
        EXPECT_EQ(std::uint32_t(ftp->Connect(c.argument, nullptr, nullptr)), 0xE00C5032u);
        server.waitForLines(1);
        EXPECT_EQ(server.lines(), QList<QByteArray>{c.user});
    }
}

// A CR, LF or tab in any argument or in the host is refused with 0xE00C5085 before any connection
// is made.
TEST_F(FtpLogon, ArgumentsCannotAddCommands)
{
    const QString evil = QStringLiteral("x\r\nDELE important.wav");
    const struct {
        const char* name;
        QString host, user, password, account;
    } cases[] = {
        {"user", QStringLiteral("127.0.0.1"), evil, QStringLiteral("pw"), QString()},
        {"password", QStringLiteral("127.0.0.1"), QStringLiteral("anna"), evil, QString()},
        {"account", QStringLiteral("127.0.0.1"), QStringLiteral("anna"), QStringLiteral("pw"), evil},
        {"host", QStringLiteral("127.0.0.1\r\nDELE x"), QStringLiteral("anna"), QStringLiteral("pw"),
         QString()},
        {"user with a tab", QStringLiteral("127.0.0.1"), QStringLiteral("an\tna"), QStringLiteral("pw"),
         QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sink->events.clear();
        ScriptedFtpServer server(
            script({{Act::reply("220 ready")}, Act::answer("230 in"), Act::answer("502 no")}));
        ASSERT_EQ(ftp->put_Host(c.host), S_OK);
        ASSERT_EQ(ftp->put_Port(SHORT(server.port())), S_OK);
        const Variant user(c.user), password(c.password), account(c.account);
        EXPECT_EQ(std::uint32_t(ftp->Connect(&user, &password, &account)), 0xE00C5085u);
        EXPECT_EQ(state(), StateNotConnected);
        // Not even a Done is raised: the refusal is returned directly from Connect, in the
        // fixture's mode.
        EXPECT_TRUE(sink->events.isEmpty());
        EXPECT_TRUE(server.received().isEmpty());
    }
    // Reinitialize on a connection: refused before REIN goes out.
    ScriptedFtpServer server(
        script({{Act::reply("220 ready")}, Act::answer("230 in"), Act::answer("502 no")}));
    ASSERT_EQ(ftp->put_Host(QStringLiteral("127.0.0.1")), S_OK);
    // A logged-on object refuses Reinitialize with the same code and stays connected. Only the
    // logon's two lines ever reach the server.
    ASSERT_EQ(logon(server.port(), true), S_OK);
    const Variant user(evil);
    EXPECT_EQ(std::uint32_t(ftp->Reinitialize(&user, nullptr, nullptr)), 0xE00C5085u);
    EXPECT_EQ(state(), StateConnected);
    server.waitForLines(2);
    EXPECT_EQ(server.lines(), QList<QByteArray>({"USER user", "REST 100"}));
}

} // namespace

namespace {

// A sink may start the next operation from inside Done: the engine holds nothing across the event.
TEST_F(FtpLogon, SinkStartsTheNextOperationInsideDone)
{
    // sink->then runs for each event as it is raised. Here it calls Disconnect from inside the
    // logon's successful Done.
    for (const bool blocking : kModes) {
        SCOPED_TRACE(modeName(blocking));
        ScriptedFtpServer server(script({{Act::reply("220 ready")},
                                         Act::answer("230 in"),
                                         Act::answer("502 no"),
                                         Act::answer("221 bye")}));
        HRESULT inner = E_FAIL;
        sink->then = [&](const QString& event) {
            // Matching "Done 5 0" fires only for a successful logon, so a failed one is not
            // followed by a Disconnect.
            if (event.startsWith(QStringLiteral("Done 5 0"))) inner = ftp->Disconnect();
        };
        EXPECT_EQ(logon(server.port(), blocking), S_OK);
        if (!blocking) {
            ASSERT_TRUE(waitForEvents(QStringLiteral("Done 9")));
        }
        EXPECT_EQ(inner, S_OK);
        // The Disconnect started inside the event has its own Done, and it comes after the
        // logon's.
        EXPECT_EQ(sink->only(QStringLiteral("Done ")),
                  QStringList({"Done 5 0 No error.", "Done 9 0 No error."}));
        EXPECT_EQ(state(), StateNotConnected);
        server.waitForLines(3);
        // QUIT reaches the server after the logon's lines, which shows the Disconnect really ran.
        EXPECT_EQ(server.lines(), QList<QByteArray>({"USER user", "REST 100", "QUIT"}));
        renew();
    }
}

} // namespace

namespace {

// REIN refused outright keeps the connection (the object stays logged on as before); refused later in the
// new logon it ends the connection as any logon failure does.
TEST_F(FtpLogon, ReinitializeRefused)
{
    // The REIN case is refused straight away and leaves the object connected. In the USER case
    // REIN is accepted, then the new logon's USER is refused, which ends the connection.
    const struct {
        const char* name;
        std::vector<Act> afterLogon;
        QByteArray done;
        LONG state;
    } cases[] = {
        {"REIN answered 502", Act::answer("502 REIN not implemented"), "Done 20 20502", StateConnected},
        {"USER answered 530", script({Act::answer("220 again"), Act::answer("530 not you")}), "Done 20 20530",
         StateNotConnected},
    };
    for (const bool blocking : kModes) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + modeName(blocking));
            // The shared logon script; each case appends the answers its Reinitialize receives.
            std::vector<Act> acts =
                script({{Act::reply("220 ready")}, Act::answer("230 in"), Act::answer("502 no")});
            acts.insert(acts.end(), c.afterLogon.begin(), c.afterLogon.end());
            ScriptedFtpServer server(acts);
            ASSERT_EQ(logon(server.port(), blocking), S_OK);
            // Blocking returns the failure directly. Asynchronous mode returns S_OK and reports
            // the failure in "Done 20".
            const HRESULT hr = ftp->Reinitialize(nullptr, nullptr, nullptr);
            if (blocking) {
                EXPECT_TRUE(FAILED(hr));
            } else {
                EXPECT_EQ(hr, S_OK);
                ASSERT_TRUE(waitForEvents(QStringLiteral("Done 20")));
            }
            EXPECT_EQ(sink->count(QStringLiteral("Done 20")), 1);
            // The Done code carries the server's reply after its 20 prefix, as in 20502 for 502
            // and 20530 for 530.
            EXPECT_TRUE(
                sink->only(QStringLiteral("Done 20")).value(0).startsWith(QString::fromLatin1(c.done)));
            EXPECT_EQ(state(), c.state);
            renew();
        }
    }
}

} // namespace
