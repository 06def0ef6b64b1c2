// The panel's settings through the bags: what it writes for each kind of bag, the values it reads (range,
// two low bits, duplicates, thresholds, colours of the exact type), Section and SubSection put back on every
// way out, the registry-bag copies handed to a manager or saver made later, and failures as E_FAIL with the
// description of the failure that counts.
#include "panel/player_panel_template.h"
#include "panel/tests/face/panel_in_process.h"
#include "panel/widgets/led_ctrl.h"
#include "panel/widgets/spin_ctrl.h"
#include "platform/com/activation.h"
#include "platform/registry/registry_key.h"

#include <QRegularExpression>
#include <QTest>

namespace {

// A suite bag in memory whose values live at "Section|SubSection|name"; reads give the stored value as it is
// (whatever type was asked), so the panel's own type checks show. Without IVYKBag (`suite` false) it is a
// plain property bag of another program.
class PlaceBag final
    : public platform::ComObject<PlaceBag, IPropertyBag, platform::DispatchImpl<PlaceBag, IVYKBag>> {
public:
    // The table is empty and is made once on the first call, then shared by every PlaceBag, so the
    // fake declares no dispatch names of its own.
    static const platform::DispatchTable& dispatchTable()
    {
        static const platform::DispatchTable table{};
        return table;
    }
    // Answers every iid it is asked about with E_NOINTERFACE and a null pointer, so it adds no
    // interface beyond those of the base.
    HRESULT queryExtra(REFIID, void** ppv)
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // With suite false, IVYKBag is refused here before the base is asked, so the panel finds only
    // IPropertyBag, as with another program's bag. Every other iid, and IVYKBag when suite is
    // true, goes to the base.
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!suite && riid == IVYKBag::iid) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        return ComObject::QueryInterface(riid, ppv);
    }

    // Looks up the current place joined with the name. For example, section "Cfg", subsection
    // "OEM" and name "X" give "Cfg|OEM|X". A missing key is E_INVALIDARG. A found value is handed
    // back with its stored type, whatever type the caller asked for, so any type check has to be
    // the panel's own.
    HRESULT Read(const QString& name, Variant* value, IErrorLog*) override
    {
        const auto found = values.find(place() + name);
        if (found == values.end()) return E_INVALIDARG;
        *value = found->second;
        return S_OK;
    }
    // Records every full key in the order written, so a test can compare the exact list of writes.
    // A later write to the same key replaces the stored value.
    HRESULT Write(const QString& name, Variant* value) override
    {
        writes << place() + name;
        values[place() + name] = *value;
        return S_OK;
    }

    // These accessors only keep and return the strings and the flags, so a test can read section
    // and subSection after a call to see whether the panel put them back.
    HRESULT get_Section(QString* v) override { return *v = section, S_OK; }
    HRESULT put_Section(const QString& v) override { return section = v, S_OK; }
    HRESULT get_SubSection(QString* v) override { return *v = subSection, S_OK; }
    HRESULT put_SubSection(const QString& v) override { return subSection = v, S_OK; }
    HRESULT get_Flags(ULONG* v) override { return *v = flags, S_OK; }
    HRESULT put_Flags(ULONG v) override { return flags = v, S_OK; }
    // Both answer E_NOTIMPL and change nothing.
    HRESULT DeleteSection() override { return E_NOTIMPL; }
    HRESULT IsKeyEmpty(LONG*) override { return E_NOTIMPL; }

    // The key prefix for the current place. With section "Cfg\PlayerPanel" and an empty subsection
    // it is "Cfg\PlayerPanel||", which is kPanelPlace.
    QString place() const { return section + QLatin1Char('|') + subSection + QLatin1Char('|'); }
    // Stores under a prefix given by the test rather than the current place, so values can be
    // seeded where the panel will look after it changes Section.
    void set(const QString& at, const QString& name, Variant value) { values[at + name] = std::move(value); }

    // When false, QueryInterface hides IVYKBag.
    bool suite = true;
    // The starting Section. The tests expect "Cfg" back after every Load and Save.
    QString section = QStringLiteral("Cfg");
    QString subSection;
    // By default the bag reports user settings. Tests switch it to system settings or to
    // VYK_SHORTCUT.
    ULONG flags = VYK_USER_SETTINGS;
    std::map<QString, Variant> values;
    // Full keys in the order Write received them.
    QStringList writes;
};

