// Transfers against the scripted server in both modes: the 227 replies the set-up takes or refuses, PORT
// taken only from the server's address, a listing that comes a byte at a time, the failures (local file, not
// connected, a full disc, a local read error, REST refused, a resume's listing step), and the asynchronous
// mode moving only while the thread runs its events.
#include "ftp/object/tests/ftp_transfer_fixture.h"

#include "testing/ftp_script_server.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <unistd.h>

using namespace ftp_test;

namespace {

// The logon: no restart support, or with it.
std::vector<Act> logonActs(bool rest = false)
{
    if (rest)
        return script(
            {{Act::reply("220 ready")}, Act::answer("230 in"), Act::answer("350 ok"), Act::answer("350 ok")});
    return script({{Act::reply("220 ready")}, Act::answer("230 in"), Act::answer("502 no")});
}

class FtpScriptTransfer : public FtpTransferTest {
protected:
    void SetUp() override
    {
        FtpTransferTest::SetUp();
        ASSERT_TRUE(m_dir.isValid());
    }
    QString local(const QString& name) const { return m_dir.filePath(name); }
    // Logs on to a server playing acts after the logon; passive or not.
    // With a decoy, the server also listens there on each passive port (ScriptedFtpServer).
    std::unique_ptr<ScriptedFtpServer> serve(bool blocking, std::vector<Act> acts, bool passive = true,
                                             bool rest = false, const QByteArray& decoy = {})
    {
        std::vector<Act> all = logonActs(rest);
        all.insert(all.end(), acts.begin(), acts.end());
        auto server = std::make_unique<ScriptedFtpServer>(std::move(all), decoy);
        EXPECT_EQ(ftp->put_DisablePasv(passive ? VARIANT_FALSE : VARIANT_TRUE), S_OK);
        EXPECT_EQ(logon(server->port(), blocking), S_OK);
        sink->events.clear();
        return server;
    }
    HRESULT getFile(bool blocking, const QString& remote, const QString& path)
    {
        const Variant src(remote), dst(path);
        return run(blocking, [&] { return ftp->GetFile(&src, &dst); });
    }

    QTemporaryDir m_dir;
};

// A download of "abc" after the set-up acts given.
std::vector<Act> download(std::vector<Act> setup)
{
    return script({Act::answer("200 Type set"),
                   setup,
                   {Act::expect(), Act::reply("150 here"), Act::dataSend("abc"), Act::dataClose(),
                    Act::reply("226 done")}});
}

TEST_F(FtpScriptTransfer, PassiveRepliesAndTheFallBackToPort)
{
    struct Case {
        const char* name;
        std::vector<Act> setup;
        bool passive; // the client's DisablePasv is FALSE
        std::uint32_t result;
        QByteArray expectedLine; // sent after TYPE
    };
    const Case cases[] = {
        {"parentheses", {Act::expect(), Act::passive()}, true, 0, "PASV"},
        {"no parentheses", {Act::expect(), Act::passive("227 =127,0,0,1,{p1},{p2}")}, true, 0, "PASV"},
        {"another address: the peer's is used",
         {Act::expect(), Act::passive("227 Entering Passive Mode (127,0,0,2,{p1},{p2})")},
         true,
         0,
         "PASV"},
        {"refused: PORT",
         script({Act::answer("500 no PASV"), {Act::expect(), Act::active(), Act::reply("200 PORT ok")}}),
         true, 0, "PASV"},
        {"PORT mode", {Act::expect(), Act::active(), Act::reply("200 PORT ok")}, false, 0, "PORT 127,0,0,1,"},
    };
    for (const bool blocking : kModes) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + modeName(blocking));
            renew();
            auto server = serve(blocking, download(c.setup), c.passive, false, "127.0.0.2");
            const QString path = local(QStringLiteral("abc"));
            EXPECT_EQ(std::uint32_t(getFile(blocking, QStringLiteral("a b.wav"), path)), c.result);
            EXPECT_EQ(readFile(path), "abc");
            EXPECT_EQ(sink->only(QStringLiteral("Done ")), QStringList{"Done 12 0 No error."});
            EXPECT_EQ(progressGap(0, 3), QString());
            const QList<QByteArray> lines = server->lines().mid(2);
            ASSERT_GE(lines.size(), 3);
            EXPECT_EQ(lines[0], "TYPE I");
            EXPECT_TRUE(lines[1].startsWith(c.expectedLine)) << lines[1].toStdString();
            EXPECT_EQ(lines.last(), "RETR a b.wav");
            EXPECT_FALSE(heldOpen(path));
            EXPECT_FALSE(server->decoyContacted()); // nothing went to the address named
        }
    }
}

