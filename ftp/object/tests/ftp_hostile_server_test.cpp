// The FTP object against servers that break the protocol on purpose, one behaviour each: reply codes of
// other than three digits, replies that trickle or never end, listings and downloads larger than they may
// be. Each case states its bound (seconds, bytes on disk, resident memory) and checks it.
#include "ftp/base/ftp_errors.h"
#include "ftp/connection/transfer_engine.h"
#include "ftp/object/tests/ftp_transfer_fixture.h"

#include "testing/ftp_script_server.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

using namespace ftp_test;
using namespace std::chrono_literals;

namespace {

constexpr std::uint32_t kProtocolError = 0xE00C5079u;  // 20601
constexpr std::uint32_t kListingTooLong = 0xE00C5088u; // 20616
constexpr std::uint32_t kReplyTooLong = 0xE00C5089u;   // 20617

std::vector<Act> restartingLogonActs()
{
    return script({{Act::reply("220 ready")},
                   Act::answer("331 pass"),
                   Act::answer("230 in"),
                   Act::answer("350 rest"),
                   Act::answer("200 rest 0")});
}

// The peak resident set since the last call (the kernel's high-water mark, reset each time), in MB.
long peakResidentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    long kb = 0;
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:")) kb = line.mid(6).trimmed().split(' ').first().toLong();
    }
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
    return kb / 1024;
}

class FtpHostileServer : public FtpTransferTest {
protected:
    // A new object logged on to a server that then plays `acts`; passive data connections.
    std::unique_ptr<ScriptedFtpServer> serve(bool blocking, std::vector<Act> acts)
    {
        renew();
        std::vector<Act> all = restartingLogonActs();
        all.insert(all.end(), acts.begin(), acts.end());
        auto server = std::make_unique<ScriptedFtpServer>(std::move(all));
        EXPECT_EQ(ftp->put_DisablePasv(VARIANT_FALSE), S_OK);
        EXPECT_EQ(logon(server->port(), blocking), S_OK);
        sink->events.clear();
        return server;
    }
    QString errorString() const
    {
        QString text;
        ftp->get_LastErrorString(&text);
        return text;
    }
    // The last error's text names the server and the caps it went past.
    void expectCapsNamed(const char* server, const char* caps) const
    {
        const QString text = errorString();
        EXPECT_TRUE(text.startsWith(QLatin1String(server)) && text.contains(QLatin1String(caps)))
            << text.toStdString();
    }
};

// A reply line is three digits and a blank or '-': a longer code is not read as a shorter one (45536 was
// once cut to 16 bits and taken as success), and a refusal in any such shape fails the step.
TEST_F(FtpHostileServer, RepliesWithoutThreeDigitCodesAreProtocolErrors)
{
    const struct {
        const char* name;
        std::vector<Act> acts;
    } logons[] = {
        {"five-digit refusal of PASS",
         script({{Act::reply("220 ready")}, Act::answer("331 pass"), Act::answer("45536 refused")})},
        {"four-digit greeting", {Act::reply("2200 ready")}},
        {"two-digit greeting", {Act::reply("22 ready")}},
        {"code glued to its text", script({{Act::reply("220 ready")}, Act::answer("230x in")})},
        {"noise before the greeting", {Act::reply("hello"), Act::reply("220 ready")}},
    };
    for (const bool blocking : kModes) {
        for (const auto& c : logons) {
            SCOPED_TRACE(std::string(c.name) + ", " + modeName(blocking));
            renew();
            ScriptedFtpServer server(c.acts);
            EXPECT_EQ(std::uint32_t(run(blocking, [&] { return connectTo(server.port(), blocking); })),
                      kProtocolError);
            EXPECT_EQ(state(), StateNotConnected);
            EXPECT_EQ(sink->count(QStringLiteral("Done 5 20601")), 1);
            EXPECT_EQ(sink->count(QStringLiteral("Connected")), 0);
        }
        SCOPED_TRACE(std::string("RNTO refused with five digits, ") + modeName(blocking));
        auto server =
            serve(blocking, script({Act::answer("350 ready for RNTO"), Act::answer("45536 refused")}));
        const Variant from(QStringLiteral("a.tmp")), to(QStringLiteral("a.wav"));
        EXPECT_EQ(std::uint32_t(run(blocking, [&] { return ftp->Rename(&from, &to); })), kProtocolError);
        EXPECT_EQ(sink->count(QStringLiteral("Done 19 20601")), 1);
    }
}

