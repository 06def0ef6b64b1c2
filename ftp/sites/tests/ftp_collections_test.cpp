// Sites and accounts: put Host, the collections' keys, lookups and enumeration, and their persistence through
// a sectioned bag in memory (as the registry bag deletes sections, and as the INI-file bag cannot).
#include "ftp/sites/ftp_accounts.h"
#include "ftp/sites/ftp_settings.h"
#include "ftp/sites/ftp_site.h"
#include "ftp/sites/ftp_sites.h"
#include "ftp/sites/tests/ftp_test_bag.h"
#include "platform/com/task_memory.h"
#include "testing/memory_bag.h"
#include "testing/temp_registry.h"

#include <gtest/gtest.h>

namespace {

// Reads one string property through a member pointer and expects S_OK; sites pass as IFTPUser too,
// so the same helper reads their logon values.
QString text(HRESULT (IFTPUser::*get)(QString*), IFTPUser* item)
{
    QString value;
    EXPECT_EQ((item->*get)(&value), S_OK);
    return value;
}

ComPtr<CFTPSite> makeSite(const QString& host)
{
    ComPtr<CFTPSite> site;
    EXPECT_EQ(CFTPSite::create(site), S_OK);
    // put_Host splits any user part off, and the tests below rely on the host that is left.
    EXPECT_EQ(site->put_Host(host), S_OK);
    return site;
}

ComPtr<CFTPUser> makeAccount(const QString& name, const QString& password = QString())
{
    ComPtr<CFTPUser> account;
    EXPECT_EQ(CFTPUser::create(account), S_OK);
    account->put_LogonName(name);
    account->put_LogonPassword(password);
    return account;
}

class FtpSitesTest : public TempRegistryTest {};

TEST_F(FtpSitesTest, PutHostSplitsTheUserPart)
{
    // The placeholder password a site gets when it has no user part or names the anonymous user
    // without a password; the name test ignores case, as "Anonymous@h" shows.
    const QString placeholder = QString::fromLatin1(kDefaultAnonymousPassword);
    struct Case {
        const char* text;
        HRESULT hr;
        const char* host;
        const char* user;
        QString password;
    };
    // A name without a colon gets an empty password. A password may hold '@' because the host
    // follows the last '@', so "u:p@ss@h" gives "p@ss". An empty text is refused.
    const Case cases[] = {
        {"h", S_OK, "h", "anonymous", placeholder},     {"bob@h", S_OK, "h", "bob", ""},
        {"bob:pw@h", S_OK, "h", "bob", "pw"},           {"Anonymous@h", S_OK, "h", "Anonymous", placeholder},
        {"anonymous:x@h", S_OK, "h", "anonymous", "x"}, {"u:p@ss@h", S_OK, "h", "u", "p@ss"},
        {"", E_INVALIDARG, "before", "named", "kept"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case starts from a site already holding named:kept@before, so the refused case can
        // show that nothing changed.
        auto site = makeSite(QStringLiteral("named:kept@before"));
        EXPECT_EQ(site->put_Host(QString::fromLatin1(c.text)), c.hr);
        QString host;
        site->get_Host(&host);
        EXPECT_EQ(host, c.host);
        EXPECT_EQ(text(&IFTPUser::get_LogonName, site.get()), c.user);
        EXPECT_EQ(text(&IFTPUser::get_LogonPassword, site.get()), c.password);
    }
}

// The rows run in order on one collection of each kind.
TEST_F(FtpSitesTest, CollectionsKeepOneEntryPerKeyInOrdinalOrder)
{
    ComPtr<CFTPAccounts> accounts;
    ASSERT_EQ(CFTPAccounts::create(accounts), S_OK);
    // Two accounts with the same name, so the second Add replaces the first.
    auto first = makeAccount(QStringLiteral("alice"), QStringLiteral("1"));
    auto second = makeAccount(QStringLiteral("alice"), QStringLiteral("2"));
    const ComPtr<CFTPUser> added[] = {first, second, makeAccount(QStringLiteral("Bob")),
                                      makeAccount(QStringLiteral("2")), makeAccount(QStringLiteral("carol"))};
    for (const auto& account : added)
        ASSERT_EQ(accounts->Add(account.get()), S_OK);
    // A null item is refused with E_INVALIDARG.
    EXPECT_EQ(accounts->Add(nullptr), E_INVALIDARG);
    LONG count = 0;
    accounts->get_Count(&count);
    EXPECT_EQ(count, 4); // "alice" twice is one entry

    struct Case {
        const char* what;
        Variant key;
        HRESULT hr;
        const char* name;
    };
    // A text key is a name compared with case. A number key, LONG or SHORT, is a position in
    // ordinal order: "2" < "Bob" < "alice" < "carol", since digits and capitals sort before lower
    // case. Positions run 0 to count-1, and a date far outside LONG is no number.
    const Case cases[] = {
        {"a name", Variant(QStringLiteral("alice")), S_OK, "alice"},
        {"the text 2 is a name", Variant(QStringLiteral("2")), S_OK, "2"},
        {"the number 2 is a position", Variant(LONG(2)), S_OK, "alice"},
        {"position 0: digits sort first", Variant(SHORT(0)), S_OK, "2"},
        {"Bob before alice", Variant(LONG(1)), S_OK, "Bob"},
        {"a name in other case", Variant(QStringLiteral("bob")), TYPE_E_ELEMENTNOTFOUND, ""},
        {"below the positions", Variant(LONG(-1)), E_INVALIDARG, ""},
        {"the count", Variant(LONG(4)), E_INVALIDARG, ""},
        {"no number", Variant::fromDate(1e300), E_INVALIDARG, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ComPtr<IFTPUser> item;
        EXPECT_EQ(accounts->get_Item(c.key, item.put()), c.hr);
        if (SUCCEEDED(c.hr)) {
            EXPECT_EQ(text(&IFTPUser::get_LogonName, item.get()), c.name);
        }
    }
    ComPtr<IFTPUser> replaced;
    ASSERT_EQ(accounts->get_Item(Variant(QStringLiteral("alice")), replaced.put()), S_OK);
    // The held object is the second one added itself.
    EXPECT_EQ(replaced.get(), static_cast<IFTPUser*>(second.get()));

    // The enumerator walks key order, items as VT_UNKNOWN; a clone goes on from its position.
    ComPtr<IUnknown> unknown;
    ASSERT_EQ(accounts->get__NewEnum(unknown.put()), S_OK);
    auto enumerator = unknown.as<IEnumVARIANT>();
    ASSERT_TRUE(enumerator);
    QStringList names;
    Variant items[8];
    ULONG fetched = 0;
    // Asking for 8 items when 4 are left gives S_FALSE and fetched 4.
    EXPECT_EQ(enumerator->Next(8, items, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 4u);
    for (ULONG i = 0; i < fetched; ++i) {
        ASSERT_EQ(items[i].vt(), VT_UNKNOWN);
        ComPtr<IFTPUser> user;
        ASSERT_EQ(items[i].punkVal()->QueryInterface(user.put()), S_OK);
        names.append(text(&IFTPUser::get_LogonName, user.get()));
    }
    EXPECT_EQ(names, (QStringList{"2", "Bob", "alice", "carol"}));
    EXPECT_EQ(enumerator->Reset(), S_OK);
    // After Reset and Skip(3) one item is left. The clone starts there, so its first Next gets
    // carol and its second finds nothing.
    EXPECT_EQ(enumerator->Skip(3), S_OK);
    ComPtr<IEnumVARIANT> clone;
    ASSERT_EQ(enumerator->Clone(clone.put()), S_OK);
    Variant last;
    EXPECT_EQ(clone->Next(1, &last, nullptr), S_OK);
    EXPECT_EQ(clone->Next(1, &last, nullptr), S_FALSE);

    EXPECT_EQ(accounts->Remove(Variant(QStringLiteral("nobody"))), TYPE_E_ELEMENTNOTFOUND);
    // Position 0 removes "2", the first key in order.
    EXPECT_EQ(accounts->Remove(Variant(LONG(0))), S_OK);
    accounts->get_Count(&count);
    EXPECT_EQ(count, 3);

    // Sites: the same host twice is one entry holding the second.
    ComPtr<CFTPSites> sites;
    ASSERT_EQ(CFTPSites::create(sites), S_OK);
    // put_Host strips the user parts, leaving both sites with host "host", so they share one key.
    auto a = makeSite(QStringLiteral("a@host"));
    auto b = makeSite(QStringLiteral("b@host"));
    ASSERT_EQ(sites->Add(a.get()), S_OK);
    ASSERT_EQ(sites->Add(b.get()), S_OK);
    sites->get_Count(&count);
    EXPECT_EQ(count, 1);
    ComPtr<IFTPSite> held;
    ASSERT_EQ(sites->get_Item(Variant(QStringLiteral("host")), held.put()), S_OK);
    EXPECT_EQ(held.get(), static_cast<IFTPSite*>(b.get()));
    // Host keys compare with case, so "HOST" is not found.
    EXPECT_EQ(sites->get_Item(Variant(QStringLiteral("HOST")), held.put()), TYPE_E_ELEMENTNOTFOUND);
}

TEST_F(FtpSitesTest, CollectionsNameTheirPages)
{
    ComPtr<CFTPSites> sites;
    ASSERT_EQ(CFTPSites::create(sites), S_OK);
    ComPtr<CFTPAccounts> accounts;
    ASSERT_EQ(CFTPAccounts::create(accounts), S_OK);
    struct Case {
        ISpecifyPropertyPages* pages;
        CLSID page;
    };
    // Each collection must name exactly one page, in task memory that the caller frees.
    for (const Case& c :
         {Case{sites.get(), CLSID_FTPConnectionsPage}, Case{accounts.get(), CLSID_AccountPage}}) {
        CAUUID uuids;
        ASSERT_EQ(c.pages->GetPages(&uuids), S_OK);
        ASSERT_EQ(uuids.cElems, 1u);
        EXPECT_EQ(uuids.pElems[0], c.page);
        CoTaskMemFree(uuids.pElems);
    }
}

ComPtr<CFTPAccounts> accountsNamed(int count)
{
    ComPtr<CFTPAccounts> accounts;
    EXPECT_EQ(CFTPAccounts::create(accounts), S_OK);
    // Names are padded to three digits (user000, user099, user100), so key order and number order
    // agree.
    for (int i = 0; i < count; ++i)
        accounts->Add(makeAccount(QStringLiteral("user%1").arg(i, 3, 10, QLatin1Char('0')), "pw").get());
    return accounts;
}

ComPtr<CFTPSites> sitesNamed(int count)
{
    ComPtr<CFTPSites> sites;
    EXPECT_EQ(CFTPSites::create(sites), S_OK);
    // Every site's user part is u<i>:pw, so every site password is "pw".
    for (int i = 0; i < count; ++i)
        sites->Add(makeSite(QStringLiteral("u%1:pw@host%1").arg(i)).get());
    return sites;
}

TEST_F(FtpSitesTest, AccountsRoundTripAndASmallerSaveLeavesNoStaleSubSection)
{
    // Runs against a bag that deletes sections and one that cannot, so both ways of removing stale
    // sub-sections are covered.
    for (const bool deletesSections : {true, false}) {
        SCOPED_TRACE(deletesSections ? "a bag that deletes sections" : "a bag that cannot");
        ComPtr<SectionedBag> bag;
        ASSERT_EQ(SectionedBag::create(bag), S_OK);
        bag->deletesSections = deletesSections;
        bag->section = QStringLiteral("Software\\Test");
        // A SubSection set before Save: the count lands below it (Software\Test\before), and Save
        // leaves the SubSection empty afterwards.
        bag->subSection = QStringLiteral("before");
        ASSERT_EQ(accountsNamed(5)->Save(bag.get(), TRUE, TRUE), S_OK);
        EXPECT_EQ(bag->subSection, "");
        EXPECT_EQ(bag->at("Software\\Test\\before")["FTPAccounts"].lVal(), 5);
        // Cleared so the second save writes with no SubSection; FTPAccount03 and 04 must then be
        // empty.
        bag->subSection.clear();
        ASSERT_EQ(accountsNamed(3)->Save(bag.get(), TRUE, TRUE), S_OK);
        EXPECT_EQ(bag->at("Software\\Test")["FTPAccounts"].lVal(), 3);
        // Each account sub-section holds three values: LogonName, LogonPassword and Account.
        EXPECT_EQ(bag->at("Software\\Test\\FTPAccount02").size(), 3u);
        EXPECT_TRUE(bag->at("Software\\Test\\FTPAccount03").empty());
        EXPECT_TRUE(bag->at("Software\\Test\\FTPAccount04").empty());

        ComPtr<CFTPAccounts> loaded;
        ASSERT_EQ(CFTPAccounts::create(loaded), S_OK);
        ASSERT_EQ(loaded->Load(bag.get(), nullptr), S_OK);
        // Load also leaves the SubSection empty.
        EXPECT_EQ(bag->subSection, "");
        LONG count = 0;
        loaded->get_Count(&count);
        EXPECT_EQ(count, 3);
        ComPtr<IFTPUser> user;
        ASSERT_EQ(loaded->get_Item(Variant(QStringLiteral("user002")), user.put()), S_OK);
        EXPECT_EQ(text(&IFTPUser::get_LogonPassword, user.get()), "pw");
    }
}

TEST_F(FtpSitesTest, TheHundredAndFirstAccountIsFtpAccount100)
{
    ComPtr<SectionedBag> bag;
    ASSERT_EQ(SectionedBag::create(bag), S_OK);
    // Numbers take two digits up to 99 and three from 100 on.
    ASSERT_EQ(accountsNamed(101)->Save(bag.get(), TRUE, TRUE), S_OK);
    EXPECT_EQ(bag->at("FTPAccount99")["LogonName"].bstrVal(), "user099");
    EXPECT_EQ(bag->at("FTPAccount100")["LogonName"].bstrVal(), "user100");
}

TEST_F(FtpSitesTest, BagsOfOtherProgramsAreRefused)
{
    ComPtr<ForeignMemoryBag> foreign;
    ASSERT_EQ(ForeignMemoryBag::create(foreign), S_OK);
    // A bag from another program gives E_NOTIMPL both ways, and no write reaches it.
    EXPECT_EQ(accountsNamed(1)->Save(foreign.get(), TRUE, TRUE), E_NOTIMPL);
    EXPECT_EQ(accountsNamed(1)->Load(foreign.get(), nullptr), E_NOTIMPL);
    EXPECT_EQ(sitesNamed(1)->Save(foreign.get(), TRUE, TRUE), E_NOTIMPL);
    EXPECT_EQ(sitesNamed(1)->Load(foreign.get(), nullptr), E_NOTIMPL);
    EXPECT_TRUE(foreign->bag.writes.isEmpty());
    // A null bag gives E_INVALIDARG.
    EXPECT_EQ(accountsNamed(1)->Save(nullptr, TRUE, TRUE), E_INVALIDARG);
}

TEST_F(FtpSitesTest, SitesSaveBelowTheirSectionOnlyIntoUserSettings)
{
    ComPtr<MemoryBag> machine;
    ASSERT_EQ(MemoryBag::create(machine), S_OK);
    // A bag flagged for system settings: sites refuse to save into it and write nothing.
    machine->flags = VYK_SYSTEM_SETTINGS;
    EXPECT_EQ(sitesNamed(2)->Save(machine.get(), TRUE, TRUE), E_NOTIMPL);
    EXPECT_TRUE(machine->bag.writes.isEmpty());

    for (const bool deletesSections : {true, false}) {
        SCOPED_TRACE(deletesSections ? "a bag that deletes sections" : "a bag that cannot");
        ComPtr<SectionedBag> bag;
        ASSERT_EQ(SectionedBag::create(bag), S_OK);
        bag->deletesSections = deletesSections;
        bag->section = QStringLiteral("Software\\Test");
        bag->subSection = QStringLiteral("before");
        ASSERT_EQ(sitesNamed(5)->Save(bag.get(), TRUE, TRUE), S_OK);
        // After working below "FTP Sites", Save puts the Section back and leaves the SubSection
        // empty.
        EXPECT_EQ(bag->section, "Software\\Test");
        EXPECT_EQ(bag->subSection, "");
        ASSERT_EQ(sitesNamed(3)->Save(bag.get(), TRUE, TRUE), S_OK);
        EXPECT_EQ(bag->at("Software\\Test\\FTP Sites")["NumSites"].lVal(), 3);
        auto site0 = bag->at("Software\\Test\\FTP Sites\\Site 0");
        EXPECT_EQ(site0["Host"].bstrVal(), "host0");
        EXPECT_EQ(site0["LogonName"].bstrVal(), "u0");
        // The stored password differs from the typed "pw".
        EXPECT_NE(site0["LogonPassword"].bstrVal(), "pw");
        EXPECT_TRUE(bag->at("Software\\Test\\FTP Sites\\Site 3").empty());
        EXPECT_TRUE(bag->at("Software\\Test\\FTP Sites\\Site 4").empty());

        ComPtr<CFTPSites> loaded;
        ASSERT_EQ(CFTPSites::create(loaded), S_OK);
        ASSERT_EQ(loaded->Load(bag.get(), nullptr), S_OK);
        EXPECT_EQ(bag->section, "Software\\Test");
        LONG count = 0;
        loaded->get_Count(&count);
        EXPECT_EQ(count, 3);
        ComPtr<IFTPSite> site;
        // Position 2 in host order is host2.
        ASSERT_EQ(loaded->get_Item(Variant(LONG(2)), site.put()), S_OK);
        QString host;
        site->get_Host(&host);
        EXPECT_EQ(host, "host2");
        EXPECT_EQ(text(&IFTPUser::get_LogonPassword, site.get()), "pw");
    }
}

TEST_F(FtpSitesTest, ALoadFailingAtSiteOneKeepsSiteZero)
{
    ComPtr<SectionedBag> bag;
    ASSERT_EQ(SectionedBag::create(bag), S_OK);
    ASSERT_EQ(sitesNamed(3)->Save(bag.get(), TRUE, TRUE), S_OK);
    // The bag refuses the move to Site 1, so Load fails with E_FAIL after Site 0 has been added.
    bag->refusedSubSection = QStringLiteral("Site 1");
    ComPtr<CFTPSites> loaded;
    ASSERT_EQ(CFTPSites::create(loaded), S_OK);
    EXPECT_EQ(loaded->Load(bag.get(), nullptr), E_FAIL);
    LONG count = 0;
    loaded->get_Count(&count);
    EXPECT_EQ(count, 1);
    ComPtr<IFTPSite> site;
    EXPECT_EQ(loaded->get_Item(Variant(QStringLiteral("host0")), site.put()), S_OK);
    // Even on failure Load puts Section and SubSection back to empty, where they started.
    EXPECT_EQ(bag->section, "");
    EXPECT_EQ(bag->subSection, "");

    // Without "NumSites" nothing is stored: the load adds nothing and succeeds; a count that is no number
    // fails with the bag's error. The collection stays as it was either way.
    ComPtr<SectionedBag> other;
    ASSERT_EQ(SectionedBag::create(other), S_OK);
    EXPECT_EQ(loaded->Load(other.get(), nullptr), S_OK);
    // The test bag keys values as "section|name"; here the count is a text that is no number.
    other->values[QStringLiteral("FTP Sites|NumSites")] = Variant(QStringLiteral("many"));
    EXPECT_TRUE(FAILED(loaded->Load(other.get(), nullptr)));
    EXPECT_EQ(other->section, "");
    loaded->get_Count(&count);
    EXPECT_EQ(count, 1);
}

} // namespace
