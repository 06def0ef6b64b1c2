// The downloader's listing, its header wait, its download folder and its teardown, against the scripted FTP
// object.
#include "shared/errors/module_resources.h"
#include "sources/web/tests/web_download_fixture.h"
#include "sources/web/web_download_codes.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace web_test;
using ftp_test::FakeFtpServer;

namespace {

using WebListing = WebDownloadTest;

// The remote directory itself is listed, never a pattern of the location (the day is chosen among its
// names here); the server's answers.
TEST_F(WebListing, PatternsAndAnswers)
{
    struct Case {
        const char* name;
        const char* remoteDirectory;
        QStringList lines; // what the folder's listing gives
        HRESULT result;
        QStringList expectedLists;
        HRESULT expected;
    };
    const RemoteDay day(1, 1000);
    const Case cases[] = {
        {"the folder, whatever the location", "/rec", day.lines(), S_OK, {"List /rec"}, S_OK},
        {"a directory with its slash", "/rec/", day.lines(), S_OK, {"List /rec/"}, S_OK},
        {"550 is an empty listing", "/rec", {}, FakeFtpServer::ftpError(20550), {"List /rec"}, S_OK},
        {"450 is an empty listing", "/rec", {}, FakeFtpServer::ftpError(20450), {"List /rec"}, S_OK},
        {"a refused argument is no audio",
         "/rec",
         {},
         FakeFtpServer::ftpError(20613),
         {"List /rec"},
         WEB_E_NO_AUDIO},
        {"other failures are the FTP object's",
         "/rec",
         {},
         FakeFtpServer::ftpError(20421),
         {"List /rec"},
         FakeFtpServer::ftpError(20421)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server = std::make_shared<FakeFtpServer>();
        renew();
        server->setLastErrorString(QStringLiteral("Service not available."));
        ASSERT_EQ(downloader->SetRemoteDirectory(QString::fromLatin1(c.remoteDirectory)), S_OK);
        server->setListing(QString::fromLatin1(c.remoteDirectory), c.lines, c.result);
        EXPECT_EQ(downloader->ListRemoteAudio(), c.expected);
        QStringList lists = server->calls().filter(QStringLiteral("List "));
        EXPECT_EQ(lists, c.expectedLists);
        const QStringList errors = owner->errorsNow();
        QStringList expectedErrors;
        if (c.expected == WEB_E_NO_AUDIO)
            expectedErrors << QStringLiteral("e0166001 No audio specified.");
        else if (FAILED(c.expected))
            expectedErrors
                << QStringLiteral("%1 Service not available.").arg(std::uint32_t(c.expected), 0, 16);
        EXPECT_EQ(errors, expectedErrors);
    }
}

// The folder is listed on every listing (the refreshes too), and its names are sifted: other locations and
// other files are no entries.
TEST_F(WebListing, TheFolderIsListedEachTimeAndItsNamesSifted)
{
    const RemoteDay day(2, 1000);
    const QString otherLocation =
        store_fixture::storeFileName(QStringLiteral("South"), store_fixture::fileTime(2026, 12, 13, 9));
    server->setListing(QStringLiteral("/rec"),
                       day.lines() << QStringLiteral("12 ") + otherLocation << QStringLiteral("4 notes.txt"));
    ASSERT_EQ(downloader->ListRemoteAudio(), S_OK);
    ASSERT_EQ(downloader->ParseDirectoryListing(), S_OK);
    EXPECT_EQ(owner->files.GetCount(), 2);
    ASSERT_EQ(downloader->ListRemoteAudio(), S_OK);
    EXPECT_EQ(server->calls().filter(QStringLiteral("List ")),
              QStringList({QStringLiteral("List /rec"), QStringLiteral("List /rec")}));
}

TEST_F(WebListing, TheObjectsDirectoryWhenNoneIsGiven)
{
    ASSERT_EQ(
        downloader->CallFtp([](IFTPHighLevel* ftp) { return ftp->put_Directory(QStringLiteral("/site")); }),
        S_OK);
    ASSERT_EQ(downloader->SetRemoteDirectory(QString()), S_OK); // also the object's
    ASSERT_EQ(
        downloader->CallFtp([](IFTPHighLevel* ftp) { return ftp->put_Directory(QStringLiteral("/site")); }),
        S_OK);
    EXPECT_EQ(downloader->GetRemoteDirectory(), QStringLiteral("/site"));
    downloader->ListRemoteAudio();
    EXPECT_EQ(server->calls().filter(QStringLiteral("List ")).first(), QStringLiteral("List /site"));
}

// Lines that do not parse and files of other days or locations are passed over; only a set left empty fails.
TEST_F(WebListing, ParsingSkipsWhatIsNotThisDay)
{
    const RemoteDay day(2, 1000);
    const QString otherDay =
        store_fixture::storeFileName(QStringLiteral("North Wing"), store_fixture::fileTime(2026, 12, 14, 9));
    const QString lookAlike =
        store_fixture::storeFileName(QStringLiteral("North Wing2"), store_fixture::fileTime(2026, 12, 13, 9));
    struct Case {
        const char* name;
        QStringList lines;
        int files;
        HRESULT expected;
    };
    const Case cases[] = {
        {"the day's files", day.lines(), 2, S_OK},
        {"among others",
         {QStringLiteral("10 ") + otherDay, day.line(0), QStringLiteral("10 ") + lookAlike,
          QStringLiteral("garbage"), day.line(1)},
         2,
         S_OK},
        {"no line parses",
         {QStringLiteral("total 3"), QStringLiteral("drwx folder")},
         0,
         WEB_E_FILES_NOT_FOUND},
        {"only other days", {QStringLiteral("10 ") + otherDay}, 0, WEB_E_FILES_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        renew();
        server->setListing(QStringLiteral("/rec"), c.lines);
        ASSERT_EQ(downloader->ListRemoteAudio(), S_OK);
        EXPECT_EQ(downloader->ParseDirectoryListing(), c.expected);
        EXPECT_EQ(owner->files.GetCount(), c.files);
        for (int i = 0; i < owner->files.GetCount(); ++i) {
            const CVelmAudio* file = owner->files.GetAt(i);
            EXPECT_EQ(file->GetName(), day.name(i));
            EXPECT_EQ(file->GetSize(), DWORD(day.bytes[i].size()));
            EXPECT_EQ(QFileInfo(file->GetPath()).path(), downloader->GetDownloadFolder());
        }
        if (FAILED(c.expected)) {
            EXPECT_EQ(owner->errorsNow(), QStringList{"e016601f Specified audio files could not be found."});
        }
    }
}

// The names told apart before entries are made agree with what the set's Add takes.
TEST(WebListingNames, TheDaysFilesAreThoseTheSetTakes)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const CVykDateTime day(46369.0); // 13 Dec 2026
    const struct {
        const char* location;
        FILETIME start;
        bool taken;
    } rows[] = {
        {"Room1", store_fixture::fileTime(2026, 12, 13, 10), true},
        {"ROOM1", store_fixture::fileTime(2026, 12, 13, 11), true},
        {"Room10", store_fixture::fileTime(2026, 12, 13, 12), false}, // the folder's listing holds it
        {"Room", store_fixture::fileTime(2026, 12, 13, 12, 30), false},
        {"Room1", store_fixture::fileTime(2026, 12, 14, 0), false},
        {"Room1", store_fixture::fileTime(2026, 12, 12, 23, 59, 59), false},
    };
    CArrayVelmAudio set;
    set.SetLocation(QStringLiteral("Room1"));
    set.SetDate(46369.0);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.location);
        const QString path =
            store_fixture::writeStoreFile(folder.path(), {QString::fromLatin1(row.location), row.start});
        const QString name = QFileInfo(path).fileName();
        EXPECT_EQ(WebDownloadListing::IsListedFileOfDay(name, QStringLiteral("Room1"), day), row.taken);
        EXPECT_EQ(WebDownloadListing::IsListedFileOfDay(QStringLiteral("sub/dir/") + name,
                                                        QStringLiteral("Room1"), day),
                  row.taken);
        EXPECT_EQ(set.AddFile(path, DWORD(QFileInfo(path).size())) == 0, row.taken);
        // Before parsing, a raw line is set aside only for its day.
        const QString line = QStringLiteral("-rw-r--r--   1 ftp ftp  3244 Dec 13 10:00 ") + name;
        EXPECT_EQ(WebDownloadListing::MayBeOfDay(line, day), SameDay(day, CVykDateTime(row.start)));
    }
    for (const char* line : {"drwxr-xr-x 2 ftp ftp 4096 Dec 13 10:00 old", "total 12", "",
                             "lrwxrwxrwx 1 ftp ftp 9 Dec 13 x_01DD6E2A3C5B8000.wav -> /else/where"})
        EXPECT_TRUE(WebDownloadListing::MayBeOfDay(QString::fromLatin1(line), day)) << line;
    for (const char* name :
         {"Room1.wav", "Room1_x_01DD6E2A.wav", "notes.txt", "", "Room1_13-12-2026_01DD6E2A3C5B8000.txt"})
        EXPECT_FALSE(
            WebDownloadListing::IsListedFileOfDay(QString::fromLatin1(name), QStringLiteral("Room1"), day))
            << name;
}

