// The file bag through the registered component: section names, values by type, long values, removal,
// the failures of missing, unreadable and garbage files, and shortcut files read under another locale.
#include "platform/base/win_error.h"
#include "platform/registry/ini_file.h"
#include "settings/tests/bag_test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>
#include <sys/stat.h>
#include <unistd.h>

using bag_testing::PropBagsTest;
using bag_testing::RecordingErrorLog;
using bag_testing::takeRaisedError;
using platform::IniFile;

namespace {

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

class FileBagTest : public PropBagsTest {
protected:
    void SetUp() override
    {
        PropBagsTest::SetUp();
        file = path(QStringLiteral("settings.ini"));
        bag = fileBag(file);
        ASSERT_TRUE(bag);
        properties = propertiesOf(bag.get());
    }
    void TearDown() override
    {
        QLocale::setDefault(previousLocale);
        PropBagsTest::TearDown();
    }

    HRESULT read(const QString& name, VARTYPE type, Variant& out, IErrorLog* log = nullptr)
    {
        out = Variant();
        if (type != VT_EMPTY) {
            EXPECT_EQ(out.changeType(type), S_OK);
        }
        return properties->Read(name, &out, log);
    }

    QLocale previousLocale;
    QString file;
    ComPtr<IVYKFileBag> bag;
    ComPtr<IPropertyBag> properties;
};

TEST_F(FileBagTest, SectionAndSubSectionNameTheIniSection)
{
    struct Case {
        const char* section;
        const char* subSection;
        const char* ini;
    };
    const Case cases[] = {
        {"", "", "VYK"},
        {"", "Audio", "Audio"},
        {"Player", "", "Player"},
        {"Software\\VYK\\VYK Velm\\2.0", "MainFrame", "Software - VYK - VYK Velm - 2.0 - MainFrame"},
        {"  Player ", " Audio  ", "Player - Audio"},
        {"   ", "   ", "VYK"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        ASSERT_EQ(bag->put_Section(QString::fromLatin1(c.section)), S_OK);
        ASSERT_EQ(bag->put_SubSection(QString::fromLatin1(c.subSection)), S_OK);
        const QString name = QStringLiteral("Key%1").arg(++n);
        Variant value(QStringLiteral("v"));
        ASSERT_EQ(properties->Write(name, &value), S_OK);
        EXPECT_EQ(IniFile(file).value(QString::fromLatin1(c.ini), name), QStringLiteral("v"));
    }
    // The stored Section already has the separators turned; putting it empties the SubSection.
    ASSERT_EQ(bag->put_SubSection(QStringLiteral("Audio")), S_OK);
    ASSERT_EQ(bag->put_Section(QStringLiteral("A\\B")), S_OK);
    QString section, sub;
    bag->get_Section(&section);
    bag->get_SubSection(&sub);
    EXPECT_EQ(section, QStringLiteral("A - B"));
    EXPECT_TRUE(sub.isEmpty());
}

TEST_F(FileBagTest, ValuesAreTextsReadBackAsAsked)
{
    struct Case {
        const char* name;
        Variant written;
        const char* text;
        VARTYPE asked;
        Variant read;
    };
    const Case cases[] = {
        {"Path", Variant(QStringLiteral("/srv/audio/Zürich 1")), "/srv/audio/Zürich 1", VT_EMPTY,
         Variant(QStringLiteral("/srv/audio/Zürich 1"))},
        {"Count", Variant(std::int32_t(-7)), "-7", VT_I4, Variant(std::int32_t(-7))},
        {"Small", Variant(std::int32_t(5)), "5", VT_I2, Variant(std::int16_t(5))},
        {"Enabled", Variant::fromBool(VARIANT_TRUE), nullptr, VT_BOOL, Variant::fromBool(VARIANT_TRUE)},
        {"Number", Variant(std::int32_t(12)), "12", VT_EMPTY, Variant(QStringLiteral("12"))},
        {"Recorded", Variant::fromDate(45123.5), "45123.5", VT_DATE, Variant::fromDate(45123.5)},
        {"Quarter", Variant::fromDate(-1.25), "-1.25", VT_DATE, Variant::fromDate(-1.25)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        Variant written = c.written;
        ASSERT_EQ(properties->Write(name, &written), S_OK);
        if (c.text) {
            EXPECT_EQ(IniFile(file).value(QStringLiteral("VYK"), name), QString::fromUtf8(c.text));
        }
        Variant out;
        ASSERT_EQ(read(name, c.asked, out), S_OK);
        EXPECT_EQ(out, c.read);
    }
    // A date leaves the caller's value as the day number it stored; other values are left alone.
    Variant date = Variant::fromDate(45123.5);
    ASSERT_EQ(properties->Write(QStringLiteral("Date"), &date), S_OK);
    EXPECT_EQ(date, Variant(45123.5));
    Variant number(std::int32_t(3));
    ASSERT_EQ(properties->Write(QStringLiteral("Three"), &number), S_OK);
    EXPECT_EQ(number, Variant(std::int32_t(3)));
}

TEST_F(FileBagTest, LongValuesAreReadWhole)
{
    QString text;
    for (int i = 0; i < 300; ++i)
        text += QChar(u'a' + i % 26);
    Variant value(text);
    ASSERT_EQ(properties->Write(QStringLiteral("Path"), &value), S_OK);
    Variant out;
    ASSERT_EQ(read(QStringLiteral("Path"), VT_BSTR, out), S_OK);
    EXPECT_EQ(out.bstrVal(), text);
}

TEST_F(FileBagTest, EmptyValuesRemoveTheKey)
{
    Variant empty;
    EXPECT_EQ(properties->Write(QStringLiteral("Missing"), &empty), S_FALSE);
    EXPECT_FALSE(QFile::exists(file)); // nothing to remove, nothing written

    Variant value(QStringLiteral("x"));
    ASSERT_EQ(properties->Write(QStringLiteral("A"), &value), S_OK);
    ASSERT_EQ(properties->Write(QStringLiteral("B"), &value), S_OK);
    Variant emptyText(QStringLiteral(""));
    EXPECT_EQ(properties->Write(QStringLiteral("A"), &emptyText), S_OK);
    EXPECT_EQ(properties->Write(QStringLiteral("B"), &empty), S_OK);
    EXPECT_FALSE(IniFile(file).contains(QStringLiteral("VYK"), QStringLiteral("A")));
    EXPECT_FALSE(IniFile(file).contains(QStringLiteral("VYK"), QStringLiteral("B")));
}

TEST_F(FileBagTest, FilePutTellsMissingFilesAndRefusesFolders)
{
    ASSERT_EQ(bag->put_Section(QStringLiteral("Kept")), S_OK);
    EXPECT_EQ(bag->put_File(path(QStringLiteral("sub"))), S_FALSE);
    QString current;
    bag->get_File(&current);
    EXPECT_EQ(current, path(QStringLiteral("sub")));

    ASSERT_TRUE(QDir(path(QString())).mkdir(QStringLiteral("folder")));
    ASSERT_EQ(bag->put_Section(QStringLiteral("Kept")), S_OK);
    EXPECT_EQ(bag->put_File(path(QStringLiteral("folder"))), HRESULT(0x80070052));
    bag->get_File(&current);
    EXPECT_TRUE(current.isEmpty());
    QString section;
    bag->get_Section(&section);
    EXPECT_EQ(section, QStringLiteral("Kept"));

    writeBytes(file, "[VYK]\nA=1\n");
    EXPECT_EQ(bag->put_File(file), S_OK);
    bag->get_Section(&section);
    EXPECT_TRUE(section.isEmpty());

    EXPECT_EQ(bag->DeleteSection(), E_NOTIMPL);
    LONG empty = 0;
    EXPECT_EQ(bag->IsKeyEmpty(&empty), E_NOTIMPL);
    EXPECT_EQ(IniFile(file).value(QStringLiteral("VYK"), QStringLiteral("A")), QStringLiteral("1"));
}

TEST_F(FileBagTest, ReadsOfBadFilesFailAndWriteNothing)
{
    QByteArray garbage(4096, '\0');
    QRandomGenerator generator(17);
    for (char& c : garbage)
        c = char(generator.bounded(256));
    garbage.replace('[', '(').replace('=', '-');

    struct Case {
        const char* what;
        std::optional<QByteArray> contents; // none: no file
        const char* key;
        VARTYPE asked;
        HRESULT code;
        const char* text;
    };
    const Case cases[] = {
        {"missing file", std::nullopt, "Path", VT_EMPTY, E_INVALIDARG,
         "Requested property could not be found."},
        {"garbage", garbage, "Path", VT_EMPTY, E_INVALIDARG, "Requested property could not be found."},
        {"empty value", QByteArray("[VYK]\nPath=\n"), "Path", VT_EMPTY, E_INVALIDARG,
         "Requested property could not be found."},
        {"wrong type", QByteArray("[VYK]\nCount=many\n"), "Count", VT_I4, E_FAIL,
         "Unable to coerce value to requested type."},
        {"wrong date", QByteArray("[VYK]\nDate=yesterday\n"), "Date", VT_DATE, E_FAIL,
         "Unable to coerce value to requested type."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(file);
        if (c.contents) writeBytes(file, *c.contents);
        ComPtr<RecordingErrorLog> log;
        ASSERT_EQ(RecordingErrorLog::create(log), S_OK);
        Variant out;
        EXPECT_EQ(read(QString::fromLatin1(c.key), c.asked, out, log.get()), c.code);
        EXPECT_EQ(out.vt(), VT_EMPTY);
        EXPECT_EQ(takeRaisedError().description, QString::fromUtf8(c.text));
        ASSERT_EQ(log->entries.size(), 1u);
        EXPECT_EQ(log->entries[0].name, QString::fromLatin1(c.key));
        EXPECT_EQ(log->entries[0].info.scode, c.code);
        EXPECT_EQ(log->entries[0].info.bstrDescription, QString::fromUtf8(c.text));
        EXPECT_EQ(log->entries[0].info.bstrSource, QStringLiteral("VYK.FileBag.1"));
        EXPECT_EQ(QFile::exists(file), c.contents.has_value());
        if (c.contents) {
            EXPECT_EQ(fileBytes(file), *c.contents);
        }
    }
}

TEST_F(FileBagTest, APathThatBecameAFolderIsNeitherReadNorWritten)
{
    ASSERT_EQ(bag->put_File(path(QStringLiteral("later"))), S_FALSE);
    ASSERT_TRUE(QDir(path(QString())).mkdir(QStringLiteral("later")));
    Variant out;
    EXPECT_EQ(read(QStringLiteral("Path"), VT_EMPTY, out), E_INVALIDARG);
    Variant value(QStringLiteral("/srv/b"));
    EXPECT_EQ(properties->Write(QStringLiteral("Path"), &value), E_FAIL);
    EXPECT_TRUE(takeRaisedError().description.startsWith(QStringLiteral("Unable to write data to file.\n")));
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("later"))).isDir());
}

TEST_F(FileBagTest, AnUnreadableFileIsNeitherReadNorOverwritten)
{
    if (geteuid() == 0) GTEST_SKIP() << "file modes do not bind this user";
    writeBytes(file, "[VYK]\nPath=/srv/a\n");
    ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::WriteOwner));
    Variant out;
    EXPECT_EQ(read(QStringLiteral("Path"), VT_EMPTY, out), E_INVALIDARG);
    Variant value(QStringLiteral("/srv/b"));
    EXPECT_EQ(properties->Write(QStringLiteral("Other"), &value), E_FAIL);
    EXPECT_TRUE(takeRaisedError().description.startsWith(QStringLiteral("Unable to write data to file.\n")));
    ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_EQ(fileBytes(file), QByteArray("[VYK]\nPath=/srv/a\n"));
}

