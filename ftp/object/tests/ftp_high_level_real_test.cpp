// The high-level layer against a real server on 127.0.0.1: FetchFileSegment writing exactly its range and the
// client course from a worker thread of the multithreaded apartment (pyftpdlib and vsftpd); IFTPAdvanced's
// memory upload (naming, the queue, CloseFile) and FtpConnect/FtpDisconnect/FtpAbort at rest and during a
// transfer (pyftpdlib).
#include "ftp/object/tests/ftp_real_fixture.h"

#include "platform/com/marshal.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <thread>

using namespace ftp_test;

namespace {

// Compared as std::uint32_t throughout, because a value above 0x7FFFFFFF is negative as an
// HRESULT. Returned while a slot is taken: by CreateFile during an open upload, and by SendData
// while the next buffer slot is full.
constexpr std::uint32_t kBusy = 0xE00C507Bu; // 20603

// The single-server tests, each of which requires pyftpdlib. The fixture adds only the retrying
// send used by the memory upload tests.
class FtpHighLevelReal : public FtpRealTest {
protected:
    // SendData, again while the next slot is full (the data connection is not ready yet).
    HRESULT sendWhenFree(const QByteArray& bytes, bool last = false)
    {
        // Starting at kBusy makes the first poll issue the call, and each later poll calls again
        // only while the previous answer was kBusy, so the bytes are queued at most once. Any
        // other result, success or a different failure, ends the wait and is returned. If
        // pumpUntil gives up first, kBusy itself is returned.
        HRESULT hr = HRESULT(kBusy);
        pumpUntil([&] { // asked again after the end: the call is made only while refused
            if (std::uint32_t(hr) == kBusy)
                hr = ftp->SendData(ULONG(bytes.size()), reinterpret_cast<const BYTE*>(bytes.constData()),
                                   last);
            return std::uint32_t(hr) != kBusy;
        });
        return hr;
    }
};
// The tests below that are written with TEST_P run once per real server that
// VYK_RUN_ON_REAL_SERVERS instantiates.
class FtpHighLevelRealServers : public FtpRealServers {};
VYK_RUN_ON_REAL_SERVERS(FtpHighLevelRealServers);

TEST_P(FtpHighLevelRealServers, FetchFileSegmentWritesExactlyItsRange)
{
    RealServerOptions options;
    // Without REST found at logon, FetchFileSegment is refused before any transfer, as the next
    // test shows.
    options.restInAscii = true; // the logon's probe finds REST
    auto server = start(options);
    const QByteArray source = randomBytes(64 * 1024);
    ASSERT_TRUE(writeRemote(QStringLiteral("r.bin"), source));
    ASSERT_EQ(connectHigh(server->port()), S_OK);
    VARIANT_BOOL resume = 0;
    ASSERT_EQ(ftp->IsResumeSupported(&resume), S_OK);
    EXPECT_EQ(resume, 1); // 1, not VARIANT_TRUE

    // start and stop go straight to FetchFileSegment, and method is the action number the single
    // Done must carry.
    struct Case {
        const char* name;
        LONG start, stop;
        long method; // of the Done
    };
    const Case cases[] = {
        {"whole file as a plain download", 0, 0, FtpActionGetFile},
        {"from 1000 to the end", 1000, 0, FtpActionResumeGet},
        {"1000 to 3000", 1000, 3000, FtpActionResumeGet},
        {"stop before start writes nothing", 3000, 1000, FtpActionResumeGet},
        {"start beyond the local end extends the file", 10000, 12000, FtpActionResumeGet},
    };
    // The local file starts as 8192 bytes of 0xEE, so a byte written outside the requested range
    // shows up in the comparison.
    const qsizetype localSize = 8192;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = local(QStringLiteral("seg.bin"));
        QByteArray expected(localSize, '\xEE');
        ASSERT_TRUE(writeFile(path, expected));
        // A zero start or a zero stop means "to the end of the source". For example, {1000, 0}
        // gives end 65536, so bytes 1000..65535 come from the source and the file grows to 65536
        // bytes. {0, 0} replaces everything, so the expected contents equal the source.
        const qsizetype end = c.start == 0 || c.stop == 0 ? source.size() : c.stop;
        // A start past the local end zero-fills the gap. For {10000, 12000}: 8192 → 10000 with
        // zeros, then → 12000, with bytes 10000..11999 taken from the source.
        if (c.start > expected.size()) expected.resize(c.start, '\0');
        // For {3000, 1000}, end 1000 is not past start 3000, so the expected contents stay the
        // untouched 8192 bytes of 0xEE.
        if (end > c.start) {
            if (end > expected.size()) expected.resize(end, '\0');
            expected.replace(c.start, end - c.start, source.mid(c.start, end - c.start));
        }
        // Cleared per case so that only this segment's Done is compared.
        sink->events.clear();
        EXPECT_EQ(
            run(false, [&] { return ftp->FetchFileSegment(c.start, c.stop, QStringLiteral("r.bin"), path); }),
            S_OK);
        EXPECT_EQ(sink->only(QStringLiteral("Done ")),
                  QStringList{QStringLiteral("Done %1 0 No error.").arg(c.method)});
        const QByteArray written = readFile(path);
        EXPECT_EQ(written.size(), expected.size());
        EXPECT_TRUE(written == expected);
        // Every segment must leave the local file closed, whether it was extended, shortened or
        // left alone.
        EXPECT_FALSE(heldOpen(path));
        EXPECT_EQ(state(), StateConnected);
    }
    // An empty remote name is rejected with E_INVALIDARG, before any command is sent.
    EXPECT_EQ(ftp->FetchFileSegment(0, 0, QString(), local(QStringLiteral("x"))), E_INVALIDARG);
}