TEST_F(WebListing, ListedNamesStayInTheDownloadFolder)
{
    const RemoteDay day(1, 1000);
    for (const QString& listed :
         {QStringLiteral("../../") + day.name(0), QStringLiteral("sub\\") + day.name(0)}) {
        SCOPED_TRACE(listed.toStdString());
        renew();
        EXPECT_EQ(downloader->UpdateFile(listed, 100), 0);
        ASSERT_EQ(owner->files.GetCount(), 1);
        EXPECT_EQ(owner->files.GetAt(0)->GetPath(), downloader->GetDownloadFolder() + u'/' + day.name(0));
    }
    EXPECT_EQ(downloader->UpdateFile(QStringLiteral("dir/.."), 100), long(VYK_FILE_MISMATCH));
}

// A server that never delivers: opening gives up after the header timeout with its own code and text, and
// the thread can still be stopped.
TEST_F(WebListing, HeaderTimeout)
{
    const RemoteDay day(1, 1000);
    server->setListing(QStringLiteral("/rec"), day.lines()); // no bytes behind it
    server->setHoldTransfers(true);
    downloader->SetHeaderTimeout(0);
    EXPECT_EQ(downloader->GetHeaderTimeout(), 1000u);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(owner->OpenAudio(), WEB_E_HEADER_TIMEOUT);
    EXPECT_GE(clock.elapsed(), 1000);
    EXPECT_LT(clock.elapsed(), kBoundMs);
    EXPECT_EQ(owner->errorsNow(), QStringList{"e0166020 Unable to download audio header."});
    EXPECT_TRUE(downloader->IsDownloadThreadRunning());
    downloader->StopDownloadThread();
    EXPECT_FALSE(downloader->IsDownloadThreadRunning());
    EXPECT_FALSE(server->busy()); // the thread aborted its transfer on its way out
}