// The manager's failure for a search that finds nothing. SetUp installs it so a Load opens no
// audio unless a test sets managerFinds.
constexpr HRESULT kNoAudioSpecified = MakeVykError(FACILITY_VYK_AUDIO_MANAGER, VYK_NO_AUDIO);
// Where the panel's own values live: the bag's "Cfg" section with \PlayerPanel appended, and an
// empty SubSection.
const QString kPanelPlace = QStringLiteral("Cfg\\PlayerPanel||");
// OEM colours under the bag's own "Cfg" section. The colour test shows that the same names under
// Cfg\PlayerPanel|OEM| are not read.
const QString kOemPlace = QStringLiteral("Cfg|OEM|");

class PanelSettingsTest : public PanelInProcessTest {
protected:
    void SetUp() override
    {
        PanelInProcessTest::SetUp();
        PlaceBag::create(bag);
        // Every test starts from a fresh suite bag at "Cfg" with user-settings flags.
        world->managerFindFailure = kNoAudioSpecified; // the bags name no audio, unless a test says so
    }
    // The text the control holds for code. It is empty if the control leaves text untouched.
    QString descriptionOf(HRESULT code)
    {
        QString text;
        control->ErrorDescription(code, &text);
        return text;
    }
    // The first system-info line that mentions the joystick configuration. value(0) gives an empty
    // string when there is no such line, instead of an out-of-range access.
    QString configuration() { return systemInfo().filter(QStringLiteral("Joystick Configuration")).value(0); }

    ComPtr<PlaceBag> bag;
};

// The volume and speed the player loaded from the user's settings before the panel's window was shown stay
// when it is shown: the sliders, shown with the window, do not set the player to their own places.
TEST_F(PanelSettingsTest, ShowingThePanelKeepsTheVolumeAndSpeedThePlayerLoaded)
{
    // The volume and speed are set after the panel is made but before it is shown, as if the
    // player had loaded them from settings.
    createPanel();
    {
        // world is shared with the fakes, so its fields are written and read under its mutex.
        std::lock_guard lock(world->mutex);
        world->masterVolume = 56;
        world->playSpeed = 1.3f;
    }
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    std::lock_guard lock(world->mutex);
    EXPECT_EQ(world->masterVolume, 56);
    EXPECT_FLOAT_EQ(world->playSpeed, 1.3f);
}

TEST_F(PanelSettingsTest, SavingWritesThePanelsValuesOnlyForUserSettingsAndAlwaysSavesTheChildrenInOrder)
{
    struct Case {
        const char* name;
        bool suite;
        ULONG flags;
        QStringList writes;
    };
    // Only a suite bag with VYK_USER_SETTINGS receives the panel's two values, in the order
    // Selected Field, then FootPedalBackSpace. System settings and a plain bag receive no panel
    // writes, yet every case still saves the four children.
    const Case cases[] = {
        {"system settings", true, VYK_SYSTEM_SETTINGS, {}},
        {"user settings",
         true,
         VYK_USER_SETTINGS,
         {kPanelPlace + QStringLiteral("Selected Field"),
          kPanelPlace + QStringLiteral("FootPedalBackSpace")}},
        {"a plain bag", false, VYK_USER_SETTINGS, {}},
    };
    createPanel();
    loadAudio();
    systemInfo(); // makes the saver too
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh bag for each case, so writes and values start empty.
        PlaceBag::create(bag);
        bag->suite = c.suite;
        bag->flags = c.flags;
        {
            std::lock_guard lock(world->mutex);
            world->calls.clear();
        }
        EXPECT_EQ(control->Save(bag.get(), TRUE, FALSE), S_OK);
        EXPECT_EQ(bag->writes, c.writes);
        // The children's Save lines name the place they were given: Cfg\PlayerPanel| for a suite
        // bag and "plain" for a bag without IVYKBag.
        const QString place = c.suite ? QStringLiteral("Cfg\\PlayerPanel|") : QStringLiteral("plain");
        // The order player, manager, saver, audio is checked, not just which children appear.
        EXPECT_EQ(
            calls().filter(QStringLiteral(".Save ")),
            (QStringList{QStringLiteral("player.Save ") + place, QStringLiteral("manager.Save ") + place,
                         QStringLiteral("saver.Save ") + place, QStringLiteral("audio.Save ") + place}));
        EXPECT_EQ(bag->section, QStringLiteral("Cfg"));
        EXPECT_EQ(bag->subSection, QString());
    }
    // bag is now the last case's plain bag, and it must hold nothing.
    EXPECT_EQ(bag->values.size(), 0u);
}

