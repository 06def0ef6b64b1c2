#include "shared/ftppath/ftp_path.h"

#include <gtest/gtest.h>

namespace {

const FtpPathRules kWeb = FtpPathRules::AudioSource;
const FtpPathRules kSaver = FtpPathRules::Saver;

struct PathCase {
    const char* name;
    FtpPathRules rules;
    QString text;
    // What the FTP object is given and the path written back.
    QString host;
    QString user;
    QString password;
    int port;
    QString directory;
    QString shown;
};

struct RefusedCase {
    const char* name;
    FtpPathRules rules;
    QString text;
    HRESULT result;
};

TEST(FtpPathTest, PathsAreReadIntoTheLogonHostPortAndDirectoryAndShownWithoutThePassword)
{
    const RefusedCase refused[] = {
        {"saver: a backslash is no separator", kSaver, u"ftp://h\\d"_qs, E_INVALIDARG},
        {"another protocol", kWeb, u"file:///store/day"_qs, FTP_PATH_E_NOT_FTP},
        {"saver: another protocol", kSaver, u"file://x"_qs, FTP_PATH_E_NOT_FTP},
        {"empty", kWeb, u""_qs, FTP_PATH_E_NOT_FTP},
        {"no slash", kWeb, u"ftp://host"_qs, E_INVALIDARG},
        {"no host", kWeb, u"ftp:///dir"_qs, E_INVALIDARG},
        {"a logon but no host", kWeb, u"ftp://usr:pw@/dir"_qs, E_INVALIDARG},
        {"a port but no host", kWeb, u"ftp://:2121/dir"_qs, E_INVALIDARG},
        {"port 0", kWeb, u"ftp://host:0/d"_qs, E_INVALIDARG},
        {"port too large", kWeb, u"ftp://host:65536/d"_qs, E_INVALIDARG},
        {"port not a number", kWeb, u"ftp://host:21a/d"_qs, E_INVALIDARG},
        {"signed port", kWeb, u"ftp://host:+21/d"_qs, E_INVALIDARG},
        {"LF in the directory", kWeb, u"ftp://h/d\nDELE x"_qs, E_INVALIDARG},
        {"CR in the host", kSaver, u"ftp://h\rx/d"_qs, E_INVALIDARG},
        {"NUL in the password", kWeb, QStringLiteral("ftp://u:p%1w@h/d").arg(QChar(u'\0')), E_INVALIDARG},
    };
    for (const RefusedCase& c : refused) {
        FtpPath path;
        path.host = u"before"_qs;
        EXPECT_EQ(ParseFtpPath(c.text, c.rules, path), c.result) << c.name;
        EXPECT_EQ(path.host, u"before"_qs) << c.name;
    }

    const PathCase cases[] = {
        {"plain", kWeb, u"ftp://host/dir"_qs, u"host"_qs, u"anonymous"_qs, u""_qs, 21, u"dir"_qs,
         u"ftp://host/dir"_qs},
        {"capital prefix, case kept", kWeb, u"FTP://Host/Dir/Sub"_qs, u"Host"_qs, u"anonymous"_qs, u""_qs, 21,
         u"Dir/Sub"_qs, u"ftp://Host/Dir/Sub"_qs},
        {"backslashes are slashes", kWeb, u"ftp:\\\\host\\a\\b"_qs, u"host"_qs, u"anonymous"_qs, u""_qs, 21,
         u"a/b"_qs, u"ftp://host/a/b"_qs},
        {"empty directory", kWeb, u"ftp://host/"_qs, u"host"_qs, u"anonymous"_qs, u""_qs, 21, u""_qs,
         u"ftp://host/"_qs},
        {"user and password", kWeb, u"ftp://usr:pass123@host/d"_qs, u"host"_qs, u"usr"_qs, u"pass123"_qs, 21,
         u"d"_qs, u"ftp://usr@host/d"_qs},
        {"user alone", kWeb, u"ftp://usr@host/d"_qs, u"host"_qs, u"usr"_qs, u""_qs, 21, u"d"_qs,
         u"ftp://usr@host/d"_qs},
        {"anonymous is never shown", kWeb, u"ftp://Anonymous:me@x.org@host/d"_qs, u"host"_qs, u"Anonymous"_qs,
         u"me@x.org"_qs, 21, u"d"_qs, u"ftp://host/d"_qs},
        {"an empty user is anonymous", kWeb, u"ftp://@host/d"_qs, u"host"_qs, u"anonymous"_qs, u""_qs, 21,
         u"d"_qs, u"ftp://host/d"_qs},
        {"port", kWeb, u"ftp://usr:pw@127.0.0.1:2121/day"_qs, u"127.0.0.1"_qs, u"usr"_qs, u"pw"_qs, 2121,
         u"day"_qs, u"ftp://usr@127.0.0.1:2121/day"_qs},
        {"port 21 is not written back", kWeb, u"ftp://host:021/d"_qs, u"host"_qs, u"anonymous"_qs, u""_qs, 21,
         u"d"_qs, u"ftp://host/d"_qs},
        {"an empty port is the default", kWeb, u"ftp://host:/d"_qs, u"host"_qs, u"anonymous"_qs, u""_qs, 21,
         u"d"_qs, u"ftp://host/d"_qs},
        {"trimmed first", kWeb, u" \tftp://h/d\r\n"_qs, u"h"_qs, u"anonymous"_qs, u""_qs, 21, u"d"_qs,
         u"ftp://h/d"_qs},
        {"saver: trimmed first", kSaver, u" ftp://h/d"_qs, u"h"_qs, u"anonymous"_qs, u""_qs, 21, u"d"_qs,
         u"ftp://h/d"_qs},
        {"saver: trailing backslashes and blanks cut", kSaver, u"ftp://h/d\\ \\\t"_qs, u"h"_qs,
         u"anonymous"_qs, u""_qs, 21, u"d"_qs, u"ftp://h/d"_qs},
        {"saver: inner backslashes kept", kSaver, u"ftp://h/a\\b"_qs, u"h"_qs, u"anonymous"_qs, u""_qs, 21,
         u"a\\b"_qs, u"ftp://h/a\\b"_qs},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        FtpPath path;
        ASSERT_EQ(ParseFtpPath(c.text, c.rules, path), S_OK);
        EXPECT_EQ(path.host, c.host);
        EXPECT_EQ(path.user, c.user);
        EXPECT_EQ(path.password, c.password);
        EXPECT_EQ(path.hasPassword, !c.password.isEmpty());
        EXPECT_EQ(path.IsAnonymousLogon(),
                  c.user.compare(u"anonymous"_qs, Qt::CaseInsensitive) == 0 && c.password.isEmpty());
        EXPECT_EQ(path.port, c.port);
        EXPECT_EQ(path.directory, c.directory);
        const QString shown = FormatFtpPath(path.user, path.host, path.port, path.directory);
        EXPECT_EQ(shown, c.shown);
        FtpPath again;
        ASSERT_EQ(ParseFtpPath(shown, c.rules, again), S_OK);
        EXPECT_EQ(FormatFtpPath(again.user, again.host, again.port, again.directory), shown);
    }
}

// Paths compared as an audio source shows them, and a saver's destination as the FTP saver shows it: the
// password and the default port do not count; a path that cannot be read keeps its text but not its password.
TEST(FtpPathTest, PathsAsShownLeaveOutThePassword)
{
    const struct {
        FtpPathRules rules;
        QString text;
        QString shown;
    } cases[] = {
        {kWeb, u"ftp://user:pw@host:21/rec"_qs, u"ftp://user@host/rec"_qs},
        {kWeb, u"FTP://anonymous:me@host\\rec"_qs, u"ftp://host/rec"_qs},
        {kWeb, u"ftp://host:2121/rec"_qs, u"ftp://host:2121/rec"_qs},
        {kWeb, u"file:///srv/rec"_qs, u"file:///srv/rec"_qs},
        {kWeb, u"ftp://host"_qs, u"ftp://host"_qs},
        {kSaver, u"ftp://alice:S3cret-pw@host:2121/out\\ "_qs, u"ftp://alice@host:2121/out"_qs},
        {kSaver, u"/srv/out"_qs, u"/srv/out"_qs},
        {kSaver, u"ftp://alice:S3cret-pw@host"_qs, u"ftp://alice@host"_qs},
        {kSaver, u"ftp://alice:p@ss@host:99999/out"_qs, u"ftp://alice@host:99999/out"_qs},
        {kSaver, u"ftp://alice:pw@h\\out"_qs, u"ftp://alice@h\\out"_qs},
        {kWeb, u"ftp://alice:pw@h/d\nDELE x"_qs, u"ftp://alice@h/d\nDELE x"_qs},
        {kWeb, u"ftp://h:pw/d@x"_qs, u"ftp://h:pw/d@x"_qs},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FtpPathAsShown(c.text, c.rules), c.shown) << c.text.toStdString();
}

TEST(FtpPathTest, LocationsThatCannotNameFilesOfAListingAreRefused)
{
    const struct {
        QString location;
        HRESULT result;
    } cases[] = {
        {u"Room 1"_qs, S_OK},         {u"North Gate"_qs, S_OK},    {u"a]b"_qs, S_OK},
        {u""_qs, E_INVALIDARG},       {u"."_qs, E_INVALIDARG},     {u".."_qs, E_INVALIDARG},
        {u"a/b"_qs, E_INVALIDARG},    {u"a\\b"_qs, E_INVALIDARG},  {u"a\r\nb"_qs, E_INVALIDARG},
        {u"a\tb"_qs, E_INVALIDARG},   {u"Room*"_qs, E_INVALIDARG}, {u"Room?"_qs, E_INVALIDARG},
        {u"[R]oom"_qs, E_INVALIDARG},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckFtpLocation(c.location), c.result) << c.location.toStdString();
}

} // namespace
