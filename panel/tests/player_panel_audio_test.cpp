// Opening, dropping and saving audio: LoadAudio and its checks, the order of AudioUnloaded and AudioLoaded,
// the current audio recognised by Path, Location and day, AudioSource copies, the Open command's browse
// answers, the Save command, and the mended failures.
#include "panel/player_panel_codes.h"
#include "panel/tests/player_panel_test_support.h"

#include <QAbstractButton>
#include <QCursor>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

namespace {

// Failures the fakes are told to answer.
constexpr HRESULT kAudioRefusesRange = MakeVykError(FACILITY_VYK_OPEN_FROM_DISK, VYK_TIME_OUT_OF_RANGE);
constexpr HRESULT kPlayerSeekFails = MakeVykError(FACILITY_VYK_WAVE_PLAYER, VYK_END_OF_RANGE);
constexpr HRESULT kPlayerRefusesAudio = MakeVykError(FACILITY_VYK_WAVE_PLAYER, VYK_INVALID_SOURCE);
// The same not-found code as the manager's but under the disk-open facility. It must not be taken
// as the manager's not-found.
constexpr HRESULT kOtherFacilityNotFound = MakeVykError(FACILITY_VYK_OPEN_FROM_DISK, VYK_AUDIO_NOT_FOUND);

// Audio at path with the North location and day 45000.25 unless given. Tests set store to false
// for plain files.
FakeAudioSpec audioAt(const QString& path, const QString& location = QStringLiteral("North"),
                      DATE date = 45000.25)
{
    FakeAudioSpec spec;
    spec.path = path;
    spec.location = location;
    spec.date = date;
    return spec;
}

// Finds a face widget by the object name "item" plus its id, for example item208 for 208. Qt's
// findChild gives null when there is none.
QWidget* faceItem(platform::ui::ControlContainer& container, int id)
{
    return container.controlWindow()->findChild<QWidget*>(QStringLiteral("item%1").arg(id));
}

TEST_F(PlayerPanelTest, OpeningOtherAudioFiresAudioUnloadedBeforeAudioLoadedWithTheStoreDescription)
{
    createPanel();
    subscribe();
    ASSERT_EQ(load(audioAt(QStringLiteral("/store/North"))), S_OK);
    ASSERT_TRUE(events->waitFor(DISPID_PANELEVENTS_AUDIOLOADED));
    // Plain audio with no location that is not store audio. Its AudioLoaded carries an empty
    // location and a day of 0.
    FakeAudioSpec other = audioAt(QStringLiteral("/media/plain.wav"), QString(), 45001.0);
    other.store = false;
    ASSERT_EQ(load(other), S_OK);
    ASSERT_TRUE(events->waitFor(DISPID_PANELEVENTS_AUDIOLOADED, 2));

    std::vector<DISPID> order;
    // Only the loaded and unloaded events are kept, in the order they arrived.
    for (DISPID d : events->dispids()) {
        if (d == DISPID_PANELEVENTS_AUDIOLOADED || d == DISPID_PANELEVENTS_AUDIOUNLOADED) order.push_back(d);
    }
    EXPECT_EQ(order, (std::vector<DISPID>{DISPID_PANELEVENTS_AUDIOLOADED, DISPID_PANELEVENTS_AUDIOUNLOADED,
                                          DISPID_PANELEVENTS_AUDIOLOADED}));
    std::vector<RecordedEvent> loaded;
    for (const RecordedEvent& e : events->events()) {
        if (e.dispid == DISPID_PANELEVENTS_AUDIOLOADED) loaded.push_back(e);
    }
    EXPECT_EQ(loaded[0].args.at(0).bstrVal(), QStringLiteral("/store/North"));
    EXPECT_EQ(loaded[0].args.at(1).bstrVal(), QStringLiteral("North"));
    EXPECT_DOUBLE_EQ(loaded[0].args.at(2).dblVal(), 45000.25);
    EXPECT_EQ(loaded[1].args.at(1).bstrVal(), QString());
    EXPECT_DOUBLE_EQ(loaded[1].args.at(2).dblVal(), 0.0);
    // The old audio is unloaded from its object, and the player is given the new path.
    EXPECT_TRUE(world->called(QStringLiteral("audio.UnloadAudio /store/North")));
    EXPECT_TRUE(world->called(QStringLiteral("player.Audio /media/plain.wav")));
    Variant path;
    ASSERT_EQ(get(DISPID_PANEL_PATH, &path), S_OK);
    EXPECT_EQ(path.bstrVal(), QStringLiteral("/media/plain.wav"));
}

TEST_F(PlayerPanelTest, LoadAudioOfTheCurrentAudioInOtherCaseOnlyResetsTheRangeAndSeeksWhenPaused)
{
    createPanel();
    subscribe();
    // The audio is loaded by a file URL. It is then asked for by the plain path, with the location
    // in other case and another time on the same day.
    ASSERT_EQ(load(audioAt(QStringLiteral("file:///store/North"))), S_OK);
    ASSERT_TRUE(events->waitFor(DISPID_PANELEVENTS_AUDIOLOADED));
    // With managerFinds cleared, a second search would find nothing. manager.Audio counted once
    // shows that no new audio was set up.
    world->managerFinds.reset();
    EXCEPINFO info;
    EXPECT_EQ(
        raised(call(DISPID_PANEL_LOADAUDIO,
                    {QStringLiteral("/store/North"), QStringLiteral("NORTH"), Variant::fromDate(45000.9)},
                    &info),
               info),
        S_OK);
    // Only the range goes back to 0..60000 and the player seeks to 0. There is no unload and no
    // second AudioLoaded.
    EXPECT_TRUE(world->called(QStringLiteral("audio.SetRangePositions 0 60000")));
    EXPECT_TRUE(world->called(QStringLiteral("player.Seek 0")));
    EXPECT_EQ(world->count(QStringLiteral("manager.Audio")), 1);
    EXPECT_EQ(events->count(DISPID_PANELEVENTS_AUDIOUNLOADED), 0);
    EXPECT_EQ(events->count(DISPID_PANELEVENTS_AUDIOLOADED), 1);
}

TEST_F(PlayerPanelTest, SameLocationAndDayUnderAnotherPathIsOtherAudio)
{
    createPanel();
    subscribe();
    ASSERT_EQ(load(audioAt(QStringLiteral("/store/North"))), S_OK);
    // The same location and day under another path counts as other audio, so one AudioUnloaded
    // fires.
    ASSERT_EQ(load(audioAt(QStringLiteral("/other-store/North"))), S_OK);
    ASSERT_TRUE(events->waitFor(DISPID_PANELEVENTS_AUDIOLOADED, 2));
    EXPECT_EQ(events->count(DISPID_PANELEVENTS_AUDIOUNLOADED), 1);
    Variant path;
    ASSERT_EQ(get(DISPID_PANEL_PATH, &path), S_OK);
    EXPECT_EQ(path.bstrVal(), QStringLiteral("/other-store/North"));
}

TEST_F(PlayerPanelTest, LoadAudioOfTheCurrentAudioReturnsTheFailuresOfResettingTheRangeAndSeeking)
{
    createPanel();
    const FakeAudioSpec spec = audioAt(QStringLiteral("/store/North"));
    ASSERT_EQ(load(spec), S_OK);
    // Asking for the current audio again returns the range reset's failure. Once that succeeds, it
    // returns the seek's failure.
    world->audioSetRangePositionsResult = kAudioRefusesRange;
    EXPECT_EQ(load(spec), kAudioRefusesRange);
    world->audioSetRangePositionsResult = S_OK;
    world->playerSeekResult = kPlayerSeekFails;
    EXPECT_EQ(load(spec), kPlayerSeekFails);
}

TEST_F(PlayerPanelTest, LoadAudioRefusesLocationsThatCannotNameAFolderBeforeTheManagerIsMade)
{
    createPanel();
    // 28 characters is the longest location that is taken, and 29 is refused.
    const QString longest(28, QLatin1Char('L'));
    struct Case {
        QString location;
        HRESULT expected;
    } cases[] = {
        {QString(29, QLatin1Char('L')), VYK_E_PANEL_INVALID_LOCATION},
        {QStringLiteral("North/South"), VYK_E_PANEL_INVALID_LOCATION},
        {QStringLiteral("North\\South"), VYK_E_PANEL_INVALID_LOCATION},
        {QStringLiteral(".."), VYK_E_PANEL_INVALID_LOCATION},
        {QStringLiteral("North\tSouth"), VYK_E_PANEL_INVALID_LOCATION},
        {QStringLiteral("North") + QChar(0x1B), VYK_E_PANEL_INVALID_LOCATION},
    };
    // Both separators, "..", a tab and an escape character are each refused with the location
    // error.
    for (const Case& c : cases) {
        EXCEPINFO info;
        EXPECT_EQ(raised(call(DISPID_PANEL_LOADAUDIO,
                              {QStringLiteral("/store"), c.location, Variant::fromDate(45000.0)}, &info),
                         info),
                  c.expected)
            << c.location.toStdString();
    }
    // A valid longest location with a day of -1 is refused as E_INVALIDARG, a different code from
    // the location failures.
    EXCEPINFO info;
    EXPECT_EQ(raised(call(DISPID_PANEL_LOADAUDIO,
                          {QStringLiteral("/store"), longest, Variant::fromDate(-1.0)}, &info),
                     info),
              E_INVALIDARG);
    // None of the refused calls made the manager; the valid load of the longest location does.
    EXPECT_FALSE(world->called(QStringLiteral("manager.create")));
    EXPECT_EQ(load(audioAt(QStringLiteral("/store/") + longest, longest)), S_OK);
    EXPECT_TRUE(world->called(QStringLiteral("manager.create")));
}

TEST_F(PlayerPanelTest, ARefusedAudioPutLeavesThePanelWithoutAudioAndThePlayerWithoutTheOldOne)
{
    createPanel();
    subscribe();
    ASSERT_EQ(load(audioAt(QStringLiteral("/store/North"))), S_OK);
    // The player refuses the new audio. The old audio's AudioUnloaded fires and no new AudioLoaded
    // follows. The player is left with null audio, and Path answers that there is no audio.
    world->playerAudioPutResult = kPlayerRefusesAudio;
    EXPECT_EQ(load(audioAt(QStringLiteral("/store/South"), QStringLiteral("South"))), kPlayerRefusesAudio);
    ASSERT_TRUE(events->waitFor(DISPID_PANELEVENTS_AUDIOUNLOADED));
    EXPECT_EQ(events->count(DISPID_PANELEVENTS_AUDIOUNLOADED), 1); // for the audio that was current
    EXPECT_EQ(events->count(DISPID_PANELEVENTS_AUDIOLOADED), 1);
    {
        std::lock_guard lock(world->mutex);
        EXPECT_EQ(world->calls.filter(QStringLiteral("player.Audio")).last(),
                  QStringLiteral("player.Audio null"));
        EXPECT_TRUE(world->audios.empty()); // nothing holds the dropped objects
    }
    EXCEPINFO info;
    Variant path;
    EXPECT_EQ(raised(get(DISPID_PANEL_PATH, &path, {}, &info), info), VYK_E_PANEL_NO_AUDIO);
    // The time fields convert through no object: stepping them is harmless.
    for (int id : {219, 232, 233})
        EXPECT_FALSE(faceItem(container, id)->isEnabled()) << id;
}

TEST_F(PlayerPanelTest, TheManagersNotFoundIsRecognisedByItsWholeCode)
{
    createPanel();
    // With BrowseIfAudioNotFound on, only the manager's exact not-found code leads to the browse
    // question. The same code under another facility is returned unchanged and shows no box.
    ASSERT_EQ(put(DISPID_PANEL_BROWSEIFAUDIONOTFOUND, true), S_OK);
    world->managerFindFailure = kOtherFacilityNotFound;
    EXCEPINFO info;
    EXPECT_EQ(
        raised(call(DISPID_PANEL_LOADAUDIO,
                    {QStringLiteral("/store/North"), QStringLiteral("North"), Variant::fromDate(45000.0)},
                    &info),
               info),
        kOtherFacilityNotFound);
    EXPECT_TRUE(ui.boxes().empty());

    world->managerFindFailure = VYK_E_MANAGER_NOT_FOUND;
    // Yes is answered to the box, and the browse then finds the audio.
    ui.scriptAnswers({platform::ui::MessageAnswer::Yes});
    world->browseAnswers.push_back({S_OK, audioAt(QStringLiteral("/store/North"))});
    EXPECT_EQ(
        raised(call(DISPID_PANEL_LOADAUDIO,
                    {QStringLiteral("/store/North"), QStringLiteral("North"), Variant::fromDate(45000.0)},
                    &info),
               info),
        S_OK);
    ASSERT_EQ(ui.boxes().size(), 1u);
    EXPECT_TRUE(ui.boxes()[0].text.startsWith(QStringLiteral("The audio for North on ")));
    EXPECT_EQ(ui.boxes()[0].caption, QStringLiteral("Audio Browse"));
    EXPECT_EQ(ui.boxes()[0].buttons, platform::ui::MessageButtons::YesNo);
    EXPECT_TRUE(ui.boxes()[0].foreground);
    EXPECT_TRUE(world->called(QStringLiteral("manager.BrowseAudio Open Audio")));
}

// A second start's link reaches LoadAudio while the manager's search pumps the events: the nested request
// waits for the search, which goes on with its own description, and is served after it, in order.
TEST_F(PlayerPanelTest, ALoadAudioArrivingDuringASearchIsServedAfterItInOrder)
{
    createPanel();
    subscribe();
    const FakeAudioSpec north = audioAt(QStringLiteral("/store/North"));
    const FakeAudioSpec south = audioAt(QStringLiteral("/store/South"), QStringLiteral("South"), 45001.0);
    const FakeAudioSpec east = audioAt(QStringLiteral("/store/East"), QStringLiteral("East"), 45002.0);
    auto loadAudio = [&](const FakeAudioSpec& spec) {
        EXCEPINFO info;
        return raised(
            call(DISPID_PANEL_LOADAUDIO, {spec.path, spec.location, Variant::fromDate(spec.date)}, &info),
            info);
    };
    // The fake manager gives these in turn, one per search.
    world->managerFindsInTurn = {north, south, east};
    std::vector<HRESULT> nested;
    // Two more LoadAudio calls arrive during the first search and both answer S_OK. They are
    // loaded after it in their own order: north, south, east.
    world->whileSearching = [&] {
        nested.push_back(loadAudio(south));
        nested.push_back(loadAudio(east));
    };
    EXPECT_EQ(loadAudio(north), S_OK);
    EXPECT_EQ(nested, (std::vector<HRESULT>{S_OK, S_OK}));
    ASSERT_TRUE(events->waitFor(DISPID_PANELEVENTS_AUDIOLOADED, 3));
    QStringList loaded;
    for (const RecordedEvent& e : events->events()) {
        if (e.dispid == DISPID_PANELEVENTS_AUDIOLOADED) loaded << e.args.at(0).bstrVal();
    }
    EXPECT_EQ(loaded, (QStringList{north.path, south.path, east.path}));
    Variant location;
    ASSERT_EQ(get(DISPID_PANEL_LOCATION, &location), S_OK);
    EXPECT_EQ(location.bstrVal(), QStringLiteral("East"));
    EXPECT_TRUE(ui.boxes().empty());

    // A waiting request that fails has nobody to answer: its failure is shown.
    world->managerFindsInTurn = {north};
    // No find is left for West, so its failure can only come out as a box. The box is awaited
    // because it appears after the outer call returns.
    world->whileSearching = [&] {
        nested.push_back(loadAudio(audioAt(QStringLiteral("/store/West"), QStringLiteral("West"))));
    };
    EXPECT_EQ(loadAudio(north), S_OK);
    EXPECT_EQ(nested.back(), S_OK);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ui.boxes().empty(); }, kEventWaitMs));
    EXPECT_TRUE(ui.boxes()[0].text.contains(QStringLiteral("West"))) << ui.boxes()[0].text.toStdString();
}

