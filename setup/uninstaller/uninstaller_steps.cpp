// The uninstaller's removal steps, in their fixed order.
#include "setup/uninstaller/uninstaller.h"

#include "platform/registry/registry.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <dlfcn.h>

namespace setup {

namespace {

// These two hive names are the only ones removeRegistryValues maps to a predefined key; valueRoot
// returns 0 for any other name.
const QString kMachineName = QStringLiteral("HKEY_LOCAL_MACHINE");
const QString kUserName = QStringLiteral("HKEY_CURRENT_USER");
// The root names removeRegistryKeys accepts from a key's comma-separated root list. A listed name
// that, after trimming, matches none of these exactly is skipped.
const QStringList kKeyRootNames{kUserName, kMachineName, QStringLiteral("HKEY_CLASSES_ROOT"),
                                QStringLiteral("HKEY_USERS"), QStringLiteral("HKEY_CURRENT_CONFIG")};
// Holds one DWORD count per file path, named by the path itself. sharedCountAllowsRemoval reads
// and lowers it.
const QString kSharedFilesKey = QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs");
const QString kCurrentVersionKey = QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion");
// Ends in a backslash so that removeRecordKey can append the version directly as the last key
// name.
const QString kRecordKey = QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\VYK\\VYK Velm\\Uninstall\\");
const QString kMarrowbyComponent = QStringLiteral("Marrowby VBA");
const QString kMarrowbyInstallerLibrary = QStringLiteral("/Common Files/Microsoft Shared/VBA/VBA6/vbai60.so");
const QString kOlderUninstaller = QStringLiteral("VykUninstall12.exe");
const QString kOldNotesLog = QStringLiteral("VYKLogs13.isu");
const QString kOldNotesUninstaller = QStringLiteral("IsUninst.exe");
const QString kRegistrar = QStringLiteral("regsvr");

// The percentage removeAll reports just before each step starts. kDoneProgress comes only after
// the step script has been handled.
enum UninstallProgress {
    kValuesProgress = 10,
    kKeysProgress = 20,
    kFilesProgress = 30,
    kFoldersProgress = 50,
    kComponentsProgress = 70,
    kOlderUninstallersProgress = 80,
    kRecordKeyProgress = 90,
    kDoneProgress = 100,
};

// The predefined key of a root name this step knows (the two hives), else 0.
DWORD valueRoot(const QString& rootName)
{
    if (rootName == kMachineName) return HKEY_LOCAL_MACHINE;
    if (rootName == kUserName) return HKEY_CURRENT_USER;
    return 0;
}

} // namespace

// Runs the seven steps in table order and reports each step's value before calling it, so a
// listener sees 30 while files are being removed. The record key is removed last.
void Uninstaller::removeAll(const std::function<void(int)>& progress)
{
    const std::pair<int, void (Uninstaller::*)()> steps[] = {
        {kValuesProgress, &Uninstaller::removeRegistryValues},
        {kKeysProgress, &Uninstaller::removeRegistryKeys},
        {kFilesProgress, &Uninstaller::removeFiles},
        {kFoldersProgress, &Uninstaller::removeFolders},
        {kComponentsProgress, &Uninstaller::removeComponents},
        {kOlderUninstallersProgress, &Uninstaller::runOlderUninstallers},
        {kRecordKeyProgress, &Uninstaller::removeRecordKey},
    };
    for (const auto& [value, step] : steps) {
        progress(value);
        (this->*step)();
    }
    // The script is finished only when m_script.written() holds. A failure to finish is reported
    // to stderr, but progress still ends at 100.
    if (m_script.written() && !m_script.finish())
        std::fprintf(stderr, "VykUninstall: cannot finish %s\n", qPrintable(m_script.scriptPath()));
    progress(kDoneProgress);
}

void Uninstaller::removeRegistryValues()
{
    // Each value path is split at its last backslash: "A\\B\\Name" opens key A\\B and deletes
    // value Name. A path without a backslash, or one under another root, is skipped. So is a key
    // that will not open.
    for (const auto& [valuePath, rootName] : m_library.registryValues(m_version)) {
        const DWORD root = valueRoot(rootName);
        const qsizetype separator = valuePath.lastIndexOf(u'\\');
        if (root == 0 || separator < 0) continue; // other roots are left alone
        platform::RegistryKey key;
        if (key.open(root, valuePath.left(separator)) == ERROR_SUCCESS)
            key.deleteValue(valuePath.mid(separator + 1));
    }
}

void Uninstaller::removeRegistryKeys()
{
    // A key is deleted once for each accepted root in its list, so "HKEY_CURRENT_USER,
    // HKEY_LOCAL_MACHINE" deletes it under both hives.
    for (const auto& [keyPath, rootList] : m_library.registryKeys(m_version))
        for (const QString& listedRoot : rootList.split(u',')) {
            const QString rootName = listedRoot.trimmed();
            if (kKeyRootNames.contains(rootName)) m_library.deleteRegistryKey(rootName + u'\\' + keyPath);
        }
}

void Uninstaller::removeFiles()
{
    for (const auto& [path, unregisterFirst] : m_library.files(m_version)) {
        // The shared count is lowered here, before unregistering is tried. A file whose count
        // stays above zero is kept.
        if (!m_files.canOpen(path) || !sharedCountAllowsRemoval(path)) continue;
        if (unregisterFirst && !unregister(path)) continue; // both left to the next start
        removeOrLeave(path);
    }
}

// With a count of 3, the value becomes 2 and the file is kept. A count of 1 or 0 deletes the value
// and allows removal. So does a missing SharedDLLs key or a path with no DWORD value.
bool Uninstaller::sharedCountAllowsRemoval(const QString& path)
{
    platform::RegistryKey counts;
    if (counts.open(HKEY_LOCAL_MACHINE, kSharedFilesKey) != ERROR_SUCCESS) return true;
    const std::optional<DWORD> count = counts.dwordValue(path);
    if (!count) return true;
    if (*count > 1) {
        counts.setValue(path, platform::RegistryValue::fromDword(*count - 1));
        return false;
    }
    counts.deleteValue(path);
    return true;
}

bool Uninstaller::unregister(const QString& path)
{
    // A shared library goes to the registrar beside this program; any other file is a program that
    // unregisters itself.
    const bool library = path.endsWith(QStringLiteral(".so"), Qt::CaseInsensitive);
    const QString program = library ? m_places.programFolder + u'/' + kRegistrar : path;
    const QStringList arguments = library ? QStringList{QStringLiteral("-u"), QStringLiteral("-s"), path}
                                          : QStringList{QStringLiteral("-UnregServer")};
    // Only exit code 0 counts as unregistered. Otherwise the same command and then the file's
    // removal are queued in that order, so the next login unregisters before it deletes. False is
    // returned in both failure cases, so the file stays for now.
    if (m_processes.run(program, arguments) == 0) return true;
    if (!m_script.addCommand(program, arguments) || !m_script.addRemoval(path))
        std::fprintf(stderr, "VykUninstall: cannot unregister %s, nor leave it to the next login\n",
                     qPrintable(path));
    return false;
}

void Uninstaller::removeOrLeave(const QString& path)
{
    // A removal that fails now is queued for the next login. A failure to queue it is only
    // reported to stderr.
    if (m_files.removeFile(path)) return;
    if (!m_script.addRemoval(path))
        std::fprintf(stderr, "VykUninstall: cannot remove %s, nor leave it to the next login\n",
                     qPrintable(path));
}

void Uninstaller::removeFolders()
{
    // Runs after removeFiles has taken files out; the result of removeEmptyFolder is ignored.
    for (const QString& folder : m_library.folders(m_version))
        m_files.removeEmptyFolder(folder);
}

void Uninstaller::removeComponents()
{
    // Only components named kMarrowbyComponent are handled. Their file is removed, or queued, only
    // after the installer library reports success.
    for (const auto& [name, file] : m_library.components(m_version))
        if (name == kMarrowbyComponent && uninstallMarrowbyComponent(file)) removeOrLeave(file);
}

// Builds the library path from the ProgramFilesDir value under CurrentVersion, loads it, and calls
// Init(file, 1, 0) and then UnInstall. Both symbols must exist and both calls must return 0. Any
// missing key, empty value, failed load or missing symbol gives false. Once loaded, the library is
// closed in every case.
bool Uninstaller::uninstallMarrowbyComponent(const QString& file)
{
    platform::RegistryKey currentVersion;
    if (currentVersion.open(HKEY_LOCAL_MACHINE, kCurrentVersionKey) != ERROR_SUCCESS) return false;
    const QString programFiles =
        currentVersion.stringValue(QStringLiteral("ProgramFilesDir")).value_or(QString());
    if (programFiles.isEmpty()) return false;
    void* installer = dlopen(QFile::encodeName(programFiles + kMarrowbyInstallerLibrary).constData(),
                             RTLD_NOW | RTLD_LOCAL);
    if (!installer) return false;
    auto* init = reinterpret_cast<int (*)(const char*, int, int)>(dlsym(installer, "Init"));
    auto* uninstall = reinterpret_cast<int (*)()>(dlsym(installer, "UnInstall"));
    const bool done = init && uninstall && init(file.toUtf8().constData(), 1, 0) == 0 && uninstall() == 0;
    dlclose(installer);
    return done;
}

void Uninstaller::runOlderUninstallers()
{
    // Nothing runs without an older-uninstallers folder. The notes uninstaller also needs
    // m_marrowbyFolder and its log file, passed as the single argument "-f" followed directly by
    // the log path. Exit codes are ignored.
    const QString folder = m_places.olderUninstallersFolder;
    if (folder.isEmpty()) return;
    const QString older = folder + u'/' + kOlderUninstaller;
    if (m_files.canOpen(older)) m_processes.run(older, {});
    if (m_marrowbyFolder.isEmpty()) return;
    const QString log = m_marrowbyFolder + u'/' + kOldNotesLog;
    if (m_files.canOpen(log))
        m_processes.run(folder + u'/' + kOldNotesUninstaller, {QStringLiteral("-f") + log});
}

void Uninstaller::removeRecordKey()
{
    // A version "5.2" deletes HKEY_LOCAL_MACHINE\\Software\\VYK\\VYK Velm\\Uninstall\\5.2.
    m_library.deleteRegistryKey(kRecordKey + m_version);
}

} // namespace setup