// The downloader's texts come through the module's resources, so a language library in the resource
// instance gives them in its language; without the string there, the built-in text.
TEST(WebDownloadText, ComesThroughTheModulesResourceInstance)
{
    static constexpr VykStringEntry language[] = {{WEB_IDS_HEADER_TIMEOUT, "Kopfdaten nicht geladen."},
                                                  {WEB_IDS_DOWNLOAD_FAILED, "Laden fehlgeschlagen."}};
    const std::initializer_list<std::span<const VykStringEntry>> lists{language};
    const StringTablePtr previous =
        TheModuleResources().SetResourceInstance(std::make_shared<StringTable>(lists));
    EXPECT_EQ(WebDownloadText(WEB_IDS_HEADER_TIMEOUT), QStringLiteral("Kopfdaten nicht geladen."));
    EXPECT_EQ(WebDownloadText(WEB_IDS_DOWNLOAD_FAILED), QStringLiteral("Laden fehlgeschlagen."));
    EXPECT_EQ(WebDownloadText(WEB_IDS_WRITE_FAILED), QStringLiteral("Download failed."));
    TheModuleResources().SetResourceInstance(previous);
    EXPECT_EQ(WebDownloadText(WEB_IDS_HEADER_TIMEOUT), QStringLiteral("Unable to download audio header."));
    EXPECT_EQ(WebDownloadText(1), QString());
}

