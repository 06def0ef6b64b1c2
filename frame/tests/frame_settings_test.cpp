// The frame's settings with the real bags: the restart, the layering of the machine key, the user key and
// Configuration.ini, the types, SaveToBag's flags, the save boxes, shortcut files and bags from outside.
#include "frame/parts/frame_chrome.h"
#include "frame/tests/frame_test_support.h"
#include "interfaces/vyk_bag.h"
#include "panel/widgets/button_ctrl.h"
#include "platform/registry/ini_file.h"
#include "testing/memory_bag.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using frame_fakes::fakeCallLog;
using frame_fakes::FakeKind;
using frame_fakes::fakeScript;

namespace {

QString velmRoot()
{
    // RegNames::VelmRoot is taken by data and size, so the conversion does not depend on a
    // terminating zero.
    return QString::fromLatin1(RegNames::VelmRoot.data(), qsizetype(RegNames::VelmRoot.size()));
}

// Reads a DWORD from the user key's MainFrame section; a missing key or value gives an empty
// optional, which never equals an expected number.
std::optional<DWORD> userDword(const char* name)
{
    platform::RegistryKey key;
    if (key.open(HKEY_CURRENT_USER, velmRoot() + QStringLiteral("\\MainFrame")) != ERROR_SUCCESS) return {};
    platform::RegistryValue value;
    if (key.queryValue(QString::fromLatin1(name), value) != ERROR_SUCCESS) return {};
    return value.toDword();
}

// Creates the parent folders first, so names such as old.vyk/a.vyk work; a failed open ends only
// this helper, as ASSERT in a void function returns from it.
void writeFile(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// Index of the first log entry starting with prefix, or -1; used both to test presence and to
// compare the order of calls.
qsizetype indexOf(const QStringList& log, const QString& prefix)
{
    for (qsizetype i = 0; i < log.size(); ++i)
        if (log[i].startsWith(prefix)) return i;
    return -1;
}

} // namespace

class FrameSettingsTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        // Points the frame at the temporary folder, so Configuration.ini and shortcut files are
        // read from there.
        SetFrameProgramFolder(folder.path());
    }
    void TearDown() override
    {
        FrameTest::TearDown();
        // Cleared after the base teardown has destroyed the frame.
        SetFrameProgramFolder(QString());
    }
    // Closes through the window's own close command, destroys, then creates a new frame; the tests
    // then read the user key to see what closing wrote.
    HRESULT restart()
    {
        window().OnCommand(IDC_CLOSE);
        destroyFrame();
        const HRESULT hr = createFrame();
        // The delay is only set when creation succeeded, since otherwise there is no frame.
        if (frame) window().Views().SetSwitchStepDelay(0);
        return hr;
    }
    // Removed with the fixture, so each test starts with an empty program folder.
    QTemporaryDir folder;
};

TEST_F(FrameSettingsTest, ARestartRestoresPositionPanelViewAndAlwaysOnTopFromTheUserKey)
{
    // With Products 3 the frame starts on panel 1; switching to panel 0 makes the restored value
    // differ from the default.
    setMachineValue("Products", 3);
    ASSERT_EQ(createFrame(), S_OK);
    window().Views().SetSwitchStepDelay(0);
    ASSERT_EQ(window().VisiblePanel(), 1);
    ASSERT_EQ(frame->put_VisiblePanel(0), S_OK);
    ASSERT_EQ(frame->put_AlwaysOnTop(1), S_OK);
    window().move(200, 150);
    ASSERT_EQ(restart(), S_OK);
    // The position is packed with x in the high word and y in the low: 200 is 0xC8 and 150 is
    // 0x96, giving 0x00C80096.
    EXPECT_EQ(userDword("WindowPosition"), 0x00C80096u);
    EXPECT_EQ(userDword("PanelVisible"), 0u);
    EXPECT_NE(userDword("AlwaysOnTop").value_or(0), 0u);
    EXPECT_EQ(window().VisiblePanel(), 0);
    EXPECT_TRUE(window().AlwaysOnTop());
    EXPECT_TRUE(window().Views().IsTopmost());
    EXPECT_FALSE(window().CompactView());
    EXPECT_EQ(window().pos(), QPoint(200, 150));

    // Second round: compact view on and always-on-top off.
    ASSERT_EQ(frame->put_CompactView(1), S_OK);
    ASSERT_EQ(frame->put_AlwaysOnTop(0), S_OK);
    ASSERT_EQ(restart(), S_OK);
    EXPECT_NE(userDword("CompactView").value_or(0), 0u);
    EXPECT_TRUE(window().CompactView());
    EXPECT_FALSE(window().AlwaysOnTop());
    EXPECT_TRUE(window().Views().IsTopmost()); // the compact view always is
    // The compact window is the player's extent plus 10 in each direction.
    EXPECT_EQ(window().size(), fakeScript(FakeKind::Player).extent + QSize(10, 10));
}

