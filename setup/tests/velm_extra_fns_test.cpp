// VelmExtraFns.so through its exports: MoveRegistryKey copying and moving trees in a registry of the test's
// own, its refusals (which change nothing), data of any length carried whole, and the named events across
// processes.
#include "platform/registry/registry.h"
#include "testing/temp_registry.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <map>

namespace {

using platform::RegistryKey;
using platform::RegistryValue;

// Loads the library once per fixture and resolves three exports. When dlopen fails, every pointer
// stays null, and the fixtures' SetUp asserts on the pointer it needs, so a test stops with
// dlerror's message instead of calling through null.
struct ExtraFns {
    ExtraFns()
    {
        // RTLD_NOW binds every symbol at load, so an unresolved reference inside the library fails
        // here rather than during a test.
        library = dlopen(VELM_EXTRA_FNS_PATH, RTLD_NOW);
        if (!library) return;
        isLockActive = reinterpret_cast<int (*)(const char*)>(dlsym(library, "IsLockActive"));
        setInstallEvent = reinterpret_cast<int (*)(int)>(dlsym(library, "SetInstallEvent"));
        moveRegistryKey =
            reinterpret_cast<int (*)(const char*, const char*, int)>(dlsym(library, "MoveRegistryKey"));
    }
    ~ExtraFns()
    {
        // The resolved pointers are unusable after dlclose, which is why ExtraFns is a fixture
        // member that lives as long as the test.
        if (library) dlclose(library);
    }
    void* library = nullptr;
    int (*isLockActive)(const char*) = nullptr;
    int (*setInstallEvent)(int) = nullptr;
    int (*moveRegistryKey)(const char*, const char*, int) = nullptr;
};

// A key's tree as text: "path|name|type|hex" per value and "path/" per key, in a stable order.
using Tree = std::map<QString, QString>;

// Walks the key depth first into tree. Entries are keyed by below, the path relative to the
// starting key, so the same content under another root or path gives an equal map. For Source as
// SetUp builds it: "/", "|name", "|count", "\sub/" and "\sub|" (the default value has an empty
// name), five entries.
void collect(DWORD root, const QString& path, const QString& below, Tree& tree)
{
    RegistryKey key;
    // A key that cannot be opened adds nothing, so a missing key gives an empty tree, which never
    // equals a non-empty original.
    if (key.open(root, path) != ERROR_SUCCESS) return;
    tree[below + QLatin1Char('/')] = QString();
    QString name;
    RegistryValue value;
    for (DWORD i = 0; key.enumValue(i, name, &value) == ERROR_SUCCESS; ++i)
        tree[below + QLatin1Char('|') + name.toCaseFolded()] =
            QString::number(value.type) + QLatin1Char('|') + QString::fromLatin1(value.data.toHex());
    QStringList children;
    for (DWORD i = 0; key.enumKey(i, name) == ERROR_SUCCESS; ++i)
        children.append(name);
    // The registry path keeps the child's own case for opening, while the map key uses the
    // case-folded name, so trees differing only in case compare equal.
    for (const QString& child : children)
        collect(root, path + QLatin1Char('\\') + child, below + QLatin1Char('\\') + child.toCaseFolded(),
                tree);
}

Tree treeOf(DWORD root, const QString& path)
{
    Tree tree;
    collect(root, path, QString(), tree);
    return tree;
}

bool keyExists(DWORD root, const QString& path)
{
    RegistryKey key;
    return key.open(root, path) == ERROR_SUCCESS;
}

class MoveRegistryKeyTest : public TempRegistryTest {
protected:
    void SetUp() override
    {
        // Stops the test before move could call a null pointer when the library or its export is
        // missing.
        ASSERT_NE(fns.moveRegistryKey, nullptr) << dlerror();
        // Two values of two types, and a sub-key with one.
        RegistryKey key;
        ASSERT_EQ(key.create(HKEY_CURRENT_USER, QStringLiteral("Software\\Source")), ERROR_SUCCESS);
        ASSERT_EQ(
            key.setValue(QStringLiteral("Name"), RegistryValue::fromString(QStringLiteral("North Gate"))),
            ERROR_SUCCESS);
        ASSERT_EQ(key.setValue(QStringLiteral("Count"), RegistryValue::fromDword(7)), ERROR_SUCCESS);
        RegistryKey sub;
        ASSERT_EQ(sub.create(key, QStringLiteral("Sub")), ERROR_SUCCESS);
        ASSERT_EQ(sub.setValue(QString(), RegistryValue::fromBinary(QByteArray("\x01\x02", 2))),
                  ERROR_SUCCESS);
        original = treeOf(HKEY_CURRENT_USER, QStringLiteral("Software\\Source"));
        // Five entries: the key, its two values, the sub-key and the sub-key's default value.
        ASSERT_EQ(original.size(), 5u);
    }
    // The export's result as is: these tests treat 1 as done and 0 as refused.
    int move(const char* source, const char* destination, int copyOnly)
    {
        return fns.moveRegistryKey(source, destination, copyOnly);
    }

