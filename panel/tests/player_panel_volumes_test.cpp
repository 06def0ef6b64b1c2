// Volumes, speed and channels: the sliders put the player's values (the speed and the channels only at the
// release), follow its events, go back to the player's value with one box when it refuses; channels switched
// by their buttons; the channel count; a ChannelVolume put moving an on channel's slider.
#include "panel/tests/player_panel_test_support.h"

#include "interfaces/vyk_player.h"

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
        return container.controlWindow()->findChild<QWidget*>(QStringLiteral("item%1").arg(id));
    }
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
        const bool vertical = slider->height() > slider->width();
        const QPoint at = vertical ? QPoint(slider->width() / 2, int(fraction * (slider->height() - 1)))
                                   : QPoint(int(fraction * (slider->width() - 1)), slider->height() / 2);
        QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, at);
        if (whilePressed) whilePressed();
        QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, at);
    }
    void firePlayerEvent(DISPID dispid, std::vector<Variant> args)
    {
        ASSERT_NE(world->player, nullptr);
        ASSERT_EQ(world->player->FireTestEvent(dispid, std::move(args)), S_OK);
    }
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
        world->inputChannels = 2;
        ASSERT_EQ(load(FakeAudioSpec()), S_OK);
        ASSERT_TRUE(events->waitFor(DISPID_PANELEVENTS_AUDIOLOADED));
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
    world->channelVolumes[1] = 1024;
    world->playerVolumeResult = kPlayerRefuses;
    struct Case {
        const char* name;
        int slider;
        DISPID event;
        int position; // the read-back value's
    } cases[] = {
        {"master", kMasterSlider, DISPID_PANELEVENTS_MASTERVOLUMECHANGED, 155},
        {"speed", kSpeedSlider, DISPID_PANELEVENTS_PLAYBACKSPEEDCHANGED, 8},
        {"channel 1", kFirstChannelSlider + 1, DISPID_PANELEVENTS_CHANNELVOLUMECHANGED, 128},
    };
    for (const Case& c : cases) {
        const std::size_t boxes = ui.boxes().size();
        events->clear();
        pressAndRelease(c.slider, 1.0);
        EXPECT_EQ(sliderPos(c.slider), c.position) << c.name;
        ASSERT_TRUE(events->waitFor(c.event)) << c.name;
        // The master slider puts on the press too: one box for each refused put.
        EXPECT_EQ(ui.boxes().size(), boxes + (c.slider == kMasterSlider ? 2 : 1)) << c.name;
    }
    EXPECT_EQ(lastLong(DISPID_PANELEVENTS_CHANNELVOLUMECHANGED, 1), 1024);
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
    pressAndRelease(kFirstChannelSlider, 0.0);
    EXPECT_EQ(world->channelVolumes[0], 4096);

    QTest::mouseClick(faceItem(kFirstChannelButton), Qt::LeftButton);
    EXPECT_FALSE(channelOn(0));
    EXPECT_EQ(world->channelVolumes[0], 0);
    pressAndRelease(kFirstChannelSlider, 1.0); // moves freely while off
    EXPECT_EQ(world->channelVolumes[0], 0);
    QTest::mouseClick(faceItem(kFirstChannelButton), Qt::LeftButton);
    EXPECT_TRUE(channelOn(0));
    EXPECT_EQ(world->channelVolumes[0], 0); // position 512 is silence
    EXPECT_EQ(sliderPos(kFirstChannelSlider), 512);
}

TEST_F(PlayerPanelVolumesTest, ChannelButtonsDoNothingWithoutAudio)
{
    createPanel();
    QTest::mouseClick(faceItem(kFirstChannelButton), Qt::LeftButton);
    EXPECT_FALSE(channelOn(0));
    EXPECT_EQ(world->channelVolumes[0], 256);
}

TEST_F(PlayerPanelVolumesTest, AChannelVolumePutMovesAnOnChannelsSliderAndFiresTheEventEitherWay)
{
    createPanel();
    subscribe();
    loadTwoChannelAudio();
    QTest::mouseClick(faceItem(kFirstChannelButton + 1), Qt::LeftButton); // channel 1 off
    ASSERT_EQ(put(DISPID_PANEL_CHANNELVOLUME, std::int32_t(1024), {std::int16_t(0)}), S_OK);
    ASSERT_EQ(put(DISPID_PANEL_CHANNELVOLUME, std::int32_t(100), {std::int16_t(1)}), S_OK);
    EXPECT_EQ(sliderPos(kFirstChannelSlider), 128);
    EXPECT_EQ(sliderPos(kFirstChannelSlider + 1), 256);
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
    firePlayerEvent(DISPID_PLAYEREVENTS_NUMBEROFCHANNELSCHANGED, {std::int16_t(1)});
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !faceItem(kFirstChannelButton + 1)->isVisibleTo(face); }, kEventWaitMs));
    EXPECT_EQ(shown(), (std::vector<bool>{true, false, false, false}));

    ComPtr<IVYKPanel> panelView;
    ASSERT_EQ(panel->QueryInterface(IVYKPanel::iid, panelView.putVoid()), S_OK);
    ASSERT_EQ(panelView->put_CompactMode(1), S_OK);
    const int viewChanges = syncEvents->count(DISPID_VYKPANELEVENTS_VIEWCHANGED);
    const int narrow = container.controlWindow()->width();
    firePlayerEvent(DISPID_PLAYEREVENTS_NUMBEROFCHANNELSCHANGED, {std::int16_t(4)});
    ASSERT_TRUE(syncEvents->waitFor(DISPID_VYKPANELEVENTS_VIEWCHANGED, viewChanges + 1));
    EXPECT_GT(container.controlWindow()->width(), narrow);
}

} // namespace
