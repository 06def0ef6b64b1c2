// Volumes, speed and channels: the sliders put the player's values (the speed and the channels only at the
// release), follow its events, go back to the player's value with one box when it refuses; channels switched
// by their buttons and soloed by their keys; the channel count; a ChannelVolume put moving an on channel's
// slider; the volume and speed keys; the level meters while playing only.
#include "panel/tests/player_panel_test_support.h"

#include "interfaces/vyk_player.h"

#include "platform/com/variant.h"

#include <QMouseEvent>

namespace {

constexpr int kSpeedSlider = 205;
constexpr int kMasterSlider = 214;
constexpr int kFirstChannelSlider = 215;
constexpr int kFirstChannelButton = 234;
constexpr HRESULT kPlayerRefuses = MakeVykError(FACILITY_VYK_WAVE_PLAYER, VYK_INVALID_SOURCE);

class PlayerPanelVolumesTest : public PlayerPanelTest {
protected:
    QWidget* faceItem(int id)
    {
        // Face items are found by the object name "item" followed by their id.
        return container.controlWindow()->findChild<QWidget*>(QStringLiteral("item%1").arg(id));
    }
    // Reads the slider's "pos" property, the position the tests compare with the player's values.
    int sliderPos(int id) { return faceItem(id)->property("pos").toInt(); }
    bool channelOn(int channel)
    {
        return faceItem(kFirstChannelButton + channel)->property("check").toBool();
    }
    // Presses a slider at `fraction` of its length (0: the top or the left end) and releases it there;
    // `whilePressed` runs between the two.
    void pressAndRelease(int id, double fraction, const std::function<void()>& whilePressed = {})
    {
        QWidget* slider = faceItem(id);
        // Orientation is guessed from the shape: taller than wide counts as vertical.
        const bool vertical = slider->height() > slider->width();
        // The length minus one is used so that a fraction of 1.0 lands on the last pixel inside
        // the slider, not one past it.
        const QPoint at = vertical ? QPoint(slider->width() / 2, int(fraction * (slider->height() - 1)))
                                   : QPoint(int(fraction * (slider->width() - 1)), slider->height() / 2);
        QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, at);
        if (whilePressed) whilePressed();
        QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, at);
    }
    // Unlike the shared helper, this one waits for no relay; callers wait for the event they need
    // themselves.
    void firePlayerEvent(DISPID dispid, std::vector<Variant> args)
    {
        ASSERT_NE(world->player, nullptr);
        ASSERT_EQ(world->player->FireTestEvent(dispid, std::move(args)), S_OK);
    }
    // Returns the given argument of the last recorded event with this dispid, or -1 when no such
    // event was recorded.
    LONG lastLong(DISPID dispid, int arg)
    {
        LONG value = -1;
        for (const RecordedEvent& e : events->events()) {
            if (e.dispid == dispid) value = e.args.at(std::size_t(arg)).lVal();
        }
        return value;
    }
    void loadTwoChannelAudio()
    {
        // The fake audio is opened with two input channels.
        world->inputChannels = 2;
        ASSERT_EQ(load(FakeAudioSpec()), S_OK);
        ASSERT_TRUE(events->waitFor(DISPID_PANELEVENTS_AUDIOLOADED));
        // Clearing the recorded events leaves the load's own events out of later counts and waits.
        events->clear();
    }
};

TEST_F(PlayerPanelVolumesTest, TheMasterSliderPutsAtOnceAndFollowsThePlayersVolume)
{
    createPanel();
    subscribe();
    // Lying, the slider is loudest at the right.
    pressAndRelease(kMasterSlider, 1.0, [&] { EXPECT_EQ(world->masterVolume, 255); });
    EXPECT_EQ(world->masterVolume, 255);
    pressAndRelease(kMasterSlider, 0.0);
    EXPECT_EQ(world->masterVolume, 0);
    firePlayerEvent(DISPID_PLAYEREVENTS_VOLUMECHANGED, {std::int32_t(55)});
    ASSERT_TRUE(events->waitFor(DISPID_PANELEVENTS_MASTERVOLUMECHANGED));
    // The slider position is 255 minus the volume, so the player's 55 puts it at 200.
    EXPECT_EQ(sliderPos(kMasterSlider), 200);
    EXPECT_EQ(lastLong(DISPID_PANELEVENTS_MASTERVOLUMECHANGED, 0), 55);
}

