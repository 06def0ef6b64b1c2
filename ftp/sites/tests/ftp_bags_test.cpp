// Sites and accounts through the suite's bags in a temporary registry: the registry bag's keys and the INI
// file's sections have the stored layout, a round trip gives the same values back, and a smaller save leaves
// no stale sub-section under either bag.
#include "ftp/sites/ftp_accounts.h"
#include "ftp/sites/ftp_settings.h"
#include "ftp/sites/ftp_site.h"
#include "ftp/sites/ftp_sites.h"
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/registry/registry_key.h"
#include "testing/component_registry.h"
#include "testing/log_recorder.h"
#include "testing/temp_registry.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

namespace {

// Path of the settings-bag component library, taken from the VYK_PROP_BAGS_LIBRARY macro.
const QString propBagsLibrary = QStringLiteral(VYK_PROP_BAGS_LIBRARY);
// Base section for both bags; the INI bag joins its parts with " - " in section names, as the INI
// test checks.
const QString section = QStringLiteral("Software\\VYK Test");

ComPtr<CFTPSites> sitesNamed(int count)
{
    ComPtr<CFTPSites> sites;
    EXPECT_EQ(CFTPSites::create(sites), S_OK);
    for (int i = 0; i < count; ++i) {
        ComPtr<CFTPSite> site;
        EXPECT_EQ(CFTPSite::create(site), S_OK);
        // The host text carries user and password, so put_Host keeps host<i> and splits u<i> and
        // pw<i> off; expectRoundTrip checks both halves.
        site->put_Host(QStringLiteral("u%1:pw%1@host%1").arg(i));
        site->put_Directory(QStringLiteral("/rec/%1").arg(i));
        site->put_Account(QStringLiteral("acct%1").arg(i));
        sites->Add(site.get());
    }
    return sites;
}

ComPtr<CFTPAccounts> accountsNamed(int count)
{
    ComPtr<CFTPAccounts> accounts;
    EXPECT_EQ(CFTPAccounts::create(accounts), S_OK);
    for (int i = 0; i < count; ++i) {
        ComPtr<CFTPUser> account;
        EXPECT_EQ(CFTPUser::create(account), S_OK);
        account->put_LogonName(QStringLiteral("user%1").arg(i));
        // "päss" plus a digit: ä has a Windows-1252 byte, so the password's bytes are Windows-1252
        // rather than UTF-8.
        account->put_LogonPassword(QString::fromUtf8("p\xC3\xA4ss%1").arg(i));
        accounts->Add(account.get());
    }
    return accounts;
}

class FtpBagsTest : public TempRegistryTest {
protected:
    void SetUp() override
    {
        // The bags are made through COM activation, so the thread joins an apartment, loads the
        // bag library and registers it before any bag is made.
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        ASSERT_TRUE(m_library.load(propBagsLibrary));
        ASSERT_EQ(m_library.call("DllRegisterServer"), S_OK);
    }
    void TearDown() override
    {
        // Unused libraries are freed before the explicit unload, and COM is uninitialised last.
        CoFreeUnusedLibraries();
        m_library.unload();
        CoUninitialize();
    }

