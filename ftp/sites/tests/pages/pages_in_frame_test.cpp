// Both pages in the suite's property frame ("VYK.PropertyFrame" from VykDialogs), made by CLSID from VykFtp
// registered into a registry of the test's own, over a site collection, an account collection and an FTP
// object made there by ProgID; the collections are loaded from a registry bag of that registry. The page's
// own OK (connections) and Close (accounts) end the frame, which applies the page: the FTP object gets the
// chosen logon, and with no account selected nothing. Also: the module registers and creates its six classes
// and no site or account class.
#include "ftp/sites/account_page.h"
#include "ftp/sites/connections_page.h"

#include "ftp/sites/tests/pages/page_fakes.h"
#include "interfaces/vyk_bag.h"
#include "interfaces/vyk_dialogs.h"
#include "platform/com/activation.h"
#include "platform/registry/registry_key.h"
#include "testing/component_registry.h"
#include "testing/recording_ui_services.h"
#include "testing/temp_registry.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using platform::ui::MessageAnswer;

namespace {

const QString section = QStringLiteral("Software\\VYK Test");

// The shown page's list (the item `listId`), and an item of the same page.
QListWidget* shownList(int listId)
{
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* list = qobject_cast<QListWidget*>(widget);
        if (list && list->objectName() == QStringLiteral("item%1").arg(listId) && list->isVisible())
            return list;
    }
    return nullptr;
}
QPushButton* pageButton(QListWidget* list, int id)
{
    return list->parentWidget()->findChild<QPushButton*>(QStringLiteral("item%1").arg(id),
                                                         Qt::FindDirectChildrenOnly);
}

class PagesInFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* path : {VYK_FTP_LIBRARY, VYK_DIALOGS_LIBRARY, VYK_PROP_BAGS_LIBRARY}) {
            libraries.emplace_back();
            ASSERT_TRUE(libraries.back().load(QString::fromLatin1(path)));
            ASSERT_EQ(libraries.back().call("DllRegisterServer"), S_OK) << path;
        }
        // What an earlier session stored, saved by this library's own collections.
        ComPtr<CFTPSites> stored;
        ASSERT_EQ(CFTPSites::create(stored), S_OK);
        for (const auto& site : {makeSite("alpha.example", "bob", "pw-a", "/in", "acct-a"),
                                 makeSite("beta.example", "anonymous", "")})
            stored->Add(site.get());
        ASSERT_EQ(stored->Save(bag().get(), TRUE, TRUE), S_OK);
        ComPtr<CFTPAccounts> storedAccounts;
        ASSERT_EQ(CFTPAccounts::create(storedAccounts), S_OK);
        for (const auto& [name, password] : {std::pair{"carol", "pw-c"}, {"dave", "pw-d"}}) {
            ComPtr<CFTPUser> account;
            ASSERT_EQ(CFTPUser::create(account), S_OK);
            account->put_LogonName(QString::fromLatin1(name));
            account->put_LogonPassword(QString::fromLatin1(password));
            storedAccounts->Add(account.get());
        }
        ASSERT_EQ(storedAccounts->Save(bag().get(), TRUE, TRUE), S_OK);

        ASSERT_EQ(platform::createInstance(QStringLiteral("VYK.FTPSites"), sites), S_OK);
        ASSERT_EQ(sites.as<IPersistPropertyBag>()->Load(bag().get(), nullptr), S_OK);
        ASSERT_EQ(platform::createInstance(QStringLiteral("VYK.FTPAccounts"), accounts), S_OK);
        ASSERT_EQ(accounts.as<IPersistPropertyBag>()->Load(bag().get(), nullptr), S_OK);
        ASSERT_EQ(platform::createInstance(QStringLiteral("VYK.FTP"), ftpObject), S_OK);
        ASSERT_EQ(ftpObject->put_Host(QStringLiteral("ftp.other")), S_OK);
        ASSERT_EQ(ftpObject->put_LogonName(QStringLiteral("erin")), S_OK);
        ASSERT_EQ(ftpObject->put_LogonPassword(QStringLiteral("pw-e")), S_OK);
    }

    ComPtr<IPropertyBag> bag()
    {
        ComPtr<IVYKRegistryBag> made;
        EXPECT_EQ(platform::createInstance(QStringLiteral("VYK.RegistryBag"), made), S_OK);
        made->put_BaseKey(LONG(HKEY_CURRENT_USER));
        made->put_Section(section);
        made->put_Flags(VYK_USER_SETTINGS);
        return made.as<IPropertyBag>();
    }

    // A frame showing one page for the collection and the FTP object; shown modeless.
    ComPtr<IVYKDialog> showFrame(REFCLSID page, IUnknown* collection)
    {
        ComPtr<IVYKPropertyFrame> frame;
        EXPECT_EQ(platform::createInstance(QStringLiteral("VYK.PropertyFrame"), frame), S_OK);
        if (!frame) return {};
        std::vector<IUnknown*> objects;
        if (collection) objects.push_back(collection);
        objects.push_back(ftpObject.get());
        CLSID pages[] = {page};
        EXPECT_EQ(frame->AddPages(CAUUID{1, pages}, LONG(objects.size()), objects.data()), S_OK);
        ComPtr<IVYKDialog> dialog = frame.as<IVYKDialog>();
        EXPECT_EQ(dialog->Show(), S_OK);
        return dialog;
    }
    static LONG returnCode(IVYKDialog& dialog)
    {
        LONG code = -1;
        EXPECT_EQ(dialog.get_ReturnCode(&code), S_OK);
        return code;
    }
    QString logon()
    {
        QString host, name, password;
        ftpObject->get_Host(&host);
        ftpObject->get_LogonName(&name);
        ftpObject->get_LogonPassword(&password);
        return QStringList{host, name, password}.join(u' ');
    }

    TempRegistry registry;
    RecordingUiServices services;
    ScopedUiServices installed{services};
    std::vector<LoadedComponentLibrary> libraries;
    ComPtr<IFTPSites> sites;
    ComPtr<IFTPUsers> accounts;
    ComPtr<IFTP> ftpObject;
};

