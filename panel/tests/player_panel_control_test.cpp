// The panel as a control: created by ProgID on the STA UI thread, its face made once with the player, the
// extent it keeps, the compact layout and ViewChanged, the failure without a player, and the library leaving
// the process once the panel is gone.
#include "panel/player_panel_codes.h"
#include "panel/tests/player_panel_test_support.h"

#include "interfaces/vyk_player.h"

#include <QFileInfo>
#include <QMouseEvent>

namespace {

// Making the panel through the container creates a player and calls its ComputeAudioStatistics,
// but creates no manager or saver and shows no message box; the control window exists and is
// visible afterwards.
TEST_F(PlayerPanelTest, ContainerCreatesThePanelByProgIdWithAPlayerAndItsEventsSubscribed)
{
    createPanel();
    EXPECT_TRUE(world->called(QStringLiteral("player.create")));
    EXPECT_TRUE(world->called(QStringLiteral("player.ComputeAudioStatistics")));
    EXPECT_FALSE(world->called(QStringLiteral("manager.create")));
    EXPECT_FALSE(world->called(QStringLiteral("saver.create")));
    EXPECT_TRUE(ui.boxes().empty());
    ASSERT_NE(container.controlWindow(), nullptr);
    EXPECT_FALSE(container.controlWindow()->isHidden());

    ComPtr<IVYKPanel> dual;
    ASSERT_EQ(panel->QueryInterface(IID_IVYKPanel, dual.putVoid()), S_OK);
    ComPtr<IVYKSpecifyAudio> specify;
    ASSERT_EQ(panel->QueryInterface(IID_IVYKSpecifyAudio, specify.putVoid()), S_OK);
    // Dispid 1 through the other interfaces is the panel's Path: no audio yet.
    for (IDispatch* face : {static_cast<IDispatch*>(dual.get()), static_cast<IDispatch*>(specify.get())}) {
        Variant value;
        EXCEPINFO info;
        // With no audio loaded the get fails as DISP_E_EXCEPTION, so the panel's own code is read
        // from the EXCEPINFO's scode rather than from the returned HRESULT.
        EXPECT_EQ(platform::dispatchInvoke(face, DISPID_PANEL_PATH, DISPATCH_PROPERTYGET, {}, &value, &info),
                  DISP_E_EXCEPTION);
        EXPECT_EQ(info.scode, VYK_E_PANEL_NO_AUDIO);
    }
}

TEST_F(PlayerPanelTest, TheExtentStaysTheTemplateSizeWhateverTheContainerProposes)
{
    createPanel();
    const QSize extent = container.controlExtent();
    EXPECT_GT(extent.width(), 400);
    EXPECT_GT(extent.height(), 100);
    // Proposing 120 by 40, far below the template's more than 400 by 100, still yields the
    // unchanged extent, and the window keeps that size too.
    EXPECT_EQ(container.proposeExtent(QSize(120, 40)), extent);
    EXPECT_EQ(container.controlWindow()->size(), extent);
}

TEST_F(PlayerPanelTest, WithoutAPlayerTheBoxIsShownAndPlayerMembersRaiseNoPlayer)
{
    // Failing player creation with REGDB_E_CLASSNOTREG drives the no-player path; the single box
    // must carry that code in hex, 0x80040154, beside the missing-file text.
    world->playerCreateResult = REGDB_E_CLASSNOTREG;
    createPanel();
    ASSERT_EQ(ui.boxes().size(), 1u);
    EXPECT_TRUE(ui.boxes()[0].text.contains(QStringLiteral("A program file is missing")));
    EXPECT_TRUE(ui.boxes()[0].text.contains(QStringLiteral("0x80040154")));

    for (DISPID member : {DISPID_PANEL_PAUSE, DISPID_PANEL_PLAY, DISPID_PANEL_REWIND}) {
        EXCEPINFO info;
        // Pause, Play and Rewind must each report the no-player code with the panel's ProgID as
        // the exception source; streaming the dispid labels a failing iteration.
        EXPECT_EQ(raised(call(member, {}, &info), info), VYK_E_PANEL_NO_PLAYER) << member;
        EXPECT_EQ(info.bstrSource, QString::fromLatin1(VykPlayerPanelProgId));
    }
    Variant stereo;
    EXCEPINFO info;
    // Through dispatch the StereoMode get raises the no-player code, unlike the direct accessors
    // below, which read 1 and accept 0.
    EXPECT_EQ(raised(get(DISPID_PANEL_STEREOMODE, &stereo, {}, &info), info), VYK_E_PANEL_NO_PLAYER);
    // IVYKPanel answers stereo without a player.
    ComPtr<IVYKPanel> dual;
    ASSERT_EQ(panel->QueryInterface(IID_IVYKPanel, dual.putVoid()), S_OK);
    LONG mode = 0;
    EXPECT_EQ(dual->get_StereoMode(&mode), S_OK);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(dual->put_StereoMode(0), S_OK);
}

TEST_F(PlayerPanelTest,
       CompactViewWithTwoChannelsShowsTwoChannelButtonsAndEveryViewChangedArrivesBeforeThePutReturns)
{
    // The two input channels are set before the panel is made, and decide how many channel buttons
    // the compact layout shows.
    world->inputChannels = 2;
    createPanel();
    subscribe();
    ComPtr<RecordingSink> second;
    RecordingSink::create(second, DIID__DVYKPanelEvents, false);
    // A second sink beside the fixture's one checks that ViewChanged reaches every connection, not
    // only the first.
    Subscription secondSubscription(panel.get(), DIID__DVYKPanelEvents,
                                    static_cast<IDispatch*>(second.get()));
    ASSERT_EQ(load(FakeAudioSpec()), S_OK);
    // The spies are attached after the load, so only the compact-mode change is counted.
    QSignalSpy viewChanged(&container, &platform::ui::ControlContainer::viewChanged);
    QSignalSpy modified(&container, &platform::ui::ControlContainer::modified);

    ComPtr<IVYKPanel> dual;
    ASSERT_EQ(panel->QueryInterface(IID_IVYKPanel, dual.putVoid()), S_OK);
    const QSize normal = container.controlExtent();
    ASSERT_EQ(dual->put_CompactMode(1), S_OK);
    // Each sink must already hold exactly one ViewChanged with argument 1 when put_CompactMode
    // returns, recorded on the calling thread, so the event is fired synchronously.
    for (RecordingSink* sink : {syncEvents.get(), second.get()}) {
        ASSERT_EQ(sink->count(DISPID_VYKPANELEVENTS_VIEWCHANGED), 1);
        EXPECT_EQ(sink->events().back().args.at(0).lVal(), 1);
        EXPECT_EQ(sink->events().back().thread, std::this_thread::get_id());
    }
    EXPECT_EQ(viewChanged.count(), 1);
    EXPECT_EQ(modified.count(), 1);
    LONG compact = 0;
    EXPECT_EQ(dual->get_CompactMode(&compact), S_OK);
    EXPECT_EQ(compact, 1);
    QWidget* face = container.controlWindow();
    const QSize small = container.controlExtent();
    EXPECT_LT(small.width(), normal.width());
    EXPECT_LT(small.height(), normal.height());
    EXPECT_EQ(face->size(), small);
    int channelButtons = 0;
    // Of the four items with ids 234 to 237, the visible ones must number the two input channels.
    for (int id = 234; id <= 237; ++id)
        channelButtons += face->findChild<QWidget*>(QStringLiteral("item%1").arg(id))->isVisibleTo(face);
    EXPECT_EQ(channelButtons, 2);
    EXPECT_TRUE(face->findChild<QWidget*>(QStringLiteral("item228"))->isVisibleTo(face));
    EXPECT_FALSE(face->findChild<QWidget*>(QStringLiteral("item208"))->isVisibleTo(face));

    // Turning compact off fires ViewChanged with 0, bringing the second sink to two, restores the
    // normal extent, shows again the items compact hid and hides item228; no ErrorOccurred may
    // have fired.
    ASSERT_EQ(dual->put_CompactMode(0), S_OK);
    EXPECT_EQ(syncEvents->events().back().args.at(0).lVal(), 0);
    EXPECT_EQ(second->count(DISPID_VYKPANELEVENTS_VIEWCHANGED), 2);
    EXPECT_EQ(container.controlExtent(), normal);
    for (int id : {208, 209, 231, 247})
        EXPECT_TRUE(face->findChild<QWidget*>(QStringLiteral("item%1").arg(id))->isVisibleTo(face)) << id;
    EXPECT_FALSE(face->findChild<QWidget*>(QStringLiteral("item228"))->isVisibleTo(face));
    EXPECT_EQ(syncEvents->count(DISPID_VYKPANELEVENTS_ERROROCCURRED), 0);
}

TEST_F(PlayerPanelTest, RightMiddleAndDoubleClicksOnTheFaceDoNothingAndALeftPressFiresLButtonDown)
{
    createPanel();
    subscribe();
    QWidget* face = container.controlWindow();
    // A point two pixels in from the bottom-right corner must hit no child widget, so the clicks
    // land on the face itself.
    const QPoint empty(face->width() - 2, face->height() - 2);
    ASSERT_EQ(face->childAt(empty), nullptr);
    QTest::mouseClick(face, Qt::RightButton, {}, empty);
    QTest::mouseClick(face, Qt::MiddleButton, {}, empty);
    QTest::mouseDClick(face, Qt::RightButton, {}, empty);
    EXPECT_EQ(syncEvents->count(DISPID_VYKPANELEVENTS_LBUTTONDOWN), 0);
    QTest::mousePress(face, Qt::LeftButton, {}, empty);
    // The count is checked between press and release, so LButtonDown fires on the press.
    EXPECT_EQ(syncEvents->count(DISPID_VYKPANELEVENTS_LBUTTONDOWN), 1);
    QTest::mouseRelease(face, Qt::LeftButton, {}, empty);
}

TEST_F(PlayerPanelTest, AWidgetTakingTheFocusTellsTheSite)
{
    createPanel();
    QSignalSpy focusTaken(&container, &platform::ui::ControlContainer::focusTaken);
    // The top-level window is shown first so focus events can arrive; the signal is then awaited
    // through the event loop for up to kEventWaitMs.
    container.window()->show();
    container.controlWindow()->findChild<QWidget*>(QStringLiteral("item247"))->setFocus();
    EXPECT_TRUE(QTest::qWaitFor([&] { return focusTaken.count() > 0; }, kEventWaitMs));
}

TEST_F(PlayerPanelTest, DestroyingTheWindowWithAudioLoadedFiresAudioUnloadedAndTheLibraryLeavesAfterRelease)
{
    createPanel();
    subscribe();
    ASSERT_EQ(load(FakeAudioSpec()), S_OK);
    ASSERT_TRUE(events->waitFor(DISPID_PANELEVENTS_AUDIOLOADED));
    // AudioLoaded is awaited before the first sinks are dropped.
    subscriptions.clear();
    // Subscribed again after the sinks' threads ended: AudioUnloaded reaches the new sink.
    subscribe();
    // Destroying the control window with audio still loaded must unload it: UnloadAudio is called
    // for /store/North and AudioUnloaded fires.
    container.destroyControl();
    EXPECT_TRUE(events->waitFor(DISPID_PANELEVENTS_AUDIOUNLOADED));
    EXPECT_TRUE(world->called(QStringLiteral("audio.UnloadAudio /store/North")));
    // Every reference is dropped before the library check: the subscriptions, the panel pointer,
    // and the deleted widget through the DeferredDelete flush.
    subscriptions.clear();
    panel.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the face
    const QString library = QStringLiteral(VYK_PLAYER_PANEL_LIBRARY);
    auto loaded = [&] {
        // The library counts as loaded under either its canonical path or the path as built.
        return platform::loadedComponentLibraries().contains(QFileInfo(library).canonicalFilePath()) ||
               platform::loadedComponentLibraries().contains(library);
    };
    EXPECT_TRUE(loaded());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // CoFreeUnusedLibrariesEx with a zero delay is retried each poll until the panel's
            // library leaves the loaded list or kEventWaitMs passes.
            CoFreeUnusedLibrariesEx(0, 0);
            return !loaded();
        },
        kEventWaitMs));
}

} // namespace