    ExtraFns fns;
    Tree original;
};

TEST_F(MoveRegistryKeyTest, ACopyMakesTheSameTreeAndLeavesTheSource)
{
    // copyOnly 1, across roots: the destination must match the snapshot value for value, and the
    // source must stay untouched.
    ASSERT_EQ(move("HKEY_CURRENT_USER\\Software\\Source", "HKEY_LOCAL_MACHINE\\Software\\Copy", 1), 1);
    EXPECT_EQ(treeOf(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Copy")), original);
    EXPECT_EQ(treeOf(HKEY_CURRENT_USER, QStringLiteral("Software\\Source")), original);
}

TEST_F(MoveRegistryKeyTest, AMoveCompletesTheDestinationAndRemovesTheSource)
{
    // Neither "Moved" nor "Here" exists beforehand, so the export has to create the missing keys
    // along the destination path.
    ASSERT_EQ(move("HKEY_CURRENT_USER\\Software\\Source", "HKEY_CURRENT_USER\\Software\\Moved\\Here", 0), 1);
    EXPECT_EQ(treeOf(HKEY_CURRENT_USER, QStringLiteral("Software\\Moved\\Here")), original);
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, QStringLiteral("Software\\Source")));
}

// Each case must return 0 and leave no trace. Cases include the same key by text or by case, a
// destination inside the source, a source moved into its own parent, a root on either side, a
// malformed path, a root name not matched exactly or not accepted, and a missing source.
TEST_F(MoveRegistryKeyTest, RefusalsChangeNothing)
{
    const struct {
        const char* source;
        const char* destination;
        int copyOnly;
    } cases[] = {
        {"HKEY_CURRENT_USER\\Software\\Source", "HKEY_CURRENT_USER\\Software\\Source", 0}, // the same text
        {"HKEY_CURRENT_USER\\Software\\Source", "HKEY_CURRENT_USER\\software\\SOURCE", 0}, // the same key
        {"HKEY_CURRENT_USER\\Software\\Source", "HKEY_CURRENT_USER\\Software\\Source\\", 0},
        {"HKEY_CURRENT_USER\\Software\\Source", "HKEY_CURRENT_USER\\Software\\\\Source", 1},
        {"HKEY_CURRENT_USER\\Software\\Source", "HKEY_CURRENT_USER\\Software\\Source\\Sub\\Deeper", 1},
        {"HKEY_CURRENT_USER\\Software\\Source", "HKEY_CURRENT_USER\\SOFTWARE\\source\\Inside", 0},
        {"HKEY_CURRENT_USER\\Software\\Source\\Sub", "HKEY_CURRENT_USER\\Software", 0}, // into its own parent
        {"HKEY_CURRENT_USER\\Software\\Source", "HKEY_CURRENT_USER\\", 0},
        {"HKEY_CURRENT_USER\\", "HKEY_LOCAL_MACHINE\\Software\\All", 0}, // a root as a move's source
        {"HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE\\Software\\All", 1},   // no "\"
        {"HKEY_CURRENT_USER\\Software\\Source", "HKEY_LOCAL_MACHINE", 1},
        {"HKEY_CURRENT_USERS\\Software\\Source", "HKEY_LOCAL_MACHINE\\Software\\Copy", 1}, // unknown root
        {"hkey_current_user\\Software\\Source", "HKEY_LOCAL_MACHINE\\Software\\Copy", 1},  // roots exactly
        {"HKEY_USERS\\Software\\Source", "HKEY_LOCAL_MACHINE\\Software\\Copy", 1},         // not kept here
        {"HKEY_CURRENT_USER\\Software\\Source", "HKEY_CURRENT_CONFIG\\Software\\Copy", 1},
        {"HKEY_CURRENT_USER\\Software\\Missing", "HKEY_LOCAL_MACHINE\\Software\\Copy", 1},
    };
    // After every refusal the source must still match the snapshot, and neither destination may
    // exist. This holds for copies too, so a refused copy may not leave a partial tree.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " -> " + c.destination);
        EXPECT_EQ(move(c.source, c.destination, c.copyOnly), 0);
        EXPECT_EQ(treeOf(HKEY_CURRENT_USER, QStringLiteral("Software\\Source")), original);
        EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Copy")));
        EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\All")));
    }
    // A null source is refused with 0.
    EXPECT_EQ(move(nullptr, "HKEY_LOCAL_MACHINE\\Software\\Copy", 1), 0);
}

