// CNewAccountDlg (template 136, "New FTP Account"): the modal dialog that adds an account or, captioned
// "Change Password", changes an account's password. It shows the user name and the password in both password
// fields (masked); a non-empty user name cannot be edited. OK keeps the dialog open, after a box, when the
// user name is listed already in the owner page's list (without regard to case; adding only) or when the
// password and its confirmation differ.
//
// Thread rule: a widget, made and used on the UI thread (asserted where it is made).
#pragma once

#include "platform/ui/dialog_template.h"

#include <QDialog>
#include <QPointer>

class QLineEdit;
class QListWidget;

namespace platform::ui {
class DialogForm;
}

namespace ftp {

inline constexpr int IDD_NEW_ACCOUNT = 136;
inline constexpr int IDC_ACCOUNT_USER = 207;
inline constexpr int IDC_ACCOUNT_PASSWORD = 209;
inline constexpr int IDC_ACCOUNT_CONFIRM = 210;
inline constexpr int IDC_ACCOUNT_OK = 1;
inline constexpr int IDC_ACCOUNT_CANCEL = 2;
inline constexpr int IDC_ACCOUNT_HELP = 9;

// What the dialog answers.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

// The longest text taken from a field.
inline constexpr int accountTextMax = 259;

// Template 136.
const platform::ui::DialogTemplate& NewAccountTemplate();

class CNewAccountDlg final : public QDialog {
public:
    // `title` empty keeps the template's caption; `ownerList` is the page's list when adding (the duplicate
    // test), null when changing.
    CNewAccountDlg(QWidget* parent, const QString& title, const QString& userName, const QString& password,
                   const QListWidget* ownerList);

    // Runs the dialog modally: IDOK or IDCANCEL.
    int DoModal();
    // What OK took.
    const QString& UserName() const { return m_userName; }
    const QString& Password() const { return m_password; }

    QLineEdit* UserEdit() const { return m_userEdit; }
    QLineEdit* PasswordEdit() const { return m_passwordEdit; }
    QLineEdit* ConfirmEdit() const { return m_confirmEdit; }
    void OnOk();

private:
    platform::ui::DialogForm* m_form = nullptr;
    QLineEdit* m_userEdit = nullptr;
    QLineEdit* m_passwordEdit = nullptr;
    QLineEdit* m_confirmEdit = nullptr;
    QPointer<const QListWidget> m_ownerList;
    QString m_userName;
    QString m_password;
};

} // namespace ftp
