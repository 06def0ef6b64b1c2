// VykUninstall.so through its exports over a record written in a registry of the test's own: every list
// entry by entry and its end, the 260-byte buffers filled to the last byte and never cut, other versions,
// bad arguments, and DeleteRegistryKey's refusals.
#include "platform/registry/registry.h"
#include "setup/uninstall_library.h"
#include "setup/uninstall_record.h"
#include "testing/temp_registry.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>

namespace {

using setup::RecordList;

// RTLD_NOW resolves every symbol while loading, so a library with a missing dependency fails here
// and not at its first call. The destructor closes the library only if it was opened.
struct UninstallLibrary {
    UninstallLibrary() { library = dlopen(VYK_UNINSTALL_LIBRARY_PATH, RTLD_NOW); }
    ~UninstallLibrary()
    {
        if (library) dlclose(library);
    }
    // The caller chooses the function type; nothing checks it against the export's real signature.
    template <typename F> F* get(const char* name) { return reinterpret_cast<F*>(dlsym(library, name)); }
    void* library = nullptr;
};

using TwoTexts = int(char*, char*, const char*, int);

// Before each test, a 2.0 record is written with one entry in each two-text list except
// components, plus two files and two folders, each in a known order.
class UninstallLibraryTest : public TempRegistryTest {
protected:
    void SetUp() override
    {
        // dlerror reports why the library failed to load.
        ASSERT_NE(lib.library, nullptr) << dlerror();
        record.installationFolder = QStringLiteral("/opt/vyk");
        record.add(RecordList::Products, QStringLiteral("VYK Velm"), QStringLiteral("2.0"));
        record.add(RecordList::RegistryValues, QStringLiteral("Software\\VYK\\VYK Velm\\2.0\\Products"),
                   QStringLiteral("HKEY_LOCAL_MACHINE"));
        record.add(RecordList::RegistryKeys, QStringLiteral("Software\\VYK\\VYKShortcuts"),
                   QStringLiteral("HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER"));
        // A second value of "1" is read back as an unregister flag of 1.
        record.add(RecordList::Files, QStringLiteral("/opt/vyk/VykFrame"), QStringLiteral("1"));
        // The non-ASCII name checks that the library's UTF-8 matches the writer's.
        record.add(RecordList::Files, QStringLiteral("/opt/vyk/help/pl\u00e4ne.html"), QStringLiteral("0"));
        record.add(RecordList::Folders, QStringLiteral("/opt/vyk/help"));
        record.add(RecordList::Folders, QStringLiteral("/opt/vyk"));
        ASSERT_EQ(setup::writeInstallRecord(QStringLiteral("2.0"), record), ERROR_SUCCESS);
    }
    // The entries of a two-text list, read until the library says it ended, as "first|second".
    QStringList readAll(const char* function, const char* version = "2.0")
    {
        QStringList entries;
        TwoTexts* read = lib.get<TwoTexts>(function);
        // The cap of 100 stops the loop even if the library never reports an end.
        for (int index = 0; index < 100; ++index) {
            char first[kUninstallBufferBytes];
            char second[kUninstallBufferBytes];
            // Filling both buffers with 'x' exposes any byte the library leaves unwritten or
            // unterminated.
            std::memset(first, 'x', sizeof first);
            std::memset(second, 'x', sizeof second);
            // Any answer other than an entry ends the list, and the first buffer must then start
            // with a zero, leaving an empty text.
            if (read(first, second, version, index) != kUninstallEntry) {
                EXPECT_EQ(first[0], '\0');
                break;
            }
            entries.append(QString::fromUtf8(first) + QLatin1Char('|') + QString::fromUtf8(second));
        }
        return entries;
    }