TEST_F(FrameSettingsTest, TheUserKeyWinsOverTheMachineKeyAndConfigurationIniOverBoth)
{
    // Each case may set PanelVisible in the machine key, the user key and Configuration.ini, any
    // of them absent, and gives the panel expected.
    struct Case {
        std::optional<DWORD> machine, user;
        const char* ini;
        short shown;
    };
    // Traced: the ini's 0 beats the user's 1; the user's 1 beats the machine's 0; the machine
    // decides alone when the user has no value; a non-number in the ini falls back to the user's
    // 1.
    const Case cases[] = {
        {0, 1, "[MainFrame]\nPanelVisible=0\n", 0},
        {0, 1, nullptr, 1},
        {1, std::nullopt, nullptr, 1},
        {0, std::nullopt, nullptr, 0},
        {1, 1, "[MainFrame]\nPanelVisible=zz\n", 1}, // a value that is no number is not taken
    };
    for (const Case& c : cases) {
        // A fresh registry per case, so values never leak into the next case; the bags library is
        // registered into it again.
        TempRegistry caseRegistry;
        ASSERT_EQ(callLibraryEntry(QStringLiteral(VYK_PROP_BAGS_PATH), "DllRegisterServer"), S_OK);
        setMachineValue("Products", 3);
        if (c.machine) setValue(HKEY_LOCAL_MACHINE, QStringLiteral("MainFrame"), "PanelVisible", *c.machine);
        if (c.user) setValue(HKEY_CURRENT_USER, QStringLiteral("MainFrame"), "PanelVisible", *c.user);
        // The ini is removed each time, so a case without one reads only the keys.
        QFile::remove(folder.filePath(QStringLiteral("Configuration.ini")));
        if (c.ini) writeFile(folder.filePath(QStringLiteral("Configuration.ini")), c.ini);
        ASSERT_EQ(createFrame(), S_OK);
        EXPECT_EQ(window().VisiblePanel(), c.shown) << (c.ini ? c.ini : "no file");
        destroyFrame();
    }
}

TEST_F(FrameSettingsTest, ProductsOnlyInConfigurationIniInstallNothing)
{
    platform::RegistryKey key;
    ASSERT_EQ(key.open(HKEY_LOCAL_MACHINE, velmRoot()), ERROR_SUCCESS);
    // Products is removed from the machine key; the ini's Products=1 does not replace it, and
    // creation fails with one box naming the code.
    ASSERT_EQ(key.deleteValue(QStringLiteral("Products")), ERROR_SUCCESS);
    writeFile(folder.filePath(QStringLiteral("Configuration.ini")), "[VYK]\nProducts=1\n");
    EXPECT_EQ(createFrame(), E_FAIL);
    ASSERT_EQ(ui.boxes().size(), 1u);
    EXPECT_TRUE(ui.boxes()[0].text.contains(QStringLiteral("(0xe001a001)")))
        << ui.boxes()[0].text.toStdString();
}

