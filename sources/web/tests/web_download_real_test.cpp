// The downloader with the real FTP object against pyftpdlib on 127.0.0.1, throttled so that a day takes
// seconds: a day of PCM, IMA ADPCM and MPEG files with a boundary and a gap arrives as the server has it, and
// starts and stops in the middle of transfers leave no thread behind.
#include "shared/store/store_codes.h"
#include "sources/reader/tests/reader_blocks.h"
#include "sources/web/tests/web_download_fixture.h"
#include "sources/web/web_audio_core.h"
#include "sources/web/web_download_codes.h"
#include "testing/component_registry.h"
#include "testing/pyftpd_server.h"
#include "testing/temp_registry.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <condition_variable>
#include <functional>

#include <csignal>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace web_test;
using store_fixture::StoreFormat;

namespace {

// A folder that takes 64 KiB: a tmpfs of that size where the test may mount one (as root), else the
// process's file size limit for the test's time (a write past it fails with EFBIG, SIGXFSZ ignored).
class SmallDisk {
public:
    static constexpr rlim_t kBytes = 64 * 1024;

    explicit SmallDisk(const QString& path) : m_path(QFile::encodeName(path))
    {
        if (::geteuid() == 0 && ::mount("tmpfs", m_path.constData(), "tmpfs", 0, "size=64k") == 0) {
            m_mounted = true;
            return;
        }
        ::getrlimit(RLIMIT_FSIZE, &m_limit);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit small{kBytes, m_limit.rlim_max};
        m_limited = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted) ::umount2(m_path.constData(), MNT_DETACH);
        if (m_limited) {
            ::setrlimit(RLIMIT_FSIZE, &m_limit);
            std::signal(SIGXFSZ, m_handler);
        }
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool ready() const { return m_mounted || m_limited; }
    // Whether a write fails as on a full disk (ENOSPC) rather than past a limit.
    bool mounted() const { return m_mounted; }

private:
    QByteArray m_path;
    bool m_mounted = false;
    bool m_limited = false;
    rlimit m_limit{};
    void (*m_handler)(int) = SIG_DFL;
};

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
        ASSERT_EQ(callLibraryEntry(QStringLiteral(VYK_MPEG_DECODER_PATH), "DllRegisterServer"), S_OK);
    }
    void TearDown() override
    {
        if (downloader) downloader->Teardown();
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
    void startServer(int throttle, const std::function<void(ftp_test::PyFtpdOptions&)>& adjust = {})
    {
        ftp_test::PyFtpdOptions options;
        options.root = m_root.path();
        options.users = {QStringLiteral("anna:pw")};
        options.listWildcards = true;
        options.restInAscii = true;
        options.throttleBytesPerSecond = throttle;
        if (adjust) adjust(options);
        server = std::make_unique<ftp_test::PyFtpdServer>(options);
        ASSERT_NE(server->port(), 0) << server->error().toStdString();
    }
    void start(int throttle)
    {
        ASSERT_NO_FATAL_FAILURE(startServer(throttle));
        owner = std::make_unique<FakeWebOwner>();
        downloader = std::make_unique<CWebDownloader>(*owner);
        owner->downloader = downloader.get();
        ASSERT_NO_FATAL_FAILURE(setUp(*downloader, owner->files));
    }
    // The user with a password, the server's port, "/rec", the test's download folder, the day.
    void setUp(CWebDownloader& web, CArrayVelmAudio& files)
    {
        ASSERT_EQ(web.CreateFtpConnection(), S_OK);
        const SHORT port = SHORT(server->port());
        ASSERT_EQ(web.CallFtpFull([&](IFTP* ftp) {
            RETURN_IF_FAILED(ftp->put_Host(QStringLiteral("anna:pw@127.0.0.1")));
            return ftp->put_Port(port);
        }),
                  S_OK);
        ASSERT_EQ(web.SetRemoteDirectory(QStringLiteral("/rec")), S_OK);
        web.SetDownloadDirectory(m_parent.path());
        files.SetLocation(QStringLiteral("North Wing"));
        files.SetDate(46369.0);
    }
    QString serverFolder() const { return m_root.filePath(QStringLiteral("rec")); }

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

// A day left while the download thread lists its folder again, the listing sent slowly (20 000 more names at
// 20 000 B/s, over a minute): the leave drops the connection at once rather than wait for the listing's end,
// and the listing that fails for it is no error of the source's.
TEST_F(WebDownloadReal, ALeaveDuringARelistingEndsItAtOnceWithoutAnError)
{
    VYK_REQUIRE_PYFTPD();
    store_fixture::StoreFile file;
    file.location = QStringLiteral("North Wing");
    file.start = store_fixture::fileTime(2026, 12, 13, 10);
    file.format = StoreFormat::pcm(1, 8000, 16);
    file.durationMs = 2000;
    ASSERT_FALSE(store_fixture::writeStoreFile(serverFolder(), file).isEmpty());
    start(20000);
    ASSERT_EQ(owner->OpenAudio(), S_OK);
    const auto connected = [&] {
        VARIANT_BOOL on = VARIANT_FALSE;
        downloader->CallFtp([&](IFTPHighLevel* ftp) { return ftp->IsConnected(&on); });
        return on != VARIANT_FALSE;
    };
    // Downloaded and listed again, the thread pauses disconnected.
    ASSERT_TRUE(
        waitUntil([&] { return owner->files.IsRangePresent(0, owner->files.GetTotalLength()); }, 30000));
    ASSERT_TRUE(waitUntil([&] { return !connected(); }, 30000));
    for (int i = 0; i < 20000; ++i) {
        QFile junk(QDir(serverFolder())
                       .filePath(QStringLiteral("North Wing notes %1.wav").arg(i, 5, 10, QLatin1Char('0'))));
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    }
    owner->errors.clear();
    downloader->RequestRefresh();
    const auto state = [&] {
        LONG value = 0;
        downloader->CallFtpFull([&](IFTP* ftp) { return ftp->get_State(&value); });
        return value;
    };
    ASSERT_TRUE(waitUntil([&] { return state() == StateGettingDirList; }, 10000)) << state();
    QElapsedTimer clock;
    clock.start();
    downloader->StopDownloadThread(true);
    EXPECT_LT(clock.elapsed(), test_bounds::kGenerousMs); // the listing takes over a minute
    EXPECT_TRUE(owner->errorsNow().isEmpty()) << owner->errorsNow().join(u'|').toStdString();
}

// The web object's core over the real FTP object: its reader, its downloader and what it posts.
class WebAudioCoreReal : public WebDownloadReal {
protected:
    void TearDown() override
    {
        core.reset();
        WebDownloadReal::TearDown();
    }
    void makeCore()
    {
        WebAudioHooks hooks;
        hooks.postEvent = [this](DISPID dispid, const std::vector<Variant>& args, bool) {
            std::lock_guard lock(m_mutex);
            if (dispid == DISPID_AUDIOEVENTS_DATAAVAILABLE) ++m_arrivals;
            if (dispid == DISPID_AUDIOEVENTS_STATUSMESSAGE) {
                ++m_statusMessages;
                m_statusTexts << args.at(1).bstrVal();
            }
            m_posted.notify_all();
        };
        hooks.recordError = [this](HRESULT code, const QString& text) {
            std::lock_guard lock(m_mutex);
            m_errors << QStringLiteral("%1 %2").arg(std::uint32_t(code), 0, 16).arg(text);
        };
        core = std::make_unique<CWebAudioCore>(hooks);
        ASSERT_NO_FATAL_FAILURE(setUp(core->Downloader(), core->DownloadFiles()));
    }
    // Blocks up to the range end; where the bytes are missing, the next read follows the next arrival.
    QByteArray readToEnd(const reader_test::BlockRead& read)
    {
        QByteArray all;
        QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired()) {
            const int before = arrivals();
            const reader_test::Block block = reader_test::readBlock(read);
            if (block.code == VYK_END_OF_RANGE) return all;
            if (block.code != 0) {
                ADD_FAILURE() << "code " << block.code << " after " << all.size() << " bytes; "
                              << describeFiles().toStdString();
                return all;
            }
            all += block.bytes;
            if (block.bytes.isEmpty()) {
                std::unique_lock lock(m_mutex);
                m_posted.wait_for(lock, std::chrono::seconds(2), [&] { return m_arrivals > before; });
            }
        }
        ADD_FAILURE() << "no range end after " << all.size() << " bytes; " << describeFiles().toStdString();
        return all;
    }
    // The day read by the store reader from the server's own folder.
    QByteArray readFromServerFolder(WORD mode)
    {
        CStoreAudioReader disk(std::make_unique<CArrayVelmAudio>());
        disk.SetLocation(QStringLiteral("North Wing"));
        disk.SetDate(46369.0);
        for (const QFileInfo& file : QDir(serverFolder()).entryInfoList(QDir::Files))
            EXPECT_EQ(disk.AddFile(file.filePath(), DWORD(file.size())), 0);
        disk.FileSet().RechainFrom(0);
        disk.SetOutputMode(mode);
        return readToEnd([&](VYKAUDIODATA* data, WAVEFORMATEX** format, LONG* position) {
            return disk.ReadBlock(data, format, position);
        });
    }
    // The read position and each file's extent and present bytes, for a failure's message.
    QString describeFiles()
    {
        if (!core) return {};
        QString text = QStringLiteral("position %1").arg(core->Reader().GetPosition());
        CArrayVelmAudio& files = core->DownloadFiles();
        std::lock_guard set(files.GetMutex());
        for (int i = 0; i < files.GetCount(); ++i) {
            const CVelmAudio* f = files.GetAt(i);
            text += QStringLiteral("; %1 %2-%3 ms, present %4 of %5, data end %6, missing %7")
                        .arg(f->GetName())
                        .arg(f->GetStartOffset())
                        .arg(f->GetEndOffset())
                        .arg(f->GetPresentEnd())
                        .arg(f->GetSize())
                        .arg(f->GetDataEnd())
                        .arg(f->IsEmpty() ? 0 : 1);
        }
        return text;
    }
    int arrivals()
    {
        std::lock_guard lock(m_mutex);
        return m_arrivals;
    }
    int statusMessages()
    {
        std::lock_guard lock(m_mutex);
        return m_statusMessages;
    }
    QStringList errors()
    {
        std::lock_guard lock(m_mutex);
        return m_errors;
    }
    // Reads until a read fails or `ms` have passed; the failure's code, else 0.
    long readUntilFailure(int ms)
    {
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            const reader_test::Block block =
                reader_test::readBlock([&](VYKAUDIODATA* data, WAVEFORMATEX** format, LONG* position) {
                    return core->ReadBlock(data, format, position);
                });
            if (block.code != 0) return block.code;
            if (block.bytes.isEmpty()) awaitPost(std::chrono::milliseconds(500));
        }
        return 0;
    }
    // Waits up to `ms` for the next event the core posts.
    void awaitPost(std::chrono::milliseconds ms)
    {
        std::unique_lock lock(m_mutex);
        const int arrived = m_arrivals, told = m_statusMessages;
        m_posted.wait_for(lock, ms, [&] { return m_arrivals != arrived || m_statusMessages != told; });
    }
    QStringList statusTexts()
    {
        std::lock_guard lock(m_mutex);
        return m_statusTexts;
    }

    std::unique_ptr<CWebAudioCore> core;

