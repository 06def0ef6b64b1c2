// The web audio object over the scripted FTP object: its path, location and range rules, reading while the
// day downloads, a refusing server, clones and the system information.
#include "platform/com/task_memory.h"
#include "platform/net/socket_errors.h"
#include "shared/convert/vyk_audio_data.h"
#include "sources/web/open_from_web_internal.h"
#include "sources/web/tests/open_from_web_fixture.h"

using namespace web_object_test;
using namespace open_from_web;

namespace {

// The FTP object's Host, LogonName and LogonPassword (joined by blanks) and Port as the web object set them.
std::pair<QString, SHORT> ftpLogonAndPort(COpenFromWeb& web)
{
    QString host, user, password;
    SHORT port = 0;
    web.Core().Downloader().CallFtpFull([&](IFTP* ftp) {
        ftp->get_Host(&host);
        ftp->get_LogonName(&user);
        ftp->get_LogonPassword(&password);
        return ftp->get_Port(&port);
    });
    return {QStringList{host, user, password}.join(u' '), port};
}

TEST_F(OpenFromWebTest, PathsAreReadIntoTheFtpObjectAndShownWithoutThePassword)
{
    struct Case {
        const char* path;
        HRESULT result;
        const char* shown; // get Path
        const char* logon; // the FTP object's Host, LogonName and LogonPassword, each its own field
        SHORT port;
    };
    // Its own anonymous logon (a fresh Host) keeps its stand-in password.
    const Case cases[] = {
        {"FTP://Store.Example/Rec/Day", S_OK, "ftp://Store.Example/Rec/Day", "Store.Example anonymous guest",
         21},
        {"ftp:\\\\host\\rec\\north", S_OK, "ftp://host/rec/north", "host anonymous guest", 21},
        {"ftp://user:secret@host/rec", S_OK, "ftp://user@host/rec", "host user secret", 21},
        {"ftp://user@host/rec", S_OK, "ftp://user@host/rec", "host user ", 21},
        {"ftp://Anonymous:me@host/rec", S_OK, "ftp://host/rec", "host Anonymous me", 21},
        {"ftp://us:er@p:ss@host/rec", S_OK, "ftp://us@host/rec", "host us er@p:ss", 21},
        {"ftp://host:2121/rec", S_OK, "ftp://host:2121/rec", "host anonymous guest", 2121},
        {"ftp://host:21/rec", S_OK, "ftp://host/rec", "host anonymous guest", 21},
        {"ftp://host", E_INVALIDARG, "", "", 0},
        {"ftp:///rec", E_INVALIDARG, "", "", 0},
        {"ftp://host:99999/rec", E_INVALIDARG, "", "", 0},
        {"file:///srv/rec", FTP_PATH_E_NOT_FTP, "", "", 0},
        {"ftp://host/rec\r\nDELE x", E_INVALIDARG, "", "", 0},
        {"ftp://host/rec\nx", E_INVALIDARG, "", "", 0},
    };
    const QString before = QStringLiteral("ftp://before/dir");
    for (const Case& c : cases) {
        ASSERT_EQ(web->put_Path(before), S_OK);
        EXPECT_EQ(web->put_Path(QString::fromUtf8(c.path)), c.result) << c.path;
        QString shown;
        ASSERT_EQ(web->get_Path(&shown), S_OK);
        const auto [logon, port] = ftpLogonAndPort(*web);
        if (c.result == S_OK) {
            EXPECT_EQ(shown, QString::fromUtf8(c.shown)) << c.path;
            EXPECT_EQ(logon, QString::fromUtf8(c.logon)) << c.path;
            EXPECT_EQ(port, c.port) << c.path;
        } else {
            // A refused path changes nothing.
            EXPECT_EQ(shown, before) << c.path;
            EXPECT_EQ(logon, QStringLiteral("before anonymous guest")) << c.path;
        }
    }
    QString text;
    EXPECT_EQ(web->ErrorDescription(FTP_PATH_E_NOT_FTP, &text), S_OK);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Unable to load or save audio."))) << text.toStdString();
}

TEST_F(OpenFromWebTest, NothingSpecifiedIsNoAudio)
{
    QString text;
    DATE date = 0;
    EXPECT_EQ(web->get_Path(&text), WEB_E_NO_AUDIO);
    EXPECT_EQ(web->get_Location(&text), WEB_E_NO_AUDIO);
    EXPECT_EQ(web->get_Date(&date), WEB_E_NO_AUDIO);
    EXPECT_EQ(web->get_DisplayName(&text), WEB_E_NO_AUDIO);
    EXPECT_EQ(web->OpenAudio(), WEB_E_NO_AUDIO);
    EXPECT_EQ(web->put_Date(-1), E_INVALIDARG);
}

// A location names files of one folder: what would leave the folder, and the wildcards no store name holds,
// are refused. Every other character a location name may carry is taken ("[" among them: the location
// reaches no listing pattern).
TEST_F(OpenFromWebTest, LocationsThatWouldWidenTheListingAreRefused)
{
    ASSERT_EQ(web->put_Location(QStringLiteral("North Wing")), S_OK);
    for (const char* location : {"", ".", "..", "a/b", "a\\b", "*", "Nor?h", "x\ry"}) {
        EXPECT_EQ(web->put_Location(QString::fromUtf8(location)), E_INVALIDARG) << location;
        QString kept;
        ASSERT_EQ(web->get_Location(&kept), S_OK);
        EXPECT_EQ(kept, QStringLiteral("North Wing"));
    }
    for (const char* location : {"[ab]", "Ward[2]", "Room{1,2}", "^$!`()+,-.='"}) {
        EXPECT_EQ(web->put_Location(QString::fromUtf8(location)), S_OK) << location;
        QString kept;
        ASSERT_EQ(web->get_Location(&kept), S_OK);
        EXPECT_EQ(kept, QString::fromUtf8(location));
    }
}

TEST_F(OpenFromWebTest, AnotherLocationClosesTheAudioAndAnotherCaseKeepsIt)
{
    const RemoteDay day(2, 2000);
    serve(day);
    specify(day);
    ASSERT_EQ(web->put_Location(QStringLiteral("Elsewhere")), S_OK); // not opened: no Closed
    ASSERT_EQ(web->put_Location(day.location), S_OK);
    ASSERT_EQ(web->OpenAudio(), S_OK);
    ASSERT_TRUE(log->waitFor(QStringLiteral("1|")));
    const QStringList opened = log->withPrefix(QStringLiteral("1|"));
    EXPECT_TRUE(opened[0].startsWith(QStringLiteral("1|ftp://host/rec|North Wing|North Wing - ")))
        << opened[0].toStdString();
    ASSERT_EQ(web->put_Location(QStringLiteral("NORTH WING")), S_OK);
    EXPECT_TRUE(web->Core().IsAudioOpened());
    ASSERT_EQ(web->put_Location(QStringLiteral("South Wing")), S_OK);
    EXPECT_FALSE(web->Core().IsAudioOpened());
    ASSERT_TRUE(log->waitFor(QStringLiteral("7")));
    // Reopened on another day and closed by the day: one Closed for each opening.
    ASSERT_EQ(web->put_Location(day.location), S_OK);
    ASSERT_EQ(web->OpenAudio(), S_OK);
    ASSERT_EQ(web->put_Date(day.day() + 1), S_OK);
    ASSERT_EQ(web->put_Date(day.day() + 1.5), S_OK);
    ASSERT_EQ(web->OpenAudio(), WEB_E_FILES_NOT_FOUND);
    ASSERT_EQ(web->put_Location(QStringLiteral("Elsewhere")), S_OK);
    ASSERT_EQ(web->put_Date(day.day()), S_OK);
    ASSERT_EQ(web->put_Location(day.location), S_OK);
    ASSERT_EQ(web->OpenAudio(), S_OK);
    ASSERT_EQ(web->CloseAudio(), S_OK);
    ASSERT_EQ(web->CloseAudio(), S_OK);
    QStringList closed;
    ASSERT_TRUE(
        web_test::waitUntil([&] { return (closed = log->withPrefix(QStringLiteral("7"))).size() >= 3; }));
    EXPECT_EQ(log->withPrefix(QStringLiteral("1|")).size(), 3);
    EXPECT_EQ(closed.size(), 3);
}

// Three files: 10:00:00 for 10 s, 10:00:10 for 5 s, then after a gap 11:59:58 for 4 s.
class OpenFromWebRangeTest : public OpenFromWebTest {
protected:
    void SetUp() override
    {
        OpenFromWebTest::SetUp();
        const std::pair<FILETIME, DWORD> files[] = {
            {reader_at(10, 0, 0), 10000}, {reader_at(10, 0, 10), 5000}, {reader_at(11, 59, 58), 4000}};
        for (const auto& [start, ms] : files) {
            store_fixture::StoreFile file;
            file.location = day.location;
            file.start = start;
            file.format = day.format;
            file.durationMs = ms;
            file.extraChunks = false;
            day.files << file;
            day.bytes << store_fixture::storeFileBytes(file);
        }
        serve(day);
        specify(day);
    }
    static FILETIME reader_at(int h, int m, int s) { return store_fixture::fileTime(2026, 12, 13, h, m, s); }
    static DATE timeOf(int h, int m, int s) { return (h * 3600 + m * 60 + s) / 86400.0; }
    LONG position(DATE time)
    {
        LONG p = -1;
        EXPECT_EQ(web->TimeToPosition(time, &p), S_OK);
        return p;
    }
    std::pair<LONG, LONG> range()
    {
        LONG start = -1, end = -1;
        EXPECT_EQ(web->get_RangeStartPosition(&start), S_OK);
        EXPECT_EQ(web->get_RangeEndPosition(&end), S_OK);
        return {start, end};
    }