TEST_F(FrameSettingsTest, AValueOfAnotherTypeIsIgnoredAndOemColoursReachEveryChromeButton)
{
    ASSERT_EQ(createFrame(), S_OK);
    const QPoint before = window().pos();
    struct Case {
        Variant position;
        bool taken;
    };
    // 0x00640032 is x 100 and y 50; the same bits as a signed value, or the decimal string 6553650
    // (100 × 65536 + 50), leave the window where it was, and only the unsigned 32-bit value moves
    // it.
    const Case cases[] = {{Variant(std::int32_t(0x00640032)), false},
                          {Variant(QStringLiteral("6553650")), false},
                          {Variant(std::uint32_t(0x00640032)), true}};
    for (const Case& c : cases) {
        ComPtr<ForeignMemoryBag> bag;
        ASSERT_EQ(ForeignMemoryBag::create(bag), S_OK);
        bag->bag.values[QStringLiteral("WindowPosition")] = c.position;
        ASSERT_EQ(window().Settings().LoadFromBag(bag.get()), S_OK);
        EXPECT_EQ(window().pos(), c.taken ? QPoint(100, 50) : before);
    }

    // Colour values are applied to every chrome button, and each expected slot is checked on all
    // seven.
    ComPtr<ForeignMemoryBag> colours;
    ASSERT_EQ(ForeignMemoryBag::create(colours), S_OK);
    colours->bag.values[QStringLiteral("ButtonSunkencolor1")] = Variant(std::uint32_t(0x123456));
    colours->bag.values[QStringLiteral("ButtonRaisedTopcolor1")] = Variant(std::uint32_t(0x654321)); // not I4
    colours->bag.values[QStringLiteral("ButtonRaisedBottomcolor3")] = Variant(std::int32_t(0x0A0B0C));
    // The close button's slot 2 before loading, to show that the unsigned RaisedTop value changes
    // nothing.
    const COLORREF topBefore = window().itemAs<CButtonCtrl>(IDC_CLOSE)->skin().colors[2];
    ASSERT_EQ(window().Settings().LoadFrameValues(colours.get()), S_OK);
    for (int id : {IDC_SWITCH_PANELS, IDC_COMPACT_VIEW, IDC_ALWAYS_ON_TOP, IDC_PROPERTIES, IDC_HELP,
                   IDC_MINIMIZE, IDC_CLOSE}) {
        const auto& skin = window().itemAs<CButtonCtrl>(id)->skin();
        EXPECT_EQ(skin.colors[0], 0x123456u) << id;
        EXPECT_EQ(skin.colors[2], topBefore) << id;
        // The single RaisedBottom value reaches both slot 8 and slot 5.
        EXPECT_EQ(skin.colors[8], 0x0A0B0Cu) << id;
        EXPECT_EQ(skin.colors[5], 0x0A0B0Cu) << id;
    }
}

TEST_F(FrameSettingsTest, ABagFromOutsideNeverChangesTheProductsAndAppliesDisableHotkeysAtOnce)
{
    ASSERT_EQ(createFrame(), S_OK);
    // 14 hot keys are registered with the default settings.
    ASSERT_EQ(m_hotKeys->registered().size(), 14u);
    ComPtr<ForeignMemoryBag> bag;
    ASSERT_EQ(ForeignMemoryBag::create(bag), S_OK);
    // A Products value from an outside bag is ignored; the frame keeps 1.
    bag->bag.values[QStringLiteral("Products")] = Variant(std::uint32_t(3));
    // Disable Hotkeys takes effect within LoadFromBag, with no restart, and turning it off
    // registers all 14 again.
    bag->bag.values[QStringLiteral("Disable Hotkeys")] = Variant::fromBool(VARIANT_TRUE);
    ASSERT_EQ(window().Settings().LoadFromBag(bag.get()), S_OK);
    EXPECT_EQ(window().Settings().Products(), 1u);
    EXPECT_TRUE(m_hotKeys->registered().empty());
    EXPECT_FALSE(window().HotKeys().Registered());
    bag->bag.values[QStringLiteral("Disable Hotkeys")] = Variant::fromBool(VARIANT_FALSE);
    ASSERT_EQ(window().Settings().LoadFromBag(bag.get()), S_OK);
    EXPECT_EQ(m_hotKeys->registered().size(), 14u);
}

TEST_F(FrameSettingsTest, SaveToBagWritesTheFramesValuesOnlyIntoUserSettings)
{
    ASSERT_EQ(createFrame(), S_OK);
    // The frame's own values, in the order SaveToBag writes them.
    const QStringList frameValues = {QStringLiteral("WindowPosition"),
                                     QStringLiteral("CompactWindowPosition"), QStringLiteral("PanelVisible"),
                                     QStringLiteral("AlwaysOnTop"), QStringLiteral("CompactView")};
    struct Case {
        ULONG flags;
        bool frameValues;
    };
    // Frame values are written for user settings and for all settings, not for system settings or
    // shortcuts; the panel's playerSaved comes last in every case.
    for (const Case& c : {Case{VYK_USER_SETTINGS, true}, Case{VYK_SYSTEM_SETTINGS, false},
                          Case{VYK_SHORTCUT, false}, Case{ULONG(VYK_ALL_SETTINGS), true}}) {
        ComPtr<MemoryBag> bag;
        ASSERT_EQ(MemoryBag::create(bag), S_OK);
        bag->flags = c.flags;
        bag->section = QStringLiteral("Some\\Section");
        ASSERT_EQ(window().SaveToBag(bag.get(), true), S_OK);
        const QStringList expected =
            (c.frameValues ? frameValues : QStringList()) + QStringList{QStringLiteral("playerSaved")};
        EXPECT_EQ(bag->bag.writes, expected) << c.flags;
        // SaveToBag leaves the bag's section as it found it and the subsection empty.
        EXPECT_EQ(bag->section, QStringLiteral("Some\\Section"));
        EXPECT_TRUE(bag->subSection.isEmpty());
    }
    ComPtr<ForeignMemoryBag> foreign; // no IVYKBag: a shortcut
    ASSERT_EQ(ForeignMemoryBag::create(foreign), S_OK);
    ASSERT_EQ(window().SaveToBag(foreign.get(), true), S_OK);
    EXPECT_EQ(foreign->bag.writes, QStringList{QStringLiteral("playerSaved")});
    // A null bag is refused with E_INVALIDARG.
    EXPECT_EQ(window().SaveToBag(nullptr, true), E_INVALIDARG);
}

