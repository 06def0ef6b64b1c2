// The install command's registry side: the record of an installation built from its plan (files with their
// unregister flags, folders deepest first, the values the install wrote), a second install losing nothing,
// the plans that are refused, the installation's values, and the entries a purge adds.
#include "platform/registry/registry.h"
#include "setup/installation.h"
#include "testing/temp_registry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

namespace {

using setup::InstallPlan;
using setup::RecordEntry;
using setup::RecordList;

// Keeps only the first member of each entry, so tests can compare paths in order while ignoring
// the flag or hive stored beside them.
QStringList firsts(const QList<RecordEntry>& entries)
{
    QStringList texts;
    for (const RecordEntry& entry : entries)
        texts.append(entry.first);
    return texts;
}

// Each test gets a temporary registry from TempRegistryTest and a scratch folder, with a plan
// whose folder lies two levels below the scratch root's lib folder.
class InstallationTest : public TempRegistryTest {
protected:
    void SetUp() override
    {
        // Every path below is built from root, so a failed temporary folder would make them all
        // meaningless.
        ASSERT_TRUE(root.isValid());
        plan.folder = root.filePath(QStringLiteral("lib/vyk-velm/2.0"));
        // Names are relative to plan.folder; the two with a subfolder are what produce the AutoRun
        // and help entries in the Folders list.
        plan.files =
            QStringList{QStringLiteral("AutoRun/VykAutorun"),    QStringLiteral("VykFrame"),
                        QStringLiteral("VykPropBags.so"),        QStringLiteral("VykShortcutInterpreter"),
                        QStringLiteral("VykUninstall.so"),       QStringLiteral("help/index.html"),
                        QStringLiteral("libvyk_platform_com.so")};
        // Only this library is listed here, yet the expected record flags three files with "1", so
        // the flags are not this list copied.
        plan.componentLibraries = QStringList{QStringLiteral("VykPropBags.so")};
        // This is the parent of plan.folder, so the record's folder list should end one level
        // above the version folder.
        plan.outermostMadeFolder = root.filePath(QStringLiteral("lib/vyk-velm"));
    }
    // Builds the absolute path the record is expected to hold for a planned file, joined with '/'.
    QString in(const char* file) const { return plan.folder + QLatin1Char('/') + QLatin1String(file); }

