// The account page over the account collection and an FTP object stand-in, and the New FTP Account dialog
// run modally from it: the selection on opening, the dialog's checks, Edit changing only the password, Remove
// answered Yes and No, Apply with and without a selection, Close, and a page without a collection.
#include "ftp/sites/account_dialog.h"
#include "ftp/sites/account_page.h"

#include "ftp/sites/tests/pages/page_fakes.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

using namespace ftp;
using platform::ui::FrameButton;
using platform::ui::MessageAnswer;

namespace {

// Clears the field first so the text replaces what is there, then types it key by key so the field
// reacts as it does to real typing.
void type(QLineEdit* edit, const QString& text)
{
    edit->clear();
    QTest::keyClicks(edit, text);
}

// Each test opens the page over objects from SetUp and calls Deactivate before opening again, so
// every pass starts on a fresh page.
class AccountPageTest : public PageTest<CAccountPage> {
protected:
    AccountPageTest() : PageTest(QSize(400, 300), QRect(0, 0, 300, 200)) {}

    void SetUp() override
    {
        PageTest::SetUp();
        if (HasFatalFailure()) return;
        // The names differ in case and are added out of order, so the list's case-insensitive sort
        // shows: "bob", "carol", "Dave".
        ASSERT_EQ(CFTPAccounts::create(accounts), S_OK);
        for (const auto& [name, password] : {std::pair{"carol", "pw-c"}, {"Dave", "pw-d"}, {"bob", "pw-b"}}) {
            ComPtr<CFTPUser> account;
            ASSERT_EQ(CFTPUser::create(account), S_OK);
            account->put_LogonName(QString::fromLatin1(name));
            account->put_LogonPassword(QString::fromLatin1(password));
            ASSERT_EQ(accounts->Add(account.get()), S_OK);
        }
        // "CAROL" differs in case from the stored "carol", so opening shows whether matching
        // ignores case; "old" matches no stored password, so Apply's writes can be seen.
        ftpObject->logonName = QStringLiteral("CAROL");
        ftpObject->password = QStringLiteral("old");
    }

    void openWithBoth()
    {
        open({static_cast<IFTPUsers*>(accounts.get()), static_cast<IFTPSite*>(ftpObject.get())});
    }
    QString selected() const
    {
        // Gives "(none)" when no row is selected, so an expected selection reads as plain text.
        const int row = selectedRow(*page->AccountList());
        return row < 0 ? QStringLiteral("(none)") : page->AccountList()->item(row)->text();
    }
    QString storedPassword(const QString& name) const
    {
        ComPtr<IFTPUser> account;
        // "(missing)" stands for any failure of get_Item, that is, no account under that name.
        if (FAILED(accounts->get_Item(Variant(name), account.put()))) return QStringLiteral("(missing)");
        QString password;
        account->get_LogonPassword(&password);
        return password;
    }
    // Presses a page button; `inDialog` runs inside the dialog the button opens and must end it.
    void pressWithDialog(int id, const std::function<void(CNewAccountDlg&)>& inDialog)
    {
        // The button's click runs the dialog modally and returns only once it ends. The body is
        // therefore queued with a zero timer, and it runs inside the dialog's own event loop. The
        // ASSERT in it leaves only the lambda; `ran` shows whether it got that far.
        bool ran = false;
        QTimer::singleShot(0, page->form(), [&] {
            auto* dialog = dynamic_cast<CNewAccountDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            ran = true;
            inDialog(*dialog);
        });
        // If the dialog is still open after 20 s, the guard records a failure and rejects it, so
        // the test ends instead of hanging; the guard is stopped when it goes out of scope.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] {
            ADD_FAILURE() << "the dialog did not end";
            if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) modal->reject();
        });
        guard.start(20000);
        page->Button(id)->click();
        EXPECT_TRUE(ran);
    }
    std::vector<QString> boxTexts(size_t first) const
    {
        std::vector<QString> out;
        for (size_t i = first; i < services.boxes().size(); ++i)
            out.push_back(services.boxes()[i].text);
        return out;
    }

    ComPtr<CFTPAccounts> accounts;
};

TEST_F(AccountPageTest, OpeningSelectsTheObjectsAccountWhenListed)
{
    struct Case {
        const char* logonName;
        const char* selected;
        bool buttons;
    };
    // A listed name in another case selects that account and enables Edit and Remove. An unlisted
    // name selects nothing and leaves both disabled. In both cases opening leaves the page clean
    // and reports no status.
    for (const Case& c : {Case{"CAROL", "carol", true}, Case{"nobody", "(none)", false}}) {
        SCOPED_TRACE(c.logonName);
        ftpObject->logonName = QString::fromLatin1(c.logonName);
        openWithBoth();
        EXPECT_EQ(listed(*page->AccountList()), QStringList({"bob", "carol", "Dave"}));
        EXPECT_EQ(selected(), c.selected);
        EXPECT_EQ(page->Button(IDC_ACCOUNTS_EDIT)->isEnabled(), c.buttons);
        EXPECT_EQ(page->Button(IDC_ACCOUNTS_REMOVE)->isEnabled(), c.buttons);
        EXPECT_EQ(page->IsPageDirty(), S_FALSE);
        EXPECT_TRUE(site->statuses.empty());
        page->Deactivate();
    }
}