// A server that trickles a reply is as late as a silent one: the whole reply is due Timeout after its
// command (the greeting after the connect), whatever comes meanwhile. Each trickle runs far longer than the
// bound.
TEST_F(FtpHostileServer, TrickledAndEndlessRepliesEndWithinTimeout)
{
    ShortTicks ticks;
    constexpr int kTimeout = 3;
    constexpr qint64 kBoundMs = kTimeout * kShortTickMs + test_bounds::kGenerousMs;
    const QByteArray line = "220-Welcome to a server that takes its time\r\n";
    const struct {
        const char* name;
        std::vector<Act> greeting;
    } cases[] = {
        {"one byte a second", {Act::trickle("220 " + QByteArray(200, 'x') + "\r\n", 1, 1ms * kShortTickMs)}},
        {"one line every 2 s", {Act::trickle(line.repeated(50), int(line.size()), 2ms * kShortTickMs)}},
        {"endless multi-line reply", {Act::trickle(line.repeated(5000), int(line.size()), 20ms)}},
        {"silent", {Act::silence()}},
    };
    for (const bool blocking : kModes) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + modeName(blocking));
            renew();
            EXPECT_EQ(ftp->put_Timeout(kTimeout), S_OK);
            ScriptedFtpServer server(c.greeting);
            QElapsedTimer clock;
            clock.start();
            EXPECT_EQ(std::uint32_t(run(blocking, [&] { return connectTo(server.port(), blocking); })),
                      kTimedOut);
            EXPECT_LT(clock.elapsed(), kBoundMs);
            EXPECT_EQ(sink->count(QStringLiteral("Done 5 10060")), 1);
        }
        {
            // A command's reply, trickled after a quick logon.
            SCOPED_TRACE(std::string("CWD answered a byte a second, ") + modeName(blocking));
            auto server = serve(
                blocking, {Act::expect(), Act::trickle("250 " + QByteArray(100, 'x') + "\r\n", 1, 500ms)});
            EXPECT_EQ(ftp->put_Timeout(kTimeout), S_OK);
            const Variant dir(QStringLiteral("day"));
            QElapsedTimer clock;
            clock.start();
            EXPECT_EQ(std::uint32_t(run(blocking, [&] { return ftp->ChangeDir(&dir); })), kTimedOut);
            EXPECT_LT(clock.elapsed(), kBoundMs);
        }
        // A listing is an answer its caller waits for: its data, trickled a byte a second, is as late.
        SCOPED_TRACE(std::string("listing data a byte a second, ") + modeName(blocking));
        const QByteArray listing = QByteArray("-rw-r--r-- 1 a b 9 Dec 13 10:00 x.wav\r\n").repeated(4);
        auto server = serve(blocking, script({Act::answer("200 Type set"),
                                              {Act::expect(), Act::passive()},
                                              {Act::expect(), Act::reply("150 here"),
                                               Act::dataTrickle(listing, 1, 1ms * kShortTickMs),
                                               Act::dataClose(), Act::reply("226 done")}}));
        EXPECT_EQ(ftp->put_Timeout(kTimeout), S_OK);
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(std::uint32_t(run(blocking, [&] { return ftp->GetDirList(nullptr); })), kTimedOut);
        EXPECT_LT(clock.elapsed(), kBoundMs);
    }
}

