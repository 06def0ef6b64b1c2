// The save-to-disk page's recent names and settings: the list's order and cut, Load and Save through a
// registry bag (which deletes a value written empty), and Save As feeding the list.
#include "save_to_disk_page_fixture.h"

#include "interfaces/vyk_bag.h"
#include "platform/com/variant.h"
#include "testing/memory_bag.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {

// Builds an expected list from Latin-1 literals, in the order given.
std::vector<QString> Names(std::initializer_list<const char*> names)
{
    std::vector<QString> list;
    for (const char* name : names)
        list.push_back(QString::fromLatin1(name));
    return list;
}

TEST(RecentNames, ANameMovesToTheTopOnceInTheFormJustEntered)
{
    CRecentNames names;
    for (const char* name : {"Court 1", "Court 2", "Court 3"})
        names.Add(QString::fromLatin1(name));
    // A name already present, compared without case, moves to the top instead of being added twice
    // and takes the casing just typed: "COURT 2" replaces "Court 2".
    names.Add(QStringLiteral("COURT 2"));
    EXPECT_EQ(names.Names(), Names({"COURT 2", "Court 3", "Court 1"}));
}

TEST(RecentNames, TheListIsCutToItsMaximum)
{
    CRecentNames names;
    // Lowering the maximum cuts the list at once, and at 0 even a new name is not kept. 101 and -1
    // are refused and leave the maximum at 0.
    ASSERT_TRUE(names.SetMaximum(2));
    for (const char* name : {"a", "b", "c"})
        names.Add(QString::fromLatin1(name));
    EXPECT_EQ(names.Names(), Names({"c", "b"}));
    ASSERT_TRUE(names.SetMaximum(1));
    EXPECT_EQ(names.Names(), Names({"c"}));
    ASSERT_TRUE(names.SetMaximum(0));
    names.Add(QStringLiteral("d"));
    EXPECT_TRUE(names.Names().empty());
    EXPECT_FALSE(names.SetMaximum(101));
    EXPECT_FALSE(names.SetMaximum(-1));
    EXPECT_EQ(names.Maximum(), 0);
}

// Mended: an empty name (Save As with nothing typed) took a place in the list and, saved as Name01, was
// deleted by the registry bag, so every name after it was lost at the next load.
TEST(RecentNames, AnEmptyNameIsNotKept)
{
    CRecentNames names;
    names.Add(QStringLiteral("Court 1"));
    names.Add(QString());
    EXPECT_EQ(names.Names(), Names({"Court 1"}));
}

class RecentNamesBagTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_propBags.load(QString::fromUtf8(VYK_PROP_BAGS_LIBRARY)));
        ASSERT_EQ(m_propBags.call("DllRegisterServer"), S_OK);
        // Each test uses a registry bag on the AudioSaver section of its own temporary registry.
        ASSERT_EQ(platform::createInstance(QStringLiteral("VYK.RegistryBag"), registryBag), S_OK);
        ASSERT_EQ(registryBag->put_Section(QStringLiteral("AudioSaver")), S_OK);
        bag = registryBag.as<IPropertyBag>();
        ASSERT_TRUE(bag);
    }
    // Write and Read step into the SaveToDisk subsection and back out to the empty one, so each
    // call leaves the bag as it found it. Read gives nullopt when the value cannot be read.
    void Write(const QString& name, const QString& text)
    {
        registryBag->put_SubSection(QStringLiteral("SaveToDisk"));
        Variant value{text};
        EXPECT_EQ(bag->Write(name, &value), S_OK);
        registryBag->put_SubSection(QString());
    }
    std::optional<QString> Read(const QString& name)
    {
        registryBag->put_SubSection(QStringLiteral("SaveToDisk"));
        Variant value{QString()};
        const HRESULT hr = bag->Read(name, &value, nullptr);
        registryBag->put_SubSection(QString());
        if (FAILED(hr)) return std::nullopt;
        return value.bstrVal();
    }

    TempRegistry registry;
    ComPtr<IVYKRegistryBag> registryBag;
    ComPtr<IPropertyBag> bag;

private:
    LoadedComponentLibrary m_propBags;
};

TEST_F(RecentNamesBagTest, LoadSkipsNamesWithAnUnderscoreAndStopsAtTheFirstGap)
{
    // Name01 loads trimmed to "Court 1". Name02 is skipped for its underscore without ending the
    // list, and the missing Name04 ends it, so Name05 is never read. With a maximum of 1, only the
    // first name remains.
    Write(QStringLiteral("Name01"), QStringLiteral(" Court 1 "));
    Write(QStringLiteral("Name02"), QStringLiteral("Court_2"));
    Write(QStringLiteral("Name03"), QStringLiteral("Court 3"));
    Write(QStringLiteral("Name05"), QStringLiteral("Court 5"));
    Write(QStringLiteral("Maximum Names"), QStringLiteral("1"));
    ComPtr<CSaveToDiskPropPage> page;
    ASSERT_EQ(CSaveToDiskPropPage::create(page), S_OK);
    ASSERT_EQ(page->Load(bag.get(), nullptr), S_OK);
    EXPECT_EQ(page->RecentNames().Names(), Names({"Court 1"}));
    EXPECT_EQ(page->RecentNames().Maximum(), 1);
    Write(QStringLiteral("Maximum Names"), QStringLiteral("200")); // out of range: kept as it was
    // A fresh page is created so the earlier maximum of 1 does not carry over.
    ASSERT_EQ(CSaveToDiskPropPage::create(page), S_OK);
    ASSERT_EQ(page->Load(bag.get(), nullptr), S_OK);
    EXPECT_EQ(page->RecentNames().Names(), Names({"Court 1", "Court 3"}));
    EXPECT_EQ(page->RecentNames().Maximum(), VYK_RECENT_NAMES_DEFAULT);
}