TEST_F(AccountPageTest, TheAddDialogChecksTheNameAndThePasswords)
{
    struct Case {
        const char* name;
        const char* user;
        const char* password;
        const char* confirm;
        std::vector<QString> boxes; // the boxes OK shows; none: the dialog ends and the account is added
    };
    const QString exists = QStringLiteral("This user already exists. Please enter a new user name.");
    const QString mismatch = QStringLiteral("The password confirmation does not match.");
    // The name check ignores case and comes before the password check: "DAVE" with differing
    // passwords shows only the exists box. An empty name with empty passwords is accepted.
    const Case cases[] = {
        {"a listed name in another case", "Bob", "x", "x", {exists}},
        {"a listed name with differing passwords", "DAVE", "x", "y", {exists}},
        {"differing passwords", "erin", "secret", "Secret", {mismatch}},
        {"a new name", "erin", "secret", "secret", {}},
        {"an empty name and empty passwords", "", "", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openWithBoth();
        const size_t firstBox = services.boxes().size();
        const QStringList before = listed(*page->AccountList());
        bool stayedOpen = false;
        pressWithDialog(IDC_ACCOUNTS_ADD, [&](CNewAccountDlg& dialog) {
            EXPECT_EQ(dialog.windowTitle(), "New FTP Account");
            EXPECT_TRUE(dialog.UserEdit()->isEnabled());
            EXPECT_EQ(dialog.PasswordEdit()->echoMode(), QLineEdit::Password);
            EXPECT_EQ(dialog.ConfirmEdit()->echoMode(), QLineEdit::Password);
            type(dialog.UserEdit(), QString::fromLatin1(c.user));
            type(dialog.PasswordEdit(), QString::fromLatin1(c.password));
            type(dialog.ConfirmEdit(), QString::fromLatin1(c.confirm));
            // A failed check shows its box and leaves the dialog open, so the body rejects it to
            // let the click return.
            dialog.OnOk();
            stayedOpen = dialog.isVisible();
            if (stayedOpen) dialog.reject();
        });
        EXPECT_EQ(boxTexts(firstBox), c.boxes);
        // The boxes of every pass so far carry an empty caption.
        for (const auto& box : services.boxes())
            EXPECT_EQ(box.caption, "");
        EXPECT_EQ(stayedOpen, !c.boxes.empty());
        if (c.boxes.empty()) {
            const QString user = QString::fromLatin1(c.user);
            EXPECT_EQ(listed(*page->AccountList()).size(), before.size() + 1);
            EXPECT_EQ(selected(), user);
            EXPECT_EQ(storedPassword(user), QString::fromLatin1(c.password));
            EXPECT_EQ(page->IsPageDirty(), S_OK);
        } else {
            EXPECT_EQ(listed(*page->AccountList()), before);
            EXPECT_EQ(page->IsPageDirty(), S_FALSE);
        }
        page->Deactivate();
    }
}

TEST_F(AccountPageTest, EditChangesOnlyThePassword)
{
    // An account without a name lets the name be typed, and still only its password changes.
    ComPtr<CFTPUser> unnamed;
    ASSERT_EQ(CFTPUser::create(unnamed), S_OK);
    unnamed->put_LogonPassword(QStringLiteral("pw-e"));
    ASSERT_EQ(accounts->Add(unnamed.get()), S_OK);
    // Runs once for "Dave" and once for the unnamed account added above, found in the list under
    // "".
    for (const char* name : {"Dave", ""}) {
        SCOPED_TRACE(name);
        const QString account = QString::fromLatin1(name);
        open({static_cast<IFTPUsers*>(accounts.get())});
        page->AccountList()->setCurrentRow(findExact(*page->AccountList(), account));
        const QString old = storedPassword(account);
        pressWithDialog(IDC_ACCOUNTS_EDIT, [&](CNewAccountDlg& dialog) {
            EXPECT_EQ(dialog.windowTitle(), "Change Password");
            EXPECT_EQ(dialog.UserEdit()->text(), account);
            // The name can be edited only when the account has none.
            EXPECT_EQ(dialog.UserEdit()->isEnabled(), account.isEmpty());
            EXPECT_EQ(dialog.PasswordEdit()->text(), old);
            EXPECT_EQ(dialog.ConfirmEdit()->text(), old);
            if (account.isEmpty()) type(dialog.UserEdit(), "zed");
            type(dialog.PasswordEdit(), "renewed");
            type(dialog.ConfirmEdit(), "renewed");
            dialog.OnOk();
        });
        EXPECT_EQ(storedPassword(account), "renewed");
        // The typed "zed" creates no account: the password goes to the account found under its old
        // name, and that name is still listed exactly once.
        EXPECT_EQ(storedPassword("zed"), "(missing)");
        EXPECT_EQ(listed(*page->AccountList()).count(account), 1);
        EXPECT_EQ(page->IsPageDirty(), S_OK);
        EXPECT_TRUE(services.boxes().empty());
        page->Deactivate();
    }
}

TEST_F(AccountPageTest, RemoveAsksAndYesRemovesFromCollectionAndList)
{
    // No runs first because the collection is shared across passes: after Yes removes bob, a later
    // pass could not select him.
    for (const MessageAnswer answer : {MessageAnswer::No, MessageAnswer::Yes}) {
        const bool yes = answer == MessageAnswer::Yes;
        SCOPED_TRACE(yes ? "Yes" : "No");
        open({static_cast<IFTPUsers*>(accounts.get())});
        page->AccountList()->setCurrentRow(findExact(*page->AccountList(), "bob"));
        const HRESULT dirtyBefore = page->IsPageDirty();
        // The next box answers with the scripted answer, so the outcome below depends only on it.
        services.scriptAnswers({answer});
        page->Button(IDC_ACCOUNTS_REMOVE)->click();
        ASSERT_FALSE(services.boxes().empty());
        const auto& box = services.boxes().back();
        EXPECT_EQ(box.text, "Are you sure you want to delete user bob?");
        EXPECT_EQ(box.caption, "Confirm");
        EXPECT_EQ(box.buttons, platform::ui::MessageButtons::YesNo);
        EXPECT_EQ(box.icon, platform::ui::MessageIcon::Question);
        EXPECT_EQ(storedPassword("bob"), yes ? "(missing)" : "pw-b");
        EXPECT_EQ(listed(*page->AccountList()),
                  yes ? QStringList({"carol", "Dave"}) : QStringList({"bob", "carol", "Dave"}));
        EXPECT_EQ(selected(), yes ? "(none)" : "bob");
        // Remove leaves the dirty state as the selection left it, whether the account went or
        // stayed.
        EXPECT_EQ(page->IsPageDirty(), dirtyBefore);
        page->Deactivate();
    }
}

TEST_F(AccountPageTest, ApplyGivesTheSelectedAccountToTheObjectsAndNothingWithoutOne)
{
    openWithBoth();
    page->AccountList()->setCurrentRow(findExact(*page->AccountList(), "Dave"));
    ASSERT_EQ(page->Apply(), S_OK);
    // Apply writes the selected account's name and then its password to the object, and the page
    // is clean afterwards.
    EXPECT_EQ(ftpObject->puts, QStringList({"LogonName=Dave", "LogonPassword=pw-d"}));
    EXPECT_EQ(page->IsPageDirty(), S_FALSE);

    // The selected account removed: Close applies, and the object keeps its logon.
    ftpObject->puts.clear();
    services.scriptAnswers({MessageAnswer::Yes});
    page->Button(IDC_ACCOUNTS_REMOVE)->click();
    ASSERT_EQ(selected(), "(none)");
    EXPECT_EQ(page->IsPageDirty(), S_OK);
    // Close presses the frame's OK, which the host records.
    page->Button(IDC_ACCOUNTS_CLOSE)->click();
    EXPECT_EQ(host.pressed, std::vector<FrameButton>{FrameButton::Ok});
    ASSERT_EQ(page->Apply(), S_OK);
    // With no account selected, Apply writes nothing, so the object keeps "Dave" from the first
    // Apply.
    EXPECT_TRUE(ftpObject->puts.isEmpty());
    EXPECT_EQ(ftpObject->logonName, "Dave");
    EXPECT_EQ(page->IsPageDirty(), S_FALSE);
}

TEST_F(AccountPageTest, APageWithoutACollectionClosesTheFrame)
{
    // Only the FTP object is given, so there is no collection to list.
    open({static_cast<IFTPSite*>(ftpObject.get())});
    EXPECT_TRUE(host.pressed.empty()); // not while the frame activates the page
    // The Cancel press is posted rather than made while opening, so it arrives only when posted
    // events are delivered.
    QCoreApplication::sendPostedEvents(page->form());
    EXPECT_EQ(host.pressed, std::vector<FrameButton>{FrameButton::Cancel});
    EXPECT_EQ(page->AccountList()->count(), 0);
    EXPECT_EQ(page->IsPageDirty(), S_FALSE);
}

} // namespace