    RemoteDay day{0, 0};
};

TEST_F(OpenFromWebRangeTest, TimesOfTheDaySetTheRange)
{
    ASSERT_EQ(web->put_RangeStart(0.5), S_OK); // noon of the audio's day
    EXPECT_EQ(range().first, 17000);
    DATE time = 0;
    ASSERT_EQ(web->get_RangeStart(&time), S_OK);
    EXPECT_DOUBLE_EQ(time, day.day() + 0.5);

    ASSERT_EQ(web->put_RangeStartPosition(0), S_OK);
    ASSERT_EQ(web->put_RangeEnd(timeOf(10, 0, 5)), S_OK);
    EXPECT_EQ(range().second, position(day.day() + timeOf(10, 0, 6)) - 1);
    EXPECT_EQ(range().second, 5999);
    ASSERT_EQ(web->get_RangeEnd(&time), S_OK);
    EXPECT_DOUBLE_EQ(time, day.day() + timeOf(10, 0, 5));
}

TEST_F(OpenFromWebRangeTest, AClampedRangeSaysSoAndARefusedOneChangesNothing)
{
    EXPECT_EQ(web->SetRange(timeOf(10, 0, 1), timeOf(10, 0, 11)), S_OK);
    EXPECT_EQ(range(), std::make_pair(LONG(1000), LONG(11999)));
    // The start on the break after the gap, the end in the gap before it.
    EXPECT_EQ(web->SetRange(timeOf(11, 59, 58), timeOf(10, 0, 20)), VYK_S_RANGE_ADJUSTED);

    ASSERT_EQ(web->SetRangePositions(0, 19000), S_OK);
    ASSERT_TRUE(
        web_test::waitUntil([&] { return log->withPrefix(QStringLiteral("3|0|19000")).size() == 2; }));
    const int changes = log->withPrefix(QStringLiteral("3|")).size();
    EXPECT_EQ(web->put_RangeStartPosition(19001), WEB_E_OUT_OF_RANGE);
    EXPECT_EQ(web->put_RangeEndPosition(-2), WEB_E_OUT_OF_RANGE);
    EXPECT_EQ(web->SetRangePositions(-5, 100), WEB_E_OUT_OF_RANGE);
    QString text;
    ASSERT_EQ(web->ErrorDescription(WEB_E_OUT_OF_RANGE, &text), S_OK);
    EXPECT_EQ(text, QStringLiteral("Time or date is outside allowable range."));
    // A change after the refusals: its event is the only one that follows them.
    ASSERT_EQ(web->put_RangeStartPosition(500), S_OK);
    ASSERT_TRUE(log->waitFor(QStringLiteral("3|500|")));
    EXPECT_EQ(log->withPrefix(QStringLiteral("3|")).size(), changes + 1);
    EXPECT_EQ(range(), std::make_pair(LONG(500), LONG(19000)));
}

TEST_F(OpenFromWebRangeTest, SegmentsAreThePresentStretchesOfTheFiles)
{
    LONG start = 0, end = 0;
    ASSERT_TRUE(web_test::waitUntil([&] {
        SHORT all = 0;
        return SUCCEEDED(web->get_RangeAvailable(&all)) && all;
    }));
    ASSERT_EQ(web->GetSegment(1, &start, &end), S_OK);
    EXPECT_EQ(std::make_pair(start, end), std::make_pair(LONG(10000), LONG(15000)));
    EXPECT_EQ(web->GetSegment(3, &start, &end), WEB_E_NO_MORE_SEGMENTS);
    EXPECT_EQ(web->GetSegment(-1, &start, &end), WEB_E_NO_MORE_SEGMENTS);
    QString text;
    ASSERT_EQ(web->ErrorDescription(WEB_E_NO_MORE_SEGMENTS, &text), S_OK);
    EXPECT_EQ(text, QStringLiteral("No more audio segments available."));
    // File gives a URL of the local download.
    ASSERT_EQ(web->get_File(Variant(std::int32_t(12000)), &text), S_OK);
    EXPECT_TRUE(text.startsWith(QStringLiteral("file://") + parent())) << text.toStdString();
    EXPECT_TRUE(text.endsWith(day.name(1))) << text.toStdString();
    EXPECT_EQ(web->get_File(Variant::fromDate(day.day() + timeOf(11, 0, 0)), &text), WEB_E_OUT_OF_RANGE);
}

struct Read {
    HRESULT hr = S_OK;
    DWORD bytes = 0;
};

Read readAudio(COpenFromWeb& web)
{
    VYKAUDIODATA data;
    WAVEFORMATEX* format = nullptr;
    LONG position = 0;
    Read read;
    read.hr = web.ReadAudio(&data, &format, &position);
    read.bytes = data.dwCount * data.dwBytes;
    FreeAudioData(data);
    CoTaskMemFree(format);
    return read;
}

TEST_F(OpenFromWebTest, ReadingTellsTheFormatOnceAndBuffersWhereBytesAreMissing)
{
    const RemoteDay day(2, 10000);
    serve(day);
    server->setChunkBytes(40000); // the header and about two seconds; then the transfer holds
    server->setHoldTransfers(true);
    web->Core().Reader().SetBufferTime(1000);
    specify(day);
    EXPECT_EQ(readAudio(*web).hr, VYK_S_FORMAT_CHANGED);
    EXPECT_EQ(readAudio(*web).hr, S_OK);
    Read read;
    for (int i = 0; i < 40; ++i) {
        read = readAudio(*web);
        if (read.hr != S_OK || read.bytes == 0) break;
    }
    EXPECT_EQ(read.hr, S_OK);
    EXPECT_EQ(read.bytes, 0u);
    ASSERT_TRUE(log->waitFor(QStringLiteral("6|")));
    EXPECT_EQ(log->withPrefix(QStringLiteral("6|")), QStringList{QStringLiteral("6|0|Buffering...||0")});
}

TEST_F(OpenFromWebTest, ARefusingServerIsReportedWithItsHelp)
{
    const RemoteDay day(1, 2000);
    serve(day);
    server->setConnectResult(ftp_test::FakeFtpServer::ftpError(platform::net::WSAECONNREFUSED));
    specify(day);
    EXPECT_EQ(readAudio(*web).hr, WEB_E_CONNECTION_REFUSED);
    // The text names the server it could not reach.
    const QString text =
        QStringLiteral("The server that has the audio to be loaded cannot be contacted.  Please "
                       "check the network settings and try again.  (host:21)");
    ASSERT_TRUE(log->waitFor(QStringLiteral("6|")));
    EXPECT_EQ(log->withPrefix(QStringLiteral("6|")),
              QStringList{QStringLiteral("6|2|") + text + QStringLiteral("|FTP.HLP|131312")});
    QString recorded;
    ASSERT_EQ(web->ErrorDescription(WEB_E_CONNECTION_REFUSED, &recorded), S_OK);
    EXPECT_EQ(recorded, text);
    QString helpFile;
    ULONG context = 0;
    ASSERT_EQ(web->ErrorHelp(WEB_E_CONNECTION_REFUSED, &helpFile, &context), S_OK);
    EXPECT_EQ(helpFile, QStringLiteral("FTP.HLP"));
    EXPECT_EQ(context, 131312u);
}

// A path that names a user without a password (a link's, or the path a password day shows) cannot log on
// as that user: the failure says so and names the server, whether the server refused the logon or the FTP
// object refused to send it. Other logons keep the FTP object's own failure.
TEST_F(OpenFromWebTest, ALogonWithoutThePathsPasswordSaysWhatIsMissingAndNamesTheServer)
{
    const HRESULT refused = ftp_test::FakeFtpServer::ftpError(FtpReplyError(530));
    const HRESULT unsendable = ftp_test::FakeFtpServer::ftpError(FtpErrUnexpected);
    const QString missing =
        QStringLiteral("The path names the user \"alice\" but no password, so the FTP server "
                       "127.0.0.1:2121 could not be logged on to.");
    const struct {
        QString path;
        HRESULT connect;
        HRESULT result;
    } cases[] = {
        {u"ftp://alice@127.0.0.1:2121/rec"_qs, refused, WEB_E_LOGON_WITHOUT_PASSWORD},
        {u"ftp://alice@127.0.0.1:2121/rec"_qs, unsendable, WEB_E_LOGON_WITHOUT_PASSWORD},
        {u"ftp://alice:@127.0.0.1:2121/rec"_qs, refused, refused},
        {u"ftp://alice:S3cret-pw@127.0.0.1:2121/rec"_qs, refused, refused},
        {u"ftp://127.0.0.1:2121/rec"_qs, refused, refused},
        {u"ftp://alice@127.0.0.1:2121/rec"_qs,
         ftp_test::FakeFtpServer::ftpError(platform::net::WSAECONNREFUSED), WEB_E_CONNECTION_REFUSED},
    };
    const RemoteDay day(1, 2000);
    serve(day);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        server->setConnectResult(c.connect);
        ASSERT_EQ(web->put_Path(c.path), S_OK);
        ASSERT_EQ(web->put_Location(day.location), S_OK);
        ASSERT_EQ(web->put_Date(day.day()), S_OK);
        EXPECT_EQ(readAudio(*web).hr, c.result);
        if (c.result != WEB_E_LOGON_WITHOUT_PASSWORD) continue;
        QString recorded;
        ASSERT_EQ(web->ErrorDescription(c.result, &recorded), S_OK);
        EXPECT_EQ(recorded, missing);
    }
}

