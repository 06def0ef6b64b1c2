// The shortcut interpreter's logic with a fake system (objects, bags, programs) and a registry of its own:
// the argument and its path, the sections and the objects they name (only allowed ones), the fallback to
// the local server program and the settings store's repair, and the file type's registration.
#include "launchers/shortcut_interpreter.h"
#include "platform/registry/registry.h"
#include "testing/memory_bag.h"
#include "testing/temp_registry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Runs CShortcutInterpreter's Run, RegisterFileType and UnregisterFileType against
// FakeShortcutSystem and the registry fixture it derives from. The fake records every object
// creation, bag, program start or run and message box, and lets a test set failures, failing keys
// and the current folder. Each test writes a shortcut file into a temporary folder, runs a fresh
// interpreter and compares what was recorded. Every load goes to the one RecordingLoader the fake
// owns, so its section list grows across runs unless a test clears it. shownFor drains the
// recorded boxes, so each check sees only boxes from runs since the previous check.
const CLSID kFrameClsid = makeGuid("{6A1F5E10-93C2-4B7D-8E01-2F4C5D6E7A81}");
// Registered in SetUp under Other.Program with its own server; a section naming it must never lead
// to the object being created.
const CLSID kForeignClsid = makeGuid("{6A1F5E11-93C2-4B7D-8E01-2F4C5D6E7A81}");
// The space in the folder is why SetUp stores this path quoted in LocalServer32, while the
// expected start uses it unquoted.
const QString kServerProgram = QStringLiteral("/opt/vyk velm/VykFrame");
// Given to every interpreter as its own path: its folder is where the registrar is expected and
// what registration writes to the installation key, and it appears in the DefaultIcon and command
// entries.
const QString kInterpreter = QStringLiteral("/opt/vyk velm/VykShortcutInterpreter");

// An object that loads from bags, remembering each bag's file and section.
class RecordingLoader final : public platform::ComObject<RecordingLoader, IPersistPropertyBag> {
public:
    // Comma operator: writes the frame's class into clsid, then returns S_OK.
    HRESULT GetClassID(CLSID* clsid) override { return *clsid = kFrameClsid, S_OK; }
    HRESULT InitNew() override { return S_OK; }
    HRESULT Load(IPropertyBag* bag, IErrorLog*) override
    {
        ComPtr<IVYKBag> sections;
        QString section;
        // A bag that does not answer IVYKBag leaves section empty, so an empty string is recorded
        // for it.
        if (SUCCEEDED(bag->QueryInterface(IVYKBag::iid, sections.putVoid()))) sections->get_Section(&section);
        loads.append(section);
        // Setting loadResult to a failure lets a test check that the interpreter then starts no
        // server and shows no box of its own.
        return loadResult;
    }
    HRESULT Save(IPropertyBag*, BOOL, BOOL) override { return E_NOTIMPL; }

    QStringList loads;
    HRESULT loadResult = S_OK;
};

struct ProgramRun {
    QString program;
    QStringList arguments;
    // Defaulted equality lets the tests compare whole vectors of runs at once.
    friend bool operator==(const ProgramRun&, const ProgramRun&) = default;
};

class FakeShortcutSystem final : public ShortcutSystem {
public:
    // Made once: createLoader hands out this same object on every call, so its loads accumulate
    // across runs.
    FakeShortcutSystem() { RecordingLoader::create(loader); }

    bool initializeCom() override { return comReady; }
    void uninitializeCom() override {}
    HRESULT createLoader(REFCLSID clsid, ComPtr<IPersistPropertyBag>& out) override
    {
        // Recorded before the failure check, so created counts attempts, failed ones included.
        created.push_back(clsid);
        // On failure out is left untouched.
        if (FAILED(loaderResult)) return loaderResult;
        out = ComPtr<IPersistPropertyBag>(loader.get());
        return S_OK;
    }
    HRESULT createFileBag(const QString& file, const QString& section, ComPtr<IPropertyBag>& bag) override
    {
        bagFiles.append(file);
        // bagFailures counts down: 1 fails only the first call, 2 fails the first two, such as the
        // tries before and after a repair.
        if (bagFailures > 0) {
            --bagFailures;
            return REGDB_E_CLASSNOTREG;
        }
        ComPtr<MemoryBag> made;
        MemoryBag::create(made);
        made->section = section;
        bag = ComPtr<IPropertyBag>(made.get());
        return S_OK;
    }
    bool startProgram(const QString& program, const QStringList& arguments) override
    {
        started.push_back({program, arguments});
        return true;
    }
    int runProgram(const QString& program, const QStringList& arguments) override
    {
        ran.push_back({program, arguments});
        return 0;
    }
    LONG writeDefaultValue(DWORD root, const QString& key, const QString& value) override
    {
        // Keys listed in failingKeys fail as access denied; every other write goes through
        // ShortcutSystem's own writer.
        if (failingKeys.contains(key)) return ERROR_ACCESS_DENIED;
        return ShortcutSystem::writeDefaultValue(root, key, value);
    }
    // An empty folder makes relative arguments end with SHORTCUT_NO_CURRENT_FOLDER, as the first
    // test checks.
    QString currentFolder() override { return folder; }
    void showFailure(const QString& text, HRESULT code) override { shown.push_back({code, text}); }