using WebDownloadFolderTest = WebDownloadTest;

TEST_F(WebDownloadFolderTest, PrivateFolderUnderTheDownloadDirectory)
{
    const QString folder = downloader->GetDownloadFolder();
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_EQ(QFileInfo(folder).path(), parent());
    struct stat info {};
    ASSERT_EQ(stat(QFile::encodeName(folder).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, getuid());
    EXPECT_EQ(downloader->GetDownloadFolder(), folder); // one per source

    // Another download directory: a new folder there, and the reader's open file closed.
    QTemporaryDir other;
    const int closes = owner->closes;
    downloader->SetDownloadDirectory(other.path());
    EXPECT_EQ(owner->closes, closes + 1);
    EXPECT_EQ(QFileInfo(downloader->GetDownloadFolder()).path(), other.path());
    downloader->SetDownloadDirectory(other.path());
    EXPECT_EQ(owner->closes, closes + 1);
}

// Teardown deletes the source's own downloads and its folder; a file someone else put into the folder, and
// another source's downloads, stay. Clones share the folder until the last.
TEST_F(WebDownloadFolderTest, TeardownDeletesOnlyItsOwnDownloads)
{
    const RemoteDay day(2, 1000);
    day.serve(*server);
    auto fetchAll = [&](FakeWebOwner& who, CWebDownloader& d) {
        who.monitoring = true;
        ASSERT_EQ(who.OpenAudio(), S_OK);
        ASSERT_TRUE(waitUntil([&] { return who.files.IsRangePresent(0, who.files.GetTotalLength()); }));
        d.StopDownloadThread();
    };
    fetchAll(*owner, *downloader);
    const QString folder = downloader->GetDownloadFolder();
    const QString foreign =
        folder + u'/' + store_fixture::storeFileName(QStringLiteral("Other"), day.files[0].start);
    ASSERT_TRUE(QFile(foreign).open(QIODevice::WriteOnly));

    // A second source in the same download directory, and a clone of the first.
    FakeWebOwner secondOwner;
    CWebDownloader second(secondOwner, ftp_test::makeFakeFtpFactory(server));
    secondOwner.downloader = &second;
    ASSERT_EQ(second.CreateFtpConnection(), S_OK);
    ASSERT_EQ(second.SetRemoteDirectory(QStringLiteral("/rec")), S_OK);
    second.SetDownloadDirectory(parent());
    secondOwner.files.SetLocation(day.location);
    secondOwner.files.SetDate(day.day());
    fetchAll(secondOwner, second);
    const QString secondFolder = second.GetDownloadFolder();
    EXPECT_NE(secondFolder, folder);

    FakeWebOwner cloneOwner;
    CWebDownloader clone(cloneOwner, ftp_test::makeFakeFtpFactory(server));
    clone.ShareDownloadFolder(*downloader);
    EXPECT_EQ(clone.GetDownloadFolder(), folder);

    downloader->Teardown();
    WebDownloadFolder::finishEnds();
    EXPECT_TRUE(QFile::exists(folder + u'/' + day.name(0))); // the clone still has it
    clone.Teardown();
    WebDownloadFolder::finishEnds();
    EXPECT_FALSE(QFile::exists(folder + u'/' + day.name(0)));
    EXPECT_FALSE(QFile::exists(folder + u'/' + day.name(1)));
    EXPECT_TRUE(QFile::exists(foreign));
    EXPECT_TRUE(QFile::exists(secondFolder + u'/' + day.name(0)));

    second.Teardown();
    WebDownloadFolder::finishEnds();
    EXPECT_FALSE(QFileInfo::exists(secondFolder));
}

TEST_F(WebDownloadFolderTest, EmptiedFolderGoesAndALinkIsNeverFollowed)
{
    const RemoteDay day(1, 1000);
    day.serve(*server);
    owner->monitoring = true;
    ASSERT_EQ(owner->OpenAudio(), S_OK);
    ASSERT_TRUE(waitUntil([&] { return allArrived(day); }));
    downloader->StopDownloadThread();
    const QString folder = downloader->GetDownloadFolder();
    // The downloaded file replaced by a link to a file outside: the link goes, its target stays.
    QTemporaryDir outside;
    const QString target = outside.filePath(QStringLiteral("keep.wav"));
    ASSERT_TRUE(QFile(target).open(QIODevice::WriteOnly));
    const QString downloaded = folder + u'/' + day.name(0);
    ASSERT_TRUE(QFile::remove(downloaded));
    ASSERT_TRUE(QFile::link(target, downloaded));
    downloader->Teardown();
    WebDownloadFolder::finishEnds();
    EXPECT_TRUE(QFile::exists(target));
    EXPECT_TRUE(QFileInfo(downloaded).isSymLink()); // not a regular file: left alone, and its folder with it
    ASSERT_TRUE(QFile::remove(downloaded));

    renew();
    day.serve(*server);
    owner->monitoring = true;
    ASSERT_EQ(owner->OpenAudio(), S_OK);
    ASSERT_TRUE(waitUntil([&] { return allArrived(day); }));
    const QString second = downloader->GetDownloadFolder();
    downloader->Teardown();
    WebDownloadFolder::finishEnds();
    EXPECT_FALSE(QFileInfo::exists(second));
}

} // namespace

