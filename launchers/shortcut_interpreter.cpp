/*
 * Interprets the one command-line argument: a registration switch writes or deletes the file-type
 * keys, and anything else is taken as a shortcut path. For a shortcut, the INI section names are
 * read, falling back to the current folder for relative paths. Each name is turned into a ProgID
 * by LoaderName and kept only if it is in kLoaderAllowList. For each kept name a loader and a file
 * bag on that section are created, or the class's local server is started with the path when
 * either cannot be made. COM is initialised only around that loop, and every side effect goes
 * through ShortcutSystem.
 */
#include "launchers/shortcut_interpreter.h"

#include "platform/com/activation.h"
#include "platform/com/local_server.h"
#include "platform/registry/registry.h"
#include "shared/errors/error_text.h"
#include "shared/errors/module_resources.h"

#include <QDir>
#include <QFileInfo>

#include <mutex>

namespace {

// Passed to the module resources by InitShortcutStrings; Fail finds a text here by the low word of
// its HRESULT, so these ids must stay equal to the ones built into the header's codes.
constexpr VykStringEntry kStrings[] = {
    {IDS_SHORTCUT_NOT_VYK_FILE, "The file you are attempting to open is not a valid VYK file."},
    {IDS_SHORTCUT_NO_FRAME,
     "A program file is missing or the registry is corrupt.  Re-install the VYK program."},
    {IDS_SHORTCUT_PRODUCT_CAPTION, "VYK Velm"},
};

// Compared case-insensitively with the text from the last dot, and written as the key that points
// the extension at kFileClass.
const QString kExtension = QStringLiteral(".vyk");
// Root of every class key that registration writes and unregistration deletes.
const QString kFileClass = QStringLiteral("VYK_auto_file");
// Default value holds the installation folder: written by RegisterFileType, read by
// RepairSettingsStore, deleted by UnregisterFileType.
const QString kShortcutsKey = QStringLiteral("Software\\VYK\\VYKShortcuts");
const QString kSettingsStoreLibrary = QStringLiteral("VykPropBags.so");
const QString kRegistrar = QStringLiteral("regsvr");

// One default value that registration writes, and the exit code when it cannot be written.
struct RegistrationEntry {
    DWORD root;
    QString key;
    QString value;
    // When several writes fail, RegisterFileType returns the code of the last failing entry, since
    // later codes overwrite earlier ones.
    int failure;
};

// The whole rest after the first character must match, so "-RegServer" and "/regserver" match but
// "/regserver2" does not.
bool IsSwitch(const QString& argument, const char* name)
{
    return (argument.startsWith(QLatin1Char('/')) || argument.startsWith(QLatin1Char('-'))) &&
           argument.mid(1).compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// The argument without trailing blanks and one pair of surrounding double quotes.
QString ShortcutPath(QString argument)
{
    // Blanks are stripped before the quotes are checked, so an argument such as "\"x.vyk\"  "
    // loses both; a lone quote (size 1) is kept as it is.
    while (argument.endsWith(QLatin1Char(' ')))
        argument.chop(1);
    if (argument.size() >= 2 && argument.startsWith(QLatin1Char('"')) && argument.endsWith(QLatin1Char('"')))
        argument = argument.mid(1, argument.size() - 2);
    return argument;
}

// The extension is the text from the last "." on.
bool HasShortcutExtension(const QString& path)
{
    // The last dot decides, so "a.vyk.bak" ends in ".bak" and is refused, and "/d.vyk/file" gives
    // ".vyk/file", which is refused too.
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && path.mid(dot).compare(kExtension, Qt::CaseInsensitive) == 0;
}

// The bytes the profile call's list needs for these names: each name and its zero.
qsizetype SectionListBytes(const QStringList& names)
{
    // Counts UTF-8 bytes, not characters: {"Audio", "X"} gives 6 + 2 = 8.
    qsizetype bytes = 0;
    for (const QString& name : names)
        bytes += name.toUtf8().size() + 1;
    return bytes;
}

} // namespace

void InitShortcutStrings()
{
    // call_once makes repeated construction, even from several threads, register the table once.
    static std::once_flag once;
    std::call_once(once, [] { TheModuleResources().Init(kStrings, false); });
}

LONG ShortcutSystem::writeDefaultValue(DWORD root, const QString& key, const QString& value)
{
    platform::RegistryKey handle;
    // The key is created or opened first; if that fails its code is returned and nothing is
    // written. An empty name addresses the default value.
    const LONG rc = handle.create(root, key);
    return rc != ERROR_SUCCESS ? rc : handle.setValue(QString(), platform::RegistryValue::fromString(value));
}

QString ShortcutSystem::currentFolder()
{
    const QString folder = QDir::currentPath();
    // A path that no longer names a folder gives the empty string, which callers treat as an
    // unreadable current folder.
    return QFileInfo(folder).isDir() ? folder : QString();
}

CShortcutInterpreter::CShortcutInterpreter(ShortcutSystem& system, QString programPath)
    : m_system(system), m_programPath(std::move(programPath))
{
    // Done before any call can reach Fail, which looks texts up in this table.
    InitShortcutStrings();
}

int CShortcutInterpreter::Fail(HRESULT code, const QString& path, int exitCode)
{
    // Only the missing-file code uses the system's text; every other code takes its low word as a
    // string id, e.g. the not-a-shortcut code yields id 40964.
    const QString text = code == VYK_E_SHORTCUT_FILE_NOT_FOUND
                             ? GetErrorText(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND))
                             : TheModuleResources().InstanceString(UINT(code) & 0xFFFF);
    m_system.showFailure(text + u'\n' + path, code);
    // exitCode comes back unchanged, so callers write return Fail(...) and the code shown and the
    // code returned can differ.
    return exitCode;
}