// The server keeps the representation type for the connection: a transfer sends TYPE only when the type it
// needs is not the one the server last confirmed.
TEST_F(FtpScriptTransfer, TypeIsSentOnlyWhenTheServerDoesNotHaveIt)
{
    const auto fetch = [](const char* typeReply, bool passive = true) {
        std::vector<Act> setup = passive
                                     ? std::vector<Act>{Act::expect(), Act::passive()}
                                     : std::vector<Act>{Act::expect(), Act::active(), Act::reply("200 ok")};
        return script({typeReply ? Act::answer(typeReply) : std::vector<Act>{},
                       setup,
                       {Act::expect(), Act::reply("150 here"), Act::dataSend("abc"), Act::dataClose(),
                        Act::reply("226 done")}});
    };
    const auto listing = script({Act::answer("200 Type set"),
                                 {Act::expect(), Act::passive()},
                                 {Act::expect(), Act::reply("150 here"), Act::dataSend("x\r\n"),
                                  Act::dataClose(), Act::reply("226 done")}});
    struct Case {
        const char* name;
        std::function<HRESULT(CFTP&)> between; // run between the two downloads, if any
        std::vector<Act> acts;
        QList<QByteArray> lines; // after the logon; "PORT" stands for the whole PORT line
        bool passive = true;
    };
    const Case cases[] = {
        {"one after the other",
         nullptr,
         script({fetch("200 ok"), fetch(nullptr)}),
         {"TYPE I", "PASV", "RETR f", "PASV", "RETR f"}},
        {"one after the other, PORT",
         nullptr,
         script({fetch("200 ok", false), fetch(nullptr, false)}),
         {"TYPE I", "PORT", "RETR f", "PORT", "RETR f"},
         false},
        {"the first TYPE refused",
         nullptr,
         script({fetch("504 no"), fetch("200 ok")}),
         {"TYPE I", "PASV", "RETR f", "TYPE I", "PASV", "RETR f"}},
        {"a listing between",
         [](CFTP& f) { return f.GetDirList(nullptr); },
         script({fetch("200 ok"), listing, fetch("200 ok")}),
         {"TYPE I", "PASV", "RETR f", "TYPE A", "PASV", "LIST", "TYPE I", "PASV", "RETR f"}},
        {"a quoted command between",
         [](CFTP& f) {
             const Variant command(QStringLiteral("TYPE A"));
             return f.Quote(&command);
         },
         script({fetch("200 ok"), Act::answer("200 ok"), fetch("200 ok")}),
         {"TYPE I", "PASV", "RETR f", "TYPE A", "TYPE I", "PASV", "RETR f"}},
        {"a quoted name check between",
         [](CFTP& f) {
             const Variant command(QStringLiteral("SIZE f"));
             return f.Quote(&command);
         },
         script({fetch("200 ok"), Act::answer("213 3"), fetch(nullptr)}),
         {"TYPE I", "PASV", "RETR f", "SIZE f", "PASV", "RETR f"}},
        {"a quoted unknown command between",
         [](CFTP& f) {
             const Variant command(QStringLiteral("SITE CHMOD 600 f"));
             return f.Quote(&command);
         },
         script({fetch("200 ok"), Act::answer("200 ok"), fetch("200 ok")}),
         {"TYPE I", "PASV", "RETR f", "SITE CHMOD 600 f", "TYPE I", "PASV", "RETR f"}},
        {"SendType of ASCII between",
         [](CFTP& f) { return f.SendType(Variant(std::int16_t(FtpTypeAscii))); },
         script({fetch("200 ok"), Act::answer("200 ok"), fetch("200 ok")}),
         {"TYPE I", "PASV", "RETR f", "TYPE A", "TYPE I", "PASV", "RETR f"}},
    };
    for (const bool blocking : kModes) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + modeName(blocking));
            renew();
            ASSERT_EQ(ftp->put_Timeout(2), S_OK); // a command the script does not expect fails, not hangs
            auto server = serve(blocking, c.acts, c.passive);
            const QString path = local(QStringLiteral("f"));
            EXPECT_EQ(getFile(blocking, QStringLiteral("f"), path), S_OK);
            if (c.between) {
                EXPECT_EQ(run(blocking, [&] { return c.between(*ftp); }), S_OK);
            }
            EXPECT_EQ(getFile(blocking, QStringLiteral("f"), path), S_OK);
            EXPECT_EQ(readFile(path), "abc");
            QList<QByteArray> lines = server->lines().mid(2);
            for (QByteArray& line : lines)
                if (line.startsWith("PORT ")) line = "PORT";
            EXPECT_EQ(lines, c.lines);
        }
    }
}