TEST_F(PlayerPanelTest, OpenButtonBrowsesAgainAfterNotFoundAndShowsNoBoxWhenCancelled)
{
    createPanel();
    subscribe();
    world->managerLocation = QStringLiteral("South");
    // The first browse answers not found, the Yes answer browses again, and the second browse
    // finds South: two browses and one box.
    world->browseAnswers.push_back({VYK_E_MANAGER_NOT_FOUND, {}});
    world->browseAnswers.push_back({S_OK, audioAt(QStringLiteral("/store/South"), QStringLiteral("South"))});
    ui.scriptAnswers({platform::ui::MessageAnswer::Yes});
    static_cast<QAbstractButton*>(faceItem(container, 208))->click();
    EXPECT_EQ(world->count(QStringLiteral("manager.BrowseAudio Open Audio")), 2);
    ASSERT_EQ(ui.boxes().size(), 1u);
    EXPECT_TRUE(ui.boxes()[0].text.startsWith(QStringLiteral("The audio for South on ")));
    EXPECT_TRUE(events->waitFor(DISPID_PANELEVENTS_AUDIOLOADED));
    // The wait cursor has been fully released after the command.
    EXPECT_EQ(ui.waitCursorDepth(), 0);

    // No answers left: the frame is cancelled, which shows nothing. It was to start at the day's store.
    {
        std::lock_guard lock(world->mutex);
        world->calls.clear();
    }
    static_cast<QAbstractButton*>(faceItem(container, 208))->click();
    EXPECT_EQ(world->count(QStringLiteral("manager.BrowseAudio Open Audio")), 1);
    QStringList calls;
    {
        std::lock_guard lock(world->mutex);
        calls = world->calls.filter(QStringLiteral("manager."));
    }
    ASSERT_GE(calls.size(), 2);
    // The manager is pointed at the current audio's store path before the browse opens.
    EXPECT_EQ(calls.mid(0, 2), (QStringList{QStringLiteral("manager.Path /store/South"),
                                            QStringLiteral("manager.BrowseAudio Open Audio")}));
    EXPECT_EQ(ui.boxes().size(), 1u);
    // South is still being monitored after the cancelled browse.
    EXPECT_TRUE(world->called(QStringLiteral("audio.Monitoring 1 /store/South")));
}

