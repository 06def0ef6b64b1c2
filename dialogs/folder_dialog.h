// CFolderDlg: the modal dialog (template 2000) in which the user picks a folder from a CFolderTreeCtrl. The
// caller sets the start path before DoModal and reads the result path after OK; OK is enabled only while a
// folder of the file system is chosen. The dialog's caption help button is left out (no context help here).
//
// Thread rule: a widget, made and used on the UI thread.
#pragma once

#include "dialogs/folder_tree_ctrl.h"

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace platform::ui {
class DialogForm;
}

namespace dialogs {

inline constexpr int IDD_FOLDER_DIALOG = 2000;
inline constexpr int IDC_FOLDER_OK = 1;
inline constexpr int IDC_FOLDER_CANCEL = 2;
inline constexpr int IDC_FOLDER_TREE = 252;
inline constexpr int IDC_FOLDER_PATH_LINE = 254;

// A start path as the dialog takes it: white space cut at the left, and "\", "/", blanks, new lines and tabs
// at the right; a path of "/" alone stays "/".
QString trimFolderStartPath(const QString& path);

class CFolderDlg : public QDialog {
public:
    // A dialog over the running system's folders.
    CFolderDlg(QString title, std::uint32_t treeFlags, QWidget* parent = nullptr);
    CFolderDlg(QString title, std::uint32_t treeFlags, platform::shell::FolderNamespace folders,
               QWidget* parent);

    void SetStartPath(const QString& path) { m_startPath = path; }
    const QString& ResultPath() const { return m_resultPath; }

    // Runs the dialog: IDC_FOLDER_OK after OK, IDC_FOLDER_CANCEL otherwise.
    int DoModal();

    CFolderTreeCtrl* Tree() const { return m_tree; }
    QPushButton* OkButton() const { return m_ok; }
    QLabel* PathLine() const { return m_pathLine; }

protected:
    // The dialog's set-up runs when it is first shown: the tree filled, the start path selected.
    void showEvent(QShowEvent* event) override;

private:
    void OnInitDialog();
    void OnSelChanged();
    void ShowResult(const QString& path);

    QString m_startPath;
    QString m_resultPath;
    QString m_title;
    std::uint32_t m_treeFlags;
    platform::ui::DialogForm* m_form = nullptr;
    QPointer<CFolderTreeCtrl> m_tree;
    QPointer<QPushButton> m_ok;
    QPointer<QLabel> m_pathLine;
    bool m_initialised = false;
};

} // namespace dialogs
