// What a web source leaves under its download directory: nothing once it is released, whether it followed its
// audio or not, and nothing of a process killed while it held a folder once a later source starts.
#include "sources/web/tests/web_day_server_fixture.h"
#include "sources/web/web_download_folder.h"
#include "testing/spawned_process.h"

using namespace store_fixture;
using namespace web_day;

namespace {

class WebDayFolders : public WebDayTest {
protected:
    void SetUp() override
    {
        WebDayTest::SetUp();
        for (int i = 0; i < 3; ++i) {
            StoreFile file;
            file.location = kLocation;
            file.start = addMilliseconds(fileTime(2026, 12, 13, 10), i * 2000);
            file.durationMs = 2000;
            put(file);
        }
    }
    // Everything under the download directory and its folders, comma-separated.
    std::string leftUnderDownloads() const
    {
        QStringList left;
        const QDir top(downloads());
        for (const QFileInfo& entry :
             top.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
            left << entry.fileName();
            if (entry.isDir() && !entry.isSymLink())
                for (const QString& inner :
                     QDir(entry.filePath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
                    left << entry.fileName() + u'/' + inner;
        }
        return left.join(QStringLiteral(", ")).toStdString();
    }
};

// Read whole, then released: its folder of full copies goes with it, and so does a clone's shared one.
TEST_F(WebDayFolders, AReleasedSourceLeavesNothingWhetherItFollowedItsAudioOrNot)
{
    VYK_REQUIRE_PYFTPD();
    ASSERT_TRUE(startServer(ServerSetup{}));
    for (const bool monitoring : {false, true}) {
        SCOPED_TRACE(monitoring ? "following its audio" : "not following it");
        ComPtr<COpenFromWeb> web = makeWeb();
        ASSERT_TRUE(web);
        if (monitoring) {
            ASSERT_EQ(web->put_Monitoring(1), S_OK);
        }
        ASSERT_EQ(web->OpenAudio(), S_OK);
        EXPECT_FALSE(readDay(static_cast<IVYKAudioInfo*>(web.get())).pcm.isEmpty());
        ASSERT_TRUE(rangeArrives(web.get()));
        ComPtr<IVYKAudioInfo> clone;
        ASSERT_EQ(web->CreateInstance(nullptr, IID_IVYKAudioInfo, clone.putVoid()), S_OK);
        EXPECT_FALSE(leftUnderDownloads().empty());
        web.reset();
        WebDownloadFolder::finishEnds(); // a folder ends on a thread of its own
        EXPECT_FALSE(leftUnderDownloads().empty()) << "the clone still reads from it";
        EXPECT_FALSE(readDay(clone.get()).pcm.isEmpty());
        clone.reset();
        WebDownloadFolder::finishEnds(); // a folder ends on a thread of its own
        EXPECT_EQ(leftUnderDownloads(), "");
    }
}

// A process killed with its folder full (kill -9): the next source's start removes that folder; its own goes
// when it is released.
TEST_F(WebDayFolders, TheFolderOfAKilledProcessGoesWithTheNextStart)
{
    VYK_REQUIRE_PYFTPD();
    ASSERT_TRUE(startServer(ServerSetup{}));
    SpawnedProcess holder(QStringLiteral(VYK_WEB_HOLDER_PATH),
                          {ftpPath(), kLocation, QString::number(kDay), downloads()});
    ASSERT_TRUE(holder.started());
    const std::string ready = holder.readLine(kReadBoundMs);
    ASSERT_EQ(ready.rfind("READY ", 0), 0u) << ready << holder.errors().toStdString();
    const QString held = QString::fromStdString(ready.substr(6));
    holder.kill(SIGKILL);
    holder.finish(10000);
    ASSERT_TRUE(QFileInfo(held).isDir());
    ASSERT_FALSE(QDir(held).isEmpty());

    ComPtr<COpenFromWeb> web = makeWeb();
    ASSERT_TRUE(web);
    ASSERT_EQ(web->OpenAudio(), S_OK);
    EXPECT_FALSE(QFileInfo::exists(held));
    EXPECT_EQ(QDir(downloads()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 1);
    web.reset();
    WebDownloadFolder::finishEnds(); // a folder ends on a thread of its own
    EXPECT_EQ(leftUnderDownloads(), "");
}

} // namespace