TEST_F(PlayerPanelVolumesTest, TheSpeedSliderPutsOnlyAtTheReleaseAndFollowsThePlayersSpeed)
{
    createPanel();
    subscribe();
    struct Case {
        double fraction;
        float speed;
    } released[] = {{1.0, 1.5f}, {0.0, 0.5f}}; // lying, fastest at the right under "+"
    for (const Case& c : released) {
        // Reset before each press so the check while pressed proves nothing was put before the
        // release.
        world->playSpeed = 1.0f;
        pressAndRelease(kSpeedSlider, c.fraction, [&] { EXPECT_EQ(world->playSpeed, 1.0f) << c.fraction; });
        EXPECT_FLOAT_EQ(world->playSpeed, c.speed) << c.fraction;
    }
    struct Event {
        float speed;
        int position;
    } followed[] = {{1.0f, 10}, {1.25f, 7}, {0.5f, 15}};
    for (const Event& e : followed) {
        events->clear();
        firePlayerEvent(DISPID_PLAYEREVENTS_PLAYBACKSPEEDCHANGED, {e.speed});
        ASSERT_TRUE(events->waitFor(DISPID_PANELEVENTS_PLAYBACKSPEEDCHANGED));
        EXPECT_EQ(sliderPos(kSpeedSlider), e.position) << e.speed;
    }
}

TEST_F(PlayerPanelVolumesTest, ARefusedSliderGoesBackToThePlayersValueFiresItsEventAndShowsOneBox)
{
    createPanel();
    subscribe();
    loadTwoChannelAudio();
    world->masterVolume = 100;
    world->playSpeed = 1.2f;
    // Channel 1's read-back gain, 1024, puts its slider at 128.
    world->channelVolumes[1] = 1024;
    // Every volume or speed put to the fake player is now refused, so each slider must fall back
    // to these values.
    world->playerVolumeResult = kPlayerRefuses;
    struct Case {
        const char* name;
        int slider;
        DISPID event;
        // The positions follow from the values read back: 255-100 = 155 for the master, 20-12 = 8
        // for the speed 1.2, and 128 for the gain 1024.
        int position; // the read-back value's
    } cases[] = {
        {"master", kMasterSlider, DISPID_PANELEVENTS_MASTERVOLUMECHANGED, 155},
        {"speed", kSpeedSlider, DISPID_PANELEVENTS_PLAYBACKSPEEDCHANGED, 8},
        {"channel 1", kFirstChannelSlider + 1, DISPID_PANELEVENTS_CHANNELVOLUMECHANGED, 128},
    };
    for (const Case& c : cases) {
        const std::size_t boxes = ui.boxes().size();
        events->clear();
        // Moving to the far end is refused, and the slider must go back to the read-back position
        // below.
        pressAndRelease(c.slider, 1.0);
        EXPECT_EQ(sliderPos(c.slider), c.position) << c.name;
        ASSERT_TRUE(events->waitFor(c.event)) << c.name;
        // The master slider puts on the press too: one box for each refused put.
        EXPECT_EQ(ui.boxes().size(), boxes + (c.slider == kMasterSlider ? 2 : 1)) << c.name;
    }
    // The channel event relays the read-back gain 1024 as its second argument, not the refused
    // one.
    EXPECT_EQ(lastLong(DISPID_PANELEVENTS_CHANNELVOLUMECHANGED, 1), 1024);
    // The refused puts left the fake player's values unchanged.
    EXPECT_EQ(world->masterVolume, 100);
    EXPECT_EQ(world->channelVolumes[1], 1024);
}

