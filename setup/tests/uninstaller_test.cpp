// The uninstaller's work: versions of command lines, the refusals in their order, the products listed, and
// the removal steps over a real record: shared-file counts, registry roots, unregistration, components,
// older uninstallers, the next start's script, and the progress in its order.
#include "platform/kernel/named_event.h"
#include "setup/tests/uninstaller_fixture.h"
#include "setup/uninstaller/uninstall_strings.h"

#include <QFileInfo>

namespace setup::test {
namespace {

TEST(UninstallVersion, TheTextAfterTheFirstDashIsTakenOnlyAsDigitsAndDots)
{
    // Expected results: an empty command line gives "2.0", and any text before the first dash is
    // ignored. A lone dash, a path, a second dash, an empty part between dots, a trailing slash or
    // a double dash each give no version.
    const std::pair<const char*, std::optional<QString>> cases[] = {
        {"", QStringLiteral("2.0")},
        {"-1.3", QStringLiteral("1.3")},
        {"-2.0.1", QStringLiteral("2.0.1")},
        {"x -1.3", QStringLiteral("1.3")},
        {"-", std::nullopt},
        {"-../x", std::nullopt},
        {"-1.3 -2.0", std::nullopt},
        {"-1..3", std::nullopt},
        {"-1.3/", std::nullopt},
        {"--1.3", std::nullopt},
    };
    for (const auto& [commandLine, version] : cases)
        EXPECT_EQ(versionOfCommandLine(QString::fromLatin1(commandLine)), version) << commandLine;
    // The version becomes part of the script's file name, "VYK Uninstall <version>.sh".
    EXPECT_TRUE(NextStartScript(QStringLiteral("/s"), QStringLiteral("/a"), QStringLiteral("1.3"))
                    .scriptPath()
                    .endsWith(QStringLiteral("/VYK Uninstall 1.3.sh")));
}

TEST_F(UninstallerTest, RefusalsComeInTheirOrderOneEventAtATimeThenTheWriteTest)
{
    // With no event held, there is no refusal.
    EXPECT_EQ(Uninstaller::refusal(), std::nullopt);
    // Running the write test leaves neither its test key nor any key it created.
    EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\VYK\\VYK Velm\\UninstallTesting")));
    // The write test leaves no key of its own making behind: nothing was installed here.
    EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\VYK")));
    // Events listed in the order they are checked, each with the reason expected when it is the
    // first one still held.
    const std::pair<const char*, int> events[] = {
        {"VYKVelmRunning", IDS_VELM_RUNNING},
        {"VykMonitor", IDS_MONITOR_RUNNING},
        {"VYKMarrowbyRun", IDS_MARROWBY_RUNNING},
    };
    // Every later event held too: the first one still running is named.
    std::vector<std::unique_ptr<platform::NamedEvent>> held;
    for (const auto& [name, reason] : events) {
        auto event = platform::NamedEvent::create(name, true, false);
        ASSERT_TRUE(event) << name;
        held.push_back(std::move(event));
    }
    // Each round expects the reason of the first event still held, then releases that event.
    // Velm's reason comes first, then Monitor's once Velm is gone, and so on.
    for (const auto& [name, reason] : events) {
        EXPECT_EQ(Uninstaller::refusal(), uninstallString(reason)) << name;
        held.erase(held.begin());
    }
    EXPECT_EQ(Uninstaller::refusal(), std::nullopt);

    // A machine hive that cannot be written (its file is a folder) fails the write test.
    platform::Registry::dropCachedHives();
    QFile::remove(registry.filePath(QStringLiteral("machine.hive")));
    ASSERT_TRUE(QDir().mkpath(registry.filePath(QStringLiteral("machine.hive"))));
    platform::Registry::dropCachedHives();
    EXPECT_EQ(Uninstaller::refusal(), uninstallString(IDS_NO_REGISTRY_ACCESS));
}

TEST_F(UninstallerTest, OlderProductsAreAddedFromTheRegistry)
{
    // Each case gives the products in the record, an optional "Products" number under Velm 1.3,
    // whether the Marrowby and Monitor 1.3 keys exist, and the list expected.
    struct Case {
        QStringList libraryProducts;
        std::optional<DWORD> olderProducts;
        bool marrowby;
        bool monitor;
        QStringList listed;
    };
    const QString velm = QStringLiteral("VYK Velm");
    const QString kerrowan = QStringLiteral("VYK Kerrowan");
    const QString ostrel = QStringLiteral("VYK Ostrel");
    // The numbers 3 and 1 on their own list Kerrowan and Ostrel. A record product already named in
    // any case, "vyk ostrel 1.2", is the only entry. Monitor, in both the record and the registry,
    // appears once.
    const Case cases[] = {
        {{}, 3, false, false, {kerrowan}},
        {{}, 1, false, false, {ostrel}},
        {{velm}, 7, false, false, {velm, QStringLiteral("VYK Sollamer"), kerrowan}},
        {{QStringLiteral("vyk ostrel 1.2")}, 3, false, false, {QStringLiteral("vyk ostrel 1.2")}},
        {{}, std::nullopt, true, true, {QStringLiteral("VYK Marrowby"), QStringLiteral("VYK Monitor")}},
        {{QStringLiteral("VYK Monitor")}, 0, false, true, {QStringLiteral("VYK Monitor")}},
        {{}, std::nullopt, false, false, {}},
    };
    for (const Case& c : cases) {
        // Wiping "Software" and resetting the record clears the previous case's keys, and also the
        // fixture's Velm product and installation folder.
        platform::RegistryKey(HKEY_LOCAL_MACHINE).deleteTree(QStringLiteral("Software"));
        record = InstallRecord();
        for (const QString& product : c.libraryProducts)
            record.add(RecordList::Products, product, QStringLiteral("2.0"));
        writeRecord();
        if (c.olderProducts)
            createdKey(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\VYK\\VYK Velm\\1.3"))
                .setValue(QStringLiteral("Products"), platform::RegistryValue::fromDword(*c.olderProducts));
        if (c.marrowby)
            createdKey(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\VYK\\VYK Marrowby\\1.3"))
                .setValue(QStringLiteral("LastInstallationDirectory"),
                          platform::RegistryValue::fromString(path("marrowby")));
        if (c.monitor) createdKey(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\VYK\\VYK Monitor\\1.3"));
        // products() only reads, but the Uninstaller cannot be built without a script.
        NextStartScript unused(path("state"), path("autostart"), QStringLiteral("2.0"));
        Uninstaller uninstaller(library, processes, files, unused, QStringLiteral("2.0"), {});
        EXPECT_EQ(uninstaller.products(), c.listed) << c.libraryProducts.join(u',').toStdString();
    }
}

TEST_F(UninstallerTest, TheStepsRunInOrderWithTheirProgressAndTheRecordGoesLast)
{
    const QString file = makeFile(QStringLiteral("suite/help/page.html"));
    record.add(RecordList::Files, file, QStringLiteral("0"));
    // Folders are listed child first, and removeEmptyFolder removes only empty folders, so
    // "suite/help" must go before "suite".
    record.add(RecordList::Folders, path("suite/help"));
    record.add(RecordList::Folders, path("suite"));
    removeAll();
    // The progress values come in this exact order and end at 100 even though several steps have
    // nothing to do.
    EXPECT_EQ(progress, (std::vector<int>{10, 20, 30, 50, 70, 80, 90, 100}));
    EXPECT_FALSE(QFileInfo::exists(path("suite")));
    EXPECT_FALSE(readInstallRecord(QStringLiteral("2.0")));
    EXPECT_TRUE(processes.runs.empty());
    // Nothing was left for the next start, so neither the script nor the autostart folder is
    // created.
    EXPECT_FALSE(QFileInfo::exists(script->scriptPath()));
    EXPECT_FALSE(QFileInfo::exists(path("autostart")));
}

TEST_F(UninstallerTest, ASharedFileIsCountedDownAndRemovedOnlyAtItsLastUse)
{
    const QString counts = QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs");
    struct Case {
        const char* name;
        std::optional<DWORD> count;
        std::optional<DWORD> countAfter;
        bool stays;
    };
    // A count of 3 drops to 2 and the file stays. A count of 1, a count of 0 or no count at all
    // each remove both the value and the file.
    const Case cases[] = {{"three.so", 3, 2, true},
                          {"one.so", 1, std::nullopt, false},
                          {"zero.so", 0, std::nullopt, false},
                          {"none.so", std::nullopt, std::nullopt, false}};
    platform::RegistryKey shared = createdKey(HKEY_LOCAL_MACHINE, counts);
    for (const Case& c : cases) {
        const QString file = makeFile(QString::fromLatin1(c.name));
        record.add(RecordList::Files, file, QStringLiteral("1"));
        // Each count is stored under the file's full path as the value name.
        if (c.count) shared.setValue(file, platform::RegistryValue::fromDword(*c.count));
    }
    removeAll();
    platform::RegistryKey after;
    ASSERT_EQ(after.open(HKEY_LOCAL_MACHINE, counts), ERROR_SUCCESS);
    for (const Case& c : cases) {
        const QString file = path(QString::fromLatin1(c.name));
        EXPECT_EQ(QFileInfo::exists(file), c.stays) << c.name;
        EXPECT_EQ(after.dwordValue(file), c.countAfter) << c.name;
        // A removed file is unregistered exactly once through the registrar in the installation
        // folder; a file that stays is not unregistered at all.
        const bool unregistered = std::count(processes.runs.begin(), processes.runs.end(),
                                             ProgramRun{path("suite/regsvr"), {"-u", "-s", file}}) == 1;
        EXPECT_EQ(unregistered, !c.stays) << c.name;
    }
}

TEST_F(UninstallerTest, KeysGoUnderEachListedRootAndValuesOnlyUnderTheTwoHives)
{
    const QString key = QStringLiteral("Software\\VYK\\Gone");
    // The same key is created under both machine and user, so the listed roots must each be
    // handled.
    for (DWORD root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER})
        createdKey(root, key + QStringLiteral("\\Below"));
    createdKey(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Classes\\VYK.Kept"))
        .setValue(QStringLiteral("Value"), platform::RegistryValue::fromDword(1));
    createdKey(HKEY_CURRENT_USER, QStringLiteral("Software\\VYK\\Values"))
        .setValue(QStringLiteral("Gone"), platform::RegistryValue::fromDword(1));
    record.add(RecordList::RegistryKeys, key, QStringLiteral("HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER"));
    record.add(RecordList::RegistryKeys, QStringLiteral("Software\\VYK\\Elsewhere"),
               QStringLiteral("HKEY_USERS,HKEY_CURRENT_CONFIG, HKEY_NOWHERE"));
    record.add(RecordList::RegistryValues, QStringLiteral("VYK.Kept\\Value"),
               QStringLiteral("HKEY_CLASSES_ROOT"));
    record.add(RecordList::RegistryValues, QStringLiteral("Software\\VYK\\Values\\Gone"),
               QStringLiteral("HKEY_CURRENT_USER"));
    removeAll();
    EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, key));
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, key));
    platform::RegistryKey kept;
    // The value listed under HKEY_CLASSES_ROOT lives in machine "Software\\Classes" and is kept.
    ASSERT_EQ(kept.open(HKEY_CLASSES_ROOT, QStringLiteral("VYK.Kept")), ERROR_SUCCESS);
    EXPECT_EQ(kept.dwordValue(QStringLiteral("Value")), 1u);
    platform::RegistryKey values;
    ASSERT_EQ(values.open(HKEY_CURRENT_USER, QStringLiteral("Software\\VYK\\Values")), ERROR_SUCCESS);
    // The listed user value is deleted, while its key stays.
    EXPECT_EQ(values.dwordValue(QStringLiteral("Gone")), std::nullopt);
    EXPECT_EQ(progress.back(), 100);
}

TEST_F(UninstallerTest, LibrariesGoToTheRegistrarAndEveryOtherFileUnregistersItself)
{
    const QString library = makeFile(QStringLiteral("suite/VykPart.so"));
    const QString upperLibrary = makeFile(QStringLiteral("suite/OLD.SO"));
    const QString program = makeFile(QStringLiteral("suite/FOO.EXE"));
    const QString frame = makeFile(QStringLiteral("suite/VykFrame"));
    const QString data = makeFile(QStringLiteral("suite/data.txt"));
    for (const QString& file : {library, upperLibrary, program, frame})
        record.add(RecordList::Files, file, QStringLiteral("1"));
    record.add(RecordList::Files, data, QStringLiteral("0"));
    // A missing file flagged "1" runs nothing, since it is absent from the expected runs.
    record.add(RecordList::Files, path("suite/missing.so"), QStringLiteral("1"));
    const QString registrar = path("suite/regsvr");
    // A nonzero exit code from the frame counts as a failed unregistration.
    processes.exitCodes[frame] = 3;
    removeAll();
    const QStringList unregisterSelf{QStringLiteral("-UnregServer")};
    // Runs follow record order. A name ending in ".so", in any case, goes to the registrar with
    // "-u -s"; every other flagged file runs itself with "-UnregServer"; the "0" data file runs
    // nothing.
    EXPECT_EQ(processes.runs, (std::vector<ProgramRun>{{registrar, {"-u", "-s", library}},
                                                       {registrar, {"-u", "-s", upperLibrary}},
                                                       {program, unregisterSelf},
                                                       {frame, unregisterSelf}}));
    for (const QString& file : {library, upperLibrary, program, data})
        EXPECT_FALSE(QFileInfo::exists(file)) << file.toStdString();
    // The unregistration that failed is left to the next start with the file's removal.
    EXPECT_TRUE(QFileInfo::exists(frame));
    // In the script, the failed unregistration comes just before the file's removal.
    EXPECT_TRUE(scriptText().contains(QStringLiteral("\n'%1' '-UnregServer'\nrm -f -- '%1'\n").arg(frame)))
        << scriptText().toStdString();
}

TEST_F(UninstallerTest, FilesThatCannotBeRemovedGoToOneScriptWithItsTrailerAndOneAutostartEntry)
{
    const QString first = makeFile(QStringLiteral("suite/in use.so"));
    const QString second = makeFile(QStringLiteral("suite/it's busy"));
    const QString third = makeFile(QStringLiteral("suite/removable"));
    for (const QString& file : {first, second, third})
        record.add(RecordList::Files, file, QStringLiteral("0"));
    // The first two refuse removal; the third is removed now and never reaches the script.
    files.undeletable = {first, second};
    removeAll();
    const QString scriptPath = path("state/VYK Uninstall 2.0.sh");
    const QString entry = path("autostart/VYK Uninstall 2.0 File 0.desktop");
    ASSERT_EQ(script->scriptPath(), scriptPath);
    // Each path is single-quoted, with an apostrophe written as '\''. After the files, the trailer
    // clears the screen, prints its notice, then removes the autostart entry and finally the
    // script itself.
    EXPECT_EQ(scriptText(), QStringLiteral("#!/bin/sh\n"
                                           "rm -f -- '%1'\n"
                                           "rm -f -- '%2'\n"
                                           "clear 2>/dev/null\n"
                                           "echo 'VYK Uninstall : please press Alt+F4 to close this window'\n"
                                           "rm -f -- '%3'\n"
                                           "rm -f -- '%4'\n")
                                .arg(first, path("suite/it'\\''s busy"), entry, scriptPath));
    // One autostart entry, "File 0", serves however many files the script holds.
    EXPECT_EQ(QDir(path("autostart")).entryList(QDir::Files), QStringList{QFileInfo(entry).fileName()});
    EXPECT_FALSE(QFileInfo::exists(third));
}

TEST_F(UninstallerTest, OnlyTheMarrowbyComponentIsHandledThroughItsInstallerLibrary)
{
    const QString refused = makeFile(QStringLiteral("common/refused.ocx"));
    const QString accepted = makeFile(QStringLiteral("common/accepted.ocx"));
    const QString other = makeFile(QStringLiteral("common/other.ocx"));
    // Two components share the name "Marrowby VBA" and one has a different name; only the shared
    // name is handled.
    record.add(RecordList::Components, QStringLiteral("Marrowby VBA"), refused);
    record.add(RecordList::Components, QStringLiteral("Marrowby VBA"), accepted);
    record.add(RecordList::Components, QStringLiteral("Other"), other);

    // No installer library: each is skipped, and the steps after go on.
    const QString folder = makeFile(QStringLiteral("last/file"));
    // Lets the later steps be seen; the record's removal shows that they ran.
    record.add(RecordList::Files, folder, QStringLiteral("0"));
    removeAll();
    for (const QString& file : {refused, accepted, other})
        EXPECT_TRUE(QFileInfo::exists(file)) << file.toStdString();
    EXPECT_FALSE(readInstallRecord(QStringLiteral("2.0")));

    // With the library where the program files folder says: the refused one stays, the next one goes.
    const QString programFiles = path("programs");
    // The installer is looked for under the program files folder read from the registry.
    const QString installer =
        programFiles + QStringLiteral("/Common Files/Microsoft Shared/VBA/VBA6/vbai60.so");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(installer).path()));
    // The copied library is built from test_vba_installer.cpp. Its Init returns 1 for a file whose
    // name holds "refused", and 0 for any other.
    ASSERT_TRUE(QFile::copy(QStringLiteral(TEST_VBA_INSTALLER_PATH), installer));
    createdKey(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion"))
        .setValue(QStringLiteral("ProgramFilesDir"), platform::RegistryValue::fromString(programFiles));
    // The first removeAll deleted the record, so removeAll writes it again here.
    removeAll();
    // The refused component stays, the accepted one after it is removed, and the one with another
    // name is never touched.
    EXPECT_TRUE(QFileInfo::exists(refused));
    EXPECT_FALSE(QFileInfo::exists(accepted));
    EXPECT_TRUE(QFileInfo::exists(other));
}