    UninstallLibrary lib;
    setup::InstallRecord record;
};

TEST_F(UninstallLibraryTest, EachListAnswersItsEntriesAndEnds)
{
    EXPECT_EQ(readAll("ReadProductsInstalled"), QStringList{QStringLiteral("VYK Velm|2.0")});
    EXPECT_EQ(readAll("ReadUninstallRegistryValue"),
              QStringList{QStringLiteral("Software\\VYK\\VYK Velm\\2.0\\Products|HKEY_LOCAL_MACHINE")});
    EXPECT_EQ(
        readAll("ReadUninstallRegistryKey"),
        QStringList{QStringLiteral("Software\\VYK\\VYKShortcuts|HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER")});
    // The record holds no components, so this list ends at index 0.
    EXPECT_EQ(readAll("ReadUninstallComponents"), QStringList{});

    auto* readFile = lib.get<int(char*, int*, const char*, int)>("ReadUninstallFile");
    char path[kUninstallBufferBytes];
    int unregister = -1;
    ASSERT_EQ(readFile(path, &unregister, "2.0", 0), kUninstallEntry);
    EXPECT_STREQ(path, "/opt/vyk/VykFrame");
    EXPECT_EQ(unregister, 1);
    ASSERT_EQ(readFile(path, &unregister, "2.0", 1), kUninstallEntry);
    EXPECT_EQ(QString::fromUtf8(path), QStringLiteral("/opt/vyk/help/pl\u00e4ne.html"));
    EXPECT_EQ(unregister, 0);
    EXPECT_EQ(readFile(path, &unregister, "2.0", 2), kUninstallEnd);
    // A negative index reports the end rather than reading an entry.
    EXPECT_EQ(readFile(path, &unregister, "2.0", -1), kUninstallEnd);

    auto* readFolder = lib.get<int(char*, const char*, int)>("ReadUninstallFolder");
    // Index 1 is the second folder listed, so entries come back in record order.
    ASSERT_EQ(readFolder(path, "2.0", 1), kUninstallEntry);
    EXPECT_STREQ(path, "/opt/vyk");
    EXPECT_EQ(readFolder(path, "2.0", 2), kUninstallEnd);
}

TEST_F(UninstallLibraryTest, OtherVersionsAndBadArgumentsGiveNoEntry)
{
    // A version with no record, an empty version, and a version with a key path appended all yield
    // no entries.
    EXPECT_EQ(readAll("ReadProductsInstalled", "1.3"), QStringList{});
    EXPECT_EQ(readAll("ReadProductsInstalled", ""), QStringList{});
    EXPECT_EQ(readAll("ReadProductsInstalled", "2.0\\Products"), QStringList{});
    auto* readProducts = lib.get<TwoTexts>("ReadProductsInstalled");
    char buffer[kUninstallBufferBytes];
    // A null second buffer, a null version and a null unregister pointer are each rejected as bad
    // arguments.
    EXPECT_EQ(readProducts(buffer, nullptr, "2.0", 0), kUninstallBadArguments);
    EXPECT_EQ(readProducts(buffer, buffer + 1, nullptr, 0), kUninstallBadArguments);
    auto* readFile = lib.get<int(char*, int*, const char*, int)>("ReadUninstallFile");
    EXPECT_EQ(readFile(buffer, nullptr, "2.0", 0), kUninstallBadArguments);
}

TEST_F(UninstallLibraryTest, TextsFillTheBuffersToTheirLastByteAndNeverLonger)
{
    // 259 bytes of UTF-8 and the zero fit; the writer refuses 260, so no entry is ever cut.
    const QString fits = QStringLiteral("/") + QString(256, QLatin1Char('a')) + QStringLiteral("\u00e4");
    // One byte for '/', 256 for the 'a's and two for the UTF-8 'ä' make 259, which leaves exactly
    // the zero terminator in a 260-byte buffer.
    ASSERT_EQ(fits.toUtf8().size(), kUninstallBufferBytes - 1);
    setup::InstallRecord edge;
    edge.installationFolder = QStringLiteral("/");
    edge.add(RecordList::Folders, fits);
    // Written under its own version, 9.9, so the fixture's 2.0 record is untouched.
    ASSERT_EQ(setup::writeInstallRecord(QStringLiteral("9.9"), edge), ERROR_SUCCESS);
    auto* readFolder = lib.get<int(char*, const char*, int)>("ReadUninstallFolder");
    char buffer[kUninstallBufferBytes + 1];
    // A guard byte just past the buffer's size; it must still be '!' after the read, which shows
    // the library wrote at most kUninstallBufferBytes bytes.
    buffer[kUninstallBufferBytes] = '!';
    ASSERT_EQ(readFolder(buffer, "9.9", 0), kUninstallEntry);
    EXPECT_EQ(QString::fromUtf8(buffer), fits);
    EXPECT_EQ(buffer[kUninstallBufferBytes], '!');

    edge.add(RecordList::Folders, fits + QLatin1Char('b'));
    // One more 'b' makes 260 bytes, which leaves no room for the zero, so the writer refuses.
    EXPECT_EQ(setup::writeInstallRecord(QStringLiteral("9.9"), edge), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(readFolder(buffer, "9.9", 1), kUninstallEnd) << "a refused record leaves the one before";

    // A record written by hand with a longer entry: refused whole, nothing cut.
    platform::RegistryKey key;
    // Writes the over-long value directly as folder "1", going around the writer's check.
    ASSERT_EQ(
        key.open(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\VYK\\VYK Velm\\Uninstall\\9.9\\Folders")),
        ERROR_SUCCESS);
    ASSERT_EQ(key.setValue(QStringLiteral("1"), platform::RegistryValue::fromString(fits + QLatin1Char('b'))),
              ERROR_SUCCESS);
    std::memset(buffer, 'x', kUninstallBufferBytes);
    // The library neither cuts the entry nor copies it: it reports it as too long and leaves an
    // empty text.
    EXPECT_EQ(readFolder(buffer, "9.9", 1), kUninstallEntryTooLong);
    EXPECT_EQ(buffer[0], '\0');
}

TEST_F(UninstallLibraryTest, DeleteRegistryKeyDeletesATreeWithTheAncestorsItLeavesEmptyAndRefusesRoots)
{
    auto* deleteKey = lib.get<int(const char*)>("DeleteRegistryKey");
    platform::RegistryKey key;
    ASSERT_EQ(key.create(HKEY_CURRENT_USER, QStringLiteral("Software\\VYK\\VYKShortcuts\\Deep\\Er")),
              ERROR_SUCCESS);
    ASSERT_EQ(key.create(HKEY_CURRENT_USER, QStringLiteral("Software\\VYK\\Other")), ERROR_SUCCESS);
    // Refused paths: a bare root with or without a backslash, an empty path, the HKEY_USERS and
    // HKEY_CURRENT_CONFIG roots, and the short HKCU form. Each returns 0.
    for (const char* refused : {"HKEY_CURRENT_USER\\", "HKEY_CURRENT_USER", "", "HKEY_USERS\\Software",
                                "HKEY_CURRENT_CONFIG\\Software", "HKCU\\Software\\VYK"})
        EXPECT_EQ(deleteKey(refused), 0) << refused;
    EXPECT_EQ(deleteKey(nullptr), 0);
    // The deep key is still there, so none of the refusals deleted anything.
    EXPECT_TRUE(key.open(HKEY_CURRENT_USER, QStringLiteral("Software\\VYK\\VYKShortcuts\\Deep")) ==
                ERROR_SUCCESS);

    // The path's case differs from the created keys' case, and the deletion still succeeds.
    EXPECT_EQ(deleteKey("HKEY_CURRENT_USER\\software\\vyk\\VYKShortcuts"), 1);
    EXPECT_NE(key.open(HKEY_CURRENT_USER, QStringLiteral("Software\\VYK\\VYKShortcuts")), ERROR_SUCCESS);
    // "Software\\VYK" stays here because "Other" still lies below it.
    EXPECT_EQ(key.open(HKEY_CURRENT_USER, QStringLiteral("Software\\VYK")), ERROR_SUCCESS);
    EXPECT_EQ(deleteKey("HKEY_CURRENT_USER\\Software\\VYK\\VYKShortcuts"), 0); // gone already
    // The vendor's key goes with its last key, the key below the root never.
    EXPECT_EQ(deleteKey("HKEY_CURRENT_USER\\Software\\VYK\\Other"), 1);
    EXPECT_NE(key.open(HKEY_CURRENT_USER, QStringLiteral("Software\\VYK")), ERROR_SUCCESS);
    EXPECT_EQ(key.open(HKEY_CURRENT_USER, QStringLiteral("Software")), ERROR_SUCCESS);

    // The record itself, deleted last by the uninstall program, with the keys that held only it; a key with a
    // value stays.
    ASSERT_EQ(key.create(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\VYK\\VYK Monitor")), ERROR_SUCCESS);
    // The value keeps "VYK Monitor" in place, and that in turn keeps "Software\\VYK".
    ASSERT_EQ(key.setValue(QStringLiteral("Kept"), platform::RegistryValue::fromDword(1)), ERROR_SUCCESS);
    // Deleting the 2.0 key leaves "Uninstall" and then "VYK Velm" empty, so both go with it.
    EXPECT_EQ(deleteKey("HKEY_LOCAL_MACHINE\\Software\\VYK\\VYK Velm\\Uninstall\\2.0"), 1);
    EXPECT_EQ(readAll("ReadProductsInstalled"), QStringList{});
    EXPECT_NE(key.open(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\VYK\\VYK Velm")), ERROR_SUCCESS);
    EXPECT_EQ(key.open(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\VYK\\VYK Monitor")), ERROR_SUCCESS);
}

} // namespace
