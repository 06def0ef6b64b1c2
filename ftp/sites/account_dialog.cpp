/*
 * Shows a modal dialog built from a fixed template to enter a user name and a password twice. The
 * constructor fills the three fields, masks both password fields and wires OK to OnOk and Cancel
 * to reject. OnOk first tests the user name against the owner list, then tests that the two
 * passwords match, and stores both values only when both tests pass. The caller runs DoModal and
 * reads UserName and Password after it returns IDOK.
 */
#include "ftp/sites/account_dialog.h"

#include "ftp/base/ftp_strings.h"
#include "ftp/sites/page_lists.h"
#include "platform/ui/dialog_form.h"
#include "platform/ui/ui_services.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

using platform::ui::DialogForm;
using platform::ui::DialogItem;
using platform::ui::DialogItemKind;
using platform::ui::DialogTemplate;
using platform::ui::ItemStyleTabStop;

namespace ftp {

namespace {

// The items here take no class name, so the last field of each item is left empty.
DialogItem AccountDialogItem(int id, DialogItemKind kind, const char* text, QRect rect,
                             std::uint32_t styles = 0)
{
    return {id, kind, QString::fromLatin1(text), styles, rect, {}};
}

QString FieldText(const QLineEdit* edit)
{
    // Text past accountTextMax (259) characters is cut off, not rejected. Both the duplicate test
    // and the match test use the cut text.
    return edit->text().left(accountTextMax);
}

} // namespace

const DialogTemplate& NewAccountTemplate()
{
    // Built on the first call and shared by every dialog made after it.
    static const DialogTemplate dialog{
        QStringLiteral("New FTP Account"),
        QStringLiteral("MS Sans Serif"),
        8,
        QSize(194, 98),
        {
            AccountDialogItem(-1, DialogItemKind::Label, "&User:", QRect(6, 10, 17, 8)),
            AccountDialogItem(IDC_ACCOUNT_USER, DialogItemKind::Edit, "", QRect(49, 8, 137, 12),
                              ItemStyleTabStop),
            AccountDialogItem(-1, DialogItemKind::Label, "&Password:", QRect(6, 33, 33, 8)),
            AccountDialogItem(IDC_ACCOUNT_PASSWORD, DialogItemKind::Edit, "", QRect(49, 31, 137, 12),
                              ItemStyleTabStop),
            AccountDialogItem(-1, DialogItemKind::Label, "Confirm\nPass&word:", QRect(6, 54, 39, 17)),
            AccountDialogItem(IDC_ACCOUNT_CONFIRM, DialogItemKind::Edit, "", QRect(49, 56, 137, 12),
                              ItemStyleTabStop),
            AccountDialogItem(IDC_ACCOUNT_OK, DialogItemKind::DefaultPushButton, "&OK", QRect(13, 80, 50, 14),
                              ItemStyleTabStop),
            AccountDialogItem(IDC_ACCOUNT_CANCEL, DialogItemKind::PushButton, "&Cancel",
                              QRect(72, 79, 50, 14), ItemStyleTabStop),
            AccountDialogItem(IDC_ACCOUNT_HELP, DialogItemKind::PushButton, "&Help", QRect(131, 79, 50, 14),
                              ItemStyleTabStop),
        },
    };
    return dialog;
}

CNewAccountDlg::CNewAccountDlg(QWidget* parent, const QString& title, const QString& userName,
                               const QString& password, const QListWidget* ownerList)
    : QDialog(parent), m_ownerList(ownerList)
{
    // The dialog is a widget and must be made on the thread that owns the application object.
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    m_form = new DialogForm(NewAccountTemplate(), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_form);
    // The layout has no margins, so the dialog takes exactly the form's size and cannot be
    // resized.
    setFixedSize(m_form->size());
    setWindowTitle(title.isEmpty() ? m_form->dialogTemplate().caption : title);

    m_userEdit = m_form->itemAs<QLineEdit>(IDC_ACCOUNT_USER);
    m_passwordEdit = m_form->itemAs<QLineEdit>(IDC_ACCOUNT_PASSWORD);
    m_confirmEdit = m_form->itemAs<QLineEdit>(IDC_ACCOUNT_CONFIRM);
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    m_confirmEdit->setEchoMode(QLineEdit::Password);
    m_userEdit->setText(userName);
    m_passwordEdit->setText(password);
    // The confirmation starts equal to the password, so OK without any edits passes the match
    // test.
    m_confirmEdit->setText(password);
    // The user field is editable only when no name is given: adding starts with an empty name,
    // while changing a password locks the shown name.
    m_userEdit->setEnabled(userName.isEmpty());
    // OK goes through OnOk so its tests run before accept. The Help button is not connected.
    connect(m_form->itemAs<QPushButton>(IDC_ACCOUNT_OK), &QPushButton::clicked, this, [this] { OnOk(); });
    connect(m_form->itemAs<QPushButton>(IDC_ACCOUNT_CANCEL), &QPushButton::clicked, this, &QDialog::reject);
}

int CNewAccountDlg::DoModal()
{
    // Maps the dialog's result to IDOK or IDCANCEL.
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CNewAccountDlg::OnOk()
{
    const QString userName = FieldText(m_userEdit);
    const QString password = FieldText(m_passwordEdit);
    using platform::ui::MessageButtons;
    using platform::ui::MessageIcon;
    // The duplicate test runs only when an owner list was given and still exists, because the
    // QPointer becomes null once the list is destroyed. A duplicate name is reported before a
    // password mismatch.
    if (m_ownerList && findExact(*m_ownerList, userName) >= 0) {
        platform::ui::showMessage(FtpString(IDS_FTP_USER_EXISTS), QString(), MessageButtons::Ok,
                                  MessageIcon::None, this);
        return;
    }
    if (password != FieldText(m_confirmEdit)) {
        platform::ui::showMessage(FtpString(IDS_FTP_PASSWORD_MISMATCH), QString(), MessageButtons::Ok,
                                  MessageIcon::None, this);
        return;
    }
    // The values are stored only here, so after Cancel or a failed test UserName and Password keep
    // their earlier (initially empty) contents.
    m_userName = userName;
    m_password = password;
    accept();
}

} // namespace ftp
