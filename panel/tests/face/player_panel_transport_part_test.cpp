// The transport as a part of its own: made with a host that stands for the control, real buttons and the
// fake player, without the component layer. The buttons' states follow the player's events, a drag keeps
// the transport and resumes it, and the compact view lets only the pedals wind.
#include "interfaces/vyk_panel.h"
#include "panel/player_panel_host.h"
#include "panel/player_panel_transport.h"
#include "platform/com/activation.h"
#include "testing/panel_fakes/panel_fakes_test.h"

#include <gtest/gtest.h>

namespace {

// The control as the transport sees it: a player, an audio object, a range and a view, and the events
// fired, recorded.
class TransportHost final : public PanelHost {
public:
    // No face: the transport is driven without a window.
    QWidget* Face() const override { return nullptr; }
    IVYKPlayer* Player() const override { return player.get(); }
    IVYKAudioInfo* Audio() const override { return audio.get(); }
    LONG RangeStartPosition() const override { return rangeStart; }
    LONG RangeEndPosition() const override { return rangeEnd; }
    bool IsCompact() const override { return compact; }
    void SetCompactView(bool on) override { compact = on; }
    void MarkModified() override {}
    // Only the dispid of each fired event is kept; its arguments are dropped.
    void FirePanelEvent(DISPID dispid, std::vector<Variant>) override { fired.push_back(dispid); }
    // Failures are returned as given, with nothing recorded or shown.
    HRESULT Fail(HRESULT code) override { return code; }
    HRESULT FailFrom(HRESULT code, IUnknown*) override { return code; }
    HRESULT FailWith(HRESULT code, const QString&) override { return code; }
    void ShowFailure(HRESULT) override {}

    ComPtr<IVYKPlayer> player;
    ComPtr<IVYKAudioInfo> audio;
    // The range runs from 0 to 60000 unless a test sets it.
    LONG rangeStart = 0, rangeEnd = 60000;
    bool compact = false;
    std::vector<DISPID> fired;
};

class PanelTransportTest : public PanelFakesTest {
protected:
    void SetUp() override
    {
        PanelFakesTest::SetUp();
        // Stops when the base set-up failed, so no objects are made on a broken world.
        if (HasFatalFailure()) return;
        ASSERT_EQ(platform::createInstance(QStringLiteral("VYK.WavePlayer"), host.player), S_OK);
        ASSERT_EQ(platform::createInstance(QString::fromLatin1(fakeAudioProgId), host.audio), S_OK);
        // The buttons are passed in the order play, stop, rewind, fast forward, and the fifth
        // widget is left null.
        transport.SetWidgets({&play, &stop, &rewind, &fastForward, nullptr});
        transport.SetEnabled(1);
        // Calls made during set-up are dropped, so each test sees only its own.
        clearCalls();
    }

    void clearCalls()
    {
        std::lock_guard lock(world->mutex);
        world->calls.clear();
    }
    // Only the calls that contain "player.", read under the world's mutex.
    QStringList playerCalls()
    {
        std::lock_guard lock(world->mutex);
        return world->calls.filter(QStringLiteral("player."));
    }

    TransportHost host;
    CButtonCtrl play, stop, rewind, fastForward;
    PanelTransport transport{host};
};

TEST_F(PanelTransportTest, TheRunningModesButtonIsHeldDownAndItsEventFired)
{
    struct Case {
        DISPID player;
        CButtonCtrl* running;
        DISPID fired;
    };
    // Each player event disables the running mode's button, leaves the other three enabled and
    // fires one panel event. Stopped and paused both hold Stop down and fire PLAYPAUSED. IsPlaying
    // is true only after play started.
    const Case cases[] = {
        {DISPID_PLAYEREVENTS_PLAYSTARTED, &play, DISPID_PANELEVENTS_PLAYSTARTED},
        {DISPID_PLAYEREVENTS_REWINDSTARTED, &rewind, DISPID_PANELEVENTS_REWINDSTARTED},
        {DISPID_PLAYEREVENTS_FASTFORWARDSTARTED, &fastForward, DISPID_PANELEVENTS_FASTFORWARDSTARTED},
        {DISPID_PLAYEREVENTS_PLAYSTOPPED, &stop, DISPID_PANELEVENTS_PLAYPAUSED},
        {DISPID_PLAYEREVENTS_PLAYPAUSED, &stop, DISPID_PANELEVENTS_PLAYPAUSED},
    };
    for (const Case& c : cases) {
        host.fired.clear();
        transport.OnPlayerStateEvent(c.player);
        for (CButtonCtrl* button : {&play, &stop, &rewind, &fastForward})
            EXPECT_EQ(button->isEnabled(), button != c.running) << c.player;
        EXPECT_EQ(host.fired, std::vector<DISPID>{c.fired}) << c.player;
        EXPECT_EQ(transport.IsPlaying(), c.running == &play) << c.player;
    }
}

TEST_F(PanelTransportTest, ADragPausesThePlayerAndItsEndResumesOnlyAnEnabledTransport)
{
    // A drag while playing pauses the player, the Play command during the drag does nothing, and
    // EndDrag plays again, giving Play, Pause, Play.
    ASSERT_EQ(host.player->Play(), S_OK);
    transport.BeginDrag(true);
    EXPECT_TRUE(transport.Dragging());
    transport.OnPlayCommand(); // nothing during a drag
    transport.EndDrag();
    EXPECT_FALSE(transport.Dragging());
    EXPECT_EQ(playerCalls(), (QStringList{QStringLiteral("player.Play"), QStringLiteral("player.Pause"),
                                          QStringLiteral("player.Play")}));

    clearCalls();
    // The transport is disabled during the second drag. The second Pause comes at its end and no
    // Play follows.
    transport.BeginDrag(true);
    transport.SetEnabled(0);
    transport.EndDrag();
    EXPECT_EQ(playerCalls(), (QStringList{QStringLiteral("player.Pause"), QStringLiteral("player.Pause")}));
}

TEST_F(PanelTransportTest, PlayAtTheRangeEndStartsAgainAtTheRangeStart)
{
    // With the play time at the range end of 5000, Play seeks to the range start of 1000 before
    // playing.
    host.rangeStart = 1000;
    host.rangeEnd = 5000;
    ASSERT_EQ(host.player->put_PlayTime(5000), S_OK);
    transport.OnPlayCommand();
    EXPECT_EQ(playerCalls(),
              (QStringList{QStringLiteral("player.Seek 1000"), QStringLiteral("player.Play")}));
}

TEST_F(PanelTransportTest, InTheCompactViewOnlyThePedalsWind)
{
    // In the compact view the plain Rewind and FastForward commands reach no player call. The same
    // commands with true do wind.
    host.compact = true;
    transport.OnRewindCommand();
    transport.OnFastForwardCommand();
    EXPECT_TRUE(playerCalls().isEmpty());
    transport.OnRewindCommand(true);
    transport.OnFastForwardCommand(true);
    EXPECT_EQ(playerCalls(),
              (QStringList{QStringLiteral("player.Rewind"), QStringLiteral("player.FastForward")}));
}

} // namespace