TEST_F(PlayerPanelTest, AudioSourceCopiesTheCurrentAudioAndAPutOfACopyChangesOnlyTheRange)
{
    createPanel();
    subscribe();
    ASSERT_EQ(load(audioAt(QStringLiteral("/store/North"))), S_OK);
    Variant copy;
    ASSERT_EQ(get(DISPID_PANEL_AUDIOSOURCE, &copy), S_OK);
    ASSERT_EQ(copy.vt(), VT_DISPATCH);
    // Putting the copy back changes only the range: OpenAudio still counts one and no
    // AudioUnloaded fires.
    ASSERT_EQ(put(DISPID_PANEL_AUDIOSOURCE, copy), S_OK);
    EXPECT_TRUE(world->called(QStringLiteral("audio.SetRange")));
    EXPECT_EQ(world->count(QStringLiteral("audio.OpenAudio /store/North")), 1);
    EXPECT_EQ(events->count(DISPID_PANELEVENTS_AUDIOUNLOADED), 0);

    EXCEPINFO info;
    // An object that is not an audio source, here the event sink, is refused, and Path stays as it
    // was.
    EXPECT_EQ(raised(put(DISPID_PANEL_AUDIOSOURCE, Variant(static_cast<IDispatch*>(events.get())), {}, &info),
                     info),
              VYK_E_PANEL_INVALID_SOURCE);
    Variant path;
    ASSERT_EQ(get(DISPID_PANEL_PATH, &path), S_OK); // the refused object changed nothing
    EXPECT_EQ(path.bstrVal(), QStringLiteral("/store/North"));
}

