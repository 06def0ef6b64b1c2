// Every fault a server or the local disk can make, one table, driven as the suite's clients drive the object:
// from a worker thread of the multithreaded apartment through IFTPHighLevel, asynchronously. Each row names
// the fault, the call running and what it must end with (the code of Done and LastError, the HRESULT, State);
// each also checks that nothing is lost: the local file holds exactly the bytes Progress reported, bytes
// outside the range stay, a later resume or segment completes the file byte-exact, one Done per operation,
// no descriptor left, and FtpConnect works again.
#include "ftp/object/tests/ftp_worker_fixture.h"

#include "platform/net/socket.h"
#include "testing/ftp_script_server.h"
#include "testing/pyftpd_server.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>

using namespace ftp_test;

namespace {

// 300000 bytes; the ranges below (kPart, the segment's bounds and kHave) all fall inside it, so
// every slice of source() taken with them is full-length.
constexpr qsizetype kSize = 300000; // the remote file
constexpr qsizetype kPart = 100000; // what a faulty server sends before its fault
constexpr LONG kSegStart = 1000;    // the segment's range
constexpr LONG kSegStop = 250000;
constexpr qsizetype kPrefill = 400000; // the segment's local file, filled with 0xEE
constexpr qsizetype kHave = 20000;     // what the resumed file holds before
constexpr int kStallTimeout = 2;       // Timeout of the stall rows (in short ticks)
constexpr int kOtherTimeout = 10;      // every other row's, so that no fault hangs the table
// The child's RLIMIT_FSIZE in bytes: half of kSize, so a whole fetch of f.bin overruns it part-way
// and a write comes back short instead of the process being killed.
constexpr rlim_t kFileSizeLimit = 150000;

// Built once on first use from a fixed seed, so the parent and the child process see identical
// bytes: the child fetches what the parent's server serves, and the parent then checks the result
// against its own copy.
const QByteArray& source()
{
    static const QByteArray bytes = [] {
        QRandomGenerator generator(56);
        QByteArray b(kSize, Qt::Uninitialized);
        for (char& c : b)
            c = char(generator.bounded(256));
        return b;
    }();
    return bytes;
}

QByteArray prefilled()
{
    // Longer than kSegStop, so the bytes after the segment's range are still 0xEE afterwards and
    // expectedFile can show that they were left alone.
    return QByteArray(kPrefill, '\xEE');
}

enum class Call { Connect, List, Fetch, Segment, Resume, Put, Disconnect };

// The action code that the row's single Done event must carry in its second field; Segment and
// Resume both issue the restarting get, so both expect FtpActionResumeGet.
long methodOf(Call call)
{
    switch (call) {
    case Call::Connect:
        return FtpActionConnect;
    case Call::List:
        return FtpActionGetDirList;
    case Call::Fetch:
        return FtpActionGetFile;
    case Call::Segment:
    case Call::Resume:
        return FtpActionResumeGet;
    case Call::Put:
        return FtpActionPutFile;
    case Call::Disconnect:
        return FtpActionDisconnect;
    }
    return 0;
}

// The calls that wait for their end (the others start a transfer and return).
bool waits(Call call)
{
    // For these calls the returned HRESULT already carries the fault; a transfer returns S_OK and
    // reports its fault only through Done, which the table's HRESULT check relies on.
    return call == Call::Connect || call == Call::List || call == Call::Disconnect;
}

// Where a transfer's local data starts.
qsizetype startOf(Call call)
{
    // For example, 1000 for a segment and 20000 for a resume; Progress is measured from this
    // offset.
    return call == Call::Segment ? kSegStart : call == Call::Resume ? kHave : 0;
}

HRESULT failure(long code)
{
    // Puts the code's low 16 bits under a fixed 0xE00C prefix, so that 10060 (0x274C) gives
    // 0xE00C274C; a code of 0 means success and gives S_OK.
    return code ? HRESULT(0xE00C0000u | std::uint32_t(std::uint16_t(code))) : S_OK;
}

// The one line a good listing carries; it must come back as exactly one DirItem event with the
// same text.
const QByteArray kListed = "-rw-r--r--   1 u  g  5 Jan 01 12:00 a.wav\r\n";

// The greeting, then three commands answered 230, 350 and 350; chunk is passed to every send, and
// the one-byte-per-packet row passes 1.
std::vector<Act> logon(const QByteArray& greeting = "220 ready\r\n", int chunk = 0)
{
    return {Act::send(greeting, chunk),
            Act::expect(),
            Act::send("230 in\r\n", chunk),
            Act::expect(),
            Act::send("350 ok\r\n", chunk), // the REST probe: restart support
            Act::expect(),
            Act::send("350 ok\r\n", chunk)};
}

// The listing's TYPE, PASV and LIST exchange up to the data sent; `after` decides how it ends,
// whether by a clean close with 226, silence or oversized data.
std::vector<Act> listing(const QByteArray& data, std::vector<Act> after, int chunk = 0)
{
    std::vector<Act> acts{Act::expect(),
                          Act::send("200 Type set\r\n", chunk),
                          Act::expect(),
                          Act::passive(),
                          Act::expect(),
                          Act::send("150 here\r\n", chunk),
                          Act::dataSend(data, chunk)};
    acts.insert(acts.end(), after.begin(), after.end());
    return acts;
}

// A QUIT answered with 221; where a row builds a braced list of single acts, its two acts are
// spliced in as kBye[0] and kBye[1].
const std::vector<Act> kBye = Act::answer("221 bye");

std::vector<Act> listed()
{
    // A whole listing ending in 226, then QUIT, so that a greeting row's object can list and
    // disconnect on the same server after the faulty reply.
    return script({listing(kListed, {Act::dataClose(), Act::reply("226 done")}), kBye});
}

// A download by `call` whose data connection carries the part of the file, then `after`.
std::vector<Act> retrieve(Call call, std::vector<Act> after, qsizetype part = kPart, QByteArray passive = {})
{
    // TYPE answered 200, then PASV with an optional custom 227 text; every call except a plain
    // fetch also sends REST, answered 350.
    std::vector<Act> acts = script({Act::answer("200 Type set"), {Act::expect(), Act::passive(passive)}});
    if (call != Call::Fetch) {
        const std::vector<Act> rest = Act::answer("350 restarting");
        acts.insert(acts.end(), rest.begin(), rest.end());
    }
    const std::vector<Act> data{Act::expect(), Act::reply("150 here"),
                                Act::dataSend(source().mid(startOf(call), part))};
    acts.insert(acts.end(), data.begin(), data.end());
    acts.insert(acts.end(), after.begin(), after.end());
    return acts;
}

std::vector<Act> serve(std::initializer_list<std::vector<Act>> parts)
{
    return script(parts);
}

// What a row connects to.
struct Peer {
    // The row's peer is either a scripted server, a real server or a raw socket, or none of these
    // for the unknown host, where only host and port matter.
    std::unique_ptr<ScriptedFtpServer> scripted;
    std::unique_ptr<PyFtpdServer> real;
    int socket = -1; // a listener that never accepts, or a port closed again
    // Carries credentials before the @; the Done text of a socket failure must name the part after
    // it and never show "pw".
    QString host = QStringLiteral("user:pw@127.0.0.1");
    unsigned short port = 0;