TEST_F(FileBagTest, AWriteThatFailsSaysWhy)
{
    ASSERT_EQ(bag->put_File(path(QStringLiteral("no-such-folder/settings.ini"))), S_FALSE);
    Variant value(QStringLiteral("x"));
    EXPECT_EQ(properties->Write(QStringLiteral("A"), &value), E_FAIL);
    const QString text = takeRaisedError().description;
    EXPECT_TRUE(text.startsWith(QStringLiteral("Unable to write data to file.\n"))) << text.toStdString();
    EXPECT_GT(text.size(), QStringLiteral("Unable to write data to file.\n").size());

    Variant lines(QStringLiteral("one\n[Injected]\ntwo"));
    ASSERT_EQ(bag->put_File(file), S_FALSE);
    EXPECT_EQ(properties->Write(QStringLiteral("A"), &lines), E_FAIL);
    EXPECT_FALSE(QFile::exists(file));
}

// The five values an audio object keeps in a shortcut file.
struct AudioShortcut {
    QString path;
    QString location;
    DATE date = 0;
    std::int32_t rangeStart = 0;
    std::int32_t rangeEnd = 0;
};

HRESULT saveShortcut(IVYKFileBag* bag, const AudioShortcut& audio)
{
    RETURN_IF_FAILED(bag->put_Flags(ULONG(VYK_SHORTCUT)));
    RETURN_IF_FAILED(bag->put_SubSection(QStringLiteral("Audio")));
    ComPtr<IPropertyBag> properties;
    RETURN_IF_FAILED(bag->QueryInterface(IPropertyBag::iid, properties.putVoid()));
    Variant values[] = {Variant(audio.path), Variant(audio.location), Variant::fromDate(audio.date),
                        Variant(audio.rangeStart), Variant(audio.rangeEnd)};
    const char* names[] = {"Path", "Location", "Date", "RangeStart", "RangeEnd"};
    for (int i = 0; i < 5; ++i)
        RETURN_IF_FAILED(properties->Write(QString::fromLatin1(names[i]), &values[i]));
    return bag->put_SubSection(QString());
}

