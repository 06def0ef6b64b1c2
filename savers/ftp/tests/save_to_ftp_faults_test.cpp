// The FTP saver against the scripted server: a one-file save whose server drops the control connection at
// every command, resets the data connection in the middle of the upload, or refuses a step. After each: one
// last event, SaveError just before it, the temporary file deleted when the server was still there, the spool
// folder gone, and the next save completes.
#include "platform/net/socket.h"
#include "savers/ftp/tests/scripted_course.h"
#include "testing/test_bounds.h"

#include <QElapsedTimer>
#include <QThread>

using namespace ftp_save_test;
using namespace std::chrono_literals;
using ftp_test::Act;
using ftp_test::ScriptedFtpServer;

namespace {

// The remote directory could not be made the current one.
const HRESULT kDirectoryFailed = saverError(40109);

class SaveToFtpFaults : public ScriptedSaveTest {};

} // namespace

TEST_F(SaveToFtpFaults, TheNormalCourse)
{
    giveFirstSeconds();
    QList<QByteArray> lines;
    const std::vector<SaveEvent> events = saveTo(actsOf(normalSave()), &lines);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().dispid, DISPID_SAVEEVENTS_SAVECOMPLETE);
    const std::vector<Exchange> expected = normalSave();
    ASSERT_EQ(lines.size(), qsizetype(expected.size())) << linesText(lines).toStdString();
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(lines[qsizetype(i)].startsWith(expected[i].command))
            << i << ": " << lines[qsizetype(i)].data();
    // The file goes up under its temporary name and is named by the rename.
    const QByteArray temporary = lines[indexOf(expected, "STOR")].mid(5);
    EXPECT_EQ(lines[indexOf(expected, "RNFR")], "RNFR " + temporary);
    EXPECT_FALSE(temporary.contains('_'));
}

TEST_F(SaveToFtpFaults, ControlConnectionDroppedAtEveryCommand)
{
    giveFirstSeconds();
    const std::vector<Exchange> course = normalSave();
    const int quit = indexOf(course, "QUIT");
    for (int at = 0; at < quit; ++at) {
        SCOPED_TRACE(course[std::size_t(at)].command);
        std::vector<Exchange> cut(course.begin(), course.begin() + at);
        cut.push_back({course[std::size_t(at)].command, {Act::close()}});
        QList<QByteArray> lines;
        const std::vector<SaveEvent> events = saveTo(actsOf(cut), &lines);
        ASSERT_FALSE(events.empty());
        // Without the server the failure is its dropped connection; a drop before the directory is set
        // fails the directory change.
        const LONG error = events.size() >= 2 ? events[events.size() - 2].value : 0;
        EXPECT_TRUE(HRESULT(error) == kDirectoryFailed ||
                    (std::uint32_t(error) & 0xFFFF0000u) == std::uint32_t(FTP_ERROR_BASE))
            << std::hex << error;
        expectAbortedThenRecovers(events, HRESULT(error));
    }
}

TEST_F(SaveToFtpFaults, DataConnectionResetDuringTheUpload)
{
    giveFirstSeconds();
    std::vector<Exchange> course = normalSave();
    const int stor = indexOf(course, "STOR");
    course.resize(std::size_t(stor) + 1);
    course.back().answer = {Act::reply("150 send"), Act::dataReset(), Act::reply("426 broken")};
    course.push_back({"DELE .vyk-upload-", {Act::reply("250 deleted")}});
    course.push_back({"QUIT", {Act::reply("221 bye")}});
    QList<QByteArray> lines;
    const std::vector<SaveEvent> events = saveTo(actsOf(course), &lines);
    ASSERT_FALSE(events.empty());
    EXPECT_TRUE(lines.size() > stor + 1 && lines[stor + 1] == "DELE " + lines[stor].mid(5))
        << linesText(lines).toStdString();
    expectAbortedThenRecovers(events, events.size() >= 2 ? HRESULT(events[events.size() - 2].value) : S_OK);
}