TEST_F(PlayerPanelVolumesTest, AChannelsSliderSetsItsGainOnlyWhileOnAndItsButtonSwitchesIt)
{
    createPanel();
    subscribe();
    loadTwoChannelAudio();
    EXPECT_TRUE(channelOn(0));
    EXPECT_TRUE(channelOn(1));
    EXPECT_EQ(world->channelVolumes[0], 256); // opened: each channel's gain is its slider's
    // The top end of a channel slider gives the gain 4096.
    pressAndRelease(kFirstChannelSlider, 0.0);
    EXPECT_EQ(world->channelVolumes[0], 4096);

    QTest::mouseClick(faceItem(kFirstChannelButton), Qt::LeftButton);
    EXPECT_FALSE(channelOn(0));
    // Switching a channel off sets its gain to 0 at once.
    EXPECT_EQ(world->channelVolumes[0], 0);
    pressAndRelease(kFirstChannelSlider, 1.0); // moves freely while off
    // While the channel is off, moving its slider puts no gain.
    EXPECT_EQ(world->channelVolumes[0], 0);
    QTest::mouseClick(faceItem(kFirstChannelButton), Qt::LeftButton);
    EXPECT_TRUE(channelOn(0));
    EXPECT_EQ(world->channelVolumes[0], 0); // position 512 is silence
    // The far end is position 512, so switching the channel on puts the gain 0 that the slider now
    // stands for.
    EXPECT_EQ(sliderPos(kFirstChannelSlider), 512);
}

TEST_F(PlayerPanelVolumesTest, ChannelButtonsDoNothingWithoutAudio)
{
    createPanel();
    QTest::mouseClick(faceItem(kFirstChannelButton), Qt::LeftButton);
    // Without audio the click neither checks the button nor touches the gain, which keeps its
    // initial 256.
    EXPECT_FALSE(channelOn(0));
    EXPECT_EQ(world->channelVolumes[0], 256);
}

TEST_F(PlayerPanelVolumesTest, AChannelVolumePutMovesAnOnChannelsSliderAndFiresTheEventEitherWay)
{
    createPanel();
    subscribe();
    loadTwoChannelAudio();
    // Channel 1 is switched off so the second put below goes to an off channel.
    QTest::mouseClick(faceItem(kFirstChannelButton + 1), Qt::LeftButton); // channel 1 off
    ASSERT_EQ(put(DISPID_PANEL_CHANNELVOLUME, std::int32_t(1024), {std::int16_t(0)}), S_OK);
    ASSERT_EQ(put(DISPID_PANEL_CHANNELVOLUME, std::int32_t(100), {std::int16_t(1)}), S_OK);
    // On channel 0 the put of 1024 moves the slider to 128.
    EXPECT_EQ(sliderPos(kFirstChannelSlider), 128);
    // Off channel 1 keeps its slider at 256 despite the put of 100.
    EXPECT_EQ(sliderPos(kFirstChannelSlider + 1), 256);
    // Both puts fire the event, on and off channel alike.
    ASSERT_TRUE(events->waitFor(DISPID_PANELEVENTS_CHANNELVOLUMECHANGED, 2));
    // The player's own event is passed on as well, and moves no slider.
    firePlayerEvent(DISPID_PLAYEREVENTS_CHANNELVOLUMECHANGED, {std::int16_t(0), std::int32_t(4096)});
    ASSERT_TRUE(events->waitFor(DISPID_PANELEVENTS_CHANNELVOLUMECHANGED, 3));
    EXPECT_EQ(sliderPos(kFirstChannelSlider), 128);
}

