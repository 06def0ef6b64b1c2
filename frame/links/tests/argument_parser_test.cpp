/*
 * Tests CArgumentParser on a table of texts, each with the upper-cased keys, values, positional
 * words and absent keys it should give. The table test looks up each key as written and
 * lower-cased, and checks that the parser gives its input back unchanged. Two smaller tests check
 * case-blind lookup and positional reads out of range.
 */
#include "frame/links/argument_parser.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// Each field is compared by the table test. absentKeys defaults to empty, so most cases leave it
// out.
struct ParserCase {
    const char* name;
    QString text;
    std::vector<std::pair<QString, QString>> keys; // upper-cased key, value
    QStringList positional;
    QStringList absentKeys = {};
};

// Each case pins one reading rule, and SCOPED_TRACE shows its name when it fails.
const ParserCase kCases[] = {
    {"a key alone has the empty value", u"?runwizard"_qs, {{u"RUNWIZARD"_qs, u""_qs}}, {}},
    {"a link's values keep inner blanks and its scheme is no word",
     u"vyk://?location=Room 12 North?date=05-Mar-2002"_qs,
     {{u"LOCATION"_qs, u"Room 12 North"_qs}, {u"DATE"_qs, u"05-Mar-2002"_qs}},
     {}},
    {"a blank before the next question mark ends the value before it",
     u"vyk://?location=A ?date=5"_qs,
     {{u"LOCATION"_qs, u"A "_qs}, {u"DATE"_qs, u"5"_qs}},
     {}},
    {"a quoted path with blanks is one word", u"\"C:\\My Files\\a.vyk\""_qs, {}, {u"C:\\My Files\\a.vyk"_qs}},
    {"the same path unquoted is two words",
     u"C:\\My Files\\a.vyk"_qs,
     {},
     {u"C:\\My"_qs, u"Files\\a.vyk"_qs}},
    {"a trailing backslash goes and a word of slashes disappears",
     u"C:\\Audio\\ /// \\/"_qs,
     {},
     {u"C:\\Audio"_qs}},
    {"outside quotes two backslashes give one", u"a\\\\b"_qs, {}, {u"a\\b"_qs}},
    {"inside quotes two backslashes stay two", u"\"a\\\\b c\""_qs, {}, {u"a\\\\b c"_qs}},
    {"a backslash before a quote gives a quote and does not quote",
     u"a\\\"b c\\\""_qs,
     {},
     {u"a\"b"_qs, u"c\""_qs}},
    {"a backslash before anything else stays", u"\\x \\"_qs, {}, {u"\\x"_qs}},
    {"key, equals sign and value without a question mark are three words",
     u"location=X"_qs,
     {},
     {u"location"_qs, u"="_qs, u"X"_qs}},
    {"an unquoted equals sign inside a value ends it",
     u"?path=a=b"_qs,
     {{u"PATH"_qs, u"a"_qs}},
     {u"="_qs, u"b"_qs}},
    {"a quoted value keeps equals signs and question marks",
     u"?path=\"a=b?c\""_qs,
     {{u"PATH"_qs, u"a=b?c"_qs}},
     {}},
    {"a key given twice keeps the later value", u"?a=1?A=2"_qs, {{u"A"_qs, u"2"_qs}}, {}},
    {"a key given last without a value ends empty", u"?a=1?a"_qs, {{u"A"_qs, u""_qs}}, {}},
    {"a word after a key without equals sign is positional",
     u"?key word"_qs,
     {{u"KEY"_qs, u""_qs}},
     {u"word"_qs}},
    {"a new key does not take the equals sign of the key before",
     u"?a=?b x"_qs,
     {{u"A"_qs, u""_qs}, {u"B"_qs, u""_qs}},
     {u"x"_qs}},
    {"the start switch is a word", u"-embedding"_qs, {}, {u"-embedding"_qs}},
    {"a text beginning with the scheme separator keeps it",
     u"://a?k=v"_qs,
     {{u"K"_qs, u"v"_qs}},
     {u"://a"_qs}},
    {"only the first scheme separator goes", u"x://y://z"_qs, {}, {u"y://z"_qs}},
    {"an unbalanced quote quotes the rest", u"\"a b?c=d"_qs, {}, {u"a b?c=d"_qs}, {u"C"_qs}},
    {"tabs split words, other white space does not", u"a\tb\nc"_qs, {}, {u"a"_qs, u"b\nc"_qs}},
    {"values keep their case", u"?Location=MixedCase"_qs, {{u"LOCATION"_qs, u"MixedCase"_qs}}, {}},
    {"keys upper-case ASCII only", u"?\u00e9t\u00e9=1"_qs, {{u"\u00e9T\u00e9"_qs, u"1"_qs}}, {}},
    {"an empty text gives nothing", u""_qs, {}, {}},
};

TEST(ArgumentParserTest, ReadsKeysAndWordsCharacterByCharacter)
{
    for (const ParserCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto parser = CArgumentParser::Create(c.text);
        // Ends the test at the first text the parser refuses, since the checks below would use a
        // null parser.
        ASSERT_TRUE(parser);
        // The parser must give back the text exactly as given, not its parsed form.
        EXPECT_EQ(parser->GetText(), c.text);
        // Keys are counted once each: "?a=1?A=2" expects one key.
        EXPECT_EQ(parser->KeyCount(), int(c.keys.size()));
        for (const auto& [key, value] : c.keys) {
            bool found = false;
            EXPECT_EQ(parser->GetValue(key, &found), value) << key.toStdString();
            EXPECT_TRUE(found) << key.toStdString();
            // In the non-ASCII case, lower-casing gives back the key as the text wrote it. The
            // test expects that to match, since only ASCII letters are folded.
            EXPECT_TRUE(parser->HasKey(key.toLower())) << key.toStdString();
        }
        for (const QString& key : c.absentKeys) {
            bool found = true;
            // found starts true here, so the test sees an absent key clear it.
            EXPECT_EQ(parser->GetValue(key, &found), QString());
            EXPECT_FALSE(found);
            EXPECT_FALSE(parser->HasKey(key));
        }
        // Asserting the count keeps the loop below within both lists.
        ASSERT_EQ(parser->PositionalCount(), c.positional.size());
        for (int i = 0; i < c.positional.size(); ++i)
            EXPECT_EQ(parser->GetPositional(i), c.positional[i]) << i;
    }
}

TEST(ArgumentParserTest, LookupsIgnoreAsciiCase)
{
    const auto parser = CArgumentParser::Create(u"?RunWizard"_qs);
    for (const QString& key : {u"runwizard"_qs, u"RUNWIZARD"_qs, u"rUnWiZaRd"_qs})
        EXPECT_TRUE(parser->HasKey(key)) << key.toStdString();
    // Only the whole key matches: a prefix or a trailing blank does not.
    EXPECT_FALSE(parser->HasKey(u"run"_qs));
    EXPECT_FALSE(parser->HasKey(u"runwizard "_qs));
}

TEST(ArgumentParserTest, PositionalOutsideTheListIsEmpty)
{
    const auto none = CArgumentParser::Create(u"?k=v"_qs);
    // An index outside the list, negative included, gives the empty text.
    EXPECT_EQ(none->GetPositional(0), QString());
    EXPECT_EQ(none->GetPositional(-1), QString());
    const auto one = CArgumentParser::Create(u"word"_qs);
    EXPECT_EQ(one->GetPositional(0), u"word"_qs);
    EXPECT_EQ(one->GetPositional(1), QString());
}

} // namespace