TEST_F(SaveToFtpFaults, RefusalsEndTheSaveAndDeleteTheTemporary)
{
    giveFirstSeconds();
    struct Case {
        const char* command;
        const char* reply;
        HRESULT error;
        bool deletesTemporary;
        const char* says = nullptr; // what SaveError's text must hold besides the server's words
    } cases[] = {
        {"PASS", "530 not logged in", ftpReply(530), false},
        {"CWD", "550 no such directory", kDirectoryFailed, false},
        // A server that cannot store the file: its disk, not the user's.
        {"STOR", "452 no room", ftpReply(452), true, "its own disk failed or is full, not this computer's."},
        {"STOR", "451 Failure writing to local file.", ftpReply(451), true,
         "its own disk failed or is full, not this computer's."},
        {"RNFR", "550 gone", ftpReply(550), true},
        {"RNTO", "553 not allowed", ftpReply(553), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        std::vector<Exchange> course = normalSave();
        const int at = indexOf(course, c.command);
        ASSERT_GE(at, 0);
        course.resize(std::size_t(at) + 1);
        course.back().answer = {Act::reply(c.reply)};
        if (c.deletesTemporary) course.push_back({"DELE .vyk-upload-", {Act::reply("250 deleted")}});
        course.push_back({"QUIT", {Act::reply("221 bye")}});
        QList<QByteArray> lines;
        const std::vector<SaveEvent> events = saveTo(actsOf(course), &lines);
        const qsizetype deletes = std::count_if(
            lines.begin(), lines.end(), [](const QByteArray& line) { return line.startsWith("DELE "); });
        EXPECT_EQ(deletes, c.deletesTemporary ? 1 : 0) << linesText(lines).toStdString();
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const QByteArray& l) { return l.startsWith("RNTO"); }),
                  QByteArray(c.command) == "RNTO" ? 1 : 0);
        if (c.says && events.size() >= 2) {
            const QString text = events[events.size() - 2].text;
            EXPECT_TRUE(text.contains(QString::fromLatin1(c.reply))) << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("The server 127.0.0.1:"))) << text.toStdString();
            EXPECT_TRUE(text.contains(QString::fromLatin1(c.says))) << text.toStdString();
        }
        expectAbortedThenRecovers(events, c.error);
    }
}

TEST_F(SaveToFtpFaults, NoSuchFileToTheListingIsAnEmptyListing)
{
    giveFirstSeconds();
    for (const char* reply : {"450 no files", "550 no such file"}) {
        SCOPED_TRACE(reply);
        std::vector<Exchange> course = normalSave();
        for (Exchange& exchange : course)
            if (QByteArray(exchange.command).startsWith("LIST Room?1*"))
                exchange.answer = {Act::reply(reply)};
        QList<QByteArray> lines;
        const std::vector<SaveEvent> events = saveTo(actsOf(course), &lines);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back().dispid, DISPID_SAVEEVENTS_SAVECOMPLETE)
            << (events.size() > 1 ? events[events.size() - 2].text.toStdString() : "");
        ASSERT_EQ(lines.size(), qsizetype(course.size())) << linesText(lines).toStdString();
        for (std::size_t i = 0; i < course.size(); ++i)
            EXPECT_TRUE(lines[qsizetype(i)].startsWith(course[i].command))
                << i << ": " << lines[qsizetype(i)].data();
    }
}