TEST_F(PlayerPanelVolumesTest, TheChannelCountShowsItsButtonsAndSlidersAndRebuildsTheCompactView)
{
    createPanel();
    subscribe();
    // Three channels of four show their button and slider; the fourth stays hidden.
    world->inputChannels = 3;
    ASSERT_EQ(load(FakeAudioSpec()), S_OK);
    QWidget* face = container.controlWindow();
    auto shown = [&] {
        std::vector<bool> out;
        for (int channel = 0; channel < 4; ++channel) {
            out.push_back(faceItem(kFirstChannelButton + channel)->isVisibleTo(face) &&
                          faceItem(kFirstChannelSlider + channel)->isVisibleTo(face));
        }
        return out;
    };
    EXPECT_EQ(shown(), (std::vector<bool>{true, true, true, false}));
    // The player reports one channel, which hides channels 1 to 3.
    firePlayerEvent(DISPID_PLAYEREVENTS_NUMBEROFCHANNELSCHANGED, {std::int16_t(1)});
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !faceItem(kFirstChannelButton + 1)->isVisibleTo(face); }, kEventWaitMs));
    EXPECT_EQ(shown(), (std::vector<bool>{true, false, false, false}));

    ComPtr<IVYKPanel> panelView;
    ASSERT_EQ(panel->QueryInterface(IVYKPanel::iid, panelView.putVoid()), S_OK);
    // The full view after the compact one shows the one channel's button and slider, no more.
    ASSERT_EQ(panelView->put_CompactMode(1), S_OK);
    ASSERT_EQ(panelView->put_CompactMode(0), S_OK);
    std::vector<bool> buttons;
    for (int channel = 0; channel < 4; ++channel)
        buttons.push_back(faceItem(kFirstChannelButton + channel)->isVisibleTo(face));
    EXPECT_EQ(buttons, (std::vector<bool>{true, false, false, false}));
    EXPECT_EQ(shown(), (std::vector<bool>{true, false, false, false}));
    ASSERT_EQ(panelView->put_CompactMode(1), S_OK);
    // The counts and width are read first so the change of view can be seen when the count grows
    // to four in the compact view.
    const int viewChanges = syncEvents->count(DISPID_VYKPANELEVENTS_VIEWCHANGED);
    const int narrow = container.controlWindow()->width();
    firePlayerEvent(DISPID_PLAYEREVENTS_NUMBEROFCHANNELSCHANGED, {std::int16_t(4)});
    ASSERT_TRUE(syncEvents->waitFor(DISPID_VYKPANELEVENTS_VIEWCHANGED, viewChanges + 1));
    // In the compact view, more channels widen the panel.
    EXPECT_GT(container.controlWindow()->width(), narrow);
}

TEST_F(PlayerPanelVolumesTest, VolumeAndSpeedKeysMoveTheirSlidersAsReleasedThumbs)
{
    createPanel();
    subscribe();
    container.show();
    ComPtr<IVYKPanel> view;
    ASSERT_EQ(panel->QueryInterface(IVYKPanel::iid, view.putVoid()), S_OK);
    struct Case {
        const char* name;
        Qt::KeyboardModifiers modifiers;
        Qt::Key key;
        bool compact;
        int slider;
        int from, to;
    } cases[] = {
        {"Ctrl+Up stops at 0", Qt::ControlModifier, Qt::Key_Up, false, kMasterSlider, 5, 0},
        {"Ctrl+Down", Qt::ControlModifier, Qt::Key_Down, false, kMasterSlider, 100, 112},
        {"Ctrl+Up in the compact view", Qt::ControlModifier, Qt::Key_Up, true, kMasterSlider, 100, 88},
        {"Shift+Up", Qt::ShiftModifier, Qt::Key_Up, false, kSpeedSlider, 10, 9},
        {"Shift+Down", Qt::ShiftModifier, Qt::Key_Down, false, kSpeedSlider, 10, 11},
        {"Shift+Up ignored in the compact view", Qt::ShiftModifier, Qt::Key_Up, true, kSpeedSlider, 10, 10},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(view->put_CompactMode(c.compact ? 1 : 0), S_OK);
        events->clear();
        const bool master = c.slider == kMasterSlider;
        if (master) {
            // A volume of 255-from puts the master slider at `from`; the fake player is set to
            // match so the key's put can be checked.
            firePlayerEvent(DISPID_PLAYEREVENTS_VOLUMECHANGED, {std::int32_t(255 - c.from)});
            ASSERT_TRUE(events->waitFor(DISPID_PANELEVENTS_MASTERVOLUMECHANGED)) << c.name;
            world->masterVolume = 255 - c.from;
        } else {
            // A speed of (20-from)/10 puts the speed slider at `from`, 10 giving 1.0.
            firePlayerEvent(DISPID_PLAYEREVENTS_PLAYBACKSPEEDCHANGED, {float(20 - c.from) / 10});
            ASSERT_TRUE(events->waitFor(DISPID_PANELEVENTS_PLAYBACKSPEEDCHANGED)) << c.name;
            world->playSpeed = float(20 - c.from) / 10;
        }
        ASSERT_EQ(sliderPos(c.slider), c.from) << c.name;
        // The key goes to the panel's window as an ordinary key press, not through sendHotKey.
        QTest::keyClick(container.controlWindow(), c.key, c.modifiers);
        EXPECT_EQ(sliderPos(c.slider), c.to) << c.name;
        // The put value follows the new position with the same formulas: volume 255-to, speed
        // (20-to)/10.
        if (master)
            EXPECT_EQ(world->masterVolume, 255 - c.to) << c.name;
        else
            EXPECT_NEAR(world->playSpeed, float(20 - c.to) / 10, 1e-5) << c.name;
    }
}