    ComPtr<IPropertyBag> registryBag()
    {
        ComPtr<IVYKRegistryBag> bag;
        EXPECT_EQ(platform::createInstance(QStringLiteral("VYK.RegistryBag"), bag), S_OK);
        // The user-settings flag is set because CFTPSites::Save refuses bags without it.
        bag->put_BaseKey(LONG(HKEY_CURRENT_USER));
        bag->put_Section(section);
        bag->put_Flags(VYK_USER_SETTINGS);
        return bag.as<IPropertyBag>();
    }
    ComPtr<IPropertyBag> fileBag()
    {
        ComPtr<IVYKFileBag> bag;
        EXPECT_EQ(platform::createInstance(QStringLiteral("VYK.FileBag"), bag), S_OK);
        // The INI file lives in the fixture's temporary folder, so each test starts without it.
        bag->put_File(m_folder.filePath(QStringLiteral("Settings.ini")));
        bag->put_Section(section);
        bag->put_Flags(VYK_USER_SETTINGS);
        return bag.as<IPropertyBag>();
    }
    QString iniText() const
    {
        QFile file(m_folder.filePath(QStringLiteral("Settings.ini")));
        // A missing file reads as empty text, so contains() checks simply fail.
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QTemporaryDir m_folder;

private:
    LoadedComponentLibrary m_library;
};

// The sites and accounts that sitesNamed(count) and accountsNamed(count) saved come back.
void expectRoundTrip(IPropertyBag* bag, LONG saved = 3)
{
    ComPtr<CFTPSites> sites;
    ASSERT_EQ(CFTPSites::create(sites), S_OK);
    // Loading into a fresh collection makes the count exactly what the bag holds.
    ASSERT_EQ(sites->Load(bag, nullptr), S_OK);
    LONG count = 0;
    sites->get_Count(&count);
    ASSERT_EQ(count, saved);
    for (LONG i = 0; i < count; ++i) {
        ComPtr<IFTPSite> site;
        // A number key is a position in key order, and host0, host1, host2 sort in that order by
        // text.
        ASSERT_EQ(sites->get_Item(Variant(i), site.put()), S_OK);
        QString value;
        site->get_Host(&value);
        EXPECT_EQ(value, QStringLiteral("host%1").arg(i));
        site->get_Directory(&value);
        EXPECT_EQ(value, QStringLiteral("/rec/%1").arg(i));
        site->get_LogonPassword(&value);
        // The password comes back through the stored form's cipher as pw<i>, the part put_Host
        // split off.
        EXPECT_EQ(value, QStringLiteral("pw%1").arg(i));
        site->get_Account(&value);
        EXPECT_EQ(value, QStringLiteral("acct%1").arg(i));
    }
    ComPtr<CFTPAccounts> accounts;
    ASSERT_EQ(CFTPAccounts::create(accounts), S_OK);
    ASSERT_EQ(accounts->Load(bag, nullptr), S_OK);
    accounts->get_Count(&count);
    ASSERT_EQ(count, saved);
    ComPtr<IFTPUser> user;
    // Only the last account's password is checked, looked up by its logon name, which is the
    // collection's key.
    ASSERT_EQ(accounts->get_Item(Variant(QStringLiteral("user%1").arg(saved - 1)), user.put()), S_OK);
    QString password;
    user->get_LogonPassword(&password);
    EXPECT_EQ(password, QString::fromUtf8("p\xC3\xA4ss%1").arg(saved - 1));
}

TEST_F(FtpBagsTest, RegistryBagHoldsTheLayoutAndASmallerSaveRemovesTheRest)
{
    auto bag = registryBag();
    // Five of each are saved, then three, so the second saves must remove the sub-sections
    // numbered 3 and 4 left by the first.
    ASSERT_EQ(sitesNamed(5)->Save(bag.get(), TRUE, TRUE), S_OK);
    ASSERT_EQ(accountsNamed(5)->Save(bag.get(), TRUE, TRUE), S_OK);
    ASSERT_EQ(sitesNamed(3)->Save(bag.get(), TRUE, TRUE), S_OK);
    ASSERT_EQ(accountsNamed(3)->Save(bag.get(), TRUE, TRUE), S_OK);

    platform::RegistryKey key;
    // The sites section holds NumSites as a DWORD and one key per site below it.
    ASSERT_EQ(key.open(HKEY_CURRENT_USER, section + "\\FTP Sites"), ERROR_SUCCESS);
    EXPECT_EQ(key.dwordValue(QStringLiteral("NumSites")), 3u);
    platform::RegistryKey site;
    ASSERT_EQ(site.open(key, QStringLiteral("Site 0")), ERROR_SUCCESS);
    EXPECT_EQ(site.stringValue(QStringLiteral("Host")), "host0");
    EXPECT_EQ(site.stringValue(QStringLiteral("LogonName")), "u0");
    // The stored password differs from the typed one, showing that it went through the cipher.
    EXPECT_NE(site.stringValue(QStringLiteral("LogonPassword")), "pw0");
    EXPECT_NE(site.open(key, QStringLiteral("Site 3")), ERROR_SUCCESS);
    ASSERT_EQ(key.open(HKEY_CURRENT_USER, section), ERROR_SUCCESS);
    EXPECT_EQ(key.dwordValue(QStringLiteral("FTPAccounts")), 3u);
    // Accounts sit directly below the section, numbered with two digits from 00, and FTPAccounts
    // holds their count.
    EXPECT_EQ(site.open(key, QStringLiteral("FTPAccount02")), ERROR_SUCCESS);
    EXPECT_NE(site.open(key, QStringLiteral("FTPAccount03")), ERROR_SUCCESS);
    EXPECT_NE(site.open(key, QStringLiteral("FTPAccount04")), ERROR_SUCCESS);

    expectRoundTrip(registryBag().get());
}

TEST_F(FtpBagsTest, IniBagHoldsTheLayoutAndASmallerSaveRemovesTheRest)
{
    auto bag = fileBag();
    ASSERT_EQ(sitesNamed(5)->Save(bag.get(), TRUE, TRUE), S_OK);
    ASSERT_EQ(accountsNamed(5)->Save(bag.get(), TRUE, TRUE), S_OK);
    // Before the smaller save the file holds the fifth site and account, so their absence later
    // shows they were removed.
    EXPECT_TRUE(iniText().contains("Host=host4"));
    EXPECT_TRUE(iniText().contains("LogonName=user4"));
    ASSERT_EQ(sitesNamed(3)->Save(bag.get(), TRUE, TRUE), S_OK);
    ASSERT_EQ(accountsNamed(3)->Save(bag.get(), TRUE, TRUE), S_OK);

    const QString text = iniText();
    // The INI bag flattens the section path into one section name.
    EXPECT_TRUE(text.contains("[Software - VYK Test - FTP Sites]")) << text.toStdString();
    EXPECT_TRUE(text.contains("NumSites=3"));
    EXPECT_TRUE(text.contains("[Software - VYK Test - FTP Sites - Site 0]"));
    EXPECT_TRUE(text.contains("Host=host2"));
    EXPECT_TRUE(text.contains("FTPAccounts=3"));
    EXPECT_TRUE(text.contains("[Software - VYK Test - FTPAccount02]"));
    // No value of sites 3 and 4 or accounts 3 and 4 may remain; "/rec/4" is the last site's
    // directory.
    for (const char* stale : {"host3", "host4", "user3", "user4", "acct3", "/rec/4"})
        EXPECT_FALSE(text.contains(QString::fromLatin1(stale))) << stale;
    // Sites store a LogonPassword too, so six keys mean the removed sub-sections took theirs with
    // them.
    EXPECT_EQ(text.count(QStringLiteral("LogonPassword=")), 6); // three sites, three accounts

    expectRoundTrip(fileBag().get());
}

// A fresh key, a missing INI file and an empty one hold no sites and no accounts: both collections load
// nothing and succeed, and what they held stays.
TEST_F(FtpBagsTest, BothCollectionsLoadNothingFromAnEmptyPlace)
{
    // Three empty places: a registry key never written, an INI file that does not exist, and an
    // INI file created with no content.
    const std::pair<const char*, std::function<ComPtr<IPropertyBag>()>> places[] = {
        {"fresh registry key", [this] { return registryBag(); }},
        {"missing INI file", [this] { return fileBag(); }},
        {"empty INI file",
         [this] {
             QFile file(m_folder.filePath(QStringLiteral("Settings.ini")));
             EXPECT_TRUE(file.open(QIODevice::WriteOnly));
             return fileBag();
         }},
    };
    for (const auto& [name, makeBag] : places) {
        SCOPED_TRACE(name);
        // Each collection starts with one entry, so a load that cleared it would show in the
        // count.
        const ComPtr<IPropertyBag> bag = makeBag();
        const ComPtr<IVYKBag> place = bag.as<IVYKBag>();
        QString before, after;
        // The Section is compared after both loads because the collections move the bag below it
        // while loading and must put it back.
        place->get_Section(&before);
        ComPtr<CFTPSites> sites = sitesNamed(1);
        ComPtr<CFTPAccounts> accounts = accountsNamed(1);
        EXPECT_EQ(sites->Load(bag.get(), nullptr), S_OK);
        EXPECT_EQ(accounts->Load(bag.get(), nullptr), S_OK);
        LONG count = 0;
        sites->get_Count(&count);
        EXPECT_EQ(count, 1);
        accounts->get_Count(&count);
        EXPECT_EQ(count, 1);
        place->get_Section(&after);
        EXPECT_EQ(after, before);
    }
}

// Passwords whose cipher bytes (default key) hold a zero byte, a line break, a blank at the end.
QStringList awkwardPasswords()
{
    // Candidates are enciphered with kDefaultFtpAccountKey from their Latin-1 bytes, which equal
    // their Windows-1252 bytes for "pw" plus digits.
    const CBlowfish cipher{QByteArray(kDefaultFtpAccountKey)};
    const std::function<bool(const QByteArray&)> kinds[] = {
        [](const QByteArray& c) { return c.contains('\0'); },
        [](const QByteArray& c) { return c.contains('\n'); },
        [](const QByteArray& c) { return c.endsWith(' '); },
    };
    QStringList found;
    for (const auto& holds : kinds) {
        // Counts upward until a candidate's cipher bytes show the kind; the loop has no upper
        // bound.
        for (int n = 0;; ++n) {
            const QString candidate = QStringLiteral("pw%1").arg(n);
            if (holds(cipher.EncryptString(candidate.toLatin1()))) {
                found.append(candidate);
                break;
            }
        }
    }
    return found;
}

TEST_F(FtpBagsTest, PasswordsWhoseCipherAnIniFileCannotHoldComeBackEqual)
{
    ComPtr<CFTPAccounts> accounts;
    ASSERT_EQ(CFTPAccounts::create(accounts), S_OK);
    const QStringList passwords = awkwardPasswords();
    for (const QString& password : passwords) {
        ComPtr<CFTPUser> account;
        ASSERT_EQ(CFTPUser::create(account), S_OK);
        // The password doubles as the logon name, the collection's key, so each account is looked
        // up by its own password below.
        account->put_LogonName(password);
        account->put_LogonPassword(password);
        accounts->Add(account.get());
    }
    // The same collection is saved into each bag in turn, and a fresh collection must load every
    // awkward password back unchanged from both.
    for (auto bag : {fileBag(), registryBag()}) {
        ASSERT_EQ(accounts->Save(bag.get(), TRUE, TRUE), S_OK);
        ComPtr<CFTPAccounts> loaded;
        ASSERT_EQ(CFTPAccounts::create(loaded), S_OK);
        ASSERT_EQ(loaded->Load(bag.get(), nullptr), S_OK);
        for (const QString& password : passwords) {
            ComPtr<IFTPUser> user;
            ASSERT_EQ(loaded->get_Item(Variant(password), user.put()), S_OK) << password.toStdString();
            QString back;
            user->get_LogonPassword(&back);
            EXPECT_EQ(back, password);
        }
    }
}

} // namespace

// Stored passwords are only obfuscated: the files that hold them are their owner's alone whatever the umask,
// hold no password as written, and nothing is logged of them.
TEST_F(FtpBagsTest, StoredPasswordsStayInFilesOfTheirOwnerAndOutOfTheLog)
{
    // With the umask at 022 new files would be readable by group and others, so the 0600 mode
    // checked below has to come from the bags themselves.
    const mode_t previous = ::umask(022);
    {
        // Records log lines while the saves and loads run; they are checked at the end.
        const LogRecorder log;
        for (auto bag : {fileBag(), registryBag()}) {
            ASSERT_EQ(sitesNamed(2)->Save(bag.get(), TRUE, TRUE), S_OK);
            ASSERT_EQ(accountsNamed(2)->Save(bag.get(), TRUE, TRUE), S_OK);
            expectRoundTrip(bag.get(), 2);
        }
    }
    ::umask(previous);
    // The sites' and the accounts' passwords.
    const QStringList passwords = {QStringLiteral("pw0"), QStringLiteral("pw1"),
                                   QString::fromUtf8("p\xC3\xA4ss0"), QString::fromUtf8("p\xC3\xA4ss1")};
    // registry is the fixture's temporary registry; its user hive file is checked like the INI
    // file.
    const QString files[] = {m_folder.filePath(QStringLiteral("Settings.ini")),
                             registry.filePath(QStringLiteral("user.hive"))};
    for (const QString& path : files) {
        SCOPED_TRACE(path.toStdString());
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        // Only the owner's read and write bits may be set.
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        // No password may appear in either file as typed.
        for (const QString& password : passwords)
            EXPECT_FALSE(text.contains(password)) << password.toStdString();
    }
    // No recorded log line may hold a password either.
    for (const QString& line : LogRecorder::lines())
        for (const QString& password : passwords)
            EXPECT_FALSE(line.contains(password)) << line.toStdString();
}
