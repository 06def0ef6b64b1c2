// CAccountPage ("VYK.FTPAccountPage.1", template 135, "FTP Accounts"): the account collection's property
// page. It lists the accounts of the first page object with IFTPUsers; Add (the New FTP Account dialog),
// Edit (the same dialog, changing the password only) and Remove (after a Yes/No question) change that
// collection at once. Apply writes the selected account's logon name and password into every page object
// with IFTPUser, so a client chooses an FTP object's or a site's account by showing the page for it and the
// collection; with no account selected, Apply leaves the objects as they are. With no collection among its
// objects the page closes the frame (Cancel). The page never saves the collection.
//
// Threads: apartment-threaded, UI thread only (the page base checks Activate; Apply asserts it).
#pragma once

#include "ftp/sites/page_lists.h"
#include "interfaces/vyk_ftp_codes.h"
#include "interfaces/vyk_ftp_sites.h"
#include "platform/com/com_object.h"
#include "platform/ui/property_page.h"

#include <QListWidget>
#include <QPointer>
#include <QPushButton>

#include <functional>

namespace ftp {

class CNewAccountDlg;

inline constexpr int IDD_FTP_ACCOUNT_PAGE = 135;
inline constexpr int IDC_ACCOUNT_LIST = 225;
inline constexpr int IDC_ACCOUNTS_ADD = 3;
inline constexpr int IDC_ACCOUNTS_REMOVE = 5;
inline constexpr int IDC_ACCOUNTS_EDIT = 4;
inline constexpr int IDC_ACCOUNTS_CLOSE = 2;
inline constexpr int IDC_ACCOUNTS_HELP = 9;

// Template 135.
const platform::ui::DialogTemplate& AccountPageTemplate();

class CAccountPage final : public platform::ComObject<CAccountPage, platform::ui::PropertyPageBase> {
public:
    static constexpr CLSID clsid = CLSID_AccountPage;

    CAccountPage();

    HRESULT Apply() override;

    // The page's widgets while it is active (else null).
    QListWidget* AccountList() const { return m_list; }
    QPushButton* Button(int id) const;

    // The page's commands (also reached through its buttons).
    void OnAdd();
    void OnEdit();
    void OnRemove();
    void OnClose();
    void OnSelect();

protected:
    platform::ui::DialogForm::ItemFactory itemFactory() override { return &makePageItem; }
    void onInitPage(platform::ui::DialogForm& form) override;
    void exchange(platform::ui::PageExchange& exchange) override { (void)exchange; }

private:
    void Open();
    IFTPUser* SelectedAccount() const;
    void MarkDirty();

    ComPtr<IFTPUsers> m_accounts;
    QPointer<QListWidget> m_list;
};

} // namespace ftp
