// The download thread against the scripted FTP object: the check of a running transfer, fetching a day, the
// re-listing and the pause, growth, and the failures the FTP object reports while the thread is in a call.
#include "platform/com/apartment.h"
#include "sources/web/tests/web_download_fixture.h"
#include "sources/web/web_download_codes.h"
#include "sources/web/web_ftp_event_sink.h"

#include <QFile>
#include <QRegularExpression>

#include <atomic>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

using namespace web_test;
using ftp_test::FakeFtpServer;

namespace {

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(WebTransferCheck, Table)
{
    const QString current = QStringLiteral("Gate_13-12-2026_01DD6E2A3C5B8000.tmp");
    const QString same = QStringLiteral("Gate_13-12-2026_01DD6E2A3C5B8000.wav");
    const QString other = QStringLiteral("Gate_13-12-2026_01DD6E2A3C5C0000.wav");
    struct Case {
        const char* name;
        bool resume;
        QString next;
        DWORD from;
        QString fromRangeStart; // asked only when next is empty
        TransferVerdict expected;
        bool asked;
    };
    const LONG reported = 50000;
    const DWORD threshold = 10000;
    const Case cases[] = {
        {"at the reported byte", true, same, 50000, {}, TransferVerdict::GoOn, false},
        {"within the threshold", true, same, 60000, {}, TransferVerdict::GoOn, false},
        {"beyond the threshold", true, same, 60001, {}, TransferVerdict::Abort, false},
        {"behind the transfer", true, same, 49999, {}, TransferVerdict::Abort, false},
        {"beyond it without resume", false, same, 90000, {}, TransferVerdict::GoOn, false},
        {"another file", true, other, 0, {}, TransferVerdict::Abort, false},
        {"another file without resume", false, other, 0, {}, TransferVerdict::Abort, false},
        {"nothing at the position, something in the range", true, {}, 0, other, TransferVerdict::GoOn, true},
        {"nothing missing at all", true, {}, 0, {}, TransferVerdict::Abort, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool asked = false;
        const auto fromRangeStart = [&] {
            asked = true;
            return c.fromRangeStart;
        };
        EXPECT_EQ(WebPieceChoice::JudgeRunningTransfer(current, reported, threshold, c.resume, c.next, c.from,
                                                       fromRangeStart),
                  c.expected);
        EXPECT_EQ(asked, c.asked);
    }
}

using WebDownloadThread = WebDownloadTest;

// Opening fetches the headers and then the range; with everything present the thread lists once more and,
// finding nothing new, disconnects and pauses. The files are the server's bytes.
TEST_F(WebDownloadThread, FetchesTheDayThenListsOnceAndPauses)
{
    const RemoteDay day(3, 4000);
    day.serve(*server);
    server->setChunkBytes(8000);
    ASSERT_EQ(owner->OpenAudio(), S_OK);
    ASSERT_TRUE(waitUntil([&] { return allArrived(day); }));
    ASSERT_TRUE(waitUntil([&] { return server->count(QStringLiteral("Disconnect")) == 1; }));
    EXPECT_EQ(server->count(QStringLiteral("List ")), 2); // the opening's and one re-listing
    EXPECT_TRUE(downloader->IsDownloadThreadRunning());   // paused, not ended
    EXPECT_FALSE(server->connected());
    for (int i = 0; i < day.files.size(); ++i) {
        const CVelmAudio* file = owner->files.GetAt(i);
        EXPECT_EQ(file->GetName(), day.name(i)); // complete: ".wav"
        EXPECT_TRUE(readFile(file->GetPath()) == day.bytes[i]) << i;
    }
    const QStringList available = owner->eventsNow().filter(QRegularExpression("^5 low "));
    EXPECT_FALSE(available.isEmpty());
    // Woken with nothing to fetch, it pauses again at once.
    server->clearCalls();
    owner->opened = false;
    ASSERT_EQ(downloader->StartDownloadThread(), S_OK);
    ASSERT_TRUE(waitUntil([&] { return server->count(QStringLiteral("Disconnect")) == 1; }));
    EXPECT_EQ(server->count(QStringLiteral("List ")), 0);
}

// A refresh asked for while a woken thread finds nothing to fetch and is about to pause again (here: as it
// reads the state to choose a piece) is served: the request set the run event before the pause cleared it.
TEST_F(WebDownloadThread, ARefreshAskedForAsTheThreadPausesIsServed)
{
    const RemoteDay day(2, 2000);
    day.serve(*server);
    ASSERT_EQ(owner->OpenAudio(), S_OK);
    ASSERT_TRUE(waitUntil([&] { return server->count(QStringLiteral("Disconnect")) == 1; }));
    server->clearCalls();
    owner->onReadState = [this, asked = std::make_shared<std::atomic<bool>>(false)] {
        if (!asked->exchange(true)) downloader->RequestRefresh();
    };
    owner->monitoring = true;
    ASSERT_EQ(downloader->StartDownloadThread(), S_OK);
    EXPECT_TRUE(waitUntil([&] { return server->count(QStringLiteral("List ")) == 1; }))
        << server->calls().join(u'|').toStdString();
    // Then, the listing bringing nothing new, it pauses.
    EXPECT_TRUE(waitUntil([&] { return server->count(QStringLiteral("Disconnect")) == 1; }));
}

// A re-listing that finds the remote files grown tells the clients the new length, range and breaks, in that
// order, and fetches the new bytes.
TEST_F(WebDownloadThread, GrowthIsAnnouncedInOrder)
{
    RemoteDay day(2, 4000, true);
    day.serve(*server);
    owner->monitoring = true;
    ASSERT_EQ(owner->OpenAudio(), S_OK);
    ASSERT_TRUE(waitUntil([&] { return server->count(QStringLiteral("Disconnect")) == 1; }));
    const LONG before = owner->files.GetTotalLength();
    owner->takeEvents();

    // The last file grows by two seconds (its header still says nothing of its data size).
    store_fixture::StoreFile longer = day.files[1];
    longer.durationMs = 6000;
    day.bytes[1] = store_fixture::storeFileBytes(longer);
    day.serve(*server);
    ASSERT_EQ(downloader->RefreshListing(), S_OK);
    EXPECT_GT(owner->files.GetTotalLength(), before);
    QStringList events = owner->takeEvents();
    ASSERT_GE(events.size(), 3);
    EXPECT_TRUE(events[0].startsWith(QStringLiteral("2 normal ")));
    EXPECT_TRUE(events[0].endsWith(QString::number(owner->files.GetTotalLength())));
    EXPECT_TRUE(events[1].startsWith(QStringLiteral("3 normal 0 ")));
    EXPECT_TRUE(events[2].startsWith(QStringLiteral("4 normal ")));

    // Woken, the thread fetches what the listing added.
    ASSERT_EQ(downloader->StartDownloadThread(), S_OK);
    ASSERT_TRUE(waitUntil([&] { return allArrived(day); }));
    EXPECT_TRUE(readFile(owner->files.GetAt(1)->GetPath()) == day.bytes[1]);
}

// A seek into a file other than the one being fetched ends that transfer on the next busy pass.
TEST_F(WebDownloadThread, SeekToAnotherFileAbortsTheTransfer)
{
    const RemoteDay day(2, 60000);
    day.serve(*server);
    server->setHoldTransfers(true); // each transfer delivers its first chunk, then waits
    server->setChunkBytes(100000);
    ASSERT_EQ(owner->OpenAudio(), S_OK);
    ASSERT_TRUE(waitUntil([&] { return server->busy(); }));
    EXPECT_TRUE(WebPieceChoice::SameStoreFile(downloader->GetCurrentDownload(), day.name(0)));
    server->clearCalls();
    owner->setPosition(owner->files.GetAt(1)->GetStartOffset() + 30000);
    downloader->RequestCheck();
    // The transfer goes; the second file's header comes first, then the stretch at the read position, each
    // stopping at the listed size.
    const QString second = QStringLiteral("/rec/") + day.name(1);
    const qsizetype listed = day.bytes[1].size();
    const QString atPosition =
        QStringLiteral("Segment %1 %2 %3").arg(44 + 30 * 16000).arg(listed).arg(second);
    ASSERT_TRUE(waitUntil([&] { return !server->calls().filter(atPosition).isEmpty(); }))
        << server->calls().join(u'|').toStdString();
    const QStringList calls = server->calls();
    ASSERT_GE(calls.size(), 2);
    EXPECT_EQ(calls[0], QStringLiteral("Abort"));
    EXPECT_TRUE(calls[1].startsWith(QStringLiteral("Segment 0 %1 %2").arg(listed).arg(second)))
        << calls[1].toStdString();
}

// Before the audio opens, the file of the requested time comes first: taken up again at the byte it lacks,
// not fetched from its start once more (the first check of such a transfer aborted it).
TEST_F(WebDownloadThread, TheRequestedFileIsTakenUpWhereItStopped)
{
    const RemoteDay day(2, 60000);
    day.serve(*server);
    server->setHoldTransfers(true); // each transfer delivers its first chunk, then waits
    server->setChunkBytes(100000);
    {
        std::scoped_lock locks(downloader->ObjectMutex(), downloader->ListingMutex());
        ASSERT_EQ(downloader->ListRemoteAudio(), S_OK);
        ASSERT_EQ(downloader->ParseDirectoryListing(), S_OK);
    }
    downloader->SetRequestedTime(day.day() + (10 * 60 + 1.5) / 1440.0); // 10:01:30, in the second file
    const QString second = QStringLiteral("/rec/") + day.name(1);
    const auto firstSegment = [&] {
        const QStringList segments = server->calls().filter(QRegularExpression("^Segment "));
        return segments.isEmpty() ? QString() : segments.first();
    };
    ASSERT_EQ(downloader->StartDownloadThread(), S_OK);
    ASSERT_TRUE(waitUntil([&] { return server->busy(); }));
    EXPECT_TRUE(
        firstSegment().startsWith(QStringLiteral("Segment 0 %1 %2").arg(day.bytes[1].size()).arg(second)))
        << server->calls().join(u'|').toStdString();
    downloader->StopDownloadThread();
    DWORD present = 0;
    {
        std::lock_guard set(owner->files.GetMutex());
        present = owner->files.GetAt(1)->GetPresentEnd();
    }
    ASSERT_GT(present, 0u);
    server->clearCalls();
    ASSERT_EQ(downloader->StartDownloadThread(), S_OK);
    ASSERT_TRUE(waitUntil([&] { return !firstSegment().isEmpty(); }));
    EXPECT_TRUE(firstSegment().startsWith(
        QStringLiteral("Segment %1 %2 %3").arg(present).arg(day.bytes[1].size()).arg(second)))
        << server->calls().join(u'|').toStdString();
    EXPECT_EQ(server->count(QStringLiteral("Abort")), 0) << server->calls().join(u'|').toStdString();
}

// A transfer whose file has arrived whole, its server's reply not yet read, is left to end: the next file is
// no reason to abort it (an abort cost a whole-day download 2 s each time).
TEST_F(WebDownloadThread, ATransferWhoseFileHasArrivedIsNotAborted)
{
    const RemoteDay day(2, 60000);
    day.serve(*server);
    server->setHoldTransfers(true); // the first chunk is the whole file; then the transfer stays busy
    server->setChunkBytes(4 * 1024 * 1024);
    ASSERT_EQ(owner->OpenAudio(), S_OK);
    const auto arrived = [&] {
        std::lock_guard set(owner->files.GetMutex());
        const CVelmAudio* first = owner->files.GetAt(0);
        return first->GetPresentEnd() >= first->GetSize();
    };
    ASSERT_TRUE(waitUntil(arrived)) << server->calls().join(u'|').toStdString();
    ASSERT_TRUE(server->busy());
    downloader->RequestCheck();
    EXPECT_FALSE(waitUntil([&] { return server->count(QStringLiteral("Abort")) > 0; }, 1000))
        << server->calls().join(u'|').toStdString();
}

// Bytes that arrive while the check of the running transfer looks at it (their Progress between its look at
// the byte last reported and its look at the next missing piece) are no reason to abort the transfer that
// brings them: on a fast server every check met such bytes, and aborted.
TEST_F(WebDownloadThread, BytesArrivingDuringTheCheckDoNotAbortTheirTransfer)
{
    const RemoteDay day(1, 60000);
    day.serve(*server);
    server->setHoldTransfers(true); // the first chunk, then the transfer waits
    server->setChunkBytes(100000);
    ASSERT_EQ(owner->OpenAudio(), S_OK);
    QString local;
    const auto present = [&] {
        std::lock_guard set(owner->files.GetMutex());
        local = owner->files.GetAt(0)->GetPath();
        return owner->files.GetAt(0)->GetPresentEnd();
    };
    ASSERT_TRUE(waitUntil([&] { return present() >= 100000; }));
    ComPtr<WebFtpEventSink> sink;
    ASSERT_EQ(WebFtpEventSink::create(sink, downloader.get()), S_OK);
    std::atomic<bool> armed{true}, arrived{false};
    owner->onReadState = [&] {
        if (!armed.exchange(false)) return;
        QFile file(local);
        if (!file.open(QIODevice::ReadWrite) || !file.seek(100000) ||
            file.write(day.bytes[0].mid(100000, 20000)) != 20000)
            return;
        file.close();
        sink->Progress(local, 100000, 120000);
        arrived = true;
    };
    downloader->RequestCheck();
    EXPECT_TRUE(waitUntil([&] { return arrived.load(); }));
    EXPECT_FALSE(waitUntil([&] { return server->count(QStringLiteral("Abort")) > 0; }, 1000))
        << server->calls().join(u'|').toStdString();
    downloader->StopDownloadThread();
    owner->onReadState = nullptr;
    sink->Detach();
}

// The server closes the connection after a file has arrived, before the next is fetched (its idle time, or
// the pass after a fetch that ended well no longer asks the FTP object how it stands): the next fetch waits
// for a new logon, and nothing is recorded as a failure (a fetch over the dropped connection was refused and
// recorded, and the thread rested before trying again).
TEST_F(WebDownloadThread, AConnectionDroppedBetweenFilesIsLoggedOnAgainWithoutAFailure)
{
    const RemoteDay day(3, 4000);
    day.serve(*server);
    const auto dropped = std::make_shared<std::atomic<bool>>(false);
    // As the thread chooses the piece after the first transfer's end.
    owner->onReadState = [this, dropped] {
        if (!server->busy() && server->count(QStringLiteral("Segment ")) == 1 && !dropped->exchange(true))
            server->dropConnection();
    };
    ASSERT_EQ(owner->OpenAudio(), S_OK);
    ASSERT_TRUE(waitUntil([&] { return allArrived(day); })) << server->calls().join(u'|').toStdString();
    ASSERT_TRUE(dropped->load());
    EXPECT_TRUE(owner->errorsNow().isEmpty()) << owner->errorsNow().join(u'|').toStdString();
    // Between the first fetch and the second: a logon.
    const QStringList calls = server->calls();
    const qsizetype first = calls.indexOf(QRegularExpression("Segment .*"));
    const qsizetype second = calls.indexOf(QRegularExpression("Segment .*"), first + 1);
    ASSERT_GT(second, first);
    EXPECT_TRUE(calls.mid(first, second - first).contains(QStringLiteral("Connect")))
        << calls.join(u'|').toStdString();
}

// Each next file's fetch starts from the Done of the one before, on the FTP object's thread: the day comes
// whole while the download thread is held up from its look at its first fetch on (it was woken for every
// file and started the next fetch itself, and a thread waiting for a core held the download up each time).
TEST_F(WebDownloadThread, TheNextFilesComeWhileTheDownloadThreadIsHeld)
{
    const RemoteDay day(4, 4000);
    day.serve(*server);
    struct Hold {
        std::mutex mutex;
        std::optional<std::thread::id> downloadThread; // the first to choose a piece
        std::atomic<bool> held{false}, released{false};
    };
    const auto hold = std::make_shared<Hold>();
    const auto test = std::this_thread::get_id();
    owner->onReadState = [hold, test] {
        const auto self = std::this_thread::get_id();
        if (self == test || platform::Apartment::current() == platform::Apartment::host()) return;
        {
            std::lock_guard lock(hold->mutex);
            if (!hold->downloadThread) { // its choice of the first piece
                hold->downloadThread = self;
                return;
            }
            if (*hold->downloadThread != self) return;
        }
        hold->held = true;
        waitUntil([&] { return hold->released.load(); });
    };
    ASSERT_EQ(owner->OpenAudio(), S_OK);
    const bool arrived = waitUntil([&] { return allArrived(day); });
    const bool held = waitUntil([&] { return hold->held.load(); });
    hold->released = true;
    ASSERT_TRUE(arrived) << server->calls().join(u'|').toStdString();
    EXPECT_TRUE(held);
    EXPECT_EQ(server->count(QStringLiteral("Segment ")), day.files.size())
        << server->calls().join(u'|').toStdString();
    for (int i = 0; i < day.files.size(); ++i)
        EXPECT_TRUE(readFile(owner->files.GetAt(i)->GetPath()) == day.bytes[i]) << i;
    EXPECT_TRUE(owner->errorsNow().isEmpty()) << owner->errorsNow().join(u'|').toStdString();
}

// The refused connection and the failed local write reach the download thread while it waits in a call for
// the FTP object's thread: the handler only tells the thread to stop, so nothing deadlocks; the clients hear
// the status message with the FTP object's words (which server, which file and whose disk), and the refusal
// is recorded. A local write that failed ends the next read with that failure (fetching again cannot help);
// the read after it starts anew.
TEST_F(WebDownloadThread, DoneFailuresDuringACallStopTheThread)
{
    struct Case {
        const char* name;
        SHORT code;
        const char* ftpText;
        const char* text;
        bool recorded;
        HRESULT nextRead;
    };
    const Case cases[] = {
        {"connection refused", 10061,
         "The requested connection has been refused by the remote host.  Server: 127.0.0.1:2121.",
         "Download failed.  (e016274d)  The requested connection has been refused by the remote host.  "
         "Server: "
         "127.0.0.1:2121.",
         true, S_OK},
        {"local write failed", 20614,
         "Unable to write data to disk.  This computer's disk is full: /tmp/d/x.wav could not be written.",
         "Download failed.  (e0165086)  Unable to write data to disk.  This computer's disk is full: "
         "/tmp/d/x.wav "
         "could not be written.",
         false, WEB_E_COULD_NOT_WRITE},
    };
    const RemoteDay day(1, 4000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        renew();
        day.serve(*server);
        server->failNextTransferInCall(c.code, QString::fromLatin1(c.ftpText));
        auto stopped = std::async(std::launch::async, [&] {
            owner->OpenAudio(); // the header never comes: the thread stops
            return waitUntil([&] { return !downloader->IsDownloadThreadRunning(); });
        });
        ASSERT_EQ(stopped.wait_for(std::chrono::milliseconds(kBoundMs)), std::future_status::ready)
            << "the download thread did not end";
        EXPECT_TRUE(stopped.get());
        const QStringList status = owner->eventsNow().filter(QRegularExpression("^6 "));
        EXPECT_EQ(status, QStringList{QStringLiteral("6 normal 2 %1 FTP.HLP 131312").arg(c.text)});
        const QStringList recorded = owner->errorsNow().filter(QString::fromLatin1(c.text));
        EXPECT_EQ(recorded.size(), c.recorded ? 1 : 0);
        auto joined = std::async(std::launch::async, [&] { downloader->StopDownloadThread(); });
        EXPECT_EQ(joined.wait_for(std::chrono::milliseconds(kBoundMs)), std::future_status::ready);
        owner->errors.clear();
        EXPECT_EQ(downloader->EnsureDownloading(), c.nextRead);
        if (FAILED(c.nextRead)) {
            EXPECT_EQ(owner->errorsNow().filter(QString::fromLatin1(c.text)).size(), 1)
                << owner->errorsNow().join(u'|').toStdString();
        }
        downloader->StopDownloadThread();
        // Started again, it downloads.
        owner->errors.clear();
        ASSERT_EQ(owner->OpenAudio(), S_OK);
    }
}

// A source made and opened on a single-threaded apartment that runs no loop of its own (a busy UI thread):
// the FTP object lives on the host apartment, so its events arrive there and the header comes while the
// opening waits.
TEST(WebDownloadApartment, ObjectsLiveOnTheHostApartment)
{
    const RemoteDay day(2, 4000);
    auto server = std::make_shared<FakeFtpServer>();
    day.serve(*server);
    QTemporaryDir parent;
    HRESULT created = E_FAIL, opened = E_FAIL;
    QThread* madeOn = nullptr;
    QSet<QThread*> eventThreads;
    bool arrived = false;
    std::thread sta([&] {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        madeOn = QThread::currentThread();
        {
            FakeWebOwner owner;
            CWebDownloader downloader(owner, ftp_test::makeFakeFtpFactory(server));
            owner.downloader = &downloader;
            created = downloader.CreateFtpConnection();
            if (SUCCEEDED(created)) {
                downloader.SetRemoteDirectory(QStringLiteral("/rec"));
                downloader.SetDownloadDirectory(parent.path());
                owner.files.SetLocation(day.location);
                owner.files.SetDate(day.day());
                opened = owner.OpenAudio();
                arrived =
                    waitUntil([&] { return owner.files.IsRangePresent(0, owner.files.GetTotalLength()); });
                downloader.Teardown();
                std::lock_guard lock(owner.mutex);
                eventThreads = owner.eventThreads;
            }
        }
        CoUninitialize();
    });
    sta.join();
    EXPECT_EQ(created, S_OK);
    EXPECT_EQ(opened, S_OK);
    EXPECT_TRUE(arrived);
    ASSERT_FALSE(eventThreads.isEmpty());
    EXPECT_FALSE(eventThreads.contains(madeOn));
    EXPECT_EQ(eventThreads, QSet<QThread*>{platform::Apartment::host()->thread()});
}

// Starts and stops while a transfer runs leave no thread behind.
TEST_F(WebDownloadThread, StartsAndStopsMidTransfer)
{
    const RemoteDay day(1, 4000);
    day.serve(*server);
    server->setHoldTransfers(true);
    server->setChunkBytes(1000);
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(downloader->StartDownloadThread(), S_OK);
        if (i % 10 == 0) {
            ASSERT_TRUE(waitUntil([&] { return server->busy(); }));
        }
        downloader->StopDownloadThread();
        ASSERT_FALSE(downloader->IsDownloadThreadRunning());
    }
    EXPECT_TRUE(waitUntil([&] { return !server->busy(); }));
}

} // namespace
