// The connections page over the site collection (wrapped to record Add and Remove) and an FTP object
// stand-in: opening, the pending changes and the order Apply hands them over, the editor while a host is
// typed (real key presses), OK, Apply into the page objects, and Modify keeping a site's directory and
// account.
#include "ftp/sites/connections_page.h"

#include "ftp/sites/tests/pages/page_fakes.h"

#include <QTest>
#include <gtest/gtest.h>

#include <functional>

using namespace ftp;
using platform::ui::FrameButton;
using platform::ui::MessageAnswer;

namespace {

// The combo's item texts, in order.
QStringList listed(const QComboBox& combo)
{
    QStringList out;
    for (int i = 0; i < combo.count(); ++i)
        out.append(combo.itemText(i));
    return out;
}

// The host of each site, in the order held, which is used to compare the pending additions.
QStringList hostsOf(const std::vector<ComPtr<IFTPSite>>& sites)
{
    QStringList out;
    for (const auto& site : sites) {
        QString host;
        site->get_Host(&host);
        out.append(host);
    }
    return out;
}

class ConnectionsPageTest : public PageTest<CFTPConnectionsPage> {
public:
    ConnectionsPageTest() : PageTest(QSize(500, 500), QRect(0, 0, 400, 400)) {}

    void SetUp() override
    {
        PageTest::SetUp();
        if (HasFatalFailure()) return;
        // The stored sites are added through `inner`, so they are not recorded. `calls` then holds
        // only what the page does. "alpha.example" alone has a directory and an account.
        ASSERT_EQ(RecordingSites::create(sites), S_OK);
        for (const auto& stored :
             {makeSite("alpha.example", "bob", "pw1", "/in", "acct-a"),
              makeSite("Beta.example", "anonymous", ""), makeSite("gamma.example", "carol", "pw3"),
              makeSite("delta.example", "bob", "pw4")})
            ASSERT_EQ(sites->inner->Add(stored.get()), S_OK);
        // The object's host is not among the stored sites, so the editor opens on a site that is
        // not listed.
        ftpObject->host = QStringLiteral("ftp.other");
        ftpObject->logonName = QStringLiteral("dave");
        ftpObject->password = QStringLiteral("secret");
    }

    void openWithBoth()
    {
        open({static_cast<IFTPSites*>(sites.get()), static_cast<IFTPSite*>(ftpObject.get())});
    }

    // Types a host into the emptied host field, key by key.
    void typeHost(const QString& text)
    {
        page->HostEdit()->clear();
        QTest::keyClicks(page->HostEdit(), text);
    }
    void selectSite(const QString& text)
    {
        const int row = findExact(*page->SiteList(), text);
        ASSERT_GE(row, 0) << text.toStdString();
        page->SiteList()->setCurrentRow(row);
    }
    void typePassword(const QString& text)
    {
        page->PasswordEdit()->clear();
        QTest::keyClicks(page->PasswordEdit(), text);
    }
    // Asserts that the button is enabled first, because clicking a disabled QPushButton does
    // nothing and the test would go on silently.
    void press(int id)
    {
        QPushButton* button = page->Button(id);
        ASSERT_TRUE(button->isEnabled()) << "button " << id;
        button->click();
    }
    // Add, Modify and Remove enabled, as "AMR" with "-" for a disabled one.
    QString buttons() const
    {
        // For example "-MR" when only Modify and Remove are enabled.
        QString out;
        out += page->Button(IDC_SITE_ADD)->isEnabled() ? u'A' : u'-';
        out += page->Button(IDC_SITE_MODIFY)->isEnabled() ? u'M' : u'-';
        out += page->Button(IDC_SITE_REMOVE)->isEnabled() ? u'R' : u'-';
        return out;
    }