TEST_F(RecentNamesBagTest, SaveWritesTheListAndDeletesTheNameAfterIt)
{
    ComPtr<CSaveToDiskPropPage> page;
    ASSERT_EQ(CSaveToDiskPropPage::create(page), S_OK);
    // Added as c, b, a, the list reads a, b, c, which the first Save writes as Name01 to Name03.
    for (const char* name : {"c", "b", "a"})
        page->RecentNames().Add(QString::fromLatin1(name));
    page->SetDefaultFolder(QStringLiteral("/Data/Saves"));
    ASSERT_EQ(page->Save(bag.get(), TRUE, TRUE), S_OK);
    // Cut to one name, the second Save keeps Name01 and writes Name02 empty, which the registry
    // bag deletes. Name03 still holds c.
    page->RecentNames().SetMaximum(1);
    ASSERT_EQ(page->Save(bag.get(), TRUE, TRUE), S_OK);
    EXPECT_EQ(Read(QStringLiteral("Name01")), QStringLiteral("a"));
    EXPECT_EQ(Read(QStringLiteral("Name02")), std::nullopt);
    EXPECT_EQ(Read(QStringLiteral("Name03")), QStringLiteral("c")); // beyond the gap: never read
    EXPECT_EQ(Read(QStringLiteral("Default Path")), QStringLiteral("/Data/Saves"));
    EXPECT_EQ(Read(QStringLiteral("Maximum Names")), std::nullopt);
    // Starting from "x" shows that get_SubSection writes, so Save must have stepped back out of
    // its subsection.
    QString subSection = QStringLiteral("x");
    registryBag->get_SubSection(&subSection);
    EXPECT_TRUE(subSection.isEmpty());
    ComPtr<CSaveToDiskPropPage> loaded;
    ASSERT_EQ(CSaveToDiskPropPage::create(loaded), S_OK);
    ASSERT_EQ(loaded->Load(bag.get(), nullptr), S_OK);
    EXPECT_EQ(loaded->RecentNames().Names(), Names({"a"}));
    EXPECT_EQ(loaded->DefaultFolder(), QStringLiteral("/Data/Saves"));
}

TEST(SaveToDiskPageSettings, WithoutABagLoadAndSaveRefuse)
{
    ComPtr<CSaveToDiskPropPage> page;
    ASSERT_EQ(CSaveToDiskPropPage::create(page), S_OK);
    EXPECT_EQ(page->Load(nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(page->Save(nullptr, TRUE, TRUE), E_INVALIDARG);
}

// ---- Save As

// Types into the Save As dialog once it is open and presses "&Save".
void AnswerSaveAs(QObject* context, const QString& name)
{
    // Queued before OnSaveAs opens the modal dialog, the timer runs inside that dialog's loop and
    // calls OnSave directly.
    QTimer::singleShot(0, context, [name] {
        auto* dialog = dynamic_cast<CSaveAsDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->Combo()->setEditText(name);
        dialog->OnSave();
    });
}

TEST_F(SaveToDiskPageTest, SaveAsSavesUnderTheNameAndPutsItFirstWhateverTheOutcome)
{
    // The fake saver reports an error and then aborts after saving, which gives the one box. The
    // typed name still goes first, replacing "Court 9" through the case-blind match.
    fakes::fakeSaverScript(0).events = fakes::FakeSaveEvents::ErrorThenAbortAfterSave;
    GiveFakeSaver(0);
    page->RecentNames().Add(QStringLiteral("Court 9"));
    // In this order the list starts as Court 1, Court 9.
    page->RecentNames().Add(QStringLiteral("Court 1"));
    ShowPage(destination);
    AnswerSaveAs(page->form(), QStringLiteral("court 9"));
    page->OnSaveAs();
    EXPECT_EQ(CallCount(0, QStringLiteral("Location=court 9")), 1);
    EXPECT_EQ(services.boxes().size(), 1u);
    EXPECT_EQ(page->RecentNames().Names(), Names({"court 9", "Court 1"}));
    // Nothing typed: the audio's own location, and no recent name.
    AnswerSaveAs(page->form(), QString());
    page->OnSaveAs();
    EXPECT_EQ(CallCount(0, QStringLiteral("Location=")), 1);
    EXPECT_EQ(page->RecentNames().Names(), Names({"court 9", "Court 1"}));
}

TEST_F(SaveToDiskPageTest, WithMaximumNamesZeroSaveAsStillSaves)
{
    GiveFakeSaver(0);
    // With a maximum of 0, the saver still runs once and the list stays empty.
    page->RecentNames().SetMaximum(0);
    ShowPage(destination);
    AnswerSaveAs(page->form(), QStringLiteral("Court 9"));
    page->OnSaveAs();
    EXPECT_EQ(CallCount(0, QStringLiteral("Save")), 1);
    EXPECT_TRUE(page->RecentNames().Names().empty());
}

} // namespace