// An operation of several exchanges is whole within Timeout of its start, however late each step is
// answered: a server that answers every step of a logon or a listing just before that step's own time-out
// would hold it for as many time-outs as it has steps. Each step here comes after 2 ticks of a Timeout of
// 4 (the deadline passes 3 to 4 ticks after the start, a step's own would not pass before the third).
TEST_F(FtpHostileServer, AnOperationOfManyStepsIsWholeWithinTimeout)
{
    ShortTicks ticks;
    constexpr int kTimeout = 4;
    constexpr auto kStep = 2ms * kShortTickMs;
    constexpr qint64 kBoundMs = kTimeout * kShortTickMs + test_bounds::kGenerousMs;
    const auto late = [&](const QByteArray& line) {
        return std::vector<Act>{Act::expect(), Act::wait(kStep), Act::reply(line)};
    };
    for (const bool blocking : kModes) {
        {
            SCOPED_TRACE(std::string("logon, ") + modeName(blocking));
            renew();
            EXPECT_EQ(ftp->put_Timeout(kTimeout), S_OK);
            ScriptedFtpServer server(script({{Act::wait(kStep), Act::reply("220 ready")},
                                             late("331 pass"),
                                             late("230 in"),
                                             late("350 rest"),
                                             late("200 rest 0")}));
            QElapsedTimer clock;
            clock.start();
            EXPECT_EQ(std::uint32_t(run(blocking, [&] { return connectTo(server.port(), blocking); })),
                      kTimedOut);
            EXPECT_LT(clock.elapsed(), kBoundMs);
            EXPECT_EQ(sink->count(QStringLiteral("Done 5 10060")), 1);
        }
        SCOPED_TRACE(std::string("listing, ") + modeName(blocking));
        const QByteArray listing = "-rw-r--r-- 1 a b 9 Dec 13 10:00 x.wav\r\n";
        auto server =
            serve(blocking,
                  script({late("200 Type set"),
                          {Act::expect(), Act::wait(kStep), Act::passive()},
                          {Act::expect(), Act::wait(kStep), Act::reply("150 here"), Act::dataSend(listing),
                           Act::dataClose(), Act::wait(kStep), Act::reply("226 done")}}));
        EXPECT_EQ(ftp->put_Timeout(kTimeout), S_OK);
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(std::uint32_t(run(blocking, [&] { return ftp->GetDirList(nullptr); })), kTimedOut);
        EXPECT_LT(clock.elapsed(), kBoundMs);
    }
}

// A logon has nothing on the server to abort: an Abort while the greeting is awaited ends the logon at once,
// its connection dropped, with nothing sent (it sent ABOR to a server that had not greeted and waited 5 s for
// the answer).
TEST_F(FtpHostileServer, AnAbortWhileTheGreetingIsAwaitedEndsTheLogonAtOnce)
{
    constexpr std::uint32_t kAborted = 0xE00C2745u; // 10053
    for (const bool blocking : kModes) {
        SCOPED_TRACE(modeName(blocking));
        renew();
        EXPECT_EQ(ftp->put_Timeout(3), S_OK); // the server's silence ends the logon after 3 s
        // The abort comes from code run inside the wait: pseudo blocking runs it (true blocking runs no code
        // of the caller's).
        EXPECT_EQ(ftp->put_BlockingMode(FtpPseudoBlocking), S_OK);
        ScriptedFtpServer server({Act::silence()});
        // Looks again from the event loop until the logon waits for the greeting, then aborts it.
        QObject context;
        HRESULT aborted = E_PENDING;
        std::function<void()> abortWhenConnecting = [&] {
            if (state() != StateConnecting)
                QMetaObject::invokeMethod(&context, abortWhenConnecting, Qt::QueuedConnection);
            else
                aborted = ftp->Abort();
        };
        QMetaObject::invokeMethod(&context, abortWhenConnecting, Qt::QueuedConnection);
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(std::uint32_t(run(blocking, [&] { return connectTo(server.port(), blocking); })), kAborted);
        EXPECT_LT(clock.elapsed(), test_bounds::kGenerousMs);
        EXPECT_EQ(server.received(), QByteArray());
        EXPECT_EQ(aborted, S_OK);
        EXPECT_EQ(state(), StateNotConnected);
        EXPECT_EQ(sink->count(QStringLiteral("Done 5 10053")), 1);
    }
}

