// HKEY_CLASSES_ROOT: the user's Software\Classes over the machine's.
#include "platform/registry/registry_key.h"

#include "testing/qt_printers.h"
#include "testing/temp_registry.h"

#include <gtest/gtest.h>

using platform::RegistryKey;
using platform::RegistryValue;

namespace {

// put and get reach straight into one hive's Software\Classes. This lets a test set up and inspect
// each hive apart from the merged HKEY_CLASSES_ROOT view.
class ClassesRootTest : public TempRegistryTest {
protected:
    void put(DWORD root, const QString& path, const QString& name, const QString& text)
    {
        RegistryKey key;
        ASSERT_EQ(key.create(root, "Software\\Classes\\" + path), ERROR_SUCCESS);
        ASSERT_EQ(key.setValue(name, RegistryValue::fromString(text)), ERROR_SUCCESS);
    }
    // nullopt when the key cannot be opened, otherwise whatever stringValue gives for the name.
    std::optional<QString> get(DWORD root, const QString& path, const QString& name)
    {
        RegistryKey key;
        if (key.open(root, "Software\\Classes\\" + path) != ERROR_SUCCESS) return std::nullopt;
        return key.stringValue(name);
    }
};

} // namespace

TEST_F(ClassesRootTest, ReadsTheUsersValueOverTheMachines)
{
    // The empty name is the key's default value.
    put(HKEY_LOCAL_MACHINE, "VYK.FileBag", "", "FileBag Class");
    put(HKEY_LOCAL_MACHINE, "VYK.FileBag", "Machine only", "m");
    put(HKEY_CURRENT_USER, "VYK.FileBag", "", "User's FileBag");
    put(HKEY_CURRENT_USER, "UserOnly", "", "u");

    struct Case {
        QString path;
        QString name;
        std::optional<QString> expected;
    };
    // Paths and value names match without regard to case. A value missing from the user's key is
    // read from the machine's key at the same path, so the merge works value by value.
    const Case cases[] = {
        {"VYK.FileBag", "", "User's FileBag"},
        {"vyk.filebag", "machine ONLY", "m"},
        {"UserOnly", "", "u"},
        {"VYK.FileBag", "Nowhere", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString() + "/" + c.name.toStdString());
        RegistryKey key;
        ASSERT_EQ(key.open(HKEY_CLASSES_ROOT, c.path), ERROR_SUCCESS);
        EXPECT_EQ(key.stringValue(c.name), c.expected);
    }
    RegistryKey missing;
    // A key in neither hive is not found.
    EXPECT_EQ(missing.open(HKEY_CLASSES_ROOT, "Nowhere"), ERROR_FILE_NOT_FOUND);
}

TEST_F(ClassesRootTest, EnumeratesBothHivesOnce)
{
    put(HKEY_LOCAL_MACHINE, "CLSID\\{A}", "", "a");
    put(HKEY_LOCAL_MACHINE, "CLSID\\{B}", "", "b");
    // "{B}" and "{b}" differ only in case and list as one key, spelled as the user's hive spells
    // it.
    put(HKEY_CURRENT_USER, "CLSID\\{b}", "", "user b");
    put(HKEY_CURRENT_USER, "CLSID\\{C}", "", "c");
    put(HKEY_LOCAL_MACHINE, "CLSID", "Machine", "1");
    // "machine" shadows "Machine": the user's spelling and data win, so the merged key has 2
    // values, not 3.
    put(HKEY_CURRENT_USER, "CLSID", "machine", "shadows");
    put(HKEY_CURRENT_USER, "CLSID", "User", "2");

    RegistryKey clsid;
    ASSERT_EQ(clsid.open(HKEY_CLASSES_ROOT, "CLSID"), ERROR_SUCCESS);
    QStringList keys, values;
    QString name;
    for (DWORD i = 0; clsid.enumKey(i, name) == ERROR_SUCCESS; ++i)
        keys.append(name);
    RegistryValue value;
    for (DWORD i = 0; clsid.enumValue(i, name, &value) == ERROR_SUCCESS; ++i)
        values.append(name + "=" + *value.toString());
    // Each subkey and value name appears once even when both hives hold it.
    EXPECT_EQ(keys, (QStringList{"{A}", "{b}", "{C}"}));
    EXPECT_EQ(values, (QStringList{"machine=shadows", "User=2"}));
    DWORD subKeys = 0, valueCount = 0;
    // The counts agree with the enumeration: 3 keys and 2 values.
    ASSERT_EQ(clsid.queryInfo(&subKeys, &valueCount), ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 3u);
    EXPECT_EQ(valueCount, 2u);
}

