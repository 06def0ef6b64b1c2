// CFTPConnectionsPage ("VYK.FTPConnectionsPage.1", template 111, "Add/Modify FTP Locations"): the site
// collection's property page. It lists the sites of the first page object with IFTPSites by host and edits
// one site at a time (host, anonymous or a named user, password). New, replaced and removed sites are kept as
// pending changes and handed to that collection on Apply, removals first; Apply also writes the editor's
// values into every page object with IFTPSite, so a client chooses an FTP object's connection by showing the
// page for it and a collection. The page never saves the collection.
//
// A replaced site (Modify) is a new site object with the edited host and logon; it keeps the replaced site's
// Directory and Account. Remove asks first (Yes/No), as the account page does. Pending changes with no
// collection among the page objects are dropped on Apply.
//
// Threads: apartment-threaded, UI thread only (the page base checks Activate; Apply asserts it).
#pragma once

#include "ftp/sites/page_lists.h"
#include "interfaces/vyk_ftp_codes.h"
#include "interfaces/vyk_ftp_sites.h"
#include "platform/com/com_object.h"
#include "platform/ui/property_page.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

#include <vector>

namespace ftp {

inline constexpr int IDD_FTP_CONNECTIONS_PAGE = 111;
inline constexpr int IDC_SITE_HOST = 205;
inline constexpr int IDC_SITE_ANONYMOUS = 206;
inline constexpr int IDC_SITE_USER = 207;
inline constexpr int IDC_SITE_USER_NAME = 208;
inline constexpr int IDC_SITE_PASSWORD = 209;
inline constexpr int IDC_SITE_LIST = 210;
inline constexpr int IDC_SITE_OK = 1;
inline constexpr int IDC_SITE_CANCEL = 2;
inline constexpr int IDC_SITE_ADD = 3;
inline constexpr int IDC_SITE_MODIFY = 4;
inline constexpr int IDC_SITE_REMOVE = 5;

// Template 111.
const platform::ui::DialogTemplate& ConnectionsPageTemplate();

class CFTPConnectionsPage final
    : public platform::ComObject<CFTPConnectionsPage, platform::ui::PropertyPageBase> {
public:
    static constexpr CLSID clsid = CLSID_FTPConnectionsPage;

    CFTPConnectionsPage();

    HRESULT Apply() override;

    // The page's widgets while it is active (else null).
    QListWidget* SiteList() const { return m_list; }
    QComboBox* UserCombo() const { return m_userCombo; }
    QLineEdit* HostEdit() const { return m_host; }
    QLineEdit* PasswordEdit() const { return m_password; }
    QRadioButton* AnonymousButton() const { return m_anonymous; }
    QRadioButton* UserButton() const { return m_user; }
    QPushButton* Button(int id) const;

    // The pending changes, in the order recorded.
    const QStringList& PendingRemovals() const { return m_pendingRemovals; }
    const std::vector<ComPtr<IFTPSite>>& PendingAdditions() const { return m_pendingAdditions; }

    // The page's commands (also reached through its widgets).
    void OnAdd();
    void OnModify();
    void OnRemove();
    void OnOk();
    void OnCancel();
    void OnSiteSelected();
    void OnHostEdited();
    void OnLogonEdited();
    void OnAnonymousChosen();
    void OnUserChosen();

protected:
    platform::ui::DialogForm::ItemFactory itemFactory() override { return &makePageItem; }
    void onInitPage(platform::ui::DialogForm& form) override;
    void exchange(platform::ui::PageExchange& exchange) override { (void)exchange; }

private:
    void Open();
    void FillFromCollection();
    void ConnectWidgets(platform::ui::DialogForm& form);
    int FindSiteItem() const;
    void ReadEditor();
    void ShowEditor();
    void ResetEditor();
    void ReadSite(IFTPSite* site);
    void ShowSiteItem(int row);
    void ApplyButtonRule();
    void EnableButtons(bool add, bool modify, bool remove);
    ComPtr<IFTPSite> MakeEditedSite(IFTPSite* replaced);
    void AddEditedSite();
    void ReplaceEditedSite();
    bool ConfirmRemoval(const QString& host);
    HRESULT ApplyToPageObjects();
    void MarkDirty();

    QString m_bstrHost;
    QString m_bstrLogonName;
    QString m_bstrLogonPassword;
    ComPtr<IFTPSites> m_pSites;
    QStringList m_pendingRemovals;
    std::vector<ComPtr<IFTPSite>> m_pendingAdditions;
    bool m_bUpdating = false;

    QPointer<QListWidget> m_list;
    QPointer<QComboBox> m_userCombo;
    QPointer<QLineEdit> m_host;
    QPointer<QLineEdit> m_password;
    QPointer<QRadioButton> m_anonymous;
    QPointer<QRadioButton> m_user;
};

} // namespace ftp
