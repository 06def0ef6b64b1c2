// The listing parser: lines through the default patterns, the pattern language's edges, the pattern list,
// the result kept across an empty line, the error information of a refused line, and names of the other
// interface resolved through either of its dispatch tables.
#include "ftp/listing/ftp_parser.h"

#include <QDate>
#include <gtest/gtest.h>

namespace {

// One line for the parser and the fields expected from it. The defaults describe a line taken
// whole as its name, such as "total 48": empty owner, unknown type, size -1 and no date.
struct LineCase {
    const char* what;
    const char* line;
    HRESULT hr;
    const char* name = "";
    LONG type = FileTypeUnknown;
    LONG size = -1;
    const char* owner = "";
    bool hasDate = false;
};

// Builds the parser through the class factory and records a failure if that factory does not
// return S_OK.
ComPtr<CFTPParser> makeParser()
{
    ComPtr<CFTPParser> parser;
    EXPECT_EQ(CFTPParser::create(parser), S_OK);
    return parser;
}

// Sets the line and checks that DirItem echoes it back, even when the line is refused. After a
// refusal only Name is read, and it must give E_UNEXPECTED. A line with no date words must make
// get_Date fail with E_FAIL rather than return a value.
void expectFields(CFTPParser& parser, const LineCase& c)
{
    SCOPED_TRACE(c.what);
    // ASSERT ends this case as soon as the line's result differs, so no fields are read from the
    // wrong result.
    ASSERT_EQ(parser.put_DirItem(QString::fromUtf8(c.line)), c.hr);
    QString text;
    EXPECT_EQ(parser.get_DirItem(&text), S_OK);
    EXPECT_EQ(text, QString::fromUtf8(c.line));
    if (FAILED(c.hr)) {
        EXPECT_EQ(parser.get_Name(&text), E_UNEXPECTED);
        return;
    }
    EXPECT_EQ(parser.get_Name(&text), S_OK);
    EXPECT_EQ(text, QString::fromUtf8(c.name));
    LONG value = 0;
    EXPECT_EQ(parser.get_Type(&value), S_OK);
    EXPECT_EQ(value, c.type);
    EXPECT_EQ(parser.get_Size(&value), S_OK);
    EXPECT_EQ(value, c.size);
    EXPECT_EQ(parser.get_Owner(&text), S_OK);
    EXPECT_EQ(text, QString::fromUtf8(c.owner));
    DATE date = 0;
    // Only the date's presence is checked here; its value is checked by the conversion tests and
    // by UnixDatesWithoutYearTakeTheCurrentYear.
    EXPECT_EQ(parser.get_Date(&date), c.hasDate ? S_OK : E_FAIL);
}

TEST(FtpParserLines, DefaultPatternsSplitTheLines)
{
    // In "2 GiB reads negative", 2147483648 fits the unsigned size but get_Size hands back a LONG,
    // so it reads as 0x80000000. In "4 GiB falls through", 4294967296 is refused as a size and the
    // line comes out whole as the name. A tab is not a token separator, so "a tab between fields"
    // fits no Unix pattern either. "->" collects no name before the arrow and is refused.
    const LineCase cases[] = {
        {"unix directory", "drwxr-xr-x   2 owner    group         512 Jan  3 12:00 my dir", S_OK, "my dir",
         FileTypeDirectory, 512, "owner", true},
        {"unix link", "lrwxrwxrwx   1 owner    group           7 Jan  3 12:00 link -> target", S_OK, "link",
         FileTypeLink, 7, "owner", true},
        {"unix file without owner and group", "-rw-r--r--   1     4096 Mar 14  1999 a.wav", S_OK, "a.wav",
         FileTypeFile, 4096, "", true},
        {"dos file", "03-14-99  10:22AM                 4096 a.wav", S_OK, "a.wav", FileTypeUnknown, 4096, "",
         true},
        {"dos directory", "03-14-99  10:22AM       <DIR>          sub", S_OK, "sub", FileTypeDirectory, -1,
         "", true},
        {"dos file, four-digit year",
         "12-16-2026  05:01PM               960044 Gate_13-12-2026_01DD6E2A3C5B8000.wav", S_OK,
         "Gate_13-12-2026_01DD6E2A3C5B8000.wav", FileTypeUnknown, 960044, "", true},
        {"dos file, 24-hour clock", "12-16-2026  17:01                    3 a.wav", S_OK, "a.wav",
         FileTypeUnknown, 3, "", true},
        {"listing header", "total 48", S_OK, "total 48"},
        {"pyftpdlib line", "-rw-r--r--   1 root     root            3 Dec 14 07:57 a b.wav", S_OK, "a b.wav",
         FileTypeFile, 3, "root", true},
        {"vsftpd line", "-rw-r--r--    1 0        0               3 Dec 14 07:57 a b.wav", S_OK, "a b.wav",
         FileTypeFile, 3, "0", true},
        {"capital D", "Drwxr-xr-x 2 o g 1 Jan 3 2000 x", S_OK, "x", FileTypeDirectory, 1, "o", true},
        {"character device", "crw-rw-rw- 1 root root 1 Jan 3 2000 null", S_OK, "null", FileTypeFile, 1,
         "root", true},
        {"block device", "brw-rw---- 1 root disk 0 Jan 3 2000 sda", S_OK, "sda", FileTypeFile, 0, "root",
         true},
        {"pipe", "prw-r--r-- 1 o g 0 Jan 3 2000 fifo", S_OK, "fifo", FileTypeFile, 0, "o", true},
        {"double blanks in a name", "-rw-r--r-- 1 o g 5 Jan 3 2000 a  b", S_OK, "a b", FileTypeFile, 5, "o",
         true},
        {"a tab inside a name", "-rw-r--r-- 1 o g 5 Jan 3 2000 a\tb", S_OK, "a\tb", FileTypeFile, 5, "o",
         true},
        {"a tab between fields", "-rw-r--r--\t1 o g 5 Jan 3 2000 x", S_OK,
         "-rw-r--r--\t1 o g 5 Jan 3 2000 x"},
        {"2 GiB reads negative", "-rw-r--r-- 1 o g 2147483648 Jan 3 2000 big", S_OK, "big", FileTypeFile,
         LONG(0x80000000u), "o", true},
        {"4 GiB falls through", "-rw-r--r-- 1 o g 4294967296 Jan 3 2000 huge", S_OK,
         "-rw-r--r-- 1 o g 4294967296 Jan 3 2000 huge"},
        {"too short for the unix patterns", "d x", S_OK, "d x"},
        {"a name that is only the arrow", "->", E_FAIL},
        {"blanks only", "   ", E_FAIL},
        {"a name outside ASCII", "-rw-r--r-- 1 o g 5 Jan 3 2000 caf\xC3\xA9 \xE2\x82\xAC", S_OK,
         "caf\xC3\xA9 \xE2\x82\xAC", FileTypeFile, 5, "o", true},
    };
    // One parser serves every case, so each case also shows that a new line replaces the previous
    // result.
    auto parser = makeParser();
    for (const LineCase& c : cases)
        expectFields(*parser, c);
}

TEST(FtpParserLines, UnixDatesWithoutYearTakeTheCurrentYear)
{
    auto parser = makeParser();
    ASSERT_EQ(parser->put_DirItem(QStringLiteral("-rw-r--r-- 1 o g 5 Jan 3 12:00 x")), S_OK);
    DATE date = 0;
    ASSERT_EQ(parser->get_Date(&date), S_OK);
    // A DATE counts days from 30 December 1899, so adding its whole part gives the calendar day. A
    // line without a year must land in the current year.
    EXPECT_EQ(QDate(1899, 12, 30).addDays(qint64(date)).year(), QDate::currentDate().year());
}

// A capital letter takes a token and any other character takes one character, even letters that
// are not field letters. "x-N" on "a b c" spends "a" and the blank before giving "b c". "Nn" on
// "word rest" takes the token "word", then appends "r" directly. "TN" on "d ->" collects no name
// and is refused.
TEST(FtpParserLines, PatternsOfSmallLettersAndOtherCharacters)
{
    struct Case {
        const char* pattern;
        const char* line;
        HRESULT hr;
        const char* name;
    };
    const Case cases[] = {
        {"n", "abc", S_OK, "a"},
        {"nnn", "ab", S_OK, "ab"},
        {"x-N", "a b c", S_OK, "b c"},
        {"XN", "first second third", S_OK, "second third"},
        {"Nn", "word rest", S_OK, "wordr"},
        {"TN", "d ->", E_FAIL, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        auto parser = makeParser();
        // Deleting from index 4 down keeps each index in range while the five defaults are
        // removed.
        for (SHORT n = 4; n >= 0; --n)
            ASSERT_EQ(parser->DeletePattern(n), S_OK);
        ASSERT_EQ(parser->AddPattern(QString::fromLatin1(c.pattern)), S_OK);
        ASSERT_EQ(parser->put_DirItem(QString::fromLatin1(c.line)), c.hr);
        QString name;
        if (SUCCEEDED(c.hr)) {
            EXPECT_EQ(parser->get_Name(&name), S_OK);
            EXPECT_EQ(name, QString::fromLatin1(c.name));
        }
    }
}

// The cases run in order on one parser, so each expected list carries the earlier successful
// edits. Refused edits leave the defaults as they were. Then "put" replaces pattern 4 with "n",
// "add" appends "NN", and "delete" drops pattern 0.
TEST(FtpParserPatterns, EditsInRangeChangeTheListAndOthersChangeNothing)
{
    auto parser = makeParser();
    struct Case {
        const char* what;
        std::function<HRESULT(CFTPParser&)> edit;
        HRESULT hr;
        QStringList after;
    };
    const QStringList defaults = CFTPParser::defaultPatterns();
    const Case cases[] = {
        {"get below range",
         [](CFTPParser& p) {
             QString s;
             return p.get_Pattern(-1, &s);
         },
         E_INVALIDARG, defaults},
        {"get at count",
         [](CFTPParser& p) {
             QString s;
             return p.get_Pattern(5, &s);
         },
         E_INVALIDARG, defaults},
        {"get null", [](CFTPParser& p) { return p.get_Pattern(0, nullptr); }, E_POINTER, defaults},
        {"put empty", [](CFTPParser& p) { return p.put_Pattern(0, QString()); }, E_INVALIDARG, defaults},
        {"put out of range", [](CFTPParser& p) { return p.put_Pattern(5, QStringLiteral("N")); },
         E_INVALIDARG, defaults},
        {"add empty", [](CFTPParser& p) { return p.AddPattern(QString()); }, E_INVALIDARG, defaults},
        {"delete out of range", [](CFTPParser& p) { return p.DeletePattern(5); }, E_INVALIDARG, defaults},
        {"put", [](CFTPParser& p) { return p.put_Pattern(4, QStringLiteral("n")); }, S_OK,
         defaults.first(4) + QStringList{"n"}},
        {"add", [](CFTPParser& p) { return p.AddPattern(QStringLiteral("NN")); }, S_OK,
         defaults.first(4) + QStringList{"n", "NN"}},
        {"delete", [](CFTPParser& p) { return p.DeletePattern(0); }, S_OK,
         defaults.mid(1, 3) + QStringList{"n", "NN"}},
    };
    // The list is read back only through the count and get_Pattern.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.edit(*parser), c.hr);
        SHORT count = 0;
        ASSERT_EQ(parser->get_NumberOfPatterns(&count), S_OK);
        QStringList patterns;
        for (SHORT n = 0; n < count; ++n) {
            QString pattern;
            ASSERT_EQ(parser->get_Pattern(n, &pattern), S_OK);
            patterns.append(pattern);
        }
        EXPECT_EQ(patterns, c.after);
    }
}

// With no patterns even "total 48" fits nothing, and the fields cannot be read afterwards.
TEST(FtpParserPatterns, WithEveryPatternDeletedNoLineFits)
{
    auto parser = makeParser();
    for (SHORT n = 4; n >= 0; --n)
        ASSERT_EQ(parser->DeletePattern(n), S_OK);
    EXPECT_EQ(parser->put_DirItem(QStringLiteral("total 48")), E_FAIL);
    LONG type = 0;
    EXPECT_EQ(parser->get_Type(&type), E_UNEXPECTED);
}

// A null line and an empty line are both refused with E_INVALIDARG, and neither clears the fields
// of the last line that fitted.
TEST(FtpParserResult, AnEmptyLineKeepsTheLastResult)
{
    auto parser = makeParser();
    ASSERT_EQ(parser->put_DirItem(QStringLiteral("-rw-r--r-- 1 o g 5 Jan 3 2000 kept")), S_OK);
    EXPECT_EQ(parser->put_DirItem(QString()), E_INVALIDARG);
    EXPECT_EQ(parser->put_DirItem(QStringLiteral("")), E_INVALIDARG);
    QString name;
    EXPECT_EQ(parser->get_Name(&name), S_OK);
    EXPECT_EQ(name, "kept");
    LONG size = 0;
    EXPECT_EQ(parser->get_Size(&size), S_OK);
    EXPECT_EQ(size, 5);
}

TEST(FtpParserResult, ARefusedLineLeavesItsErrorInformation)
{
    auto parser = makeParser();
    // Clears this thread's error object first, so the object read below can only come from the
    // refused line.
    SetErrorInfo(0, nullptr);
    ASSERT_EQ(parser->put_DirItem(QStringLiteral("->")), E_FAIL);
    ComPtr<IErrorInfo> info;
    ASSERT_EQ(GetErrorInfo(0, info.put()), S_OK);
    QString text;
    EXPECT_EQ(info->GetDescription(&text), S_OK);
    EXPECT_EQ(text, "Error parsing directory item.");
    EXPECT_EQ(info->GetSource(&text), S_OK);
    EXPECT_EQ(text, "VYK.FTPParser.1");
    // The GUID is preset to another value, so reading GUID_NULL shows that GetGUID wrote it.
    GUID iid = IID_IFTPParser;
    EXPECT_EQ(info->GetGUID(&iid), S_OK);
    EXPECT_EQ(iid, GUID_NULL);
    // Only IFTPParser reports error information, matching the SupportErrorInfo<IFTPParser> base.
    EXPECT_EQ(parser->InterfaceSupportsErrorInfo(IID_IFTPParser), S_OK);
    EXPECT_EQ(parser->InterfaceSupportsErrorInfo(IID_IFTPPatterns), S_FALSE);
}

TEST(FtpParserResult, NullOutPointersAreRefused)
{
    auto parser = makeParser();
    EXPECT_EQ(parser->get_DirItem(nullptr), E_POINTER);
    EXPECT_EQ(parser->get_Name(nullptr), E_POINTER);
    EXPECT_EQ(parser->get_Size(nullptr), E_POINTER);
    EXPECT_EQ(parser->get_Date(nullptr), E_POINTER);
    EXPECT_EQ(parser->get_NumberOfPatterns(nullptr), E_POINTER);
}

// Either dispatch table names the members of the other interface under ids of its own.
TEST(FtpParserDispatch, EachTableResolvesTheOtherInterfacesNames)
{
    auto parser = makeParser();
    ComPtr<IDispatch> parserTable;
    // IID_IDispatch gives the parser's table, while the IFTPPatterns pointer used as an IDispatch
    // gives the patterns table.
    ASSERT_EQ(parser->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(parserTable.put())), S_OK);
    ComPtr<IFTPPatterns> patterns;
    ASSERT_EQ(parser->QueryInterface(patterns.put()), S_OK);
    IDispatch* patternsTable = patterns.get();