int CShortcutInterpreter::Run(const QString& argument)
{
    // Switches are tested first, so anything else, including an empty argument, is treated as a
    // shortcut path and is refused there for lacking the extension.
    if (IsSwitch(argument, "regserver")) return RegisterFileType();
    if (IsSwitch(argument, "unregserver")) return UnregisterFileType();
    return OpenShortcut(argument);
}

std::optional<QString> CShortcutInterpreter::LoaderName(const QString& sectionName)
{
    // Traced: "Audio - 2" has its dash at 6 with a blank at 5, so it is cut to "Audio" and becomes
    // "VYK.Frame". "-x" and " -x" both cut to empty and give nullopt, and a name with no dash is
    // returned unchanged.
    QString name = sectionName.left(kSectionNameChars);
    const qsizetype dash = name.indexOf(QLatin1Char('-'));
    if (dash >= 0) {
        const qsizetype cut = dash > 0 && name[dash - 1] == QLatin1Char(' ') ? dash - 1 : dash;
        name.truncate(cut);
        if (name.isEmpty()) return std::nullopt; // something follows the cut: never the name's end
    }
    if (name.compare(QLatin1String("Audio"), Qt::CaseInsensitive) == 0) name = QStringLiteral("VYK.Frame");
    return name;
}

int CShortcutInterpreter::OpenShortcut(const QString& argument)
{
    QString path = ShortcutPath(argument);
    // The extension is checked before any file is read or COM is touched.
    if (!HasShortcutExtension(path)) return Fail(VYK_E_SHORTCUT_NOT_VYK_FILE, path, SHORTCUT_NOT_A_SHORTCUT);
    QStringList sections;
    // On failure the exit code is ReadSectionNames' own. Only a missing current folder, or no
    // sections where no file exists, counts as a missing file. Example: a text file notes.vyk
    // gives SHORTCUT_NO_SECTIONS, isFile is true, so the not-a-shortcut text is shown and the exit
    // code is -5.
    if (const int code = ReadSectionNames(path, sections); code != SHORTCUT_DONE) {
        const QString file =
            QDir::isAbsolutePath(path) ? path : m_system.currentFolder() + QLatin1Char('/') + path;
        const bool missing =
            code == SHORTCUT_NO_CURRENT_FOLDER || (code == SHORTCUT_NO_SECTIONS && !QFileInfo(file).isFile());
        return Fail(missing ? VYK_E_SHORTCUT_FILE_NOT_FOUND : VYK_E_SHORTCUT_NOT_VYK_FILE, path, code);
    }
    // COM starts only once sections were read, so failures before this point never need
    // uninitializeCom.
    if (!m_system.initializeCom()) return Fail(VYK_E_SHORTCUT_NO_FRAME, path, SHORTCUT_FAILED);
    // Names are compared case-insensitively, so "Audio" and "audio - 2" both map to VYK.Frame and
    // are opened once. A name is recorded before the allow-list check, so a repeated name that is
    // not allowed is skipped as well.
    QStringList handled;
    int result = SHORTCUT_DONE;
    HRESULT failure = VYK_E_SHORTCUT_NOT_VYK_FILE; // until a section names an object it may load
    for (const QString& section : sections) {
        const std::optional<QString> name = LoaderName(section);
        if (!name) {
            // A section left with nothing before its dash ends the loop; sections already opened
            // stay opened and later ones are not tried.
            result = SHORTCUT_FAILED;
            break;
        }
        if (name->isEmpty() || handled.contains(*name, Qt::CaseInsensitive)) continue;
        handled.append(*name);
        if (!kLoaderAllowList.contains(*name, Qt::CaseInsensitive)) continue;
        // The first allowed name clears the not-a-shortcut state. A failed open sets NO_FRAME,
        // which later successes never reset, because S_OK is assigned only from the initial state.
        if (failure == VYK_E_SHORTCUT_NOT_VYK_FILE) failure = S_OK;
        if (!OpenSection(path, *name)) failure = VYK_E_SHORTCUT_NO_FRAME;
    }
    // Reached on every path after a successful initializeCom, keeping the calls balanced.
    m_system.uninitializeCom();
    // A broken name makes the failure not-a-shortcut, unless an open already failed, in which case
    // NO_FRAME is shown; the exit code is then SHORTCUT_FAILED.
    if (result == SHORTCUT_FAILED && failure != VYK_E_SHORTCUT_NO_FRAME)
        failure = VYK_E_SHORTCUT_NOT_VYK_FILE;
    return FAILED(failure) ? Fail(failure, path, result) : result;
}