TEST_F(PanelSettingsTest, TheBackSpaceIsTakenOnlyWithinItsRangeAndTheSelectedFieldIsSavedBack)
{
    struct Case {
        Variant stored;
        LONG expected;
    };
    // Together the cases show that 0 and 100 are taken while -1 and 250 are not. A value stored as
    // text is refused by its type even though it reads as 7.
    const Case cases[] = {{Variant(std::int32_t(250)), 5},
                          {Variant(std::int32_t(-1)), 5},
                          {Variant(std::int32_t(100)), 100},
                          {Variant(std::int32_t(0)), 0},
                          {Variant(QStringLiteral("7")), 5}};
    createPanel();
    for (const Case& c : cases) {
        // The value is reset to 5 before each Load, so a refused value shows as 5 and not as the
        // previous case's value.
        ASSERT_EQ(control->put_FootPedalBackSpace(5), S_OK);
        PlaceBag::create(bag);
        bag->flags = VYK_SHORTCUT;
        bag->set(kPanelPlace, QStringLiteral("FootPedalBackSpace"), c.stored);
        bag->set(kPanelPlace, QStringLiteral("Selected Field"), Variant(std::int16_t(0)));
        ASSERT_EQ(control->Load(bag.get(), nullptr), S_OK);
        LONG backSpace = -2;
        control->get_FootPedalBackSpace(&backSpace);
        EXPECT_EQ(backSpace, c.expected);
    }
    // Switching the last bag to user settings lets Save write. The back space saved is 5, because
    // the last case's text was refused, and the selected field is saved as a 16-bit 0 (iVal).
    bag->flags = VYK_USER_SETTINGS;
    ASSERT_EQ(control->Save(bag.get(), TRUE, FALSE), S_OK);
    EXPECT_EQ(bag->values[kPanelPlace + QStringLiteral("Selected Field")].iVal(), 0);
    EXPECT_EQ(bag->values[kPanelPlace + QStringLiteral("FootPedalBackSpace")].lVal(), 5);
}

TEST_F(PanelSettingsTest, PedalCodesKeepTheirTwoLowBitsAndDuplicatesBringTheBoxAndTheDefaults)
{
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, ULONG>> stored;
        QString configuration;
        bool box;
    };
    // Each code keeps only its two low bits. Play 7 becomes 3, so Rewind 0, Stop 1, FastForward 2
    // and Play 3 give the order Rewind, Stop, FastForward, Play. In the last case Stop 3 and Play
    // 7 both land on 3: the duplicate raises the corruption box and the defaults are kept.
    const Case cases[] = {
        {"defaults", {}, QStringLiteral("Stop, FastForward, Rewind, Play"), false},
        {"Play 7 is 3",
         {{"Joystick Stop", 1}, {"Joystick Rewind", 0}, {"Joystick Fastforward", 2}, {"Joystick Play", 7}},
         QStringLiteral("Rewind, Stop, FastForward, Play"),
         false},
        {"Play 7 and Stop 3 collide",
         {{"Joystick Stop", 3}, {"Joystick Play", 7}},
         QStringLiteral("Stop, FastForward, Rewind, Play"),
         true},
    };
    createPanel();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The boxes are counted before each Load, so only a box from this case counts.
        const std::size_t boxes = ui.boxes().size();
        PlaceBag::create(bag);
        for (const auto& [name, code] : c.stored)
            bag->set(kPanelPlace, QString::fromLatin1(name), Variant(std::uint32_t(code)));
        ASSERT_EQ(control->Load(bag.get(), nullptr), S_OK);
        EXPECT_EQ(configuration(), QStringLiteral("Joystick Configuration\t") + c.configuration);
        ASSERT_EQ(ui.boxes().size(), boxes + (c.box ? 1 : 0));
        if (c.box) {
            EXPECT_TRUE(ui.boxes().back().text.contains(
                QStringLiteral("User defined foot control settings in the registry are corrupt.")));
        }
    }
}