TEST_F(FtpHighLevelReal, FetchFileSegmentNeedsRestAndTouchesNoFileWithout)
{
    VYK_REQUIRE_PYFTPD();
    // pyftpdlib is used here, and the fixture default leaves REST unavailable to the logon probe.
    auto server = start(); // REST refused in ASCII mode: the probe finds none
    ASSERT_TRUE(writeFile(remote("r.bin"), randomBytes(5000)));
    ASSERT_EQ(connectHigh(server->port()), S_OK);
    const QString existing = local(QStringLiteral("have.bin")), missing = local(QStringLiteral("none.bin"));
    ASSERT_TRUE(writeFile(existing, QByteArray(100, '\xEE')));
    // Both calls are refused up front: the existing file keeps its 100 bytes, the missing one is
    // not created, and no Done 2 is raised.
    EXPECT_EQ(std::uint32_t(ftp->FetchFileSegment(10, 20, QStringLiteral("r.bin"), existing)), kRefused);
    EXPECT_EQ(std::uint32_t(ftp->FetchFileSegment(200, 0, QStringLiteral("r.bin"), missing)), kRefused);
    EXPECT_EQ(readFile(existing), QByteArray(100, '\xEE'));
    EXPECT_FALSE(QFile::exists(missing));
    EXPECT_EQ(sink->count(QStringLiteral("Done 2")), 0);
}

