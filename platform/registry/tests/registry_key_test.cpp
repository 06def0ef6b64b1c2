/*
 * Exercises RegistryKey against the temporary registry that TempRegistryTest provides. Keys are
 * created, opened, enumerated, written and deleted through handles. Results are checked through
 * other handles and through the hive files on disk. Several tests call Registry::dropCachedHives
 * before re-reading, so the data must come back from the file. Table-driven tests pair each input
 * with its expected result codes, and SCOPED_TRACE labels each row. The last two tests run outside
 * the fixture: one checks how the registry folder is chosen from the environment, the other how
 * nested TempRegistry objects swap that folder.
 */
#include "platform/registry/registry_key.h"

#include "testing/qt_printers.h"
#include "testing/temp_registry.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using platform::Registry;
using platform::RegistryKey;
using platform::RegistryValue;

namespace {

// Helpers shared by the tests. The registry member, inherited from TempRegistryTest, names the
// folder whose files fileBytes reads.
class RegistryKeyTest : public TempRegistryTest {
protected:
    // Makes a key below HKEY_CURRENT_USER, failing the test when that does not work.
    RegistryKey make(const QString& path, DWORD root = HKEY_CURRENT_USER)
    {
        RegistryKey key;
        // This uses EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions
        // that return void. A failed create therefore still returns the unopened key, and the test
        // carries on with the path in the failure message.
        EXPECT_EQ(key.create(root, path), ERROR_SUCCESS) << path.toStdString();
        return key;
    }
    QStringList subKeys(const RegistryKey& key)
    {
        QStringList names;
        QString name;
        // Asks for index 0, 1, 2 and so on until enumKey returns anything but ERROR_SUCCESS.
        // ERROR_NO_MORE_ITEMS and any real error both end the list, so an unopened key yields an
        // empty list.
        for (DWORD i = 0; key.enumKey(i, name) == ERROR_SUCCESS; ++i)
            names.append(name);
        return names;
    }
    QStringList valueNames(const RegistryKey& key)
    {
        QStringList names;
        QString name;
        // Walks value names the same way through enumValue. The default value appears with an
        // empty name, as the round-trip test expects.
        for (DWORD i = 0; key.enumValue(i, name) == ERROR_SUCCESS; ++i)
            names.append(name);
        return names;
    }
    QByteArray fileBytes(const QString& name)
    {
        QFile file(registry.filePath(name));
        // A missing or unreadable file reads as an empty array, so callers can compare contents
        // without first checking that the file exists.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

// Builds raw value data from ints, narrowing each to one char. For example, {0, 0xFF} gives the
// two bytes 00 FF.
QByteArray bytes(std::initializer_list<int> list)
{
    QByteArray out;
    for (int b : list)
        out.append(char(b));
    return out;
}

} // namespace

// A first create reports that it made the key. A second create in other letter case opens the same
// key. The stored names keep the first spelling, while path() echoes whatever each call was given.
TEST_F(RegistryKeyTest, CreateTellsAMadeKeyFromAnOpenedOne)
{
    RegistryKey key;
    bool created = false;
    ASSERT_EQ(key.create(HKEY_CURRENT_USER, "Software\\VYK\\VYK Velm\\2.0", &created), ERROR_SUCCESS);
    EXPECT_TRUE(created);
    EXPECT_EQ(key.path(), "Software\\VYK\\VYK Velm\\2.0");

    RegistryKey again;
    // The same path in different case finds the existing key, so create sets created to false.
    ASSERT_EQ(again.create(HKEY_CURRENT_USER, "SOFTWARE\\vyk\\vyk velm\\2.0", &created), ERROR_SUCCESS);
    EXPECT_FALSE(created);
    EXPECT_EQ(again.setValue("Shared", RegistryValue::fromDword(1)), ERROR_SUCCESS);
    EXPECT_EQ(key.dwordValue("shared"), 1u) << "both handles name one key";

    RegistryKey software;
    ASSERT_EQ(software.open(HKEY_CURRENT_USER, "software\\vyk"), ERROR_SUCCESS);
    EXPECT_EQ(subKeys(software), QStringList{"VYK Velm"}) << "the name keeps the case it was made with";

    RegistryKey child;
    // Creating relative to an open handle joins that handle's path with the relative one. This is
    // why the lower-case prefix the parent was opened with shows up in child.path().
    ASSERT_EQ(child.create(software, "VYK Velm\\2.0\\MainFrame", &created), ERROR_SUCCESS);
    EXPECT_TRUE(created);
    EXPECT_EQ(child.path(), "software\\vyk\\VYK Velm\\2.0\\MainFrame") << "the path as it was opened";
}

TEST_F(RegistryKeyTest, OpenAndCreateFailures)
{
    // Makes the key that the trailing-separator row opens successfully.
    make("Software\\VYK");
    RegistryKey closed;
    struct Case {
        const char* what;
        DWORD root;
        QString path;
        LONG openResult;
        LONG createResult;
    };
    // A trailing separator is accepted, but an empty name inside a path or a leading separator is
    // rejected. HKEY_USERS, HKEY_DYN_DATA, a handle value past the predefined keys, and 0 all give
    // ERROR_INVALID_HANDLE from both calls.
    const Case cases[] = {
        {"a missing key", HKEY_CURRENT_USER, "Software\\Missing", ERROR_FILE_NOT_FOUND, ERROR_SUCCESS},
        {"a trailing separator", HKEY_CURRENT_USER, "Software\\VYK\\", ERROR_SUCCESS, ERROR_SUCCESS},
        {"an empty name inside", HKEY_CURRENT_USER, "Software\\\\VYK", ERROR_INVALID_PARAMETER,
         ERROR_INVALID_PARAMETER},
        {"a leading separator", HKEY_CURRENT_USER, "\\Software", ERROR_INVALID_PARAMETER,
         ERROR_INVALID_PARAMETER},
        {"HKEY_USERS is not kept", HKEY_USERS, "", ERROR_INVALID_HANDLE, ERROR_INVALID_HANDLE},
        {"HKEY_DYN_DATA is not kept", HKEY_DYN_DATA, "x", ERROR_INVALID_HANDLE, ERROR_INVALID_HANDLE},
        {"past the predefined keys", 0x80000007u, "", ERROR_INVALID_HANDLE, ERROR_INVALID_HANDLE},
        {"not a predefined key", 0, "Software", ERROR_INVALID_HANDLE, ERROR_INVALID_HANDLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RegistryKey key;
        EXPECT_EQ(key.open(c.root, c.path), c.openResult);
        // isOpen is checked after each call, so it must match the result of the call just made. In
        // the missing-key row it goes from false after open to true after create.
        EXPECT_EQ(key.isOpen(), c.openResult == ERROR_SUCCESS);
        EXPECT_EQ(key.create(c.root, c.path), c.createResult);
        EXPECT_EQ(key.isOpen(), c.createResult == ERROR_SUCCESS);
    }

    RegistryKey key;
    // closed was never opened. Using it as a parent, or reading, writing or enumerating through
    // it, reports ERROR_INVALID_HANDLE rather than not found.
    EXPECT_EQ(key.open(closed, "Software"), ERROR_INVALID_HANDLE);
    RegistryValue value;
    EXPECT_EQ(closed.queryValue("x", value), ERROR_INVALID_HANDLE);
    EXPECT_EQ(closed.setValue("x", RegistryValue::fromDword(1)), ERROR_INVALID_HANDLE);
    QString name;
    EXPECT_EQ(closed.enumKey(0, name), ERROR_INVALID_HANDLE);
}

// Every value comes back from the file byte for byte, whatever its type and however odd its text.
TEST_F(RegistryKeyTest, ValuesRoundTripThroughTheHiveFile)
{
    struct Case {
        QString name;
        RegistryValue value;
    };
    // Rows cover the default value (empty name), quotes, control characters, text beyond the BMP,
    // an unpaired surrogate, and text that looks like escape sequences. They also cover raw data
    // the from* helpers would not produce: REG_SZ without a terminating zero, odd lengths, a
    // two-byte dword and a type number of its own.
    const Case cases[] = {
        {"", RegistryValue::fromString("the default value")},
        {"Plain", RegistryValue::fromString("C:\\Store\\loc_1 \"quoted\"")},
        {"Empty", RegistryValue::fromString(QString())},
        {"Controls", RegistryValue::fromString(QString("line\nbreak\r\ttab\x01\x7f end") + QChar(0x85))},
        {"Unicode", RegistryValue::fromString(QStringLiteral("Z\u00fcrich \u65e5\u672c \U0001F3B5"))},
        {"Lone surrogate", RegistryValue::fromString(QString(QChar(0xD800)) + "x")},
        {"Escapes as text", RegistryValue::fromString("\\x41 \\u0041 %x41 \\n")},
        {"Expand", RegistryValue::fromString("%HOME%\\x", REG_EXPAND_SZ)},
        {"Dword", RegistryValue::fromDword(0xDEADBEEF)},
        {"Qword", RegistryValue::fromQword(0x0123456789ABCDEFull)},
        {"Binary", RegistryValue::fromBinary(bytes({0, 1, 0xFF, 0x0A, 0x0D}))},
        {"Empty binary", RegistryValue::fromBinary({})},
        {"Multi", RegistryValue::fromMultiString({"one", "two \"2\"", "three,3"})},
        {"Multi empty", RegistryValue::fromMultiString({})},
        {"String without zero", RegistryValue{REG_SZ, bytes({'a', 0, 'b', 0})}},
        {"String odd length", RegistryValue{REG_SZ, bytes({'a', 0, 0, 0, 7})}},
        {"Multi with empty text",
         RegistryValue{REG_MULTI_SZ, bytes({'a', 0, 0, 0, 0, 0, 'b', 0, 0, 0, 0, 0})}},
        {"Short dword", RegistryValue{REG_DWORD, bytes({1, 2})}},
        {"Big-endian dword", RegistryValue{REG_DWORD_BIG_ENDIAN, bytes({0, 0, 0, 5})}},
        {"None", RegistryValue{REG_NONE, {}}},
        {"Own type", RegistryValue{0x12345678u, bytes({9})}},
        {"\"quoted\" = name\n", RegistryValue::fromDword(1)},
        {"@", RegistryValue::fromDword(2)},
    };
    // The key names carry a percent sign, brackets, a tab, a non-ASCII letter, and a last name
    // with leading and trailing spaces. The key header in the file must keep all of them.
    const QString keyPath = "Software\\Odd %41 [names]]\\tab\there \u00e4 %\\ trailing space ";
    RegistryKey key = make(keyPath);
    for (const Case& c : cases)
        ASSERT_EQ(key.setValue(c.name, c.value), ERROR_SUCCESS) << c.name.toStdString();

    // Forgetting the cached hives makes the reread below come from the hive file.
    Registry::dropCachedHives();
    RegistryKey reread;
    ASSERT_EQ(reread.open(HKEY_CURRENT_USER, keyPath), ERROR_SUCCESS);
    QStringList expectedNames;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        RegistryValue value;
        ASSERT_EQ(reread.queryValue(c.name, value), ERROR_SUCCESS);
        EXPECT_EQ(value.type, c.value.type);
        // Data is compared as hex, so a mismatch prints readable bytes, even for the malformed
        // rows.
        EXPECT_EQ(value.data.toHex(), c.value.data.toHex());
        expectedNames.append(c.name);
    }
    EXPECT_EQ(valueNames(reread), expectedNames) << "values keep the order they were written in";
    RegistryKey parent;
    // Opening the parent by its path shows that " trailing space " was stored as one sub-key name
    // with its spaces intact.
    ASSERT_EQ(parent.open(HKEY_CURRENT_USER, "Software\\Odd %41 [names]]\\tab\there \u00e4 %"),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys(parent), QStringList{" trailing space "});
}

// Pins the text layout of user.hive. Keys appear as bracketed headers, the default value as @, and
// other names in quotes. Types get prefixes such as sz: and dword:, with a dword written as eight
// hex digits, so 80 becomes 0x00000050.
TEST_F(RegistryKeyTest, TheHiveFileIsReadableText)
{
    RegistryKey key = make("Software\\VYK\\VYK Velm\\2.0");
    key.setValue("", RegistryValue::fromString("root"));
    key.setValue("Volume", RegistryValue::fromDword(80));
    key.setValue("Path", RegistryValue::fromString("/srv/store/caf\u00e9"));
    make("Software\\Empty");

    // The file is decoded as UTF-8, so the é in the stored path must have been written as UTF-8
    // for contains to match.
    const QString text = QString::fromUtf8(fileBytes("user.hive"));
    EXPECT_TRUE(text.contains("[Software\\VYK\\VYK Velm\\2.0]\n@=sz:\"root\"\n\"Volume\"=dword:0x00000050\n"
                              "\"Path\"=sz:\"/srv/store/caf\u00e9\"\n"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("[Software\\Empty]")) << "empty keys are kept";
    EXPECT_FALSE(QFile::exists(registry.filePath("machine.hive"))) << "an untouched hive makes no file";
}

// Names match without regard to case. The second setValue overwrites the value but keeps the
// spelling Volume. Creating ALPHA opens the existing Alpha instead of adding a fourth sub-key.
TEST_F(RegistryKeyTest, NamesIgnoreCaseAndKeepTheFirstSpelling)
{
    RegistryKey key = make("Software\\Names");
    ASSERT_EQ(key.setValue("Volume", RegistryValue::fromDword(1)), ERROR_SUCCESS);
    ASSERT_EQ(key.setValue("VOLUME", RegistryValue::fromDword(2)), ERROR_SUCCESS);
    EXPECT_EQ(key.dwordValue("volume"), 2u);
    EXPECT_EQ(valueNames(key), QStringList{"Volume"});

    make("Software\\Names\\beta");
    make("Software\\Names\\Alpha");
    make("Software\\Names\\GAMMA");
    make("Software\\Names\\ALPHA");
    // Sub-keys come back sorted by name without regard to case (Alpha, beta, GAMMA). Values
    // instead keep the order they were written in.
    EXPECT_EQ(subKeys(key), (QStringList{"Alpha", "beta", "GAMMA"})) << "sub-keys in order of their names";
}

// Indices count from zero. Index 0 on an empty key, and the first index past the end on a filled
// key, both give ERROR_NO_MORE_ITEMS.
TEST_F(RegistryKeyTest, EnumerationEndsWithNoMoreItems)
{
    RegistryKey key = make("Software\\Enum");
    QString name;
    RegistryValue value;
    EXPECT_EQ(key.enumKey(0, name), ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(key.enumValue(0, name), ERROR_NO_MORE_ITEMS);

    key.setValue("b", RegistryValue::fromDword(2));
    key.setValue("a", RegistryValue::fromString("one"));
    make("Software\\Enum\\Sub");
    // Values enumerate in write order, so b is index 0 and a is index 1. The optional value
    // pointer receives a's data along with its name.
    ASSERT_EQ(key.enumValue(1, name, &value), ERROR_SUCCESS);
    EXPECT_EQ(name, "a");
    EXPECT_EQ(value.toString(), "one");
    EXPECT_EQ(key.enumValue(2, name), ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(key.enumKey(1, name), ERROR_NO_MORE_ITEMS);
    DWORD keys = 0, values = 0;
    // queryInfo counts direct children: the one sub-key Sub, and the two values b and a.
    ASSERT_EQ(key.queryInfo(&keys, &values), ERROR_SUCCESS);
    EXPECT_EQ(keys, 1u);
    EXPECT_EQ(values, 2u);
}

// Exercises the buffer form of queryValue, where size goes in as the buffer's capacity and comes
// out as the bytes the value needs.
TEST_F(RegistryKeyTest, QueryIntoACallersBuffer)
{
    RegistryKey key = make("Software\\Buffers");
    key.setValue("Text", RegistryValue::fromString("abc")); // 8 bytes with its zero
    struct Case {
        const char* what;
        bool withBuffer;
        DWORD size;
        LONG result;
        DWORD sizeAfter;
    };
    // "abc" in UTF-16 with its zero takes 8 bytes. Sizes 7 and 0 fall short and give
    // ERROR_MORE_DATA, while 8 and 260 succeed. With no buffer, the call only reports the size.
    const Case cases[] = {
        {"no buffer asks for the size", false, 0, ERROR_SUCCESS, 8},
        {"too small gives the size needed", true, 7, ERROR_MORE_DATA, 8},
        {"a zero-sized buffer", true, 0, ERROR_MORE_DATA, 8},
        {"exactly large enough", true, 8, ERROR_SUCCESS, 8},
        {"larger than needed", true, 260, ERROR_SUCCESS, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        char buffer[260];
        // Filling the buffer with 'x' shows whether the call wrote anything into it.
        std::memset(buffer, 'x', sizeof buffer);
        DWORD type = 0;
        DWORD size = c.size;
        EXPECT_EQ(key.queryValue("text", &type, c.withBuffer ? buffer : nullptr, &size), c.result);
        EXPECT_EQ(size, c.sizeAfter);
        // The type comes back in every row, even when the data does not fit.
        EXPECT_EQ(type, REG_SZ);
        if (c.result == ERROR_SUCCESS && c.withBuffer) {
            EXPECT_EQ(QByteArray(buffer, 8), bytes({'a', 0, 'b', 0, 'c', 0, 0, 0}));
        }
        if (c.result != ERROR_SUCCESS) {
            EXPECT_EQ(buffer[0], 'x') << "nothing is written on failure";
        }
    }
    DWORD size = 4;
    // A missing value reports ERROR_FILE_NOT_FOUND even with null type and data pointers.
    EXPECT_EQ(key.queryValue("Missing", nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
}

// deleteKey removes only a key without sub-keys, and deleteTree removes a key with everything
// under it. For both, an empty path acts on the handle's own key.
TEST_F(RegistryKeyTest, DeletingKeysAndValues)
{
    RegistryKey root = make("Software\\Del");
    make("Software\\Del\\Leaf");
    make("Software\\Del\\Tree\\A\\B");
    root.setValue("Value", RegistryValue::fromDword(1));

    // Value names match without regard to case here too, so VALUE deletes Value, and the second
    // call finds nothing.
    EXPECT_EQ(root.deleteValue("VALUE"), ERROR_SUCCESS);
    EXPECT_EQ(root.deleteValue("Value"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(root.deleteKey("Tree"), ERROR_ACCESS_DENIED) << "a key with sub-keys is refused";
    EXPECT_EQ(root.deleteKey("Missing"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(root.deleteKey("leaf"), ERROR_SUCCESS);
    // Deleting Tree\A takes B with it but leaves Tree. Since leaf is already gone, Tree is the
    // only sub-key left.
    EXPECT_EQ(root.deleteTree("Tree\\A"), ERROR_SUCCESS);
    EXPECT_EQ(subKeys(root), QStringList{"Tree"});
    EXPECT_EQ(root.deleteTree("Missing"), ERROR_FILE_NOT_FOUND);

    // A RegistryKey built from a predefined handle refers to that root itself. Deleting or
    // emptying the root through it is refused.
    RegistryKey user(HKEY_CURRENT_USER);
    EXPECT_EQ(user.deleteKey(""), ERROR_ACCESS_DENIED) << "a predefined key stays";
    EXPECT_EQ(user.deleteTree(""), ERROR_ACCESS_DENIED) << "a whole hive is not emptied by one call";
    EXPECT_EQ(RegistryKey(HKEY_CLASSES_ROOT).deleteTree(""), ERROR_ACCESS_DENIED);
    // The refused calls changed nothing: Software is still the hive's one top-level key.
    EXPECT_EQ(subKeys(user), QStringList{"Software"});

    make("Software\\Del\\Tree\\C");
    root.setValue("Kept?", RegistryValue::fromDword(1));
    // With an empty path, deleteTree empties the key it is called on, including the value just
    // written, but keeps the key.
    EXPECT_EQ(root.deleteTree(""), ERROR_SUCCESS);
    EXPECT_TRUE(subKeys(root).isEmpty());
    EXPECT_TRUE(valueNames(root).isEmpty()) << "an empty path clears the key's values too";
    RegistryKey reopened;
    EXPECT_EQ(reopened.open(HKEY_CURRENT_USER, "Software\\Del"), ERROR_SUCCESS) << "the key itself stays";

    EXPECT_EQ(reopened.deleteKey(""), ERROR_SUCCESS) << "an empty path deletes the handle's own key";
    EXPECT_EQ(reopened.open(HKEY_CURRENT_USER, "Software\\Del"), ERROR_FILE_NOT_FOUND);
}

// Deleting a key kills every handle to it and to keys below it. Making the same path again gives a
// new key that the old handles do not reach.
TEST_F(RegistryKeyTest, AHandleToADeletedKeyReportsKeyDeleted)
{
    RegistryKey key = make("Software\\Gone\\Child");
    RegistryKey parent = make("Software\\Gone");
    RegistryKey software = make("Software");
    ASSERT_EQ(software.deleteTree("Gone"), ERROR_SUCCESS);

    // The same path made again is another key: the old handle stays dead.
    RegistryKey remade = make("Software\\Gone\\Child");
    ASSERT_EQ(remade.setValue("x", RegistryValue::fromDword(1)), ERROR_SUCCESS);

    RegistryValue value;
    QString name;
    RegistryKey sub;
    // Every call through the dead handle reports ERROR_KEY_DELETED instead of touching the remade
    // key at the same path.
    EXPECT_EQ(key.queryValue("x", value), ERROR_KEY_DELETED);
    EXPECT_EQ(key.setValue("x", RegistryValue::fromDword(2)), ERROR_KEY_DELETED);
    EXPECT_EQ(key.deleteValue("x"), ERROR_KEY_DELETED);
    EXPECT_EQ(key.enumValue(0, name), ERROR_KEY_DELETED);
    EXPECT_EQ(key.enumKey(0, name), ERROR_KEY_DELETED);
    EXPECT_EQ(sub.create(key, "More"), ERROR_KEY_DELETED);
    // parent also refers to a deleted key. So although a Child exists again under the remade Gone,
    // this call through parent fails.
    EXPECT_EQ(parent.deleteKey("Child"), ERROR_KEY_DELETED);
    EXPECT_EQ(remade.dwordValue("x"), 1u);
}

// Failed reads and deletes on hives that were never written create neither keys nor files, so the
// registry folder stays empty.
TEST_F(RegistryKeyTest, ReadsMakeNothing)
{
    RegistryKey key;
    EXPECT_EQ(key.open(HKEY_LOCAL_MACHINE, "Software\\VYK"), ERROR_FILE_NOT_FOUND);
    RegistryKey machine(HKEY_LOCAL_MACHINE);
    RegistryValue value;
    QString name;
    EXPECT_EQ(machine.queryValue("x", value), ERROR_FILE_NOT_FOUND);
    // Enumerating an empty root gives ERROR_NO_MORE_ITEMS rather than not found.
    EXPECT_EQ(machine.enumKey(0, name), ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(machine.deleteValue("x"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(machine.deleteKey("x"), ERROR_FILE_NOT_FOUND);
    RegistryKey classes(HKEY_CLASSES_ROOT);
    EXPECT_EQ(classes.queryValue("x", value), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(QDir(registry.directory()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

// Another process rewrote the hive: the next call sees its keys, and handles to keys it removed are dead.
TEST_F(RegistryKeyTest, AChangedFileIsReadAgain)
{
    RegistryKey kept = make("Software\\Kept");
    RegistryKey removed = make("Software\\Removed");
    kept.setValue("Value", RegistryValue::fromDword(1));
    ASSERT_EQ(kept.dwordValue("Value"), 1u);

    // Rewrites user.hive directly, without going through the handles. The new contents drop
    // Software\Removed, change Value to 2 and add a value.
    QFile file(registry.filePath("user.hive"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("VYK Velm registry hive 1\ngeneration 99\n\n[Software]\n\n[Software\\Kept]\n"
               "\"Value\"=dword:0x00000002\n\"Added\"=sz:\"by another process\"\n");
    file.close();

    // No dropCachedHives call comes first: the next call on the handle picks up the changed file
    // by itself.
    EXPECT_EQ(kept.dwordValue("Value"), 2u);
    EXPECT_EQ(kept.stringValue("Added"), "by another process");
    RegistryValue value;
    EXPECT_EQ(removed.queryValue("x", value), ERROR_KEY_DELETED);
    ASSERT_EQ(kept.setValue("Mine", RegistryValue::fromDword(3)), ERROR_SUCCESS);
    const QByteArray text = fileBytes("user.hive");
    // The next write continues from the file's generation, so after the 99 written above it stores
    // 100.
    EXPECT_TRUE(text.contains("generation 100\n")) << text.constData();
    EXPECT_TRUE(text.contains("\"Added\"=sz:\"by another process\"")) << "the other writer's value stays";
}

// People edit hive files by hand: what they are likely to write is read, not taken for damage.
TEST_F(RegistryKeyTest, AHandEditedHiveIsRead)
{
    QFile file(registry.filePath("machine.hive"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file uses CRLF line ends, a line starting with ;, no generation line, and spaces around
    // headers and around =. It has hex bytes with odd spacing and a one-digit 7, and a second
    // header for the same key in other case.
    file.write("VYK Velm registry hive 1\r\n"
               "; no generation line\r\n"
               "\r\n"
               "  [Software\\VYK]  \r\n"
               "  \"Path\" = sz:\"C:\\Store\\new %20\"\r\n"
               "\"Bytes\"=hex: 0A, ff ,7\r\n"
               "[Software\\VYK\\100%]\r\n"
               "[software\\vyk]\r\n"
               "\"Later\"=dword:0x1F\r\n");
    file.close();

    RegistryKey key;
    ASSERT_EQ(key.open(HKEY_LOCAL_MACHINE, "Software\\VYK"), ERROR_SUCCESS);
    EXPECT_EQ(key.stringValue("Path"), "C:\\Store\new %20") << "a \\n is a line break even there";
    RegistryValue value;
    ASSERT_EQ(key.queryValue("Bytes", value), ERROR_SUCCESS);
    EXPECT_EQ(value.data, bytes({0x0A, 0xFF, 0x07}));
    EXPECT_EQ(key.dwordValue("Later"), 0x1Fu);
    // 100% is read as a literal name. The lower-case [software\vyk] header adds to Software\VYK,
    // where Later is found, instead of making a sibling.
    EXPECT_EQ(subKeys(key), QStringList{"100%"});
}

// The folder is VYK_REGISTRY_DIR with its trailing slash dropped, when that variable is set and
// non-empty. Otherwise it is XDG_CONFIG_HOME/vyk-velm/registry when that path is absolute, and
// failing both it is ~/.config/vyk-velm/registry.
TEST(RegistryDirectory, ComesFromTheEnvironment)
{
    const QByteArray savedDir = qgetenv("VYK_REGISTRY_DIR");
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    // Whether each variable was set is saved apart from its value, because qgetenv returns the
    // same empty array for an unset variable and an empty one.
    const bool hadDir = qEnvironmentVariableIsSet("VYK_REGISTRY_DIR");
    const bool hadConfig = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    struct Case {
        const char* registryDir;
        const char* configHome;
        QString expected;
    };
    const Case cases[] = {
        {"/srv/registry/", "/etc/xdg", "/srv/registry"},
        {"", "/home/someone/config", "/home/someone/config/vyk-velm/registry"},
        {nullptr, "relative/config", QDir::homePath() + "/.config/vyk-velm/registry"},
        {nullptr, nullptr, QDir::homePath() + "/.config/vyk-velm/registry"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        c.registryDir ? qputenv("VYK_REGISTRY_DIR", c.registryDir) : qunsetenv("VYK_REGISTRY_DIR");
        c.configHome ? qputenv("XDG_CONFIG_HOME", c.configHome) : qunsetenv("XDG_CONFIG_HOME");
        EXPECT_EQ(Registry::directory(), c.expected);
    }
    // Puts the environment back as it was, so later tests see the registry folder they started
    // with.
    hadDir ? qputenv("VYK_REGISTRY_DIR", savedDir) : qunsetenv("VYK_REGISTRY_DIR");
    hadConfig ? qputenv("XDG_CONFIG_HOME", savedConfig) : qunsetenv("XDG_CONFIG_HOME");
}

// While a TempRegistry lives, the registry uses its folder. When it is destroyed, the registry
// returns to the folder it replaced. So a key made in the outer folder is missing inside the inner
// one and visible again after.
TEST(TempRegistryFixture, GivesEachUserItsOwnRegistryAndRestoresTheFormerOne)
{
    TempRegistry outer;
    RegistryKey key;
    ASSERT_EQ(key.create(HKEY_CURRENT_USER, "Software\\Outer"), ERROR_SUCCESS);
    {
        TempRegistry inner;
        EXPECT_EQ(Registry::directory(), QDir(inner.directory()).absolutePath());
        RegistryKey probe;
        EXPECT_EQ(probe.open(HKEY_CURRENT_USER, "Software\\Outer"), ERROR_FILE_NOT_FOUND);
    }
    EXPECT_EQ(Registry::directory(), QDir(outer.directory()).absolutePath());
    RegistryKey probe;
    EXPECT_EQ(probe.open(HKEY_CURRENT_USER, "Software\\Outer"), ERROR_SUCCESS);
}