HRESULT loadShortcut(IVYKFileBag* bag, AudioShortcut& audio)
{
    RETURN_IF_FAILED(bag->put_SubSection(QStringLiteral("Audio")));
    ComPtr<IPropertyBag> properties;
    RETURN_IF_FAILED(bag->QueryInterface(IPropertyBag::iid, properties.putVoid()));
    Variant path, location, date = Variant::fromDate(0), start(std::int32_t(0)), end(std::int32_t(0));
    RETURN_IF_FAILED(properties->Read(QStringLiteral("Path"), &path, nullptr));
    RETURN_IF_FAILED(properties->Read(QStringLiteral("Location"), &location, nullptr));
    RETURN_IF_FAILED(properties->Read(QStringLiteral("Date"), &date, nullptr));
    RETURN_IF_FAILED(properties->Read(QStringLiteral("RangeStart"), &start, nullptr));
    RETURN_IF_FAILED(properties->Read(QStringLiteral("RangeEnd"), &end, nullptr));
    audio = {path.bstrVal(), location.bstrVal(), date.date(), start.lVal(), end.lVal()};
    return S_OK;
}

TEST_F(FileBagTest, ShortcutFilesReadTheSameUnderAnotherLocale)
{
    const AudioShortcut saved{QStringLiteral("file:///srv/recordings/Zürich/2024-05-17 08.00.wav"),
                              QStringLiteral("Büro Nord, Pult 3"), 45429.33125, 120500, -1};
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    const QLocale de(QLocale::German, QLocale::Germany);
    for (const auto& [writer, reader] : {std::pair{en, de}, std::pair{de, en}}) {
        SCOPED_TRACE(writer.name().toStdString() + " to " + reader.name().toStdString());
        const QString shortcut = path(writer.name() + QStringLiteral(".vyk"));
        QLocale::setDefault(writer);
        ASSERT_EQ(saveShortcut(fileBag(shortcut).get(), saved), S_OK);
        EXPECT_EQ(IniFile(shortcut).sectionNames(), QStringList{QStringLiteral("Audio")});

        QLocale::setDefault(reader);
        AudioShortcut loaded;
        ASSERT_EQ(loadShortcut(fileBag(shortcut).get(), loaded), S_OK);
        EXPECT_EQ(loaded.path, saved.path);
        EXPECT_EQ(loaded.location, saved.location);
        EXPECT_DOUBLE_EQ(loaded.date, saved.date);
        EXPECT_EQ(loaded.rangeStart, saved.rangeStart);
        EXPECT_EQ(loaded.rangeEnd, saved.rangeEnd);
    }
}