    QTemporaryDir root;
    InstallPlan plan;
};

TEST_F(InstallationTest, TheRecordListsEveryFileWithItsFlagAndTheFoldersDeepestFirst)
{
    const setup::InstallRecord record =
        setup::buildInstallRecord(plan, /*productsWritten=*/true, std::nullopt);
    EXPECT_EQ(record.installationFolder, plan.folder);
    EXPECT_EQ(record.entries(RecordList::Products),
              (QList<RecordEntry>{{QStringLiteral("VYK Velm"), QStringLiteral("2.0")}}));
    // Files keep the plan's order, each paired with its unregister flag as text.
    const QList<RecordEntry> files{{in("AutoRun/VykAutorun"), QStringLiteral("0")},
                                   {in("VykFrame"), QStringLiteral("1")},
                                   {in("VykPropBags.so"), QStringLiteral("1")},
                                   {in("VykShortcutInterpreter"), QStringLiteral("1")},
                                   {in("VykUninstall.so"), QStringLiteral("0")},
                                   {in("help/index.html"), QStringLiteral("0")},
                                   {in("libvyk_platform_com.so"), QStringLiteral("0")}};
    EXPECT_EQ(record.entries(RecordList::Files), files);
    // Deepest first: the two subfolders, then the installation folder, then the outermost folder
    // the install made.
    EXPECT_EQ(firsts(record.entries(RecordList::Folders)),
              (QStringList{in("AutoRun"), in("help"), plan.folder, plan.outermostMadeFolder}));
    // The second member of a registry entry names the hive it lives in.
    const QString machine = QStringLiteral("HKEY_LOCAL_MACHINE");
    EXPECT_EQ(record.entries(RecordList::RegistryValues),
              (QList<RecordEntry>{
                  {QStringLiteral("Software\\VYK\\VYK Velm\\2.0\\LastInstallationDirectory"), machine},
                  {QStringLiteral("Software\\VYK\\VYK Velm\\2.0\\Products"), machine}}));
    EXPECT_EQ(record.entries(RecordList::RegistryKeys),
              (QList<RecordEntry>{{QStringLiteral("Software\\VYK\\VYKShortcuts"), machine}}));
    EXPECT_TRUE(record.entries(RecordList::Components).isEmpty());

    // Settings the install did not write are not its to remove.
    const setup::InstallRecord without = setup::buildInstallRecord(plan, false, std::nullopt);
    // With productsWritten false, one of the two values is left out; the test checks only the
    // count.
    EXPECT_EQ(without.entries(RecordList::RegistryValues).size(), 1);
}

TEST_F(InstallationTest, ASecondInstallKeepsWhatTheFirstPutThere)
{
    setup::InstallRecord first = setup::buildInstallRecord(plan, true, std::nullopt);
    // These three cover the cases a rebuilt record must handle: a file still on disk, a file now
    // gone, and a path outside the installation folder.
    first.add(RecordList::Files, in("Dropped.so"), QStringLiteral("1"));  // still there
    first.add(RecordList::Files, in("Vanished.so"), QStringLiteral("1")); // deleted by hand
    first.add(RecordList::Files, QStringLiteral("/elsewhere/demo.wav"), QStringLiteral("0")); // a purge's
    // Only Dropped.so is created, so Vanished.so stays missing on disk.
    ASSERT_TRUE(QDir().mkpath(plan.folder));
    QFile dropped(in("Dropped.so"));
    ASSERT_TRUE(dropped.open(QIODevice::WriteOnly));
    dropped.close();

    InstallPlan again = plan;
    again.outermostMadeFolder.clear(); // everything exists now
    // productsWritten is false here, yet the expected registry values and folders below match the
    // first record's, so they come from the earlier record.
    const setup::InstallRecord second = setup::buildInstallRecord(again, false, first);
    const QStringList files = firsts(second.entries(RecordList::Files));
    // The seven planned files plus Dropped.so; Vanished.so and the outside path are left out.
    EXPECT_EQ(files.size(), plan.files.size() + 1);
    EXPECT_TRUE(files.contains(in("Dropped.so")));
    EXPECT_FALSE(files.contains(in("Vanished.so")));
    EXPECT_FALSE(files.contains(QStringLiteral("/elsewhere/demo.wav")));
    EXPECT_EQ(second.entries(RecordList::Folders), first.entries(RecordList::Folders));
    EXPECT_EQ(second.entries(RecordList::RegistryValues), first.entries(RecordList::RegistryValues));
}

TEST_F(InstallationTest, PlansThatCannotBeRecordedAreRefused)
{
    EXPECT_EQ(setup::planProblem(plan), std::nullopt);
    // Each case names the fault it brings in, so a failure message shows which plan was wrongly
    // accepted.
    const struct {
        const char* what;
        std::function<void(InstallPlan&)> change;
    } cases[] = {
        {"relative folder", [](InstallPlan& p) { p.folder = QStringLiteral("lib/vyk"); }},
        {"folder not in normal form", [](InstallPlan& p) { p.folder += QStringLiteral("/"); }},
        {"no files", [](InstallPlan& p) { p.files.clear(); }},
        {"file outside", [](InstallPlan& p) { p.files.append(QStringLiteral("../escape")); }},
        {"absolute file", [](InstallPlan& p) { p.files.append(QStringLiteral("/etc/passwd")); }},
        {"file not in normal form", [](InstallPlan& p) { p.files.append(QStringLiteral("help/../x")); }},
        {"path too long", [](InstallPlan& p) { p.files.append(QString(260, QLatin1Char('n'))); }},
    };
    for (const auto& c : cases) {
        // Each case changes its own copy, so every plan carries exactly one fault.
        InstallPlan changed = plan;
        c.change(changed);
        EXPECT_NE(setup::planProblem(changed), std::nullopt) << c.what;
    }

    // Another folder holds the recorded installation.
    setup::InstallRecord elsewhere = setup::buildInstallRecord(plan, false, std::nullopt);
    // Moves the recorded folder away from the plan's, so the plan now conflicts with the stored
    // installation.
    elsewhere.installationFolder = QStringLiteral("/opt/vyk");
    ASSERT_EQ(setup::writeInstallRecord(setup::kSuiteVersion, elsewhere), ERROR_SUCCESS);
    const std::optional<QString> problem = setup::planProblem(plan);
    ASSERT_NE(problem, std::nullopt);
    // The refusal names the folder the record holds.
    EXPECT_TRUE(problem->contains(QStringLiteral("installed in /opt/vyk"))) << problem->toStdString();
}

TEST_F(InstallationTest, TheInstallationsValuesKeepAProductAlreadyThere)
{
    bool written = false;
    // written reports whether the Products value was set by this call.
    ASSERT_EQ(setup::writeInstallationValues(plan.folder, &written), ERROR_SUCCESS);
    EXPECT_TRUE(written);
    platform::RegistryKey key;
    ASSERT_EQ(key.open(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\VYK\\VYK Velm\\2.0")), ERROR_SUCCESS);
    EXPECT_EQ(key.stringValue(QStringLiteral("LastInstallationDirectory")), plan.folder);
    EXPECT_EQ(key.dwordValue(QStringLiteral("Products")), 1u);

    // Acts as if Products had been set to 0 by something else; the next call must leave that value
    // alone and report that it wrote nothing.
    ASSERT_EQ(key.setValue(QStringLiteral("Products"), platform::RegistryValue::fromDword(0)), ERROR_SUCCESS);
    ASSERT_EQ(setup::writeInstallationValues(plan.folder, &written), ERROR_SUCCESS);
    EXPECT_FALSE(written);
    EXPECT_EQ(key.dwordValue(QStringLiteral("Products")), 0u);
}

TEST_F(InstallationTest, APurgeAddsTheSettingsAndTheDemoStore)
{
    // The store sits under data/vyk-velm in the scratch root, with one dated subfolder and a file
    // whose name contains a space.
    const QString store = root.filePath(QStringLiteral("data/vyk-velm/demo-store"));
    ASSERT_TRUE(QDir().mkpath(store + QStringLiteral("/20261102")));
    QFile file(store + QStringLiteral("/20261102/North Gate_x.wav"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    setup::InstallRecord record = setup::buildInstallRecord(plan, true, std::nullopt);
    // nullopt means the purge entries were added.
    ASSERT_EQ(setup::addPurgeEntries(record, store), std::nullopt);
    // The version key is listed once, with both hives named in its second member, separated by a
    // comma.
    EXPECT_TRUE(record.entries(RecordList::RegistryKeys)
                    .contains(RecordEntry{QStringLiteral("Software\\VYK\\VYK Velm\\2.0"),
                                          QStringLiteral("HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER")}));
    EXPECT_TRUE(
        record.entries(RecordList::Files).contains(RecordEntry{file.fileName(), QStringLiteral("0")}));
    const QStringList folders = firsts(record.entries(RecordList::Folders));
    // Folders stay deepest first, and the walk up from the store stops at data/vyk-velm; data
    // itself is never listed.
    EXPECT_LT(folders.indexOf(store + QStringLiteral("/20261102")), folders.indexOf(store));
    EXPECT_LT(folders.indexOf(store), folders.indexOf(root.filePath(QStringLiteral("data/vyk-velm"))));
    EXPECT_FALSE(folders.contains(root.filePath(QStringLiteral("data"))));

    // A store path the record cannot hold: nothing is added.
    const QString deep = store + QLatin1Char('/') + QString(250, QLatin1Char('d'));
    ASSERT_TRUE(QDir().mkpath(deep));
    setup::InstallRecord unchanged = setup::buildInstallRecord(plan, true, std::nullopt);
    const setup::InstallRecord before = unchanged;
    EXPECT_NE(setup::addPurgeEntries(unchanged, store), std::nullopt);
    // Comparing against the copy shows that a failed call leaves every list as it was, with no
    // partial entries.
    EXPECT_EQ(unchanged.lists, before.lists);
}

} // namespace
