/*
 * Tests IniFile and IniSnapshot against the reading and writing rules the cases name. These cover
 * trimming, quotes, case, duplicate sections, leading numbers, listing, in-place edits, missing
 * files, Windows-1252 input, the byte order mark, text that breaks lines, and writing through
 * symbolic links. Each test writes raw bytes through the fixture into a fresh temporary directory.
 * It then checks the values returned or the exact bytes left in the file.
 */
#include "platform/registry/ini_file.h"

#include "platform/base/win_error.h"
#include "testing/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using platform::IniFile;

namespace {

// Each line exercises one parse rule. The key before any section cannot be reached. "[ audio ]"
// names the same section as "[Audio]" once trimmed and compared without case, so only the first
// one counts. The MainFrame keys feed intValue.
const QByteArray kSettings = "; settings written by hand\n"
                             "orphan=before any section\n"
                             "[Audio]\n"
                             "Path = /srv/store/loc_1.wav  \n"
                             "Location=\"Front Desk\"\n"
                             "Quoted='single'\n"
                             "Half=\"open\n"
                             "Empty=\n"
                             "Spaces =   inner  space  \n"
                             "garbage line without an equals sign\n"
                             "=no key\n"
                             "; a comment inside\n"
                             "\n"
                             "[ audio ]\n"
                             "Path=the second section of that name is not read\n"
                             "[MainFrame]\n"
                             "Left=-12\n"
                             "Top=34px\n"
                             "Width=abc\n"
                             "Height=\n"
                             "Big=4294967297\n"
                             "Plus=+7\n"
                             "Quoted=\"9\"\n"
                             "[Other]\n";

class IniFileTest : public ::testing::Test {
protected:
    QString path(const QString& name = QStringLiteral("settings.ini")) const { return m_dir.filePath(name); }
    void writeBytes(const QByteArray& bytes, const QString& name = QStringLiteral("settings.ini"))
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    // A file that cannot be opened reads back as an empty array.
    QByteArray readBytes(const QString& name = QStringLiteral("settings.ini")) const
    {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(IniFileTest, ReadsValuesAsWindowsDoes)
{
    writeBytes(kSettings);
    // Both readers see the same file, so the loop can check that they agree case by case.
    const IniFile ini(path());
    platform::IniSnapshot snapshot;
    ASSERT_EQ(snapshot.read(path()), ERROR_SUCCESS);
    struct Case {
        const char* what;
        QString section;
        QString key;
        QString defaultValue;
        QString expected;
    };
    const Case cases[] = {
        {"trimmed of white space", "Audio", "Path", "d", "/srv/store/loc_1.wav"},
        {"names ignore case", "AUDIO", "pAtH", "d", "/srv/store/loc_1.wav"},
        {"query names are trimmed", " Audio ", " Path ", "d", "/srv/store/loc_1.wav"},
        {"double quotes dropped", "Audio", "Location", "d", "Front Desk"},
        {"single quotes dropped", "Audio", "Quoted", "d", "single"},
        {"an unpaired quote stays", "Audio", "Half", "d", "\"open"},
        {"an empty value is not the default", "Audio", "Empty", "d", ""},
        {"inner white space stays", "Audio", "Spaces", "d", "inner  space"},
        {"a missing key gives the default", "Audio", "Missing", "d", "d"},
        {"the default loses trailing blanks", "Audio", "Missing", " fallback  ", " fallback"},
        {"a missing section gives the default", "Missing", "Path", "d", "d"},
        {"keys before any section belong to none", "", "orphan", "d", "d"},
        {"a line without \"=\" is no key", "Audio", "garbage line without an equals sign", "d", "d"},
        {"comments are no keys", "Audio", "; a comment inside", "d", "d"},
        {"the first section of a name is read", "audio", "Location", "d", "Front Desk"},
        {"an empty section is there", "Other", "x", "d", "d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The default is returned with its trailing blanks removed but its leading blank kept, so
        // " fallback  " becomes " fallback".
        EXPECT_EQ(ini.value(c.section, c.key, c.defaultValue), c.expected);
        // contains is true exactly when the expected text is not one of the two defaults. This
        // means "Empty=" counts as present.
        EXPECT_EQ(ini.contains(c.section, c.key), c.expected != "d" && c.expected != " fallback");
        // One read gives what a read per value gives.
        EXPECT_EQ(snapshot.value(c.section, c.key).value_or(c.defaultValue.trimmed()),
                  ini.value(c.section, c.key, c.defaultValue).trimmed());
    }
}

TEST_F(IniFileTest, ReadsLeadingNumbers)
{
    writeBytes(kSettings);
    const IniFile ini(path());
    struct Case {
        QString key;
        INT expected;
    };
    // The digits at the start are read with an optional sign, so "34px" gives 34 and "+7" gives 7.
    // With no leading digits ("abc", empty or missing) the default 5 is returned. 4294967297 is
    // 2^32+1 and wraps to 1. The quotes around "9" are dropped before the digits are read.
    const Case cases[] = {
        {"Left", -12}, {"Top", 34},   {"Width", 5},   {"Height", 5}, {"Big", 1}, // wraps as a 32-bit number
        {"Plus", 7},   {"Quoted", 9}, {"Missing", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        EXPECT_EQ(ini.intValue("MainFrame", c.key, 5), c.expected);
    }
}

TEST_F(IniFileTest, ListsSectionsAndKeys)
{
    writeBytes(kSettings);
    const IniFile ini(path());
    // Names are listed in file order with no duplicates, so "[ audio ]" adds nothing.
    EXPECT_EQ(ini.sectionNames(), (QStringList{"Audio", "MainFrame", "Other"}));
    // Only lines with a name before "=" are keys, so "=no key" and the line with no "=" are left
    // out.
    EXPECT_EQ(ini.keyNames("audio"), (QStringList{"Path", "Location", "Quoted", "Half", "Empty", "Spaces"}));
    // Each entry is the name and value with white space trimmed at both ends but with quotes kept.
    // For example, "Spaces =   inner  space  " becomes "Spaces=inner  space".
    EXPECT_EQ(ini.section("Audio"),
              (QStringList{"Path=/srv/store/loc_1.wav", "Location=\"Front Desk\"", "Quoted='single'",
                           "Half=\"open", "Empty=", "Spaces=inner  space"}));
    EXPECT_TRUE(ini.section("Missing").isEmpty());
    EXPECT_TRUE(ini.keyNames("Other").isEmpty());
}

// Writes change only the lines they are about; comments and lines that mean nothing stay.
TEST_F(IniFileTest, WritesKeepTheRestOfTheFile)
{
    writeBytes(kSettings);
    IniFile ini(path());
    // The existing line is replaced and keeps the file's spelling "Path", although the write says
    // "PATH".
    EXPECT_EQ(ini.write("audio", "PATH", "/srv/other.wav"), ERROR_SUCCESS);
    // A new key goes after the section's last non-blank line. In the expected text it follows "; a
    // comment inside" and comes before the blank line.
    EXPECT_EQ(ini.write("Audio", "RangeStart", "12.5"), ERROR_SUCCESS);
    EXPECT_EQ(ini.write("Audio", "Empty", ""), ERROR_SUCCESS) << "an empty value is written, not deleted";
    EXPECT_EQ(ini.deleteKey("Audio", "Quoted"), ERROR_SUCCESS);
    // Deleting a key that is not there still succeeds.
    EXPECT_EQ(ini.deleteKey("Audio", "Missing"), ERROR_SUCCESS);
    // The header and every line of the section go, as the expected text shows.
    EXPECT_EQ(ini.deleteSection("MainFrame"), ERROR_SUCCESS);
    EXPECT_EQ(ini.write("Other", "Key", "v"), ERROR_SUCCESS);
    // A value may hold " = ". Reading splits the line at its first "=", so the value comes back
    // whole.
    EXPECT_EQ(ini.write("OEM", "Name", "x = y"), ERROR_SUCCESS);
    // Lines nobody wrote keep their spacing, and the second "[ audio ]" section stays untouched.
    // The new [OEM] section is added at the end, after a blank line.
    EXPECT_EQ(readBytes(), QByteArray("; settings written by hand\n"
                                      "orphan=before any section\n"
                                      "[Audio]\n"
                                      "Path=/srv/other.wav\n"
                                      "Location=\"Front Desk\"\n"
                                      "Half=\"open\n"
                                      "Empty=\n"
                                      "Spaces =   inner  space  \n"
                                      "garbage line without an equals sign\n"
                                      "=no key\n"
                                      "; a comment inside\n"
                                      "RangeStart=12.5\n"
                                      "\n"
                                      "[ audio ]\n"
                                      "Path=the second section of that name is not read\n"
                                      "[Other]\n"
                                      "Key=v\n"
                                      "\n"
                                      "[OEM]\n"
                                      "Name=x = y\n"));
    EXPECT_EQ(ini.value("OEM", "Name"), "x = y");
}

TEST_F(IniFileTest, AMissingFileIsReadAsEmptyAndMadeByTheFirstWrite)
{
    IniFile ini(path("new.ini"));
    EXPECT_EQ(ini.value("VYK", "Products", "none"), "none");
    EXPECT_EQ(ini.intValue("VYK", "Products", -1), -1);
    EXPECT_TRUE(ini.sectionNames().isEmpty());
    EXPECT_EQ(ini.deleteKey("VYK", "Products"), ERROR_SUCCESS);
    EXPECT_EQ(ini.deleteSection("VYK"), ERROR_SUCCESS);
    // The file is created only by a write.
    EXPECT_FALSE(QFile::exists(path("new.ini"))) << "neither reads nor deletions make the file";

    EXPECT_EQ(ini.write("Audio", "Path", "/srv/a.wav"), ERROR_SUCCESS);
    EXPECT_EQ(readBytes("new.ini"), QByteArray("[Audio]\nPath=/srv/a.wav\n"));

    IniFile nowhere(path("missing-folder/x.ini"));
    // A write into a folder that does not exist fails with ERROR_PATH_NOT_FOUND.
    EXPECT_EQ(nowhere.write("A", "B", "C"), ERROR_PATH_NOT_FOUND);
}

TEST_F(IniFileTest, ReadsWindows1252AndWritesUtf8)
{
    // These bytes are not valid UTF-8, so they are read as Windows-1252, as the expected text
    // shows.
    writeBytes("[Ort]\r\nName=Z\xfcrich \x80 \x93zitiert\x94\r\nOther=caf\xe9\r\n");
    IniFile ini(path());
    EXPECT_EQ(ini.value("Ort", "Name"), QStringLiteral("Z\u00fcrich \u20ac \u201czitiert\u201d"));
    EXPECT_EQ(ini.write("Ort", "Name", QStringLiteral("M\u00fcnchen")), ERROR_SUCCESS);
    // One write re-encodes the whole file, the untouched "Other" line included, and keeps its CR
    // LF line ends.
    EXPECT_EQ(readBytes(), QByteArray("[Ort]\r\nName=M\xc3\xbcnchen\r\nOther=caf\xc3\xa9\r\n"))
        << "rewritten as UTF-8 with the file's line ends";
    EXPECT_EQ(ini.value("Ort", "Other"), QStringLiteral("caf\u00e9"));
}

TEST_F(IniFileTest, KeepsAByteOrderMark)
{
    // With a UTF-8 byte order mark, the content is read as UTF-8 and the mark is kept when the
    // file is rewritten.
    writeBytes("\xEF\xBB\xBF[Audio]\nPath=\xE2\x82\xAC\n");
    IniFile ini(path());
    EXPECT_EQ(ini.value("Audio", "Path"), QStringLiteral("\u20ac"));
    EXPECT_EQ(ini.write("Audio", "Date", "45123.5"), ERROR_SUCCESS);
    EXPECT_EQ(readBytes(), QByteArray("\xEF\xBB\xBF[Audio]\nPath=\xE2\x82\xAC\nDate=45123.5\n"));
}

// Text that would break the file's lines would otherwise plant keys and sections of its own.
TEST_F(IniFileTest, RefusesNamesAndValuesThatBreakLines)
{
    writeBytes("[Audio]\nPath=a\n");
    IniFile ini(path());
    struct Case {
        QString section;
        QString key;
        QString value;
    };
    // The refused shapes are: line breaks in a value or name, "=" in a key, a key starting with
    // ";" or "[", a key of blanks only, "]" or a line break in a section, and an empty or null
    // section.
    const Case cases[] = {
        {"Audio", "Path", "x\n[Evil]\nKey=1"},
        {"Audio", "Path", "x\ry"},
        {"Audio", "Pa\nth", "x"},
        {"Audio", "Key=Value", "x"},
        {"Audio", "; comment", "x"},
        {"Audio", "[Section]", "x"},
        {"Audio", "  ", "x"},
        {"Au]dio", "Path", "x"},
        {"Au\ndio", "Path", "x"},
        {"", "Path", "x"},
        {QString(), QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.section + "/" + c.key + "/" + c.value).toStdString());
        EXPECT_EQ(ini.write(c.section, c.key, c.value), ERROR_INVALID_PARAMETER);
    }
    // None of the refused writes touched the file.
    EXPECT_EQ(readBytes(), QByteArray("[Audio]\nPath=a\n"));
}

TEST_F(IniFileTest, WritesThroughASymbolicLinkToItsFile)
{
    writeBytes("[Audio]\nPath=a\n", "target.ini");
    ASSERT_TRUE(QFile::link(path("target.ini"), path("link.ini")));
    IniFile ini(path("link.ini"));
    EXPECT_EQ(ini.write("Audio", "Path", "b"), ERROR_SUCCESS);
    // The link stays a link, and the new content lands in the file it names.
    EXPECT_TRUE(QFileInfo(path("link.ini")).isSymLink());
    EXPECT_EQ(readBytes("target.ini"), QByteArray("[Audio]\nPath=b\n"));
}