// The visible frame window.
QDialog* frameWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(widget);
        if (dialog && dialog->isVisible()) return dialog;
    }
    return nullptr;
}

// The page in the frame window whose list is the item `listId`.
QWidget* pageForm(QWidget* window, int listId)
{
    auto* list = window->findChild<QListWidget*>(QStringLiteral("item%1").arg(listId));
    return list ? list->parentWidget() : nullptr;
}

QImage shotOf(QWidget* window)
{
    return window->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

bool near(QRgb a, QRgb b)
{
    constexpr int tolerance = 16; // what the tint inside a group box changes in the shades drawn over it
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// The pixels a widget draws on its own (as `width` pixels wide) that the window's shot does not show where
// the widget is: covered by another control, or cut off. Pixels near the window's background colour, and
// those under `inside` (the controls it frames, in window coordinates), do not count.
int inkNotShown(const QImage& shot, QWidget* window, QWidget* widget, int width, const QList<QRect>& inside)
{
    const QSize size = widget->size();
    widget->resize(width, size.height());
    const QImage alone = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    widget->resize(size);
    const QRgb background = window->palette().color(QPalette::Window).rgb();
    const QPoint at = widget->mapTo(window, QPoint());
    int missing = 0;
    for (int y = 0; y < alone.height(); ++y) {
        for (int x = 0; x < alone.width(); ++x) {
            const QRgb ink = alone.pixel(x, y);
            const QPoint there = at + QPoint(x, y);
            if (near(ink, background) ||
                std::any_of(inside.begin(), inside.end(), [&](const QRect& r) { return r.contains(there); }))
                continue;
            if (!shot.rect().contains(there) || !near(shot.pixel(there), ink)) ++missing;
        }
    }
    return missing;
}

// A control's name in failure messages.
std::string nameOf(QWidget* widget)
{
    QString text;
    if (auto* label = qobject_cast<QLabel*>(widget)) text = label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) text = button->text();
    return QStringLiteral("%1 %2 \"%3\"")
        .arg(widget->objectName(), QString::fromLatin1(widget->metaObject()->className()), text)
        .toStdString();
}

// Both pages in one frame over both collections and the FTP object, drawn as a user sees them: only the shown
// page's controls, every control of it whole and uncovered (a label as wide as its text), the user drop-down
// closed, the tabs and the frame's buttons whole.
TEST_F(PagesInFrameTest, BothPagesInOneFrameAreDrawnOneAtATimeAndWhole)
{
    ComPtr<IVYKPropertyFrame> frame;
    ASSERT_EQ(platform::createInstance(QStringLiteral("VYK.PropertyFrame"), frame), S_OK);
    IUnknown* objects[] = {sites.get(), accounts.get(), ftpObject.get()};
    CLSID pages[] = {CLSID_FTPConnectionsPage, CLSID_AccountPage};
    ASSERT_EQ(frame->AddPages(CAUUID{2, pages}, 3, objects), S_OK);
    ComPtr<IVYKDialog> dialog = frame.as<IVYKDialog>();
    ASSERT_EQ(dialog->Show(), S_OK);
    QDialog* window = frameWindow();
    ASSERT_NE(window, nullptr);
    QWidget* sitesPage = pageForm(window, ftp::IDC_SITE_LIST);
    QWidget* accountsPage = pageForm(window, ftp::IDC_ACCOUNT_LIST);
    ASSERT_TRUE(sitesPage && accountsPage);
    auto* combo = sitesPage->findChild<QComboBox*>();
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->height(), combo->sizeHint().height()) << "the user drop-down is drawn closed";

    const struct {
        const char* name;
        QWidget* shown;
        QWidget* other;
    } states[] = {{"sites", sitesPage, accountsPage}, {"accounts", accountsPage, sitesPage}};
    for (const auto& state : states) {
        SCOPED_TRACE(state.name);
        frame->put_ActiveTab(state.shown == sitesPage ? CLSID_FTPConnectionsPage : CLSID_AccountPage);
        const QImage shot = shotOf(window);

        // Only the shown page is drawn: hiding the other one changes no pixel.
        const bool otherShown = state.other->isVisible();
        state.other->hide();
        EXPECT_TRUE(shotOf(window) == shot) << "the other page's controls are drawn too";
        state.other->setVisible(otherShown);

        QList<QWidget*> controls = state.shown->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        controls.push_back(window->findChild<QTabBar*>());
        for (const int id : {1, 2, 204, 9})
            controls.push_back(window->findChild<QPushButton*>(QStringLiteral("item%1").arg(id)));
        for (QWidget* control : controls) {
            ASSERT_NE(control, nullptr);
            if (!control->isVisible()) continue;
            const bool text = qobject_cast<QLabel*>(control) || qobject_cast<QRadioButton*>(control);
            const int width =
                text ? std::max(control->width(), control->sizeHint().width()) : control->width();
            QList<QRect> inside;
            for (QWidget* other : controls) {
                if (other && other != control && other->isVisible() &&
                    control->geometry().contains(other->geometry()) &&
                    other->parentWidget() == control->parentWidget())
                    inside.append(QRect(other->mapTo(window, QPoint()), other->size()));
            }
            EXPECT_EQ(inkNotShown(shot, window, control, width, inside), 0) << nameOf(control);
        }
        if (HasFailure())
            shot.save(QString::fromStdString(::testing::TempDir()) + "ftp_pages_" + state.name + ".png");
    }
    dialog->Hide();
}

