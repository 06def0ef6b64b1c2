// An upload to a server that reads slower than the file is handed to the system (pyftpdlib throttled): the
// megabytes still queued when the last byte has been handed over are moving, so a Timeout shorter than their
// way is no failure, and Progress counts what the server has, rising through the file.
#include "ftp/object/tests/ftp_real_fixture.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <optional>

using namespace ftp_test;

namespace {

class FtpSlowUpload : public FtpRealTest {};

// One Progress as the test saw it: the bytes it reports, what the server's file held then, and when.
struct Seen {
    long reported = 0;
    qint64 onServer = 0;
    qint64 atMs = 0;
};

// Timeout is in short ticks and set after the logon: vsftpd paces each block, so 2 s without a byte moving
// is a stall (1 s was seen passed by a server kept off the processor on a loaded machine); throttled
// pyftpdlib rests up to 2 s after each second's bytes, so its Timeout is longer. Either way the last bytes
// handed over take seconds longer than Timeout to reach the server. pyftpdlib takes in whole seconds' bytes
// at once and its system may buffer megabytes, so what it acknowledges can leap the file's middle: it holds
// the upload at the middle, its receive buffer small, until a Progress has counted that far.
struct SlowCase {
    RealServerKind server;
    bool blocking;
    int timeout;
};

TEST_F(FtpSlowUpload, AQueuedTailIsNoTimeOutAndProgressCountsWhatTheServerHas)
{
    constexpr qsizetype kSize = 8 * 1024 * 1024;
    constexpr int kRate = 2 * 1024 * 1024; // 4 s for the file
    const SlowCase cases[] = {{RealServerKind::Vsftpd, true, 4},
                              {RealServerKind::Vsftpd, false, 4},
                              {RealServerKind::Pyftpd, false, 5}};
    ShortTicks ticks;
    const QByteArray bytes = randomBytes(kSize);
    ASSERT_TRUE(writeFile(local(QStringLiteral("big.bin")), bytes));
    for (const SlowCase& c : cases) {
        m_kind = c.server;
        if (vsftpd()) {
            VYK_REQUIRE_VSFTPD();
        } else {
            VYK_REQUIRE_PYFTPD();
        }
        SCOPED_TRACE(std::string(vsftpd() ? "vsftpd, " : "pyftpdlib, ") + modeName(c.blocking));
        const QString name = QStringLiteral("up-%1-%2.bin").arg(int(c.server)).arg(c.blocking);
        const bool held = !vsftpd();
        auto server = start({.throttleBytesPerSecond = kRate,
                             .pasvAddress = QString(),
                             .holdUploadName = held ? name : QString(),
                             .holdAfterBytes = kSize / 2});
        ASSERT_NE(server->port(), 0);
        renew();
        ASSERT_EQ(logonAs(server->port(), c.blocking, true), S_OK);
        ASSERT_EQ(ftp->put_Timeout(c.timeout), S_OK);
        sink->events.clear();
        std::vector<Seen> seen;
        std::optional<Seen> atHold;
        QElapsedTimer clock;
        clock.start();
        sink->then = [&](const QString& event) {
            if (!event.startsWith(QStringLiteral("Progress "))) return;
            seen.push_back(
                {event.section(' ', -1).toLong(), QFileInfo(remote(name)).size(), clock.elapsed()});
            if (held && !atHold && seen.back().reported >= kSize / 2) {
                atHold = seen.back();
                EXPECT_TRUE(server->release());
            }
        };
        const Variant src(local(QStringLiteral("big.bin"))), dst(name);
        const HRESULT hr = run(c.blocking, [&] { return ftp->PutFile(&src, &dst); });
        sink->then = nullptr;
        ASSERT_EQ(hr, S_OK) << sink->events.join('|').toStdString();
        EXPECT_TRUE(readFile(remote(name)) == bytes);
        EXPECT_EQ(progressGap(0, long(kSize)), QString());
        // What is reported has reached the server's side: what its file holds and what its system took in
        // for it, never the megabytes still queued here.
        constexpr qint64 kServerSlack = kSize / 4;
        int within = 0;
        for (const Seen& s : seen) {
            EXPECT_LE(s.reported, s.onServer + kServerSlack) << "at " << s.atMs << " ms";
            within += s.reported > kSize / 4 && s.reported < kSize * 3 / 4;
        }
        // The figure rises through the file, not once at its end.
        const std::string progress = sink->only(QStringLiteral("Progress ")).join('|').toStdString();
        if (held) {
            ASSERT_TRUE(atHold) << progress;
            EXPECT_LT(atHold->reported, kSize * 3 / 4) << progress;
        } else {
            EXPECT_GE(within, 2) << progress;
        }
    }
}

} // namespace