TEST_F(PlayerPanelVolumesTest, ChannelKeysSoloAChannelAndSwitchAllOnWithinTheCount)
{
    createPanel();
    world->inputChannels = 4;
    using On = std::vector<bool>;
    auto channels = [&] {
        On out;
        for (int channel = 0; channel < 4; ++channel)
            out.push_back(channelOn(channel));
        return out;
    };
    auto hotKey = [&](Qt::Key key) { return container.sendHotKey(Qt::ControlModifier, key); };
    // With no audio loaded, no channel is on and Ctrl+2 changes nothing.
    hotKey(Qt::Key_2); // without audio nothing happens
    EXPECT_EQ(channels(), (On{false, false, false, false}));
    ASSERT_EQ(load(FakeAudioSpec()), S_OK);
    EXPECT_EQ(channels(), (On{true, true, true, true}));
    struct Step {
        Qt::Key key;
        On after;
    } steps[] = {
        {Qt::Key_2, {false, true, false, false}},      // channel 1 alone
        {Qt::Key_2, {false, true, false, false}},      // again: still alone
        {Qt::Key_1, {true, true, false, false}},       // an off channel is only switched on
        {Qt::Key_5, {true, true, true, true}},         // all on
        {Qt::Key_QuoteLeft, {true, true, true, true}}, // as Ctrl+5
    };
    for (const Step& s : steps) {
        hotKey(s.key);
        EXPECT_EQ(channels(), s.after) << s.key;
        for (int channel = 0; channel < 4; ++channel)
            EXPECT_EQ(world->channelVolumes[std::size_t(channel)], s.after[std::size_t(channel)] ? 256 : 0)
                << s.key << " channel " << channel;
    }

    // The count drops to two, but channels 2 and 3 keep the on state they had.
    world->inputChannels = 2;
    firePlayerEvent(DISPID_PLAYEREVENTS_NUMBEROFCHANNELSCHANGED, {std::int16_t(2)});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !faceItem(kFirstChannelButton + 2)->isVisibleTo(container.controlWindow()); },
        kEventWaitMs));
    // Ctrl+3 names channel 2, which is not below the count of two, so it does nothing.
    hotKey(Qt::Key_3); // beyond the count
    EXPECT_EQ(channels(), (On{true, true, true, true}));
    hotKey(Qt::Key_1);
    // Soloing channel 0 switches off only channel 1, since channels 2 and 3 are not below the
    // count.
    EXPECT_EQ(channels(), (On{true, false, true, true})); // only the channels below the count go off
}

