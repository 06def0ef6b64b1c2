// The audio saver: routing Save to the first saver that takes the destination, the relay of its events
// (also events that arrive before its Save returns or while its Stop waits), guards, volumes, shortcuts,
// shutdown queries and system information.
#include "dialogs/audio_saver.h"
#include "dialogs/tests/audio/audio_test_fixture.h"

#include "platform/com/activation.h"
#include "platform/com/variant.h"
#include "platform/kernel/event.h"
#include "platform/kernel/wait.h"
#include "testing/memory_bag.h"

#include <QFile>
#include <QTemporaryDir>

#include <functional>

namespace {

constexpr DWORD kEventWaitMs = 10000;
const QString kDisk = QStringLiteral("file:///out");

// A client of the audio saver's events: records them; SaveComplete and SaveAborted signal `ended`.
class SaveEventsClient
    : public platform::ComObject<SaveEventsClient,
                                 platform::DispatchImpl<SaveEventsClient, _DVYKSaveEvents>> {
public:
    static const platform::DispatchTable& dispatchTable()
    {
        return DVYKSaveEventsDispatchTable<SaveEventsClient>();
    }

    HRESULT SaveStarted() { return record(QStringLiteral("Started")); }
    HRESULT SaveAborted()
    {
        record(QStringLiteral("Aborted"));
        return end();
    }
    HRESULT SaveComplete()
    {
        record(QStringLiteral("Complete"));
        return end();
    }
    HRESULT SaveProgress(SHORT percent) { return record(QStringLiteral("Progress(%1)").arg(percent)); }
    HRESULT SaveError(LONG error, const QString& description, const QString&, LONG context)
    {
        return record(QStringLiteral("Error(%1,%2,%3)")
                          .arg(QString::number(ULONG(error), 16), description)
                          .arg(context));
    }

    QStringList events;
    // Runs once, at the next end of a save.
    std::function<void()> onEnd;
    platform::Event ended{true, false};

    // Waits, running this thread's calls, until a save ended.
    bool waitForEnd()
    {
        return platform::pumpingWait({&ended}, false, kEventWaitMs, platform::PumpMode::DispatchMessages) ==
               WAIT_OBJECT_0;
    }

private:
    HRESULT record(const QString& event)
    {
        events << event;
        return S_OK;
    }
    HRESULT end()
    {
        ended.set();
        // One-shot: taken before it runs, so it may start another save.
        if (auto once = std::exchange(onEnd, nullptr)) once();
        return S_OK;
    }
};

class AudioSaverTest : public AudioComponentsTest {
protected:
    ComPtr<CAudioSaver> makeSaver()
    {
        ComPtr<CAudioSaver> saver;
        EXPECT_EQ(CAudioSaver::create(saver), S_OK);
        if (!saver) return saver;
        EXPECT_EQ(ComObjectCast(saver)->FindConnectionPoint(DIID__DVYKSaveEvents, m_point.put()), S_OK);
        DWORD cookie = 0;
        EXPECT_EQ(m_point->Advise(static_cast<_DVYKSaveEvents*>(client.get()), &cookie), S_OK);
        return saver;
    }
    static IConnectionPointContainer* ComObjectCast(const ComPtr<CAudioSaver>& saver)
    {
        return static_cast<IConnectionPointContainer*>(saver.get());
    }
    // Any audio object: a fake source's.
    static ComPtr<IDispatch> someAudio(const QString& location = QStringLiteral("Court 1"),
                                       DATE start = 37538.5)
    {
        ComPtr<IVYKAudioInfo> audio;
        EXPECT_EQ(CoCreateInstance(fakes::fakeAudioSourceClsid(0), nullptr, CLSCTX_ALL, IVYKAudioInfo::iid,
                                   audio.putVoid()),
                  S_OK);
        audio->put_Path(QStringLiteral("file:///records"));
        audio->put_Location(location);
        if (start != 0) audio->put_RangeStart(start);
        return audio.as<IDispatch>();
    }
    static bool saved(int slot)
    {
        const auto calls = fakes::fakeSaverCalls(slot);
        return std::find(calls.begin(), calls.end(), QStringLiteral("Save")) != calls.end();
    }
    void SetUp() override
    {
        AudioComponentsTest::SetUp();
        ASSERT_EQ(SaveEventsClient::create(client), S_OK);
    }

