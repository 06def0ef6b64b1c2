/*
 * Provides the property page that edits one FTP site (host, anonymous or named logon, password)
 * next to a sorted list of the sites from the first page object with IFTPSites. The editor's
 * values live in m_bstrHost, m_bstrLogonName and m_bstrLogonPassword: ReadEditor copies them from
 * the widgets and ShowEditor copies them back. m_bUpdating makes the signal handlers return early
 * while the code itself changes the widgets. Add, Modify and Remove change only the list and the
 * two pending queues. Apply sends the queued removals and additions to the collection and then
 * writes the editor's values into each page object with IFTPSite.
 */
#include "ftp/sites/connections_page.h"

#include "ftp/base/ftp_strings.h"
#include "ftp/sites/ftp_site.h"
#include "platform/ui/dialog_form.h"
#include "platform/ui/page_events.h"
#include "platform/ui/ui_services.h"
#include "shared/errors/error_box.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>

using platform::ui::DialogForm;
using platform::ui::DialogItem;
using platform::ui::DialogItemKind;
using platform::ui::DialogTemplate;
using platform::ui::ItemStyleGroup;
using platform::ui::ItemStyleTabStop;

namespace ftp {

namespace {

// Compared without regard to case, so a logon named "Anonymous" also counts as anonymous.
const QString kAnonymous = QStringLiteral("anonymous");
using SiteItem = HeldItem<IFTPSite>;

bool isAnonymous(const QString& logonName)
{
    return QString::compare(logonName, kAnonymous, Qt::CaseInsensitive) == 0;
}

DialogItem Item(int id, DialogItemKind kind, const char* text, QRect rect, std::uint32_t styles = 0,
                QString className = {})
{
    return {id, kind, QString::fromLatin1(text), styles, rect, std::move(className)};
}

} // namespace

const DialogTemplate& ConnectionsPageTemplate()
{
    // This page template carries its own OK and Cancel buttons, which press the frame's buttons.
    static const DialogTemplate dialog{
        QString(),
        QStringLiteral("MS Sans Serif"),
        8,
        QSize(209, 221),
        {
            Item(-1, DialogItemKind::Label, "&Name of FTP site:", QRect(5, 8, 55, 8)),
            Item(IDC_SITE_HOST, DialogItemKind::Edit, "", QRect(5, 18, 146, 12), ItemStyleTabStop),
            Item(-1, DialogItemKind::GroupBox, "Log on as:", QRect(5, 36, 146, 45)),
            Item(IDC_SITE_ANONYMOUS, DialogItemKind::RadioButton, "Anon&ymous", QRect(11, 48, 52, 10),
                 ItemStyleGroup | ItemStyleTabStop),
            Item(IDC_SITE_USER, DialogItemKind::RadioButton, "&User", QRect(11, 62, 31, 10)),
            Item(IDC_SITE_USER_NAME, DialogItemKind::Custom, "", QRect(50, 61, 94, 63), ItemStyleTabStop,
                 comboBoxClass),
            Item(-1, DialogItemKind::Label, "&Password:", QRect(5, 86, 33, 8)),
            Item(IDC_SITE_PASSWORD, DialogItemKind::Edit, "", QRect(5, 97, 146, 12), ItemStyleTabStop),
            Item(-1, DialogItemKind::Label, "FTP &sites:", QRect(5, 117, 31, 8)),
            Item(IDC_SITE_LIST, DialogItemKind::Custom, "", QRect(5, 127, 146, 89), ItemStyleTabStop,
                 listBoxClass),
            Item(IDC_SITE_OK, DialogItemKind::DefaultPushButton, "OK", QRect(161, 9, 40, 14),
                 ItemStyleTabStop),
            Item(IDC_SITE_CANCEL, DialogItemKind::PushButton, "Cancel", QRect(161, 27, 40, 14),
                 ItemStyleTabStop),
            Item(IDC_SITE_ADD, DialogItemKind::PushButton, "Add", QRect(161, 54, 40, 14), ItemStyleTabStop),
            Item(IDC_SITE_MODIFY, DialogItemKind::PushButton, "Modify", QRect(161, 75, 40, 14),
                 ItemStyleTabStop),
            Item(IDC_SITE_REMOVE, DialogItemKind::PushButton, "Remove", QRect(161, 96, 40, 14),
                 ItemStyleTabStop),
        },
    };
    return dialog;
}

CFTPConnectionsPage::CFTPConnectionsPage()
{
    InitFtpStrings();
    setPage(ConnectionsPageTemplate(), FtpString(IDS_FTP_CONNECTIONS_PAGE_TITLE));
}

QPushButton* CFTPConnectionsPage::Button(int id) const
{
    return form() ? form()->itemAs<QPushButton>(id) : nullptr;
}

void CFTPConnectionsPage::onInitPage(DialogForm& form)
{
    m_list = form.itemAs<QListWidget>(IDC_SITE_LIST);
    m_userCombo = form.itemAs<QComboBox>(IDC_SITE_USER_NAME);
    m_host = form.itemAs<QLineEdit>(IDC_SITE_HOST);
    m_password = form.itemAs<QLineEdit>(IDC_SITE_PASSWORD);
    m_anonymous = form.itemAs<QRadioButton>(IDC_SITE_ANONYMOUS);
    m_user = form.itemAs<QRadioButton>(IDC_SITE_USER);
    m_password->setEchoMode(QLineEdit::Password);
    // A new widget starts from what the page objects hold; what an earlier widget left pending is dropped.
    m_pSites.reset();
    m_pendingRemovals.clear();
    m_pendingAdditions.clear();
    // The signals are connected before Open runs. Open's setChecked and setText calls raise
    // neither clicked nor textEdited, because those signals come only from user actions.
    ConnectWidgets(form);
    Open();
}

void CFTPConnectionsPage::ConnectWidgets(DialogForm& form)
{
    // The form is the context of each connection, so the connections end when the form goes.
    auto onClick = [&form](QAbstractButton* button, auto handler) {
        QObject::connect(button, &QAbstractButton::clicked, &form, handler);
    };
    onClick(Button(IDC_SITE_ADD), [this] { OnAdd(); });
    onClick(Button(IDC_SITE_MODIFY), [this] { OnModify(); });
    onClick(Button(IDC_SITE_REMOVE), [this] { OnRemove(); });
    onClick(Button(IDC_SITE_OK), [this] { OnOk(); });
    onClick(Button(IDC_SITE_CANCEL), [this] { OnCancel(); });
    onClick(m_anonymous, [this] { OnAnonymousChosen(); });
    onClick(m_user, [this] { OnUserChosen(); });
    QObject::connect(m_list, &QListWidget::itemSelectionChanged, &form, [this] { OnSiteSelected(); });
    QObject::connect(m_host, &QLineEdit::textEdited, &form, [this] { OnHostEdited(); });
    QObject::connect(m_password, &QLineEdit::textEdited, &form, [this] { OnLogonEdited(); });
    // Typing a user name and picking one from the drop-down both reach OnLogonEdited, just as
    // typing a password does.
    QObject::connect(m_userCombo->lineEdit(), &QLineEdit::textEdited, &form, [this] { OnLogonEdited(); });
    QObject::connect(m_userCombo, &QComboBox::activated, &form, [this] { OnLogonEdited(); });
}

void CFTPConnectionsPage::Open()
{
    // The start state is anonymous logon, a disabled user combo and all three list buttons
    // disabled.
    m_host->setFocus();
    m_anonymous->setChecked(true);
    EnableButtons(false, false, false);
    m_userCombo->setEnabled(false);
    for (const ComPtr<IDispatch>& object : objects()) {
        if ((m_pSites = object.as<IFTPSites>())) break;
    }
    if (m_pSites) FillFromCollection();
    // The editor is seeded from the first page object with IFTPSite. The list buttons stay
    // disabled until the user selects or edits.
    for (const ComPtr<IDispatch>& object : objects()) {
        if (auto site = object.as<IFTPSite>()) {
            ReadSite(site.get());
            ShowEditor();
            break;
        }
    }
}

void CFTPConnectionsPage::FillFromCollection()
{
    LONG count = 0;
    if (FAILED(m_pSites->get_Count(&count))) return;
    for (LONG i = 0; i < count; ++i) {
        ComPtr<IFTPSite> site;
        QString host;
        QString logonName;
        // A site whose item, host or logon name cannot be read is left out of the list.
        if (FAILED(m_pSites->get_Item(Variant(std::int32_t(i)), site.put())) || !site ||
            FAILED(site->get_Host(&host)) || FAILED(site->get_LogonName(&logonName)))
            continue;
        insertSorted(*m_list, new SiteItem(host, site.get()));
        // Only named logons are offered in the user combo, and anonymous ones never appear there.
        if (!isAnonymous(logonName)) insertSorted(*m_userCombo, logonName);
    }
}

int CFTPConnectionsPage::FindSiteItem() const
{
    return m_list ? findExact(*m_list, m_bstrHost) : -1;
}

void CFTPConnectionsPage::ReadEditor()
{
    // Returns without reading while ShowEditor or another muted update is setting the widgets.
    if (m_bUpdating || !m_host) return;
    m_bstrHost = m_host->text();
    m_bstrLogonPassword = m_password->text();
    // The combo's edit field shows the chosen entry's text, or what was typed.
    m_bstrLogonName = m_anonymous->isChecked() ? kAnonymous : m_userCombo->lineEdit()->text();
}

void CFTPConnectionsPage::ShowEditor()
{
    // Raised so that any handler fired by these widget changes returns without reading half-set
    // values.
    m_bUpdating = true;
    m_host->setText(m_bstrHost);
    // An empty logon name is stored as anonymous, so a site without a name shows Anonymous
    // checked.
    if (m_bstrLogonName.isEmpty()) m_bstrLogonName = kAnonymous;
    const bool named = !isAnonymous(m_bstrLogonName);
    m_user->setChecked(named);
    m_anonymous->setChecked(!named);
    // For an anonymous logon, the combo keeps whatever text it had but is disabled.
    if (named) m_userCombo->lineEdit()->setText(m_bstrLogonName);
    m_userCombo->setEnabled(named);
    m_password->setText(m_bstrLogonPassword);
    m_bUpdating = false;
}

void CFTPConnectionsPage::ResetEditor()
{
    m_bstrHost.clear();
    m_bstrLogonName = kAnonymous;
    m_bstrLogonPassword.clear();
    ShowEditor();
}

// The editor's values from a site; a value the site cannot give is left as it is.
void CFTPConnectionsPage::ReadSite(IFTPSite* site)
{
    // The results are not checked, so a failed read keeps the earlier value.
    site->get_Host(&m_bstrHost);
    site->get_LogonName(&m_bstrLogonName);
    site->get_LogonPassword(&m_bstrLogonPassword);
}

void CFTPConnectionsPage::ShowSiteItem(int row)
{
    // A row without a held site leaves the editor as it is, but the page is still marked dirty.
    if (IFTPSite* site = heldObject<IFTPSite>(*m_list, row)) {
        ReadSite(site);
        ShowEditor();
        // Only Remove is enabled after a listed site is shown. Modify becomes enabled once the
        // logon is edited.
        EnableButtons(false, false, true);
    }
    MarkDirty();
}

void CFTPConnectionsPage::ApplyButtonRule()
{
    const int row = FindSiteItem();
    // Add needs an unlisted, non-empty host and a logon name. Modify needs a listed host and a
    // logon name. Remove needs a listed host. For example, the unlisted host "h" with logon
    // "anonymous" enables Add only.
    EnableButtons(row < 0 && !m_bstrHost.isEmpty() && !m_bstrLogonName.isEmpty(),
                  row >= 0 && !m_bstrLogonName.isEmpty(), row >= 0);
}

void CFTPConnectionsPage::EnableButtons(bool add, bool modify, bool remove)
{
    Button(IDC_SITE_ADD)->setEnabled(add);
    Button(IDC_SITE_MODIFY)->setEnabled(modify);
    Button(IDC_SITE_REMOVE)->setEnabled(remove);
}

// A new site with the editor's values (and, for a replacement, the replaced site's Directory and Account);
// a failure is shown in an error box and gives null.
ComPtr<IFTPSite> CFTPConnectionsPage::MakeEditedSite(IFTPSite* replaced)
{
    ComPtr<CFTPSite> made;
    HRESULT hr = CFTPSite::create(made);
    if (FAILED(hr)) {
        ShowObjectErrorMessage(hr, nullptr, form());
        return {};
    }
    ComPtr<IFTPSite> site(made.get());
    // An empty logon name is stored as anonymous, as ShowEditor shows it.
    if (m_bstrLogonName.isEmpty()) m_bstrLogonName = kAnonymous;
    hr = site->put_Host(m_bstrHost);
    if (SUCCEEDED(hr)) hr = site->put_LogonName(m_bstrLogonName);
    if (SUCCEEDED(hr)) hr = site->put_LogonPassword(m_bstrLogonPassword);
    QString kept;
    // Directory and Account are copied over only when the replaced site can give them. A failed
    // read skips the copy and does not count as an error, and kept is reused for both values.
    if (SUCCEEDED(hr) && replaced && SUCCEEDED(replaced->get_Directory(&kept)))
        hr = site->put_Directory(kept);
    if (SUCCEEDED(hr) && replaced && SUCCEEDED(replaced->get_Account(&kept))) hr = site->put_Account(kept);
    if (FAILED(hr)) {
        // The error box is given the new site so that it can show that object's error.
        ShowObjectErrorMessage(hr, site.get(), form());
        return {};
    }
    return site;
}

void CFTPConnectionsPage::AddEditedSite()
{
    ReadEditor();
    if (ComPtr<IFTPSite> site = MakeEditedSite(nullptr)) {
        // The list shows the host at once, but the collection sees the site only when Apply runs.
        insertSorted(*m_list, new SiteItem(m_bstrHost, site.get()));
        m_pendingAdditions.push_back(site);
    }
    // The page is marked dirty even when the site could not be made.
    MarkDirty();
}

void CFTPConnectionsPage::ReplaceEditedSite()
{
    ReadEditor();
    const int row = FindSiteItem();
    if (row < 0) return;
    // The static_cast holds because this page inserts only SiteItem objects into the list.
    auto* item = static_cast<SiteItem*>(m_list->item(row));
    if (ComPtr<IFTPSite> site = MakeEditedSite(item->object())) {
        // The host is queued for removal and the new site for addition, so Apply removes the old
        // entry under that host and then adds the new one. The list item now holds the new object.
        m_pendingRemovals.append(m_bstrHost);
        item->setObject(site.get());
        m_pendingAdditions.push_back(site);
    }
    MarkDirty();
}

void CFTPConnectionsPage::OnAdd()
{
    AddEditedSite();
    // After an add the editor is cleared and every list button is disabled.
    ResetEditor();
    EnableButtons(false, false, false);
}

void CFTPConnectionsPage::OnModify()
{
    ReplaceEditedSite();
    EnableButtons(false, false, true);
}

void CFTPConnectionsPage::OnRemove()
{
    ReadEditor();
    const int row = FindSiteItem();
    // A host that is not listed removes nothing and only marks the page dirty.
    if (row < 0) {
        MarkDirty();
        return;
    }
    // If the answer is No, nothing changes.
    if (!ConfirmRemoval(m_list->item(row)->text()) || !m_list) return; // the widget may go with the box
    // A site added since the page opened is only forgotten; a listed one is removed on Apply.
    const auto added =
        std::find_if(m_pendingAdditions.begin(), m_pendingAdditions.end(), [&](const auto& site) {
            QString host;
            return SUCCEEDED(site->get_Host(&host)) &&
                   QString::compare(host, m_bstrHost, Qt::CaseInsensitive) == 0;
        });
    if (added != m_pendingAdditions.end()) {
        m_pendingAdditions.erase(added);
    } else {
        m_pendingRemovals.append(m_bstrHost);
    }
    m_bUpdating = true; // the selection goes with the item: no site is shown for it
    delete m_list->takeItem(row);
    m_list->clearSelection();
    m_bUpdating = false;
    ResetEditor();
    EnableButtons(false, false, false);
    m_host->setFocus();
    MarkDirty();
}

// Asks whether the listed site may go, as the account page asks for an account.
bool CFTPConnectionsPage::ConfirmRemoval(const QString& host)
{
    QString question = FtpString(IDS_FTP_DELETE_SITE);
    // Every "%s" in the message is replaced by the listed host text.
    question.replace(QLatin1String("%s"), host);
    using namespace platform::ui;
    return showMessage(question, FtpString(IDS_FTP_CONFIRM), MessageButtons::YesNo, MessageIcon::Question,
                       form()) == MessageAnswer::Yes;
}

void CFTPConnectionsPage::OnOk()
{
    // A non-empty host is saved before the frame closes: a listed host replaces its site and a new
    // host adds one. With an empty host, OK only presses the frame button.
    if (!m_bstrHost.isEmpty()) {
        if (FindSiteItem() >= 0) {
            ReplaceEditedSite();
        } else {
            AddEditedSite();
        }
    }
    platform::ui::pressFrameButton(form(), platform::ui::FrameButton::Ok);
}

void CFTPConnectionsPage::OnCancel()
{
    platform::ui::pressFrameButton(form(), platform::ui::FrameButton::Cancel);
}

void CFTPConnectionsPage::OnSiteSelected()
{
    // Ignores the selection changes that the page makes itself, such as those in OnRemove and
    // OnHostEdited.
    if (m_bUpdating) return;
    const int row = selectedRow(*m_list);
    if (row >= 0) ShowSiteItem(row);
}

void CFTPConnectionsPage::OnHostEdited()
{
    if (m_bUpdating) return;
    ReadEditor();
    const int row = FindSiteItem();
    // An unlisted host starts a fresh entry: the logon resets to anonymous, the password is
    // cleared and the list loses its selection. Add is enabled only when the host is not empty.
    if (row < 0) {
        m_bstrLogonName = kAnonymous;
        m_bstrLogonPassword.clear();
        m_bUpdating = true;
        m_user->setChecked(false);
        m_anonymous->setChecked(true);
        m_userCombo->setEnabled(false);
        m_password->clear();
        m_list->clearSelection();
        m_bUpdating = false;
        EnableButtons(!m_bstrHost.isEmpty(), false, false);
    } else {
        m_bUpdating = true;
        // Typing a listed host selects its row while handlers are muted, and then shows that site
        // explicitly.
        m_list->setCurrentRow(row);
        m_bUpdating = false;
        ShowSiteItem(row);
        // The cursor moves to the end, so typing continues after the host that ShowEditor set.
        m_host->setCursorPosition(int(m_host->text().size()));
    }
    MarkDirty();
}

void CFTPConnectionsPage::OnLogonEdited()
{
    if (m_bUpdating) return;
    ReadEditor();
    ApplyButtonRule();
    MarkDirty();
}

void CFTPConnectionsPage::OnAnonymousChosen()
{
    // Both radio buttons are set explicitly before the logon is read again.
    m_user->setChecked(false);
    m_anonymous->setChecked(true);
    m_userCombo->setEnabled(false);
    OnLogonEdited();
}

void CFTPConnectionsPage::OnUserChosen()
{
    m_user->setChecked(true);
    m_anonymous->setChecked(false);
    m_userCombo->setEnabled(true);
    // Focus moves to the combo so that a user name can be typed at once.
    m_userCombo->setFocus();
    OnLogonEdited();
}

void CFTPConnectionsPage::MarkDirty()
{
    if (!isDirty()) setDirty(true);
}

HRESULT CFTPConnectionsPage::Apply()
{
    Q_ASSERT_X(QThread::currentThread() == QCoreApplication::instance()->thread(),
               "CFTPConnectionsPage::Apply", "called on the UI thread");
    // Removals first: a replaced site (one removal, one addition under its host) ends as the new object.
    if (m_pSites) {
        // The results of Remove and Add are not checked, and a failed one is not retried.
        for (const QString& host : m_pendingRemovals)
            m_pSites->Remove(Variant(host));
        for (const ComPtr<IFTPSite>& site : m_pendingAdditions)
            m_pSites->Add(site.get());
    }
    // The queues are emptied even when some collection calls failed.
    m_pendingRemovals.clear();
    m_pendingAdditions.clear();
    const HRESULT hr = ApplyToPageObjects();
    // The page stays dirty when writing to the page objects failed.
    if (SUCCEEDED(hr)) setDirty(false);
    return hr;
}

// The editor's values into every page object with IFTPSite (none with an empty host); each failure is shown,
// and the last object's result is the answer.
HRESULT CFTPConnectionsPage::ApplyToPageObjects()
{
    HRESULT last = S_OK;
    // With an empty host nothing is written and S_OK is returned.
    if (m_bstrHost.isEmpty()) return last;
    for (const ComPtr<IDispatch>& object : objects()) {
        auto site = object.as<IFTPSite>();
        if (!site) continue;
        HRESULT hr = site->put_Host(m_bstrHost);
        if (SUCCEEDED(hr)) hr = site->put_LogonName(m_bstrLogonName);
        if (SUCCEEDED(hr)) hr = site->put_LogonPassword(m_bstrLogonPassword);
        if (FAILED(hr)) ShowObjectErrorMessage(hr, site.get(), form());
        // Only the last object's result is returned. For example, if the first object fails and
        // the second succeeds, the answer is S_OK, though the first failure has already been
        // shown.
        last = hr;
    }
    return last;
}

} // namespace ftp