TEST_F(FrameSettingsTest, TheFramesBagPersistenceIsTheWindowsAndAShortcutGetsOnlyThePanelsValues)
{
    ASSERT_EQ(createFrame(), S_OK);
    ComPtr<IPersistPropertyBag> persist;
    ASSERT_EQ(frame->QueryInterface(IPersistPropertyBag::iid, persist.putVoid()), S_OK);
    const QString path = folder.filePath(QStringLiteral("day.vyk"));
    ComPtr<IVYKFileBag> file;
    ComPtr<IPropertyBag> shortcut;
    ASSERT_EQ(platform::createInstance(QStringLiteral("VYK.FileBag"), file), S_OK);
    ASSERT_EQ(file.as(shortcut), S_OK);
    ASSERT_TRUE(SUCCEEDED(file->put_File(path)));
    // The shortcut flag makes Save write only the panel's value: no MainFrame WindowPosition, and
    // playerSaved under the VYK section.
    ASSERT_EQ(file->put_Flags(VYK_SHORTCUT), S_OK);
    ASSERT_EQ(persist->Save(shortcut.get(), TRUE, TRUE), S_OK);
    const platform::IniFile ini(path);
    EXPECT_FALSE(ini.contains(QStringLiteral("MainFrame"), QStringLiteral("WindowPosition")));
    EXPECT_TRUE(ini.contains(QStringLiteral("VYK"), QStringLiteral("playerSaved")));

    // Hidden first, so the check after Load shows that Load brings the window back.
    window().HideFrameWindow();
    frame_fakes::clearFakeCallLog();
    ASSERT_EQ(persist->Load(shortcut.get(), nullptr), S_OK);
    EXPECT_TRUE(window().isVisible());
    // Loaded in its turn, after the call.
    EXPECT_EQ(indexOf(fakeCallLog(), QStringLiteral("player.Load")), -1);
    EXPECT_TRUE(
        processEventsUntil([&] { return indexOf(fakeCallLog(), QStringLiteral("player.Load")) >= 0; }));
    // Released before teardown destroys the frame.
    persist.reset();
}

TEST_F(FrameSettingsTest, EachFailedSavePassShowsItsBoxAndTheOtherPassStillSaves)
{
    // Each case makes one save pass fail through the fake player's save for the flag given.
    struct Case {
        ULONG failing;
        const char* box;
    };
    const Case cases[] = {
        {VYK_SYSTEM_SETTINGS, "Unable to save all system settings to the registry."},
        {VYK_USER_SETTINGS, "Unable to save all user settings to the registry."},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(createFrame(), S_OK);
        window().move(123, 45);
        fakeScript(FakeKind::Player).saveFailsForFlags = c.failing;
        const std::size_t before = ui.boxes().size();
        // SaveSettings returns the failure and adds exactly one box, naming the failed pass and
        // the code in parentheses.
        EXPECT_EQ(window().Settings().SaveSettings(), E_ACCESSDENIED);
        ASSERT_EQ(ui.boxes().size(), before + 1) << c.box;
        const QString text = ui.boxes().back().text;
        EXPECT_TRUE(text.startsWith(QString::fromLatin1(c.box))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("(0x80070005)"))) << text.toStdString();
        // The position, 123 and 45 packed as 0x007B002D, is in the user key whichever pass failed.
        EXPECT_EQ(userDword("WindowPosition"), 0x007B002Du);
        // Reset before destroying, so the next case starts with saves that succeed.
        fakeScript(FakeKind::Player).saveFailsForFlags = 0;
        destroyFrame();
    }
}

