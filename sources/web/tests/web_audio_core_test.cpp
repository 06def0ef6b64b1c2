// The web object's core against the scripted FTP object: opening and its events, closing, and reading where
// the bytes have not arrived.
#include "shared/store/store_codes.h"
#include "sources/reader/tests/reader_blocks.h"
#include "sources/web/tests/web_download_fixture.h"
#include "sources/web/web_audio_core.h"
#include "sources/web/web_download_codes.h"

#include <QRegularExpression>

using namespace web_test;

namespace {

// Tests CWebAudioCore against a scripted FTP server by recording everything it reports through its
// hooks. Each posted event becomes one line of words: the dispatch id, the priority, then each
// argument as text. Each error becomes its code in hex followed by its text. Both lists sit behind
// one mutex because the hooks may be called off the test thread. SetUp connects, points the
// downloader at /rec and at a temporary download directory, and setDay then supplies the location
// and date that OpenAudio needs. TearDown destroys the core first, because members are destroyed
// in reverse order, so the mutex and lists the hooks use would otherwise be gone while the core
// still ran.
class WebAudioCoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed assertion here stops SetUp, so no test runs without a download directory.
        ASSERT_TRUE(m_parent.isValid());
        server = std::make_shared<ftp_test::FakeFtpServer>();
        WebAudioHooks hooks;
        // The lock is taken only after the words are built, so converting the arguments never
        // holds the mutex.
        hooks.postEvent = [this](DISPID dispid, const std::vector<Variant>& args, bool normalPriority) {
            QStringList words{QString::number(dispid),
                              normalPriority ? QStringLiteral("normal") : QStringLiteral("low")};
            for (const Variant& arg : args) {
                Variant text(arg);
                // An argument that cannot become a BSTR is written as "?", so the argument still
                // takes a word and the word positions the tests check do not shift.
                words << (SUCCEEDED(text.changeType(VT_BSTR)) ? text.bstrVal() : QStringLiteral("?"));
            }
            std::lock_guard lock(m_mutex);
            m_events << words.join(u' ');
        };
        hooks.recordError = [this](HRESULT code, const QString& text) {
            std::lock_guard lock(m_mutex);
            // A code is cast to unsigned and written in hex without a prefix, so E_FAIL gives
            // "80004005 " and then the text.
            m_errors << QStringLiteral("%1 %2").arg(std::uint32_t(code), 0, 16).arg(text);
        };
        hooks.path = [] { return QStringLiteral("ftp://host/rec"); };
        core = std::make_unique<CWebAudioCore>(hooks, ftp_test::makeFakeFtpFactory(server));
        CWebDownloader& web = core->Downloader();
        ASSERT_EQ(web.CreateFtpConnection(), S_OK);
        ASSERT_EQ(web.SetRemoteDirectory(QStringLiteral("/rec")), S_OK);
        web.SetDownloadDirectory(m_parent.path());
    }
    void TearDown() override { core.reset(); }
    void setDay()
    {
        // OpenAudio fails with WEB_E_NO_AUDIO unless both the location and the date are set, as
        // OpeningNeedsALocationAndADay shows.
        core->DownloadFiles().SetLocation(QStringLiteral("North Wing"));
        core->DownloadFiles().SetDate(46369.0);
    }
    QStringList takeEvents()
    {
        std::lock_guard lock(m_mutex);
        // Returns the events and empties the list, so each later check sees only events posted
        // after this call.
        return std::exchange(m_events, {});
    }
    QStringList errors()
    {
        std::lock_guard lock(m_mutex);
        // Errors are never cleared, so counts add up over the whole test; two failed opens give 2.
        return m_errors;
    }
    // The events of one dispatch id.
    static QStringList only(const QStringList& events, DISPID dispid)
    {
        // The space after the id keeps one id from matching a longer one: dispid 6 matches "6
        // normal ..." but not "60 ...".
        return events.filter(QRegularExpression(QStringLiteral("^%1 ").arg(dispid)));
    }

    std::shared_ptr<ftp_test::FakeFtpServer> server;
    std::unique_ptr<CWebAudioCore> core;

private:
    QTemporaryDir m_parent;
    std::mutex m_mutex;
    QStringList m_events, m_errors;
};

TEST_F(WebAudioCoreTest, OpeningNeedsALocationAndADay)
{
    const RemoteDay day(2, 2000);
    day.serve(*server);
    EXPECT_EQ(core->OpenAudio(), WEB_E_NO_AUDIO);
    core->DownloadFiles().SetLocation(QStringLiteral("North Wing"));
    EXPECT_EQ(core->OpenAudio(), WEB_E_NO_AUDIO);
    EXPECT_EQ(errors().size(), 2);
    // Neither failed open reaches the server; it is never asked for a listing.
    EXPECT_EQ(server->count(QStringLiteral("List")), 0);
    EXPECT_FALSE(core->IsAudioOpened());
    EXPECT_TRUE(takeEvents().isEmpty());
}