    ComPtr<SaveEventsClient> client;

private:
    ComPtr<IConnectionPoint> m_point;
};

TEST_F(AudioSaverTest, SaveGoesToTheFirstSaverThatTakesTheDestinationInEitherCategoryOrder)
{
    for (const int accepting : {0, 1}) {
        fakes::resetFakeSavers();
        fakes::fakeSaverScript(1 - accepting).acceptsPath = false;
        auto saver = makeSaver();
        saver->put_Audio(someAudio().get());
        saver->put_Path(kDisk);
        saver->put_Location(QStringLiteral("Court 1"));
        ASSERT_EQ(saver->Save(), S_OK) << accepting;
        EXPECT_TRUE(saved(accepting));
        EXPECT_FALSE(saved(1 - accepting));
        ASSERT_TRUE(client->waitForEnd());
        client->ended.reset();
        EXPECT_EQ(client->events, (QStringList{"Started", "Progress(50)", "Complete"}));
        client->events.clear();
        EXPECT_FALSE(saver->isSaving());
        const auto calls = fakes::fakeSaverCalls(accepting);
        EXPECT_EQ(calls.back(), QStringLiteral("Audio=null")) << accepting;
    }
}

TEST_F(AudioSaverTest, SaveAnswersWhenNoSaverTakesItOrTheTakerFails)
{
    struct Case {
        const char* name;
        bool accepts[2];
        HRESULT saveResult[2];
        HRESULT expected;
        bool saves[2];
    };
    const HRESULT diskFull = HRESULT(0xE01A0070);
    const Case cases[] = {
        {"no saver takes the destination",
         {false, false},
         {S_OK, S_OK},
         AUDIOSAVER_E_UNSUPPORTED_PROTOCOL,
         {false, false}},
        {"the taker's failure ends the routing", {true, true}, {diskFull, S_OK}, diskFull, {true, false}},
        {"a refusal from Save moves on",
         {true, true},
         {fakes::kFakeSaverRefusesPath, S_OK},
         S_OK,
         {true, true}},
    };
    for (const Case& c : cases) {
        fakes::resetFakeSavers();
        for (int slot = 0; slot < fakes::kFakeSaverSlots; ++slot) {
            fakes::fakeSaverScript(slot).acceptsPath = c.accepts[slot];
            fakes::fakeSaverScript(slot).saveResult = c.saveResult[slot];
            fakes::fakeSaverScript(slot).events = fakes::FakeSaveEvents::None;
            fakes::fakeSaverScript(slot).failureDescription = QStringLiteral("saver %1 failed").arg(slot);
        }
        auto saver = makeSaver();
        saver->put_Audio(someAudio().get());
        saver->put_Path(QStringLiteral("ftp://server/dir"));
        EXPECT_EQ(saver->Save(), c.expected) << c.name;
        for (int slot = 0; slot < fakes::kFakeSaverSlots; ++slot)
            EXPECT_EQ(saved(slot), c.saves[slot]) << c.name << " slot " << slot;
        if (c.expected == diskFull) {
            QString description;
            static_cast<IVYKError*>(saver.get())->ErrorDescription(diskFull, &description);
            EXPECT_EQ(description, QStringLiteral("saver 0 failed")) << c.name;
            EXPECT_EQ(fakes::fakeSaverCalls(0).back(), QStringLiteral("Audio=null")) << c.name;
        }
        EXPECT_EQ(saver->isSaving(), c.expected == S_OK) << c.name;
        saver->Stop();
    }
}

TEST_F(AudioSaverTest, EventsBeforeSaveReturnsAreRelayedAndLeaveTheSaverIdle)
{
    struct Case {
        fakes::FakeSaveEvents events;
        QStringList heard;
    };
    const QString error = QStringLiteral("Error(%1,The fake saver failed.,0)")
                              .arg(QString::number(ULONG(fakes::kFakeSaveFailure), 16));
    const Case cases[] = {
        {fakes::FakeSaveEvents::CompleteInsideSave, {"Started", "Complete"}},
        {fakes::FakeSaveEvents::FailInsideSave, {"Started", error, "Aborted"}},
    };
    for (const Case& c : cases) {
        fakes::resetFakeSavers();
        fakes::fakeSaverScript(0).events = c.events;
        auto saver = makeSaver();
        saver->put_Audio(someAudio().get());
        saver->put_Path(kDisk);
        client->events.clear();
        ASSERT_EQ(saver->Save(), S_OK);
        EXPECT_EQ(client->events, c.heard);
        EXPECT_FALSE(saver->isSaving());
        SHORT progress = 1;
        EXPECT_EQ(saver->get_Progress(&progress), AUDIOSAVER_E_NO_SAVE_IN_PROGRESS);
        fakes::fakeSaverScript(0).events = fakes::FakeSaveEvents::None;
        EXPECT_EQ(saver->Save(), S_OK); // not "in progress" for ever
    }
}

TEST_F(AudioSaverTest, AClientMaySaveAgainInsideSaveComplete)
{
    auto saver = makeSaver();
    saver->put_Audio(someAudio().get());
    saver->put_Path(kDisk);
    HRESULT again = E_FAIL;
    client->onEnd = [&] {
        fakes::fakeSaverScript(0).events = fakes::FakeSaveEvents::None;
        again = saver->Save();
    };
    ASSERT_EQ(saver->Save(), S_OK);
    ASSERT_TRUE(client->waitForEnd());
    EXPECT_EQ(again, S_OK);
    EXPECT_TRUE(saver->isSaving());
    saver->Stop();
}

TEST_F(AudioSaverTest, StopEndsTheSaveThroughItsRelayedSaveAborted)
{
    fakes::fakeSaverScript(0).events = fakes::FakeSaveEvents::UntilStopped;
    auto saver = makeSaver();
    saver->put_Audio(someAudio().get());
    saver->put_Path(kDisk);
    ASSERT_EQ(saver->Save(), S_OK);
    EXPECT_EQ(saver->Save(), AUDIOSAVER_E_SAVE_IN_PROGRESS);
    SHORT progress = 0;
    EXPECT_EQ(saver->get_Progress(&progress), S_OK);
    EXPECT_EQ(progress, 50);
    EXPECT_EQ(saver->Stop(), S_OK);
    EXPECT_EQ(client->events, (QStringList{"Started", "Aborted"}));
    EXPECT_FALSE(saver->isSaving());
    EXPECT_EQ(saver->Stop(), S_OK);
}

TEST_F(AudioSaverTest, AnEndHeardWhileIdleIsNotRelayed)
{
    auto saver = makeSaver();
    saver->OnSaveAborted();
    saver->OnSaveComplete();
    saver->OnSaveProgress(10);
    EXPECT_EQ(client->events, QStringList{"Progress(10)"});
}

TEST_F(AudioSaverTest, GuardsAnswerTheirCodes)
{
    auto saver = makeSaver();
    EXPECT_EQ(saver->Save(), AUDIOSAVER_E_NO_AUDIO);
    ComPtr<IDispatch> audio = someAudio();
    saver->put_Audio(audio.get());
    EXPECT_EQ(saver->Save(), AUDIOSAVER_E_NO_SAVE_DESTINATION);
    saver->put_Audio(nullptr); // keeps the audio
    ComPtr<IDispatch> held;
    EXPECT_EQ(saver->get_Audio(held.put()), S_OK);
    EXPECT_EQ(held.get(), audio.get());
    EXPECT_EQ(saver->Stop(), S_OK);
    EXPECT_TRUE(fakes::fakeSaverCalls(0).empty());
}

// A client reading the destination back (a script that logs it) never sees an FTP password; the saver that
// takes the save is given the path whole.
TEST_F(AudioSaverTest, PathIsShownWithoutAnFtpPasswordAndGoesToTheSaverWhole)
{
    const struct {
        QString given;
        QString shown;
    } cases[] = {
        {u"ftp://alice:S3cret-pw@127.0.0.1:2121/out"_qs, u"ftp://alice@127.0.0.1:2121/out"_qs},
        {u"ftp://alice:S3cret-pw@127.0.0.1"_qs, u"ftp://alice@127.0.0.1"_qs},
        {u"ftp://alice@127.0.0.1/out"_qs, u"ftp://alice@127.0.0.1/out"_qs},
        {kDisk, kDisk},
        {u"/srv/out"_qs, u"/srv/out"_qs},
        {QString(), u""_qs},
    };
    for (const auto& c : cases) {
        fakes::resetFakeSavers();
        fakes::fakeSaverScript(0).events = fakes::FakeSaveEvents::None;
        fakes::fakeSaverScript(1).acceptsPath = false;
        auto saver = makeSaver();
        saver->put_Path(c.given);
        QString shown = u"before"_qs;
        EXPECT_EQ(saver->get_Path(&shown), S_OK);
        EXPECT_EQ(shown, c.shown) << c.given.toStdString();
        if (c.given.isEmpty()) continue;
        saver->put_Audio(someAudio().get());
        ASSERT_EQ(saver->Save(), S_OK) << c.given.toStdString();
        EXPECT_TRUE(saved(0));
        EXPECT_EQ(fakes::fakeSaverCalls(0).front(), u"Path="_qs + c.given);
        saver->Stop();
    }
}

TEST_F(AudioSaverTest, VolumesGoToEverySaverAndAreKeptWhenAllTookThem)
{
    fakes::fakeSaverScript(0).volumeResult = HRESULT(0xE01A0057);
    fakes::fakeSaverScript(0).failureDescription = QStringLiteral("no volume here");
    auto saver = makeSaver();
    LONG value = 7;
    EXPECT_EQ(saver->get_MasterVolume(&value), AUDIOSAVER_E_VOLUME_NOT_SPECIFIED);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(saver->put_MasterVolume(200), HRESULT(0xE01A0057));
    EXPECT_EQ(fakes::fakeSaverCalls(1), std::vector<QString>{QStringLiteral("MasterVolume=200")});
    EXPECT_EQ(saver->get_MasterVolume(&value), AUDIOSAVER_E_VOLUME_NOT_SPECIFIED);

    fakes::fakeSaverScript(0).volumeResult = S_OK;
    EXPECT_EQ(saver->put_ChannelVolume(4, 100), S_OK);
    EXPECT_EQ(fakes::fakeSaverCalls(0).back(), QStringLiteral("ChannelVolume(4)=100"));
    EXPECT_EQ(saver->get_ChannelVolume(4, &value), AUDIOSAVER_E_CHANNEL_NOT_SUPPORTED);
    EXPECT_EQ(saver->put_ChannelVolume(2, 300), S_OK);
    EXPECT_EQ(saver->get_ChannelVolume(2, &value), S_OK);
    EXPECT_EQ(value, 300);
    EXPECT_EQ(saver->get_ChannelVolume(1, &value), AUDIOSAVER_E_VOLUME_NOT_SPECIFIED);
}

TEST_F(AudioSaverTest, AShortcutIsNamedByLocationAndRangeStartInThePathFolder)
{
    QTemporaryDir dir;
    auto saver = makeSaver();
    QString name;
    EXPECT_EQ(saver->SaveAsShortcut(&name), AUDIOSAVER_E_NO_AUDIO);
    saver->put_Audio(someAudio(QStringLiteral("Court 1"), 37538.5).get());
    EXPECT_EQ(saver->SaveAsShortcut(&name), AUDIOSAVER_E_NO_SAVE_DESTINATION);
    saver->put_Path(QStringLiteral("FILE://") + dir.path() + QStringLiteral("/"));
    ASSERT_EQ(saver->SaveAsShortcut(&name), S_OK);
    EXPECT_TRUE(name.startsWith(dir.path() + QStringLiteral("/Court 1_"))) << name.toStdString();
    EXPECT_TRUE(name.endsWith(QStringLiteral(".vyk")));
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("[Audio]"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Court 1")));

    saver->put_Path(QStringLiteral("ftp://server/dir"));
    EXPECT_EQ(saver->SaveAsShortcut(&name), AUDIOSAVER_E_UNSUPPORTED_PROTOCOL);
    EXPECT_TRUE(name.isNull());
}

TEST_F(AudioSaverTest, AShortcutWithoutALocationOrStartIsRefusedNotNamedDotVyk)
{
    QTemporaryDir dir;
    for (auto [location, start] :
         {std::pair{QString(), 37538.5}, std::pair{QStringLiteral("Court 1"), 0.0}}) {
        auto saver = makeSaver();
        saver->put_Audio(someAudio(location, start).get());
        saver->put_Path(QStringLiteral("file://") + dir.path());
        QString name;
        EXPECT_TRUE(FAILED(saver->SaveAsShortcut(&name)));
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral(".vyk"))));
    }
}