TEST_F(PagesInFrameTest, TheConnectionsPageGivesTheChosenSiteToTheFtpObject)
{
    ComPtr<IVYKDialog> dialog = showFrame(CLSID_FTPConnectionsPage, sites.get());
    ASSERT_TRUE(dialog);
    auto* list = shownList(ftp::IDC_SITE_LIST);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), "alpha.example");
    list->setCurrentRow(0);
    pageButton(list, ftp::IDC_SITE_OK)->click();
    EXPECT_EQ(returnCode(*dialog), 1);
    EXPECT_EQ(logon(), "alpha.example bob pw-a");

    // OK replaced the listed site by a new one that kept its directory and account.
    ComPtr<IFTPSite> site;
    ASSERT_EQ(sites->get_Item(Variant(QStringLiteral("alpha.example")), site.put()), S_OK);
    QString directory, account;
    site->get_Directory(&directory);
    site->get_Account(&account);
    EXPECT_EQ(directory, "/in");
    EXPECT_EQ(account, "acct-a");
    LONG count = 0;
    sites->get_Count(&count);
    EXPECT_EQ(count, 2);
    EXPECT_TRUE(services.boxes().empty());
}

TEST_F(PagesInFrameTest, TheAccountPageGivesTheSelectedAccountAndNothingWithoutOne)
{
    ComPtr<IVYKDialog> dialog = showFrame(CLSID_AccountPage, accounts.get());
    ASSERT_TRUE(dialog);
    auto* list = shownList(ftp::IDC_ACCOUNT_LIST);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 2);
    list->setCurrentRow(1);
    pageButton(list, ftp::IDC_ACCOUNTS_CLOSE)->click();
    EXPECT_EQ(returnCode(*dialog), 1);
    EXPECT_EQ(logon(), "ftp.other dave pw-d");

    // The selected account deleted, Close leaves the object's logon as it is.
    dialog = showFrame(CLSID_AccountPage, accounts.get());
    list = shownList(ftp::IDC_ACCOUNT_LIST);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->currentRow(), 1); // the FTP object's account is selected on opening
    services.scriptAnswers({MessageAnswer::Yes});
    pageButton(list, ftp::IDC_ACCOUNTS_REMOVE)->click();
    ASSERT_EQ(list->count(), 1);
    pageButton(list, ftp::IDC_ACCOUNTS_CLOSE)->click();
    EXPECT_EQ(returnCode(*dialog), 1);
    EXPECT_EQ(logon(), "ftp.other dave pw-d");
    LONG count = 0;
    accounts->get_Count(&count);
    EXPECT_EQ(count, 1);
}