// Writes go to the machine's classes unless the key is the user's alone.
TEST_F(ClassesRootTest, WritesGoWhereTheKeyLives)
{
    put(HKEY_LOCAL_MACHINE, "Both", "", "m");
    put(HKEY_CURRENT_USER, "Both", "", "u");
    put(HKEY_CURRENT_USER, "UserOnly", "", "u");
    put(HKEY_LOCAL_MACHINE, "MachineOnly", "", "m");

    struct Case {
        const char* what;
        QString path;
        DWORD expectedHive;
    };
    const Case cases[] = {
        {"a key in both hives", "Both", HKEY_LOCAL_MACHINE},
        {"a key of the user's alone", "UserOnly", HKEY_CURRENT_USER},
        {"a key of the machine's alone", "MachineOnly", HKEY_LOCAL_MACHINE},
        {"a new key below the user's key", "UserOnly\\shell\\open", HKEY_CURRENT_USER},
        {"a new key below the machine's key", "MachineOnly\\shell", HKEY_LOCAL_MACHINE},
        {"a new key at the top", ".vyk", HKEY_LOCAL_MACHINE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RegistryKey key;
        ASSERT_EQ(key.create(HKEY_CLASSES_ROOT, c.path), ERROR_SUCCESS);
        ASSERT_EQ(key.setValue("Written", RegistryValue::fromString(c.what)), ERROR_SUCCESS);
        // The write must appear in exactly one hive, so the other hive is checked for the value's
        // absence.
        const DWORD other = c.expectedHive == HKEY_LOCAL_MACHINE ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
        EXPECT_EQ(get(c.expectedHive, c.path, "Written"), c.what);
        EXPECT_EQ(get(other, c.path, "Written"), std::nullopt);
    }

    // A value set on HKEY_CLASSES_ROOT itself lands in the machine's Software\Classes.
    RegistryKey root(HKEY_CLASSES_ROOT);
    ASSERT_EQ(root.setValue("AtTheTop", RegistryValue::fromDword(1)), ERROR_SUCCESS);
    RegistryKey machineClasses;
    ASSERT_EQ(machineClasses.open(HKEY_LOCAL_MACHINE, "Software\\Classes"), ERROR_SUCCESS);
    EXPECT_EQ(machineClasses.dwordValue("AtTheTop"), 1u);
}

TEST_F(ClassesRootTest, DeletesFromBothHives)
{
    put(HKEY_LOCAL_MACHINE, "VYK.Frame\\CLSID", "", "{F}");
    put(HKEY_CURRENT_USER, "VYK.Frame\\CLSID", "", "{F}");
    put(HKEY_CURRENT_USER, "VYK.Frame", "Value", "u");
    put(HKEY_LOCAL_MACHINE, "VYK.Frame", "Value", "m");

    RegistryKey frame;
    ASSERT_EQ(frame.open(HKEY_CLASSES_ROOT, "VYK.Frame"), ERROR_SUCCESS);
    // The value is deleted from both hives, since the machine's copy does not reappear afterwards.
    EXPECT_EQ(frame.deleteValue("Value"), ERROR_SUCCESS);
    EXPECT_EQ(frame.stringValue("Value"), std::nullopt) << "the machine's value does not show through";
    RegistryKey classes(HKEY_CLASSES_ROOT);
    // deleteKey refuses a key that still has subkeys (CLSID). deleteTree then removes the key and
    // its subkeys from both hives.
    EXPECT_EQ(classes.deleteKey("VYK.Frame"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(classes.deleteTree("VYK.Frame"), ERROR_SUCCESS);
    RegistryKey gone;
    EXPECT_EQ(gone.open(HKEY_CLASSES_ROOT, "VYK.Frame"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(gone.open(HKEY_LOCAL_MACHINE, "Software\\Classes\\VYK.Frame"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(gone.open(HKEY_CURRENT_USER, "Software\\Classes\\VYK.Frame"), ERROR_FILE_NOT_FOUND);
    RegistryValue value;
    // frame was opened before the delete, and calls through it now report ERROR_KEY_DELETED.
    EXPECT_EQ(frame.queryValue("", value), ERROR_KEY_DELETED);
    // Deleting the root of HKEY_CLASSES_ROOT through an empty name is refused.
    EXPECT_EQ(classes.deleteKey(""), ERROR_ACCESS_DENIED);
}