TEST_F(FtpHighLevelReal, MemoryUploadNamesItsFileAndSendsTheConcatenation)
{
    VYK_REQUIRE_PYFTPD();
    // Both folders must exist beforehand, because the stored paths below land in them.
    ASSERT_TRUE(QDir(m_root.path()).mkpath(QStringLiteral("up")) &&
                QDir(m_root.path()).mkpath(QStringLiteral("a")));
    auto server = start();
    ASSERT_EQ(connectHigh(server->port()), S_OK);
    struct Case {
        const char* file;
        const char* directory;
        const char* stored; // under the server's root
    };
    // A backslash in the file name becomes a slash. A name with a folder ends up under that folder
    // from the root, not under Directory: "a\\b.wav" with "/up" is stored as a/b.wav. An empty
    // Directory stores at the root.
    const Case cases[] = {
        {"x.wav", "/up", "up/x.wav"}, {"a\\b.wav", "/up", "a/b.wav"}, {"y.wav", "", "y.wav"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ftp->put_Directory(QString::fromLatin1(c.directory));
        sink->events.clear();
        ASSERT_EQ(ftp->CreateFile(QString::fromLatin1(c.file)), S_OK);
        // A second CreateFile while the first upload is open is refused as busy rather than
        // queued.
        EXPECT_EQ(std::uint32_t(ftp->CreateFile(QStringLiteral("other.wav"))), kBusy);
        ASSERT_TRUE(pumpUntil([&] { return state() == StatePuttingFile; }));
        EXPECT_EQ(sendWhenFree("first,"), S_OK);
        EXPECT_EQ(sendWhenFree("second"), S_OK);
        // CloseFile ends the upload. The stored file is the two buffers in order, 12 bytes, and
        // one Done 15 is raised.
        EXPECT_EQ(ftp->CloseFile(), S_OK);
        ASSERT_TRUE(waitForEvents(QStringLiteral("Done ")));
        EXPECT_EQ(sink->only(QStringLiteral("Done ")), QStringList{QStringLiteral("Done 15 0 No error.")});
        EXPECT_EQ(readFile(remote(QString::fromLatin1(c.stored))), "first,second");
        EXPECT_EQ(progressGap(0, 12), QString());
    }
}

TEST_F(FtpHighLevelReal, MemoryUploadQueueHoldsOneBufferBeforeTheDataConnection)
{
    VYK_REQUIRE_PYFTPD();
    auto server = start();
    ASSERT_EQ(connectHigh(server->port()), S_OK);
    sink->events.clear();
    // With no upload open, SendData is refused outright (kRefused), not reported as busy.
    EXPECT_EQ(std::uint32_t(ftp->SendData(1, reinterpret_cast<const BYTE*>("z"), 0)), kRefused); // no upload
    ASSERT_EQ(ftp->CreateFile(QStringLiteral("q.wav")), S_OK);
    // Before the data connection: the next slot takes one buffer, the count still reads 2.
    EXPECT_EQ(ftp->SendData(2, reinterpret_cast<const BYTE*>("ab"), 0), S_OK);
    LONG available = -1;
    EXPECT_EQ(ftp->GetNumberOfBuffersAvailable(&available), S_OK);
    EXPECT_EQ(available, 2);
    // The single slot already holds "ab", so a second buffer is refused as busy. The count read
    // above does not reflect that slot.
    EXPECT_EQ(std::uint32_t(ftp->SendData(1, reinterpret_cast<const BYTE*>("c"), 0)), kBusy);
    EXPECT_EQ(std::uint32_t(ftp->SendVariant(Variant(QStringLiteral("v")), 0)), kRefused); // no data socket
    ASSERT_TRUE(pumpUntil([&] { return state() == StatePuttingFile; }));
    // An array has no string form: nothing is queued.
    platform::SafeArray array(VT_I4, 2);
    EXPECT_TRUE(FAILED(ftp->SendVariant(Variant(array), 0)));
    // This is the same retry as sendWhenFree, for SendVariant. The string's bytes follow "ab",
    // giving "abtext", while the refused "c" and the array add nothing.
    HRESULT hr = HRESULT(kBusy);
    pumpUntil([&] {
        if (std::uint32_t(hr) == kBusy) hr = ftp->SendVariant(Variant(QStringLiteral("text")), 0);
        return std::uint32_t(hr) != kBusy;
    });
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(ftp->CloseFile(), S_OK);
    ASSERT_TRUE(waitForEvents(QStringLiteral("Done ")));
    EXPECT_EQ(sink->only(QStringLiteral("Done ")), QStringList{QStringLiteral("Done 15 0 No error.")});
    EXPECT_EQ(readFile(remote(QStringLiteral("q.wav"))), "abtext");
}

TEST_F(FtpHighLevelReal, ConnectDisconnectAndAbort)
{
    VYK_REQUIRE_PYFTPD();
    RealServerOptions options;
    // At 40000 bytes/s the 400000-byte file takes about 10 s, which leaves time to abort or
    // disconnect mid-transfer well inside kGenerousMs.
    options.throttleBytesPerSecond = 40000;
    auto server = start(options);
    ASSERT_TRUE(writeFile(remote("big.bin"), randomBytes(400 * 1000)));
    QElapsedTimer clock;

    // At rest: nothing is sent and nothing waits.
    EXPECT_EQ(ftp->FtpDisconnect(), S_OK);
    clock.start();
    EXPECT_EQ(ftp->FtpAbort(), S_OK);
    EXPECT_TRUE(sink->events.isEmpty());

    ASSERT_EQ(connectHigh(server->port()), S_OK);
    EXPECT_EQ(sink->count(QStringLiteral("Connected")), 1);
    // The connect raises exactly one Done, with action 5.
    EXPECT_EQ(sink->only(QStringLiteral("Done ")), QStringList{QStringLiteral("Done 5 0 No error.")});
    VARIANT_BOOL blocking = -1;
    ftp->get_Blocking(&blocking);
    // FtpConnect leaves the object non-blocking.
    EXPECT_EQ(blocking, 0);
    sink->events.clear();
    EXPECT_EQ(ftp->FtpConnect(), S_OK); // connected asynchronously already
    clock.start();
    EXPECT_EQ(ftp->FtpAbort(), S_OK); // idle
    EXPECT_LT(clock.elapsed(), test_bounds::kGenerousMs);
    EXPECT_TRUE(sink->events.isEmpty());

    // During a transfer: busy (1, not VARIANT_TRUE), then the abort and its Done, over once the server has
    // answered (an abort that sat out its wait for an answer would have dropped the connection).
    ASSERT_EQ(ftp->FetchFile(QStringLiteral("big.bin"), local(QStringLiteral("big.bin"))), S_OK);
    // The first Progress event shows the download is under way, so the abort below lands
    // mid-transfer.
    ASSERT_TRUE(waitForEvents(QStringLiteral("Progress ")));
    VARIANT_BOOL busy = 0;
    EXPECT_EQ(ftp->IsFtpBusy(&busy), S_OK);
    EXPECT_EQ(busy, 1);
    clock.start();
    EXPECT_EQ(ftp->FtpAbort(), S_OK);
    EXPECT_LT(clock.elapsed(), test_bounds::kGenerousMs);
    EXPECT_EQ(state(), StateConnected);
    // The abort raises the download's Done 1 with no error and leaves the control connection in
    // StateConnected, not dropped.
    EXPECT_EQ(sink->only(QStringLiteral("Done ")), QStringList{QStringLiteral("Done 1 0 No error.")});
    EXPECT_EQ(ftp->IsFtpBusy(&busy), S_OK);
    EXPECT_EQ(busy, 0);
    // The aborted download must not keep the local file open.
    EXPECT_FALSE(heldOpen(local(QStringLiteral("big.bin"))));

    sink->events.clear();
    EXPECT_EQ(ftp->FtpDisconnect(), S_OK);
    EXPECT_EQ(state(), StateNotConnected);
    EXPECT_EQ(sink->count(QStringLiteral("Disconnected")), 1);
    EXPECT_EQ(ftp->FtpConnect(), S_OK); // again after a disconnect
    EXPECT_EQ(state(), StateConnected);

    // A disconnect during a transfer gives the transfer up with the connection, without waiting for the
    // server: one Done (the disconnect's), the local file closed; the next connect works.
    ASSERT_EQ(ftp->FetchFile(QStringLiteral("big.bin"), local(QStringLiteral("big.bin"))), S_OK);
    ASSERT_TRUE(waitForEvents(QStringLiteral("Progress ")));
    sink->events.clear();
    clock.start();
    EXPECT_EQ(ftp->FtpDisconnect(), S_OK);
    EXPECT_LT(clock.elapsed(), test_bounds::kGenerousMs);
    // A size below 400000 shows that the disconnect cut the transfer short instead of waiting it
    // out.
    EXPECT_LT(QFileInfo(local(QStringLiteral("big.bin"))).size(), 400 * 1000)
        << "the transfer ran to its end";
    EXPECT_EQ(state(), StateNotConnected);
    // Only the disconnect's Done 9 is raised; the abandoned download raises none of its own.
    EXPECT_EQ(sink->only(QStringLiteral("Done ")), QStringList{QStringLiteral("Done 9 0 No error.")});
    EXPECT_EQ(sink->count(QStringLiteral("Disconnected")), 1);
    EXPECT_FALSE(heldOpen(local(QStringLiteral("big.bin"))));
    EXPECT_EQ(ftp->FtpConnect(), S_OK);
    EXPECT_EQ(state(), StateConnected);

    // A blocking connection made through IFTP is replaced by an asynchronous one.
    renew();
    // The logon name and password travel in the host string, in the form name:password@host.
    ftp->put_Host(QStringLiteral("anna:pw@127.0.0.1"));
    ftp->put_Port(SHORT(server->port()));
    ASSERT_EQ(ftp->Connect(nullptr, nullptr, nullptr), S_OK); // blocking, the default
    // FtpConnect on a blocking connection replaces it, so Blocking reads 0 afterwards.
    EXPECT_EQ(ftp->FtpConnect(), S_OK);
    ftp->get_Blocking(&blocking);
    EXPECT_EQ(blocking, 0);
    EXPECT_EQ(state(), StateConnected);
    EXPECT_EQ(sink->count(QStringLiteral("Connected")), 2);
}

// The course of the suite's clients, from a thread of the multithreaded apartment: vtable calls run in the
// object's apartment, the sink (made on the worker) is called on the object's thread.
TEST_P(FtpHighLevelRealServers, ClientCourseFromAWorkerThread)
{
    RealServerOptions options;
    // With wildcard listing on, "*.wav" matches a.wav and b.wav but not c.txt, which gives the 2
    // items checked after the join.
    options.listWildcards = true;
    auto server = start(options);
    const QByteArray a = randomBytes(70000), b = randomBytes(10);
    ASSERT_TRUE(writeRemote(QStringLiteral("a.wav"), a) && writeRemote(QStringLiteral("b.wav"), b) &&
                writeRemote(QStringLiteral("c.txt"), "x"));
    const QString fetched = local(QStringLiteral("a.wav"));
    const unsigned short port = server->port();
    const QString host = siteHost();

    // These are shared with the worker by reference and read only after join, which orders the
    // worker's writes before the reads.
    QStringList events, failures;
    QList<QThread*> eventThreads;
    QThread* objectThread = nullptr;
    QThread* workerThread = nullptr;
    LONG size = 0, items = 0;
    std::thread worker([&] {
        // The worker enters the multithreaded apartment. All COM use stays inside the inner
        // braces, so the object and sink are released before CoUninitialize.
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        workerThread = QThread::currentThread();
        {
            ComPtr<IDispatch> object;
            ComPtr<EventSink> eventSink;
            EventSink::create(eventSink);
            // Records the thread of each event delivery, to be compared with objectThread after
            // the join.
            eventSink->then = [&](const QString&) { eventThreads << QThread::currentThread(); };
            // Failures are collected with the HRESULT in hex and reported after the join, instead
            // of being asserted on the worker thread.
            auto check = [&](const char* what, HRESULT hr) {
                if (hr != S_OK) failures << QStringLiteral("%1: %2").arg(what).arg(std::uint32_t(hr), 0, 16);
            };
            check("create", platform::createInstance(QStringLiteral("VYK.FTP"), object));
            // The object's apartment is looked up once. Every call below is run there.
            const auto apartment = platform::apartmentOf(object.get());
            // Runs `body` with the object's own IFTPHighLevel in its apartment.
            auto call = [&](const char* what, const std::function<HRESULT(IFTPHighLevel*)>& body) {
                // The interface is queried inside the apartment on each call, so every pointer
                // used belongs to the apartment it is called on. A failed QueryInterface is
                // recorded like a failed call.
                check(what, platform::Apartment::runOn(apartment, [&] {
                          ComPtr<IFTPHighLevel> high;
                          RETURN_IF_FAILED(object->QueryInterface(high.put()));
                          return body(high.get());
                      }));
            };
            // Polls IsFtpBusy until the transfer has ended.
            auto waitIdle = [&] {
                // IsFtpBusy is polled every 10 ms for up to kBoundMs. If the object is still busy
                // at the deadline, a failure is recorded and the course continues.
                QDeadlineTimer deadline(kBoundMs);
                VARIANT_BOOL busy = 1;
                while (busy && !deadline.hasExpired()) {
                    call("IsFtpBusy", [&](IFTPHighLevel* f) { return f->IsFtpBusy(&busy); });
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                if (busy) failures << QStringLiteral("still busy");
            };
            if (object) {
                call("advise", [&](IFTPHighLevel* f) {
                    // Records the thread the object's apartment runs on. It must differ from the
                    // worker thread.
                    objectThread = QThread::currentThread();
                    ComPtr<IConnectionPointContainer> container;
                    RETURN_IF_FAILED(f->QueryInterface(container.put()));
                    ComPtr<IConnectionPoint> point;
                    RETURN_IF_FAILED(container->FindConnectionPoint(DIID__DFTPEvents, point.put()));
                    DWORD cookie = 0;
                    // The sink, made on the worker, is advised from inside the object's apartment.
                    return point->Advise(static_cast<IDispatch*>(eventSink.get()), &cookie);
                });
                call("settings", [&](IFTPHighLevel* f) {
                    RETURN_IF_FAILED(f->put_Host(host));
                    ComPtr<IFTP> full;
                    RETURN_IF_FAILED(f->QueryInterface(full.put()));
                    RETURN_IF_FAILED(full->put_Port(SHORT(port)));
                    RETURN_IF_FAILED(full->put_DebugMode(0));
                    return full->put_DisablePasv(VARIANT_FALSE);
                });
                call("FtpConnect", [&](IFTPHighLevel* f) { return f->FtpConnect(); });
                call("GetDirectoryListing", [&](IFTPHighLevel* f) {
                    RETURN_IF_FAILED(f->GetDirectoryListing(QStringLiteral("*.wav")));
                    return f->get_DirItems(&items);
                });
                call("GetFileSize",
                     [&](IFTPHighLevel* f) { return f->GetFileSize(QStringLiteral("a.wav"), &size); });
                call("FetchFile",
                     [&](IFTPHighLevel* f) { return f->FetchFile(QStringLiteral("a.wav"), fetched); });
                // FetchFile returns while the download continues. PutFile uploads that same local
                // file, so the download must have ended first.
                waitIdle();
                call("PutFile",
                     [&](IFTPHighLevel* f) { return f->PutFile(fetched, QStringLiteral("up.wav")); });
                waitIdle();
                call("Delete", [&](IFTPHighLevel* f) { return f->Delete(QStringLiteral("b.wav")); });
                call("FtpDisconnect", [&](IFTPHighLevel* f) { return f->FtpDisconnect(); });
                // The sink's events are copied inside the apartment, on the thread that delivers
                // them.
                call("events", [&](IFTPHighLevel*) {
                    events = eventSink->events;
                    return S_OK;
                });
            }
            // The object is released before the scope ends, so no reference outlives
            // CoUninitialize.
            object.reset();
        }
        CoUninitialize();
    });
    worker.join();
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QStringLiteral("; ")).toStdString();
    EXPECT_EQ(items, 2);
    EXPECT_EQ(size, 70000);
    EXPECT_TRUE(readFile(fetched) == a);
    EXPECT_TRUE(readFile(remote("up.wav")) == a);
    EXPECT_FALSE(QFile::exists(remote("b.wav")));
    // One Done per call, in call order: connect 5, listing 11, size 11 (GetFileSize also lists),
    // fetch 12, put 15, delete 7, disconnect 9. IsFtpBusy raises none.
    const QStringList done = events.filter(QRegularExpression("^Done "));
    EXPECT_EQ(done, (QStringList{"Done 5 0 No error.", "Done 11 0 No error.", "Done 11 0 No error.",
                                 "Done 12 0 No error.", "Done 15 0 No error.", "Done 7 0 No error.",
                                 "Done 9 0 No error."}));
    EXPECT_EQ(events.filter(QRegularExpression("^DirItem ")).size(), 3); // the listing's two and the size's
    EXPECT_EQ(events.filter(QRegularExpression("^Connected")).size(), 1);
    EXPECT_EQ(events.filter(QRegularExpression("^Disconnected")).size(), 1);
    EXPECT_FALSE(events.filter(QRegularExpression("^Progress ")).isEmpty());
    ASSERT_NE(objectThread, nullptr);
    // A different thread shows that the calls were marshalled into the object's apartment rather
    // than run on the worker.
    EXPECT_NE(objectThread, workerThread);
    // Every event, the sink's included, is delivered on the object's thread, never on the worker.
    for (QThread* thread : eventThreads)
        EXPECT_EQ(thread, objectThread);
}

} // namespace
