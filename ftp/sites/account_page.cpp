/*
 * Provides the property page for an IFTPUsers collection, listing the collection's accounts in a
 * sorted list. onInitPage takes the list widget, runs Open to fill it and then connects the
 * buttons, and every handler after that shares m_accounts and m_list. Add, Edit and Remove change
 * the collection directly, while a new selection only marks the page dirty. Apply then copies the
 * selected account's logon name and password into each page object that exposes IFTPUser.
 */
#include "ftp/sites/account_page.h"

#include "ftp/base/ftp_strings.h"
#include "ftp/sites/account_dialog.h"
#include "ftp/sites/ftp_user.h"
#include "platform/ui/dialog_form.h"
#include "platform/ui/page_events.h"
#include "platform/ui/ui_services.h"

#include <QApplication>
#include <QThread>

using platform::ui::DialogForm;
using platform::ui::DialogItem;
using platform::ui::DialogItemKind;
using platform::ui::DialogTemplate;
using platform::ui::ItemStyleTabStop;

namespace ftp {

namespace {

using AccountItem = HeldItem<IFTPUser>;

DialogItem PageItem(int id, DialogItemKind kind, const char* text, QRect rect, std::uint32_t styles = 0,
                    QString className = {})
{
    return {id, kind, QString::fromLatin1(text), styles, rect, std::move(className)};
}

// A new account with a logon name and password; null when a step fails.
ComPtr<IFTPUser> MakeAccount(const QString& logonName, const QString& password)
{
    // A failure at any step (create, set the name, set the password) gives null, and ComPtr
    // releases the partly built account.
    ComPtr<CFTPUser> made;
    if (FAILED(CFTPUser::create(made))) return {};
    if (FAILED(made->put_LogonName(logonName)) || FAILED(made->put_LogonPassword(password))) return {};
    return ComPtr<IFTPUser>(made.get());
}

} // namespace

const DialogTemplate& AccountPageTemplate()
{
    // The caption is empty because the constructor gives the page its title through setPage.
    static const DialogTemplate dialog{
        QString(),
        QStringLiteral("MS Sans Serif"),
        8,
        QSize(190, 92),
        {
            PageItem(IDC_ACCOUNT_LIST, DialogItemKind::Custom, "", QRect(3, 4, 131, 83), ItemStyleTabStop,
                     listBoxClass),
            PageItem(IDC_ACCOUNTS_ADD, DialogItemKind::PushButton, "&Add...", QRect(139, 4, 50, 14),
                     ItemStyleTabStop),
            PageItem(IDC_ACCOUNTS_REMOVE, DialogItemKind::PushButton, "&Remove...", QRect(139, 21, 50, 14),
                     ItemStyleTabStop),
            PageItem(IDC_ACCOUNTS_EDIT, DialogItemKind::PushButton, "&Edit...", QRect(139, 38, 50, 14),
                     ItemStyleTabStop),
            PageItem(IDC_ACCOUNTS_CLOSE, DialogItemKind::PushButton, "&Close", QRect(139, 56, 50, 14),
                     ItemStyleTabStop),
            PageItem(IDC_ACCOUNTS_HELP, DialogItemKind::PushButton, "&Help", QRect(139, 73, 50, 14),
                     ItemStyleTabStop),
        },
    };
    return dialog;
}

CAccountPage::CAccountPage()
{
    InitFtpStrings();
    // The FTP strings are prepared before the title string is looked up.
    setPage(AccountPageTemplate(), FtpString(IDS_FTP_ACCOUNT_PAGE_TITLE));
}

QPushButton* CAccountPage::Button(int id) const
{
    // Null while the page has no form. Open and the handlers use the result without a null test,
    // so they rely on the form existing.
    return form() ? form()->itemAs<QPushButton>(id) : nullptr;
}

void CAccountPage::onInitPage(DialogForm& form)
{
    // m_list must be set before Open, because Open fills it and reads its selection.
    m_list = form.itemAs<QListWidget>(IDC_ACCOUNT_LIST);
    Open();
    QObject::connect(Button(IDC_ACCOUNTS_ADD), &QPushButton::clicked, &form, [this] { OnAdd(); });
    QObject::connect(Button(IDC_ACCOUNTS_REMOVE), &QPushButton::clicked, &form, [this] { OnRemove(); });
    QObject::connect(Button(IDC_ACCOUNTS_EDIT), &QPushButton::clicked, &form, [this] { OnEdit(); });
    QObject::connect(Button(IDC_ACCOUNTS_CLOSE), &QPushButton::clicked, &form, [this] { OnClose(); });
    QObject::connect(m_list, &QListWidget::itemSelectionChanged, &form, [this] { OnSelect(); });
}

// Lists the collection's accounts and selects the first page object's account among them; the page stays
// clean. Without a collection the frame is closed once the page is made (not while the frame activates it).
void CAccountPage::Open()
{
    // Reset first, so that opening again does not keep a collection found by an earlier open.
    m_accounts.reset();
    for (const ComPtr<IDispatch>& object : objects()) {
        // The first page object that exposes IFTPUsers wins, and the rest are not searched.
        if ((m_accounts = object.as<IFTPUsers>())) break;
    }
    if (!m_accounts) {
        QMetaObject::invokeMethod(
            form(), [this] { platform::ui::pressFrameButton(form(), platform::ui::FrameButton::Cancel); },
            Qt::QueuedConnection);
        return;
    }
    LONG count = 0;
    if (SUCCEEDED(m_accounts->get_Count(&count))) {
        for (LONG i = 0; i < count; ++i) {
            ComPtr<IFTPUser> account;
            QString name;
            // An account whose item or logon name cannot be read is skipped, and the others are
            // still listed.
            if (SUCCEEDED(m_accounts->get_Item(Variant(std::int32_t(i)), account.put())) && account &&
                SUCCEEDED(account->get_LogonName(&name)))
                insertSorted(*m_list, new AccountItem(name, account.get()));
        }
    }
    for (const ComPtr<IDispatch>& object : objects()) {
        auto user = object.as<IFTPUser>();
        QString name;
        if (!user || FAILED(user->get_LogonName(&name))) continue;
        // The first page object with IFTPUser whose name is listed gets selected. Later objects
        // are ignored.
        const int row = findExact(*m_list, name);
        if (row < 0) continue;
        m_list->setCurrentRow(row);
        break;
    }
    // Remove and Edit stay disabled until a row is selected.
    const bool selected = selectedRow(*m_list) >= 0;
    Button(IDC_ACCOUNTS_REMOVE)->setEnabled(selected);
    Button(IDC_ACCOUNTS_EDIT)->setEnabled(selected);
}

IFTPUser* CAccountPage::SelectedAccount() const
{
    return m_list ? heldObject<IFTPUser>(*m_list, selectedRow(*m_list)) : nullptr;
}

void CAccountPage::OnSelect()
{
    const bool selected = selectedRow(*m_list) >= 0;
    Button(IDC_ACCOUNTS_REMOVE)->setEnabled(selected);
    Button(IDC_ACCOUNTS_EDIT)->setEnabled(selected);
    // A selection change marks the page dirty because Apply writes whichever account is selected.
    MarkDirty();
}

void CAccountPage::OnAdd()
{
    if (!m_accounts || !m_list) return;
    // Passing m_list turns on the dialog's duplicate test, and the empty title keeps the template
    // caption.
    CNewAccountDlg dialog(QApplication::activeWindow(), QString(), QString(), QString(), m_list);
    if (dialog.DoModal() != IDOK) return;
    ComPtr<IFTPUser> account = MakeAccount(dialog.UserName(), dialog.Password());
    // The account goes into the collection before it goes into the list, so a failed Add leaves
    // the list unchanged and the new account is dropped.
    if (!account || FAILED(m_accounts->Add(account.get()))) return;
    const int row = insertSorted(*m_list, new AccountItem(dialog.UserName(), account.get()));
    // Selecting the new row makes the new account the one Apply will write.
    m_list->setCurrentRow(row);
    MarkDirty();
}

void CAccountPage::OnEdit()
{
    const ComPtr<IFTPUser> account(SelectedAccount()); // held while the dialog runs
    if (!account) return;
    QString name;
    QString password;
    // The results are not checked, so a failed read can leave the name empty. An empty name also
    // leaves the user field editable, but only the password is written back.
    account->get_LogonName(&name);
    account->get_LogonPassword(&password);
    CNewAccountDlg dialog(QApplication::activeWindow(), FtpString(IDS_FTP_CHANGE_PASSWORD), name, password,
                          nullptr);
    if (dialog.DoModal() != IDOK) return;
    // Only the password changes. Any name text in the dialog is ignored.
    account->put_LogonPassword(dialog.Password());
    MarkDirty();
}

void CAccountPage::OnRemove()
{
    const ComPtr<IFTPUser> account(SelectedAccount()); // held while the question is asked
    if (!account || !m_accounts) return;
    QString name;
    account->get_LogonName(&name);
    QString question = FtpString(IDS_FTP_DELETE_USER);
    // Every "%s" in the message is replaced by the account's name.
    question.replace(QLatin1String("%s"), name);
    using namespace platform::ui;
    if (showMessage(question, FtpString(IDS_FTP_CONFIRM), MessageButtons::YesNo, MessageIcon::Question,
                    form()) != MessageAnswer::Yes)
        return;
    // The account is removed from the collection by its name. If that fails, the list is left as
    // it is.
    if (FAILED(m_accounts->Remove(Variant(name)))) return;
    if (!m_list) return; // the page's widget went while the box was open
    delete m_list->takeItem(selectedRow(*m_list));
    // Clearing the selection triggers OnSelect, which disables Remove and Edit again.
    m_list->clearSelection();
    MarkDirty();
}

void CAccountPage::OnClose()
{
    // Close acts as the frame's OK button, not its Cancel button.
    platform::ui::pressFrameButton(form(), platform::ui::FrameButton::Ok);
}

void CAccountPage::MarkDirty()
{
    // setDirty is called only on the change from clean to dirty.
    if (!isDirty()) setDirty(true);
}

HRESULT CAccountPage::Apply()
{
    Q_ASSERT_X(QThread::currentThread() == QCoreApplication::instance()->thread(), "CAccountPage::Apply",
               "called on the UI thread");
    // With no account selected the objects keep their logon: an emptied list never wipes it.
    if (IFTPUser* account = SelectedAccount()) {
        QString name;
        QString password;
        account->get_LogonName(&name);
        account->get_LogonPassword(&password);
        // Every page object with IFTPUser gets both values, and failures from these setters are
        // not checked.
        for (const ComPtr<IDispatch>& object : objects()) {
            auto user = object.as<IFTPUser>();
            if (!user) continue;
            user->put_LogonName(name);
            user->put_LogonPassword(password);
        }
    }
    // The page becomes clean and S_OK is returned even if some of the setters failed.
    setDirty(false);
    return S_OK;
}

} // namespace ftp
