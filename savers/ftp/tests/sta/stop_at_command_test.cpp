// Stop from a single-threaded apartment while each command of a one-file upload waits for the scripted
// server's answer: the server holds the answer until Stop has signalled and pumps this thread. Afterwards one
// last event, the server saw exactly the commands that follow the held one, the temporary file is named only
// when whole or deleted, the spool folder is gone, and the next save completes.
#include "savers/ftp/tests/scripted_course.h"

#include <QCoreApplication>

#include <optional>

using namespace ftp_save_test;

namespace {

class SaveToFtpStopAtCommand : public ScriptedSaveTest {
protected:
    DWORD apartmentModel() const override { return COINIT_APARTMENTTHREADED; }
};

std::vector<Exchange> tail(std::vector<Exchange> course, int from)
{
    course.erase(course.begin(), course.begin() + from);
    return course;
}

} // namespace

TEST_F(SaveToFtpStopAtCommand, StopWhileEachCommandIsAnswered)
{
    giveFirstSeconds();
    const std::vector<Exchange> normal = normalSave();
    const Exchange quit{"QUIT", {Act::reply("221 bye")}};
    const Exchange deleted{"DELE .vyk-upload-", {Act::reply("250 deleted")}};
    const Exchange abort{"ABOR", {Act::reply("426 aborted"), Act::reply("226 abort done")}};
    struct Case {
        const char* held;                         // the command whose answer waits for the stop
        std::optional<std::vector<Act>> answered; // its answer after the stop, when not the normal one
        std::vector<Exchange> after;
        DISPID last;
        HRESULT error; // the SaveError before SaveAborted, S_OK for none
    } cases[] = {
        {"CWD", {}, {quit}, DISPID_SAVEEVENTS_SAVEABORTED, S_OK},
        {"LIST Room?1*.wav", {}, {quit}, DISPID_SAVEEVENTS_SAVEABORTED, S_OK},
        // The transfer is aborted (ABOR and its two replies) and the temporary deleted.
        {"STOR", std::vector<Act>{}, {abort, deleted, quit}, DISPID_SAVEEVENTS_SAVEABORTED, S_OK},
        // The look for a file of the final name: the whole temporary is deleted, not named.
        {"SIZE", {}, {deleted, quit}, DISPID_SAVEEVENTS_SAVEABORTED, S_OK},
        // A rename once started is seen through; the only file is then saved.
        {"RNFR", {}, tail(normal, indexOf(normal, "RNTO")), DISPID_SAVEEVENTS_SAVECOMPLETE, S_OK},
        {"RNTO", {}, {quit}, DISPID_SAVEEVENTS_SAVECOMPLETE, S_OK},
        // The clean-up of a refused upload: the failure stands.
        {"DELE", {}, {quit}, DISPID_SAVEEVENTS_SAVEABORTED, ftpReply(452)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.held);
        std::vector<Exchange> course = normalSave();
        if (QByteArray(c.held) == "DELE") {
            course.resize(std::size_t(indexOf(course, "STOR")) + 1);
            course.back().answer = {Act::reply("452 no room")};
            course.push_back(deleted);
        } else {
            course.resize(std::size_t(indexOf(course, c.held)) + 1);
        }
        Exchange& held = course.back();
        if (c.answered) held.answer = *c.answered;
        held.answer.insert(held.answer.begin(), Act::hold());
        course.insert(course.end(), c.after.begin(), c.after.end());

        ftp_test::ScriptedFtpServer server(actsOf(course));
        server.refuseLaterConnections();
        ASSERT_EQ(saver->put_Path(QStringLiteral("ftp://saver:secret@127.0.0.1:%1/up").arg(server.port())),
                  S_OK);
        sink->clear();
        ASSERT_EQ(saver->Save(), S_OK);
        ASSERT_TRUE(server.waitForHold(60000)) << linesText(server.lines()).toStdString();
        // Runs only once Stop has signalled the worker and pumps this thread while it waits.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&server] { server.release(); }, Qt::QueuedConnection);
        EXPECT_EQ(saver->Stop(), S_OK);
        ASSERT_TRUE(sink->waitForEnd(60000));
        const std::vector<SaveEvent> events = sink->events();
        EXPECT_EQ(terminalEvents(events), 1);
        EXPECT_EQ(events.back().dispid, c.last);
        const bool reported =
            events.size() >= 2 && events[events.size() - 2].dispid == DISPID_SAVEEVENTS_SAVEERROR;
        EXPECT_EQ(reported ? HRESULT(events[events.size() - 2].value) : S_OK, c.error);
        EXPECT_TRUE(spoolEntries().isEmpty()) << spoolEntries().join(QLatin1Char(',')).toStdString();

        // Exactly the commands of the course, none after the held one's.
        const QList<QByteArray> lines = server.lines();
        ASSERT_EQ(lines.size(), qsizetype(course.size())) << linesText(lines).toStdString();
        for (std::size_t i = 0; i < course.size(); ++i)
            EXPECT_TRUE(lines[qsizetype(i)].startsWith(course[i].command) ||
                        (QByteArray(course[i].command) == "ABOR" && lines[qsizetype(i)].endsWith("ABOR")))
                << i << ": " << lines[qsizetype(i)].data();
        // A temporary that went up is named or deleted.
        const int stor = indexOf(course, "STOR");
        if (stor >= 0) {
            const QByteArray temporary = lines[stor].mid(5);
            EXPECT_TRUE(lines.contains("RNFR " + temporary) || lines.contains("DELE " + temporary))
                << linesText(lines).toStdString();
        }

        QList<QByteArray> next;
        const std::vector<SaveEvent> recovered = saveTo(actsOf(normalSave()), &next);
        ASSERT_FALSE(recovered.empty());
        EXPECT_EQ(recovered.back().dispid, DISPID_SAVEEVENTS_SAVECOMPLETE) << linesText(next).toStdString();
    }
}