    // Resolves one name in the default locale, with GUID_NULL as the reserved interface argument.
    auto idOf = [](IDispatch* table, const char* name) {
        const QString text = QString::fromLatin1(name);
        DISPID id = 0;
        EXPECT_EQ(table->GetIDsOfNames(GUID_NULL, &text, 1, LOCALE_USER_DEFAULT, &id), S_OK) << name;
        return id;
    };
    EXPECT_EQ(idOf(parserTable.get(), "Size"), DISPID_FTPPARSER_SIZE);
    const DISPID addPattern = idOf(parserTable.get(), "AddPattern");
    EXPECT_LT(addPattern, 0);
    // A foreign name must resolve to the same negative id each time and to a different id from
    // other names.
    EXPECT_EQ(idOf(parserTable.get(), "AddPattern"), addPattern);
    const DISPID numberOfPatterns = idOf(parserTable.get(), "NumberOfPatterns");
    EXPECT_LT(numberOfPatterns, 0);
    EXPECT_NE(numberOfPatterns, addPattern);
    const DISPID dirItem = idOf(patternsTable, "DirItem");
    const DISPID name = idOf(patternsTable, "Name");
    EXPECT_LT(dirItem, 0);
    EXPECT_LT(name, 0);

    EXPECT_EQ(platform::dispatchCall(parserTable.get(), addPattern, QStringLiteral("NN")), S_OK);
    Variant count;
    ASSERT_EQ(platform::dispatchGetProperty(parserTable.get(), numberOfPatterns, &count), S_OK);
    // The five defaults plus the "NN" added through the parser's table make 6, so the forwarded
    // call reached the pattern list.
    EXPECT_EQ(count.iVal(), 6);
    ASSERT_EQ(platform::dispatchPutProperty(patternsTable, dirItem, Variant(QStringLiteral("total 48"))),
              S_OK);
    Variant value;
    ASSERT_EQ(platform::dispatchGetProperty(patternsTable, name, &value), S_OK);
    EXPECT_EQ(value.bstrVal(), "total 48");
    // A refused line reaches the caller through the forwarded call unchanged.
    EXPECT_EQ(platform::dispatchPutProperty(patternsTable, dirItem, Variant(QStringLiteral("->"))), E_FAIL);
}

} // namespace