TEST_F(PlayerPanelTest, SavingAudioThatIsNotStoreAudioShowsTheBoxAndMakesNoSaver)
{
    createPanel();
    FakeAudioSpec plain = audioAt(QStringLiteral("/media/plain.wav"), QString());
    plain.store = false;
    ASSERT_EQ(load(plain), S_OK);
    // Button 209 is Save. With plain audio it shows the box and makes no saver.
    static_cast<QAbstractButton*>(faceItem(container, 209))->click();
    ASSERT_EQ(ui.boxes().size(), 1u);
    EXPECT_TRUE(ui.boxes()[0].text.startsWith(QStringLiteral("Unable to save audio. No VYK audio loaded.")));
    EXPECT_FALSE(world->called(QStringLiteral("saver.create")));

    ASSERT_EQ(load(audioAt(QStringLiteral("/store/North"))), S_OK);
    static_cast<QAbstractButton*>(faceItem(container, 209))->click();
    // With store audio, Save goes to a newly made saver and shows no further box. The last call
    // turns monitoring to 1 on the audio.
    EXPECT_TRUE(world->called(QStringLiteral("saver.SaveAudio Save Audio /store/North")));
    EXPECT_EQ(ui.boxes().size(), 1u);
    std::lock_guard lock(world->mutex);
    EXPECT_EQ(world->calls.last(), QStringLiteral("audio.Monitoring 1 /store/North"));
}