// Listings and quoted replies are kept in memory: each has its limit, and a server past it gets an error
// whose text names the server and the caps, instead of the client's memory.
TEST_F(FtpHostileServer, ListingsAndQuotedRepliesBeyondTheirLimitsAreRefused)
{
    // What the client may grow by while refusing, the test's sink (which notes every line) included; ASan
    // keeps up to 256 MB of freed blocks resident in its quarantine. Without the limits: 1.7 GB and more.
    constexpr long kRssBoundMb = 400;
    const struct {
        const char* name;
        Act data;
        std::uint32_t error;
    } listings[] = {
        {"40 MB of one-character lines", Act::dataRepeat(QByteArray("a\r\n").repeated(10000), 1400),
         kListingTooLong},
        {"36 MB of 60000-byte lines", Act::dataRepeat(QByteArray(59998, 'x') + "\r\n", 600), kListingTooLong},
        {"a listing line that never ends", Act::dataRepeat(QByteArray(65536, 'x'), 600), kListingTooLong},
    };
    peakResidentMb();
    const long before = peakResidentMb();
    for (const auto& c : listings) {
        SCOPED_TRACE(c.name);
        auto server = serve(true, script({Act::answer("200 Type set"),
                                          {Act::expect(), Act::passive()},
                                          {Act::expect(), Act::reply("150 here"), c.data, Act::dataClose(),
                                           Act::reply("226 done")}}));
        EXPECT_EQ(std::uint32_t(ftp->GetDirList(nullptr)), c.error);
        LONG items = 0;
        ftp->get_DirItems(&items);
        EXPECT_LE(items, ftp::TransferEngine::kMaxListingLines);
        expectCapsNamed("The listing sent by 127.0.0.1",
                        "(at most 200000 lines and 16 MB, each line at most 64 KB)");
        EXPECT_LT(peakResidentMb() - before, kRssBoundMb);
    }
    SCOPED_TRACE("endless reply to a quoted command");
    auto server = serve(true, {Act::expect(), Act::reply("214-Help follows"),
                               Act::repeat(QByteArray("214-more help\r\n").repeated(1000), 4000)});
    EXPECT_EQ(ftp->put_QuoteCmd(QStringLiteral("HELP")), S_OK);
    EXPECT_EQ(std::uint32_t(ftp->Quote(nullptr)), kReplyTooLong);
    QString data;
    ftp->get_ReadData(&data);
    EXPECT_LE(data.size(), ftp::ReplyReader::maxReplyBytes);
    expectCapsNamed("A reply sent by 127.0.0.1", "(at most 100000 lines and 4 MB, each line at most 64 KB)");
    EXPECT_LT(peakResidentMb() - before, kRssBoundMb);
}