// Stop returns soon whatever the server does while the worker waits for it (here the reply to CWD trickles
// for 200 s, or never comes), and so does the saver's last release: the stop cuts short the step the worker
// waits for, and the worker ends and cleans up after itself.
TEST_F(SaveToFtpFaults, StopAndReleaseReturnWithoutWaitingForTheServer)
{
    // The worker's time-out (30 ticks) on ticks of 4 s, 120 s: far past the bound of a stop below, which a
    // stop that sat it out would pass.
    struct LongTicks {
        LongTicks() { platform::net::ticks::setInterval(4000); }
        ~LongTicks() { platform::net::ticks::setInterval(0); }
    } longTicks;
    constexpr qint64 kBoundMs = test_bounds::kGenerousMs;
    const std::vector<Exchange> course = normalSave();
    const int cwd = indexOf(course, "CWD");
    const struct {
        const char* name;
        std::vector<Act> answer;
    } cases[] = {
        {"CWD answered a byte a second", {Act::trickle("250 " + QByteArray(200, 'x') + "\r\n", 1, 1000ms)}},
        {"CWD never answered", {Act::silence()}},
    };
    for (const auto& c : cases) {
        for (const bool release : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (release ? ", released" : ", stopped"));
            giveFirstSeconds();
            std::vector<Exchange> cut(course.begin(), course.begin() + cwd);
            cut.push_back({"CWD", c.answer});
            auto server = std::make_unique<ScriptedFtpServer>(actsOf(cut));
            ASSERT_EQ(
                saver->put_Path(QStringLiteral("ftp://saver:secret@127.0.0.1:%1/up").arg(server->port())),
                S_OK);
            sink->clear();
            ASSERT_EQ(saver->Save(), S_OK);
            ASSERT_TRUE(server->waitForLines(cwd + 1));
            QElapsedTimer clock;
            clock.start();
            if (release) {
                saver.reset();
            } else {
                EXPECT_EQ(saver->Stop(), S_OK);
            }
            EXPECT_LT(clock.elapsed(), kBoundMs);
            server.reset(); // the worker's call ends with the connection
            if (release) {
                // Released, the saver tells nobody: the worker's clean-up shows that it has ended.
                QElapsedTimer cleanUp;
                cleanUp.start();
                while (!spoolEntries().isEmpty() && cleanUp.elapsed() < 30000)
                    QThread::msleep(20);
                EXPECT_TRUE(spoolEntries().isEmpty());
                QThread::msleep(200);
                ASSERT_EQ(CSaveToFTP::create(saver), S_OK);
                saver->setSettings({true, spool.path()});
                ASSERT_EQ(SaveSink::create(sink), S_OK);
                ASSERT_NE(adviseDirect(static_cast<IVYKSaveAudio*>(saver.get()), sink.get()), 0u);
            } else {
                ASSERT_TRUE(sink->waitForEnd(30000));
                EXPECT_EQ(terminalEvents(sink->events()), 1);
                EXPECT_EQ(sink->events().back().dispid, DISPID_SAVEEVENTS_SAVEABORTED);
            }
        }
    }
}

// A file the listing gives under the spool file's name with another size is an older copy: the file goes up
// under its temporary name and is renamed onto it, with no look for the name; a server whose rename does not
// replace has the older copy deleted just before the rename.
TEST_F(SaveToFtpFaults, AnOlderCopyIsReplacedOnceTheNewOneIsWhole)
{
    giveFirstSeconds();
    const QByteArray name = BuildStoreName(kLocation, addMilliseconds(start, 1000), true).toUtf8();
    const QByteArray line = "-rw-r--r-- 1 saver saver 1234 Dec 13 10:00 " + name + "\r\n";
    const std::vector<Exchange> renamed{{"RNFR .vyk-upload-", {Act::reply("350 go on")}},
                                        {"RNTO Room 1_", {Act::reply("250 named")}}};
    std::vector<Exchange> refused{{"RNFR .vyk-upload-", {Act::reply("350 go on")}},
                                  {"RNTO Room 1_", {Act::reply("553 file exists")}},
                                  {"DELE Room 1_", {Act::reply("250 deleted")}}};
    refused.insert(refused.end(), renamed.begin(), renamed.end());
    const struct Case {
        const char* what;
        std::vector<Exchange> naming; // the commands after the STOR
    } cases[] = {{"the rename replaces", renamed}, {"the rename refuses to replace", refused}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Exchange> course = normalSave();
        const int listed = indexOf(course, "LIST Room?1*.wav");
        course[std::size_t(listed)].answer = {Act::reply("150 here"), Act::dataSend(line), Act::dataClose(),
                                              Act::reply("226 done")};
        // Listed by the first pattern: neither the second nor the folder is asked.
        while (QByteArray(course[std::size_t(listed) + 1].command) == "PASV" ||
               QByteArray(course[std::size_t(listed) + 1].command).startsWith("LIST"))
            course.erase(course.begin() + listed + 1);
        const int size = indexOf(course, "SIZE");
        course.erase(course.begin() + size, course.begin() + indexOf(course, "QUIT"));
        course.insert(course.begin() + size, c.naming.begin(), c.naming.end());
        QList<QByteArray> lines;
        const std::vector<SaveEvent> events = saveTo(actsOf(course), &lines);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back().dispid, DISPID_SAVEEVENTS_SAVECOMPLETE)
            << (events.size() > 1 ? events[events.size() - 2].text.toStdString() : "");
        ASSERT_EQ(lines.size(), qsizetype(course.size())) << linesText(lines).toStdString();
        for (std::size_t i = 0; i < course.size(); ++i)
            EXPECT_TRUE(lines[qsizetype(i)].startsWith(course[i].command))
                << i << ": " << lines[qsizetype(i)].data();
    }
}

