// The FTP saver against the scripted server: a one-file save whose server drops the control connection at
// every command, resets the data connection in the middle of the upload, or refuses a step. After each: one
// last event, SaveError just before it, the temporary file deleted when the server was still there, the spool
// folder gone, and the next save completes.
#include "savers/ftp/tests/save_to_ftp_fixture.h"

#include "testing/ftp_script_server.h"

using namespace ftp_save_test;
using ftp_test::Act;
using ftp_test::ScriptedFtpServer;

namespace {

// The failure of a server's reply code, as the FTP library reports it.
HRESULT ftpReply(int reply)
{
    return HRESULT(std::uint32_t(FTP_ERROR_BASE) | std::uint32_t(20000 + reply));
}

// The remote directory could not be made the current one.
const HRESULT kDirectoryFailed = saverError(40109);

// One command of the save and the server's answer (after its line).
struct Exchange {
    const char* command; // how the line begins
    std::vector<Act> answer;
};

std::vector<Exchange> passiveTransfer(const char* command, std::vector<Act> data)
{
    return {{"TYPE", {Act::reply("200 Type set")}}, {"PASV", {Act::passive()}}, {command, std::move(data)}};
}

// The commands of a save of one file into an empty directory "up", in order.
std::vector<Exchange> normalSave()
{
    std::vector<Exchange> all{{"USER", {Act::reply("331 password")}},
                              {"PASS", {Act::reply("230 in")}},
                              {"REST", {Act::reply("502 no")}},
                              {"CWD", {Act::reply("250 here")}}};
    // The data connection is taken before it is closed: a listener closed with the client's connection in
    // its queue would reset it.
    const std::vector<Act> emptyListing{Act::reply("150 here"), Act::dataSend(""), Act::dataClose(),
                                        Act::reply("226 done")};
    for (const auto& part : {passiveTransfer("LIST Room?1*.wav", emptyListing),
                             passiveTransfer("LIST Room?1*.WAV", emptyListing),
                             passiveTransfer("STOR .vyk-upload-", {Act::reply("150 send"), Act::dataReceive(),
                                                                   Act::reply("226 stored")}),
                             passiveTransfer("LIST Room?1_", {Act::reply("550 no such file")})})
        all.insert(all.end(), part.begin(), part.end());
    all.push_back({"RNFR .vyk-upload-", {Act::reply("350 go on")}});
    all.push_back({"RNTO Room 1_", {Act::reply("250 named")}});
    all.push_back({"QUIT", {Act::reply("221 bye")}});
    return all;
}

std::vector<Act> actsOf(const std::vector<Exchange>& exchanges)
{
    std::vector<Act> acts{Act::reply("220 ready")};
    for (const Exchange& exchange : exchanges) {
        acts.push_back(Act::expect());
        acts.insert(acts.end(), exchange.answer.begin(), exchange.answer.end());
    }
    return acts;
}

int indexOf(const std::vector<Exchange>& exchanges, const char* command)
{
    for (std::size_t i = 0; i < exchanges.size(); ++i)
        if (QByteArray(exchanges[i].command).startsWith(command)) return int(i);
    return -1;
}

QString linesText(const QList<QByteArray>& lines)
{
    QStringList text;
    for (const QByteArray& line : lines)
        text << QString::fromUtf8(line);
    return text.join(QStringLiteral(" | "));
}

class SaveToFtpFaults : public SaveToFtpTest {
protected:
    // Saves the range's first seconds (one file) to a server playing `acts`; the events and the lines.
    std::vector<SaveEvent> saveTo(std::vector<Act> acts, QList<QByteArray>* lines)
    {
        ScriptedFtpServer server(std::move(acts));
        server.refuseLaterConnections();
        EXPECT_EQ(saver->put_Path(QStringLiteral("ftp://saver:secret@127.0.0.1:%1/up").arg(server.port())),
                  S_OK);
        std::vector<SaveEvent> events = saveAndWait();
        *lines = server.lines();
        return events;
    }
    void giveFirstSeconds()
    {
        audio = openDay(source.path(), kLocation, CVykDateTime(start).GetDate());
        ASSERT_TRUE(audio);
        ASSERT_TRUE(SUCCEEDED(audio->SetRangePositions(1000, 3000)));
        ASSERT_EQ(saver->put_Audio(audio.get()), S_OK);
    }
    // The checks after a failed save: SaveError just before the one SaveAborted, nothing after it, no spool
    // folder; then a save to a server that answers everything completes.
    void expectAbortedThenRecovers(const std::vector<SaveEvent>& events, HRESULT error)
    {
        ASSERT_GE(events.size(), 3u);
        EXPECT_EQ(terminalEvents(events), 1);
        EXPECT_EQ(events.back().dispid, DISPID_SAVEEVENTS_SAVEABORTED);
        EXPECT_EQ(events[events.size() - 2].dispid, DISPID_SAVEEVENTS_SAVEERROR);
        EXPECT_EQ(events[events.size() - 2].value, LONG(error))
            << std::hex << events[events.size() - 2].value;
        EXPECT_FALSE(events[events.size() - 2].text.isEmpty());
        EXPECT_TRUE(spoolEntries().isEmpty()) << spoolEntries().join(QLatin1Char(',')).toStdString();
        QList<QByteArray> lines;
        const std::vector<SaveEvent> next = saveTo(actsOf(normalSave()), &lines);
        ASSERT_FALSE(next.empty());
        EXPECT_EQ(next.back().dispid, DISPID_SAVEEVENTS_SAVECOMPLETE)
            << linesText(lines).toStdString() << " / "
            << (next.size() > 1 ? next[next.size() - 2].text.toStdString() : "");
    }
};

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
