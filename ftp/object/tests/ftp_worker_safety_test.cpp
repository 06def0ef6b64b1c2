// Secrets and outside names end to end, from a worker thread of the multithreaded apartment: with DebugMode
// 1, a failed and a good logon (password and account), Quote("PASS ...") and an ACCT leave neither secret in
// a Debug event, LastErrorString or a log line; a listed name holding a bare CR given to Delete is refused
// with nothing sent.
#include "ftp/object/tests/ftp_worker_fixture.h"

#include "testing/ftp_script_server.h"
#include "testing/log_recorder.h"

using namespace ftp_test;

namespace {

constexpr std::uint32_t kLoginFailed = 0xE00C5032u; // 20530

class FtpWorkerSafety : public FtpWorkerTest {};

TEST_F(FtpWorkerSafety, NoSecretInDebugErrorsOrLog)
{
    const QString password = QStringLiteral("pw-Secret1"), account = QStringLiteral("acct-Secret2"),
                  quoted = QStringLiteral("quoted-Secret3"), quotedAccount = QStringLiteral("quoted-Secret4");
    LogRecorder log;
    // The refusing server's replies run greeting, 331 for the user name and 530 for the password,
    // so this logon fails only after the password has been sent.
    ScriptedFtpServer refusing(script(
        {{Act::reply("220 ready")}, Act::answer("331 password"), Act::answer("530 Login incorrect.")}));
    // The good server's replies in order: 331 for the user, 332 asking for the account, 230 once
    // in, 502 for the command after logon, 530 and 202 for the two quoted commands, then 221 for
    // QUIT.
    ScriptedFtpServer server(script({{Act::reply("220 ready")},
                                     Act::answer("331 password"),
                                     Act::answer("332 account"),
                                     Act::answer("230 in"),
                                     Act::answer("502 no"),
                                     Act::answer("530 not again"),
                                     Act::answer("202 superfluous"),
                                     Act::answer("221 bye")}));
    // Both lists are filled on the worker and checked only after onWorker has returned.
    QStringList events, errors;
    onWorker([&] {
        WorkerFtp ftp;
        // The password travels inside the site string, and Account and DebugMode are set before
        // FtpConnect, so Debug events cover every logon line, USER to ACCT.
        auto logonTo = [&](unsigned short port) {
            EXPECT_EQ(ftp.site(QStringLiteral("anna:%1@127.0.0.1").arg(password), port, 10), S_OK);
            return ftp.call([&](IFTPHighLevel& f, IFTP& full) {
                RETURN_IF_FAILED(full.put_Account(account));
                RETURN_IF_FAILED(full.put_DebugMode(1));
                return f.FtpConnect();
            });
        };
        // Each call appends the current LastErrorString to errors; the call's own result is not
        // checked.
        auto lastErrorString = [&] {
            QString text;
            ftp.call([&](IFTPHighLevel&, IFTP& f) { return f.get_LastErrorString(&text); });
            errors << text;
        };
        // The failed logon runs first, so errors[0] holds its text, which is checked below for the
        // server's 530 line.
        EXPECT_EQ(std::uint32_t(logonTo(refusing.port())), kLoginFailed);
        lastErrorString();
        // The same object logs on a second time, now to the server that accepts, after the refused
        // logon.
        ASSERT_EQ(logonTo(server.port()), S_OK);
        // The quoted account uses a lowercase verb, so the masking must not depend on the
        // command's case.
        for (const QString& command :
             {QStringLiteral("PASS ") + quoted, QStringLiteral("acct ") + quotedAccount}) {
            // Counting Done events before the Quote lets waitDone wait for this command's Done
            // rather than an earlier one.
            const int before = ftp.sink->count(QStringLiteral("Done "));
            const Variant text(command);
            ASSERT_EQ(ftp.call([&](IFTPHighLevel&, IFTP& f) { return f.Quote(&text); }), S_OK);
            EXPECT_EQ(ftp.waitDone(before), S_OK);
            lastErrorString();
        }
        EXPECT_EQ(ftp.call([](IFTPHighLevel& f, IFTP&) { return f.FtpDisconnect(); }), S_OK);
        lastErrorString();
        // The events are copied while ftp and its sink still exist.
        events = ftp.sink->events();
    });
    const QList<QByteArray> lines = server.lines();
    EXPECT_TRUE(lines.contains("PASS " + password.toUtf8()) && lines.contains("ACCT " + account.toUtf8()) &&
                lines.contains("PASS " + quoted.toUtf8()) && lines.contains("acct " + quotedAccount.toUtf8()))
        << server.received().toStdString(); // the secrets went where they belong
    // Each Debug line keeps its verb and line end but drops the argument, both for the logon's own
    // PASS and ACCT and for the quoted acct, whose case is kept.
    EXPECT_TRUE(events.contains(QStringLiteral("Debug PASS \r\n")) &&
                events.contains(QStringLiteral("Debug ACCT \r\n")) &&
                events.contains(QStringLiteral("Debug acct \r\n")))
        << events.join('|').toStdString();
    // value(0) yields an empty string if nothing was collected, so the check fails instead of
    // reading out of range.
    EXPECT_TRUE(errors.value(0).contains(QStringLiteral("530 Login incorrect.")))
        << errors.value(0).toStdString();
    // Every secret is searched in all three outputs; SCOPED_TRACE names the one that leaked.
    for (const QString& secret : {password, account, quoted, quotedAccount}) {
        SCOPED_TRACE(secret.toStdString());
        EXPECT_TRUE(events.filter(secret).isEmpty()) << events.filter(secret).join('|').toStdString();
        EXPECT_TRUE(errors.filter(secret).isEmpty());
        EXPECT_TRUE(LogRecorder::lines().filter(secret).isEmpty());
    }
}

// A name from a listing is outside input: a bare CR in it must not split the DELE into two commands.
TEST_F(FtpWorkerSafety, ListedNameWithABareCrIsNotDeleted)
{
    // The file name in this listing line holds a bare CR followed by text that would read as a
    // SITE command if sent on its own line.
    const QByteArray line = "-rw-r--r--   1 u  g  5 Jan 01 12:00 bad\rSITE x.wav\r\n";
    // The script logs on at once with 230, answers 502 and the TYPE, then serves the listing over
    // one passive data connection before QUIT.
    ScriptedFtpServer server(script({{Act::reply("220 ready")},
                                     Act::answer("230 in"),
                                     Act::answer("502 no"),
                                     Act::answer("200 Type set"),
                                     {Act::expect(), Act::passive(), Act::expect(), Act::reply("150 here"),
                                      Act::dataSend(line), Act::dataClose(), Act::reply("226 done")},
                                     Act::answer("221 bye")}));
    // Filled on the worker and compared after it returns.
    QString name;
    onWorker([&] {
        WorkerFtp ftp;
        ASSERT_EQ(ftp.site(QStringLiteral("anna:pw@127.0.0.1"), server.port(), 10), S_OK);
        ASSERT_EQ(ftp.call([](IFTPHighLevel& f, IFTP&) { return f.FtpConnect(); }), S_OK);
        ASSERT_EQ(
            ftp.call([](IFTPHighLevel& f, IFTP&) { return f.GetDirectoryListing(QStringLiteral("*")); }),
            S_OK);
        QString item;
        // Item 0 is the raw listing line, which the parser below turns into a name.
        ASSERT_EQ(ftp.call([&](IFTPHighLevel& f, IFTP&) { return f.get_DirItem(0, &item); }), S_OK);
        ComPtr<IDispatch> parser;
        // The parser is made by ProgID and may live in another apartment, so its calls are run
        // there through Apartment::runOn.
        ASSERT_EQ(platform::createInstance(QStringLiteral("VYK.FTPParser"), parser), S_OK);
        ASSERT_EQ(platform::Apartment::runOn(platform::apartmentOf(parser.get()),
                                             [&] {
                                                 ComPtr<IFTPParser> own;
                                                 RETURN_IF_FAILED(parser->QueryInterface(own.put()));
                                                 RETURN_IF_FAILED(own->put_DirItem(item));
                                                 return own->get_Name(&name);
                                             }),
                  S_OK);
        const int before = ftp.sink->count(QStringLiteral("Done "));
        // Delete must refuse the name itself, before any command is sent.
        EXPECT_EQ(std::uint32_t(ftp.call([&](IFTPHighLevel& f, IFTP&) { return f.Delete(name); })), kRefused);
        EXPECT_EQ(ftp.sink->count(QStringLiteral("Done ")), before); // no operation started
        // The refusal leaves the connection as it was.
        EXPECT_EQ(ftp.state(), StateConnected);
        EXPECT_EQ(ftp.call([](IFTPHighLevel& f, IFTP&) { return f.FtpDisconnect(); }), S_OK);
    });
    // The parser keeps the CR, so Delete was given the harmful name unchanged.
    EXPECT_EQ(name, QStringLiteral("bad\rSITE x.wav"));
    const QList<QByteArray> lines = server.lines();
    EXPECT_EQ(lines.last(), "QUIT"); // straight after the listing
    // A split command would have reached the server as a DELE line and a SITE line; neither may
    // appear.
    for (const QByteArray& sent : lines)
        EXPECT_FALSE(sent.startsWith("DELE") || sent.startsWith("SITE")) << sent.toStdString();
}

} // namespace
