// The pedals: the handler's mapping of codes to the transport (Stop pauses and jumps back, never before the
// range start; the others wind or play; nothing with the transport off), and a fake joystick (a FIFO fed
// js_event records) and a foot control (the test build of PedalScan.so over a scripted device) driving the
// panel's transport end to end.
#include "panel/foot_control/usb_device.h"
#include "panel/player_panel_template.h"
#include "panel/tests/face/panel_in_process.h"
#include "platform/com/activation.h"
#include "platform/hid/tests/sample_descriptors.h"
#include "platform/registry/registry_key.h"
#include "testing/pedal_scan/fake_pedal_scan.h"
#include "testing/test_bounds.h"

#include <QFile>
#include <QTest>

#include <dlfcn.h>
#include <fcntl.h>
#include <linux/joystick.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kWaitMs = test_bounds::kGenerousMs;

class PanelPedalTest : public PanelInProcessTest {
protected:
    void setPlayer(SHORT state, LONG time)
    {
        std::lock_guard lock(world->mutex);
        world->playState = state;
        world->playTime = time;
        world->calls.clear();
    }
    QStringList playerCalls() { return callsStartingWith(QStringLiteral("player.")); }
    bool waitForCall(const QString& call, qsizetype count = 1)
    {
        return QTest::qWaitFor([&] { return world->count(call) >= count; }, kWaitMs);
    }
};

TEST_F(PanelPedalTest, TheHandlerMapsCodesToTheTransport)
{
    struct Case {
        const char* name;
        unsigned code;
        SHORT state;
        LONG time;
        LONG backSpace;
        LONG rangeStart;
        QStringList calls;
    };
    const Case cases[] = {
        {"release while playing jumps back",
         0,
         Playing,
         10000,
         1,
         0,
         {QStringLiteral("player.Pause"), QStringLiteral("player.Seek 9000")}},
        {"not before the range start",
         0,
         Playing,
         1500,
         1,
         1000,
         {QStringLiteral("player.Pause"), QStringLiteral("player.Seek 1000")}},
        {"not before the start",
         0,
         Playing,
         400,
         2,
         0,
         {QStringLiteral("player.Pause"), QStringLiteral("player.Seek 0")}},
        {"back space 0 only pauses", 0, Playing, 10000, 0, 0, {QStringLiteral("player.Pause")}},
        {"release while winding only pauses",
         0,
         FastForwarding,
         10000,
         1,
         0,
         {QStringLiteral("player.Pause")}},
        {"release while paused does nothing", 0, Paused, 10000, 1, 0, {}},
        {"fast forward", 1, Paused, 0, 1, 0, {QStringLiteral("player.FastForward")}},
        {"rewind", 2, Paused, 0, 1, 0, {QStringLiteral("player.Rewind")}},
        {"play", 3, Paused, 0, 1, 0, {QStringLiteral("player.Play")}},
        {"two low bits only", 7, Paused, 0, 1, 0, {QStringLiteral("player.Play")}},
    };
    createPanel();
    loadAudio();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(control->put_FootPedalBackSpace(c.backSpace), S_OK);
        control->Range().OnAudioRangeChanged(c.rangeStart, 60000, 0, 0);
        setPlayer(c.state, c.time);
        control->Pedals().OnPedal(c.code);
        EXPECT_EQ(playerCalls(), c.calls);
    }
    ASSERT_EQ(control->put_Enabled(0), S_OK);
    for (unsigned code = 0; code < 4; ++code) {
        setPlayer(Playing, 10000);
        control->Pedals().OnPedal(code);
        EXPECT_EQ(playerCalls(), QStringList()) << code;
    }
}

js_event buttonEvent(int number, bool pressed, bool initial = false)
{
    js_event event{};
    event.type = JS_EVENT_BUTTON | (initial ? JS_EVENT_INIT : 0);
    event.number = std::uint8_t(number);
    event.value = pressed ? 1 : 0;
    return event;
}