TEST_F(FileBagTest, DatesWrittenInALocalesFormReadUnderAnyLocale)
{
    writeBytes(file, "[Audio]\nComma=45429,5\nPoint=45429.5\n");
    for (const QLocale& locale :
         {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::German, QLocale::Germany)}) {
        SCOPED_TRACE(locale.name().toStdString());
        QLocale::setDefault(locale);
        ASSERT_EQ(bag->put_SubSection(QStringLiteral("Audio")), S_OK);
        for (const char* name : {"Comma", "Point"}) {
            Variant out;
            ASSERT_EQ(read(QString::fromLatin1(name), VT_DATE, out), S_OK) << name;
            EXPECT_EQ(out, Variant::fromDate(45429.5)) << name;
        }
    }
}

} // namespace

// Shortcuts come from places others can write: a pipe or a device named as a shortcut, or a huge file, is
// refused with what is wrong, at once (a pipe blocked the opening thread, a device grew the program to GBs).
TEST_F(FileBagTest, PipesDevicesAndHugeFilesAreRefused)
{
    const QString pipe = path(QStringLiteral("pipe.vyk"));
    const QString zero = path(QStringLiteral("zero.vyk"));
    const QString huge = path(QStringLiteral("huge.vyk"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(zero).constData()), 0);
    writeBytes(huge, "[Audio]\nPath=" + QByteArray(platform::kMaxIniFileBytes, 'x') + "\n");
    const QString notAFile =
        QStringLiteral("Unable to read data from file.\n"
                       "The name is not that of a file but of a pipe, a device or a socket.");
    const QString tooLarge =
        QStringLiteral("Unable to read data from file.\n"
                       "The file is larger than 1 MB, the most a settings or shortcut file holds.");
    const struct {
        QString file;
        HRESULT code;
        QString text;
    } cases[] = {
        {pipe, HRESULT_FROM_WIN32(ERROR_BAD_FILE_TYPE), notAFile},
        {zero, HRESULT_FROM_WIN32(ERROR_BAD_FILE_TYPE), notAFile},
        {huge, HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE), tooLarge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        EXPECT_EQ(bag->put_File(c.file), c.code);
        EXPECT_EQ(takeRaisedError().description, c.text);

        // Named after put_File: refused by Read.
        QFile::remove(file);
        ASSERT_EQ(bag->put_File(file), S_FALSE);
        ASSERT_TRUE(QFile::link(c.file, file));
        Variant out;
        EXPECT_EQ(read(QStringLiteral("Path"), VT_EMPTY, out), c.code);
        EXPECT_EQ(takeRaisedError().description, c.text);
    }
}

