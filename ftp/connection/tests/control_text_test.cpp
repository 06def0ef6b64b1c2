// The control connection's text: the argument check every command builder uses, the Debug form of outgoing
// lines, and replies split into lines (multi-line replies, lines in pieces, a line that never ends).
#include "ftp/connection/command_line.h"
#include "ftp/connection/reply_reader.h"
#include "interfaces/vyk_ftp_codes.h"

#include <gtest/gtest.h>

using namespace ftp;

namespace {

// Each row gives the code checkArgument returns for a name and for a text. CR, LF and NUL are
// refused in both, tab, DEL and escape pass only as text, and an empty argument passes both.
TEST(CommandArguments, LineBreaksNeverAndControlsOnlyInTexts)
{
    const struct {
        const char* name;
        QString argument;
        long asName;
        long asText;
    } cases[] = {
        {"plain path", QStringLiteral("/audio/take 1.wav"), 0, 0},
        {"non-ASCII name", QString::fromUtf8("/Aufnahmen/Übung.wav"), 0, 0},
        {"CR LF adds a command", QStringLiteral("a.wav\r\nDELE b.wav"), FtpErrUnexpected, FtpErrUnexpected},
        {"lone LF", QStringLiteral("a\nb"), FtpErrUnexpected, FtpErrUnexpected},
        {"lone CR", QStringLiteral("a\rb"), FtpErrUnexpected, FtpErrUnexpected},
        {"NUL", QString(QChar(0)) + QStringLiteral("x"), FtpErrUnexpected, FtpErrUnexpected},
        {"tab", QStringLiteral("a\tb"), FtpErrUnexpected, 0},
        {"DEL", QStringLiteral("a\x7F"), FtpErrUnexpected, 0},
        {"escape", QStringLiteral("\x1B[2J"), FtpErrUnexpected, 0},
        {"empty", QString(), 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(checkArgument(c.argument, ArgumentKind::Name), c.asName) << c.name;
        EXPECT_EQ(checkArgument(c.argument, ArgumentKind::Text), c.asText) << c.name;
    }
    // commandLine encodes the argument as UTF-8, so ü becomes the two bytes C3 BC. A command
    // without an argument gets no space before CRLF.
    EXPECT_EQ(commandLine("USER", QString::fromUtf8("jürgen")), QByteArray("USER j\xC3\xBCrgen\r\n"));
    EXPECT_EQ(commandLine("PWD"), QByteArray("PWD\r\n"));
}

TEST(CommandArguments, DebugLeavesOutPasswordsAndAccounts)
{
    // debugText blanks the argument of PASS and ACCT in any letter case but keeps the line end. A
    // longer verb such as PASSWORD, or PASS with no argument, is shown as sent.
    const std::pair<QByteArray, QString> cases[] = {
        {"PASS secret\r\n", QStringLiteral("PASS \r\n")},
        {"pass secret\r\n", QStringLiteral("pass \r\n")},
        {"Acct billing-42\r\n", QStringLiteral("Acct \r\n")},
        {"USER anna\r\n", QStringLiteral("USER anna\r\n")},
        {"PASSWORD x\r\n", QStringLiteral("PASSWORD x\r\n")},
        {"PASS\r\n", QStringLiteral("PASS\r\n")},
    };
    for (const auto& [line, shown] : cases)
        EXPECT_EQ(debugText(line), shown) << line.constData();
}

struct Seen {
    QByteArray text;
    int code;
    bool final;
};

// Drains every line next() yields until it returns none, whether the rest is incomplete or the
// reader has broken.
std::vector<Seen> readAll(ReplyReader& reader)
{
    std::vector<Seen> seen;
    while (auto line = reader.next())
        seen.push_back({line->text, line->code, line->final});
    return seen;
}

TEST(ReplyLines, FinalLinesAndMultiLineReplies)
{
    // codes holds 0 for continuation lines, even one starting with other digits. Only lines
    // beginning with the open reply's code carry a code.
    const struct {
        const char* name;
        QByteArray input;
        std::vector<bool> finals;
        std::vector<int> codes;
    } cases[] = {
        {"one line", "220 ready\r\n", {true}, {220}},
        {"multi-line greeting",
         "220-Welcome\r\n220-more\r\n220 ready\r\n",
         {false, false, true},
         {220, 220, 220}},
        // A line of the reply's text that starts with digits is not a reply of its own.
        {"digits inside a multi-line reply",
         "220-Banner\r\n331 is not a reply here\r\n220 ready\r\n",
         {false, false, true},
         {220, 0, 220}},
        {"continuation without a code",
         "211-Features:\r\n MDTM\r\n211 End\r\n",
         {false, false, true},
         {211, 0, 211}},
        {"another code does not end it", "220-a\r\n230 b\r\n220 c\r\n", {false, false, true}, {220, 0, 220}},
        {"closing line of the code alone", "226-a\r\n226\r\n", {false, true}, {226, 226}},
        {"three digits and the line end", "200\r\n", {true}, {200}},
        {"LF only", "250 ok\n", {true}, {250}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReplyReader reader;
        reader.append(c.input);
        const auto seen = readAll(reader);
        ASSERT_EQ(seen.size(), c.finals.size());
        for (std::size_t i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i].final, c.finals[i]) << i;
            EXPECT_EQ(seen[i].code, c.codes[i]) << i;
        }
    }
}

TEST(ReplyLines, LinesInPiecesAndLinesThatNeverEnd)
{
    ReplyReader reader;
    const QByteArray reply = "220-first\r\n220 second\r\n";
    std::vector<Seen> seen;
    // Feeding one byte at a time checks that a partial line stays buffered. Each line must come
    // out whole once its LF arrives.
    for (const char c : reply) {
        reader.append(QByteArray(1, c));
        auto more = readAll(reader);
        seen.insert(seen.end(), more.begin(), more.end());
    }
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].text, "220-first\r\n");
    EXPECT_TRUE(seen[1].final);

    // maxLineLength - 1 bytes without LF are one short of the limit. The next byte makes the rest
    // reach maxLineLength, which tooLong counts.
    reader.append(QByteArray(ReplyReader::maxLineLength - 1, 'x'));
    EXPECT_FALSE(reader.next());
    EXPECT_FALSE(reader.broken());
    reader.append("x");
    EXPECT_TRUE(reader.broken());
    EXPECT_TRUE(reader.tooLong());
    reader.clear();
    EXPECT_FALSE(reader.broken());

    // A new command forgets an open multi-line reply.
    reader.append("230-open\r\n");
    readAll(reader);
    // Without clear, the open 230 reply would take "200 ok" as a continuation line rather than a
    // final one.
    reader.clear();
    reader.append("200 ok\r\n");
    const auto after = readAll(reader);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_TRUE(after[0].final);
}

} // namespace