// Mended: the Open and Save commands kept their wait cursor while the browse frame and the save frame waited
// for the user, and the busy cursor showed over the whole program until the frame closed. The command's wait
// stays counted, and the program's cursor gives way to the frame.
TEST_F(PlayerPanelTest, TheOpenAndSaveFramesWaitForTheUserWithoutTheWaitCursor)
{
    struct Case {
        const char* name;
        int button;
        // A member pointer to the fake's hook that runs while that command's frame is shown.
        std::function<void()> FakeWorldState::*whileShown;
    };
    const Case cases[] = {
        {"Open", 208, &FakeWorldState::whileBrowsing},
        {"Save", 209, &FakeWorldState::whileSaving},
    };
    createPanel();
    subscribe();
    ASSERT_EQ(load(audioAt(QStringLiteral("/store/North"))), S_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<bool> cursorWhileShown;
        int waitsWhileShown = 0;
        // One browse answer per case. The Open case loads South, so the Save case then saves
        // South.
        world->browseAnswers.push_back(
            {S_OK, audioAt(QStringLiteral("/store/South"), QStringLiteral("South"))});
        (*world).*c.whileShown = [&] {
            // The hook records whether the override cursor is the wait cursor and how deep the
            // panel's wait count is at that moment.
            const QCursor* cursor = QGuiApplication::overrideCursor();
            cursorWhileShown = cursor && cursor->shape() == Qt::WaitCursor;
            waitsWhileShown = ui.waitCursorDepth();
        };
        static_cast<QAbstractButton*>(faceItem(container, c.button))->click();
        ASSERT_TRUE(cursorWhileShown.has_value()) << "the frame was not shown";
        EXPECT_FALSE(*cursorWhileShown) << "the busy cursor over a frame that waits for the user";
        EXPECT_GT(waitsWhileShown, 0) << "the command's wait goes on behind the frame";
        // After the click, both the wait count and the override cursor are gone.
        EXPECT_EQ(ui.waitCursorDepth(), 0);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
    EXPECT_TRUE(events->waitFor(DISPID_PANELEVENTS_AUDIOLOADED));
    EXPECT_TRUE(world->called(QStringLiteral("saver.SaveAudio Save Audio /store/South")));
}

} // namespace