TEST_F(AudioSaverTest, QueryShutdownStopsAtTheFirstSaverThatRefuses)
{
    struct Case {
        HRESULT answers[2];
        HRESULT expected;
        std::size_t asked1;
    };
    const Case cases[] = {
        {{S_OK, S_OK}, S_OK, 1}, {{S_FALSE, S_OK}, S_FALSE, 0}, {{S_OK, E_FAIL}, E_FAIL, 1}};
    for (const Case& c : cases) {
        fakes::resetFakeSavers();
        fakes::fakeSaverScript(0).queryShutdownResult = c.answers[0];
        fakes::fakeSaverScript(1).queryShutdownResult = c.answers[1];
        auto saver = makeSaver();
        LONG value = 5;
        EXPECT_EQ(saver->QueryShutdown(&value), c.expected);
        EXPECT_EQ(value, 0);
        EXPECT_EQ(fakes::fakeSaverCalls(1).size(), c.asked1);
    }
    EXPECT_EQ(makeSaver()->QueryShutdown(nullptr), E_POINTER);
}

TEST_F(AudioSaverTest, SystemInformationJoinsTheSaversLines)
{
    fakes::fakeSaverScript(0).systemInfo = {QStringLiteral("Saver A\t")};
    fakes::fakeSaverScript(1).systemInfo = {QStringLiteral("Saver B\t"), QStringLiteral("    Detail\t1")};
    auto saver = makeSaver();
    Variant lines;
    ASSERT_EQ(saver->get_SystemInfo(&lines), S_OK);
    QStringList texts;
    for (LONG i = 0; i < LONG(lines.parray()->count()); ++i) {
        Variant line;
        lines.parray()->getElement(i, &line);
        texts << line.bstrVal();
    }
    EXPECT_EQ(texts, (QStringList{"Saver A\t", "\t", "Saver B\t", "    Detail\t1"}));
}

