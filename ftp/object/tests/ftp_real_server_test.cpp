// Logons against a real server (pyftpdlib on 127.0.0.1): a user and the anonymous user, with and without REST
// in ASCII mode (which decides the restart probe), then Disconnect.
#include "ftp/object/tests/ftp_object_fixture.h"

#include "testing/pyftpd_server.h"

#include <QTemporaryDir>

using namespace ftp_test;

namespace {

// Only the object fixture is needed: each test here starts its own pyftpdlib server over its own
// temporary folder, so no RealServer or FtpRealTest state is involved.
class FtpRealServer : public FtpObjectTest {};

// Every case runs in both modes with a new server per run, because restInAscii is a server option;
// the server is destroyed at the end of each iteration.
TEST_F(FtpRealServer, UserAndAnonymousLogons)
{
    VYK_REQUIRE_PYFTPD();
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // The user's password contains a space, so a successful logon shows the whole password reached
    // the server as one argument.
    const struct {
        const char* name;
        QString user, password;
        bool restInAscii;
    } cases[] = {
        {"user", QStringLiteral("anna"), QStringLiteral("pa55 word"), false},
        {"anonymous", QStringLiteral("anonymous"), QStringLiteral("guest@example.com"), false},
        {"user, REST in ASCII mode", QStringLiteral("anna"), QStringLiteral("pa55 word"), true},
    };
    for (const bool blocking : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (blocking ? ", blocking" : ", asynchronous"));
            PyFtpdOptions options;
            options.root = root.path();
            options.users = {QStringLiteral("anna:pa55 word")};
            options.anonymous = true;
            options.restInAscii = c.restInAscii;
            PyFtpdServer server(options);
            ASSERT_NE(server.port(), 0) << server.error().toStdString();
            // Cleared so that the only() checks below see just this run's events.
            sink->events.clear();
            ASSERT_EQ(connectTo(server.port(), blocking, c.user, c.password), S_OK);
            if (!blocking) {
                ASSERT_TRUE(waitForEvents(QStringLiteral("Done ")));
            }
            EXPECT_EQ(state(), StateConnected);
            EXPECT_EQ(sink->only(QStringLiteral("Done ")), QStringList{"Done 5 0 No error."});
            // Starts at -1, which matches neither 0 nor 1, so a call that writes nothing fails the
            // check.
            VARIANT_BOOL resume = -1;
            ftp->IsResumeSupported(&resume);
            EXPECT_EQ(resume, c.restInAscii ? 1 : 0) << "the probe comes before any TYPE";
            // No event text, including any logged command line, may carry the password.
            EXPECT_FALSE(sink->events.join('|').contains(c.password));

            ASSERT_EQ(ftp->Disconnect(), S_OK);
            if (!blocking) {
                ASSERT_TRUE(waitForEvents(QStringLiteral("Done 9")));
            }
            EXPECT_EQ(state(), StateNotConnected);
            EXPECT_EQ(sink->only(QStringLiteral("Done 9")), QStringList{"Done 9 0 No error."});
        }
    }
}

// Runs in blocking mode only; the server's refusal must reach both the returned code and
// LastErrorString.
TEST_F(FtpRealServer, WrongPasswordIsRefusedWithTheServersLine)
{
    VYK_REQUIRE_PYFTPD();
    QTemporaryDir root;
    PyFtpdOptions options;
    options.root = root.path();
    options.users = {QStringLiteral("anna:right")};
    PyFtpdServer server(options);
    ASSERT_NE(server.port(), 0) << server.error().toStdString();
    // The cast lets the HRESULT be compared with an unsigned literal without a sign mismatch.
    EXPECT_EQ(std::uint32_t(connectTo(server.port(), true, QStringLiteral("anna"), QStringLiteral("wrong"))),
              0xE00C5032u);
    QString text;
    ftp->get_LastErrorString(&text);
    // The client's own text, a blank line, then the server's reply line, which must begin with
    // 530.
    EXPECT_TRUE(text.startsWith("Unable to log in. Check user name and password are correct.\r\n\r\n530 "))
        << text.toStdString();
    EXPECT_EQ(state(), StateNotConnected);
}

} // namespace
