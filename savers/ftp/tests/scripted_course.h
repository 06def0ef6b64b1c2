// The course of a one-file save against the scripted server, command by command, for the tests that change
// one step of it, and their fixture.
#pragma once

#include "interfaces/vyk_ftp.h"
#include "platform/com/hresult.h"
#include "savers/ftp/tests/save_to_ftp_fixture.h"
#include "testing/ftp_script_server.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace ftp_save_test {

using ftp_test::Act;

// The failure of a server's reply code, as the FTP library reports it.
inline HRESULT ftpReply(int reply)
{
    return HRESULT(std::uint32_t(FTP_ERROR_BASE) | std::uint32_t(20000 + reply));
}

// One command of the save and the server's answer (after its line).
struct Exchange {
    const char* command; // how the line begins
    std::vector<Act> answer;
};

// A transfer in passive mode; its TYPE only when the type changes (the server keeps it between transfers).
inline std::vector<Exchange> passiveTransfer(const char* command, std::vector<Act> data, bool typed = true)
{
    std::vector<Exchange> steps{{"PASV", {Act::passive()}}, {command, std::move(data)}};
    if (typed) steps.insert(steps.begin(), {"TYPE", {Act::reply("200 Type set")}});
    return steps;
}

// An empty listing. The data connection is taken before it is closed: a listener closed with the client's
// connection in its queue would reset it.
inline std::vector<Act> emptyListing()
{
    return {Act::reply("150 here"), Act::dataSend(""), Act::dataClose(), Act::reply("226 done")};
}

// The commands of a save of one file into an empty directory "up", in order: with both patterns listing
// nothing, the folder itself is listed.
inline std::vector<Exchange> normalSave()
{
    std::vector<Exchange> all{{"USER", {Act::reply("331 password")}},
                              {"PASS", {Act::reply("230 in")}},
                              {"REST", {Act::reply("502 no")}},
                              {"CWD", {Act::reply("250 here")}}};
    for (const auto& part : {passiveTransfer("LIST Room?1*.wav", emptyListing()),
                             passiveTransfer("LIST Room?1*.WAV", emptyListing(), false),
                             passiveTransfer("LIST", emptyListing(), false),
                             passiveTransfer("STOR .vyk-upload-", {Act::reply("150 send"), Act::dataReceive(),
                                                                   Act::reply("226 stored")})})
        all.insert(all.end(), part.begin(), part.end());
    all.push_back({"SIZE Room 1_", {Act::reply("550 no such file")}});
    all.push_back({"RNFR .vyk-upload-", {Act::reply("350 go on")}});
    all.push_back({"RNTO Room 1_", {Act::reply("250 named")}});
    all.push_back({"QUIT", {Act::reply("221 bye")}});
    return all;
}

inline std::vector<Act> actsOf(const std::vector<Exchange>& exchanges)
{
    std::vector<Act> acts{Act::reply("220 ready")};
    for (const Exchange& exchange : exchanges) {
        acts.push_back(Act::expect());
        acts.insert(acts.end(), exchange.answer.begin(), exchange.answer.end());
    }
    return acts;
}

inline int indexOf(const std::vector<Exchange>& exchanges, const char* command)
{
    for (std::size_t i = 0; i < exchanges.size(); ++i)
        if (QByteArray(exchanges[i].command).startsWith(command)) return int(i);
    return -1;
}

inline QString linesText(const QList<QByteArray>& lines)
{
    QStringList text;
    for (const QByteArray& line : lines)
        text << QString::fromUtf8(line);
    return text.join(QStringLiteral(" | "));
}

// The saver with the range's first seconds (one file) and a server playing a script.
class ScriptedSaveTest : public SaveToFtpTest {
protected:
    // Saves the range's first seconds (one file) to a server playing `acts`; the events and the lines.
    std::vector<SaveEvent> saveTo(std::vector<Act> acts, QList<QByteArray>* lines)
    {
        ftp_test::ScriptedFtpServer server(std::move(acts));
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

} // namespace ftp_save_test
