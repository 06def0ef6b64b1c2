// Who may read the files the registry and INI writers make: a file that holds a secret is its owner's alone
// whatever the umask, and no rewrite widens a file's permissions.
#include "platform/registry/file_io.h"
#include "platform/registry/ini_file.h"
#include "platform/registry/registry_key.h"

#include "platform/base/win_error.h"
#include "testing/temp_registry.h"

#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <gtest/gtest.h>

using platform::FileAccess;

namespace {

// The process's umask for the life of the object (files made meanwhile on other threads take it too: these
// tests make none).
class UmaskScope {
public:
    explicit UmaskScope(mode_t mask) : m_previous(::umask(mask)) {}
    ~UmaskScope() { ::umask(m_previous); }
    UmaskScope(const UmaskScope&) = delete;
    UmaskScope& operator=(const UmaskScope&) = delete;

private:
    const mode_t m_previous;
};

mode_t modeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
}

class FileAccessTest : public ::testing::Test {
protected:
    QString path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }
    void makeFile(const char* name, mode_t mode)
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(::chmod(QFile::encodeName(path(name)).constData(), mode), 0);
    }

    QTemporaryDir m_dir;
};

// A key named "Password" holds a secret.
bool passwordKey(QStringView key, QStringView)
{
    return key.compare(u"Password", Qt::CaseInsensitive) == 0;
}

} // namespace

TEST_F(FileAccessTest, ANewFileOfASecretIsTheOwnersAloneAndNoRewriteWidensAFile)
{
    struct Case {
        const char* name;
        int existing; // the mode of the file before the write; -1: no file
        FileAccess access;
        mode_t mask;
        mode_t expected;
    };
    const Case cases[] = {
        {"new secret, umask 0", -1, FileAccess::OwnerOnly, 0, 0600},
        {"new secret, umask 022", -1, FileAccess::OwnerOnly, 022, 0600},
        {"new secret, umask 0277", -1, FileAccess::OwnerOnly, 0277, 0600},
        {"new file, umask 0", -1, FileAccess::Kept, 0, 0666},
        {"new file, umask 027", -1, FileAccess::Kept, 027, 0640},
        {"secret into a file others read", 0644, FileAccess::OwnerOnly, 0, 0600},
        {"secret into a read-only file", 0444, FileAccess::OwnerOnly, 0, 0400},
        {"rewrite keeps a shared file", 0644, FileAccess::Kept, 077, 0644},
        {"rewrite keeps a private file", 0600, FileAccess::Kept, 0, 0600},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray name = "file" + QByteArray::number(n++);
        if (c.existing >= 0) makeFile(name.constData(), mode_t(c.existing));
        {
            UmaskScope mask(c.mask);
            ASSERT_EQ(platform::writeFileAtomically(path(name.constData()), "x=1\n", c.access),
                      ERROR_SUCCESS);
        }
        EXPECT_EQ(modeOf(path(name.constData())), c.expected);
    }
}

TEST_F(FileAccessTest, AnIniFileBecomesItsOwnersOnceItHoldsASecretAndStaysSo)
{
    const UmaskScope mask(0);
    platform::IniFile ini(path("shortcut.vyk"), passwordKey);
    ASSERT_EQ(ini.write(QStringLiteral("Audio"), QStringLiteral("Path"), QStringLiteral("ftp://h/d")),
              ERROR_SUCCESS);
    EXPECT_EQ(modeOf(ini.path()), 0666u); // nothing secret yet: as the umask has it
    ASSERT_EQ(ini.write(QStringLiteral("Audio"), QStringLiteral("password"), QStringLiteral("0a1b")),
              ERROR_SUCCESS);
    EXPECT_EQ(modeOf(ini.path()), 0600u);
    ASSERT_EQ(ini.write(QStringLiteral("Audio"), QStringLiteral("Location"), QStringLiteral("Gate")),
              ERROR_SUCCESS);
    ASSERT_EQ(ini.deleteKey(QStringLiteral("Audio"), QStringLiteral("Password")), ERROR_SUCCESS);
    EXPECT_EQ(modeOf(ini.path()), 0600u) << "widened once the secret had gone";

    // A file others could read, written by another program with a secret in it: narrowed by the next write.
    makeFile("old.vyk", 0644);
    platform::IniFile old(path("old.vyk"), passwordKey);
    QFile file(old.path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Audio]\nPassword=0a1b\n");
    file.close();
    ASSERT_EQ(old.write(QStringLiteral("Audio"), QStringLiteral("Location"), QStringLiteral("Gate")),
              ERROR_SUCCESS);
    EXPECT_EQ(modeOf(old.path()), 0600u);
}

// Hives hold settings that may be secret (keys, stored passwords): always their owner's alone.
TEST(HiveAccessTest, HivesAreTheirOwnersAloneWhateverTheUmask)
{
    TempRegistry registry;
    const UmaskScope mask(0);
    platform::RegistryKey key;
    ASSERT_EQ(key.create(HKEY_CURRENT_USER, QStringLiteral("Software\\Test")), ERROR_SUCCESS);
    ASSERT_EQ(key.setValue(QStringLiteral("A"), platform::RegistryValue::fromDword(1)), ERROR_SUCCESS);
    const QString hive = registry.filePath(QStringLiteral("user.hive"));
    EXPECT_EQ(modeOf(hive), 0600u);
    ASSERT_EQ(::chmod(QFile::encodeName(hive).constData(), 0644), 0);
    ASSERT_EQ(key.setValue(QStringLiteral("A"), platform::RegistryValue::fromDword(2)), ERROR_SUCCESS);
    EXPECT_EQ(modeOf(hive), 0600u);
}

// The folders the registry makes for its hives (the configuration folder and those below it) are their
// owner's alone whatever the umask: in a folder others may write, anyone could put another machine hive,
// which names the libraries the suite loads. A folder that is there already keeps its mode.
TEST(HiveAccessTest, TheFoldersMadeForTheHivesAreTheirOwnersAlone)
{
    const struct Saved {
        const char* name;
        bool set;
        QByteArray value;
    } saved[] = {
        {"VYK_REGISTRY_DIR", qEnvironmentVariableIsSet("VYK_REGISTRY_DIR"), qgetenv("VYK_REGISTRY_DIR")},
        {"XDG_CONFIG_HOME", qEnvironmentVariableIsSet("XDG_CONFIG_HOME"), qgetenv("XDG_CONFIG_HOME")}};
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(home.path()).constData(), 0755), 0);
    const QString config = home.filePath(QStringLiteral("config"));
    qunsetenv("VYK_REGISTRY_DIR");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    platform::Registry::dropCachedHives();
    ASSERT_EQ(platform::Registry::directory(), config + QStringLiteral("/vyk-velm/registry"));
    {
        const UmaskScope mask(0);
        platform::RegistryKey key;
        ASSERT_EQ(key.create(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Test")), ERROR_SUCCESS);
        ASSERT_EQ(key.setValue(QStringLiteral("A"), platform::RegistryValue::fromDword(1)), ERROR_SUCCESS);
    }
    for (const QString& folder :
         {config, config + QStringLiteral("/vyk-velm"), platform::Registry::directory()})
        EXPECT_EQ(modeOf(folder), 0700u) << folder.toStdString();
    EXPECT_EQ(modeOf(home.path()), 0755u);
    EXPECT_EQ(modeOf(platform::Registry::directory() + QStringLiteral("/machine.hive")), 0600u);

    platform::Registry::dropCachedHives();
    for (const Saved& variable : saved) {
        if (variable.set)
            qputenv(variable.name, variable.value);
        else
            qunsetenv(variable.name);
    }
}
