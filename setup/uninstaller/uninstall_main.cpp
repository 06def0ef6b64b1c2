// VykUninstall [-VERSION]: removes an installed version of the suite (default 2.0), learning what to remove
// from the uninstall library VykUninstall.so beside it. A dialog; the exit status is UninstallExitStatus.
#include "setup/uninstaller/next_start_script.h"
#include "setup/uninstaller/system_effects.h"
#include "setup/uninstaller/uninstall_dialog.h"
#include "setup/uninstaller/uninstall_entries.h"
#include "setup/uninstaller/uninstall_strings.h"
#include "setup/uninstaller/uninstaller.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VykUninstall"));
    // Every argument after the program name is joined with spaces, so "VykUninstall -2.0" gives
    // "-2.0", and no arguments give an empty text, which means the default version.
    const QString commandLine = QCoreApplication::arguments().mid(1).join(u' ');
    const std::optional<QString> version = setup::versionOfCommandLine(commandLine);
    if (!version) {
        // The reason shows only what follows the first dash, and the refusal box appears before
        // any window exists.
        setup::showRefusal(setup::badVersionReason(commandLine.mid(commandLine.indexOf(u'-') + 1)));
        return setup::kUninstallRefused;
    }
    const QString folder = QCoreApplication::applicationDirPath();
    const setup::UninstallEntries library(folder + QStringLiteral("/VykUninstall.so"));
    // A missing library is only reported; the program goes on with empty lists from it, so the
    // registry's older products can still be listed.
    if (!library.isLoaded())
        std::fprintf(stderr, "VykUninstall: no uninstall library: %s\n", qPrintable(library.loadError()));
    setup::SystemProcessRunner processes;
    setup::SystemFileRemover files;
    setup::LogindRestarter restarter;
    setup::NextStartScript script(setup::NextStartScript::defaultStateFolder(),
                                  setup::NextStartScript::defaultAutostartFolder(), *version);
    setup::Uninstaller uninstaller(library, processes, files, script, *version, {folder, QString()});
    setup::UninstallDialog dialog(uninstaller, restarter);
    if (!dialog.start()) return setup::kUninstallRefused;
    // Cancel or closing the window rejects the dialog and gives the cancelled status.
    return dialog.exec() == QDialog::Accepted ? setup::kUninstallDone : setup::kUninstallCancelled;
}