TEST_F(PanelSettingsTest, ThresholdsAreReadUpToTheFirstMissingOneAndTheDisplayTypeWhenPresent)
{
    createPanel();
    // Threshold3 is missing, so reading stops there and Threshold4's 4000 is never taken. Each of
    // the four channel buttons gets 1000, 2000 and display type 2.
    bag->set(kPanelPlace, QStringLiteral("LedDisplay"), Variant(std::uint32_t(2)));
    bag->set(kPanelPlace, QStringLiteral("Threshold1"), Variant(std::uint32_t(1000)));
    bag->set(kPanelPlace, QStringLiteral("Threshold2"), Variant(std::uint32_t(2000)));
    bag->set(kPanelPlace, QStringLiteral("Threshold4"), Variant(std::uint32_t(4000)));
    ASSERT_EQ(control->Load(bag.get(), nullptr), S_OK);
    for (int channel = 0; channel < 4; ++channel) {
        const auto* button = item<CLedCtrl>(IDC_PANEL_CHANNEL_BUTTON_FIRST + channel);
        EXPECT_EQ(button->displayType(), 2u);
        EXPECT_EQ(button->thresholds(), (std::vector<UINT>{1000, 2000}));
    }
}

TEST_F(PanelSettingsTest, OemColoursCountOnlyInTheTypeAskedAndOnlyBelowTheBagsOwnSection)
{
    createPanel();
    auto* spin = item<CSpinCtrl>(IDC_PANEL_PLAY_TIME_SPIN);
    const COLORREF before0 = spin->color(0), before4 = spin->color(4);
    // This colour is stored as text, so it is refused, and slot 0 keeps its earlier colour.
    bag->set(kOemPlace, QStringLiteral("ButtonRaisedTopcolor1"), Variant(QStringLiteral("255")));
    bag->set(kOemPlace, QStringLiteral("ButtonRaisedTopcolor2"), Variant(std::int32_t(0x123456)));
    bag->set(kOemPlace, QStringLiteral("ButtonRaisedBottomcolor3"), Variant(std::int32_t(0x0000FF)));
    // The same kind of name placed under the panel's own Cfg\PlayerPanel section, which is not
    // read for OEM colours.
    bag->set(QStringLiteral("Cfg\\PlayerPanel|OEM|"), QStringLiteral("ButtonRaisedBottomcolor1"),
             Variant(std::int32_t(0x00FF00)));
    ASSERT_EQ(control->Load(bag.get(), nullptr), S_OK);
    EXPECT_EQ(spin->color(0), before0); // stored as text
    // Raised top colour 2 lands in slot 1, and raised bottom colour 3 is read in slot 6.
    EXPECT_EQ(spin->color(1), COLORREF(0x123456));
    EXPECT_EQ(spin->color(6), COLORREF(0x0000FF));
    EXPECT_EQ(spin->color(3), COLORREF(0x0000FF));
    EXPECT_EQ(spin->color(4), before4); // not the bag's own section
    // Load moves Section and SubSection to reach the OEM place, and both must be restored
    // afterwards.
    EXPECT_EQ(bag->section, QStringLiteral("Cfg"));
    EXPECT_EQ(bag->subSection, QString());
}

