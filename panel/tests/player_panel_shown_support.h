// Test support of the panel's transport, keys and range: a panel shown in its container with the transport
// enabled, keys typed into its face as Qt delivers them, and the fakes' events fired and waited for.
#pragma once

#include "panel/tests/player_panel_test_support.h"
#include "testing/qt_printers.h"

#include "interfaces/vyk_player.h"

#include <QApplication>
#include <QKeyEvent>

#include <ostream>

class ShownPanelTest : public PlayerPanelTest {
public:
    using PlayerPanelTest::call;
    using PlayerPanelTest::get;
    using PlayerPanelTest::put;

    // A panel shown in its container, subscribed, with the transport enabled.
    void showPanel()
    {
        createPanel();
        subscribe();
        container.show();
        ASSERT_EQ(put(DISPID_PANEL_ENABLED, std::int32_t(1)), S_OK);
    }
    void loadAudio(LONG length = 60000)
    {
        FakeAudioSpec spec;
        spec.length = length;
        loadAudio(spec);
    }
    // Loads the audio and waits until its loading events arrived; the fakes' calls are then forgotten.
    void loadAudio(const FakeAudioSpec& spec)
    {
        loadedLength = spec.length;
        ASSERT_EQ(load(spec), S_OK);
        ASSERT_TRUE(events->waitFor(DISPID_PANELEVENTS_AUDIOLOADED));
        clearCalls();
    }
    void clearCalls()
    {
        std::lock_guard lock(world->mutex);
        world->calls.clear();
    }
    QStringList calls()
    {
        std::lock_guard lock(world->mutex);
        return world->calls;
    }
    // Lets the panel go and starts the next case afresh.
    void restart()
    {
        TearDown();
        events->clear();
        syncEvents->clear();
        clearCalls();
    }
    void setCompact(bool compact)
    {
        ComPtr<IVYKPanel> dual;
        ASSERT_EQ(panel->QueryInterface(IID_IVYKPanel, dual.putVoid()), S_OK);
        ASSERT_EQ(dual->put_CompactMode(compact ? 1 : 0), S_OK);
    }
    QWidget* faceItem(int id)
    {
        return container.controlWindow()->findChild<QWidget*>(QStringLiteral("item%1").arg(id));
    }

    // A key typed into the face, as the window system delivers it.
    void typeKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(container.controlWindow(), Qt::Key(key), modifiers);
    }

    IVykFakeEventSource* fakePlayer()
    {
        std::lock_guard lock(world->mutex);
        return world->player;
    }
    IVykFakeEventSource* fakeAudio()
    {
        std::lock_guard lock(world->mutex);
        return world->audios.empty() ? nullptr : world->audios.back();
    }
    // Fires an event of the current audio, then one the panel relays, and waits for that: whatever the
    // first one did has been done.
    void fireAudioEventAndSettle(DISPID dispid, std::vector<Variant> args)
    {
        const int before = events->count(DISPID_PANELEVENTS_AUDIOLENGTHCHANGED);
        ASSERT_EQ(fakeAudio()->FireTestEvent(dispid, std::move(args)), S_OK);
        ASSERT_EQ(fakeAudio()->FireTestEvent(
                      DISPID_AUDIOEVENTS_LENGTHCHANGED,
                      {Variant::fromDate(45000.0), Variant::fromDate(45000.5), std::int32_t(loadedLength)}),
                  S_OK);
        ASSERT_TRUE(events->waitFor(DISPID_PANELEVENTS_AUDIOLENGTHCHANGED, before + 1));
    }
    void firePlayerEvent(DISPID dispid, std::vector<Variant> args, DISPID relayed)
    {
        const int before = events->count(relayed);
        ASSERT_EQ(fakePlayer()->FireTestEvent(dispid, std::move(args)), S_OK);
        ASSERT_TRUE(events->waitFor(relayed, before + 1));
    }

    LONG loadedLength = 0;
};