TEST_F(PagesInFrameTest, TheAccountPageWithoutACollectionEndsTheFrameAsCancel)
{
    ComPtr<IVYKDialog> dialog = showFrame(CLSID_AccountPage, nullptr);
    ASSERT_TRUE(dialog);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(returnCode(*dialog), 2);
}

TEST_F(PagesInFrameTest, TheModuleCreatesItsSixClassesAndNoSiteOrAccount)
{
    const struct {
        const char* progId;
        CLSID clsid;
    } classes[] = {
        {"VYK.FTP", CLSID_FTP},
        {"VYK.FTPParser", CLSID_FTPParser},
        {"VYK.FTPSites", CLSID_FTPSites},
        {"VYK.FTPConnectionsPage", CLSID_FTPConnectionsPage},
        {"VYK.FTPAccounts", CLSID_FTPAccounts},
        {"VYK.FTPAccountPage", CLSID_AccountPage},
    };
    for (const auto& c : classes) {
        SCOPED_TRACE(c.progId);
        CLSID clsid{};
        EXPECT_EQ(CLSIDFromProgID(QString::fromLatin1(c.progId) + ".1", &clsid), S_OK);
        EXPECT_EQ(clsid, c.clsid);
        ComPtr<IUnknown> object;
        EXPECT_EQ(platform::createInstance(QString::fromLatin1(c.progId), object), S_OK);
        platform::RegistryKey key;
        EXPECT_EQ(
            key.open(HKEY_CLASSES_ROOT, QStringLiteral("CLSID\\%1\\InprocServer32").arg(c.clsid.toString())),
            ERROR_SUCCESS);
        EXPECT_EQ(key.stringValue(QStringLiteral("ThreadingModel")), "Apartment");
    }
    for (const char* page : {"VYK.FTPConnectionsPage", "VYK.FTPAccountPage"}) {
        ComPtr<IPropertyPage> made;
        ASSERT_EQ(platform::createInstance(QString::fromLatin1(page), made), S_OK);
        PROPPAGEINFO info;
        ASSERT_EQ(made->GetPageInfo(&info), S_OK);
        EXPECT_EQ(info.pszTitle, QString::fromLatin1(page) == "VYK.FTPAccountPage"
                                     ? "FTP Accounts"
                                     : "Add/Modify FTP Locations");
    }
    for (const char* progId : {"VYK.FTPSite", "VYK.FTPUser"}) {
        CLSID none{};
        EXPECT_EQ(CLSIDFromProgID(QString::fromLatin1(progId), &none), CO_E_CLASSSTRING) << progId;
    }
}

} // namespace
