// Leaving a day that is still downloading ends its transfer at once, on a server that answers ABOR at once
// (pyftpdlib) and on one that answers it only when the file is sent (vsftpd with a rate limit).
#include "sources/web/tests/web_day_server_fixture.h"
#include "testing/test_bounds.h"

#include <QElapsedTimer>

using namespace store_fixture;
using namespace web_day;

namespace {

// Room for a loaded machine: the transfers run for minutes at the servers' paces, and vsftpd answers ABOR
// only once the file is sent, so a leave that waited for either would take far longer.
constexpr qint64 kLeaveBoundMs = test_bounds::kGenerousMs;

class WebDayLeave : public WebDayTest {
protected:
    // Three minutes of PCM in one file (2.9 MB): at the servers' pace it downloads for over two minutes.
    void writeLongDay()
    {
        StoreFile file;
        file.location = kLocation;
        file.start = fileTime(2026, 12, 13, 10);
        file.format = StoreFormat::pcm(1, 8000, 16);
        file.durationMs = 180000;
        put(file);
    }
    static bool transferRuns(COpenFromWeb* web)
    {
        VARIANT_BOOL busy = 0;
        web->Core().Downloader().CallFtp([&](IFTPHighLevel* ftp) { return ftp->IsFtpBusy(&busy); });
        return busy != 0;
    }
};

TEST_F(WebDayLeave, ReleaseWhileDownloadingEndsAtOnce)
{
    VYK_REQUIRE_PYFTPD();
    VYK_REQUIRE_VSFTPD();
    writeLongDay();
    ServerSetup pyftpd, vsftpd;
    pyftpd.name = "pyftpdlib at 20000 B/s";
    pyftpd.throttle = 20000;
    vsftpd.name = "vsftpd at 20000 B/s";
    vsftpd.vsftpd = true;
    vsftpd.throttle = 20000;
    for (const ServerSetup& setup : {pyftpd, vsftpd}) {
        SCOPED_TRACE(setup.name);
        ASSERT_TRUE(startServer(setup));
        // As the player panel leaves a day (UnloadAudio, then its last reference), and the last Release
        // alone.
        for (const bool unload : {true, false}) {
            SCOPED_TRACE(unload ? "UnloadAudio and Release" : "Release");
            ComPtr<COpenFromWeb> web = makeWeb();
            ASSERT_TRUE(web);
            ASSERT_EQ(web->OpenAudio(), S_OK);
            QDeadlineTimer deadline(10000);
            while (!transferRuns(web.get()) && !deadline.hasExpired())
                QThread::msleep(5);
            ASSERT_TRUE(transferRuns(web.get()));
            SHORT all = 0;
            ASSERT_EQ(web->get_RangeAvailable(&all), S_OK);
            ASSERT_FALSE(all) << "the day arrived whole before it was left";
            QElapsedTimer clock;
            clock.start();
            if (unload) {
                EXPECT_EQ(web->UnloadAudio(), S_OK);
            }
            web.reset();
            EXPECT_LT(clock.elapsed(), kLeaveBoundMs);
        }
    }
}

// A seek into another file makes the download thread abort its transfer; vsftpd answers ABOR only when the
// file is sent, so the thread waits in the abort. Leaving then ends that wait at once.
TEST_F(WebDayLeave, ReleaseWhileAnAbortAwaitsTheServerEndsAtOnce)
{
    VYK_REQUIRE_VSFTPD();
    writeLongDay();
    StoreFile later;
    later.location = kLocation;
    later.start = fileTime(2026, 12, 13, 11);
    later.format = StoreFormat::pcm(1, 8000, 16);
    later.durationMs = 60000;
    put(later);
    ServerSetup vsftpd;
    vsftpd.name = "vsftpd at 20000 B/s";
    vsftpd.vsftpd = true;
    vsftpd.throttle = 20000;
    ASSERT_TRUE(startServer(vsftpd));
    ComPtr<COpenFromWeb> web = makeWeb();
    ASSERT_TRUE(web);
    ASSERT_EQ(web->OpenAudio(), S_OK);
    QDeadlineTimer deadline(10000);
    while (!transferRuns(web.get()) && !deadline.hasExpired())
        QThread::msleep(5);
    ASSERT_TRUE(transferRuns(web.get()));
    ComPtr<IVYKProvideAudio> provider;
    ASSERT_EQ(web->QueryInterface(IID_IVYKProvideAudio, provider.putVoid()), S_OK);
    LONG start = 0;
    ASSERT_EQ(web->get_RangeStartPosition(&start), S_OK);
    const auto ftpState = [&] {
        LONG state = 0;
        web->Core().Downloader().CallFtpFull([&](IFTP* ftp) { return ftp->get_State(&state); });
        return state;
    };
    // Into the file an hour later, and back, until an abort is seen under way (one the server answers
    // before it is seen is over, and the next seek starts another).
    bool aborting = false;
    for (int i = 0; i < 6 && !aborting; ++i) {
        provider->Seek(start + (i % 2 == 0 ? 3600000 : 0) + 30000);
        const QDeadlineTimer wait(3000);
        while (!(aborting = ftpState() == StateAborting) && !wait.hasExpired())
            QThread::msleep(2);
    }
    ASSERT_TRUE(aborting);
    QElapsedTimer clock;
    clock.start();
    provider.reset();
    web.reset();
    EXPECT_LT(clock.elapsed(), kLeaveBoundMs);
}

} // namespace