int CShortcutInterpreter::ReadSectionNames(QString& path, QStringList& names)
{
    // A relative path means the current folder's file, also for the program that loads it.
    if (QDir::isAbsolutePath(path)) names = platform::IniFile(path).sectionNames();
    if (names.isEmpty()) {
        const QString folder = m_system.currentFolder();
        if (folder.isEmpty()) return SHORTCUT_NO_CURRENT_FOLDER;
        const QString below = folder + QLatin1Char('/') + path;
        names = platform::IniFile(below).sectionNames();
        if (names.isEmpty()) return SHORTCUT_NO_SECTIONS;
        // The resolved path replaces the argument, so Fail's message and every loader see the file
        // actually read.
        path = below;
    }
    // The list is cut at kSectionListCutBytes = 2046: names totalling 2046 or more bytes with
    // their zeros give SHORTCUT_TOO_MANY_SECTIONS.
    return SectionListBytes(names) >= kSectionListCutBytes ? SHORTCUT_TOO_MANY_SECTIONS : SHORTCUT_DONE;
}

bool CShortcutInterpreter::OpenSection(const QString& path, const QString& progId)
{
    CLSID clsid;
    if (FAILED(CLSIDFromProgID(progId, &clsid))) return false; // the suite's object is not registered
    ComPtr<IPersistPropertyBag> loader;
    ComPtr<IPropertyBag> bag;
    // If the loader cannot be created, or the bag cannot be made even after a repair, the class's
    // registered local server is started with the path instead. The result is then whether that
    // start worked.
    if (FAILED(m_system.createLoader(clsid, loader)) || FAILED(CreateFileBagRepairing(path, progId, bag)))
        return StartLocalServer(clsid, path);
    // A load that fails was the loader's to report (the frame shows why); nothing is started again.
    loader->Load(bag.get(), nullptr);
    // Success means only that Load was called; its result is not examined.
    return true;
}

HRESULT CShortcutInterpreter::CreateFileBagRepairing(const QString& path, const QString& section,
                                                     ComPtr<IPropertyBag>& bag)
{
    // One retry only, after a repair; the retry's result is returned whatever the repair did.
    if (SUCCEEDED(m_system.createFileBag(path, section, bag))) return S_OK;
    RepairSettingsStore();
    return m_system.createFileBag(path, section, bag);
}