    ComPtr<RecordingSites> sites;
};

TEST_F(ConnectionsPageTest, OpensWithTheSortedSitesAndUsersAndTheFtpObjectsLogonInTheEditor)
{
    openWithBoth();
    // Sites sort ignoring case. The user combo lists the named users, sorted, keeping the
    // duplicate "bob" and leaving out "anonymous". The editor's user "dave" is shown though it is
    // not among the items.
    EXPECT_EQ(listed(*page->SiteList()),
              QStringList({"alpha.example", "Beta.example", "delta.example", "gamma.example"}));
    EXPECT_EQ(listed(*page->UserCombo()), QStringList({"bob", "bob", "carol"}));
    EXPECT_EQ(page->HostEdit()->text(), "ftp.other");
    EXPECT_TRUE(page->UserButton()->isChecked());
    EXPECT_FALSE(page->AnonymousButton()->isChecked());
    EXPECT_TRUE(page->UserCombo()->isEnabled());
    EXPECT_EQ(page->UserCombo()->currentText(), "dave");
    EXPECT_EQ(page->PasswordEdit()->text(), "secret");
    EXPECT_EQ(page->PasswordEdit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(buttons(), "---");
    EXPECT_EQ(page->IsPageDirty(), S_FALSE);
    EXPECT_TRUE(site->statuses.empty());
}

TEST_F(ConnectionsPageTest, AnAnonymousObjectOrNoCollectionOpensAsSuch)
{
    // Upper case still counts as anonymous, so matching of that name ignores case.
    ftpObject->logonName = QStringLiteral("ANONYMOUS");
    open({static_cast<IFTPSite*>(ftpObject.get())});
    EXPECT_EQ(page->SiteList()->count(), 0);
    EXPECT_TRUE(page->AnonymousButton()->isChecked());
    EXPECT_FALSE(page->UserCombo()->isEnabled());
    EXPECT_EQ(buttons(), "---");

    // Pending changes with no collection to take them are dropped on Apply.
    typeHost("new.example");
    // Without a collection, Add still records a pending addition.
    press(IDC_SITE_ADD);
    EXPECT_EQ(page->PendingAdditions().size(), 1u);
    EXPECT_EQ(page->Apply(), S_OK);
    EXPECT_TRUE(page->PendingAdditions().empty());
    EXPECT_EQ(page->IsPageDirty(), S_FALSE);
}

// `removals` and `additions` are the pending lists after `actions`; `applied` and `stored` are
// checked after Apply.
struct PendingCase {
    const char* name;
    std::function<void(ConnectionsPageTest&)> actions;
    QStringList removals;
    QStringList additions;
    QStringList applied; // the collection's calls on Apply, in order
    QStringList stored;  // the collection afterwards
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const PendingCase& c, std::ostream* out)
{
    *out << c.name;
}

class PendingChangesTest : public ConnectionsPageTest, public ::testing::WithParamInterface<PendingCase> {};

// The collection's key order is ordinal: upper case first.
const QString alpha = QStringLiteral("alpha.example bob pw1 /in acct-a");
const QString beta = QStringLiteral("Beta.example anonymous");
const QString delta = QStringLiteral("delta.example bob pw4");
const QString gamma = QStringLiteral("gamma.example carol pw3");

const PendingCase pendingCases[] = {
    {"AddThenRemoveRecordsNothing",
     [](ConnectionsPageTest& t) {
         // Remove of a host typed in another case drops the pending addition itself, so nothing is
         // recorded and Apply makes no call; the page still counts as dirty.
         auto& p = t;
         p.typeHost("new.example");
         p.press(IDC_SITE_ADD);
         p.typeHost("NEW.example");
         p.press(IDC_SITE_REMOVE);
     },
     {},
     {},
     {},
     {beta, alpha, delta, gamma}},
    {"ModifyRecordsOneRemovalAndOneAddition",
     [](ConnectionsPageTest& t) {
         // Modify records the old site as a removal and the edited one as an addition; Apply hands
         // them over as Remove then Add.
         auto& p = t;
         p.selectSite("gamma.example");
         p.typePassword("new");
         p.press(IDC_SITE_MODIFY);
     },
     {"gamma.example"},
     {"gamma.example"},
     {"Remove gamma.example", "Add gamma.example"},
     {beta, alpha, delta, "gamma.example carol new"}},
    {"AModifiedThenRemovedSiteKeepsItsRemoval",
     [](ConnectionsPageTest& t) {
         // Removing a modified site drops its pending addition but keeps its removal.
         auto& p = t;
         p.selectSite("gamma.example");
         p.typePassword("new");
         p.press(IDC_SITE_MODIFY);
         p.press(IDC_SITE_REMOVE);
     },
     {"gamma.example"},
     {},
     {"Remove gamma.example"},
     {beta, alpha, delta}},
    {"ApplyRemovesBeforeItAdds",
     [](ConnectionsPageTest& t) {
         // Add is pressed before Remove, yet Apply removes first. The new site is stored as
         // anonymous because a host that is not listed switches the editor to Anonymous.
         auto& p = t;
         p.typeHost("new.example");
         p.press(IDC_SITE_ADD);
         p.selectSite("Beta.example");
         p.press(IDC_SITE_REMOVE);
     },
     {"Beta.example"},
     {"new.example"},
     {"Remove Beta.example", "Add new.example"},
     {alpha, delta, gamma, "new.example anonymous"}},
    {"ANamedUserForANewSite",
     [](ConnectionsPageTest& t) {
         // The user field is emptied before User is chosen, so the name typed next is exactly
         // "erin".
         auto& p = t;
         p.typeHost("new.example");
         p.page->UserCombo()->lineEdit()->clear();
         p.page->UserButton()->click();
         QTest::keyClicks(p.page->UserCombo()->lineEdit(), "erin");
         p.typePassword("pw5");
         p.press(IDC_SITE_ADD);
     },
     {},
     {"new.example"},
     {"Add new.example"},
     {beta, alpha, delta, gamma, "new.example erin pw5"}},
};

TEST_P(PendingChangesTest, AreRecordedAndHandedToTheCollectionOnApply)
{
    const PendingCase& c = GetParam();
    openWithBoth();
    c.actions(*this);
    EXPECT_EQ(page->PendingRemovals(), c.removals);
    EXPECT_EQ(hostsOf(page->PendingAdditions()), c.additions);
    EXPECT_EQ(page->IsPageDirty(), S_OK);
    EXPECT_EQ(page->Apply(), S_OK);
    EXPECT_EQ(sites->calls, c.applied);
    // After Apply, both pending lists are empty again.
    EXPECT_EQ(sites->stored(), c.stored);
    EXPECT_TRUE(page->PendingRemovals().empty());
    EXPECT_TRUE(page->PendingAdditions().empty());
    for (const auto& box : services.boxes()) // each Remove asked (and was answered Yes); nothing else
        EXPECT_EQ(box.caption, "Confirm") << box.text.toStdString();
}

// Names each instance after its case.
INSTANTIATE_TEST_SUITE_P(Pages, PendingChangesTest, ::testing::ValuesIn(pendingCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConnectionsPageTest, RemoveAsksAndOnlyYesRemovesTheSite)
{
    // No runs first so the Yes pass still finds the site. Typing "GAMMA.example" selects the
    // stored site, and the box names it in its stored spelling.
    for (const MessageAnswer answer : {MessageAnswer::No, MessageAnswer::Yes}) {
        const bool yes = answer == MessageAnswer::Yes;
        SCOPED_TRACE(yes ? "Yes" : "No");
        openWithBoth();
        typeHost("GAMMA.example");
        const HRESULT dirtyBefore = page->IsPageDirty();
        const size_t firstBox = services.boxes().size();
        services.scriptAnswers({answer});
        press(IDC_SITE_REMOVE);
        ASSERT_EQ(services.boxes().size(), firstBox + 1);
        const auto& box = services.boxes().back();
        EXPECT_EQ(box.text, "Are you sure you want to delete site gamma.example?"); // as listed
        EXPECT_EQ(box.caption, "Confirm");
        EXPECT_EQ(box.buttons, platform::ui::MessageButtons::YesNo);
        EXPECT_EQ(box.icon, platform::ui::MessageIcon::Question);
        EXPECT_EQ(box.owner, page->form());
        EXPECT_EQ(findExact(*page->SiteList(), "gamma.example") >= 0, !yes);
        EXPECT_EQ(page->PendingRemovals(), yes ? QStringList({"gamma.example"}) : QStringList());
        EXPECT_EQ(page->HostEdit()->text(), yes ? "" : "gamma.example");
        // After No the editor still shows a listed host, so only Remove is enabled; after Yes the
        // editor is empty and nothing is.
        EXPECT_EQ(buttons(), yes ? "---" : "--R");
        EXPECT_EQ(page->IsPageDirty(), dirtyBefore);
        page->Deactivate();
    }
}

// "alpha.example" keeps "/in" and "acct-a" through Modify. It is at index 1 after Apply because
// ordinal order puts "Beta.example" first.
TEST_F(ConnectionsPageTest, ModifyKeepsTheReplacedSitesDirectoryAndAccount)
{
    openWithBoth();
    selectSite("alpha.example");
    typePassword("changed");
    press(IDC_SITE_MODIFY);
    EXPECT_EQ(buttons(), "--R");
    ASSERT_EQ(page->Apply(), S_OK);
    EXPECT_EQ(sites->stored().at(1), "alpha.example bob changed /in acct-a");
}

// The typed host is replaced by the stored spelling with the cursor at its end, and the matching
// row is selected. The editor fills with carol and pw3. Each change reports DIRTY together with
// VALIDATE to the site.
TEST_F(ConnectionsPageTest, TypingAListedHostInAnotherCaseShowsTheStoredSite)
{
    openWithBoth();
    typeHost("GAMMA.Example");
    EXPECT_EQ(page->HostEdit()->text(), "gamma.example");
    EXPECT_EQ(page->HostEdit()->cursorPosition(), int(QString("gamma.example").size()));
    EXPECT_EQ(selectedRow(*page->SiteList()), findExact(*page->SiteList(), "gamma.example"));
    EXPECT_TRUE(page->UserButton()->isChecked());
    EXPECT_EQ(page->UserCombo()->currentText(), "carol");
    EXPECT_EQ(page->PasswordEdit()->text(), "pw3");
    EXPECT_EQ(buttons(), "--R");
    ASSERT_FALSE(site->statuses.empty());
    for (const DWORD status : site->statuses)
        EXPECT_EQ(status, DWORD(PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE));

    // One more key: a new host goes back to Anonymous with an empty password.
    QTest::keyClicks(page->HostEdit(), "x");
    EXPECT_EQ(page->HostEdit()->text(), "gamma.examplex");
    EXPECT_TRUE(page->AnonymousButton()->isChecked());
    EXPECT_FALSE(page->UserCombo()->isEnabled());
    EXPECT_EQ(page->PasswordEdit()->text(), "");
    EXPECT_EQ(selectedRow(*page->SiteList()), -1);
    EXPECT_EQ(buttons(), "A--");
}

// Anonymous is clicked first so that User is a real change. With an empty name, Add and Modify
// stay disabled: a new host needs a name for Add, and a listed host needs one for Modify. Remove
// depends only on the host being listed.
TEST_F(ConnectionsPageTest, ChoosingUserNeedsANameBeforeAddOrModify)
{
    openWithBoth();
    for (const char* host : {"new.example", "delta.example"}) {
        SCOPED_TRACE(host);
        const bool listedHost = QString::fromLatin1(host) == "delta.example";
        typeHost(host);
        page->AnonymousButton()->click();
        page->UserCombo()->lineEdit()->clear();
        page->UserButton()->click();
        EXPECT_TRUE(page->UserCombo()->isEnabled());
        EXPECT_EQ(buttons(), listedHost ? "--R" : "---");
        QTest::keyClicks(page->UserCombo()->lineEdit(), "erin");
        EXPECT_EQ(buttons(), listedHost ? "-MR" : "A--");
    }
}

TEST_F(ConnectionsPageTest, AddEmptiesTheEditor)
{
    openWithBoth();
    typeHost("new.example");
    press(IDC_SITE_ADD);
    // After Add the editor is empty and back on Anonymous, while the new host stays listed.
    EXPECT_EQ(page->HostEdit()->text(), "");
    EXPECT_TRUE(page->AnonymousButton()->isChecked());
    EXPECT_EQ(buttons(), "---");
    EXPECT_GE(findExact(*page->SiteList(), "new.example"), 0);
}

TEST_F(ConnectionsPageTest, OkRecordsTheEditedSiteAndPressesTheFramesOk)
{
    struct Case {
        const char* host;
        QStringList removals;
        QStringList additions;
    };
    // OK records the editor's site. A new host becomes only an addition; a listed host becomes a
    // removal and an addition, as with Modify.
    for (const Case& c : {Case{"ftp.other", {}, {"ftp.other"}},
                          Case{"gamma.example", {"gamma.example"}, {"gamma.example"}}}) {
        SCOPED_TRACE(c.host);
        ftpObject->host = QString::fromLatin1(c.host);
        openWithBoth();
        page->Button(IDC_SITE_OK)->click();
        EXPECT_EQ(page->PendingRemovals(), c.removals);
        EXPECT_EQ(hostsOf(page->PendingAdditions()), c.additions);
        EXPECT_EQ(host.pressed, std::vector<FrameButton>{FrameButton::Ok});
        host.pressed.clear();
        page->Deactivate();
    }
    openWithBoth();
    page->Button(IDC_SITE_CANCEL)->click();
    EXPECT_EQ(host.pressed, std::vector<FrameButton>{FrameButton::Cancel});
    // Cancel presses the frame's Cancel, and the page opened again holds no pending change.
    EXPECT_TRUE(page->PendingAdditions().empty()); // a new widget started afresh
}

TEST_F(ConnectionsPageTest, ApplyWritesTheEditorIntoEveryObjectWithASite)
{
    ComPtr<FakeFtpSite> second;
    ASSERT_EQ(FakeFtpSite::create(second), S_OK);
    open({static_cast<IFTPSites*>(sites.get()), static_cast<IFTPSite*>(ftpObject.get()),
          static_cast<IFTPSite*>(second.get())});
    selectSite("delta.example");
    ASSERT_EQ(page->Apply(), S_OK);
    // Apply writes host, user and password in this order into each FTP object given. It then
    // reports CLEAN to the site.
    const QStringList expected{"Host=delta.example", "LogonName=bob", "LogonPassword=pw4"};
    EXPECT_EQ(ftpObject->puts, expected);
    EXPECT_EQ(second->puts, expected);
    EXPECT_EQ(page->IsPageDirty(), S_FALSE);
    EXPECT_EQ(site->statuses.back(), DWORD(PROPPAGESTATUS_CLEAN));
}

TEST_F(ConnectionsPageTest, ARefusingObjectIsShownAndOnlyTheLastResultCounts)
{
    struct Case {
        const char* name;
        bool firstRefuses;
        HRESULT result;
    };
    // Only the code's value is compared: the box must end with it in parentheses.
    const HRESULT refusal = FTP_ERROR_BASE | 20604;
    for (const Case& c : {Case{"first refuses", true, S_OK}, Case{"last refuses", false, refusal}}) {
        SCOPED_TRACE(c.name);
        ComPtr<FakeFtpSite> first, last;
        ASSERT_EQ(FakeFtpSite::create(first), S_OK);
        ASSERT_EQ(FakeFtpSite::create(last), S_OK);
        FakeFtpSite* refusing = c.firstRefuses ? first.get() : last.get();
        refusing->refuseFrom = QStringLiteral("LogonName");
        refusing->refusal = refusal;
        open({static_cast<IFTPSites*>(sites.get()), static_cast<IFTPSite*>(first.get()),
              static_cast<IFTPSite*>(last.get())});
        selectSite("gamma.example");
        const size_t boxes = services.boxes().size();
        EXPECT_EQ(page->Apply(), c.result);
        ASSERT_EQ(services.boxes().size(), boxes + 1);
        EXPECT_TRUE(services.boxes().back().text.endsWith("(0xe00c507c)"))
            << services.boxes().back().text.toStdString();
        // The refusing object takes the host and stops at the user, while the other takes all
        // three values. Apply returns the result of the last object only, so a refusal by the
        // first leaves S_OK and a clean page.
        EXPECT_EQ(refusing->puts, QStringList{"Host=gamma.example"});
        FakeFtpSite* other = c.firstRefuses ? last.get() : first.get();
        EXPECT_EQ(other->puts.size(), 3);
        EXPECT_EQ(page->IsPageDirty(), c.firstRefuses ? S_FALSE : S_OK);
        page->Deactivate();
    }
}

TEST_F(ConnectionsPageTest, ApplyWithAnEmptyHostChangesNoObjectAndCleansThePage)
{
    openWithBoth();
    // Typing and erasing one key makes the page dirty with an empty host. Apply then writes to no
    // object and calls nothing on the collection, yet cleans the page.
    typeHost("");
    QTest::keyClicks(page->HostEdit(), "x");
    QTest::keyClick(page->HostEdit(), Qt::Key_Backspace);
    ASSERT_EQ(page->HostEdit()->text(), "");
    EXPECT_EQ(page->IsPageDirty(), S_OK);
    EXPECT_EQ(page->Apply(), S_OK);
    EXPECT_TRUE(ftpObject->puts.isEmpty());
    EXPECT_TRUE(sites->calls.isEmpty());
    EXPECT_EQ(page->IsPageDirty(), S_FALSE);
}

TEST_F(ConnectionsPageTest, ListedSitesAreHeldUntilThePageClosesTheirList)
{
    ComPtr<IFTPSite> gammaSite;
    ASSERT_EQ(sites->inner->get_Item(Variant(QStringLiteral("gamma.example")), gammaSite.put()), S_OK);
    // AddRef then Release returns the count as it was before the call, so the lambda reads the
    // current count without changing it.
    auto references = [&] {
        gammaSite->AddRef();
        return gammaSite->Release();
    };
    const ULONG before = references();
    openWithBoth();
    // The open page holds one more reference to each listed site and gives it up on Deactivate.
    EXPECT_EQ(references(), before + 1);
    page->Deactivate();
    EXPECT_EQ(references(), before);
}

} // namespace
