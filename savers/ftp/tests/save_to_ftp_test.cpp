// The FTP saver against pyftpdlib (and vsftpd): a range goes up as store files, cut at its source files and
// at a change of format, with the progress of both phases; a second save sends nothing; what the server has
// under a spool file's name decides what is sent; a stop at every phase and a failure part way leave nothing
// of the save on the server; the checks of put Path, put Location and Save.
#include "savers/ftp/tests/save_to_ftp_fixture.h"

#include "platform/kernel/event.h"
#include "platform/kernel/wait.h"
#include "savers/ftp/save_to_ftp_strings.h"
#include "testing/panel_fakes/panel_fakes.h"
#include "testing/test_bounds.h"
#include "testing/vsftpd_server.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <sys/mount.h>
#include <sys/stat.h>

using namespace ftp_save_test;

namespace {

const std::vector<DISPID> kCompleted{DISPID_SAVEEVENTS_SAVESTARTED, DISPID_SAVEEVENTS_SAVEPROGRESS,
                                     DISPID_SAVEEVENTS_SAVECOMPLETE};
const std::vector<DISPID> kStopped{DISPID_SAVEEVENTS_SAVESTARTED, DISPID_SAVEEVENTS_SAVEPROGRESS,
                                   DISPID_SAVEEVENTS_SAVEABORTED};

// The progress of a save's upload phase: the figures above 50.
std::vector<LONG> uploadProgress(const std::vector<SaveEvent>& events)
{
    std::vector<LONG> upload;
    for (LONG value : progressOf(events))
        if (value > 50) upload.push_back(value);
    return upload;
}

// Whether every spooling figure (up to 50) comes before the upload's and none goes back.
bool spoolingFiguresInOrder(const std::vector<SaveEvent>& events)
{
    LONG last = 0;
    bool uploading = false;
    for (LONG value : progressOf(events)) {
        if (value < last || (uploading && value <= 50)) return false;
        uploading = uploading || value > 50;
        last = value;
    }
    return true;
}

// The files on the server, hidden ones too.
QStringList uploadedNamesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

ino_t inodeOf(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// A file system of 64 KiB mounted on a folder for the holder's life; mounting needs the right to (root).
class SmallFileSystem {
public:
    explicit SmallFileSystem(const QString& folder) : m_folder(QFile::encodeName(folder))
    {
        m_mounted = ::mount("tmpfs", m_folder.constData(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC,
                            "size=64k,mode=0700") == 0;
    }
    ~SmallFileSystem()
    {
        if (m_mounted) ::umount2(m_folder.constData(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;
    bool mounted() const { return m_mounted; }

private:
    QByteArray m_folder;
    bool m_mounted = false;
};

} // namespace

TEST_F(SaveToFtpTest, UploadsTheRangeAsStoreFilesAndASecondSaveSendsNothing)
{
    VYK_REQUIRE_PYFTPD();
    ASSERT_TRUE(serve());
    // From 1 s into the first file to 1 s into the third: a boundary, the gap and a change of format.
    giveRange(1000, 11000);
    const QByteArray expected = readRangePcm(audio.get());
    std::vector<SaveEvent> events = saveAndWait();
    EXPECT_EQ(dispids(events), kCompleted);
    EXPECT_TRUE(spoolingFiguresInOrder(events));
    EXPECT_EQ(uploadFiguresRise(events, 3), "");

    const QStringList files = QDir(uploaded()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    ASSERT_EQ(files.size(), 3) << files.join(QLatin1Char(',')).toStdString();
    for (int i = 1; i < 3; ++i)
        EXPECT_TRUE(files.contains(BuildStoreName(kLocation, starts[size_t(i)], true))) << i;
    // The first file is named after the range's start.
    EXPECT_TRUE(files.contains(BuildStoreName(kLocation, addMilliseconds(start, 1000), true)))
        << files.join(QLatin1Char(',')).toStdString();
    ComPtr<IVYKAudioInfo> saved = openDay(uploaded(), kLocation, CVykDateTime(start).GetDate());
    ASSERT_TRUE(saved);
    EXPECT_EQ(readRangePcm(saved.get()), expected);
    saved.reset();
    EXPECT_TRUE(spoolEntries().isEmpty()) << spoolEntries().join(QLatin1Char(',')).toStdString();

    // The server has every file with its size: nothing is sent again.
    std::map<QString, ino_t> inodes;
    for (const QString& name : files)
        inodes[name] = inodeOf(QDir(uploaded()).filePath(name));
    const auto before = snapshot(uploaded());
    events = saveAndWait();
    EXPECT_EQ(dispids(events), kCompleted);
    EXPECT_TRUE(uploadProgress(events) == std::vector<LONG>{100});
    EXPECT_EQ(snapshot(uploaded()), before);
    for (const auto& [name, inode] : inodes)
        EXPECT_EQ(inodeOf(QDir(uploaded()).filePath(name)), inode) << name.toStdString();
    EXPECT_TRUE(spoolEntries().isEmpty());
}

// A save of a range the server already has, in part or whole, sends only what it lacks or has of another
// size, on pyftpdlib with and without LIST patterns (stock, it refuses them) and on vsftpd: a file of the
// same name and size is not sent again (its inode stays); an older copy (shorter: a source file that has
// grown since) is replaced by the whole file; a missing one is sent.
TEST_F(SaveToFtpTest, AnotherSaveSendsWhatTheServerLacksOrHasOfAnotherSize)
{
    VYK_REQUIRE_PYFTPD();
    VYK_REQUIRE_VSFTPD();
    ASSERT_TRUE(serve());
    giveRange(1000, 11000);
    const std::unique_ptr<ftp_test::PyFtpdServer> refusing = startServer(0, false);
    ftp_test::VsftpdServer vsftpd({root.path(), {}, 0});
    ASSERT_NE(vsftpd.port(), 0) << vsftpd.error().toStdString();
    ASSERT_TRUE(vsftpd.adopt(uploaded()));
    const struct {
        const char* what;
        QString path;
    } servers[] = {
        {"pyftpdlib with patterns", destination()},
        {"pyftpdlib refusing patterns", destinationOn(*refusing)},
        {"vsftpd", QStringLiteral("ftp://127.0.0.1:%1/up").arg(vsftpd.port())},
    };
    const auto failure = [](const std::vector<SaveEvent>& events) {
        return events.size() >= 2 ? events[events.size() - 2].text.toStdString() : std::string();
    };
    for (const auto& server : servers) {
        SCOPED_TRACE(server.what);
        for (const QString& name : uploadedNamesIn(uploaded()))
            ASSERT_TRUE(QFile::remove(QDir(uploaded()).filePath(name)));
        ASSERT_EQ(saver->put_Path(server.path), S_OK);
        std::vector<SaveEvent> events = saveAndWait();
        ASSERT_EQ(dispids(events), kCompleted) << failure(events);
        const auto complete = snapshot(uploaded());
        const QStringList files = QDir(uploaded()).entryList(QDir::Files, QDir::Name);
        ASSERT_EQ(files.size(), 3) << files.join(u' ').toStdString();
        const auto path = [&](int i) { return QDir(uploaded()).filePath(files[i]); };
        const ino_t first = inodeOf(path(0));
        const ino_t second = inodeOf(path(1));

        // All there: nothing is sent again.
        events = saveAndWait();
        EXPECT_EQ(dispids(events), kCompleted) << failure(events);
        EXPECT_TRUE(uploadProgress(events) == std::vector<LONG>{100});
        EXPECT_EQ(snapshot(uploaded()), complete);
        EXPECT_EQ(inodeOf(path(0)), first);
        EXPECT_EQ(inodeOf(path(1)), second);

        // An older copy of the second file and no third.
        ASSERT_TRUE(QFile::resize(path(1), QFileInfo(path(1)).size() / 2));
        ASSERT_TRUE(QFile::remove(path(2)));
        events = saveAndWait();
        EXPECT_EQ(dispids(events), kCompleted) << failure(events);
        EXPECT_EQ(uploadFiguresRise(events, 2), "");
        EXPECT_EQ(snapshot(uploaded()), complete) << uploadedNamesIn(uploaded()).join(u' ').toStdString();
        EXPECT_EQ(inodeOf(path(0)), first);
        EXPECT_TRUE(spoolEntries().isEmpty());
    }
}

TEST_F(SaveToFtpTest, StopAtEveryPhaseLeavesNothingOfTheSave)
{
    VYK_REQUIRE_PYFTPD();
    // 16 000 bytes a second each way: a PCM file of the range takes about 3 s to go up. The saves that
    // complete the set go to a server of the same folder without the limit.
    ASSERT_TRUE(serve(16000));
    const std::unique_ptr<ftp_test::PyFtpdServer> unlimited = startServer(0);
    ASSERT_NE(unlimited->port(), 0);
    giveRange(1000, 11000);
    ASSERT_EQ(saver->put_Path(destinationOn(*unlimited)), S_OK);
    ASSERT_EQ(dispids(saveAndWait()), kCompleted);
    const auto complete = snapshot(uploaded());
    const QStringList names = QDir(uploaded()).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(names.size(), 3);
    struct Case {
        const char* what;
        LONG atProgress;  // the first figure from this one on stops the save; -1 the first one
        bool fromOutside; // Stop called by the test's thread (waiting), else inside the event (signalling)
        bool firstThere;  // the range's first file is on the server before the save, and stays
    } cases[] = {
        {"while spooling", -1, false, false},
        {"during the first transfer, waiting", 58, true, false},
        {"between transfers", 66, false, false},
        {"during the last transfer", 90, false, false},
        {"during the last transfer, the first file there before", 80, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString& name : QDir(uploaded()).entryList(QDir::Files | QDir::Hidden))
            if (!c.firstThere || name != names[0]) QFile::remove(QDir(uploaded()).filePath(name));
        const auto before = snapshot(uploaded());
        platform::Event reached(true, false);
        bool stopping = false;
        sink->setHandler([&, c](const SaveEvent& event) {
            if (event.dispid != DISPID_SAVEEVENTS_SAVEPROGRESS || stopping) return;
            if (c.atProgress >= 0 && event.value < c.atProgress) return;
            stopping = true;
            if (c.fromOutside)
                reached.set();
            else
                saver->Stop();
        });
        sink->clear();
        ASSERT_EQ(saver->put_Path(destination()), S_OK);
        ASSERT_EQ(saver->Save(), S_OK);
        if (c.fromOutside) {
            ASSERT_EQ(platform::waitForSingle(reached, 60000), WAIT_OBJECT_0);
            // Stop returns once the save has ended (StopReturnsOnceTheSaveHasEndedSoASaveMayFollowAtOnce);
            // that it cuts short what waits on the server: SaveToFtpFaults.
            EXPECT_EQ(saver->Stop(), S_OK);
        }
        ASSERT_TRUE(sink->waitForEnd(60000));
        sink->setHandler({});
        const std::vector<SaveEvent> events = sink->events();
        EXPECT_EQ(dispids(events), kStopped);
        EXPECT_EQ(terminalEvents(events), 1);
        // Neither the files it named nor its temporary: the server has what it had.
        EXPECT_EQ(snapshot(uploaded()), before) << uploadedNamesIn(uploaded()).join(u' ').toStdString();
        EXPECT_TRUE(spoolEntries().isEmpty()) << spoolEntries().join(QLatin1Char(',')).toStdString();

        // The next save completes the set.
        ASSERT_EQ(saver->put_Path(destinationOn(*unlimited)), S_OK);
        ASSERT_EQ(dispids(saveAndWait()), kCompleted);
        EXPECT_EQ(snapshot(uploaded()), complete);
    }
}

// A save that fails part way takes back the files it named and its temporary; one whose server went cannot,
// and the next save of the range replaces the temporary it left.
TEST_F(SaveToFtpTest, AFailedSaveLeavesNothingOfItsOwn)
{
    VYK_REQUIRE_PYFTPD();
    ASSERT_TRUE(serve());
    giveRange(1000, 11000);
    server.reset();
    {
        SCOPED_TRACE("the server's disk full at the third file");
        ftp_test::PyFtpdOptions options;
        options.root = root.path();
        options.users = {QStringLiteral("saver:secret")};
        options.listWildcards = true;
        options.fullAfterFiles = 2;
        ftp_test::PyFtpdServer full(options);
        ASSERT_NE(full.port(), 0) << full.error().toStdString();
        ASSERT_EQ(saver->put_Path(destinationOn(full)), S_OK);
        const std::vector<SaveEvent> events = saveAndWait();
        ASSERT_GE(events.size(), 2u);
        EXPECT_EQ(events.back().dispid, DISPID_SAVEEVENTS_SAVEABORTED);
        EXPECT_EQ(events[events.size() - 2].value, LONG(0xE00C0000 | (20000 + 452)))
            << std::hex << events[events.size() - 2].value;
        EXPECT_EQ(uploadedNamesIn(uploaded()), QStringList());
    }
    {
        SCOPED_TRACE("the server killed during the second transfer");
        for (const QString& name : uploadedNamesIn(uploaded()))
            QFile::remove(QDir(uploaded()).filePath(name));
        std::unique_ptr<ftp_test::PyFtpdServer> slow = startServer(16000);
        ASSERT_EQ(saver->put_Path(destinationOn(*slow)), S_OK);
        // 66: the first file named, the second under way; the server goes with its temporary half written.
        platform::Event reached(true, false);
        sink->setHandler([&](const SaveEvent& event) {
            if (event.dispid == DISPID_SAVEEVENTS_SAVEPROGRESS && event.value >= 66) reached.set();
        });
        sink->clear();
        ASSERT_EQ(saver->Save(), S_OK);
        ASSERT_EQ(platform::waitForSingle(reached, 60000), WAIT_OBJECT_0);
        QElapsedTimer written;
        written.start();
        const QString temporary = QStringLiteral(".vyk-upload-*");
        while (QDir(uploaded()).entryList({temporary}, QDir::Files | QDir::Hidden).isEmpty() &&
               written.elapsed() < test_bounds::kGenerousMs)
            QThread::msleep(20);
        QThread::msleep(300);
        slow.reset();
        ASSERT_TRUE(sink->waitForEnd(60000));
        sink->setHandler({});
        EXPECT_EQ(sink->events().back().dispid, DISPID_SAVEEVENTS_SAVEABORTED);
        ASSERT_FALSE(QDir(uploaded()).entryList({temporary}, QDir::Files | QDir::Hidden).isEmpty());

        ASSERT_TRUE(serve());
        ASSERT_EQ(saver->put_Path(destination()), S_OK);
        ASSERT_EQ(dispids(saveAndWait()), kCompleted);
        EXPECT_EQ(uploadedNamesIn(uploaded()).size(), 3)
            << uploadedNamesIn(uploaded()).join(u' ').toStdString();
        EXPECT_TRUE(QDir(uploaded()).entryList({temporary}, QDir::Files | QDir::Hidden).isEmpty());
        ComPtr<IVYKAudioInfo> saved = openDay(uploaded(), kLocation, CVykDateTime(start).GetDate());
        ASSERT_TRUE(saved);
        EXPECT_EQ(readRangePcm(saved.get()), readRangePcm(audio.get()));
    }
}

// A save that cannot log on or cannot open its folder says where: the server (host:port), the folder as the
// path names it and the server's answer, the user a refused logon was for, or that the path gave the user no
// password; never the password. On pyftpdlib (a user with a password) and vsftpd (anonymous only).
TEST_F(SaveToFtpTest, AFailedLogonOrFolderNamesTheServerAndTheFolderButNoPassword)
{
    VYK_REQUIRE_PYFTPD();
    VYK_REQUIRE_VSFTPD();
    ASSERT_TRUE(serve());
    ftp_test::VsftpdServer vsftpd({root.path(), {}, 0});
    ASSERT_NE(vsftpd.port(), 0) << vsftpd.error().toStdString();
    giveRange(1000, 5000);
    const QString py = QStringLiteral("127.0.0.1:%1").arg(server->port());
    const QString vs = QStringLiteral("127.0.0.1:%1").arg(vsftpd.port());
    const QString folderText = SaveToFtpString(VYK_FTP_SAVE_FOLDER_PROBLEM);
    const HRESULT refusedLogon = HRESULT(0xE00C0000 | (20000 + 530));
    const struct Case {
        const char* what;
        QString path;
        HRESULT error;
        QString begins, ends; // of the description
    } cases[] = {
        {"pyftpdlib, a missing folder", QStringLiteral("ftp://saver:secret@%1/nosuchdir/deeper").arg(py),
         saverError(VYK_FTP_SAVE_FOLDER_PROBLEM), folderText + QStringLiteral("\r\n\r\n550 "),
         QStringLiteral("\r\n\r\nServer: %1, folder: /nosuchdir/deeper.").arg(py)},
        {"vsftpd, a missing folder", QStringLiteral("ftp://%1/nosuchdir/deeper").arg(vs),
         saverError(VYK_FTP_SAVE_FOLDER_PROBLEM), folderText + QStringLiteral("\r\n\r\n550 "),
         QStringLiteral("\r\n\r\nServer: %1, folder: /nosuchdir/deeper.").arg(vs)},
        {"pyftpdlib, a wrong password", QStringLiteral("ftp://saver:secrets@%1/up").arg(py), refusedLogon,
         QStringLiteral("Unable to log in. Check user name and password are correct.\r\n\r\n530 "),
         QStringLiteral("\r\n\r\nServer: %1, user: saver.").arg(py)},
        {"vsftpd, a user of a server for anonymous logons",
         QStringLiteral("ftp://saver:secret@%1/up").arg(vs), refusedLogon,
         QStringLiteral("Unable to log in. Check user name and password are correct.\r\n\r\n530 "),
         QStringLiteral("\r\n\r\nServer: %1, user: saver.").arg(vs)},
        {"pyftpdlib, no password", QStringLiteral("ftp://saver@%1/up").arg(py), refusedLogon,
         QStringLiteral(
             "The path names the user \"saver\" but no password, so the FTP server %1 could not be "
             "logged on to.")
             .arg(py),
         QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(saver->put_Path(c.path), S_OK);
        const std::vector<SaveEvent> events = saveAndWait();
        ASSERT_GE(events.size(), 2u);
        EXPECT_EQ(events.back().dispid, DISPID_SAVEEVENTS_SAVEABORTED);
        const SaveEvent& error = events[events.size() - 2];
        ASSERT_EQ(error.dispid, DISPID_SAVEEVENTS_SAVEERROR);
        EXPECT_EQ(error.value, LONG(c.error)) << std::hex << error.value;
        EXPECT_TRUE(error.text.startsWith(c.begins)) << error.text.toStdString();
        EXPECT_TRUE(error.text.endsWith(c.ends)) << error.text.toStdString();
        EXPECT_FALSE(error.text.contains(QStringLiteral("secret"))) << error.text.toStdString();
        EXPECT_TRUE(uploadedNamesIn(uploaded()).isEmpty());
    }
}

// Stop returns once the save has ended: its last event has come, what it put on the server is gone (a server
// that answers DELE only after 2.5 s) and the next Save starts at once. Stopped during the first transfer,
// from the test's thread, on pyftpdlib and vsftpd (both 16 000 bytes a second).
TEST_F(SaveToFtpTest, StopReturnsOnceTheSaveHasEndedSoASaveMayFollowAtOnce)
{
    VYK_REQUIRE_PYFTPD();
    VYK_REQUIRE_VSFTPD();
    ASSERT_TRUE(serve());
    ftp_test::PyFtpdOptions options;
    options.root = root.path();
    options.users = {QStringLiteral("saver:secret")};
    options.listWildcards = true;
    options.throttleBytesPerSecond = 16000;
    options.deleteDelayMs = 2500;
    ftp_test::PyFtpdServer slowDeletes(options);
    ASSERT_NE(slowDeletes.port(), 0) << slowDeletes.error().toStdString();
    const std::unique_ptr<ftp_test::PyFtpdServer> unlimited = startServer(0);
    ftp_test::VsftpdServer slowVsftpd({root.path(), {}, 16000});
    ftp_test::VsftpdServer fastVsftpd({root.path(), {}, 0});
    ASSERT_NE(slowVsftpd.port(), 0) << slowVsftpd.error().toStdString();
    ASSERT_NE(fastVsftpd.port(), 0) << fastVsftpd.error().toStdString();
    ASSERT_TRUE(slowVsftpd.adopt(uploaded()));
    giveRange(1000, 11000);
    const struct Case {
        const char* what;
        QString stopped, completed; // the paths of the stopped save and of the one after it
    } cases[] = {
        {"pyftpdlib", destinationOn(slowDeletes), destinationOn(*unlimited)},
        {"vsftpd", QStringLiteral("ftp://127.0.0.1:%1/up").arg(slowVsftpd.port()),
         QStringLiteral("ftp://127.0.0.1:%1/up").arg(fastVsftpd.port())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString& name : uploadedNamesIn(uploaded()))
            QFile::remove(QDir(uploaded()).filePath(name));
        platform::Event reached(true, false);
        sink->setHandler([&](const SaveEvent& event) {
            if (event.dispid == DISPID_SAVEEVENTS_SAVEPROGRESS && event.value >= 58) reached.set();
        });
        sink->clear();
        ASSERT_EQ(saver->put_Path(c.stopped), S_OK);
        ASSERT_EQ(saver->Save(), S_OK);
        ASSERT_EQ(platform::waitForSingle(reached, 60000), WAIT_OBJECT_0);
        EXPECT_EQ(saver->Stop(), S_OK);
        sink->setHandler({});
        const std::vector<SaveEvent> events = sink->events();
        EXPECT_EQ(terminalEvents(events), 1);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back().dispid, DISPID_SAVEEVENTS_SAVEABORTED);
        EXPECT_TRUE(uploadedNamesIn(uploaded()).isEmpty())
            << uploadedNamesIn(uploaded()).join(u' ').toStdString();
        EXPECT_TRUE(spoolEntries().isEmpty());

        ASSERT_EQ(saver->put_Path(c.completed), S_OK);
        sink->clear();
        const HRESULT hr = saver->Save();
        EXPECT_EQ(hr, S_OK) << std::hex << hr;
        if (FAILED(hr)) continue;
        ASSERT_TRUE(sink->waitForEnd(60000));
        EXPECT_EQ(dispids(sink->events()), kCompleted);
        EXPECT_EQ(uploadedNamesIn(uploaded()).size(), 3);
    }
}

TEST_F(SaveToFtpTest, PathTable)
{
    struct Case {
        QString path;
        HRESULT put;
        QString shown; // get Path afterwards
    } cases[] = {
        {QStringLiteral("ftp://host/"), S_OK, QStringLiteral("ftp://host/")},
        {QStringLiteral("FTP://Host/a/b"), S_OK, QStringLiteral("ftp://Host/a/b")},
        {QStringLiteral("ftp://host"), E_INVALIDARG, QStringLiteral("ftp://Host/a/b")},
        {QStringLiteral("file:///x"), saverError(VYK_UNSUPPORTED_PROTOCOL), QStringLiteral("ftp://Host/a/b")},
        // Trimmed before it is split: the blank in front used to leave the host empty.
        {QStringLiteral(" ftp://h/d"), S_OK, QStringLiteral("ftp://h/d")},
        {QStringLiteral("ftp://h/d\\ "), S_OK, QStringLiteral("ftp://h/d")},
        {QStringLiteral("ftp://h/d\r\nDELE x"), E_INVALIDARG, QStringLiteral("ftp://h/d")},
        // The password is never shown.
        {QStringLiteral("ftp://user:pw@h:2121/d"), S_OK, QStringLiteral("ftp://user@h:2121/d")},
    };
    QString shown;
    EXPECT_EQ(saver->get_Path(&shown), saverError(VYK_NO_SAVE_DESTINATION));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(saver->put_Path(c.path), c.put);
        EXPECT_EQ(saver->get_Path(&shown), S_OK);
        EXPECT_EQ(shown, c.shown);
    }
}

TEST_F(SaveToFtpTest, LocationTable)
{
    struct Case {
        QString location;
        HRESULT put;
        QString named; // in the description
    } cases[] = {
        {QString(28, QLatin1Char('a')), S_OK, {}},
        {QString(29, QLatin1Char('a')), saverError(VYK_INVALID_LOCATION_NAME), {}},
        {QStringLiteral("a_b"), saverError(VYK_INVALID_LOCATION_NAME), QStringLiteral("\"_\"")},
        {QStringLiteral("a[b"), saverError(VYK_INVALID_LOCATION_NAME), QStringLiteral("\"[\"")},
        {QStringLiteral(" Room 2 "), S_OK, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location.toStdString());
        EXPECT_EQ(saver->put_Location(c.location), c.put);
        if (!c.named.isEmpty()) {
            ComPtr<IErrorInfo> info;
            ASSERT_EQ(GetErrorInfo(0, info.put()), S_OK);
            QString description;
            info->GetDescription(&description);
            EXPECT_TRUE(description.contains(c.named)) << description.toStdString();
        }
    }
    QString location;
    EXPECT_EQ(saver->get_Location(&location), S_OK);
    EXPECT_EQ(location, QStringLiteral("Room 2"));
}

TEST_F(SaveToFtpTest, SaveChecksInOrder)
{
    QTemporaryDir other;
    const QString aFile = other.filePath(QStringLiteral("plain.txt"));
    QFile plain(aFile);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    SHORT progress = 0;
    EXPECT_EQ(saver->get_Progress(&progress), saverError(VYK_NO_SAVE_IN_PROGRESS));
    EXPECT_EQ(saver->Stop(), S_OK);

    EXPECT_EQ(saver->Save(), saverError(VYK_NO_AUDIO));
    audio = openDay(source.path(), kLocation, CVykDateTime(start).GetDate());
    ASSERT_EQ(saver->put_Audio(audio.get()), S_OK);
    EXPECT_EQ(saver->Save(), saverError(VYK_NO_SAVE_DESTINATION));
    ASSERT_EQ(saver->put_Path(QStringLiteral("ftp://127.0.0.1/up")), S_OK);
    const struct {
        QString spool;
        HRESULT save;
    } spools[] = {
        {other.filePath(QStringLiteral("missing")), MakeVykError(FACILITY_VYK_SAVERS, ERROR_PATH_NOT_FOUND)},
        {aFile, MakeVykError(FACILITY_VYK_SAVERS, ERROR_PATH_NOT_FOUND)},
    };
    for (const auto& s : spools) {
        SCOPED_TRACE(s.spool.toStdString());
        saver->setSettings({true, s.spool});
        EXPECT_EQ(saver->Save(), s.save);
    }
    EXPECT_TRUE(sink->events().empty());
    ComPtr<IDispatch> given;
    EXPECT_EQ(saver->get_Audio(given.put()), S_OK);
    EXPECT_EQ(saver->put_Audio(nullptr), S_OK);
    EXPECT_EQ(saver->get_Audio(given.put()), saverError(VYK_NO_AUDIO));
}

TEST_F(SaveToFtpTest, SaveChecksTheAudioAndTheSpoolRoomInOrder)
{
    // A wave file opened by its path is not store audio.
    QTemporaryDir other;
    const QString wave = other.filePath(QStringLiteral("interview.wav"));
    StoreFile file;
    file.durationMs = 2000;
    QFile out(wave);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    ASSERT_EQ(out.write(storeFileBytes(file)), storeFileBytes(file).size());
    out.close();
    ComPtr<IVYKAudioInfo> plain;
    ASSERT_EQ(platform::createInstance(QStringLiteral("VYK.OpenFromDisk"), plain), S_OK);
    ASSERT_EQ(plain->put_Path(QStringLiteral("file://") + wave), S_OK);
    ASSERT_EQ(plain->OpenAudio(), S_OK);
    // 160 000 bytes of PCM: more than the small spool holds.
    audio = openDay(source.path(), kLocation, CVykDateTime(start).GetDate());
    ASSERT_TRUE(audio);
    ASSERT_TRUE(SUCCEEDED(audio->SetRangePositions(0, 10000)));
    ASSERT_EQ(saver->put_Path(QStringLiteral("ftp://127.0.0.1/up")), S_OK);

    // The disk source has every range at hand: a range that is not is a fake audio object's. The fakes also
    // take the disk source's ProgID, so they are registered after every disk object is made.
    ASSERT_EQ(registerPanelFakes(), S_OK);
    FakeWorld& world = panelFakeWorld();
    world.reset();
    const auto fakeAudio = [&](bool store) {
        world.created.store = store;
        world.created.rangeAvailable = false;
        ComPtr<IVYKAudioInfo> made;
        EXPECT_EQ(platform::createInstance(QString::fromLatin1(fakeAudioProgId), made), S_OK);
        return made;
    };
    ComPtr<IVYKAudioInfo> notAtHand = fakeAudio(true);
    ComPtr<IVYKAudioInfo> neither = fakeAudio(false);
    ASSERT_TRUE(notAtHand && neither);

    QTemporaryDir small;
    SmallFileSystem tiny(small.path());
    const struct Case {
        const char* what;
        IVYKAudioInfo* audio;
        QString spool;
        HRESULT save;
        bool needsTiny;
    } cases[] = {
        {"a wave file", plain.get(), spool.path(), saverError(VYK_NOT_VELM_FORMAT), false},
        {"not store audio, range not at hand, no room", neither.get(), small.path(),
         saverError(VYK_NOT_VELM_FORMAT), true},
        // A range not at hand is waited for, not refused: the room for it is still checked.
        {"range not at hand, no room", notAtHand.get(), small.path(), SaverError(VYK_FTP_DISK_FULL_ID), true},
        {"more than the spool holds", audio.get(), small.path(), SaverError(VYK_FTP_DISK_FULL_ID), true},
    };
    bool unrun = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsTiny && !tiny.mounted()) {
            unrun = true;
            continue;
        }
        ASSERT_EQ(saver->put_Audio(c.audio), S_OK);
        saver->setSettings({true, c.spool});
        sink->clear();
        EXPECT_EQ(saver->Save(), c.save);
        EXPECT_TRUE(sink->events().empty());
        if (c.save == SaverError(VYK_FTP_DISK_FULL_ID)) {
            ComPtr<IErrorInfo> info;
            ASSERT_EQ(GetErrorInfo(0, info.put()), S_OK);
            QString description;
            info->GetDescription(&description);
            EXPECT_TRUE(description.contains(small.path())) << description.toStdString();
        }
    }
    EXPECT_EQ(saver->put_Audio(nullptr), S_OK);
    if (unrun) GTEST_SKIP() << "no small file system could be mounted here (not root): its cases did not run";
}
