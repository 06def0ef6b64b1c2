// The FTP saver against the scripted server: a one-file save whose server drops the control connection at
// every command, resets the data connection in the middle of the upload, or refuses a step. After each: one
// last event, SaveError just before it, the temporary file deleted when the server was still there, the spool
// folder gone, and the next save completes.
#include "savers/ftp/tests/scripted_course.h"

using namespace ftp_save_test;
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
    } cases[] = {
        {"PASS", "530 not logged in", ftpReply(530), false},
        {"CWD", "550 no such directory", kDirectoryFailed, false},
        {"STOR", "452 no room", ftpReply(452), true},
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