TEST_F(PanelSettingsTest, ARegistryBagMakesNeitherManagerNorSaverAndItsCopyReachesEachWhenMade)
{
    createPanel();
    ComPtr<IVYKRegistryBag> registryBag;
    // A real registry bag, not the fake, based at HKEY_CURRENT_USER.
    ASSERT_EQ(platform::createInstance(QStringLiteral("VYK.RegistryBag"), registryBag), S_OK);
    registryBag->put_BaseKey(LONG(HKEY_CURRENT_USER));
    registryBag->put_Section(QStringLiteral("Software\\VYK\\Velm"));
    ComPtr<IPropertyBag> properties;
    ASSERT_EQ(registryBag->QueryInterface(IPropertyBag::iid, properties.putVoid()), S_OK);

    ASSERT_EQ(control->Load(properties.get(), nullptr), S_OK);
    // The place the children are given: the bag's section with \PlayerPanel appended and an empty
    // subsection.
    const QString copy = QStringLiteral("Software\\VYK\\Velm\\PlayerPanel|");
    EXPECT_EQ(callsStartingWith(QStringLiteral("player.Load")),
              QStringList{QStringLiteral("player.Load ") + copy});
    // Loading from a registry bag makes neither the manager nor the saver. Each is made later, by
    // loadAudio and systemInfo, and is then loaded from the same place.
    EXPECT_FALSE(world->called(QStringLiteral("manager.create")));
    EXPECT_FALSE(world->called(QStringLiteral("saver.create")));
    QString section;
    // The registry bag's own section is unchanged after Load.
    registryBag->get_Section(&section);
    EXPECT_EQ(section, QStringLiteral("Software\\VYK\\Velm"));

    loadAudio(); // makes the manager
    EXPECT_EQ(callsStartingWith(QStringLiteral("manager.Load")),
              QStringList{QStringLiteral("manager.Load ") + copy});
    systemInfo(); // makes the saver
    EXPECT_EQ(callsStartingWith(QStringLiteral("saver.Load")),
              QStringList{QStringLiteral("saver.Load ") + copy});
}

TEST_F(PanelSettingsTest, AShortcutBagMakesTheSaverAndTheManagerAtOnceAndOpensTheAudioItNames)
{
    createPanel();
    // With VYK_SHORTCUT and an audio the manager finds, Load makes the saver and then the manager
    // straight after the player. It opens the found audio without playing it.
    bag->flags = VYK_SHORTCUT;
    world->managerFinds = FakeAudioSpec();
    ASSERT_EQ(control->Load(bag.get(), nullptr), S_OK);
    EXPECT_EQ(
        calls().filter(QRegularExpression(QStringLiteral("create|\\.Load"))),
        (QStringList{QStringLiteral("player.create"), QStringLiteral("player.Load Cfg\\PlayerPanel|"),
                     QStringLiteral("saver.create"), QStringLiteral("saver.Load Cfg\\PlayerPanel|"),
                     QStringLiteral("manager.create"), QStringLiteral("manager.Load Cfg\\PlayerPanel|")}));
    EXPECT_TRUE(world->called(QStringLiteral("audio.OpenAudio /store/North")));
    EXPECT_FALSE(world->called(QStringLiteral("player.Play")));
}

TEST_F(PanelSettingsTest, FailuresOfTheChildrenEndInEFailWithTheDescriptionThatCounts)
{
    struct Case {
        const char* name;
        bool saving;
        std::vector<const char*> failing;
        QString description;
    };
    // When saving, the first failing child's description counts: the manager's, though the saver
    // fails too. When loading, the last failure counts. A player failing alone gives its own
    // description.
    const Case cases[] = {
        {"save: the first", true, {"manager", "saver"}, QStringLiteral("manager failed")},
        {"load: the last", false, {"player", "manager"}, QStringLiteral("manager failed")},
        {"load: the player alone", false, {"player"}, QStringLiteral("player failed")},
    };
    createPanel();
    loadAudio();
    systemInfo();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard lock(world->mutex);
            world->persistFailures.clear();
            for (const char* name : c.failing)
                world->persistFailures[QString::fromLatin1(name)] = E_UNEXPECTED;
        }
        PlaceBag::create(bag);
        bag->flags = VYK_SHORTCUT;
        const HRESULT hr =
            c.saving ? control->Save(bag.get(), TRUE, FALSE) : control->Load(bag.get(), nullptr);
        EXPECT_EQ(hr, E_FAIL);
        // Every child failure is returned as E_FAIL, so the description is looked up under E_FAIL.
        EXPECT_EQ(descriptionOf(E_FAIL), c.description);
        QString other;
        control->ErrorDescription(E_UNEXPECTED, &other); // the children's records are cleared
        EXPECT_NE(other, c.description);
        EXPECT_EQ(bag->section, QStringLiteral("Cfg"));
        EXPECT_EQ(bag->subSection, QString());
    }
}

} // namespace