// The file is read once for a load's many values, and again when it has been replaced.
TEST_F(FileBagTest, AFileIsReadAgainOnlyWhenItChanged)
{
    writeBytes(file, "[VYK]\nA=1\nB=2\n");
    ASSERT_EQ(bag->put_File(file), S_OK);
    Variant out;
    ASSERT_EQ(read(QStringLiteral("A"), VT_BSTR, out), S_OK);
    EXPECT_EQ(out.bstrVal(), QStringLiteral("1"));
    Variant three(QStringLiteral("3"));
    ASSERT_EQ(properties->Write(QStringLiteral("B"), &three), S_OK);
    ASSERT_EQ(read(QStringLiteral("B"), VT_BSTR, out), S_OK);
    EXPECT_EQ(out.bstrVal(), QStringLiteral("3"));
    writeBytes(file, "[VYK]\nA=4\n"); // rewritten in place, another size
    ASSERT_EQ(read(QStringLiteral("A"), VT_BSTR, out), S_OK);
    EXPECT_EQ(out.bstrVal(), QStringLiteral("4"));
}

// A shortcut of an FTP day carries its password (enciphered with a key every installation shares, so as good
// as plain): such a file is its owner's alone whatever the umask; one of a folder's day is as the umask says.
TEST_F(FileBagTest, AShortcutHoldingACredentialIsItsOwnersAloneWhateverTheUmask)
{
    struct Case {
        const char* name;
        const char* path;
        const char* password; // none when null
        mode_t mask;
        mode_t expected;
    };
    const Case cases[] = {
        {"ftp day, umask 022", "ftp://anna@127.0.0.1/rec", "0a1b2c3d4e5f6071", 022, 0600},
        {"ftp day, umask 0", "ftp://anna@127.0.0.1/rec", "0a1b2c3d4e5f6071", 0, 0600},
        {"ftp path holding its password", "ftp://anna:s3cret@127.0.0.1/rec", nullptr, 0, 0600},
        {"folder day, umask 022", "file:///srv/rec", nullptr, 022, 0644},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString shortcut = path(QString::fromLatin1(c.name) + QStringLiteral(".vyk"));
        ComPtr<IVYKFileBag> shortcutBag = fileBag(shortcut);
        ASSERT_TRUE(shortcutBag);
        ASSERT_EQ(shortcutBag->put_Flags(VYK_SHORTCUT), S_OK);
        ASSERT_EQ(shortcutBag->put_SubSection(QStringLiteral("Audio")), S_OK);
        ComPtr<IPropertyBag> values = propertiesOf(shortcutBag.get());
        const mode_t previous = ::umask(c.mask);
        std::vector<std::pair<QString, Variant>> written;
        written.reserve(3);
        written.emplace_back(QStringLiteral("Path"), Variant(QString::fromLatin1(c.path)));
        if (c.password)
            written.emplace_back(QStringLiteral("Password"), Variant(QString::fromLatin1(c.password)));
        written.emplace_back(QStringLiteral("Location"), Variant(QStringLiteral("Gate")));
        for (auto& [name, value] : written)
            EXPECT_EQ(values->Write(name, &value), S_OK) << name.toStdString();
        ::umask(previous);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(shortcut).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.expected);
    }
}
