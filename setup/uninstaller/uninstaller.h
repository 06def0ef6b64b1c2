// The uninstall program's work apart from its window: the refusals, the list of products, and the removal
// in its fixed order (registry values, registry keys, files, folders, components, older uninstallers, the
// record's key), learning what to remove from the uninstall library. What cannot be removed now goes to the
// next start's script. The effects outside the registry go through uninstall_effects.h.
//
// Threads: the UI thread of the program (or a test's thread), one call at a time.
#pragma once

#include "setup/uninstaller/next_start_script.h"
#include "setup/uninstaller/uninstall_effects.h"
#include "setup/uninstaller/uninstall_entries.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace setup {

// The version a command line names: the text after its first "-" (to the end), "2.0" without a "-";
// nullopt unless it is digits and dots ("1.3", "2.0.1"), since it names files and keys.
std::optional<QString> versionOfCommandLine(const QString& commandLine);
inline const QString kDefaultUninstallVersion = QStringLiteral("2.0");

// The program's surroundings: where the suite's own programs are (regsvr beside the uninstall program) and
// the folder of the older uninstallers (empty here: no system folder holds them).
struct UninstallPlaces {
    QString programFolder;
    QString olderUninstallersFolder;
};

class Uninstaller {
public:
    Uninstaller(const UninstallEntries& library, ProcessRunner& processes, FileRemover& files,
                NextStartScript& script, QString version, UninstallPlaces places);

    // The reason the program must not run, in the order they are tested: the suite, the monitor or the old
    // notes product runs (their named events exist), or the machine's settings cannot be written.
    static std::optional<QString> refusal();
    // Creates, writes, reads back and deletes a test value under HKEY_LOCAL_MACHINE; true when all did.
    static bool registryWriteTestPasses();

    // The products to list: the library's, then the older products the registry names. Remembers the old
    // notes product's folder for the older uninstallers.
    QStringList products();

    // Removes everything; progress(value) before each step (10, 20, 30, 50, 70, 80, 90) and 100 at the end.
    void removeAll(const std::function<void(int)>& progress);

    // Whether something was left to the next start (the script and its autostart entry were written).
    bool leftWorkForNextStart() const { return m_script.written(); }

private:
    void removeRegistryValues();
    void removeRegistryKeys();
    void removeFiles();
    void removeFolders();
    void removeComponents();
    void runOlderUninstallers();
    void removeRecordKey();

    // The shared-file count allows the file to go (and is counted down).
    static bool sharedCountAllowsRemoval(const QString& path);
    // Unregisters a file; when that fails, leaves its unregistration and its removal to the next start.
    bool unregister(const QString& path);
    void removeOrLeave(const QString& path);
    bool uninstallMarrowbyComponent(const QString& file);

    const UninstallEntries& m_library;
    ProcessRunner& m_processes;
    FileRemover& m_files;
    NextStartScript& m_script;
    QString m_version;
    UninstallPlaces m_places;
    QString m_marrowbyFolder;
};

} // namespace setup