TEST_F(AudioSaverTest, SettingsGoToEverySaverBelowTheSaversSection)
{
    auto saver = makeSaver();
    ComPtr<MemoryBag> bag;
    ASSERT_EQ(MemoryBag::create(bag), S_OK);
    bag->section = QStringLiteral("Software\\VYK\\Panel");
    EXPECT_EQ(saver->Load(bag.get(), nullptr), S_OK);
    EXPECT_EQ(saver->Save(bag.get(), TRUE, FALSE), S_OK);
    EXPECT_EQ(bag->section, QStringLiteral("Software\\VYK\\Panel"));
    for (int slot = 0; slot < fakes::kFakeSaverSlots; ++slot)
        EXPECT_EQ(fakes::fakeSaverCalls(slot),
                  (std::vector<QString>{QStringLiteral("Load@Software\\VYK\\Panel\\AudioSaver"),
                                        QStringLiteral("SaveBag@Software\\VYK\\Panel\\AudioSaver")}));
    // The frame saved its settings too ("Initial Page"), with the user's flags.
    EXPECT_TRUE(bag->bag.writes.contains(QStringLiteral("Initial Page")));
}

TEST_F(AudioSaverTest, TheSaveDialogLendsTheAudioToEverySaverForItsRun)
{
    auto saver = makeSaver();
    ComPtr<IDispatch> audio = someAudio();
    EXPECT_EQ(saver->SaveAudio(0, 0, 0, QStringLiteral("Save Audio"), audio.get()), S_OK);
    const auto pageCalls = fakes::fakeBrowserPageCalls();
    EXPECT_NE(std::find(pageCalls.begin(), pageCalls.end(), QStringLiteral("Pressed")), pageCalls.end());
    for (int slot = 0; slot < fakes::kFakeSaverSlots; ++slot)
        EXPECT_EQ(fakes::fakeSaverCalls(slot),
                  (std::vector<QString>{QStringLiteral("Audio=set"), QStringLiteral("Audio=null")}));
}

} // namespace