// A server that hangs up once the client has cut off a listing past its cap, without a final reply: the
// operation still ends with the listing's refusal, not with the closed connection's 10058.
TEST_F(FtpHostileServer, AListingRefusedAndThenHungUpOnEndsAsTooLong)
{
    bool done = false; // the listing's Done, noted as it comes: counting it among 200,000 items takes minutes
    for (const bool blocking : kModes) {
        SCOPED_TRACE(modeName(blocking));
        auto server = serve(
            blocking, script({Act::answer("200 Type set"),
                              {Act::expect(), Act::passive()},
                              {Act::expect(), Act::reply("150 here"),
                               Act::dataRepeat(QByteArray("a\r\n").repeated(10000), 1400), Act::close()}}));
        done = false;
        sink->then = [&](const QString& event) { done = done || event.startsWith(QStringLiteral("Done ")); };
        const HRESULT started = ftp->GetDirList(nullptr);
        if (!blocking) {
            EXPECT_EQ(started, S_OK);
            EXPECT_TRUE(pumpUntil([&] { return done; }, 10 * kBoundMs));
        }
        sink->then = nullptr;
        EXPECT_EQ(std::uint32_t(blocking ? started : lastErrorResult()), kListingTooLong);
        EXPECT_EQ(sink->count(QStringLiteral("Done 11 20616")), 1);
        expectCapsNamed("The listing sent by 127.0.0.1",
                        "(at most 200000 lines and 16 MB, each line at most 64 KB)");
    }
}

// A greeting is a reply like any other: past the caps of a reply, the logon fails with the text that names
// the server and the caps, in either mode.
TEST_F(FtpHostileServer, GreetingsBeyondTheLimitsOfAReplyAreRefused)
{
    const struct {
        const char* name;
        Act greeting;
    } greetings[] = {
        {"a 10 MB greeting line", Act::repeat(QByteArray("220 ") + QByteArray(65536, 'x'), 160)},
        {"a greeting of endless lines", Act::repeat(QByteArray("220-Welcome\r\n").repeated(1000), 200)},
    };
    for (const bool blocking : kModes) {
        for (const auto& c : greetings) {
            SCOPED_TRACE(std::string(c.name) + ", " + modeName(blocking));
            renew();
            ScriptedFtpServer server({c.greeting});
            EXPECT_EQ(std::uint32_t(run(blocking, [&] { return connectTo(server.port(), blocking); })),
                      kReplyTooLong);
            EXPECT_EQ(state(), StateNotConnected);
            EXPECT_EQ(sink->count(QStringLiteral("Done 5 20617")), 1);
            expectCapsNamed("A reply sent by 127.0.0.1",
                            "(at most 100000 lines and 4 MB, each line at most 64 KB)");
        }
    }
}

// A download never writes past the size it was given, whatever the server sends: the rest is cut off and
// the transfer ends as a complete segment.
TEST_F(FtpHostileServer, DownloadsStopAtTheirSizeWhenTheServerSendsMore)
{
    constexpr LONG kListed = 32044;
    const QByteArray lie = QByteArray(kListed, 'v') + QByteArray(1024 * 1024, '\0').repeated(8);
    QTemporaryDir dir;
    const struct {
        const char* name;
        LONG start;
        std::vector<Act> rest; // REST and its answer
    } cases[] = {
        {"from the start", 0, {}},
        {"from the middle", 1000, Act::answer("350 restarting")},
    };
    for (const bool blocking : kModes) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + modeName(blocking));
            const QString local = dir.filePath(QStringLiteral("lie.wav"));
            QFile::remove(local);
            std::vector<Act> acts = script({Act::answer("200 Type set"), {Act::expect(), Act::passive()}});
            acts.insert(acts.end(), c.rest.begin(), c.rest.end());
            acts.insert(acts.end(),
                        {Act::expect(), Act::reply("150 here"), Act::dataSend(lie.mid(c.start), 65536),
                         Act::dataClose(), Act::reply("226 done")});
            auto server = serve(blocking, acts);
            EXPECT_EQ(run(blocking,
                          [&] {
                              return ftp->FetchFileSegment(c.start, kListed, QStringLiteral("lie.wav"),
                                                           local);
                          }),
                      S_OK);
            EXPECT_EQ(QFileInfo(local).size(), kListed); // the bound: not one byte past the listed size
            EXPECT_EQ(sink->count(QStringLiteral("Done ")), 1);
            EXPECT_EQ(lastError(), 0);
            EXPECT_EQ(progressGap(c.start, kListed), QString());
        }
    }
}

} // namespace