// Where a reply must open, anything but three digits and a blank, '-' or the line end breaks the protocol,
// and so does a reply past its limits (told apart: too long); the reader then gives nothing more until
// cleared.
TEST(ReplyLines, MalformedAndOverlongRepliesBreakTheProtocol)
{
    // endless opens a reply and adds maxReplyLines continuation lines. The last one is line
    // maxReplyLines + 1 and breaks the limit, so maxReplyLines lines come through.
    const QByteArray endless =
        "214-Help\r\n" + QByteArray("214-more\r\n").repeated(ReplyReader::maxReplyLines);
    // Each x line is 60002 bytes. After the 10-byte opening plus (4194304 - 10) / 60002 = 69 such
    // lines the reply holds 4140148 bytes. The 70th line passes maxReplyBytes, so 70 lines are
    // read.
    const QByteArray huge = "214-Help\r\n" + (QByteArray(60000, 'x') + "\r\n").repeated(80);
    // A row with tooLong false breaks on form. In the noise row the long unterminated rest does
    // not count, because tooLong ignores the rest once the reader is broken by form.
    const struct {
        const char* name;
        QByteArray input;
        int goodLines; // read before the break
        bool tooLong;
    } cases[] = {
        {"five-digit code", "45536 refused\r\n", 0, false},
        {"four-digit code", "2200 ready\r\n", 0, false},
        {"two digits", "22 ready\r\n", 0, false},
        {"code glued to its text", "230x in\r\n", 0, false},
        {"short line", "2\r\n", 0, false},
        {"noise", "hello\r\n", 0, false},
        {"empty line between replies", "200 ok\r\n\r\n250 ok\r\n", 1, false},
        {"noise, then a line without its end past the limit",
         "hello\r\n" + QByteArray(ReplyReader::maxLineLength, 'x'), 0, false},
        {"a complete line past the limit", "220 " + QByteArray(ReplyReader::maxLineLength, 'x') + "\r\n", 0,
         true},
        {"more lines than a reply may have", endless, int(ReplyReader::maxReplyLines), true},
        {"more bytes than a reply may have", huge, 1 + int((ReplyReader::maxReplyBytes - 10) / 60002), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReplyReader reader;
        reader.append(c.input);
        EXPECT_EQ(int(readAll(reader).size()), c.goodLines);
        EXPECT_TRUE(reader.broken());
        EXPECT_EQ(reader.tooLong(), c.tooLong);
        // After the break even a valid reply yields nothing. Only clear, which also drops the
        // buffered rest, lets the reader work again.
        reader.append("200 ok\r\n");
        EXPECT_FALSE(reader.next());
        reader.clear();
        reader.append("200 ok\r\n");
        EXPECT_TRUE(reader.next());
    }
}