namespace {

TEST_F(PlayerPanelTest, TheAudiosEventsReachTheSinksAndNoneAfterTheAudioIsDropped)
{
    createPanel();
    subscribe();
    ASSERT_EQ(load(audioAt(QStringLiteral("/store/North"))), S_OK);
    ASSERT_TRUE(events->waitFor(DISPID_PANELEVENTS_AUDIOLOADED));
    events->clear();
    // The audio object the fakes hold. AddRef keeps it alive across the unload so events can still
    // be fired at the panel.
    IVykFakeEventSource* audio = nullptr;
    {
        std::lock_guard lock(world->mutex);
        ASSERT_FALSE(world->audios.empty());
        audio = world->audios.back();
    }
    audio->AddRef();
    // LengthChanged and RangeChanged each pass through with their arguments; the second argument
    // of each is checked.
    ASSERT_EQ(audio->FireTestEvent(
                  DISPID_AUDIOEVENTS_LENGTHCHANGED,
                  {Variant::fromDate(45000.0), Variant::fromDate(45000.5), std::int32_t(43200000)}),
              S_OK);
    ASSERT_EQ(audio->FireTestEvent(DISPID_AUDIOEVENTS_RANGECHANGED,
                                   {std::int32_t(0), std::int32_t(1000), Variant::fromDate(45000.0),
                                    Variant::fromDate(45000.1)}),
              S_OK);
    ASSERT_TRUE(events->waitFor(DISPID_PANELEVENTS_AUDIORANGECHANGED));
    const std::vector<RecordedEvent> got = events->events();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].dispid, DISPID_PANELEVENTS_AUDIOLENGTHCHANGED);
    EXPECT_DOUBLE_EQ(got[0].args.at(1).dblVal(), 45000.5);
    EXPECT_DOUBLE_EQ(got[1].args.at(1).dblVal(), 45000.1);

    // Events still on their way while the panel lets the audio go change nothing.
    for (int i = 0; i < 20; ++i)
        audio->FireTestEvent(
            DISPID_AUDIOEVENTS_RANGECHANGED,
            {std::int32_t(i), std::int32_t(2000), Variant::fromDate(45000.0), Variant::fromDate(45000.2)});
    // The panel unloads after twenty RangeChanged events were fired, and then the audio fires
    // Closed.
    ASSERT_EQ(call(DISPID_PANEL_UNLOADAUDIO), S_OK);
    audio->FireTestEvent(DISPID_AUDIOEVENTS_CLOSED, {});
    audio->Release();
    ASSERT_TRUE(events->waitFor(DISPID_PANELEVENTS_AUDIOUNLOADED));
    // Anything still queued is delivered before the order is read.
    QCoreApplication::processEvents();
    const std::vector<DISPID> order = events->dispids();
    // No RangeChanged may follow AudioUnloaded.
    const auto unloaded = std::find(order.begin(), order.end(), DISPID_PANELEVENTS_AUDIOUNLOADED);
    EXPECT_EQ(std::count(unloaded, order.end(), DISPID_PANELEVENTS_AUDIORANGECHANGED), 0);
}

} // namespace
