// The downloader with the real FTP object against pyftpdlib on 127.0.0.1, throttled so that a day takes
// seconds: a day of PCM, IMA ADPCM and MPEG files with a boundary and a gap arrives as the server has it, and
// starts and stops in the middle of transfers leave no thread behind.
#include "sources/web/tests/web_download_fixture.h"
#include "testing/component_registry.h"
#include "testing/pyftpd_server.h"
#include "testing/temp_registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace web_test;
using store_fixture::StoreFormat;

namespace {

int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

class WebDownloadReal : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid() && m_parent.isValid());
        ASSERT_TRUE(QDir(m_root.path()).mkpath(QStringLiteral("rec")));
        ASSERT_TRUE(m_library.load(QStringLiteral(VYK_FTP_LIBRARY)));
        ASSERT_EQ(m_library.call("DllRegisterServer"), S_OK);
    }
    void TearDown() override
    {
        if (downloader) downloader->Teardown(false);
        downloader.reset();
        owner.reset();
        server.reset();
    }
    // A day of three formats: two files back to back, then one after a gap of ten seconds.
    void writeDay()
    {
        const struct {
            StoreFormat format;
            int second;
        } parts[] = {{StoreFormat::pcm(1, 8000, 16), 0},
                     {StoreFormat::imaAdpcm(1, 8000), 20},
                     {StoreFormat::mp3(1), 50}};
        for (const auto& part : parts) {
            store_fixture::StoreFile file;
            file.location = QStringLiteral("North Wing");
            file.start = store_fixture::fileTime(2026, 12, 13, 10, 0, part.second);
            file.format = part.format;
            file.durationMs = 20000;
            const QString path = store_fixture::writeStoreFile(m_root.filePath(QStringLiteral("rec")), file);
            ASSERT_FALSE(path.isEmpty());
            QFile written(path);
            ASSERT_TRUE(written.open(QIODevice::ReadOnly));
            remote[QFileInfo(path).fileName()] = written.readAll();
        }
    }
    void start(int throttle)
    {
        ftp_test::PyFtpdOptions options;
        options.root = m_root.path();
        options.users = {QStringLiteral("anna:pw")};
        options.listWildcards = true;
        options.restInAscii = true;
        options.throttleBytesPerSecond = throttle;
        server = std::make_unique<ftp_test::PyFtpdServer>(options);
        ASSERT_NE(server->port(), 0) << server->error().toStdString();
        owner = std::make_unique<FakeWebOwner>();
        downloader = std::make_unique<CWebDownloader>(*owner);
        owner->downloader = downloader.get();
        ASSERT_EQ(downloader->CreateFtpConnection(), S_OK);
        const SHORT port = SHORT(server->port());
        ASSERT_EQ(downloader->CallFtpFull([&](IFTP* ftp) {
            RETURN_IF_FAILED(ftp->put_Host(QStringLiteral("anna:pw@127.0.0.1")));
            return ftp->put_Port(port);
        }),
                  S_OK);
        ASSERT_EQ(downloader->SetRemoteDirectory(QStringLiteral("/rec")), S_OK);
        downloader->SetDownloadDirectory(m_parent.path());
        owner->files.SetLocation(QStringLiteral("North Wing"));
        owner->files.SetDate(46369.0);
    }

    std::unique_ptr<ftp_test::PyFtpdServer> server;
    std::unique_ptr<FakeWebOwner> owner;
    std::unique_ptr<CWebDownloader> downloader;
    QMap<QString, QByteArray> remote;

private:
    TempRegistry m_registry;
    LoadedComponentLibrary m_library;
    QTemporaryDir m_root, m_parent;
};

TEST_F(WebDownloadReal, ADayArrivesAsTheServerHasIt)
{
    VYK_REQUIRE_PYFTPD();
    writeDay();
    start(400000);
    ASSERT_EQ(owner->OpenAudio(), S_OK);
    ASSERT_EQ(owner->files.GetCount(), 3);
    ASSERT_TRUE(
        waitUntil([&] { return owner->files.IsRangePresent(0, owner->files.GetTotalLength()); }, 60000));
    for (int i = 0; i < owner->files.GetCount(); ++i) {
        const CVelmAudio* file = owner->files.GetAt(i);
        ASSERT_TRUE(remote.contains(file->GetName())) << file->GetName().toStdString();
        QFile local(file->GetPath());
        ASSERT_TRUE(local.open(QIODevice::ReadOnly));
        EXPECT_TRUE(local.readAll() == remote.value(file->GetName())) << i;
    }
    // The timeline is the one the same files give read from disk.
    CArrayVelmAudio fromDisk;
    fromDisk.SetLocation(owner->files.GetLocation());
    fromDisk.SetDate(46369.0);
    for (int i = 0; i < owner->files.GetCount(); ++i)
        ASSERT_EQ(fromDisk.AddFile(owner->files.GetAt(i)->GetPath(), owner->files.GetAt(i)->GetSize()), 0);
    owner->files.RebuildBreaks();
    fromDisk.RebuildBreaks();
    EXPECT_EQ(owner->files.GetTotalLength(), fromDisk.GetTotalLength());
    EXPECT_EQ(owner->files.GetBreakList(), fromDisk.GetBreakList());
    EXPECT_TRUE(owner->errorsNow().isEmpty()) << owner->errorsNow().join(u'|').toStdString();
}

TEST_F(WebDownloadReal, StartsAndStopsMidTransferLeaveNoThread)
{
    VYK_REQUIRE_PYFTPD();
    writeDay();
    start(20000); // a file takes seconds: every stop meets a transfer
    owner->monitoring = true;
    ASSERT_EQ(owner->OpenAudio(), S_OK);
    downloader->StopDownloadThread();
    const int threads = threadCount();
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(downloader->StartDownloadThread(), S_OK);
        if (i % 20 == 0) {
            VARIANT_BOOL busy = 0;
            ASSERT_TRUE(waitUntil([&] {
                downloader->CallFtp([&](IFTPHighLevel* ftp) { return ftp->IsFtpBusy(&busy); });
                return busy != 0;
            }));
        }
        downloader->StopDownloadThread();
        ASSERT_FALSE(downloader->IsDownloadThreadRunning());
    }
    EXPECT_TRUE(waitUntil([&] { return threadCount() <= threads; })) << threadCount() << " > " << threads;
}

} // namespace