    Peer() = default;
    Peer(Peer&&) = default;
    ~Peer()
    {
        // Frees a listener made by rawPort(true); the refused port's socket was already closed and
        // set to -1.
        if (socket >= 0) ::close(socket);
    }
};

Peer scripted(std::vector<Act> acts, QByteArray decoy = {})
{
    Peer peer;
    // The decoy is an address named to the object that must never be contacted; decoyContacted()
    // reports whether it was.
    peer.scripted = std::make_unique<ScriptedFtpServer>(std::move(acts), std::move(decoy));
    peer.port = peer.scripted->port();
    return peer;
}

// A socket on 127.0.0.1 at a port of the system's choice: listening (never accepting) or closed again (a
// refused port).
Peer rawPort(bool listening)
{
    Peer peer;
    // Binding to port 0 lets the system pick a free port, and getsockname then reads back which
    // one it picked.
    peer.socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(peer.socket, reinterpret_cast<sockaddr*>(&address), length);
    ::getsockname(peer.socket, reinterpret_cast<sockaddr*>(&address), &length);
    peer.port = ntohs(address.sin_port);
    // A listener completes the TCP handshake through its backlog but never accepts or greets, so
    // the object can only time out (10060); a closed port refuses the connection (10061).
    if (listening) {
        ::listen(peer.socket, 4);
    } else {
        ::close(peer.socket);
        peer.socket = -1;
    }
    return peer;
}

// The table is built by aggregate initialization, so its entries follow the field order: trailing
// fields are given only when a later one is needed.
struct Row {
    const char* fault;
    Call call;
    std::function<Peer()> peer;
    // Both the expected LastError and the code in the single Done event; 0 means the call must
    // succeed despite the fault.
    long code;
    long state;
    bool timed = false;      // ends within Timeout ticks + 1 s
    bool listsAfter = false; // the same server answers a listing next (its own reply, not the fault's)
    QString target = {};     // the local file, when not the row's own
    // Nonzero sends the row to runInChild, whose process has this size limit on its files.
    rlim_t fileSizeLimit = 0;
};

// What the faulty call gave.
struct Outcome {
    // E_FAIL until the call runs, so an outcome that was never filled fails the success checks.
    HRESULT hr = E_FAIL; // the call's
    HRESULT done = E_FAIL;
    QStringList events;
    long state = -1;
    long lastError = -1;
    // Time from the faulty call's start until its Done, compared with the timeout in timed rows.
    qint64 ms = 0;
};

// Runs the row's call on a connected (or, for Connect, fresh) object.
Outcome runCall(WorkerFtp& ftp, Call call, const QString& local, const Peer& peer, int timeout)
{
    Outcome out;
    // Connect rows get a fresh object whose connect is the faulty call; every other call first
    // needs a good logon on the same server.
    EXPECT_EQ(ftp.site(peer.host, peer.port, timeout), S_OK);
    if (call != Call::Connect) {
        EXPECT_EQ(ftp.call([](IFTPHighLevel& f, IFTP&) { return f.FtpConnect(); }), S_OK);
    }
    // Cleared after the setup connect, so the events hold only the faulty call's, and "exactly one
    // Done" refers to that call alone.
    ftp.sink->clear();
    QElapsedTimer clock;
    clock.start();
    out.hr = ftp.call([&](IFTPHighLevel& f, IFTP&) {
        switch (call) {
        case Call::Connect:
            return f.FtpConnect();
        case Call::List:
            return f.GetDirectoryListing(QStringLiteral("*"));
        case Call::Fetch:
            return f.FetchFile(QStringLiteral("f.bin"), local);
        case Call::Segment:
            return f.FetchFileSegment(kSegStart, kSegStop, QStringLiteral("f.bin"), local);
        case Call::Resume:
            return f.ResumeFetchFile(QStringLiteral("f.bin"), local);
        case Call::Put:
            return f.PutFile(local, QStringLiteral("up.bin"));
        case Call::Disconnect:
            return f.FtpDisconnect();
        }
        return E_FAIL;
    });
    // Waits for the faulty call's Done; for calls that wait, Done has already been raised when the
    // call returns.
    out.done = ftp.waitDone(0);
    out.ms = clock.elapsed();
    out.events = ftp.sink->events();
    out.state = ftp.state();
    out.lastError = ftp.lastError();
    return out;
}

class FtpFaultMatrix : public FtpWorkerTest {
protected:
    void SetUp() override
    {
        FtpWorkerTest::SetUp();
        ASSERT_TRUE(m_root.isValid() && m_local.isValid());
        // The child only runs the fetch against the parent's server, so it neither writes f.bin
        // again nor warms the apartment.
        if (qEnvironmentVariableIsSet("VYK_FTP_CHILD_FILE")) return; // a child under a file-size limit
        ASSERT_TRUE(writeFile(m_root.filePath(QStringLiteral("f.bin")), source()));
        // Creating and dropping one object starts the apartment's thread, whose descriptors would
        // otherwise count as left by the first row.
        onWorker([] { WorkerFtp warm; }); // the host apartment's thread is up before descriptors are counted
    }
    std::unique_ptr<PyFtpdServer> realServer(const QString& masquerade = {}) const
    {
        PyFtpdOptions options;
        options.root = m_root.path();
        options.users = {QStringLiteral("anna:pw")};
        options.restInAscii = true; // the logon's probe finds REST
        // The address the server names in its PASV replies; the masquerading row gives 127.0.0.2.
        options.masquerade = masquerade;
        auto server = std::make_unique<PyFtpdServer>(options);
        EXPECT_NE(server->port(), 0) << server->error().toStdString();
        return server;
    }
    // The local file before the call.
    void prepare(Call call, const QString& local) const
    {
        // Removes what the previous row left, then gives the call its starting file: 400000 bytes
        // of 0xEE for a segment, the first 20000 bytes for a resume, the whole file for an upload.
        QFile::remove(local);
        if (call == Call::Segment) {
            EXPECT_TRUE(writeFile(local, prefilled()));
        }
        if (call == Call::Resume) {
            EXPECT_TRUE(writeFile(local, source().left(kHave)));
        }
        if (call == Call::Put) {
            EXPECT_TRUE(writeFile(local, source()));
        }
    }
    // The local file as it must be once the transfer reached `end`.
    static QByteArray expectedFile(Call call, qsizetype end)
    {
        // With a segment reaching 101000, the prefill keeps 0xEE at 0 to 999 and from 101000 to
        // 399999, with source bytes 1000 to 100999 in between; any other call's file is just the
        // first `end` bytes.
        if (call != Call::Segment) return source().left(end);
        QByteArray bytes = prefilled();
        bytes.replace(kSegStart, end - kSegStart, source().mid(kSegStart, end - kSegStart));
        return bytes;
    }
    // The table: every fault with the call it hits.
    std::vector<Row> rows() const;
    Outcome runInChild(const Row& row, const Peer& peer, const QString& local) const;
    void checkLocal(const Row& row, const Outcome& out, const QString& local, const Peer& peer) const;
    void complete(WorkerFtp& ftp, const Row& row, const QString& local, long end) const;