TEST_F(FrameSettingsTest, ShortcutFilesOpenByTheirNamesExtensionAndTheLoadsFailureReachesTheCaller)
{
    ASSERT_EQ(createFrame(), S_OK);
    for (const char* name : {"day.vyk", "DAY.VYK", "old.vyk/a.vyk", "a.vyk.txt"})
        writeFile(folder.filePath(QString::fromLatin1(name)), "[VYK]\n");
    // A .vyk file with no sections is refused like a wrong extension.
    writeFile(folder.filePath(QStringLiteral("text.vyk")), "just some words\nno sections\n");
    // A folder with the extension is refused too.
    QDir(folder.path()).mkdir(QStringLiteral("folder.vyk"));
    struct Case {
        const char* name;
        HRESULT expected;
        const char* text; // the start of the Frame's description, which ends with the path
    };
    // Only the three readable shortcuts open; every refusal's description starts with its text and
    // ends with the path.
    const Case cases[] = {
        {"day.vyk", S_OK, nullptr},
        {"DAY.VYK", S_OK, nullptr},
        {"old.vyk/a.vyk", S_OK, nullptr},
        {"a.vyk.txt", VYK_E_FRAME_NOT_VYK_FILE,
         "The file you are attempting to open is not a valid VYK file."},
        {"text.vyk", VYK_E_FRAME_NOT_VYK_FILE,
         "The file you are attempting to open is not a valid VYK file."},
        {"folder.vyk", VYK_E_FRAME_NOT_VYK_FILE,
         "The file you are attempting to open is not a valid VYK file."},
        {"missing.vyk", VYK_E_FRAME_FILE_NOT_FOUND, "The system cannot find the file specified."},
    };
    ComPtr<IVYKError> errors;
    ASSERT_EQ(frame->QueryInterface(IVYKError::iid, errors.putVoid()), S_OK);
    for (const Case& c : cases) {
        frame_fakes::clearFakeCallLog();
        const QString path = folder.filePath(QString::fromLatin1(c.name));
        EXPECT_EQ(window().Settings().OpenShortcutFile(path), c.expected) << c.name;
        // player.Load appears exactly when the open succeeded.
        EXPECT_EQ(indexOf(fakeCallLog(), QStringLiteral("player.Load")) >= 0, c.expected == S_OK) << c.name;
        if (!c.text) continue;
        QString description;
        ASSERT_EQ(errors->ErrorDescription(c.expected, &description), S_OK) << c.name;
        EXPECT_TRUE(description.startsWith(QString::fromLatin1(c.text))) << description.toStdString();
        EXPECT_TRUE(description.endsWith(path)) << description.toStdString();
    }
    // The player's own load failure passes up to the caller, and its description becomes the
    // frame's.
    fakeScript(FakeKind::Player).load = E_ACCESSDENIED;
    EXPECT_EQ(window().Settings().OpenShortcutFile(folder.filePath(QStringLiteral("day.vyk"))),
              E_ACCESSDENIED);
    QString description;
    ComPtr<IVYKError> error;
    ASSERT_EQ(frame->QueryInterface(IVYKError::iid, error.putVoid()), S_OK);
    ASSERT_EQ(error->ErrorDescription(E_ACCESSDENIED, &description), S_OK);
    EXPECT_EQ(description, fakeScript(FakeKind::Player).loadDescription);
}

TEST_F(FrameSettingsTest, AShortcutLoadedWhileTheRecorderIsShownSwitchesToThePlayerFirst)
{
    setMachineValue("Products", 3);
    ASSERT_EQ(createFrame(), S_OK);
    // A zero switch delay; the test expects panel 0 visible as soon as OpenShortcutFile returns.
    window().Views().SetSwitchStepDelay(0);
    ASSERT_EQ(window().VisiblePanel(), 1);
    const QString path = folder.filePath(QStringLiteral("day.vyk"));
    writeFile(path, "[VYK]\n");
    frame_fakes::clearFakeCallLog();
    ASSERT_EQ(window().Settings().OpenShortcutFile(path), S_OK);
    EXPECT_EQ(window().VisiblePanel(), 0);
    const QStringList log = fakeCallLog();
    // The order expected: the player is enabled, then the recorder loads, then the player loads.
    const qsizetype enabled = indexOf(log, QStringLiteral("player.Enabled 1"));
    const qsizetype recorderLoad = indexOf(log, QStringLiteral("recorder.Load"));
    const qsizetype playerLoad = indexOf(log, QStringLiteral("player.Load"));
    ASSERT_GE(enabled, 0) << log.join(u',').toStdString();
    EXPECT_LT(enabled, recorderLoad);
    EXPECT_LT(recorderLoad, playerLoad);

    // A recorder that cannot load stops before the player and is the result.
    fakeScript(FakeKind::Recorder).load = E_ACCESSDENIED;
    frame_fakes::clearFakeCallLog();
    EXPECT_EQ(window().Settings().OpenShortcutFile(path), E_ACCESSDENIED);
    // The recorder's code is returned, and player.Load never appears.
    EXPECT_EQ(indexOf(fakeCallLog(), QStringLiteral("player.Load")), -1);
}