    bool comReady = true;
    HRESULT loaderResult = S_OK;
    int bagFailures = 0;
    ComPtr<RecordingLoader> loader;
    std::vector<CLSID> created;
    QStringList bagFiles;
    std::vector<ProgramRun> started;
    std::vector<ProgramRun> ran;
    QStringList failingKeys;
    QString folder;
    std::vector<std::pair<HRESULT, QString>> shown; // the boxes: code and text
};

// A failed ASSERT here only returns from this helper; the calling test goes on with the failure
// recorded.
void writeDefault(DWORD root, const QString& key, const QString& value)
{
    platform::RegistryKey handle;
    ASSERT_EQ(handle.create(root, key), ERROR_SUCCESS);
    ASSERT_EQ(handle.setValue(QString(), platform::RegistryValue::fromString(value)), ERROR_SUCCESS);
}

// nullopt means the key could not be opened, which is how the tests tell a removed key from one
// still present.
std::optional<QString> readDefault(DWORD root, const QString& key)
{
    platform::RegistryKey handle;
    if (handle.open(root, key) != ERROR_SUCCESS) return std::nullopt;
    return handle.stringValue(QString());
}

class ShortcutInterpreterTest : public TempRegistryTest {
protected:
    void SetUp() override
    {
        // The temporary folder is the current folder and holds every shortcut file.
        ASSERT_TRUE(folder.isValid());
        system.folder = folder.path();
        // "VYK.Frame" with its local server, and a class of another program.
        writeDefault(HKEY_CLASSES_ROOT, QStringLiteral("VYK.Frame\\CLSID"), kFrameClsid.toString());
        writeDefault(HKEY_CLASSES_ROOT,
                     QStringLiteral("CLSID\\%1\\LocalServer32").arg(kFrameClsid.toString()),
                     QLatin1Char('"') + kServerProgram + QLatin1Char('"'));
        // A class that is registered and has a server, yet is not one the interpreter may load.
        writeDefault(HKEY_CLASSES_ROOT, QStringLiteral("Other.Program\\CLSID"), kForeignClsid.toString());
        writeDefault(HKEY_CLASSES_ROOT,
                     QStringLiteral("CLSID\\%1\\LocalServer32").arg(kForeignClsid.toString()),
                     QStringLiteral("/usr/bin/other"));
    }

    // A shortcut file below the test's folder; its path.
    QString shortcut(const QString& name, const QByteArray& content)
    {
        const QString path = folder.filePath(name);
        // Parent folders are made first so names such as "sub/rel.VYK" can be written.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        // The QFile closes, and so flushes, when it leaves scope at return, before the caller uses
        // the path.
        return path;
    }
    // A fresh interpreter per call, so only the fake and the registry carry state between runs.
    int open(const QString& argument) { return CShortcutInterpreter(system, kInterpreter).Run(argument); }
    // The one box shown since the last look (S_OK: none), which must name `path` on its last line.
    HRESULT shownFor(const QString& path)
    {
        // Taking the list empties it, so the next call sees only boxes from later runs.
        const auto shown = std::exchange(system.shown, {});
        if (shown.empty()) return S_OK;
        EXPECT_EQ(shown.size(), 1u);
        EXPECT_TRUE(shown.front().second.endsWith(u'\n' + path)) << shown.front().second.toStdString();
        return shown.front().first;
    }

    QTemporaryDir folder;
    FakeShortcutSystem system;
};

