#include "frame/links/frame_codes.h"
#include "frame/links/hyperlink_request.h"
#include "frame/links/link_text.h"
#include "shared/cipher/blowfish.h"
#include "shared/credentials/credential_key.h"
#include "testing/day.h"

#include <QLocale>
#include <gtest/gtest.h>
#include <zlib.h>

#include <optional>

namespace {

const QByteArray kKey(kDefaultLinkCredentialKey);

DATE TimeOfDay(int hour, int minute, int second)
{
    return Day(1899, 12, 30, hour, minute, second);
}

// The check value as zlib computes it over the link bytes of the text.
QString ZlibCheckValue(const QString& text)
{
    const QByteArray bytes = LinkTextBytes(text);
    return QString::number(crc32(0L, reinterpret_cast<const Bytef*>(bytes.constData()), uInt(bytes.size())),
                           16);
}
QString Checked(const QString& text)
{
    return text + u"?Data="_qs + ZlibCheckValue(text);
}

struct Members {
    std::optional<QString> location{};
    std::optional<DATE> date{};
    std::optional<QString> path{};
    std::optional<DATE> start{};
    std::optional<DATE> end{};
    std::optional<DATE> position{};
};

void Apply(const Members& m, CHyperlinkRequest& request)
{
    if (m.location) request.SetLocation(*m.location);
    if (m.date) request.SetDate(*m.date);
    if (m.path) request.SetPath(*m.path);
    if (m.start) request.SetStart(*m.start);
    if (m.end) request.SetEnd(*m.end);
    if (m.position) request.SetPosition(*m.position);
}

Members Read(const CHyperlinkRequest& request)
{
    Members m;
    QString text;
    DATE date = 0;
    if (request.GetLocation(&text)) m.location = text;
    if (request.GetDate(&date)) m.date = date;
    if (request.GetPath(&text)) m.path = text;
    if (request.GetStart(&date)) m.start = date;
    if (request.GetEnd(&date)) m.end = date;
    if (request.GetPosition(&date)) m.position = date;
    return m;
}

void ExpectSame(const Members& actual, const Members& expected)
{
    EXPECT_EQ(actual.location, expected.location);
    EXPECT_EQ(actual.path, expected.path);
    EXPECT_EQ(actual.date, expected.date);
    EXPECT_EQ(actual.start, expected.start);
    EXPECT_EQ(actual.end, expected.end);
    EXPECT_EQ(actual.position, expected.position);
}

bool Empty(const CHyperlinkRequest& request)
{
    const Members m = Read(request);
    return !m.location && !m.date && !m.path && !m.start && !m.end && !m.position;
}

struct BuildCase {
    const char* name;
    Members members;
    QString textBeforeCheck; // empty: the link is the empty text
};

TEST(HyperlinkRequestTest, BuildsThePartsInOrderWithZlibsCheckValue)
{
    const BuildCase cases[] = {
        {"location and day", {u"Room 1"_qs, Day(2002, 3, 5)}, u"vyk://?location=Room 1?date=05-Mar-2002"_qs},
        {"every part, in the fixed order",
         {u"North Gate"_qs, Day(2003, 10, 15), u"file:///srv/store"_qs, TimeOfDay(10, 15, 30),
          TimeOfDay(11, 0, 0), TimeOfDay(10, 20, 5)},
         u"vyk://?location=North Gate?date=15-Oct-2003?path=file:///srv/store?start=10:15:30?end=11:00:00"
         u"?position=10:20:05"_qs},
        {"only a position", {{}, {}, {}, {}, {}, TimeOfDay(0, 0, 1)}, u"vyk://?position=00:00:01"_qs},
        {"times keep only the time of day",
         {{}, {}, {}, Day(2002, 3, 5, 8, 9, 10)},
         u"vyk://?start=08:09:10"_qs},
        {"a no-break space becomes a blank", {u"Room\u00a01"_qs}, u"vyk://?location=Room 1"_qs},
        {"a Windows-1252 location", {u"Z\u00fcrich \u20ac"_qs}, u"vyk://?location=Z\u00fcrich \u20ac"_qs},
        {"a location outside Windows-1252",
         {u"\u0141\u00f3d\u017a"_qs},
         u"vyk://?location=\u0141\u00f3d\u017a"_qs},
        {"an empty location is a part", {u""_qs}, u"vyk://?location="_qs},
        {"a path with @ but no scheme stands as it is", {{}, {}, u"C:@x/y"_qs}, u"vyk://?path=C:@x/y"_qs},
        {"empty credentials stay empty", {{}, {}, u"ftp://@host/a"_qs}, u"vyk://?path=ftp://@host/a"_qs},
        {"an @ before the scheme names no credentials", {{}, {}, u"a@b://c"_qs}, u"vyk://?path=a@b://c"_qs},
        {"nothing set", {}, u""_qs},
    };
    for (const BuildCase& c : cases) {
        SCOPED_TRACE(c.name);
        CHyperlinkRequest request(kKey);
        Apply(c.members, request);
        const QString link = request.BuildHyperlink();
        EXPECT_EQ(link, c.textBeforeCheck.isEmpty() ? QString() : Checked(c.textBeforeCheck));
    }
}

TEST(HyperlinkRequestTest, CheckValueIsWrittenWithoutLeadingZerosAndStillAccepted)
{
    // Look for a location whose link has a check value below 0x10000000.
    for (int n = 0; n < 1000; ++n) {
        CHyperlinkRequest request(kKey);
        request.SetLocation(u"Room %1"_qs.arg(n));
        QString link = request.BuildHyperlink();
        const QString check = link.mid(link.lastIndexOf(u"?Data="_qs) + 6);
        if (check.size() == 8) continue;
        EXPECT_EQ(check, check.toLower());
        EXPECT_FALSE(check.startsWith(u'0'));
        CHyperlinkRequest reader(kKey);
        EXPECT_TRUE(reader.ParseHyperlink(link));
        return;
    }
    FAIL() << "no check value with a leading zero found";
}

TEST(HyperlinkRequestTest, CredentialsAreEncipheredAndComeBack)
{
    // "usr:pass123" is 11 bytes: filled to 16 and enciphered, 32 digits.
    const QString path = u"ftp://usr:pass123@ftp.example.net/store/day"_qs;
    CHyperlinkRequest request(kKey);
    request.SetPath(path);
    const QString carried = request.EncipherPathCredentials(path);
    ASSERT_TRUE(carried.startsWith(u"ftp://"_qs));
    const QString digits = carried.mid(6, carried.indexOf(u'@') - 6);
    EXPECT_EQ(digits.size(), 32);
    EXPECT_EQ(digits, digits.toLower());
    EXPECT_EQ(QByteArray::fromHex(digits.toLatin1()).toHex(), digits.toLatin1());
    EXPECT_EQ(carried.mid(6 + 32), u"@ftp.example.net/store/day"_qs);
    EXPECT_FALSE(carried.contains(u"pass123"_qs));
    // The string form of the cipher with the link key, digit for digit.
    EXPECT_EQ(digits.toLatin1(), CBlowfish(kKey).EncryptString("usr:pass123").toHex());

    QString link = request.BuildHyperlink();
    EXPECT_EQ(link, Checked(u"vyk://?path="_qs + carried));
    CHyperlinkRequest reader(kKey);
    ASSERT_TRUE(reader.ParseHyperlink(link));
    QString read;
    ASSERT_TRUE(reader.GetPath(&read));
    EXPECT_EQ(read, path);
}

struct RoundTripCase {
    const char* name;
    Members members;
};

TEST(HyperlinkRequestTest, ReadsBackWhatItBuilds)
{
    const RoundTripCase cases[] = {
        {"every part with FTP credentials",
         {u"North Gate"_qs, Day(2003, 10, 15), u"ftp://usr:pass123@host/store"_qs, TimeOfDay(10, 15, 30),
          TimeOfDay(11, 0, 0), TimeOfDay(10, 20, 5)}},
        {"credentials of exactly one block", {u"A"_qs, Day(2002, 3, 5), u"ftp://user:pw12@h/a"_qs}},
        {"credentials with non-ASCII letters",
         {u"A"_qs, {}, u"ftp://j\u00fcrgen:\u0142\u00f3d\u017a@h/x"_qs}},
        {"an @ inside the password part", {u"A"_qs, {}, u"ftp://u:p@ss@h/x"_qs}},
        {"empty credentials", {u"A"_qs, {}, u"ftp://@h/x"_qs}},
        {"a plain folder path", {u"Room 1"_qs, Day(2002, 3, 5), u"file:///home/a b/store"_qs}},
        {"a location with inner blanks and Latin letters",
         {u"Salle d\u2019\u00e9coute 2"_qs, Day(2000, 2, 29)}},
        {"a location outside Windows-1252", {u"\u0141\u00f3d\u017a"_qs, Day(2002, 3, 5)}},
        {"an empty location", {u""_qs, Day(2002, 3, 5)}},
        {"only a position", {{}, {}, {}, {}, {}, TimeOfDay(23, 59, 59)}},
        // What the reader groups, splits or replaces stands in the value as written.
        {"a double quote", {u"Hall \"B\""_qs, Day(2002, 3, 5), u"/srv/\"q\"/x"_qs}},
        {"an entity", {u"Smith &quot;&amp;&nbsp; Sons"_qs, Day(2002, 3, 5)}},
        {"marks of keys and values", {u"a?b=c ?x=y"_qs, Day(2002, 3, 5), u"/srv/a=b?c"_qs}},
        {"backslashes", {u"a\\b\\\\c \\\"d"_qs, Day(2002, 3, 5), u"C:\\store\\day"_qs}},
        {"the check key inside", {u"x?Data=0"_qs, Day(2002, 3, 5)}},
        {"a link inside", {u"vyk://?location=A"_qs, Day(2002, 3, 5)}},
        {"percent escapes", {u"100%20 %41"_qs, Day(2002, 3, 5)}},
        {"credentials with a quote", {u"A"_qs, {}, u"ftp://u:p\"w@h/x?y"_qs}},
        {"a value that is the mark alone", {u"="_qs, Day(2002, 3, 5), u"="_qs}},
    };
    for (const RoundTripCase& c : cases) {
        SCOPED_TRACE(c.name);
        CHyperlinkRequest writer(kKey);
        Apply(c.members, writer);
        QString link = writer.BuildHyperlink();
        CHyperlinkRequest reader(kKey);
        ASSERT_TRUE(reader.ParseHyperlink(link)) << link.toStdString();
        ExpectSame(Read(reader), c.members);
    }
}

struct TamperCase {
    const char* name;
    QString (*change)(const QString& link);
    LinkProblem problem; // None: accepted
};

TEST(HyperlinkRequestTest, RefusesChangedLinksWholeAndAcceptsWhatBrowsersAdd)
{
    const TamperCase cases[] = {
        {"unchanged", [](const QString& l) { return l; }, LinkProblem::None},
        {"a character of the location changed",
         [](const QString& l) { return QString(l).replace(u"Room 1"_qs, u"Room 2"_qs); },
         LinkProblem::CheckValueDiffers},
        {"the check value changed",
         [](const QString& l) { return l.left(l.size() - 1) + (l.endsWith(u'0') ? u'1' : u'0'); },
         LinkProblem::CheckValueDiffers},
        {"no check value", [](const QString& l) { return l.left(l.lastIndexOf(u'?')); },
         LinkProblem::NoCheckValue},
        {"an empty check value", [](const QString& l) { return l.left(l.lastIndexOf(u'=') + 1); },
         LinkProblem::CheckValueDiffers},
        {"cut in the middle", [](const QString& l) { return l.left(l.size() / 2); },
         LinkProblem::NoCheckValue},
        {"the scheme put into capitals", [](const QString& l) { return u"VYK"_qs + l.mid(3); },
         LinkProblem::CheckValueDiffers},
        {"no scheme", [](const QString& l) { return l.mid(6); }, LinkProblem::CheckValueDiffers},
        {"a part appended after the check value", [](const QString& l) { return l + u"?x=1"_qs; },
         LinkProblem::CheckValueDiffers},
        {"a third slash after the scheme", [](const QString& l) { return u"vyk:///"_qs + l.mid(6); },
         LinkProblem::None},
        {"a slash at the very end", [](const QString& l) { return l + u'/'; }, LinkProblem::None},
        {"text before the scheme", [](const QString& l) { return u"VykFrame "_qs + l; }, LinkProblem::None},
        {"the check value in capitals",
         [](const QString& l) {
             const qsizetype at = l.lastIndexOf(u'=') + 1;
             return l.left(at) + l.mid(at).toUpper();
         },
         LinkProblem::None},
        {"a no-break space for the blank",
         [](const QString& l) { return QString(l).replace(u"Room 1"_qs, u"Room\u00a01"_qs); },
         LinkProblem::None},
        {"an &nbsp; for the blank",
         [](const QString& l) { return QString(l).replace(u"Room 1"_qs, u"Room&nbsp;1"_qs); },
         LinkProblem::None},
        {"percent-encoded as a desktop hands it over",
         [](const QString& l) { return QString(l).replace(u' ', u"%20"_qs).replace(u":"_qs, u"%3A"_qs); },
         LinkProblem::None},
        {"percent-encoded and then changed",
         [](const QString& l) { return QString(l).replace(u"Room 1"_qs, u"Room%202"_qs); },
         LinkProblem::CheckValueDiffers},
        {"longer than a link may be",
         [](const QString& l) { return l + QString(CHyperlinkRequest::kMaxLinkLength, u'/'); },
         LinkProblem::TooLong},
    };
    CHyperlinkRequest writer(kKey);
    writer.SetLocation(u"Room 1"_qs);
    writer.SetDate(Day(2002, 3, 5));
    writer.SetStart(TimeOfDay(10, 15, 30));
    const QString link = writer.BuildHyperlink();
    for (const TamperCase& c : cases) {
        SCOPED_TRACE(c.name);
        QString text = c.change(link);
        CHyperlinkRequest reader(kKey);
        reader.SetLocation(u"left over"_qs);
        EXPECT_EQ(reader.ParseHyperlink(text), c.problem == LinkProblem::None) << text.toStdString();
        EXPECT_EQ(reader.Problem(), c.problem);
        if (c.problem == LinkProblem::None) {
            QString location;
            EXPECT_TRUE(reader.GetLocation(&location));
            EXPECT_EQ(location, u"Room 1"_qs);
            EXPECT_FALSE(reader.GetDate(nullptr)); // a member is copied out only to an argument
            DATE date = 0;
            EXPECT_TRUE(reader.GetDate(&date));
            EXPECT_EQ(date, Day(2002, 3, 5));
        } else {
            EXPECT_TRUE(Empty(reader));
        }
    }
}

TEST(HyperlinkRequestTest, AnUnreadableDateLeavesOnlyTheDateAbsent)
{
    // A German month abbreviation under an English locale: the link checks, its date is missing.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QString link = Checked(u"vyk://?location=Room 1?date=24-Dez-2002?start=10:15:30"_qs);
    CHyperlinkRequest reader(kKey);
    EXPECT_TRUE(reader.ParseHyperlink(link));
    QString location;
    EXPECT_TRUE(reader.GetLocation(&location));
    DATE value = 0;
    EXPECT_FALSE(reader.GetDate(&value));
    EXPECT_TRUE(reader.GetStart(&value));
    EXPECT_NEAR(value, 0.4274305555, 1e-9);
    QLocale::setDefault(saved);
}

TEST(HyperlinkRequestTest, AGermanLocaleReadsAnEnglishDate)
{
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    CHyperlinkRequest writer(kKey);
    writer.SetLocation(u"Room 1"_qs);
    writer.SetDate(Day(2002, 12, 24));
    QString link = writer.BuildHyperlink();
    EXPECT_TRUE(link.contains(u"?date=24-Dec-2002"_qs));
    QString text = link;
    EXPECT_EQ(ReadLinkRequest(text, writer), S_OK);
    DATE date = 0;
    EXPECT_TRUE(writer.GetDate(&date));
    EXPECT_EQ(date, Day(2002, 12, 24));
    QLocale::setDefault(saved);
}

struct RequestCase {
    const char* name;
    QString text;
    LinkProblem problem; // None: S_OK
};

TEST(HyperlinkRequestTest, LinkRequestsWithoutLocationAndDayAreRefused)
{
    const QString valid = Checked(u"vyk://?location=Room 1?date=05-Mar-2002?path=file:///srv"_qs);
    const QString padded = u"vyk://?location="_qs + QString(CHyperlinkRequest::kMaxLinkLength, u'x');
    const RequestCase cases[] = {
        {"location and day", valid, LinkProblem::None},
        {"no day", Checked(u"vyk://?location=Room 1?path=file:///srv"_qs), LinkProblem::NoDate},
        {"no location", Checked(u"vyk://?date=05-Mar-2002"_qs), LinkProblem::NoLocation},
        {"a day that does not read", Checked(u"vyk://?location=A?date=someday"_qs), LinkProblem::NoDate},
        {"tampered", QString(valid).replace(u"Room"_qs, u"Hall"_qs), LinkProblem::CheckValueDiffers},
        {"truncated", valid.left(valid.size() - 3), LinkProblem::CheckValueDiffers},
        {"malformed", u"vyk://?=?=\"=\\\\?Data=?"_qs, LinkProblem::NoCheckValue},
        {"empty", u""_qs, LinkProblem::NoCheckValue},
        {"a path with blanks", u"/home/me/My Audio/a.vyk"_qs, LinkProblem::NoCheckValue},
        {"huge", Checked(padded.left(padded.size() - 10) + u"?date=05-Mar-2002"_qs), LinkProblem::TooLong},
        {"huge until its escapes are decoded",
         Checked(u"vyk://?location="_qs + QString(12000, u'x') + u"?date=05-Mar-2002"_qs)
             .replace(u'x', u"%78"_qs),
         LinkProblem::TooLong},
        {"as long as a link may be",
         Checked(padded.left(CHyperlinkRequest::kMaxLinkLength - 35) + u"?date=05-Mar-2002"_qs),
         LinkProblem::None},
    };
    for (const RequestCase& c : cases) {
        SCOPED_TRACE(c.name);
        QString text = c.text;
        CHyperlinkRequest request(kKey);
        LinkProblem problem = LinkProblem::TooLong;
        EXPECT_EQ(ReadLinkRequest(text, request, &problem),
                  c.problem == LinkProblem::None ? S_OK : VYK_E_FRAME_LINK_INCOMPLETE)
            << text.left(200).toStdString();
        EXPECT_EQ(problem, c.problem);
        if (c.problem != LinkProblem::None) {
            EXPECT_TRUE(Empty(request));
        }
    }
}

} // namespace