private:
    std::mutex m_mutex;
    std::condition_variable m_posted;
    int m_arrivals = 0, m_statusMessages = 0;
    QStringList m_errors;
    QStringList m_statusTexts;
};

TEST_F(WebAudioCoreReal, ADayReadWhileItDownloadsIsTheDayOnTheServer)
{
    VYK_REQUIRE_PYFTPD();
    writeDay();
    startServer(100000); // the day takes seconds
    for (const WORD mode : {WORD(0), WORD(VYK_OUTPUT_PCM)}) {
        SCOPED_TRACE(mode);
        const QByteArray expected = readFromServerFolder(mode);
        ASSERT_FALSE(expected.isEmpty());
        ASSERT_NO_FATAL_FAILURE(makeCore());
        core->Reader().SetDecodeMode(short(mode));
        const int messages = statusMessages();
        ASSERT_EQ(core->OpenAudio(), S_OK);
        ASSERT_EQ(core->Reader().GetFileCount(), 3);
        const QByteArray got = readToEnd([&](VYKAUDIODATA* data, WAVEFORMATEX** format, LONG* position) {
            return core->ReadBlock(data, format, position);
        });
        EXPECT_EQ(got.size(), expected.size());
        EXPECT_TRUE(got == expected);
        EXPECT_GT(statusMessages(), messages) << "no read waited for the download";
        EXPECT_TRUE(errors().isEmpty()) << errors().join(u'|').toStdString();
        core.reset();
    }
}