TEST_F(UninstallerTest, OlderUninstallersRunFromTheirFolderWhenTheirFilesAreThere)
{
    olderFolder = path("older");
    const QString older = makeFile(QStringLiteral("older/VykUninstall12.exe"));
    // The Marrowby 1.3 key below points at this log's folder.
    const QString log = makeFile(QStringLiteral("marrowby/VYKLogs13.isu"));
    createdKey(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\VYK\\VYK Marrowby\\1.3"))
        .setValue(QStringLiteral("LastInstallationDirectory"),
                  platform::RegistryValue::fromString(path("marrowby")));
    writeRecord();
    NextStartScript unused(path("state"), path("autostart"), QStringLiteral("2.0"));
    Uninstaller uninstaller(library, processes, files, unused, QStringLiteral("2.0"),
                            {path("suite"), olderFolder});
    ASSERT_TRUE(uninstaller.products().contains(QStringLiteral("VYK Marrowby")));
    uninstaller.removeAll([](int) {});
    // The older uninstaller runs with no arguments. IsUninst.exe runs from the older folder with
    // "-f" joined to the log path, with no space between them.
    EXPECT_EQ(processes.runs, (std::vector<ProgramRun>{
                                  {older, {}}, {path("older/IsUninst.exe"), {QStringLiteral("-f") + log}}}));

    // Without the old notes product's log only the older uninstaller runs.
    processes.runs.clear();
    // With the log gone, IsUninst.exe is no longer run, while the older uninstaller still is.
    QFile::remove(log);
    writeRecord();
    Uninstaller again(library, processes, files, unused, QStringLiteral("2.0"), {path("suite"), olderFolder});
    // As in the first round, products() is called before removeAll.
    again.products();
    again.removeAll([](int) {});
    EXPECT_EQ(processes.runs, (std::vector<ProgramRun>{{older, {}}}));
}

} // namespace
} // namespace setup::test