// Before its rename a file's final name is looked for with SIZE; a server that does not answer SIZE is asked
// with a listing of the name. A file found there is never replaced: the save ends and takes its temporary
// back.
TEST_F(SaveToFtpFaults, TheLookForTheFinalName)
{
    giveFirstSeconds();
    const QByteArray name = BuildStoreName(kLocation, addMilliseconds(start, 1000), true).toUtf8();
    const QByteArray listName = "LIST " + QByteArray(name).replace(' ', '?'); // the courses point into it
    const QByteArray line = "-rw-r--r-- 1 saver saver 1234 Dec 13 10:00 " + name + "\r\n";
    const std::vector<Act> listed{Act::reply("150 here"), Act::dataSend(line), Act::dataClose(),
                                  Act::reply("226 done")};
    const auto unknownSize = [&](const char* reply, std::vector<Act> listing) {
        std::vector<Exchange> look{{"SIZE ", {Act::reply(reply)}}};
        for (Exchange& step : passiveTransfer(listName.constData(), std::move(listing)))
            look.push_back(std::move(step));
        return look;
    };
    const struct Case {
        const char* what;
        std::vector<Exchange> look; // the commands after the STOR, up to the rename or the clean-up
        bool there;
    } cases[] = {
        {"SIZE finds none", {{"SIZE Room 1_", {Act::reply("550 no such file")}}}, false},
        {"SIZE finds one", {{"SIZE Room 1_", {Act::reply("213 1234")}}}, true},
        {"no SIZE, the listing finds none",
         unknownSize("500 unknown command", {Act::reply("550 no such file")}), false},
        {"no SIZE, the listing finds one", unknownSize("502 not implemented", listed), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Exchange> course = normalSave();
        course.resize(std::size_t(indexOf(course, "SIZE")));
        course.insert(course.end(), c.look.begin(), c.look.end());
        if (c.there) {
            course.push_back({"DELE .vyk-upload-", {Act::reply("250 deleted")}});
        } else {
            course.push_back({"RNFR .vyk-upload-", {Act::reply("350 go on")}});
            course.push_back({"RNTO Room 1_", {Act::reply("250 named")}});
        }
        course.push_back({"QUIT", {Act::reply("221 bye")}});
        QList<QByteArray> lines;
        const std::vector<SaveEvent> events = saveTo(actsOf(course), &lines);
        ASSERT_EQ(lines.size(), qsizetype(course.size())) << linesText(lines).toStdString();
        for (std::size_t i = 0; i < course.size(); ++i)
            EXPECT_TRUE(lines[qsizetype(i)].startsWith(course[i].command))
                << i << ": " << lines[qsizetype(i)].data();
        if (c.there) {
            expectAbortedThenRecovers(events, saverError(80));
        } else {
            ASSERT_FALSE(events.empty());
            EXPECT_EQ(events.back().dispid, DISPID_SAVEEVENTS_SAVECOMPLETE);
        }
    }
}