TEST_F(MoveRegistryKeyTest, TheClassesViewIsTheSameKeyAsTheHivesClasses)
{
    RegistryKey classes;
    ASSERT_EQ(classes.create(HKEY_CURRENT_USER, QStringLiteral("Software\\Classes\\VYK.Thing")),
              ERROR_SUCCESS);
    ASSERT_EQ(classes.setValue(QString(), RegistryValue::fromString(QStringLiteral("thing"))), ERROR_SUCCESS);
    // HKEY_CLASSES_ROOT\VYK.Thing must be treated as the same key as the user hive's
    // Software\Classes entry, so the move is refused as onto itself.
    EXPECT_EQ(move("HKEY_CLASSES_ROOT\\VYK.Thing", "HKEY_CURRENT_USER\\Software\\Classes\\vyk.thing", 0), 0);
    // HKEY_CLASSES_ROOT\Below counts as lying inside HKEY_LOCAL_MACHINE\Software\Classes, so this
    // copy is refused as a destination inside its source.
    EXPECT_EQ(move("HKEY_LOCAL_MACHINE\\Software\\Classes", "HKEY_CLASSES_ROOT\\Below", 1), 0);
    // Both refusals must have left the value in place.
    EXPECT_EQ(classes.stringValue(QString()), QStringLiteral("thing"));
}

