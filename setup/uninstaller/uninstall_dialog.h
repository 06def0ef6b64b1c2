// The uninstall program's window, dialog 102 "VYK Uninstall": the list of the products to remove, Uninstall
// and Cancel, and the progress bar. start() makes the refusals and fills the list; Uninstall asks once,
// removes everything with the wait cursor and the progress bar, then offers the restart when something was
// left to the next start. Boxes and the wait cursor go through the UI services.
//
// Threads: the UI thread.
#pragma once

#include "platform/ui/dialog_template.h"

#include <QDialog>

class QListWidget;
class QProgressBar;

namespace platform::ui {
class DialogForm;
}

namespace setup {

class Restarter;
class Uninstaller;

enum UninstallDialogItem {
    IDC_UNINSTALL = 1,
    IDC_CANCEL = 2,
    IDC_PRODUCT_LIST = 1001,
    IDC_UNINSTALL_PROGRESS = 1008,
};
inline constexpr int IDD_UNINSTALL = 102;
inline constexpr int IDI_UNINSTALL = 128;

// The program's exit status.
enum UninstallExitStatus { kUninstallDone = 0, kUninstallRefused = 1, kUninstallCancelled = 2 };

platform::ui::DialogTemplate uninstallDialogTemplate();

// Shows a refusal (the reason and string 4) in an error box, and tells it on the error output too.
void showRefusal(const QString& reason);

class UninstallDialog : public QDialog {
    Q_OBJECT
public:
    UninstallDialog(Uninstaller& uninstaller, Restarter& restarter, QWidget* parent = nullptr);

    // The refusals, then the list; false after a refusal box (the window then stays hidden).
    bool start();

    platform::ui::DialogForm* form() const { return m_form; }
    QListWidget* productList() const { return m_list; }
    QProgressBar* progressBar() const { return m_progress; }

    void reject() override; // not while removing

private:
    void uninstall();
    void showProgress(int value);

    Uninstaller& m_uninstaller;
    Restarter& m_restarter;
    platform::ui::DialogForm* m_form = nullptr;
    QListWidget* m_list = nullptr;
    QProgressBar* m_progress = nullptr;
    bool m_removing = false;
};

} // namespace setup
