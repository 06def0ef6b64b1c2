// What the install command writes into the registry besides the components' registrations: the
// installation folder and the player product in the machine settings, and the record of the installation
// (setup/uninstall_record.h) that the uninstall library answers from. The files themselves are copied by
// scripts/install.sh; this only describes them.
#pragma once

#include "platform/base/types.h"
#include "setup/uninstall_record.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace setup {

// The version every installation of this suite is.
inline const QString kSuiteVersion = QStringLiteral("2.0");
inline const QString kSuiteProduct = QStringLiteral("VYK Velm");

// An installation about to be recorded: its folder (absolute, normal form), the manifest's files (paths
// relative to the folder, "/"-separated), the component libraries among them, and the folders the install
// made above the installation folder (the outermost first made, or empty).
struct InstallPlan {
    QString folder;
    QStringList files;
    QStringList componentLibraries;
    QString outermostMadeFolder;
};

// Lines of a list file (the manifest, components.txt) without empty lines.
std::optional<QStringList> readListFile(const QString& path);

// Why a plan cannot be installed (a clear message), or nullopt: the folder must be absolute, the entries
// relative and inside it, every recorded path must fit the uninstall library's buffers, and no other
// folder may hold a recorded installation of this version.
std::optional<QString> planProblem(const InstallPlan& plan);

// The record of the plan: the product, the values the install wrote (productsWritten: "Products" is ours),
// the shortcut interpreter's key, every file (component libraries and the registered programs to be
// unregistered first), the folders deepest first. An earlier record of the same folder adds its files that
// are still there, its folders and its "Products" value, so that a second install loses nothing.
InstallRecord buildInstallRecord(const InstallPlan& plan, bool productsWritten,
                                 const std::optional<InstallRecord>& earlier);

// Writes "LastInstallationDirectory" and, when the machine settings have none, "Products" = 1 (the
// player); *productsWritten tells whether it wrote "Products".
LONG writeInstallationValues(const QString& folder, bool* productsWritten);

// Adds the settings (the machine's and the user's settings key) and the demo store's files and folders to
// a record, for an uninstall that removes them too. A message when a store path does not fit.
std::optional<QString> addPurgeEntries(InstallRecord& record, const QString& storeFolder);

} // namespace setup
