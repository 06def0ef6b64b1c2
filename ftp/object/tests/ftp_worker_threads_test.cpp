// The FTP object used by several threads, as the suite's clients use it: two objects on the host apartment
// moving data at once, FtpAbort from a second thread during a transfer, the worker's last Release during a
// transfer, and a sink that calls the object back. Each runs under a watchdog: a deadlock fails the test.
#include "ftp/object/tests/ftp_worker_fixture.h"

#include "testing/pyftpd_server.h"
#include "testing/test_bounds.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>

using namespace ftp_test;

namespace {

constexpr auto kWatch = test_bounds::kDeadlock;

class FtpWorkerThreads : public FtpWorkerTest {
protected:
    void SetUp() override
    {
        FtpWorkerTest::SetUp();
        ASSERT_TRUE(m_root.isValid() && m_local.isValid());
        onWorker([] { WorkerFtp warm; }); // the host apartment's thread is up before descriptors are counted
    }
    // pyftpdlib on the root; throttled (bytes per second each way) when asked.
    std::unique_ptr<PyFtpdServer> start(int throttle = 0)
    {
        PyFtpdOptions options;
        options.root = m_root.path();
        options.users = {QStringLiteral("anna:pw")};
        options.throttleBytesPerSecond = throttle;
        auto server = std::make_unique<PyFtpdServer>(options);
        EXPECT_NE(server->port(), 0) << server->error().toStdString();
        return server;
    }
    static HRESULT connect(const WorkerFtp& ftp, unsigned short port)
    {
        RETURN_IF_FAILED(ftp.site(QStringLiteral("anna:pw@127.0.0.1"), port, 10));
        return ftp.call([](IFTPHighLevel& f, IFTP&) { return f.FtpConnect(); });
    }
    static HRESULT fetch(const WorkerFtp& ftp, const QString& remote, const QString& local)
    {
        return ftp.call([&](IFTPHighLevel& f, IFTP&) { return f.FetchFile(remote, local); });
    }
    QString remote(const QString& name) const { return m_root.filePath(name); }
    QString local(const QString& name) const { return m_local.filePath(name); }