TEST_F(FtpScriptTransfer, MalformedPassiveRepliesFail)
{
    const QByteArray replies[] = {"227 Entering Passive Mode (127,0,0,1{p1}{p2})", "227 no numbers",
                                  "227 =127,0,0,1,{p1}"};
    for (const bool blocking : kModes) {
        for (const QByteArray& reply : replies) {
            SCOPED_TRACE(reply.toStdString() + ", " + modeName(blocking));
            renew();
            auto server =
                serve(blocking, script({Act::answer("200 Type set"), {Act::expect(), Act::passive(reply)}}));
            const QString path = local(QStringLiteral("x"));
            EXPECT_EQ(std::uint32_t(getFile(blocking, QStringLiteral("x"), path)), 0xE00C5079u);
            EXPECT_EQ(state(), StateConnected);
            EXPECT_EQ(sink->count(QStringLiteral("Done 12 20601")), 1);
            EXPECT_FALSE(heldOpen(path));
        }
    }
}

// An active data connection from another address is closed unread; the server's own is taken.
TEST_F(FtpScriptTransfer, PortConnectionFromAnotherAddressIsRefused)
{
    for (const bool blocking : kModes) {
        SCOPED_TRACE(modeName(blocking));
        renew();
        auto server =
            serve(blocking,
                  script({Act::answer("200 Type set"),
                          {Act::expect(), Act::active("127.0.0.2"), Act::reply("200 PORT ok")},
                          {Act::expect(), Act::reply("150 here"), Act::dataSend("evil"), Act::active(),
                           Act::dataSend("good"), Act::dataClose(), Act::reply("226 done")}}),
                  false);
        const QString path = local(QStringLiteral("g"));
        EXPECT_EQ(getFile(blocking, QStringLiteral("g"), path), S_OK);
        EXPECT_EQ(readFile(path), "good");
    }
}

TEST_F(FtpScriptTransfer, ListingOneBytePerPacketKeepsItsLastLine)
{
    for (const bool blocking : kModes) {
        SCOPED_TRACE(modeName(blocking));
        renew();
        auto server =
            serve(blocking,
                  script({Act::answer("200 Type set"),
                          {Act::expect(), Act::passive()},
                          {Act::expect(), Act::reply("150 here"), Act::dataSend("one\r\nline two\r\nlast", 1),
                           Act::dataClose(), Act::reply("226 done")}}));
        EXPECT_EQ(run(blocking, [&] { return ftp->GetDirList(nullptr); }), S_OK);
        EXPECT_EQ(server->lines().mid(2), QList<QByteArray>({"TYPE A", "PASV", "LIST"}));
        ASSERT_EQ(dirItems(), 3);
        EXPECT_EQ(dirItem(0), "one\r\n");
        EXPECT_EQ(dirItem(1), "line two\r\n");
        EXPECT_EQ(dirItem(2), "last");
        EXPECT_EQ(sink->only(QStringLiteral("DirItem ")),
                  QStringList({"DirItem one\r\n", "DirItem line two\r\n", "DirItem last"}));
        EXPECT_EQ(sink->only(QStringLiteral("Done ")), QStringList{"Done 11 0 No error."});
    }
}

TEST_F(FtpScriptTransfer, OverlongListingLineFails)
{
    for (const bool blocking : kModes) {
        SCOPED_TRACE(modeName(blocking));
        renew();
        auto server = serve(blocking, script({Act::answer("200 Type set"),
                                              {Act::expect(), Act::passive()},
                                              {Act::expect(), Act::reply("150 here"),
                                               Act::dataSend(QByteArray(70 * 1024, 'x'), 4096),
                                               Act::dataClose(), Act::reply("226 done")}}));
        const Variant pattern(QStringLiteral("*.wav"));
        EXPECT_EQ(std::uint32_t(run(blocking, [&] { return ftp->GetDirList(&pattern); })), 0xE00C5088u);
        EXPECT_EQ(server->lines().value(4), "LIST *.wav");
        EXPECT_EQ(dirItems(), 0);
        EXPECT_EQ(sink->count(QStringLiteral("Done 11 20616")), 1);
        EXPECT_EQ(state(), StateConnected);
    }
}

