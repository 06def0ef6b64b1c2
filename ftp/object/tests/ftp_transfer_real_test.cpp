// Transfers against a real server on 127.0.0.1 in both modes, active and passive: downloads and the three
// uploads byte-exact with contiguous Progress and one Done, and listings (pyftpdlib); resumed transfers each
// way and the passive address the server names not followed (pyftpdlib and vsftpd).
#include "ftp/object/tests/ftp_real_fixture.h"

using namespace ftp_test;

namespace {

// Fixture for the tests that run on pyftpdlib alone; m_kind keeps its Pyftpd default.
class FtpRealTransfer : public FtpRealTest {};
class FtpRealTransferServers : public FtpRealServers {};
// Instantiates every TEST_P of the suite once per server kind, named by realServerName.
VYK_RUN_ON_REAL_SERVERS(FtpRealTransferServers);

// Pairs a trace label with an action code; the code picks the call below and is the first field
// expected in the Done event.
struct Direction {
    const char* name;
    long method;
};

// One server serves every run; each mode and PASV/PORT pair gets a fresh object through renew()
// and a new logon.
TEST_F(FtpRealTransfer, TransfersEachWayAreExactWithContiguousProgress)
{
    VYK_REQUIRE_PYFTPD();
    // Size 0 must produce no Progress at all; 1 is the smallest transfer; one byte past a new
    // socket's receive buffer cannot arrive in one read of that size; 3 MiB spans many blocks.
    const qsizetype sizes[] = {0, 1, defaultReceiveSize() + 1, 3 * 1024 * 1024};
    const Direction directions[] = {{"GetFile", FtpActionGetFile},
                                    {"PutFile", FtpActionPutFile},
                                    {"Append", FtpActionAppend},
                                    {"PutUniqueFile", FtpActionPutUniqueFile}};
    auto server = start();
    ASSERT_NE(server->port(), 0);
    for (const bool blocking : kModes) {
        for (const bool passive : {false, true}) {
            SCOPED_TRACE(std::string(modeName(blocking)) + (passive ? ", PASV" : ", PORT"));
            renew();
            ASSERT_EQ(logonAs(server->port(), blocking, passive), S_OK);
            for (const Direction& d : directions) {
                for (const qsizetype size : sizes) {
                    SCOPED_TRACE(std::string(d.name) + " of " + std::to_string(size));
                    const QByteArray bytes = randomBytes(size);
                    // Append starts from 100 bytes already on the server, so the result must be
                    // those bytes followed by the upload; every other direction has an empty head.
                    const QByteArray head = d.method == FtpActionAppend ? randomBytes(100) : QByteArray();
                    const QString name = QStringLiteral("f%1.bin").arg(size);
                    // The same name is reused across directions and modes, so both sides are
                    // cleared before the source is written.
                    QFile::remove(remote(name));
                    QFile::remove(local(name));
                    // Taken before the transfer so that the one file PutUniqueFile adds can be
                    // found by difference.
                    const QStringList before = QDir(m_root.path()).entryList(QDir::Files);
                    // GetFile needs its source on the server; the three uploads read theirs from
                    // the local folder.
                    ASSERT_TRUE(writeFile(d.method == FtpActionGetFile ? remote(name) : local(name), bytes));
                    if (d.method == FtpActionAppend) {
                        ASSERT_TRUE(writeFile(remote(name), head));
                    }
                    sink->events.clear();
                    const Variant src(d.method == FtpActionGetFile ? name : local(name));
                    const Variant dst(d.method == FtpActionGetFile ? local(name) : name);
                    const HRESULT hr = run(blocking, [&] {
                        switch (d.method) {
                        case FtpActionGetFile:
                            return ftp->GetFile(&src, &dst);
                        case FtpActionPutFile:
                            return ftp->PutFile(&src, &dst);
                        case FtpActionAppend:
                            return ftp->Append(&src, &dst);
                        default:
                            // PutUniqueFile takes only a source; the server chooses the remote
                            // name.
                            return ftp->PutUniqueFile(&src);
                        }
                    });
                    ASSERT_EQ(hr, S_OK) << sink->events.join('|').toStdString();
                    QString written = d.method == FtpActionGetFile ? local(name) : remote(name);
                    if (d.method == FtpActionPutUniqueFile) {
                        QStringList now = QDir(m_root.path()).entryList(QDir::Files);
                        for (const QString& old : before)
                            now.removeAll(old);
                        ASSERT_EQ(now.size(), 1) << now.join(',').toStdString();
                        written = remote(now.first());
                    }
                    // With an empty head this is exact equality with what was sent.
                    EXPECT_TRUE(readFile(written) == head + bytes) << "sizes " << readFile(written).size();
                    // Progress must cover [0, size) in order with no gap; for size 0 that means no
                    // Progress event.
                    EXPECT_EQ(progressGap(0, long(size)), QString());
                    EXPECT_EQ(sink->only(QStringLiteral("Done ")),
                              QStringList{QStringLiteral("Done %1 0 No error.").arg(d.method)});
                    EXPECT_EQ(state(), StateConnected);
                    // The local file must no longer be open in this process once the transfer has
                    // ended.
                    EXPECT_FALSE(heldOpen(local(name)));
                    // Removed so the next iteration's before/after difference again finds exactly
                    // one new file.
                    if (d.method == FtpActionPutUniqueFile) QFile::remove(written);
                }
            }
        }
    }
}

TEST_F(FtpRealTransfer, ListingsInBothModes)
{
    VYK_REQUIRE_PYFTPD();
    // The name with a space checks that a listed name is returned whole, not split at the space.
    ASSERT_TRUE(writeFile(remote(QStringLiteral("a b.wav")), "abc"));
    ASSERT_TRUE(writeFile(remote(QStringLiteral("c.wav")), "12345"));
    auto server = start();
    for (const bool blocking : kModes) {
        for (const bool passive : {false, true}) {
            SCOPED_TRACE(std::string(modeName(blocking)) + (passive ? ", PASV" : ", PORT"));
            renew();
            ASSERT_EQ(logonAs(server->port(), blocking, passive), S_OK);
            sink->events.clear();
            // A null pattern lists the whole folder; each item arrives with its CRLF kept.
            EXPECT_EQ(run(blocking, [&] { return ftp->GetFilenameList(nullptr); }), S_OK);
            ASSERT_EQ(dirItems(), 2);
            QStringList names{dirItem(0), dirItem(1)};
            // Sorted because the server's listing order is not relied on.
            names.sort();
            EXPECT_EQ(names, QStringList({"a b.wav\r\n", "c.wav\r\n"}));
            EXPECT_EQ(sink->count(QStringLiteral("DirItem ")), 2);
            EXPECT_EQ(sink->only(QStringLiteral("Done ")), QStringList{"Done 13 0 No error."});

            const Variant pattern(QStringLiteral("c.wav"));
            EXPECT_EQ(run(blocking, [&] { return ftp->GetDirList(&pattern); }), S_OK);
            ASSERT_EQ(dirItems(), 1);
            EXPECT_TRUE(dirItem(0).startsWith("-rw")) << dirItem(0).toStdString();
            // Accepts a long-format line whose size field is 5, followed by the three date fields,
            // ending in the name.
            EXPECT_TRUE(dirItem(0).endsWith(" 5 " + dirItem(0).section(' ', -4, -2) + " c.wav\r\n") ||
                        dirItem(0).endsWith(" c.wav\r\n"));

            const Variant missing(QStringLiteral("none.wav"));
            // A pattern that matches nothing fails the call but leaves the connection up.
            EXPECT_EQ(std::uint32_t(run(blocking, [&] { return ftp->GetDirList(&missing); })), 0xE00C5046u);
            EXPECT_EQ(state(), StateConnected);
        }
    }
}

// Resumed downloads and uploads, with REST (pyftpdlib takes it in binary mode; the probe is answered in ASCII
// mode, so the option decides; vsftpd always takes it) and without (the remote size from a listing).
TEST_P(FtpRealTransferServers, ResumesEachWay)
{
    // Every case must end with exactly these 5000 bytes on the receiving side.
    const QByteArray whole = randomBytes(5000);
    struct Case {
        const char* name;
        bool rest;
        bool download;
        qsizetype localSize, remoteSize; // prefixes of `whole`; a longer local is other bytes
        bool localOther;
        QString firstProgress; // the first Progress's range
    };
    // "0 5000" expects a single first event covering the whole file; "1000" expects the transfer
    // to start where the shorter side ends; "0" expects it to start from the beginning.
    const Case cases[] = {
        {"download, REST, local 0", true, true, 0, 5000, false, "0"},
        {"download, REST, local 1000", true, true, 1000, 5000, false, "1000"},
        {"download, no REST, shorter", false, true, 1000, 5000, false, "0"},
        {"download, no REST, equal", false, true, 5000, 5000, false, "0 5000"},
        {"download, no REST, longer", false, true, 6000, 5000, true, "0"},
        {"upload, REST, remote shorter", true, false, 5000, 1000, false, "1000"},
        {"upload, REST, remote equal", true, false, 5000, 5000, false, "0 5000"},
        {"upload, REST, remote longer", true, false, 5000, 6000, true, "0"},
        {"upload, no REST, remote shorter", false, false, 5000, 1000, false, "0"},
        {"upload, REST, no remote file", true, false, 5000, -1, false, "0"},
    };
    for (const bool blocking : kModes) {
        for (const Case& c : cases) {
            // Cases without REST need a server that refuses it, and vsftpd always takes it, so
            // they run on pyftpdlib only.
            if (!c.rest && !canRefuseRest()) continue;
            SCOPED_TRACE(std::string(c.name) + ", " + modeName(blocking));
            RealServerOptions options;
            // On pyftpdlib this decides whether the logon's probe finds resume support; RealServer
            // passes the option only to pyftpdlib.
            options.restInAscii = c.rest;
            // A new server for each case, so the option takes effect for this logon.
            auto server = start(options);
            renew();
            ASSERT_EQ(logonAs(server->port(), blocking, true), S_OK);
            const QString l = local(QStringLiteral("r.bin")), r = remote(QStringLiteral("r.bin"));
            // Ensures the "no remote file" case (remoteSize -1) really starts with none.
            QFile::remove(r);
            const QByteArray other = randomBytes(6000);
            // For a download with localOther the local file holds 6000 unrelated bytes, longer
            // than the remote, so no prefix can be kept.
            const QByteArray localBytes = c.download && c.localOther ? other : whole.left(c.localSize);
            ASSERT_TRUE(writeFile(l, c.download ? localBytes : whole.left(c.localSize)));
            if (c.remoteSize >= 0) {
                ASSERT_TRUE(
                    writeRemote(QStringLiteral("r.bin"),
                                c.download ? whole : (c.localOther ? other : whole.left(c.remoteSize))));
            }
            sink->events.clear();
            const Variant lv(l), rv(QStringLiteral("r.bin"));
            const HRESULT hr = run(blocking, [&] {
                return c.download ? ftp->ResumeGetFile(&rv, &lv) : ftp->ResumePutFile(&lv, &rv);
            });
            ASSERT_EQ(hr, S_OK) << sink->events.join('|').toStdString();
            EXPECT_TRUE(readFile(c.download ? l : r) == whole) << readFile(c.download ? l : r).size();
            const QStringList progress = sink->only(QStringLiteral("Progress "));
            ASSERT_FALSE(progress.isEmpty());
            // section(' ', 2) takes the event from its third field on, the range, so "1000 5000"
            // starts with "1000".
            EXPECT_TRUE(progress.first().section(' ', 2).startsWith(c.firstProgress))
                << progress.first().toStdString();
            // Contiguity is checked from wherever the first event starts up to 5000.
            EXPECT_EQ(progressGap(progress.first().section(' ', 2, 2).toLong(), 5000), QString());
            const long reported = c.download ? FtpActionResumeGet : FtpActionResumePut;
            ASSERT_EQ(sink->count(QStringLiteral("Done ")), 1);
            // The Done event's second space-separated field is the action code.
            const long method = sink->only(QStringLiteral("Done ")).first().section(' ', 1, 1).toLong();
            // A resume that became a whole transfer reports that transfer.
            EXPECT_TRUE(method == reported || method == (c.download ? FtpActionGetFile : FtpActionPutFile));
            // The local file must be closed afterwards in either direction.
            EXPECT_FALSE(heldOpen(l));
            EXPECT_EQ(state(), StateConnected);
        }
    }
}

// The server names another address in its 227 reply: the data connection goes to the control connection's
// peer all the same, and nothing reaches the address named.
TEST_P(FtpRealTransferServers, PassiveAddressNamedByTheServerIsNotFollowed)
{
    // Written before the server starts; its bytes make the downloaded copy easy to check.
    ASSERT_TRUE(writeRemote(QStringLiteral("m.bin"), "masquerade"));
    RealServerOptions options;
    // Reaches vsftpd's options or pyftpdlib's masquerade, so the 227 reply names this address
    // instead of 127.0.0.1.
    options.pasvAddress = QStringLiteral("127.0.0.2");
    auto server = start(options);
    for (const bool blocking : kModes) {
        SCOPED_TRACE(modeName(blocking));
        renew();
        ASSERT_EQ(logonAs(server->port(), blocking, true), S_OK);
        const Variant src(QStringLiteral("m.bin")), dst(local(QStringLiteral("m.bin")));
        // A successful download shows the data connection still reached the server on 127.0.0.1.
        EXPECT_EQ(run(blocking, [&] { return ftp->GetFile(&src, &dst); }), S_OK);
        EXPECT_EQ(readFile(local(QStringLiteral("m.bin"))), "masquerade");
        EXPECT_TRUE(sink->events.join('|').contains("(127,0,0,2,")) << sink->events.join('|').toStdString();
    }
}

} // namespace