    QTemporaryDir m_root, m_local;
};

void FtpFaultMatrix::checkLocal(const Row& row, const Outcome& out, const QString& local,
                                const Peer& peer) const
{
    // The last offset Progress reported, counted from the call's start; progressGap must find
    // nothing amiss in the run of reports up to it.
    const long start = long(startOf(row.call)), end = progressEnd(out.events, start);
    EXPECT_EQ(progressGap(out.events, start, end), QString());
    EXPECT_FALSE(heldOpen(local));
    if (row.call == Call::Put) {
        // An upload loses nothing when the server holds exactly the prefix that Progress claimed
        // was sent.
        EXPECT_TRUE(peer.scripted->dataReceived() == source().left(end))
            << peer.scripted->dataReceived().size();
    } else if (row.call == Call::Fetch || row.call == Call::Segment || row.call == Call::Resume) {
        if (!row.target.isEmpty()) {
            // A /dev/full target cannot be read back as content, so all that can be checked is
            // that no byte was reported.
            EXPECT_EQ(end, start); // nothing reached the full disc
            return;
        }
        const QByteArray written = readFile(local);
        EXPECT_EQ(written.size(), expectedFile(row.call, end).size());
        EXPECT_TRUE(written == expectedFile(row.call, end)) << "the local file is not what Progress reported";
    }
}

// Connects again (to the real server) and completes what the fault left: the download resumed or the
// segment's rest fetched (byte-exact), the upload made again, or a listing; then disconnects.
void FtpFaultMatrix::complete(WorkerFtp& ftp, const Row& row, const QString& local, long end) const
{
    // Ends the faulty session first; this is expected to succeed even after a drop or stall.
    EXPECT_EQ(ftp.call([](IFTPHighLevel& f, IFTP&) { return f.FtpDisconnect(); }), S_OK); // the faulty one
    auto server = realServer();
    ASSERT_EQ(ftp.site(QStringLiteral("anna:pw@127.0.0.1"), server->port(), kOtherTimeout), S_OK);
    ftp.sink->clear();
    ASSERT_EQ(ftp.call([](IFTPHighLevel& f, IFTP&) { return f.FtpConnect(); }), S_OK);
    EXPECT_EQ(ftp.state(), StateConnected);
    // A download is completed only if it wrote to the row's own file; the /dev/full row and the
    // non-transfer rows prove the object still works through a listing instead.
    const bool download = row.target.isEmpty() &&
                          (row.call == Call::Fetch || row.call == Call::Segment || row.call == Call::Resume);
    HRESULT hr = E_FAIL;
    if (download && row.call == Call::Segment) {
        hr = ftp.call([&](IFTPHighLevel& f, IFTP&) {
            // Fetches from where Progress stopped up to the segment's end, so the file is
            // byte-exact only if the faulty run wrote exactly the bytes it reported.
            return f.FetchFileSegment(end, kSegStop, QStringLiteral("f.bin"), local);
        });
    } else if (download) {
        hr = ftp.call(
            [&](IFTPHighLevel& f, IFTP&) { return f.ResumeFetchFile(QStringLiteral("f.bin"), local); });
    } else if (row.call == Call::Put) {
        hr = ftp.call([&](IFTPHighLevel& f, IFTP&) { return f.PutFile(local, QStringLiteral("up.bin")); });
    } else {
        EXPECT_EQ(ftp.call([](IFTPHighLevel& f, IFTP&) { return f.GetDirectoryListing(QStringLiteral("")); }),
                  S_OK);
    }
    // A listing's result is not kept in hr, so it is never waited on here; its Done has already
    // come by the time the call returns.
    if (SUCCEEDED(hr)) {
        EXPECT_EQ(ftp.waitDone(1), S_OK) << ftp.sink->events().join('|').toStdString();
    }
    if (download) {
        // A segment is compared with the prefill holding source bytes 1000 to 249999, and any
        // other download with all 300000 bytes.
        EXPECT_TRUE(readFile(local) == expectedFile(row.call, row.call == Call::Segment ? kSegStop : kSize));
    }
    if (row.call == Call::Put) {
        EXPECT_TRUE(readFile(m_root.filePath(QStringLiteral("up.bin"))) == source());
    }
    EXPECT_EQ(ftp.call([](IFTPHighLevel& f, IFTP&) { return f.FtpDisconnect(); }), S_OK);
    // The sink was cleared after the first disconnect, so exactly three Done events remain: the
    // connect, the transfer or listing, and the final disconnect.
    EXPECT_EQ(ftp.sink->count(QStringLiteral("Done ")), 3) << ftp.sink->events().join('|').toStdString();
    EXPECT_FALSE(heldOpen(local));
}

// The row's call made by a child process whose files may not grow beyond the row's limit (SIGXFSZ ignored,
// so that a write over it comes back short); the child prints its events and results.
Outcome FtpFaultMatrix::runInChild(const Row& row, const Peer& peer, const QString& local) const
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VYK_FTP_CHILD_PORT"), QString::number(peer.port));
    environment.insert(QStringLiteral("VYK_FTP_CHILD_FILE"), local);
    // The child runs its one case whatever share of this program's cases this process runs.
    for (const char* sharding : {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_SHARD_STATUS_FILE"})
        environment.remove(QString::fromLatin1(sharding));
    child.setProcessEnvironment(environment);
    const rlim_t limit = row.fileSizeLimit;
    // Runs in the forked child before exec, so the limit applies to the program started; an
    // ignored SIGXFSZ stays ignored across exec, and a write past the limit fails instead of
    // killing it.
    child.setChildProcessModifier([limit] {
        const rlimit fileSize{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &fileSize);
        ::signal(SIGXFSZ, SIG_IGN);
    });
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_filter=FtpFaultMatrix.DISABLED_ChildFetchesUnderAFileSizeLimit")});
    EXPECT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromUtf8(child.readAllStandardOutput());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString() << child.readAllStandardError().toStdString();
    Outcome out;
    for (const QString& line : output.split(QLatin1Char('\n'))) {
        // Strips "EVENT " and keeps the event text as the child printed it.
        if (line.startsWith(QStringLiteral("EVENT "))) out.events << line.mid(6);
        if (!line.startsWith(QStringLiteral("RESULT "))) continue;
        // The fields are hr and done in hex, then state, LastError and milliseconds in decimal,
        // matching the child's RESULT line.
        const QStringList v = line.split(QLatin1Char(' '));
        out.hr = HRESULT(v.value(1).toUInt(nullptr, 16));
        out.done = HRESULT(v.value(2).toUInt(nullptr, 16));
        out.state = v.value(3).toLong();
        out.lastError = v.value(4).toLong();
        out.ms = v.value(5).toLongLong();
    }
    return out;
}

// The child's half of the file-size row (run only by runInChild).
TEST_F(FtpFaultMatrix, DISABLED_ChildFetchesUnderAFileSizeLimit)
{
    const QString local = qEnvironmentVariable("VYK_FTP_CHILD_FILE");
    ASSERT_FALSE(local.isEmpty());
    Peer peer;
    peer.host = QStringLiteral("anna:pw@127.0.0.1");
    // The real server runs in the parent; only its port reaches the child, through the
    // environment.
    peer.port = qEnvironmentVariable("VYK_FTP_CHILD_PORT").toUShort();
    onWorker([&] {
        WorkerFtp ftp;
        const Outcome out = runCall(ftp, Call::Fetch, local, peer, kOtherTimeout);
        for (const QString& e : out.events)
            std::printf("EVENT %s\n", qPrintable(e));
        std::printf("RESULT %x %x %ld %ld %lld\n", unsigned(out.hr), unsigned(out.done), out.state,
                    out.lastError, static_cast<long long>(out.ms));
        // Ends the session so that the child leaves no connection open; the result is not checked
        // here.
        ftp.call([](IFTPHighLevel& f, IFTP&) { return f.FtpDisconnect(); });
    });
}

std::vector<Row> FtpFaultMatrix::rows() const
{
    // Returns a factory rather than a server, so each row's server starts only when the row runs
    // and stops once its Peer goes out of scope.
    const auto real = [this](const QString& masquerade) {
        return [this, masquerade] {
            Peer peer;
            peer.real = realServer(masquerade);
            peer.port = peer.real->port();
            peer.host = QStringLiteral("anna:pw@127.0.0.1");
            return peer;
        };
    };
    // Rows whose call runs after the logon: the script that follows it.
    const auto after = [](std::vector<Act> acts) {
        return [acts] { return scripted(serve({logon(), acts})); };
    };
    const auto greeting = [](QByteArray text, int chunk = 0) {
        // The garbage greeting goes through the logon, then a full listing follows; with one-byte
        // chunks the listing's replies are split the same way.
        return [text, chunk] {
            std::vector<Act> acts = logon(text, chunk);
            const std::vector<Act> list =
                chunk ? script({listing(kListed, {Act::dataClose(), Act::send("226 done\r\n", 1)}, 1), kBye})
                      : listed();
            acts.insert(acts.end(), list.begin(), list.end());
            return scripted(acts);
        };
    };
    static const char nulText[] = "220-a\0b\r\n220 ready\r\n";
    // The length comes from sizeof minus the final terminator, so the NUL inside the greeting is
    // kept, while construction from a plain C string would stop at that NUL.
    const QByteArray nul(nulText, sizeof nulText - 1);
    return {
        {"stall: no greeting", Call::Connect, [] { return scripted({Act::silence()}); }, 10060,
         StateNotConnected, true},
        {"stall: a listing stops half-way", Call::List,
         after(listing(kListed + "-rw-r--r--   1 u  g  5 Jan", {Act::silence()})), 10060, StateNotConnected,
         true},
        {"stall: a download stops half-way", Call::Fetch, after(retrieve(Call::Fetch, {Act::silence()})),
         10060, StateNotConnected, true},
        {"stall: a segment stops half-way", Call::Segment, after(retrieve(Call::Segment, {Act::silence()})),
         10060, StateNotConnected, true},
        {"stall: a resume stops half-way", Call::Resume, after(retrieve(Call::Resume, {Act::silence()})),
         10060, StateNotConnected, true},
        {"stall: an upload's final reply never comes", Call::Put,
         after(script({Act::answer("200 Type set"),
                       {Act::expect(), Act::passive(), Act::expect(), Act::reply("150 here"),
                        Act::dataReceive(), Act::silence()}})),
         10060, StateNotConnected, true},
        {"stall: QUIT unanswered", Call::Disconnect, after({Act::silence()}), 10060, StateNotConnected, true},
        {"drop: the data connection closed early with 426", Call::Fetch,
         after(retrieve(Call::Fetch, {Act::dataClose(), Act::reply("426 aborted"), kBye[0], kBye[1]})), 20426,
         StateConnected},
        {"drop: a segment's data closed early with 426", Call::Segment,
         after(retrieve(Call::Segment, {Act::dataClose(), Act::reply("426 aborted"), kBye[0], kBye[1]})),
         20426, StateConnected},
        {"drop: the control connection reset", Call::Fetch, after(retrieve(Call::Fetch, {Act::reset()})),
         10054, StateNotConnected},
        {"drop: both connections", Call::Fetch,
         after(retrieve(Call::Fetch, {Act::dataClose(), Act::close()})), 10058, StateNotConnected},
        {"drop: both connections during a resume", Call::Resume,
         after(retrieve(Call::Resume, {Act::dataClose(), Act::close()})), 10058, StateNotConnected},
        {"garbage: binary bytes", Call::Connect, greeting("220-\x80\xff\x01\x7f bin\r\n220 ready\r\n"), 0,
         StateConnected, false, true},
        {"garbage: NUL", Call::Connect, greeting(nul), 0, StateConnected, false, true},
        {"garbage: lines without a code", Call::Connect,
         greeting("220-welcome\r\nno code\r\n\r\n  indented\r\n220 ready\r\n"), 0, StateConnected, false,
         true},
        {"garbage: digit-leading inner lines", Call::Connect,
         greeting("220-welcome\r\n230 not the end\r\n2201 nor this\r\n550 nor this\r\n220 ready\r\n"), 0,
         StateConnected, false, true},
        {"garbage: one byte per packet", Call::Connect, greeting("220-one\r\n220 ready\r\n", 1), 0,
         StateConnected, false, true},
        {"garbage: a 100 KiB reply line without LF", Call::Connect,
         [] { return scripted({Act::send("220 " + QByteArray(100 * 1024, 'x'))}); }, 20617,
         StateNotConnected},
        {"garbage: a 100 KiB listing line without LF", Call::List,
         after(listing(QByteArray(100 * 1024, 'x'),
                       {Act::dataClose(), Act::reply("226 done"), kBye[0], kBye[1]})),
         20616, StateConnected},
        {"PASV naming another address (scripted)", Call::Fetch,
         [] {
             return scripted(
                 serve({logon(),
                        retrieve(Call::Fetch, {Act::dataClose(), Act::reply("226 done"), kBye[0], kBye[1]},
                                 kSize, "227 Entering Passive Mode (127,0,0,2,{p1},{p2})")}),
                 "127.0.0.2");
         },
         0, StateConnected},
        {"PASV naming another address (masquerading real server)", Call::Fetch,
         real(QStringLiteral("127.0.0.2")), 0, StateConnected},
        {"accepted, never answered", Call::Connect, [] { return rawPort(true); }, 10060, StateNotConnected,
         true},
        {"a refused port", Call::Connect, [] { return rawPort(false); }, 10061, StateNotConnected},
        {"an unknown host", Call::Connect,
         [] {
             Peer peer;
             // The stubbed resolver answers EAI_NONAME for any name, so this host fails without
             // asking a name server and must end with 11001.
             peer.host = QStringLiteral("user:pw@nobody.invalid");
             peer.port = 21;
             return peer;
         },
         11001, StateNotConnected},
        {"disk full: /dev/full", Call::Fetch, real({}), 20614, StateConnected, false, false,
         QStringLiteral("/dev/full")},
        {"disk full after N bytes",
         Call::Fetch,
         real({}),
         20614,
         StateConnected,
         false,
         false,
         {},
         kFileSizeLimit},
    };
}

TEST_F(FtpFaultMatrix, EveryFaultEndsWithItsCodeAndLosesNothing)
{
    VYK_REQUIRE_PYFTPD();
    // No name server is asked: the unknown host is unknown here and everywhere.
    platform::net::setResolver([](const std::string&, std::uint32_t&) { return EAI_NONAME; });
    const ShortTicks ticks;
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.fault);
        // Counted before the peer exists and compared once the inner block has ended, when the
        // peer's servers and sockets are gone again.
        const int descriptors = openDescriptors();
        const QString local = row.target.isEmpty() ? m_local.filePath(QStringLiteral("f.bin")) : row.target;
        if (row.target.isEmpty()) prepare(row.call, local);
        {
            Peer peer = row.peer();
            const int timeout = row.timed ? kStallTimeout : kOtherTimeout;
            // The child runs in this thread before the worker's turn, and its outcome then stands
            // in for runCall; that row's worker object is fresh and unconnected.
            const Outcome out = row.fileSizeLimit ? runInChild(row, peer, local) : Outcome{};
            onWorker([&] {
                SCOPED_TRACE(row.fault); // traces are per thread
                WorkerFtp ftp;
                const Outcome result = row.fileSizeLimit ? out : runCall(ftp, row.call, local, peer, timeout);
                const QString events = result.events.join('|');
                EXPECT_EQ(result.hr, waits(row.call) ? failure(row.code) : S_OK) << std::hex << result.hr;
                EXPECT_EQ(result.done, failure(row.code)) << events.toStdString();
                EXPECT_EQ(result.lastError, row.code);
                EXPECT_EQ(result.state, row.state);
                EXPECT_EQ(result.events.filter(QRegularExpression(QStringLiteral("^Done "))).size(), 1)
                    << events.toStdString();
                // The first three space-separated fields, for example "Done <FtpActionConnect>
                // 10060" for the missing greeting.
                EXPECT_EQ(result.events.filter(QRegularExpression(QStringLiteral("^Done ")))
                              .value(0)
                              .section(' ', 0, 2),
                          QStringLiteral("Done %1 %2").arg(methodOf(row.call)).arg(row.code));
                // A socket failure names the server (never the logon's password); a failed local write
                // names the file, a full disk as this computer's.
                const QString done =
                    result.events.filter(QRegularExpression(QStringLiteral("^Done "))).value(0);
                // The socket codes in this table all lie between 10000 and 11999: 10054, 10058,
                // 10060, 10061 and 11001.
                if (row.code >= 10000 && row.code < 12000) {
                    const QString server =
                        QStringLiteral("Server: %1:%2").arg(peer.host.section('@', -1)).arg(peer.port);
                    EXPECT_TRUE(done.contains(server)) << done.toStdString();
                    EXPECT_FALSE(done.contains(QStringLiteral("pw"))) << done.toStdString();
                }
                if (row.code == FtpErrCouldNotWriteFile) {
                    const QString expected =
                        row.fileSizeLimit
                            ? QStringLiteral("Local file: %1 (").arg(local)
                            : QStringLiteral("This computer's disk is full: %1 could not be written.")
                                  .arg(local);
                    EXPECT_TRUE(done.contains(expected)) << done.toStdString();
                }
                if (row.timed) {
                    // A stall must end within two short ticks plus a fixed margin, showing that
                    // the row's Timeout was what ended it.
                    EXPECT_LT(result.ms, kStallTimeout * kShortTickMs + test_bounds::kGenerousMs);
                }
                if (peer.scripted && row.listsAfter) {
                    // A greeting row's script continues with a listing, so the same connection
                    // must still take commands once the garbage reply has been read.
                    EXPECT_EQ(ftp.call([](IFTPHighLevel& f, IFTP&) {
                        return f.GetDirectoryListing(QStringLiteral("*"));
                    }),
                              S_OK);
                    EXPECT_EQ(ftp.sink->only(QStringLiteral("DirItem ")), QStringList{"DirItem " + kListed});
                }
                if (peer.scripted) {
                    EXPECT_FALSE(peer.scripted->decoyContacted());
                }
                checkLocal(row, result, local, peer);
                // Resumes from the offset Progress reported, using the same start that checkLocal
                // used.
                complete(ftp, row, local, progressEnd(result.events, long(startOf(row.call))));
            });
        }
        EXPECT_EQ(openDescriptors(), descriptors) << "a descriptor was left";
    }
    platform::net::setResolver({});
}

} // namespace