// A server that stops sending in the middle of a file, its data connection open and silent and no reply
// coming, fails that transfer with the FTP object's time-out within Timeout + 1 s; the source rests, connects
// and asks again, each time met by the same stall, and the fifth failure ends the read with that time-out.
TEST_F(WebAudioCoreReal, AStalledTransferTimesOutAndTheFifthEndsTheRead)
{
    VYK_REQUIRE_PYFTPD();
    // Each of the five fetches logs on again under this Timeout: a loaded machine's server may take a second
    // or more to answer the logon, which a Timeout of 1 s ended as a failed logon.
    constexpr LONG kTimeout = 5;
    // The stall's end, then the rest and the new connection before the next fetch.
    constexpr qint64 kFailureBoundMs = (kTimeout + 1) * 1000 + test_bounds::kGenerousMs;
    constexpr std::uint32_t kFtpTimedOut = 0xE00C274Cu; // 10060
    writeDay();
    const QString stalled = remote.firstKey(); // the day's first file: its header arrives, its audio stops
    ASSERT_NO_FATAL_FAILURE(startServer(0, [&](ftp_test::PyFtpdOptions& options) {
        options.stallName = stalled;
        options.stallAfterBytes = 8192;
    }));
    ASSERT_NO_FATAL_FAILURE(makeCore());
    ASSERT_EQ(core->Downloader().CallFtpFull([&](IFTP* ftp) { return ftp->put_Timeout(kTimeout); }), S_OK);
    ASSERT_EQ(core->OpenAudio(), S_OK);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(std::uint32_t(readUntilFailure(int(6 * kFailureBoundMs))), kFtpTimedOut)
        << describeFiles().toStdString() << server->logTail().data();
    const QList<double> fetches = server->retrTimes(stalled);
    EXPECT_EQ(fetches.size(), 5) << server->logTail().data();
    for (qsizetype i = 1; i < fetches.size(); ++i)
        EXPECT_LE((fetches[i] - fetches[i - 1]) * 1000, kFailureBoundMs) << "before fetch " << i + 1;
    EXPECT_LE(clock.elapsed(), 5 * kFailureBoundMs);
    EXPECT_TRUE(errors().join(u'|').contains(QStringLiteral("e00c274c")))
        << errors().join(u'|').toStdString();
}