// The panel reading a joystick node that is a FIFO this test writes js_event records into. The pedal codes
// come from the user's settings: Play is button 0 alone, so that its release is the Stop code at once.
class PanelJoystickTest : public PanelPedalTest {
protected:
    void SetUp() override
    {
        PanelPedalTest::SetUp();
        const QString node = folders.filePath(QStringLiteral("input/js0"));
        ASSERT_EQ(::mkfifo(QFile::encodeName(node).constData(), 0600), 0);
        writer = ::open(QFile::encodeName(node).constData(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(writer, 0);
        platform::RegistryKey key;
        ASSERT_EQ(key.create(HKEY_CURRENT_USER, QStringLiteral("Software\\VYK\\Velm\\PlayerPanel")),
                  ERROR_SUCCESS);
        const std::pair<const char*, DWORD> codes[] = {
            {"Joystick Stop", 0}, {"Joystick Play", 1}, {"Joystick Rewind", 2}, {"Joystick Fastforward", 3}};
        for (const auto& [name, code] : codes)
            ASSERT_EQ(key.setValue(QString::fromLatin1(name), platform::RegistryValue::fromDword(code)),
                      ERROR_SUCCESS);
    }
    void TearDown() override
    {
        PanelPedalTest::TearDown(); // the reader stops with the face, before the writer goes
        if (writer >= 0) ::close(writer);
    }
    void loadUserSettings()
    {
        ComPtr<IVYKRegistryBag> bag;
        ASSERT_EQ(platform::createInstance(QStringLiteral("VYK.RegistryBag"), bag), S_OK);
        bag->put_BaseKey(LONG(HKEY_CURRENT_USER));
        bag->put_Section(QStringLiteral("Software\\VYK\\Velm"));
        ComPtr<IPropertyBag> properties;
        ASSERT_EQ(bag->QueryInterface(IPropertyBag::iid, properties.putVoid()), S_OK);
        ASSERT_EQ(control->Load(properties.get(), nullptr), S_OK);
    }
    void press(int button, bool pressed)
    {
        const js_event event = buttonEvent(button, pressed);
        ASSERT_EQ(::write(writer, &event, sizeof event), ssize_t(sizeof event));
    }

    int writer = -1;
};

TEST_F(PanelJoystickTest, PressAndReleaseScriptsDriveTheTransport)
{
    createPanel();
    loadUserSettings();
    loadAudio();
    EXPECT_TRUE(systemInfo().contains(QStringLiteral("Joystick Status\tWorking.")));
    control->Range().OnAudioRangeChanged(1000, 60000, 0, 0);

    setPlayer(Paused, 0);
    press(0, true);
    ASSERT_TRUE(waitForCall(QStringLiteral("player.Play")));
    setPlayer(Playing, 5000);
    press(0, false); // pause, one second back
    ASSERT_TRUE(waitForCall(QStringLiteral("player.Seek 4000")));
    EXPECT_EQ(playerCalls(),
              (QStringList{QStringLiteral("player.Pause"), QStringLiteral("player.Seek 4000")}));

    setPlayer(Paused, 0);
    press(0, true);
    ASSERT_TRUE(waitForCall(QStringLiteral("player.Play")));
    setPlayer(Playing, 1500);
    press(0, false); // not before the range start
    ASSERT_TRUE(waitForCall(QStringLiteral("player.Seek 1000")));
}

TEST_F(PanelJoystickTest, WindingWorksInTheCompactView)
{
    createPanel();
    loadUserSettings();
    loadAudio();
    control->SetCompactView(true);
    setPlayer(Paused, 0);
    press(1, true);
    ASSERT_TRUE(waitForCall(QStringLiteral("player.Rewind")));
    press(0, true); // both: fast forward
    ASSERT_TRUE(waitForCall(QStringLiteral("player.FastForward")));
    EXPECT_EQ(playerCalls(),
              (QStringList{QStringLiteral("player.Rewind"), QStringLiteral("player.FastForward")}));
}

// The panel reading a foot control through the test build of PedalScan.so: its scripted devices live in that
// library, which this test keeps loaded while the panel loads and unloads it.
class PanelFootControlTest : public PanelPedalTest {
protected:
    static constexpr const char* kNode = "/dev/hidraw0";

    void SetUp() override
    {
        PanelPedalTest::SetUp();
        library = ::dlopen(VYK_PEDAL_SCAN_FAKE_DIR "/PedalScan.so", RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << ::dlerror();
        const auto devicesOf =
            reinterpret_cast<FakePedalScanDevicesFunction>(::dlsym(library, kFakePedalScanDevicesSymbol));
        ASSERT_NE(devicesOf, nullptr);
        devices = devicesOf();
        devices->reset();
        devices->plug({kNode, 0x05F3, 255, platform::hid::samples::kFootControl});
        SetPanelPedalFolders(QStringLiteral(VYK_PEDAL_SCAN_FAKE_DIR),
                             folders.filePath(QStringLiteral("input")));
    }
    void TearDown() override
    {
        PanelPedalTest::TearDown(); // the polling thread stops with the face
        if (library == nullptr) return;
        EXPECT_TRUE(QTest::qWaitFor([] { return CUSBDevice::liveThreads() == 0; }, kWaitMs));
        devices->reset();
        ::dlclose(library);
    }
    // The pedals as the foot control reports them: bit 0, 1 and 2 of its one byte.
    void pedals(std::uint8_t bits) { devices->feed(kNode, {bits}); }

    void* library = nullptr;
    platform::hid::FakeHidBackend* devices = nullptr;
};

TEST_F(PanelFootControlTest, PressAndReleaseDriveTheTransport)
{
    createPanel();
    loadAudio();
    EXPECT_TRUE(systemInfo().contains(QStringLiteral("USB Foot Control\tWorking.")));
    control->Range().OnAudioRangeChanged(1000, 60000, 0, 0);

    setPlayer(Paused, 0);
    ASSERT_TRUE(devices->waitForBlockedRead(kNode, std::chrono::milliseconds(kWaitMs))); // the thread's watch
    pedals(0x02); // the middle pedal: Play
    ASSERT_TRUE(waitForCall(QStringLiteral("player.Play")));
    setPlayer(Playing, 5000);
    pedals(0x00); // released: pause, one second back
    ASSERT_TRUE(waitForCall(QStringLiteral("player.Seek 4000")));
    EXPECT_EQ(playerCalls(),
              (QStringList{QStringLiteral("player.Pause"), QStringLiteral("player.Seek 4000")}));
}

} // namespace
