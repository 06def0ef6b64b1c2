// The one-command operations against the scripted server: the exact line and the state while each runs,
// the reply classes that fail a command, the paths a PWD reply gives, the two steps of Rename, Quote's
// ReadData, ALLO's first line, and arguments that could add a command refused before anything is sent.
#include "ftp/object/tests/ftp_transfer_fixture.h"

#include "testing/ftp_script_server.h"

using namespace ftp_test;

namespace {

class FtpCommands : public FtpTransferTest {
protected:
    // A new object logged on (asynchronously) to a server that then plays `acts`.
    std::unique_ptr<ScriptedFtpServer> serve(std::vector<Act> acts, bool blocking = false)
    {
        // Each call starts from a renewed object, so properties and events of the case before do
        // not carry over into the next.
        renew();
        // The logon acts come first so that `acts` answer only the commands the case itself sends.
        std::vector<Act> all = logonActs();
        all.insert(all.end(), acts.begin(), acts.end());
        auto server = std::make_unique<ScriptedFtpServer>(std::move(all));
        EXPECT_EQ(logon(server->port(), blocking), S_OK);
        // Cleared after the logon, so that the Done events counted later are those of the case's
        // own call.
        sink->events.clear();
        return server;
    }
    QString directory() const
    {
        QString value;
        ftp->get_Directory(&value);
        return value;
    }
    QString readData() const
    {
        QString value;
        ftp->get_ReadData(&value);
        return value;
    }
};

TEST_F(FtpCommands, EachCommandSendsItsLineAndRunsInItsState)
{
    struct Case {
        const char* line; // what the server receives, without CR LF
        std::function<HRESULT(CFTP&)> call;
        long state;  // while it runs
        long method; // of its Done
        const char* reply;
    };
    // An int32 of 1000 makes ALLO 1000; the name with a blank checks that the argument is sent as
    // it stands, blank included.
    const Variant dir(QStringLiteral("my dir")), name(QStringLiteral("x.wav")), bytes(std::int32_t(1000));
    const Case cases[] = {
        {"ALLO 1000", [&](CFTP& f) { return f.Allocate(&bytes); }, StateAllocating, FtpActionAllocate,
         "200 ok"},
        {"ALLO 77", [&](CFTP& f) { return f.Allocate(nullptr); }, StateAllocating, FtpActionAllocate,
         "200 ok"},
        {"CWD my dir", [&](CFTP& f) { return f.ChangeDir(&dir); }, StateChangingDir, FtpActionChangeDir,
         "250 ok"},
        {"CWD /site", [&](CFTP& f) { return f.ChangeDir(nullptr); }, StateChangingDir, FtpActionChangeDir,
         "250 ok"},
        {"MKD my dir", [&](CFTP& f) { return f.CreateDir(&dir); }, StateCreatingDir, FtpActionCreateDir,
         "257 made"},
        {"DELE x.wav", [&](CFTP& f) { return f.Delete(&name); }, StateDeleting, FtpActionDelete, "250 gone"},
        {"DELE dst", [&](CFTP& f) { return f.Delete(static_cast<const Variant*>(nullptr)); }, StateDeleting,
         FtpActionDelete, "250 gone"},
        {"RMD my dir", [&](CFTP& f) { return f.DeleteDir(&dir); }, StateDeletingDir, FtpActionDeleteDir,
         "250 gone"},
        {"CDUP", [&](CFTP& f) { return f.ParentDir(); }, StateChangingDir, FtpActionParentDir, "200 up"},
        {"PWD", [&](CFTP& f) { return f.GetCurrentDir(); }, StateGettingCurrentDir, FtpActionGetCurrentDir,
         "257 \"/\""},
        {"TYPE I", [&](CFTP& f) { return f.SendType(Variant(std::int16_t(1))); }, StateSentType,
         FtpActionSendType, "200 ok"},
        {"TYPE A", [&](CFTP& f) { return f.SendType(Variant(std::int16_t(0))); }, StateSentType,
         FtpActionSendType, "200 ok"},
        {"TYPE A", [&](CFTP& f) { return f.SendType(Variant(std::int32_t(1))); }, StateSentType,
         FtpActionSendType, "200 ok"}, // not VT_I2: the Type property's (0 here)
        {"SYST", [&](CFTP& f) { return f.Quote(nullptr); }, StateExecQuote, FtpActionQuote, "215 UNIX"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Answers the case's one command with its reply, then nothing more.
        auto server = serve(Act::answer(c.reply));
        // The properties the null-argument cases fall back to: ALLO 77, DELE dst, SYST and CWD
        // /site; Type Ascii is what the non-VT_I2 SendType case sends as TYPE A.
        ftp->put_AllocBytes(77);
        ftp->put_DstFilename(QStringLiteral("dst"));
        ftp->put_QuoteCmd(QStringLiteral("SYST"));
        ftp->put_Type(FtpTypeAscii);
        ASSERT_EQ(ftp->put_Directory(QStringLiteral("/site")), S_OK);
        // The call returns without waiting, so State is still the one its command runs in when
        // read on the next line.
        ASSERT_EQ(c.call(*ftp), S_OK);
        EXPECT_EQ(state(), c.state);
        ASSERT_TRUE(waitForEvents(QStringLiteral("Done ")));
        EXPECT_EQ(sink->only(QStringLiteral("Done ")),
                  QStringList{QStringLiteral("Done %1 0 No error.").arg(c.method)});
        EXPECT_EQ(state(), StateConnected);
        // endsWith, because the logon's lines come before the case's own.
        EXPECT_TRUE(server->received().endsWith(QByteArray(c.line) + "\r\n"))
            << server->received().toStdString();
        LONG type = -1;
        ftp->get_Type(&type);
        EXPECT_EQ(type, FtpTypeAscii); // SendType leaves the property
    }
}

// Any final reply but 2xx fails a simple command, in both modes; State is idle again.
TEST_F(FtpCommands, ReplyClassesOtherThanTwoFail)
{
    for (const bool blocking : kModes) {
        // A positive preliminary (150), an intermediate (350) and both failure classes; none of
        // them completes a CWD.
        for (const char* reply : {"150 opening", "350 more", "450 busy", "550 no such"}) {
            SCOPED_TRACE(std::string(modeName(blocking)) + ", " + reply);
            auto server = serve(Act::answer(reply), blocking);
            const Variant dir(QStringLiteral("d"));
            // The code is 20000 plus the reply's number: "450 busy" gives 20450, and the call
            // fails with 0xE00C0000 | 20450.
            const long code = 20000 + QByteArray(reply).left(3).toLong();
            EXPECT_EQ(std::uint32_t(run(blocking, [&] { return ftp->ChangeDir(&dir); })),
                      0xE00C0000u | std::uint32_t(code));
            EXPECT_EQ(state(), StateConnected);
            EXPECT_EQ(lastError(), code);
            const QStringList done = sink->only(QStringLiteral("Done "));
            ASSERT_EQ(done.size(), 1);
            // Done carries 4, the method ChangeDir reports, then the same code as the HRESULT's
            // low bits and lastError.
            EXPECT_TRUE(done[0].startsWith(QStringLiteral("Done 4 %1 ").arg(code))) << done[0].toStdString();
            EXPECT_TRUE(done[0].contains(QString::fromLatin1(reply))); // the server's words follow the text
        }
    }
}

TEST_F(FtpCommands, PwdRepliesGiveTheDirectory)
{
    struct Case {
        const char* reply;
        const char* directory;
        long code;
    };
    const Case cases[] = {
        {"257 \"/a b\" is cwd", "/a b", 0},
        {"257 /x y", "/x", 0},
        {"257 /plain", "/plain", 0},
        {"257 \"/unterminated", "/unterminated", 0},
        {"257 \"/say \"\"hi\"\" now\" is cwd", "/say \"hi\" now", 0}, // RFC 959's doubled quote
        {"550 no", "/before", 20550},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        auto server = serve(Act::answer(c.reply));
        // Set before each call so the failing 550 case shows that Directory keeps its value when
        // PWD is refused.
        ftp->put_Directory(QStringLiteral("/before"));
        // Expected HRESULT: S_OK, or for a code the same 0xE00C0000 | code form as other refused
        // commands.
        EXPECT_EQ(run(false, [&] { return ftp->GetCurrentDir(); }),
                  c.code ? HRESULT(0xE00C0000u | std::uint32_t(c.code)) : S_OK);
        EXPECT_EQ(directory(), c.directory);
        EXPECT_EQ(state(), StateConnected);
    }
}

TEST_F(FtpCommands, RenameSendsRntoOnlyAfterThreeHundred)
{
    const Variant from(QStringLiteral("old.wav")), to(QStringLiteral("new name.wav"));
    {
        auto server = serve(script({Act::answer("350 go on"), Act::answer("250 renamed")}));
        // RNFR goes out first; RNTO waits for its 350, so right after the call State is still
        // RenameFromSent.
        ASSERT_EQ(ftp->Rename(&from, &to), S_OK);
        EXPECT_EQ(state(), StateRenameFromSent);
        ASSERT_TRUE(waitForEvents(QStringLiteral("Done ")));
        EXPECT_EQ(sink->only(QStringLiteral("Done ")), QStringList{QStringLiteral("Done 19 0 No error.")});
        EXPECT_TRUE(server->received().endsWith("RNFR old.wav\r\nRNTO new name.wav\r\n"));
        EXPECT_EQ(sink->states(), (QList<int>{StateRenameFromSent, StateRenameToSent, StateConnected}));
    }
    {
        auto server = serve(Act::answer("550 no such file"));
        // 0xE00C5046 is 0xE00C0000 | 20550, the 550 to RNFR; the rename ends there.
        EXPECT_EQ(std::uint32_t(run(false, [&] { return ftp->Rename(&from, &to); })), 0xE00C5046u);
        const QStringList done = sink->only(QStringLiteral("Done "));
        ASSERT_EQ(done.size(), 1);
        EXPECT_TRUE(done[0].startsWith(QStringLiteral("Done 19 20550 "))) << done[0].toStdString();
        EXPECT_TRUE(done[0].contains(QStringLiteral("550 no such file")));
        // Waits up to 500 ms for a fourth line (USER, the probe, RNFR, then an RNTO) that must not
        // come; the result is ignored and the check follows.
        server->waitForLines(4, 500);
        EXPECT_FALSE(server->received().contains("RNTO"));
        EXPECT_EQ(state(), StateConnected);
    }
}

// Quote ends with 0 whatever the reply says; ReadData holds every line with its line end.
TEST_F(FtpCommands, QuoteCollectsTheReplyAndAlwaysSucceeds)
{
    struct Case {
        const char* command;
        QByteArray reply;
        const char* readData;
    };
    const Case cases[] = {
        {"SYST", "215 UNIX Type: L8\r\n", "215 UNIX Type: L8\r\n"},
        {"XYZZY", "500 unknown\r\n", "500 unknown\r\n"},
        {"STAT", "211-status\r\n of the server\r\n211 end\r\n",
         "211-status\r\n of the server\r\n211 end\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // The reply is sent as raw bytes, so a multi-line one arrives exactly as written.
        auto server = serve({Act::expect(), Act::send(c.reply)});
        const Variant text(QString::fromLatin1(c.command));
        EXPECT_EQ(run(false, [&] { return ftp->Quote(&text); }), S_OK);
        EXPECT_EQ(sink->only(QStringLiteral("Done ")), QStringList{QStringLiteral("Done 22 0 No error.")});
        // ReadData matches byte for byte, CR LF included, for the 500 reply as for the 2xx ones.
        EXPECT_EQ(readData(), c.readData);
        EXPECT_TRUE(server->received().endsWith(QByteArray(c.command) + "\r\n"));
    }
}

// The first line of the ALLO reply decides; the rest of a multi-line reply is not taken for the next command.
TEST_F(FtpCommands, AllocateEndsOnTheFirstLineOfAMultiLineReply)
{
    auto server =
        serve(script({{Act::expect(), Act::send("202-No storage allocation\r\n202 needed here\r\n")},
                      Act::answer("250 ok")}));
    // Succeeds on the 202 of the first line.
    EXPECT_EQ(run(false, [&] { return ftp->Allocate(nullptr); }), S_OK);
    EXPECT_EQ(sink->only(QStringLiteral("Done ")), QStringList{QStringLiteral("Done 2 0 No error.")});
    const Variant dir(QStringLiteral("d"));
    // The CWD must get the 250 meant for it: exactly one Done 4 0 follows.
    EXPECT_EQ(run(false, [&] { return ftp->ChangeDir(&dir); }), S_OK);
    EXPECT_EQ(sink->count(QStringLiteral("Done 4 0")), 1);
}

// A name from a link, a shortcut or a listing line cannot add a command: refused, nothing sent.
TEST_F(FtpCommands, ArgumentsThatCouldAddACommandAreRefused)
{
    // No acts after the logon: any line a refused call sent would reach a server that has nothing
    // to answer.
    auto server = serve({});
    // CR LF with a second command, a bare LF, a NUL and another control character.
    const QString bad[] = {QStringLiteral("a\r\nDELE x"), QStringLiteral("a\nb"), QString(QChar(0)) + "x",
                           QStringLiteral("a\x01")};
    const Variant good(QStringLiteral("fine"));
    for (const QString& text : bad) {
        const Variant arg(text);
        // Each argument is tried in both places of Rename and through the high-level
        // ChangeDirectory and GetDirectoryListing, which check names themselves.
        const std::function<HRESULT()> calls[] = {
            [&] { return ftp->ChangeDir(&arg); },       [&] { return ftp->CreateDir(&arg); },
            [&] { return ftp->Delete(&arg); },          [&] { return ftp->DeleteDir(&arg); },
            [&] { return ftp->Rename(&good, &arg); },   [&] { return ftp->Rename(&arg, &good); },
            [&] { return ftp->ChangeDirectory(text); }, [&] { return ftp->GetDirectoryListing(text); },
        };
        for (const auto& call : calls) {
            SCOPED_TRACE(text.toStdString());
            EXPECT_EQ(std::uint32_t(call()), kRefused);
            // A refused call starts nothing: the object stays idle.
            EXPECT_EQ(state(), StateConnected);
        }
    }
    // Quote text may hold other controls, never a line break.
    const Variant injected(QStringLiteral("NOOP\r\nDELE x"));
    EXPECT_EQ(std::uint32_t(ftp->Quote(&injected)), kRefused);
    // SendType's VT_I2 must be 0 or 1.
    EXPECT_EQ(std::uint32_t(ftp->SendType(Variant(std::int16_t(2)))), 0xE00C017Cu);
    EXPECT_EQ(lastError(), 380);
    // Gives a wrongly sent line up to 300 ms to arrive before the count; the wait's result is not
    // used.
    server->waitForLines(4, 300);
    EXPECT_EQ(server->lines().size(), 2) << server->received().toStdString(); // USER and the probe only
    // No Done at all: refusals end before an operation starts, so no event fires.
    EXPECT_EQ(sink->count(QStringLiteral("Done ")), 0);
}

} // namespace