// A followed day whose download thread has paused (its listing brought nothing new) lists again when
// refreshed. The pause is told by the FTP object's calls, not by its connection: a thread that paused before
// monitoring was switched on is connected again by the switch (thread: List, Disconnect; client: put
// Monitoring, Connect, as it connects whether or not anything is missing), and stays so while paused.
TEST_F(OpenFromWebTest, ARefreshWakesAPausedDownloadAndTellsTheGrowth)
{
    struct Case {
        const char* name;
        bool followedFirst;
    };
    const Case cases[] = {{"followed before the pause", true}, {"followed once paused", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        remake();
        if (HasFatalFailure()) return;
        RemoteDay day(2, 2000, true);
        serve(day);
        specify(day);
        // Watched without the object's mutexes, which the download thread only tries when it lists again.
        const auto paused = [&] {
            return web->Core().Reader().IsRangePresent() && server->count(QStringLiteral("Disconnect")) == 1;
        };
        if (!c.followedFirst) {
            ASSERT_EQ(web->OpenAudio(), S_OK);
            ASSERT_TRUE(web_test::waitUntil(paused, 60000));
        }
        ASSERT_EQ(web->put_Monitoring(1), S_OK);
        if (!c.followedFirst) {
            EXPECT_TRUE(server->connected()); // by the switch, the thread still paused
        }
        ASSERT_TRUE(web_test::waitUntil(paused, 60000));
        ASSERT_TRUE(web->Core().Downloader().IsDownloadThreadRunning());
        const QByteArray more(16000, '\x11'); // a second more of the last file
        server->appendToFile(QStringLiteral("rec/") + day.name(1), more);
        day.bytes[1] += more;
        server->setListing(QStringLiteral("rec"), day.lines());
        ASSERT_EQ(web->RefreshAudio(), S_OK);
        EXPECT_TRUE(log->waitFor(QStringLiteral("2|5000"))) << log->events().join(u' ').toStdString();
    }
}

TEST_F(OpenFromWebTest, SystemInfoHasSevenLinesClosedAndEighteenOpened)
{
    auto lines = [&] {
        Variant info;
        EXPECT_EQ(web->get_SystemInfo(&info), S_OK);
        QStringList all;
        const platform::SafeArray* array = info.parray();
        for (ULONG i = 0; array && i < array->count(); ++i)
            all << array->data<QString>()[i];
        return all;
    };
    QStringList closed = lines();
    ASSERT_EQ(closed.size(), 7) << closed.join(u'\n').toStdString();
    EXPECT_EQ(closed[0], QStringLiteral("VYK Open-From-Web\t"));
    EXPECT_EQ(closed[4], QStringLiteral("Header Timeout\t30 secs"));
    EXPECT_EQ(closed[6], QStringLiteral("FTP Connection\tPassive"));

    const RemoteDay day(2, 2000);
    serve(day);
    specify(day);
    // The path shown names the server as the path does: its port when it is not 21, never the password.
    const struct {
        const char* path;
        const char* shown;
    } cases[] = {{"ftp://reader:hush@host/rec", "ftp://host/rec"},
                 {"ftp://reader:hush@host:2121/rec", "ftp://host:2121/rec"},
                 {"ftp://reader:hush@host:21/rec", "ftp://host/rec"}};
    for (qsizetype i = 0; i < qsizetype(std::size(cases)); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.path);
        ASSERT_EQ(web->put_Path(QString::fromLatin1(c.path)), S_OK);
        ASSERT_EQ(web->OpenAudio(), S_OK);
        const QStringList opened = lines();
        ASSERT_EQ(opened.size(), 18) << opened.join(u'\n').toStdString();
        EXPECT_EQ(opened[2], QStringLiteral("Audio Loaded\t"));
        EXPECT_EQ(opened[3], QStringLiteral("    FTP Path\t") + QString::fromLatin1(c.shown));
        EXPECT_EQ(opened[4], QStringLiteral("    FTP User\treader"));
        EXPECT_EQ(opened[5], QStringLiteral("    Location\tNorth Wing"));
        EXPECT_EQ(opened[12], QStringLiteral("    Channels\t1"));
        EXPECT_EQ(opened[13], QStringLiteral("Download Directory\t") + parent());
        EXPECT_FALSE(opened.join(u'\n').contains(QStringLiteral("hush")));
        ASSERT_TRUE(
            web_test::waitUntil([&] { return log->withPrefix(QStringLiteral("1|")).size() > i; }, 60000));
        EXPECT_EQ(log->withPrefix(QStringLiteral("1|"))[i].section(u'|', 1, 1),
                  QString::fromLatin1(c.shown).replace(QStringLiteral("//"), QStringLiteral("//reader@")));
        ASSERT_EQ(web->CloseAudio(), S_OK);
    }
}

} // namespace