TEST_F(FtpScriptTransfer, FailuresEndWithTheirCodeAndCloseTheFile)
{
    const QString missing = local(QStringLiteral("none/x"));
    struct Case {
        const char* name;
        std::function<HRESULT(CFTP&)> start;
        std::vector<Act> acts;
        std::uint32_t result;
        QString done;        // the Done event, empty for none
        int linesAfterLogon; // lines the server got after the logon
        QByteArray dataOnServer;
    };
    const QString devFull = QStringLiteral("/dev/full"), memory = QStringLiteral("/proc/self/mem");
    const Case cases[] = {
        {"download into an unopenable file",
         [&](CFTP& f) {
             const Variant src(QStringLiteral("x")), dst(missing);
             return f.GetFile(&src, &dst);
         },
         {},
         0xE00C5080u,
         {},
         0,
         {}},
        {"upload of a missing file",
         [&](CFTP& f) {
             const Variant src(missing), dst(QStringLiteral("x"));
             return f.PutFile(&src, &dst);
         },
         {},
         0xE00C5080u,
         {},
         0,
         {}},
        {"download into a full disc",
         [&](CFTP& f) {
             const Variant src(QStringLiteral("x")), dst(devFull);
             return f.GetFile(&src, &dst);
         },
         script({Act::answer("200 Type set"),
                 {Act::expect(), Act::passive()},
                 {Act::expect(), Act::reply("150 here"), Act::dataSend("bytes"), Act::dataClose(),
                  Act::reply("226 done")}}),
         0xE00C5086u,
         QStringLiteral(
             "Done 12 20614 Unable to write data to disk.  This computer's disk is full: /dev/full could "
             "not be written."),
         3,
         {}},
        {"upload with a local read error",
         [&](CFTP& f) {
             const Variant src(memory), dst(QStringLiteral("x"));
             return f.PutFile(&src, &dst);
         },
         script({Act::answer("200 Type set"),
                 {Act::expect(), Act::passive()},
                 {Act::expect(), Act::reply("150 here"), Act::dataReceive(), Act::reply("426 broken")}}),
         0xE00C5087u,
         QStringLiteral("Done 15 20615 Unable to read data from disk."),
         3,
         {}},
        {"an upload the server's disk cannot take: its disk, not this computer's",
         [&](CFTP& f) {
             const Variant src(local(QStringLiteral("partial"))), dst(QStringLiteral("up/x.wav"));
             return f.PutFile(&src, &dst);
         },
         script({Act::answer("200 Type set"),
                 {Act::expect(), Act::passive()},
                 {Act::expect(), Act::reply("150 here"), Act::dataReceive(),
                  Act::reply("451 Failure writing to local file.")}}),
         0xE00C4FE3u,
         QStringLiteral(
             "Done 15 20451 Requested action aborted: local error in processing.\r\n\r\n451 Failure "
             "writing to local file.\r\n\r\nThe server 127.0.0.1:{port} could not store up/x.wav: its "
             "own disk failed or is full, not this computer's."),
         3, "12345"},
        {"a download the server refuses names the server and the file",
         [&](CFTP& f) {
             const Variant src(QStringLiteral("day/a b.wav")), dst(local(QStringLiteral("got")));
             return f.GetFile(&src, &dst);
         },
         script(
             {Act::answer("200 Type set"), {Act::expect(), Act::passive()}, Act::answer("550 No such file")}),
         0xE00C5046u,
         QStringLiteral(
             "Done 12 20550 Requested action not taken. File unavailable (e.g. file not found no "
             "access).\r\n\r\n550 No such file\r\n\r\nServer: 127.0.0.1:{port}, file: day/a b.wav."),
         3,
         {}},
        {"a resume's listing refused",
         [&](CFTP& f) {
             const Variant src(QStringLiteral("x")), dst(local(QStringLiteral("partial")));
             return f.ResumeGetFile(&src, &dst);
         },
         script({Act::answer("200 Type set"), {Act::expect(), Act::passive()}, Act::answer("425 no data")}),
         0xE00C4FC9u,
         QStringLiteral("Done 23 20425 "),
         3,
         {}},
    };
    for (const bool blocking : kModes) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + modeName(blocking));
            renew();
            ASSERT_TRUE(writeFile(local(QStringLiteral("partial")), "12345"));
            auto server = serve(blocking, c.acts);
            EXPECT_EQ(std::uint32_t(run(blocking, [&] { return c.start(*ftp); })), c.result);
            if (c.done.isEmpty()) {
                EXPECT_EQ(sink->count(QStringLiteral("Done ")), 0);
            } else {
                ASSERT_EQ(sink->count(QStringLiteral("Done ")), 1);
                const QString done =
                    QString(c.done).replace(QStringLiteral("{port}"), QString::number(server->port()));
                // The reply text is the last block read: a preliminary reply not yet read when the final
                // one came (a loaded machine) is read in the same block and leads it.
                QString given = sink->only(QStringLiteral("Done ")).first();
                given.remove(QRegularExpression(QStringLiteral(R"((?<=\r\n\r\n)(1\d\d [^\r\n]*\r?\n)+)")));
                EXPECT_TRUE(given.startsWith(done))
                    << sink->only(QStringLiteral("Done ")).first().toStdString();
            }
            EXPECT_EQ(state(), StateConnected);
            EXPECT_EQ(server->lines().size() - 2, c.linesAfterLogon);
            EXPECT_EQ(server->dataReceived(), c.dataOnServer);
            for (const QString& path : {devFull, memory, local(QStringLiteral("partial"))})
                EXPECT_FALSE(heldOpen(path)) << path.toStdString();
            EXPECT_EQ(readFile(local(QStringLiteral("partial"))), "12345");
        }
    }
}