// A download folder that fills up while a day is read: the read ends with the write's failure (it waited with
// "Buffering..." for ever), and the status message and the recorded error name the file in the download
// folder, a full disk as this computer's.
TEST_F(WebAudioCoreReal, AFullDownloadFolderEndsTheReadAndSaysWhichFileAndWhoseDisk)
{
    VYK_REQUIRE_PYFTPD();
    writeDay();
    startServer(100000);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_NO_FATAL_FAILURE(makeCore());
    core->Downloader().SetDownloadDirectory(folder.path());
    {
        SmallDisk disk(folder.path());
        ASSERT_TRUE(disk.ready());
        ASSERT_EQ(core->OpenAudio(), S_OK);
        long code = 0;
        QDeadlineTimer deadline(30000);
        while (code == 0 && !deadline.hasExpired()) {
            const reader_test::Block block =
                reader_test::readBlock([&](VYKAUDIODATA* data, WAVEFORMATEX** format, LONG* position) {
                    return core->ReadBlock(data, format, position);
                });
            code = block.code;
            if (code == 0 && block.bytes.isEmpty()) awaitPost(std::chrono::milliseconds(500));
        }
        EXPECT_EQ(std::uint32_t(code), std::uint32_t(WEB_E_COULD_NOT_WRITE)) << describeFiles().toStdString();
        const QString written = QStringLiteral("  Unable to write data to disk.  ") +
                                (disk.mounted() ? QStringLiteral("This computer's disk is full: ")
                                                : QStringLiteral("Local file: ")) +
                                folder.path() + QLatin1Char('/');
        const QStringList failed = statusTexts().filter(QStringLiteral("Download failed.  (e0165086)"));
        ASSERT_FALSE(failed.isEmpty()) << statusTexts().join(u'|').toStdString();
        EXPECT_TRUE(failed.front().startsWith(QStringLiteral("Download failed.  (e0165086)") + written))
            << failed.front().toStdString();
        EXPECT_EQ(errors().filter(QStringLiteral("e0165086 Download failed.  (e0165086)") + written).size(),
                  1)
            << errors().join(u'|').toStdString();
        core.reset(); // its folder goes before the disk
    }
}

} // namespace