TEST_F(MoveRegistryKeyTest, LongNamesAndDataAreCarriedWhole)
{
    RegistryKey key;
    ASSERT_EQ(key.open(HKEY_CURRENT_USER, QStringLiteral("Software\\Source")), ERROR_SUCCESS);
    // Each byte is i * 7 truncated to char, so the data is not uniform and any shifted or
    // shortened copy differs.
    QByteArray big(70000, '\0');
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i * 7);
    ASSERT_EQ(key.setValue(QStringLiteral("Big"), RegistryValue::fromBinary(big)), ERROR_SUCCESS);
    // A value name of 5000 characters and a sub-key name of 300, added on top of SetUp's tree.
    const QString longName(5000, QLatin1Char('n'));
    ASSERT_EQ(key.setValue(longName, RegistryValue::fromDword(1)), ERROR_SUCCESS);
    RegistryKey sub;
    ASSERT_EQ(sub.create(key, QString(300, QLatin1Char('k'))), ERROR_SUCCESS);
    const Tree before = treeOf(HKEY_CURRENT_USER, QStringLiteral("Software\\Source"));

    ASSERT_EQ(move("HKEY_CURRENT_USER\\Software\\Source", "HKEY_LOCAL_MACHINE\\Software\\Moved", 0), 1);
    // Tree equality compares every value's type and hex data. The direct byte comparison below
    // checks the large value once more without the hex detour.
    EXPECT_EQ(treeOf(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Moved")), before);
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, QStringLiteral("Software\\Source")));
    RegistryKey moved;
    RegistryValue value;
    ASSERT_EQ(moved.open(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Moved")), ERROR_SUCCESS);
    ASSERT_EQ(moved.queryValue(QStringLiteral("Big"), value), ERROR_SUCCESS);
    EXPECT_EQ(value.data, big);
}

TEST_F(MoveRegistryKeyTest, AMoveThatCannotWriteKeepsItsSource)
{
    // A destination below a sub-key too deep for the registry: the sub-key cannot be made there.
    QStringList deep;
    for (int i = 0; i < 512; ++i)
        deep.append(QStringLiteral("d"));
    // "HKEY_LOCAL_MACHINE\" followed by 512 nested "d" keys joined by backslashes.
    const QByteArray destination = "HKEY_LOCAL_MACHINE\\" + deep.join(QLatin1Char('\\')).toUtf8();
    EXPECT_EQ(move("HKEY_CURRENT_USER\\Software\\Source", destination.constData(), 0), 0);
    // The failed write must not be followed by deleting the source, so its sub-key is still there.
    EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, QStringLiteral("Software\\Source\\Sub")));
}

// Named events: the setup's own event seen from another process.
class SetupEventTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runtime.isValid());
        saved = qgetenv("XDG_RUNTIME_DIR");
        // The library, and the holder process (which inherits this environment through QProcess),
        // are pointed at a fresh folder for each test.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        ASSERT_NE(fns.isLockActive, nullptr) << dlerror();
    }
    // Puts back the value saved in SetUp so later tests see the original setting.
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", saved); }

    QTemporaryDir runtime;
    QByteArray saved;
    ExtraFns fns;
};

TEST_F(SetupEventTest, AnEventHeldByAnotherProcessIsActiveUntilItEnds)
{
    // Before the holder runs, nothing holds the event.
    EXPECT_EQ(fns.isLockActive("VYKSetupRunning"), 0);
    QProcess holder;
    // The holder gets the library's path as its argument and prints "held" once it holds the
    // event. The test waits for that line before checking.
    holder.start(QStringLiteral(SETUP_EVENT_HOLDER_PATH), {QStringLiteral(VELM_EXTRA_FNS_PATH)});
    ASSERT_TRUE(holder.waitForStarted(60000));
    ASSERT_TRUE(holder.waitForReadyRead(60000)) << holder.readAllStandardError().toStdString();
    EXPECT_EQ(holder.readLine().trimmed(), QByteArray("held"));
    EXPECT_EQ(fns.isLockActive("VYKSetupRunning"), 1);
    // Only the event the holder took is active, not another name.
    EXPECT_EQ(fns.isLockActive("VYKVelmRunning"), 0);

    // Ending the holder's input is how the test makes it finish. After it exits with 0, the event
    // must no longer be active.
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(60000));
    EXPECT_EQ(holder.exitCode(), 0);
    EXPECT_EQ(fns.isLockActive("VYKSetupRunning"), 0);
}

TEST_F(SetupEventTest, TheEventLastsOnlyWhenKept)
{
    // setInstallEvent(0) succeeds without making the event active. setInstallEvent(1) makes it
    // active, and a second call with 1 still succeeds.
    EXPECT_EQ(fns.setInstallEvent(0), 1);
    EXPECT_EQ(fns.isLockActive("VYKSetupRunning"), 0);
    EXPECT_EQ(fns.setInstallEvent(1), 1);
    EXPECT_EQ(fns.isLockActive("VYKSetupRunning"), 1);
    EXPECT_EQ(fns.setInstallEvent(1), 1); // still the one holder
    // An empty name and a null name both report 0 rather than failing.
    EXPECT_EQ(fns.isLockActive(""), 0);
    EXPECT_EQ(fns.isLockActive(nullptr), 0);
}

} // namespace