    QTemporaryDir m_root, m_local;
};

TEST_F(FtpWorkerThreads, TwoObjectsMoveDataAtOnce)
{
    VYK_REQUIRE_PYFTPD();
    Watchdog watchdog("two transfers at once", kWatch);
    const QByteArray a = randomBytes(400 * 1000), b = randomBytes(100 * 1000);
    ASSERT_TRUE(writeFile(remote("a.bin"), a) && writeFile(remote("b.bin"), b));
    auto server = start(100 * 1000); // the first transfer takes four seconds
    std::atomic<SharedSink*> first{nullptr};
    std::atomic<int> firstDoneAtSecondsStart{-1};
    std::mutex mutex;
    std::condition_variable changed;
    bool firstMoving = false;
    QStringList firstDone, secondDone;

    std::thread second([&] {
        onWorker([&] {
            WorkerFtp ftp;
            ASSERT_EQ(connect(ftp, server->port()), S_OK);
            {
                std::unique_lock lock(mutex);
                ASSERT_TRUE(
                    changed.wait_for(lock, std::chrono::milliseconds(kBoundMs), [&] { return firstMoving; }));
            }
            ftp.sink->clear();
            // Whether the first transfer is still running when this one moves its first bytes.
            ftp.sink->setThen([&](const QString& e) {
                if (e.startsWith(QStringLiteral("Progress ")) && firstDoneAtSecondsStart < 0)
                    firstDoneAtSecondsStart = first.load()->count(QStringLiteral("Done "));
            });
            ASSERT_EQ(fetch(ftp, QStringLiteral("b.bin"), local(QStringLiteral("b.bin"))), S_OK);
            EXPECT_EQ(ftp.waitDone(0), S_OK);
            secondDone = ftp.sink->only(QStringLiteral("Done "));
            ftp.sink->setThen(nullptr);
            EXPECT_EQ(ftp.call([](IFTPHighLevel& f, IFTP&) { return f.FtpDisconnect(); }), S_OK);
        });
    });
    onWorker([&] {
        WorkerFtp ftp;
        first = ftp.sink.get();
        ASSERT_EQ(connect(ftp, server->port()), S_OK);
        ftp.sink->clear();
        ASSERT_EQ(fetch(ftp, QStringLiteral("a.bin"), local(QStringLiteral("a.bin"))), S_OK);
        EXPECT_TRUE(ftp.sink->waitFor(QStringLiteral("Progress ")));
        {
            std::lock_guard lock(mutex);
            firstMoving = true;
        }
        changed.notify_all();
        EXPECT_EQ(ftp.waitDone(0), S_OK);
        firstDone = ftp.sink->only(QStringLiteral("Done "));
        EXPECT_EQ(ftp.sink->progressGap(0, long(a.size())), QString());
        second.join(); // the sink stays until the second transfer has looked at it
        EXPECT_EQ(ftp.call([](IFTPHighLevel& f, IFTP&) { return f.FtpDisconnect(); }), S_OK);
    });
    EXPECT_EQ(firstDoneAtSecondsStart, 0); // both moved data at once
    EXPECT_EQ(firstDone, QStringList{"Done 12 0 No error."});
    EXPECT_EQ(secondDone, QStringList{"Done 12 0 No error."});
    EXPECT_TRUE(readFile(local(QStringLiteral("a.bin"))) == a);
    EXPECT_TRUE(readFile(local(QStringLiteral("b.bin"))) == b);
}

TEST_F(FtpWorkerThreads, AbortFromASecondThread)
{
    VYK_REQUIRE_PYFTPD();
    Watchdog watchdog("an abort from a second thread", kWatch);
    const QByteArray big = randomBytes(400 * 1000);
    ASSERT_TRUE(writeFile(remote("big.bin"), big));
    auto server = start(40000); // ten seconds for the whole file
    const QString path = local(QStringLiteral("big.bin"));
    onWorker([&] {
        WorkerFtp ftp;
        ASSERT_EQ(connect(ftp, server->port()), S_OK);
        ftp.sink->clear();
        ASSERT_EQ(fetch(ftp, QStringLiteral("big.bin"), path), S_OK);
        ASSERT_TRUE(ftp.sink->waitFor(QStringLiteral("Progress ")));
        HRESULT aborted = E_FAIL;
        qint64 abortMs = 0;
        std::thread aborter([&] {
            onWorker([&] {
                QElapsedTimer clock;
                clock.start();
                aborted = ftp.call([](IFTPHighLevel& f, IFTP&) { return f.FtpAbort(); });
                abortMs = clock.elapsed();
            });
        });
        // Meanwhile the first thread's calls are served (the abort's wait runs the host thread's events).
        EXPECT_TRUE(ftp.sink->waitFor(QStringLiteral("Done ")));
        VARIANT_BOOL busy = 1;
        EXPECT_EQ(ftp.call([&](IFTPHighLevel& f, IFTP&) { return f.IsFtpBusy(&busy); }), S_OK);
        EXPECT_EQ(busy, 0);
        aborter.join();
        EXPECT_EQ(aborted, S_OK);
        // The server's answer ends the wait (an abort that sat out its limit would drop the connection).
        EXPECT_LT(abortMs, test_bounds::kGenerousMs);
        EXPECT_EQ(ftp.sink->only(QStringLiteral("Done ")), QStringList{"Done 1 0 No error."});
        EXPECT_EQ(ftp.state(), StateConnected);
        EXPECT_FALSE(heldOpen(path));
        const long end = ftp.sink->progressEnd(0);
        EXPECT_EQ(ftp.sink->progressGap(0, end), QString());
        EXPECT_TRUE(readFile(path) == big.left(end));
        EXPECT_EQ(ftp.call([](IFTPHighLevel& f, IFTP&) { return f.FtpDisconnect(); }), S_OK);
    });
}

// The worker drops its last reference while a download runs: the object's end closes the file and both
// sockets at once (no abort, no answer awaited), without the worker waiting for it.
TEST_F(FtpWorkerThreads, LastReleaseDuringATransferClosesEverything)
{
    VYK_REQUIRE_PYFTPD();
    Watchdog watchdog("the last Release during a transfer", kWatch);
    ASSERT_TRUE(writeFile(remote("big.bin"), randomBytes(400 * 1000)));
    auto server = start(40000);
    const QString path = local(QStringLiteral("big.bin"));
    const int descriptors = openDescriptors();
    std::mutex mutex;
    std::condition_variable changed;
    bool sinkGone = false;
    qint64 releaseMs = -1, endMs = -1;
    QStringList events;
    onWorker([&] {
        QElapsedTimer clock;
        {
            WorkerFtp ftp;
            ftp.sink->gone = [&] {
                std::lock_guard lock(mutex);
                sinkGone = true;
                endMs = clock.elapsed();
                changed.notify_all();
            };
            ASSERT_EQ(connect(ftp, server->port()), S_OK);
            ftp.sink->clear();
            ASSERT_EQ(fetch(ftp, QStringLiteral("big.bin"), path), S_OK);
            ASSERT_TRUE(ftp.sink->waitFor(QStringLiteral("Progress ")));
            EXPECT_TRUE(heldOpen(path));
            clock.start();
            ftp.object.reset();
            releaseMs = clock.elapsed();
            events = ftp.sink->events();
            // The object's end unadvises the sink after closing everything; then the sink goes with its last
            // reference.
        }
        std::unique_lock lock(mutex);
        EXPECT_TRUE(changed.wait_for(lock, std::chrono::milliseconds(kBoundMs), [&] { return sinkGone; }));
    });
    EXPECT_LT(releaseMs, kBoundMs);
    EXPECT_LT(endMs, test_bounds::kGenerousMs); // the connection given up, no answer awaited
    EXPECT_LT(QFileInfo(path).size(), 400 * 1000) << "the transfer ran to its end";
    EXPECT_FALSE(heldOpen(path));
    EXPECT_EQ(openDescriptors(), descriptors);
}

// A sink that calls the object back from its events (on the object's thread), while the worker polls the
// object too. The worker never holds the sink's lock while it calls the object.
TEST_F(FtpWorkerThreads, SinkCallsTheObjectBack)
{
    VYK_REQUIRE_PYFTPD();
    Watchdog watchdog("a sink calling the object back", kWatch);
    const QByteArray a = randomBytes(200 * 1000), b = randomBytes(1000);
    ASSERT_TRUE(writeFile(remote("a.bin"), a) && writeFile(remote("b.bin"), b));
    auto server = start(1000 * 1000);
    std::mutex mutex; // the sink's
    QList<int> busyInProgress;
    QStringList chained;
    onWorker([&] {
        WorkerFtp ftp;
        ASSERT_EQ(connect(ftp, server->port()), S_OK);
        ftp.sink->clear();
        ftp.sink->setThen([&](const QString& e) {
            if (e.startsWith(QStringLiteral("Progress "))) {
                VARIANT_BOOL busy = -1;
                QString text;
                ftp.call([&](IFTPHighLevel& f, IFTP& full) {
                    RETURN_IF_FAILED(full.get_LastErrorString(&text));
                    return f.IsFtpBusy(&busy);
                });
                std::lock_guard lock(mutex);
                busyInProgress << busy;
            } else if (e.startsWith(QStringLiteral("Done 12 0")) && chained.isEmpty()) {
                // The next download, started from inside the first one's Done.
                const HRESULT hr = ftp.call([&](IFTPHighLevel& f, IFTP&) {
                    return f.FetchFile(QStringLiteral("b.bin"), local(QStringLiteral("b.bin")));
                });
                std::lock_guard lock(mutex);
                chained << QStringLiteral("started %1").arg(hr);
            }
        });
        ASSERT_EQ(fetch(ftp, QStringLiteral("a.bin"), local(QStringLiteral("a.bin"))), S_OK);
        QDeadlineTimer deadline(kBoundMs);
        while (!ftp.sink->waitFor(QStringLiteral("Done "), 2, 20) && !deadline.hasExpired()) {
            VARIANT_BOOL busy = 0; // the worker's calls meet the sink's on the object's thread
            EXPECT_EQ(ftp.call([&](IFTPHighLevel& f, IFTP&) { return f.IsFtpBusy(&busy); }), S_OK);
        }
        EXPECT_EQ(ftp.waitDone(1), S_OK);
        ftp.sink->setThen(nullptr);
        EXPECT_EQ(ftp.sink->only(QStringLiteral("Done ")),
                  (QStringList{"Done 12 0 No error.", "Done 12 0 No error."}));
        EXPECT_EQ(ftp.call([](IFTPHighLevel& f, IFTP&) { return f.FtpDisconnect(); }), S_OK);
    });
    EXPECT_EQ(chained, QStringList{"started 0"});
    EXPECT_FALSE(busyInProgress.isEmpty());
    EXPECT_FALSE(busyInProgress.contains(0)); // busy while its own transfer moves
    EXPECT_TRUE(readFile(local(QStringLiteral("a.bin"))) == a);
    EXPECT_TRUE(readFile(local(QStringLiteral("b.bin"))) == b);
}

} // namespace