TEST_F(WebAudioCoreTest, OpeningListsOnceAndTellsTheAudioInOrder)
{
    const RemoteDay day(3, 2000);
    day.serve(*server);
    // The day never arrives whole, so the download thread does not list again on its own: transfers are held
    // after a first chunk smaller than a file (held alone, a file this small arrived whole in its first
    // chunk).
    server->setChunkBytes(4096);
    server->setHoldTransfers(true);
    setDay();
    ASSERT_EQ(core->OpenAudio(), S_OK);
    // Opening an audio that is already open succeeds without listing again, so the count stays 1.
    ASSERT_EQ(core->OpenAudio(), S_OK);
    EXPECT_EQ(server->count(QStringLiteral("List")), 1);
    EXPECT_EQ(core->Reader().GetFileCount(), 3);
    const QStringList events = takeEvents().filter(QRegularExpression(QStringLiteral("^[1-4] ")));
    ASSERT_EQ(events.size(), 4) << events.join(u'|').toStdString();
    EXPECT_TRUE(events[0].startsWith(QStringLiteral("1 normal ftp://host/rec North Wing ")))
        << events[0].toStdString();
    EXPECT_TRUE(events[0].contains(QStringLiteral("North Wing - "))) << events[0].toStdString();
    EXPECT_TRUE(events[1].startsWith(QStringLiteral("2 normal "))) << events[1].toStdString();
    // Three files of 2000 each give the 6000 that ends event 2 and follows the 0 in event 3.
    EXPECT_TRUE(events[1].endsWith(QStringLiteral(" 6000"))) << events[1].toStdString();
    EXPECT_TRUE(events[2].startsWith(QStringLiteral("3 normal 0 6000 "))) << events[2].toStdString();
    EXPECT_TRUE(events[3].startsWith(QStringLiteral("4 normal "))) << events[3].toStdString();
    EXPECT_TRUE(errors().isEmpty()) << errors().join(u'|').toStdString();
}

TEST_F(WebAudioCoreTest, ClosingTellsOnlyAnOpenedAudio)
{
    const RemoteDay day(2, 2000);
    day.serve(*server);
    // Transfers held after their first chunk: a thread that finished the day would list it once more
    // before the close.
    server->setChunkBytes(4096);
    server->setHoldTransfers(true);
    setDay();
    // Closing before any open returns false and posts no closed event.
    EXPECT_FALSE(core->CloseAudio());
    EXPECT_TRUE(only(takeEvents(), DISPID_AUDIOEVENTS_CLOSED).isEmpty());
    ASSERT_EQ(core->OpenAudio(), S_OK);
    EXPECT_TRUE(core->CloseAudio());
    EXPECT_EQ(only(takeEvents(), DISPID_AUDIOEVENTS_CLOSED).size(), 1);
    // Closing empties the reader's files and stops the download thread; a second close is again a
    // no-op.
    EXPECT_EQ(core->Reader().GetFileCount(), 0);
    EXPECT_FALSE(core->Downloader().IsDownloadThreadRunning());
    EXPECT_FALSE(core->CloseAudio());
    EXPECT_TRUE(takeEvents().isEmpty());
    // Opened again, the day is listed again.
    ASSERT_EQ(core->OpenAudio(), S_OK);
    // The reopen lists the day again, making two listings in total.
    EXPECT_EQ(server->count(QStringLiteral("List")), 2);
}

TEST_F(WebAudioCoreTest, MissingBytesAskForTheDownloadAndTellBuffering)
{
    const RemoteDay day(2, 10000);
    day.serve(*server);
    server->setChunkBytes(4096); // the header, not the buffer time after it
    server->setHoldTransfers(true);
    setDay();
    ASSERT_EQ(core->OpenAudio(), S_OK);
    // Discards the open's events, so only the read's status message is counted below.
    takeEvents();
    const reader_test::Block block =
        reader_test::readBlock([&](VYKAUDIODATA* data, WAVEFORMATEX** format, LONG* position) {
            return core->ReadBlock(data, format, position);
        });
    // With the bytes not yet in, the read returns 0 and no data instead of failing, and posts
    // exactly one "Buffering..." status.
    EXPECT_EQ(block.code, 0);
    EXPECT_TRUE(block.bytes.isEmpty());
    const QStringList status = only(takeEvents(), DISPID_AUDIOEVENTS_STATUSMESSAGE);
    ASSERT_EQ(status.size(), 1);
    EXPECT_EQ(status[0], QStringLiteral("6 normal 0 Buffering...  0"));
    EXPECT_TRUE(core->Downloader().IsDownloadThreadRunning());
}

// Opened and not monitored, a source whose download thread has ended starts none: the read fails rather than
// buffering for ever; monitored, it starts the thread again.
TEST_F(WebAudioCoreTest, AnEndedDownloadFailsTheReadUnlessMonitored)
{
    const RemoteDay day(2, 10000);
    day.serve(*server);
    server->setChunkBytes(4096);
    server->setHoldTransfers(true);
    setDay();
    ASSERT_EQ(core->OpenAudio(), S_OK);
    const auto read = [&] {
        return reader_test::readBlock([&](VYKAUDIODATA* data, WAVEFORMATEX** format, LONG* position) {
            return core->ReadBlock(data, format, position);
        });
    };
    // With the thread stopped and monitoring off, the read fails with E_FAIL and starts no thread.
    core->Downloader().StopDownloading();
    EXPECT_EQ(read().code, long(E_FAIL));
    EXPECT_FALSE(core->Downloader().IsDownloadThreadRunning());
    // With monitoring on, the same read restarts the stopped thread and buffers (code 0, no bytes)
    // instead of failing.
    core->SetMonitoring(true);
    core->Downloader().StopDownloading();
    const reader_test::Block block = read();
    EXPECT_EQ(block.code, 0);
    EXPECT_TRUE(block.bytes.isEmpty());
    EXPECT_TRUE(core->Downloader().IsDownloadThreadRunning());
}

} // namespace