// A single Audio section, which the interpreter loads as the VYK.Frame object.
constexpr const char* kAudioShortcut = "[Audio]\nPath=file:///store\nLocation=North Gate\n";

} // namespace

TEST_F(ShortcutInterpreterTest, TheArgumentNamesTheShortcutAsTypedOrBelowTheCurrentFolder)
{
    // A folder with a space, so the quoted argument must be unquoted as a whole.
    shortcut(QStringLiteral("a b/day.vyk"), kAudioShortcut);
    shortcut(QStringLiteral("sub/rel.VYK"), kAudioShortcut);
    shortcut(QStringLiteral("day.vyk.bak"), kAudioShortcut);
    // Only a comment line, so the file has no section at all.
    shortcut(QStringLiteral("empty.vyk"), "; no sections\n");
    const QString root = folder.path() + QLatin1Char('/');
    struct Case {
        const char* what;
        QString argument;
        QString currentFolder;
        int exitCode;
        QString opened; // the bag's file, empty when none
        HRESULT shown;  // the box, S_OK when none
    } cases[] = {
        {"quoted with trailing blanks", QLatin1Char('"') + root + QStringLiteral("a b/day.vyk\"   "),
         folder.path(), SHORTCUT_DONE, root + QStringLiteral("a b/day.vyk"), S_OK},
        {"relative, extension in capitals", QStringLiteral("sub/rel.VYK"), folder.path(), SHORTCUT_DONE,
         root + QStringLiteral("sub/rel.VYK"), S_OK},
        {"a further extension",
         root + QStringLiteral("day.vyk.bak"),
         folder.path(),
         SHORTCUT_NOT_A_SHORTCUT,
         {},
         VYK_E_SHORTCUT_NOT_VYK_FILE},
        {"no extension at all",
         QStringLiteral("day"),
         folder.path(),
         SHORTCUT_NOT_A_SHORTCUT,
         {},
         VYK_E_SHORTCUT_NOT_VYK_FILE},
        {"missing, relative",
         QStringLiteral("missing.vyk"),
         folder.path(),
         SHORTCUT_NO_SECTIONS,
         {},
         VYK_E_SHORTCUT_FILE_NOT_FOUND},
        {"missing, absolute",
         root + QStringLiteral("missing.vyk"),
         folder.path(),
         SHORTCUT_NO_SECTIONS,
         {},
         VYK_E_SHORTCUT_FILE_NOT_FOUND},
        {"a file without sections",
         root + QStringLiteral("empty.vyk"),
         folder.path(),
         SHORTCUT_NO_SECTIONS,
         {},
         VYK_E_SHORTCUT_NOT_VYK_FILE},
        {"relative, current folder unreadable",
         QStringLiteral("sub/rel.VYK"),
         QString(),
         SHORTCUT_NO_CURRENT_FOLDER,
         {},
         VYK_E_SHORTCUT_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only bagFiles is reset per case; the shown list is drained by shownFor below.
        system.bagFiles.clear();
        system.folder = c.currentFolder;
        EXPECT_EQ(open(c.argument), c.exitCode);
        // A file that is accepted is read through exactly one bag; rejected or missing files open
        // none.
        EXPECT_EQ(system.bagFiles, c.opened.isEmpty() ? QStringList() : QStringList{c.opened});
        // The box names the argument as typed, without quotes and blanks, not the resolved path:
        // for "missing.vyk" its last line is "missing.vyk", although the file looked for is root
        // plus "missing.vyk".
        EXPECT_EQ(shownFor(c.argument.trimmed().remove(u'"')), c.shown);
    }
}

TEST_F(ShortcutInterpreterTest, EachAllowedObjectLoadsOnceFromItsSection)
{
    struct Case {
        const char* what;
        QByteArray content;
        int exitCode;
        QStringList loads; // the sections the frame was given
        size_t created;
        HRESULT shown; // the box, S_OK when none
    } cases[] = {
        {"Audio and VYK.Frame are one object",
         "[Audio]\nA=1\n[VYK.Frame]\nB=2\n",
         SHORTCUT_DONE,
         {QStringLiteral("VYK.Frame")},
         1,
         S_OK},
        {"a sub-section's name",
         "[VYK.Frame - PlayerPanel]\nA=1\n",
         SHORTCUT_DONE,
         {QStringLiteral("VYK.Frame")},
         1,
         S_OK},
        {"any case", "[vyk.frame]\nA=1\n", SHORTCUT_DONE, {QStringLiteral("vyk.frame")}, 1, S_OK},
        {"nothing before the dash ends the run",
         "[-foo]\nA=1\n[Audio]\nB=2\n",
         SHORTCUT_FAILED,
         {},
         0,
         VYK_E_SHORTCUT_NOT_VYK_FILE},
        {"sections before it are handled",
         "[Audio]\nB=2\n[-foo]\nA=1\n",
         SHORTCUT_FAILED,
         {QStringLiteral("VYK.Frame")},
         1,
         VYK_E_SHORTCUT_NOT_VYK_FILE},
        // Nothing it may load: done, and the user hears that the file is no shortcut.
        {"another program's class is never created",
         "[Other.Program]\nA=1\n",
         SHORTCUT_DONE,
         {},
         0,
         VYK_E_SHORTCUT_NOT_VYK_FILE},
        {"a name that is no class",
         "[No.Such.Class]\nA=1\n",
         SHORTCUT_DONE,
         {},
         0,
         VYK_E_SHORTCUT_NOT_VYK_FILE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both lists are reset per case, and s.vyk is rewritten with each case's content.
        system.loader->loads.clear();
        system.created.clear();
        const QString path = shortcut(QStringLiteral("s.vyk"), c.content);
        EXPECT_EQ(open(path), c.exitCode);
        // The expected sections show the name each bag is made for: Audio becomes "VYK.Frame",
        // "VYK.Frame - PlayerPanel" is cut at the dash, and "vyk.frame" keeps its case.
        EXPECT_EQ(system.loader->loads, c.loads);
        // created counts attempts, so 0 for Other.Program shows its class was never created even
        // though it is registered.
        EXPECT_EQ(system.created.size(), c.created);
        EXPECT_TRUE(system.started.empty());
        EXPECT_EQ(shownFor(path), c.shown);
    }
}

TEST_F(ShortcutInterpreterTest, TheNameListOfTheProfileCallMustNotBeCut)
{
    // Each "[Nnnn...]" line gives 100 bytes of the list (99 characters and a zero).
    QByteArray content;
    // Each name is four distinct digits and 95 letters, 99 characters; 20 lines give 2000 bytes of
    // the list.
    for (int i = 0; i < 20; ++i)
        content += "[" + QByteArray::number(1000 + i) + QByteArray(95, 'x') + "]\n";
    // 44 letters and a zero add 45 bytes; the next file's 45 letters add one more, and that run
    // ends with SHORTCUT_TOO_MANY_SECTIONS.
    EXPECT_EQ(open(shortcut(QStringLiteral("fits.vyk"), content + "[" + QByteArray(44, 'y') + "]\n")),
              SHORTCUT_DONE); // 2045 bytes
    system.shown.clear();     // none of them names an object it may load
    const QString cut = shortcut(QStringLiteral("cut.vyk"), content + "[" + QByteArray(45, 'y') + "]\n");
    EXPECT_EQ(open(cut), SHORTCUT_TOO_MANY_SECTIONS); // 2046 bytes
    EXPECT_EQ(shownFor(cut), VYK_E_SHORTCUT_NOT_VYK_FILE);
    // created is not reset in this test, so this covers both runs: no name in either file is an
    // object it may load.
    EXPECT_TRUE(system.created.empty());
}

TEST_F(ShortcutInterpreterTest, ComThatDoesNotStartEndsTheRun)
{
    // With COM not starting, the run ends before any object is asked for.
    system.comReady = false;
    const QString path = shortcut(QStringLiteral("s.vyk"), kAudioShortcut);
    EXPECT_EQ(open(path), SHORTCUT_FAILED);
    EXPECT_TRUE(system.created.empty());
    EXPECT_EQ(shownFor(path), VYK_E_SHORTCUT_NO_FRAME);
}

TEST_F(ShortcutInterpreterTest, TheLocalServerProgramStartsOnlyWhenTheObjectOrTheBagCannotBeMade)
{
    const QString path = shortcut(QStringLiteral("s.vyk"), "[Audio]\nA=1\n[VYK.Frame]\nB=2\n");
    // The server gets the shortcut's path as its only argument, without the quotes stored in
    // LocalServer32.
    const std::vector<ProgramRun> server{{kServerProgram, {path}}};
    struct Case {
        const char* what;
        HRESULT loaderResult;
        int bagFailures;
        HRESULT loadResult;
        bool serverRegistered;
        std::vector<ProgramRun> started;
        HRESULT shown; // the box, S_OK when none
    } cases[] = {
        {"the object cannot be made", CO_E_SERVER_EXEC_FAILURE, 0, S_OK, true, server, S_OK},
        {"nor its bag, also after the repair", S_OK, 2, S_OK, true, server, S_OK},
        {"the load failed: the object told the user", S_OK, 0, E_FAIL, true, {}, S_OK},
        {"no server registered", CO_E_SERVER_EXEC_FAILURE, 0, S_OK, false, {}, VYK_E_SHORTCUT_NO_FRAME},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removing the server key is not undone, so the case without a server must stay last.
        if (!c.serverRegistered)
            platform::RegistryKey(HKEY_CLASSES_ROOT)
                .deleteKey(QStringLiteral("CLSID\\%1\\LocalServer32").arg(kFrameClsid.toString()));
        system.started.clear();
        system.loaderResult = c.loaderResult;
        system.bagFailures = c.bagFailures;
        system.loader->loadResult = c.loadResult;
        // Every case exits with SHORTCUT_DONE; only the starts and the box tell them apart.
        EXPECT_EQ(open(path), SHORTCUT_DONE);
        EXPECT_EQ(system.started, c.started);
        EXPECT_EQ(shownFor(path), c.shown);
    }
    // The frame not registered at all.
    platform::RegistryKey(HKEY_CLASSES_ROOT).deleteKey(QStringLiteral("VYK.Frame\\CLSID"));
    // With the ProgID gone the frame's class cannot be found, and the user sees
    // VYK_E_SHORTCUT_NO_FRAME.
    EXPECT_EQ(open(path), SHORTCUT_DONE);
    EXPECT_EQ(shownFor(path), VYK_E_SHORTCUT_NO_FRAME);
}

TEST_F(ShortcutInterpreterTest, AMissingFileBagIsRegisteredFromTheInstallationByTheProgramsOwnRegistrar)
{
    const QString path = shortcut(QStringLiteral("s.vyk"), kAudioShortcut);
    // Without the installation's key nothing is run, and the frame is started with the path instead.
    system.bagFailures = 2;
    EXPECT_EQ(open(path), SHORTCUT_DONE);
    EXPECT_TRUE(system.ran.empty());
    EXPECT_EQ(system.started.size(), 1u);

    // The installation folder the repair builds the library's path from.
    writeDefault(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\VYK\\VYKShortcuts"),
                 QStringLiteral("/opt/inst"));
    system.started.clear();
    system.loader->loads.clear();
    // Only the first bag fails, so after the registrar has run the second succeeds.
    system.bagFailures = 1;
    EXPECT_EQ(open(path), SHORTCUT_DONE);
    // The registrar is looked for in the interpreter's own folder and run with "/s" and the
    // library in the installation folder.
    EXPECT_EQ(system.ran, (std::vector<ProgramRun>{
                              {QStringLiteral("/opt/vyk velm/regsvr"),
                               {QStringLiteral("/s"), QStringLiteral("/opt/inst/VykPropBags.so")}}}));
    // The object loads once, from the bag made after the repair, so no server is started.
    EXPECT_EQ(system.loader->loads, QStringList{QStringLiteral("VYK.Frame")});
    EXPECT_TRUE(system.started.empty());

    // A folder that is not absolute would be the current folder's: no repair.
    writeDefault(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\VYK\\VYKShortcuts"), QStringLiteral("inst"));
    system.ran.clear();
    system.bagFailures = 1;
    EXPECT_EQ(open(path), SHORTCUT_DONE);
    // A relative installation folder leads to no registrar run.
    EXPECT_TRUE(system.ran.empty());
}

TEST_F(ShortcutInterpreterTest, RegistrationWritesTheFileTypeAndUnregistrationTakesItAway)
{
    // Both spellings, differing in prefix and case, must give the same registration.
    for (const char* argument : {"/REGSERVER", "-regserver"}) {
        SCOPED_TRACE(argument);
        EXPECT_EQ(open(QString::fromLatin1(argument)), SHORTCUT_DONE);
        // DefaultIcon holds the interpreter's path unquoted with ",0"; the open command quotes
        // both the path and the file placeholder.
        const std::pair<QString, QString> entries[] = {
            {QStringLiteral(".vyk"), QStringLiteral("VYK_auto_file")},
            {QStringLiteral("VYK_auto_file"), QStringLiteral("VYK Shortcut File")},
            {QStringLiteral("VYK_auto_file\\shell"), QStringLiteral("Open")},
            {QStringLiteral("VYK_auto_file\\DefaultIcon"), kInterpreter + QStringLiteral(",0")},
            {QStringLiteral("VYK_auto_file\\shell\\Open\\command"),
             QLatin1Char('"') + kInterpreter + QStringLiteral("\" \"%1\"")},
        };
        for (const auto& [key, value] : entries)
            EXPECT_EQ(readDefault(HKEY_CLASSES_ROOT, key), value) << key.toStdString();
        // The installation key receives the interpreter's folder, not its full path.
        EXPECT_EQ(readDefault(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\VYK\\VYKShortcuts")),
                  QStringLiteral("/opt/vyk velm"));

        // Unregistration removes the keys themselves, so readDefault can no longer open them and
        // the second pass starts with none.
        EXPECT_EQ(open(QStringLiteral("/UnRegServer")), SHORTCUT_DONE);
        for (const auto& [key, value] : entries)
            EXPECT_EQ(readDefault(HKEY_CLASSES_ROOT, key), std::nullopt) << key.toStdString();
        EXPECT_EQ(readDefault(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\VYK\\VYKShortcuts")),
                  std::nullopt);
    }
}

TEST_F(ShortcutInterpreterTest, EveryRegistrationStepIsTriedAndTheLastFailingOneGivesTheCode)
{
    struct Case {
        QStringList failing;
        int exitCode;
    } cases[] = {
        {{QStringLiteral(".vyk")}, SHORTCUT_REGISTER_EXTENSION_FAILED},
        {{QStringLiteral("VYK_auto_file")}, SHORTCUT_NOT_A_SHORTCUT},
        {{QStringLiteral("VYK_auto_file\\shell")}, SHORTCUT_REGISTER_SHELL_FAILED},
        {{QStringLiteral("VYK_auto_file\\DefaultIcon")}, SHORTCUT_NO_CURRENT_FOLDER},
        {{QStringLiteral("VYK_auto_file\\shell\\Open\\command")}, SHORTCUT_NO_SECTIONS},
        {{QStringLiteral("Software\\VYK\\VYKShortcuts")}, SHORTCUT_REGISTER_FOLDER_FAILED},
        {{QStringLiteral("Software\\VYK\\VYKShortcuts"), QStringLiteral(".vyk")},
         SHORTCUT_REGISTER_FOLDER_FAILED},
        {{QStringLiteral("VYK_auto_file"), QStringLiteral("VYK_auto_file\\DefaultIcon")},
         SHORTCUT_NO_CURRENT_FOLDER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing.join(QLatin1Char(',')).toStdString());
        // Every listed key fails to write, and unregistration after each case removes what it
        // wrote.
        system.failingKeys = c.failing;
        // One failing key gives its step's code; with two, the later step's code wins: ".vyk" with
        // the folder key gives SHORTCUT_REGISTER_FOLDER_FAILED, and "VYK_auto_file" with
        // DefaultIcon gives SHORTCUT_NO_CURRENT_FOLDER.
        EXPECT_EQ(CShortcutInterpreter(system, kInterpreter).RegisterFileType(), c.exitCode);
        // The other steps were written all the same.
        EXPECT_EQ(
            readDefault(HKEY_CLASSES_ROOT, QStringLiteral("VYK_auto_file\\shell\\Open\\command")).has_value(),
            !c.failing.contains(QStringLiteral("VYK_auto_file\\shell\\Open\\command")));
        CShortcutInterpreter(system, kInterpreter).UnregisterFileType();
    }

    // Without its own path the program writes the first two entries and stops.
    system.failingKeys.clear();
    EXPECT_EQ(CShortcutInterpreter(system, QString()).RegisterFileType(), SHORTCUT_FAILED);
    EXPECT_EQ(readDefault(HKEY_CLASSES_ROOT, QStringLiteral("VYK_auto_file")),
              QStringLiteral("VYK Shortcut File"));
    // The shell entry is absent even though its value does not contain the path.
    EXPECT_EQ(readDefault(HKEY_CLASSES_ROOT, QStringLiteral("VYK_auto_file\\shell")), std::nullopt);
}