TEST_F(FtpScriptTransfer, NotConnectedClosesTheFileItMade)
{
    const QString path = local(QStringLiteral("made"));
    const Variant src(QStringLiteral("x")), dst(path);
    EXPECT_EQ(std::uint32_t(ftp->GetFile(&src, &dst)), 0xE00C2736u);
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_FALSE(heldOpen(path));
    EXPECT_EQ(sink->count(QStringLiteral("Done ")), 0);
}

TEST_F(FtpScriptTransfer, ResumedDownloadRefusedOrTooLarge)
{
    for (const bool blocking : kModes) {
        SCOPED_TRACE(modeName(blocking));
        renew();
        const QString path = local(QStringLiteral("part"));
        ASSERT_TRUE(writeFile(path, QByteArray(1000, 'p')));
        auto server = serve(
            blocking,
            script(
                {Act::answer("200 Type set"), {Act::expect(), Act::passive()}, Act::answer("502 no REST")}),
            true, true);
        const Variant src(QStringLiteral("x")), dst(path);
        EXPECT_EQ(std::uint32_t(run(blocking, [&] { return ftp->ResumeGetFile(&src, &dst); })), 0xE00C5016u);
        EXPECT_EQ(server->lines().mid(3), QList<QByteArray>({"TYPE I", "PASV", "REST 1000"}));
        EXPECT_EQ(readFile(path), QByteArray(1000, 'p'));
        EXPECT_EQ(sink->only(QStringLiteral("Done ")).value(0).section(' ', 0, 2), "Done 23 20502");
        VARIANT_BOOL resume = -1;
        ftp->IsResumeSupported(&resume);
        EXPECT_EQ(resume, 0);
        EXPECT_FALSE(heldOpen(path));

        // A local file of 2 GiB or more cannot be resumed through the 32-bit REST: nothing is sent.
        renew();
        QFile big(local(QStringLiteral("big")));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly) && big.resize(0x80000000LL));
        big.close();
        auto second = serve(blocking, {}, true, true);
        const Variant bigDst(big.fileName());
        EXPECT_EQ(std::uint32_t(ftp->ResumeGetFile(&src, &bigDst)), 0xE00C5082u);
        EXPECT_EQ(second->lines().size(), 3);
        EXPECT_EQ(QFileInfo(big.fileName()).size(), 0x80000000LL);
        EXPECT_FALSE(heldOpen(big.fileName()));
        QFile::remove(big.fileName());
    }
}

// Asynchronous: GetFile returns once TYPE is sent; nothing more happens until the thread runs its events.
TEST_F(FtpScriptTransfer, AsynchronousTransferMovesOnlyWhileEventsRun)
{
    auto server = serve(false, download({Act::expect(), Act::passive()}));
    const QString path = local(QStringLiteral("abc"));
    const Variant src(QStringLiteral("abc")), dst(path);
    ASSERT_EQ(ftp->GetFile(&src, &dst), S_OK);
    EXPECT_EQ(state(), StateGettingDataSocket);
    ASSERT_TRUE(server->waitForLines(3));
    EXPECT_FALSE(server->waitForLines(4, 300)); // PASV waits for the TYPE reply, which waits for the events
    EXPECT_EQ(state(), StateGettingDataSocket);
    EXPECT_EQ(sink->count(QStringLiteral("Done ")), 0);
    ASSERT_TRUE(waitForEvents(QStringLiteral("Done ")));
    EXPECT_EQ(sink->only(QStringLiteral("Done ")), QStringList{"Done 12 0 No error."});
    EXPECT_EQ(readFile(path), "abc");
}

} // namespace