TEST_F(PlayerPanelVolumesTest, LevelMetersShowIntegerArraysWhilePlayingOnly)
{
    createPanel();
    subscribe();
    loadTwoChannelAudio();
    auto steps = [&] {
        std::vector<int> out;
        for (int channel = 0; channel < 4; ++channel)
            out.push_back(faceItem(kFirstChannelButton + channel)->property("levelStep").toInt());
        return out;
    };
    auto statistics = [](VARTYPE type, std::vector<LONG> values) {
        // Builds a one-dimensional array of the given element type from the values, so each
        // element type's handling can be tested.
        platform::SafeArray array(type, ULONG(values.size()));
        for (std::size_t i = 0; i < values.size(); ++i)
            array.putElement(LONG(i), std::int32_t(values[i]));
        return Variant(array);
    };
    // Each is followed by a volume event, whose relay tells that the statistics were handled.
    auto deliver = [&](Variant stats) {
        events->clear();
        firePlayerEvent(DISPID_PLAYEREVENTS_AUDIOSTATISTICSCHANGED, {std::move(stats)});
        firePlayerEvent(DISPID_PLAYEREVENTS_VOLUMECHANGED, {std::int32_t(127)});
        ASSERT_TRUE(events->waitFor(DISPID_PANELEVENTS_MASTERVOLUMECHANGED));
    };
    deliver(statistics(VT_I4, {40000000, 20000000}));
    // While paused the meters stay at step 0 whatever the statistics.
    EXPECT_EQ(steps(), (std::vector<int>{0, 0, 0, 0})) << "paused";

    firePlayerEvent(DISPID_PLAYEREVENTS_PLAYSTARTED, {});
    ASSERT_TRUE(events->waitFor(DISPID_PANELEVENTS_PLAYSTARTED));
    deliver(statistics(VT_I4, {40000000, 20000000, 9000000, 200000000, 200000000}));
    // The steps follow the values: 0 gives 0, 9000000 gives 1, 20000000 gives 2, 40000000 gives 3
    // and 200000000 gives 4; a fifth value is ignored.
    EXPECT_EQ(steps(), (std::vector<int>{3, 2, 1, 4})) << "the first four of five";
    deliver(statistics(VT_UI4, {0, 200000000}));
    // A shorter array updates only its own channels; channels 2 and 3 keep their earlier steps.
    EXPECT_EQ(steps(), (std::vector<int>{0, 4, 1, 4}));
    deliver(statistics(VT_R8, {200000000}));
    // An array of doubles leaves every meter unchanged.
    EXPECT_EQ(steps(), (std::vector<int>{0, 4, 1, 4})) << "other element types are ignored";

    firePlayerEvent(DISPID_PLAYEREVENTS_PLAYPAUSED, {});
    ASSERT_TRUE(events->waitFor(DISPID_PANELEVENTS_PLAYPAUSED));
    // The pause itself sets all meters to 0, and statistics arriving later stay unshown.
    EXPECT_EQ(steps(), (std::vector<int>{0, 0, 0, 0})) << "the pause clears the meters";
    deliver(statistics(VT_I4, {200000000, 200000000}));
    EXPECT_EQ(steps(), (std::vector<int>{0, 0, 0, 0})) << "statistics while paused";
}

TEST_F(PlayerPanelVolumesTest, APositionTheAudioCannotConvertFiresNoPlayTime)
{
    createPanel();
    subscribe();
    loadTwoChannelAudio();
    // The audio can no longer turn a position into a time, so the position below must be dropped.
    world->audioPositionToTimeResult = E_FAIL;
    firePlayerEvent(DISPID_PLAYEREVENTS_PLAYPOSITION, {std::int32_t(1000)});
    // The relay of this later event shows the position was handled before PlayTime is counted.
    firePlayerEvent(DISPID_PLAYEREVENTS_VOLUMECHANGED, {std::int32_t(127)});
    ASSERT_TRUE(events->waitFor(DISPID_PANELEVENTS_MASTERVOLUMECHANGED));
    EXPECT_EQ(events->count(DISPID_PANELEVENTS_PLAYTIME), 0);
}

} // namespace
