// The process-wide slots and the null backends, on the offscreen platform where no program may take keys
// or raise another program's window.
#include "platform/desktop/desktop_services.h"
#include "platform/desktop/logind_power_events.h"
#include "testing/fake_desktop_services.h"

#include <QDBusConnection>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(DesktopServicesTest, OffscreenTheNullBackendsRefuseHotKeysAndActivation)
{
    // The null-backend expectations below rest on this platform.
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    HotKeyService& hotKeys = hotKeyService();
    EXPECT_NE(dynamic_cast<NullHotKeyService*>(&hotKeys), nullptr);
    EXPECT_EQ(&hotKeyService(), &hotKeys) << "the backend is chosen once";
    EXPECT_EQ(hotKeys.registerHotKey(6, Qt::ControlModifier | Qt::AltModifier, Qt::Key_V),
              HotKeyStatus::Unavailable);
    // An id that was never registered reports NotRegistered, even on the null backend.
    EXPECT_EQ(hotKeys.unregisterHotKey(6), HotKeyStatus::NotRegistered);

    EXPECT_FALSE(windowActivator().activateWindow(0x1234));

    // Empties both process-wide slots; the next test expects setHotKeyService to hand back
    // nullptr, which holds only because of this.
    setHotKeyService(nullptr);
    setWindowActivator(nullptr);
}

TEST(DesktopServicesTest, ASetterInstallsAServiceAndHandsBackTheOneItReplaced)
{
    auto fake = std::make_unique<FakeHotKeyService>();
    FakeHotKeyService* installed = fake.get();
    std::unique_ptr<HotKeyService> previous = setHotKeyService(std::move(fake));
    EXPECT_EQ(previous, nullptr);
    EXPECT_EQ(&hotKeyService(), installed);

    std::vector<HotKeyMessage> pressed;
    hotKeyService().setHandler([&](const HotKeyMessage& message) { pressed.push_back(message); });
    // Id 13 on Ctrl+Up; the fake's press then delivers it through the handler set just above.
    ASSERT_EQ(hotKeyService().registerHotKey(13, Qt::ControlModifier, Qt::Key_Up), HotKeyStatus::Ok);
    EXPECT_TRUE(installed->press(Qt::ControlModifier, Qt::Key_Up));
    ASSERT_EQ(pressed.size(), 1u);
    // wParam carries the registered id, 13. lParam packs the modifier flags in its low word and
    // the key code in its high word: MOD_CONTROL | VK_UP << 16.
    EXPECT_EQ(pressed[0].wParam(), WPARAM(13));
    EXPECT_EQ(pressed[0].lParam(), LPARAM(MOD_CONTROL | (VK_UP << 16)));

    // Handing the slot nullptr returns the fake that was installed, and also leaves the slot empty
    // for other tests.
    EXPECT_EQ(setHotKeyService(nullptr).get(), installed);
}

TEST(DesktopServicesTest, WithoutABusPowerEventsAreUnavailableAndTheProgramRunsOn)
{
    // A named connection that was never connected stands for a missing system bus.
    LogindPowerEvents power(QDBusConnection(QStringLiteral("no-bus")));
    int suspends = 0;
    power.setSuspendHandler([&] { ++suspends; });
    power.setSuspendBlocked(true, QStringLiteral("A recording runs"));
    // Setting a handler and blocking on a disconnected bus must neither wait nor make the service
    // available.
    EXPECT_FALSE(power.available());
    power.setSuspendBlocked(false, {});
    // The handler was never called, since no bus could announce a suspend.
    EXPECT_EQ(suspends, 0);
}

} // namespace
} // namespace platform
