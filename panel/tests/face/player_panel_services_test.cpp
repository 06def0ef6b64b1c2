// The panel's services: the pedal lines of the system information exactly, the whole report with and without
// audio (the manager and saver made for it), the probe's choice between the USB foot control and the
// joystick, the shutdown question in order without making anything, and the search paths of the manager.
#include "panel/player_panel_report.h"
#include "panel/tests/face/panel_in_process.h"

namespace {

using namespace platform::hid;

// An unknown status is printed in upper-case hex with a 0X prefix, so 5 gives 0X5 and 13 gives
// 0XD. JoystickStatusLine takes the USB status second: a joystick not tried beside a working USB
// control reads as using it. PedalConfigurationLine names each pedal by index: 0 Stop, 1 Rewind, 2
// FastForward, 3 Play.
TEST(PanelReportLines, PedalLinesReadExactlyAsTheReportShowsThem)
{
    struct Case {
        QString line;
        QString expected;
    };
    const Case cases[] = {
        {UsbFootControlLine(PEDAL_STATUS_OK), QStringLiteral("USB Foot Control\tWorking.")},
        {UsbFootControlLine(PEDAL_STATUS_NO_DRIVER),
         QStringLiteral("USB Foot Control\tNo USB foot control driver present.")},
        {UsbFootControlLine(PEDAL_STATUS_NOT_TRIED),
         QStringLiteral("USB Foot Control\tNo USB devices found.")},
        {UsbFootControlLine(PEDAL_STATUS_UNPLUGGED),
         QStringLiteral("USB Foot Control\tUSB foot control is not plugged in.")},
        {UsbFootControlLine(PEDAL_STATUS_EXPORT_MISSING),
         QStringLiteral("USB Foot Control\tUSB foot control driver is corrupt.")},
        {UsbFootControlLine(5),
         QStringLiteral("USB Foot Control\tUnable to initialize USB foot control (0X5).")},
        {JoystickStatusLine(PEDAL_STATUS_OK, PEDAL_STATUS_NO_DRIVER),
         QStringLiteral("Joystick Status\tWorking.")},
        {JoystickStatusLine(PEDAL_STATUS_NO_DRIVER, PEDAL_STATUS_NO_DRIVER),
         QStringLiteral("Joystick Status\tNo joystick driver present.")},
        {JoystickStatusLine(PEDAL_STATUS_NOT_TRIED, PEDAL_STATUS_OK),
         QStringLiteral("Joystick Status\tUsing USB foot control.")},
        {JoystickStatusLine(PEDAL_STATUS_NOT_TRIED, PEDAL_STATUS_UNPLUGGED),
         QStringLiteral("Joystick Status\tNo joysticks found.")},
        {JoystickStatusLine(PEDAL_STATUS_UNPLUGGED, PEDAL_STATUS_NO_DRIVER),
         QStringLiteral("Joystick Status\tJoystick is not plugged in.")},
        {JoystickStatusLine(13, PEDAL_STATUS_NO_DRIVER),
         QStringLiteral("Joystick Status\tUnable to initialize joystick (0XD).")},
        {PedalConfigurationLine(0, 2, 1, 3),
         QStringLiteral("Joystick Configuration\tStop, FastForward, Rewind, Play")},
        {PedalConfigurationLine(1, 0, 2, 3),
         QStringLiteral("Joystick Configuration\tRewind, Stop, FastForward, Play")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.line, c.expected);
}

class PanelServicesTest : public PanelInProcessTest {
protected:
    void SetUp() override
    {
        PanelInProcessTest::SetUp();
        // The lines are what the fake player, manager and saver hand back for the report, seeded
        // under the shared world's lock.
        std::lock_guard lock(world->mutex);
        world->systemInfoLines[QStringLiteral("player")] = {QStringLiteral("Player Version\t9.9")};
        world->systemInfoLines[QStringLiteral("manager")] = {QStringLiteral("Manager\t"),
                                                             QStringLiteral("    Paths\t1")};
        world->systemInfoLines[QStringLiteral("saver")] = {QStringLiteral("Saver\t")};
    }
};

TEST_F(PanelServicesTest, WithoutAudioTheReportHasNoVolumesButMakesTheManagerAndSaverForTheirLines)
{
    createPanel();
    // Sections follow the pedal lines in order: player's header, manager, saver. Each is preceded
    // by a line holding only a tab, and the audio's volume lines are absent without audio.
    EXPECT_EQ(systemInfo(),
              (QStringList{QStringLiteral("VYK Ostrel\t"), QStringLiteral("Version\t2.0.0.0"),
                           QStringLiteral("Player Version\t9.9"),
                           QStringLiteral("USB Foot Control\tNo USB foot control driver present."),
                           QStringLiteral("Joystick Status\tNo joysticks found."),
                           QStringLiteral("Joystick Configuration\tStop, FastForward, Rewind, Play"),
                           QStringLiteral("\t"), QStringLiteral("Manager\t"), QStringLiteral("    Paths\t1"),
                           QStringLiteral("\t"), QStringLiteral("Saver\t")}));
    EXPECT_TRUE(world->called(QStringLiteral("manager.create")));
    EXPECT_TRUE(world->called(QStringLiteral("saver.create")));
}

TEST_F(PanelServicesTest, WithAudioTheVolumesOfTheShownChannelsAndTheAudiosLinesFollow)
{
    {
        std::lock_guard lock(world->mutex);
        world->systemInfoLines[QStringLiteral("audio")] = {QStringLiteral("Audio\t"),
                                                           QStringLiteral("    Path\t/store/North")};
        // With no seeded lines the saver contributes neither its section nor the tab line before
        // it.
        world->systemInfoLines.erase(QStringLiteral("saver")); // a saver without lines adds none
    }
    createPanel();
    loadAudio();
    const QStringList lines = systemInfo();
    // mid(6) skips the six header and pedal lines. With audio, the volume lines and the audio's
    // own section come before the manager's.
    EXPECT_EQ(lines.mid(6),
              (QStringList{QStringLiteral("Master Volume\t50 %"), QStringLiteral("Volume Setting\t50%, 50%"),
                           QStringLiteral("\t"), QStringLiteral("Audio\t"),
                           QStringLiteral("    Path\t/store/North"), QStringLiteral("\t"),
                           QStringLiteral("Manager\t"), QStringLiteral("    Paths\t1")}));
}

TEST_F(PanelServicesTest, TheUsbFootControlIsUsedWhenItAnswersElseTheJoystickIsTried)
{
    struct Case {
        QString folder;
        QString usb;
        QString joystick;
    };
    const Case cases[] = {
        {QStringLiteral(VYK_PEDAL_SCAN_PRESENT_DIR), QStringLiteral("Working."),
         QStringLiteral("Using USB foot control.")},
        {QStringLiteral(VYK_PEDAL_SCAN_ABSENT_DIR), QStringLiteral("USB foot control is not plugged in."),
         QStringLiteral("No joysticks found.")},
        {QStringLiteral(VYK_PEDAL_SCAN_PARTIAL_DIR), QStringLiteral("USB foot control driver is corrupt."),
         QStringLiteral("No joysticks found.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        // The probe reads the given scan folder for the USB control and the input folder for the
        // joystick.
        SetPanelPedalFolders(c.folder, folders.filePath(QStringLiteral("input")));
        createPanel();
        const QStringList lines = systemInfo();
        // Index 3 is the USB line and index 4 the joystick line, matching the order in the reports
        // above.
        EXPECT_EQ(lines.value(3), QStringLiteral("USB Foot Control\t") + c.usb);
        EXPECT_EQ(lines.value(4), QStringLiteral("Joystick Status\t") + c.joystick);
        // Destroying and dropping the control makes the next createPanel probe the pedals afresh.
        control->DestroyControlWindow();
        control.reset();
    }
}

TEST_F(PanelServicesTest, ShutdownAsksAudioManagerAndSaverInOrderAndStopsAtTheFirstRefusal)
{
    createPanel();
    // Shutdown asks only what already exists; it creates neither the manager nor the saver.
    EXPECT_EQ(control->QueryShutdown(nullptr), S_OK);
    EXPECT_FALSE(world->called(QStringLiteral("manager.create")));
    EXPECT_FALSE(world->called(QStringLiteral("saver.create")));

    loadAudio();
    // Building the report creates the saver, so all three are asked below.
    systemInfo(); // the saver too
    EXPECT_EQ(control->QueryShutdown(nullptr), S_OK);
    // An empty prefix matches every recorded call, and the filter keeps the QueryShutdown calls in
    // the order they were made.
    EXPECT_EQ(callsStartingWith(QStringLiteral("")).filter(QStringLiteral("QueryShutdown")),
              (QStringList{QStringLiteral("audio.QueryShutdown"), QStringLiteral("manager.QueryShutdown"),
                           QStringLiteral("saver.QueryShutdown")}));
    {
        std::lock_guard lock(world->mutex);
        world->calls.clear();
        world->shutdownAnswers[QStringLiteral("audio")] = S_FALSE;
    }
    // The audio's S_FALSE is returned as is, and neither the manager nor the saver is asked.
    EXPECT_EQ(control->QueryShutdown(nullptr), S_FALSE);
    EXPECT_EQ(calls().filter(QStringLiteral("QueryShutdown")),
              QStringList{QStringLiteral("audio.QueryShutdown")});
}

TEST_F(PanelServicesTest, SearchPathsAreTheManagersAndItsFailuresCarryItsRecord)
{
    createPanel();
    ComPtr<IVYKSearchPaths> paths;
    ASSERT_EQ(control->QueryInterface(IVYKSearchPaths::iid, paths.putVoid()), S_OK);
    EXPECT_EQ(paths->Append(QStringLiteral("/records")), S_OK);
    // The manager is created on first use of the search paths.
    EXPECT_TRUE(world->called(QStringLiteral("manager.create")));
    LONG count = 0;
    EXPECT_EQ(paths->get_Count(&count), S_OK);
    EXPECT_EQ(count, 1);

    constexpr HRESULT refusal = MakeVykError(FACILITY_VYK_AUDIO_MANAGER, 4711);
    {
        std::lock_guard lock(world->mutex);
        world->searchPathsFailure = refusal;
    }
    // The manager's failure code comes back unchanged, and ErrorDescription resolves it to the
    // manager's own text.
    EXPECT_EQ(paths->Insert(0, QStringLiteral("/other")), refusal);
    QString description;
    EXPECT_EQ(control->ErrorDescription(refusal, &description), S_OK);
    EXPECT_EQ(description, QStringLiteral("manager failed"));
}

} // namespace