void CShortcutInterpreter::RepairSettingsStore()
{
    // The library of the installation that registered the file type, by the registrar of this program's
    // folder: never a program or library found through the current folder.
    platform::RegistryKey key;
    // With no key, no repair is tried and the retry in CreateFileBagRepairing repeats the same
    // call.
    if (key.open(HKEY_LOCAL_MACHINE, kShortcutsKey) != ERROR_SUCCESS) return;
    const QString folder = key.stringValue(QString()).value_or(QString());
    // A missing value gives an empty folder, which is not absolute, so both registration-time
    // paths must be absolute for the registrar to run.
    if (!QDir::isAbsolutePath(folder) || !QDir::isAbsolutePath(m_programPath)) return;
    const QString registrar = QFileInfo(m_programPath).absoluteDir().filePath(kRegistrar);
    // Runs the registrar silently to its end before the retry; its exit status is ignored.
    m_system.runProgram(registrar, {QStringLiteral("/s"), QDir(folder).filePath(kSettingsStoreLibrary)});
}

bool CShortcutInterpreter::StartLocalServer(REFCLSID clsid, const QString& path)
{
    QString program;
    QStringList arguments;
    // False when the class has no readable local-server command; nothing is started.
    if (FAILED(platform::readLocalServerCommand(clsid, program, arguments))) return false;
    // The path is one argument of the list, as the quoted path was one on a command line.
    return m_system.startProgram(program, arguments << path);
}

int CShortcutInterpreter::RegisterFileType()
{
    // Maps a write to SHORTCUT_DONE or to the entry's own failure code.
    const auto write = [&](const RegistrationEntry& entry) {
        return m_system.writeDefaultValue(entry.root, entry.key, entry.value) == ERROR_SUCCESS
                   ? SHORTCUT_DONE
                   : entry.failure;
    };
    int result = SHORTCUT_DONE;
    for (const RegistrationEntry& entry :
         {RegistrationEntry{HKEY_CLASSES_ROOT, kExtension, kFileClass, SHORTCUT_REGISTER_EXTENSION_FAILED},
          RegistrationEntry{HKEY_CLASSES_ROOT, kFileClass, QStringLiteral("VYK Shortcut File"),
                            SHORTCUT_NOT_A_SHORTCUT}})
        if (const int code = write(entry); code != SHORTCUT_DONE) result = code;
    // Without an absolute program path only the extension and class keys are written, and the
    // result is SHORTCUT_FAILED whatever those writes did.
    if (!QDir::isAbsolutePath(m_programPath)) return SHORTCUT_FAILED;
    // The program's folder, stored under kShortcutsKey for RepairSettingsStore.
    const QString folder = QFileInfo(m_programPath).absolutePath();
    for (const RegistrationEntry& entry :
         {RegistrationEntry{HKEY_CLASSES_ROOT, kFileClass + QStringLiteral("\\shell"), QStringLiteral("Open"),
                            SHORTCUT_REGISTER_SHELL_FAILED},
          RegistrationEntry{HKEY_CLASSES_ROOT, kFileClass + QStringLiteral("\\DefaultIcon"),
                            m_programPath + QStringLiteral(",0"), SHORTCUT_NO_CURRENT_FOLDER},
          RegistrationEntry{HKEY_CLASSES_ROOT, kFileClass + QStringLiteral("\\shell\\Open\\command"),
                            QStringLiteral("\"%1\" \"%2\"").arg(m_programPath, QStringLiteral("%1")),
                            SHORTCUT_NO_SECTIONS},
          RegistrationEntry{HKEY_LOCAL_MACHINE, kShortcutsKey, folder, SHORTCUT_REGISTER_FOLDER_FAILED}})
        if (const int code = write(entry); code != SHORTCUT_DONE) result = code;
    return result;
}

int CShortcutInterpreter::UnregisterFileType()
{
    platform::RegistryKey classes(HKEY_CLASSES_ROOT);
    // Subkeys are listed before their parents, down to kFileClass itself.
    for (const QString& key :
         {kExtension, kFileClass + QStringLiteral("\\DefaultIcon"),
          kFileClass + QStringLiteral("\\shell\\Open\\command"), kFileClass + QStringLiteral("\\shell\\Open"),
          kFileClass + QStringLiteral("\\shell"), kFileClass})
        classes.deleteKey(key);
    platform::RegistryKey(HKEY_LOCAL_MACHINE).deleteKey(kShortcutsKey);
    return SHORTCUT_DONE;
}