namespace {

// Folders under one download directory as a new folder finds them: only a held folder that no process holds
// (its process died) goes, and of it only its downloads; a held one that is locked, and one without the held
// name (being made, or of an earlier build), stay.
TEST(WebDownloadFolderSweep, OnlyTheFoldersOfDeadProcessesGo)
{
    QTemporaryDir parent;
    ASSERT_TRUE(parent.isValid());
    const auto folderAt = [&](const char* name) { return parent.filePath(QString::fromLatin1(name)); };
    const auto write = [](const QString& path) { return QFile(path).open(QIODevice::WriteOnly); };
    const QString wav = QStringLiteral("/Gate_13-12-2026_01DD6E2A3C5B8000.wav");
    const QString tmp = QStringLiteral("/Gate_13-12-2026_01DD6E2A3C5C0000.tmp");
    for (const char* name : {"vyk-web-dead01-held", "vyk-web-dead02-held", "vyk-web-made01"}) {
        ASSERT_TRUE(QDir().mkdir(folderAt(name)));
        ASSERT_TRUE(write(folderAt(name) + wav));
        ASSERT_TRUE(write(folderAt(name) + tmp));
    }
    ASSERT_TRUE(write(folderAt("vyk-web-dead02-held") + QStringLiteral("/notes.txt")));
    const auto held = WebDownloadFolder::create(parent.path());
    ASSERT_TRUE(held);
    EXPECT_TRUE(held->path().endsWith(QStringLiteral("-held")));
    held->noteDownload(wav.mid(1));
    ASSERT_TRUE(write(held->path() + wav));

    const auto next = WebDownloadFolder::create(parent.path());
    ASSERT_TRUE(next);
    EXPECT_FALSE(QFileInfo::exists(folderAt("vyk-web-dead01-held")));
    EXPECT_EQ(QDir(folderAt("vyk-web-dead02-held")).entryList(QDir::Files),
              QStringList{QStringLiteral("notes.txt")});
    EXPECT_EQ(QDir(folderAt("vyk-web-made01")).entryList(QDir::Files).size(), 2);
    EXPECT_TRUE(QFileInfo::exists(held->path() + wav));
}

} // namespace
