// The wave player object: the rules of its properties and their failure records, the audio hand-over, the
// events on the sink's apartment, its settings, its system information and its dispatch interfaces.
#include "interfaces/vyk_bag.h"
#include "platform/com/apartment.h"
#include "platform/com/connection_points.h"
#include "platform/com/error_info.h"
#include "platform/com/tests/apartment_test_support.h"
#include "platform/media/wave_out_backend.h"
#include "player/tests/wave_player/wave_player_test_support.h"
#include "player/wave_player.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>

using namespace wave_player_test;

namespace {

constexpr HRESULT kNoAudio = HRESULT(0xE0056001);
constexpr HRESULT kInvalidAudio = HRESULT(0xE0056032);

// The description the failing call left on this thread; empty when it left none.
QString takeErrorDescription()
{
    ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, info.put()) != S_OK || !info) return {};
    QString text;
    info->GetDescription(&text);
    return text;
}

// The lines of a SystemInfo array.
QStringList systemInfoLines(IVYKSystemInfo* info)
{
    Variant value;
    if (info->get_SystemInfo(&value) != S_OK || value.vt() != (VT_ARRAY | VT_BSTR)) return {};
    QStringList lines;
    const platform::SafeArray* array = value.parray();
    for (ULONG i = 0; i < array->count(); ++i)
        lines << array->data<QString>()[i];
    return lines;
}

// The vtable slot of a virtual member (Itanium ABI: a pointer to a virtual member holds 1 + its offset).
template <class M> std::ptrdiff_t slotOf(M member)
{
    std::ptrdiff_t raw[2];
    static_assert(sizeof(M) == sizeof(raw));
    std::memcpy(raw, &member, sizeof(raw));
    return (raw[0] - 1) / std::ptrdiff_t(sizeof(void*));
}

// Callers through the vtable count on the order: after IDispatch's seven, the volumes, the player, Audio.
TEST(PlayerInterfaces, VtableOrder)
{
    EXPECT_EQ(slotOf(&IVYKVolume::get_MasterVolume), 7);
    EXPECT_EQ(slotOf(&IVYKVolume::put_ChannelVolume), 10);
    EXPECT_EQ(slotOf(&IVYKPlayer::get_PlaySpeed), 11);
    EXPECT_EQ(slotOf(&IVYKPlayer::get_InputChannels), 17);
    EXPECT_EQ(slotOf(&IVYKPlayer::put_PlayState), 21);
    EXPECT_EQ(slotOf(&IVYKPlayer::Play), 22);
    EXPECT_EQ(slotOf(&IVYKPlayer::Seek), 27);
    EXPECT_EQ(slotOf(&DVYKPlayer::put_Audio), 28);
    EXPECT_EQ(slotOf(&DVYKPlayer::get_Audio), 29);
}

class WavePlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::setWaveOutDeviceName("file-fast:" + dir.filePath("capture.wav").toStdString());
        ASSERT_EQ(CWavePlayer::create(player), S_OK);
        ASSERT_EQ(CFakeAudio::create(audio), S_OK);
    }
    void TearDown() override
    {
        player.reset();
        platform::setWaveOutDeviceName("");
    }

    IDispatch* audioDispatch() { return static_cast<IVYKError*>(audio.get()); }

    QTemporaryDir dir;
    ComPtr<CWavePlayer> player;
    ComPtr<CFakeAudio> audio;
};

TEST_F(WavePlayerTest, PropertyPutsFollowTheirRules)
{
    struct Row {
        const char* what;
        std::function<HRESULT(CWavePlayer&)> put;
        HRESULT hr;
        std::function<bool(CWavePlayer&)> holds; // the state afterwards
    };
    auto masterIs = [](LONG v) {
        return [v](CWavePlayer& p) {
            LONG got = -1;
            return p.get_MasterVolume(&got) == S_OK && got == v;
        };
    };
    auto channelIs = [](SHORT c, LONG v) {
        return [c, v](CWavePlayer& p) {
            LONG got = -1;
            return p.get_ChannelVolume(c, &got) == S_OK && got == v;
        };
    };
    auto speedIs = [](float v) {
        return [v](CWavePlayer& p) {
            float got = 0;
            return p.get_PlaySpeed(&got) == S_OK && got == v;
        };
    };
    auto outputsAre = [](SHORT v) {
        return [v](CWavePlayer& p) {
            SHORT got = 0;
            return p.get_OutputChannels(&got) == S_OK && got == v;
        };
    };
    const Row rows[] = {
        {"MasterVolume 255", [](CWavePlayer& p) { return p.put_MasterVolume(255); }, S_OK, masterIs(255)},
        {"MasterVolume 256", [](CWavePlayer& p) { return p.put_MasterVolume(256); }, E_INVALIDARG,
         masterIs(255)},
        {"MasterVolume -1", [](CWavePlayer& p) { return p.put_MasterVolume(-1); }, E_INVALIDARG,
         masterIs(255)},
        {"ChannelVolume (3, 4096)", [](CWavePlayer& p) { return p.put_ChannelVolume(3, 4096); }, S_OK,
         channelIs(3, 4096)},
        {"ChannelVolume (4, 256)", [](CWavePlayer& p) { return p.put_ChannelVolume(4, 256); }, E_INVALIDARG,
         channelIs(3, 4096)},
        {"ChannelVolume (0, 4097)", [](CWavePlayer& p) { return p.put_ChannelVolume(0, 4097); }, E_INVALIDARG,
         channelIs(0, 256)},
        {"PlaySpeed 20", [](CWavePlayer& p) { return p.put_PlaySpeed(20.0f); }, S_OK, speedIs(20.0f)},
        {"PlaySpeed 20.5", [](CWavePlayer& p) { return p.put_PlaySpeed(20.5f); }, E_INVALIDARG,
         speedIs(20.0f)},
        {"PlaySpeed 0", [](CWavePlayer& p) { return p.put_PlaySpeed(0.0f); }, E_INVALIDARG, speedIs(20.0f)},
        {"PlaySpeed -1", [](CWavePlayer& p) { return p.put_PlaySpeed(-1.0f); }, E_INVALIDARG, speedIs(20.0f)},
        {"OutputChannels 1", [](CWavePlayer& p) { return p.put_OutputChannels(1); }, S_OK, outputsAre(1)},
        {"OutputChannels 3", [](CWavePlayer& p) { return p.put_OutputChannels(3); }, E_INVALIDARG,
         outputsAre(1)},
        {"OutputChannels 0", [](CWavePlayer& p) { return p.put_OutputChannels(0); }, E_INVALIDARG,
         outputsAre(1)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        SetErrorInfo(0, nullptr);
        EXPECT_EQ(row.put(*player), row.hr);
        EXPECT_TRUE(row.holds(*player));
        if (FAILED(row.hr)) {
            EXPECT_FALSE(takeErrorDescription().isEmpty()) << "a refusal is raised";
        }
    }
    LONG value = 0;
    EXPECT_EQ(player->get_ChannelVolume(4, &value), E_INVALIDARG);
    EXPECT_EQ(player->get_ChannelVolume(-1, &value), E_INVALIDARG);
    EXPECT_EQ(player->get_MasterVolume(nullptr), E_POINTER);
}

// Without audio the members that need it raise "No audio specified."; PlayTime get returns it bare.
TEST_F(WavePlayerTest, MembersThatNeedAudioRaiseNoAudio)
{
    const std::pair<const char*, std::function<HRESULT()>> calls[] = {
        {"InputChannels",
         [&] {
             SHORT n = 0;
             return player->get_InputChannels(&n);
         }},
        {"Audio get",
         [&] {
             ComPtr<IDispatch> a;
             return player->get_Audio(a.put());
         }},
        {"Play", [&] { return player->Play(); }},
        {"Seek", [&] { return player->Seek(100); }},
    };
    for (const auto& [what, call] : calls) {
        SCOPED_TRACE(what);
        SetErrorInfo(0, nullptr);
        EXPECT_EQ(call(), kNoAudio);
        EXPECT_EQ(takeErrorDescription(), QStringLiteral("No audio specified."));
        QString recorded;
        EXPECT_EQ(player->ErrorDescription(kNoAudio, &recorded), S_OK);
        EXPECT_EQ(recorded, QStringLiteral("No audio specified."));
    }
    SetErrorInfo(0, nullptr);
    LONG time = 0;
    EXPECT_EQ(player->get_PlayTime(&time), kNoAudio);
    EXPECT_EQ(time, -1);
    EXPECT_TRUE(takeErrorDescription().isEmpty());
}

TEST_F(WavePlayerTest, AudioHandOver)
{
    ASSERT_EQ(player->put_Audio(audioDispatch()), S_OK);
    ComPtr<IDispatch> held;
    ASSERT_EQ(player->get_Audio(held.put()), S_OK);
    ComPtr<IUnknown> heldIdentity, audioIdentity;
    held->QueryInterface(IID_IUnknown, heldIdentity.putVoid());
    audio->QueryInterface(IID_IUnknown, audioIdentity.putVoid());
    EXPECT_EQ(heldIdentity.get(), audioIdentity.get());
    SHORT state = -1;
    EXPECT_EQ(player->get_PlayState(&state), S_OK);
    EXPECT_EQ(state, Paused);

    // Null unloads; Play then has nothing to play.
    EXPECT_EQ(player->put_Audio(nullptr), S_OK);
    EXPECT_EQ(player->Play(), kNoAudio);

    // An object that is no audio source leaves the player unloaded.
    ASSERT_EQ(player->put_Audio(audioDispatch()), S_OK);
    ComPtr<CPlayerEventLog> notAudio;
    ASSERT_EQ(CPlayerEventLog::create(notAudio), S_OK);
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(player->put_Audio(static_cast<_DVYKPlayerEvents*>(notAudio.get())), kInvalidAudio);
    EXPECT_EQ(takeErrorDescription(), QStringLiteral("Audio source specified is not valid."));
    held.reset();
    EXPECT_EQ(player->get_Audio(held.put()), kNoAudio);
    EXPECT_EQ(player->get_Audio(nullptr), E_POINTER);
}

// Every event reaches a sink of a single-threaded apartment on that apartment's thread, with its
// arguments in order and typed as the event interface declares them.
TEST_F(WavePlayerTest, EventsArriveOnTheSinksApartmentTyped)
{
    platform::testing::StaThread sta;
    auto apartment = sta.begin();
    ComPtr<CPlayerEventLog> log;
    DWORD cookie = 0;
    ASSERT_EQ(platform::Apartment::runOn(
                  apartment,
                  [&] {
                      RETURN_IF_FAILED(CPlayerEventLog::create(log));
                      ComPtr<IConnectionPoint> point;
                      RETURN_IF_FAILED(player->FindConnectionPoint(DIID__DVYKPlayerEvents, point.put()));
                      return point->Advise(static_cast<_DVYKPlayerEvents*>(log.get()), &cookie);
                  }),
              S_OK);

    platform::SafeArray stats(VT_I4, 2);
    stats.data<LONG>()[0] = 11;
    stats.data<LONG>()[1] = 22;
    auto& events = player->m_events;
    events.Fire_PlayStarted();
    events.Fire_RewindStarted();
    events.Fire_FastForwardStarted();
    events.Fire_PlayStopped();
    events.Fire_PlayPaused();
    events.Fire_PlayPosition(1234);
    events.Fire_VolumeChanged(200);
    events.Fire_ChannelVolumeChanged(3, 4096);
    events.Fire_PlaybackSpeedChanged(0.5f);
    events.Fire_NumberOfChannelsChanged(4);
    events.Fire_AudioStatisticsChanged(stats);
    events.Fire_PlayerError(HRESULT(0xE00500A4), QStringLiteral("Audio problem."),
                            QStringLiteral("Playback.hlp"), 0x20005);
    events.Fire_PlayBackModeChanged(1);
    // And one the engine reports: a speed change made through the object.
    ASSERT_EQ(player->put_PlaySpeed(1.5f), S_OK);
    ASSERT_TRUE(log->waitForCount(14));

    const std::map<DISPID, std::vector<Variant>> expected = {
        {DISPID_PLAYEREVENTS_PLAYSTARTED, {}},
        {DISPID_PLAYEREVENTS_REWINDSTARTED, {}},
        {DISPID_PLAYEREVENTS_FASTFORWARDSTARTED, {}},
        {DISPID_PLAYEREVENTS_PLAYSTOPPED, {}},
        {DISPID_PLAYEREVENTS_PLAYPAUSED, {}},
        {DISPID_PLAYEREVENTS_PLAYPOSITION, {Variant(LONG(1234))}},
        {DISPID_PLAYEREVENTS_VOLUMECHANGED, {Variant(LONG(200))}},
        {DISPID_PLAYEREVENTS_CHANNELVOLUMECHANGED, {Variant(SHORT(3)), Variant(LONG(4096))}},
        {DISPID_PLAYEREVENTS_NUMBEROFCHANNELSCHANGED, {Variant(SHORT(4))}},
        {DISPID_PLAYEREVENTS_AUDIOSTATISTICSCHANGED, {Variant(stats)}},
        {DISPID_PLAYEREVENTS_PLAYERERROR,
         {Variant(LONG(0xE00500A4)), Variant(QStringLiteral("Audio problem.")),
          Variant(QStringLiteral("Playback.hlp")), Variant(LONG(0x20005))}},
        {DISPID_PLAYEREVENTS_PLAYBACKMODECHANGED, {Variant(SHORT(1))}},
    };
    const std::vector<PlayerEvent> got = log->events();
    std::vector<float> speeds;
    for (std::size_t i = 0; i < got.size(); ++i) {
        const PlayerEvent& e = got[i];
        SCOPED_TRACE(e.dispid);
        EXPECT_EQ(e.thread, &sta) << "delivered on the sink's apartment thread";
        EXPECT_EQ(e.dispid, i < 13 ? DISPID(i + 1) : DISPID_PLAYEREVENTS_PLAYBACKSPEEDCHANGED)
            << "in firing order";
        if (e.dispid == DISPID_PLAYEREVENTS_PLAYBACKSPEEDCHANGED) {
            ASSERT_EQ(e.args.size(), 1u);
            EXPECT_EQ(e.args[0].vt(), VT_R4);
            speeds.push_back(e.args[0].fltVal());
            continue;
        }
        const auto want = expected.find(e.dispid);
        ASSERT_NE(want, expected.end());
        ASSERT_EQ(e.args.size(), want->second.size());
        for (std::size_t a = 0; a < e.args.size(); ++a) {
            EXPECT_EQ(e.args[a].vt(), want->second[a].vt()) << "argument " << a;
            EXPECT_EQ(e.args[a], want->second[a]) << "argument " << a;
        }
    }
    EXPECT_EQ(speeds, (std::vector<float>{0.5f, 1.5f}));

    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(player->FindConnectionPoint(DIID__DVYKPlayerEvents, point.put()), S_OK);
    EXPECT_EQ(point->Unadvise(cookie), S_OK);
    point.reset();
    player.reset();
    platform::Apartment::runOn(apartment, [&] {
        log.reset();
        return S_OK;
    });
}

// Each setter that changes its value fires its event with the value put; putting the same value again
// fires nothing.
TEST_F(WavePlayerTest, SettersFireTheirEventsOnChange)
{
    ComPtr<CPlayerEventLog> log;
    ASSERT_EQ(CPlayerEventLog::create(log), S_OK);
    DWORD cookie = 0;
    ASSERT_EQ(player->m_events.Advise(static_cast<_DVYKPlayerEvents*>(log.get()), &cookie), S_OK);
    struct Row {
        const char* what;
        std::function<HRESULT(CWavePlayer&)> put;
        DISPID dispid;
        std::vector<Variant> args;
    };
    const Row rows[] = {
        {"MasterVolume",
         [](CWavePlayer& p) { return p.put_MasterVolume(200); },
         DISPID_PLAYEREVENTS_VOLUMECHANGED,
         {Variant(LONG(200))}},
        {"ChannelVolume",
         [](CWavePlayer& p) { return p.put_ChannelVolume(3, 4096); },
         DISPID_PLAYEREVENTS_CHANNELVOLUMECHANGED,
         {Variant(SHORT(3)), Variant(LONG(4096))}},
        {"OutputChannels",
         [](CWavePlayer& p) { return p.put_OutputChannels(1); },
         DISPID_PLAYEREVENTS_PLAYBACKMODECHANGED,
         {Variant(SHORT(1))}},
        {"PlaySpeed",
         [](CWavePlayer& p) { return p.put_PlaySpeed(0.5f); },
         DISPID_PLAYEREVENTS_PLAYBACKSPEEDCHANGED,
         {Variant(0.5f)}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_EQ(row.put(*player), S_OK);
        ASSERT_EQ(row.put(*player), S_OK) << "unchanged";
    }
    EXPECT_EQ(player->put_ComputeAudioStatistics(VARIANT_TRUE), S_OK);
    ASSERT_EQ(player->put_MasterVolume(201), S_OK); // the last event
    ASSERT_TRUE(log->waitFor(
        [](const PlayerEvent& e) { return e.args.size() == 1 && e.args[0] == Variant(LONG(201)); }));
    const std::vector<PlayerEvent> events = log->events();
    ASSERT_EQ(events.size(), std::size(rows) + 1) << "one event per change, none for unchanged values";
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].what);
        EXPECT_EQ(events[i].dispid, rows[i].dispid);
        ASSERT_EQ(events[i].args.size(), rows[i].args.size());
        for (std::size_t a = 0; a < events[i].args.size(); ++a) {
            EXPECT_EQ(events[i].args[a].vt(), rows[i].args[a].vt());
            EXPECT_EQ(events[i].args[a], rows[i].args[a]);
        }
    }
    EXPECT_EQ(player->m_events.Unadvise(cookie), S_OK);
}

// InputChannels asks the source while no block has been played; a failure of the source is raised with the
// source's own record.
TEST_F(WavePlayerTest, InputChannelsFromTheSource)
{
    ASSERT_EQ(player->put_Audio(audioDispatch()), S_OK);
    SHORT channels = 0;
    EXPECT_EQ(player->get_InputChannels(&channels), S_OK);
    EXPECT_EQ(channels, 2);
    audio->channels = 1;
    EXPECT_EQ(player->get_InputChannels(&channels), S_OK);
    EXPECT_EQ(channels, 1);

    const HRESULT failure = HRESULT(0xE0150040);
    audio->failure = failure;
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(player->get_InputChannels(&channels), failure);
    EXPECT_EQ(takeErrorDescription(), QStringLiteral("The fake source failed."));
    QString recorded, helpFile;
    ULONG context = 0;
    EXPECT_EQ(player->ErrorDescription(failure, &recorded), S_OK);
    EXPECT_EQ(recorded, QStringLiteral("The fake source failed."));
    EXPECT_EQ(player->ErrorHelp(failure, &helpFile, &context), S_OK);
    EXPECT_EQ(helpFile, QStringLiteral("Fake.hlp")) << "the source's record is taken over whole";
    EXPECT_EQ(context, 7u);
    EXPECT_EQ(player->get_InputChannels(nullptr), E_POINTER);
}

// PlayState put runs the transport member of its value; winding a source without IVYKAudioInfo ends in
// PlayerError with the failure's text and the player's help file, and the player pauses.
TEST_F(WavePlayerTest, PlayStatePutAndPlayerError)
{
    ComPtr<CPlayerEventLog> log;
    ASSERT_EQ(CPlayerEventLog::create(log), S_OK);
    DWORD cookie = 0;
    ASSERT_EQ(player->m_events.Advise(static_cast<_DVYKPlayerEvents*>(log.get()), &cookie), S_OK);
    audio->blocks = 400;
    ASSERT_EQ(player->put_Audio(audioDispatch()), S_OK);
    EXPECT_EQ(player->put_PlayState(7), E_INVALIDARG);
    ASSERT_EQ(player->put_PlayState(Playing), S_OK);
    SHORT state = -1;
    player->get_PlayState(&state);
    EXPECT_EQ(state, Playing);
    ASSERT_TRUE(log->waitFor(DISPID_PLAYEREVENTS_PLAYPOSITION));
    ASSERT_EQ(player->put_PlayState(Paused), S_OK);
    ASSERT_EQ(player->put_PlayState(FastForwarding), S_OK);
    auto has = [](const std::vector<PlayerEvent>& events, DISPID id, std::size_t from = 0) {
        return std::any_of(events.begin() + std::ptrdiff_t(std::min(from, events.size())), events.end(),
                           [id](const PlayerEvent& e) { return e.dispid == id; });
    };
    ASSERT_TRUE(log->waitUntil([&](const std::vector<PlayerEvent>& events) {
        const auto error = std::find_if(events.begin(), events.end(), [](const PlayerEvent& e) {
            return e.dispid == DISPID_PLAYEREVENTS_PLAYERERROR;
        });
        return has(events, DISPID_PLAYEREVENTS_FASTFORWARDSTARTED) &&
               has(events, DISPID_PLAYEREVENTS_PLAYPAUSED, std::size_t(error - events.begin()));
    })) << "fast-forwarding started, failed and paused";

    std::vector<DISPID> transport;
    for (const PlayerEvent& e : log->events()) {
        if (e.dispid == DISPID_PLAYEREVENTS_PLAYPOSITION ||
            e.dispid == DISPID_PLAYEREVENTS_NUMBEROFCHANNELSCHANGED)
            continue;
        transport.push_back(e.dispid);
        if (e.dispid != DISPID_PLAYEREVENTS_PLAYERERROR) continue;
        ASSERT_EQ(e.args.size(), 4u);
        EXPECT_EQ(e.args[0], Variant(LONG(kInvalidAudio)));
        EXPECT_EQ(e.args[1], Variant(QStringLiteral("Audio source specified is not valid.")));
        EXPECT_EQ(e.args[2], Variant(QStringLiteral("Playback.hlp")));
        EXPECT_EQ(e.args[3].vt(), VT_I4);
    }
    ASSERT_EQ(transport.size(), 5u);
    EXPECT_EQ(transport[0], DISPID_PLAYEREVENTS_PLAYSTARTED);
    EXPECT_EQ(transport[1], DISPID_PLAYEREVENTS_PLAYPAUSED);
    // FastForwardStarted is fired by the calling thread, the failure by the player thread: either may come
    // first.
    std::sort(transport.begin() + 2, transport.end());
    EXPECT_EQ(transport[2], DISPID_PLAYEREVENTS_FASTFORWARDSTARTED);
    EXPECT_EQ(transport[3], DISPID_PLAYEREVENTS_PLAYPAUSED);
    EXPECT_EQ(transport[4], DISPID_PLAYEREVENTS_PLAYERERROR);
    EXPECT_EQ(player->m_events.Unadvise(cookie), S_OK);
}

// Putting the speed it has changes nothing and fires nothing.
TEST_F(WavePlayerTest, SameSpeedFiresNothing)
{
    ComPtr<CPlayerEventLog> log;
    ASSERT_EQ(CPlayerEventLog::create(log), S_OK);
    DWORD cookie = 0;
    ASSERT_EQ(player->m_events.Advise(static_cast<_DVYKPlayerEvents*>(log.get()), &cookie), S_OK);
    ASSERT_EQ(player->put_PlaySpeed(1.5f), S_OK);
    ASSERT_EQ(player->put_PlaySpeed(1.5f), S_OK);
    ASSERT_EQ(player->put_PlaySpeed(1.0f), S_OK);
    ASSERT_TRUE(log->waitFor([](const PlayerEvent& e) {
        return e.dispid == DISPID_PLAYEREVENTS_PLAYBACKSPEEDCHANGED && e.args[0].fltVal() == 1.0f;
    }));
    EXPECT_EQ(log->ids(), (std::vector<DISPID>(2, DISPID_PLAYEREVENTS_PLAYBACKSPEEDCHANGED)));
    EXPECT_EQ(player->m_events.Unadvise(cookie), S_OK);
}

// A settings bag with IVYKBag that records what it is asked for and what is written to it.
class CSettingsBag
    : public platform::ComObject<CSettingsBag, IPropertyBag, platform::DispatchImpl<CSettingsBag, IVYKBag>> {
public:
    // Only the vtable is used.
    static const platform::DispatchTable& dispatchTable()
    {
        static const platform::DispatchTable table{std::initializer_list<platform::DispatchMember>{}};
        return table;
    }

    HRESULT Read(const QString& name, Variant* value, IErrorLog*) override
    {
        const auto found = values.find(name);
        if (found == values.end()) return E_INVALIDARG;
        *value = found->second;
        return S_OK;
    }
    HRESULT Write(const QString& name, Variant* value) override
    {
        written.emplace_back(subSection + "/" + name, *value);
        return S_OK;
    }
    HRESULT get_Section(QString* v) override
    {
        *v = QString();
        return S_OK;
    }
    HRESULT put_Section(const QString&) override { return S_OK; }
    HRESULT get_SubSection(QString* v) override
    {
        *v = subSection;
        return S_OK;
    }
    HRESULT put_SubSection(const QString& v) override
    {
        subSection = v;
        return S_OK;
    }
    HRESULT get_Flags(ULONG* v) override
    {
        *v = flags;
        return S_OK;
    }
    HRESULT put_Flags(ULONG v) override
    {
        flags = v;
        return S_OK;
    }
    HRESULT DeleteSection() override { return E_NOTIMPL; }
    HRESULT IsKeyEmpty(LONG*) override { return E_NOTIMPL; }

    ULONG flags = 0;
    QString subSection;
    std::map<QString, Variant> values;
    std::vector<std::pair<QString, Variant>> written;
};

TEST_F(WavePlayerTest, SavesTheUsersOutputChannelsAndVolumeOnly)
{
    ASSERT_EQ(player->put_MasterVolume(99), S_OK);
    ComPtr<CSettingsBag> bag;
    ASSERT_EQ(CSettingsBag::create(bag), S_OK);
    bag->flags = VYK_SYSTEM_SETTINGS;
    EXPECT_EQ(player->Save(bag.get(), FALSE, TRUE), S_OK);
    EXPECT_TRUE(bag->written.empty());
    EXPECT_EQ(bag->subSection, QString());

    bag->flags = VYK_SYSTEM_SETTINGS | VYK_USER_SETTINGS;
    EXPECT_EQ(player->Save(bag.get(), FALSE, TRUE), S_OK);
    ASSERT_EQ(bag->written.size(), 2u);
    EXPECT_EQ(bag->written[0].first, QStringLiteral("WavePlayer/OutputChannels"));
    EXPECT_EQ(bag->written[0].second.vt(), VT_I2);
    EXPECT_EQ(bag->written[0].second.iVal(), 2);
    EXPECT_EQ(bag->written[1].first, QStringLiteral("WavePlayer/Volume"));
    EXPECT_EQ(bag->written[1].second.vt(), VT_I4);
    EXPECT_EQ(bag->written[1].second.lVal(), 99);
    EXPECT_EQ(bag->subSection, QString()) << "the sub-section is set back";
}

TEST_F(WavePlayerTest, LoadTakesValidSettingsOnly)
{
    ASSERT_EQ(player->put_Audio(audioDispatch()), S_OK);
    ComPtr<CSettingsBag> bag;
    ASSERT_EQ(CSettingsBag::create(bag), S_OK);
    struct Row {
        const char* what;
        std::map<QString, Variant> values;
        LONG volume;
        SHORT outputs;
        QString delayLine;
    };
    const Row rows[] = {
        {"refused values",
         {{"PlayLoopDelay", Variant(LONG(250))},
          {"Volume", Variant(LONG(256))},
          {"OutputChannels", Variant(LONG(3))}},
         128,
         2,
         "Play Loop Delay\t5 ms"},
        {"accepted values",
         {{"PlayLoopDelay", Variant(LONG(249))},
          {"Volume", Variant(LONG(40))},
          {"OutputChannels", Variant(LONG(1))},
          {"ChannelAlgorithm", Variant(LONG(3))}},
         40,
         1,
         "Play Loop Delay\t249 ms"},
        {"missing values keep the settings", {}, 40, 1, "Play Loop Delay\t249 ms"},
        {"delay 0", {{"PlayLoopDelay", Variant(LONG(0))}}, 40, 1, "Play Loop Delay\t0 ms"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        bag->values = row.values;
        EXPECT_EQ(player->Load(bag.get(), nullptr), S_OK);
        LONG volume = 0;
        SHORT outputs = 0;
        player->get_MasterVolume(&volume);
        player->get_OutputChannels(&outputs);
        EXPECT_EQ(volume, row.volume);
        EXPECT_EQ(outputs, row.outputs);
        const QStringList lines = systemInfoLines(player.get());
        ASSERT_EQ(lines.size(), 4);
        EXPECT_EQ(lines[3], row.delayLine);
        EXPECT_EQ(bag->subSection, QString());
    }
}

TEST_F(WavePlayerTest, SystemInfoLines)
{
    QStringList lines = systemInfoLines(player.get());
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Player Version\t"))) << lines[0].toStdString();

    ASSERT_EQ(player->put_Audio(audioDispatch()), S_OK);
    ASSERT_EQ(player->put_PlaySpeed(1.5f), S_OK);
    lines = systemInfoLines(player.get());
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[1], QStringLiteral("Playback Setting\tStereo"));
    EXPECT_EQ(lines[2], QStringLiteral("Speed Setting\t1.5"));
    EXPECT_EQ(lines[3], QStringLiteral("Play Loop Delay\t5 ms"));
    ASSERT_EQ(player->put_OutputChannels(1), S_OK);
    EXPECT_EQ(systemInfoLines(player.get()).value(1), QStringLiteral("Playback Setting\tMono"));
    EXPECT_EQ(player->get_SystemInfo(nullptr), E_POINTER);
}

// The interface map: every interface has the object's identity; error info is supported on IVYKPlayer only.
TEST_F(WavePlayerTest, InterfacesAndErrorInfoSupport)
{
    ComPtr<IUnknown> identity;
    ASSERT_EQ(player->QueryInterface(IID_IUnknown, identity.putVoid()), S_OK);
    const IID iids[] = {IID_IVYKPlayer,
                        IID_IVYKVolume,
                        IID_DVYKPlayer,
                        IID_IDispatch,
                        IID_IVYKSpecifyAudio,
                        ISupportErrorInfo::iid,
                        IConnectionPointContainer::iid,
                        IPersistPropertyBag::iid,
                        IID_IVYKSystemInfo,
                        IID_IVYKError};
    for (const IID& iid : iids) {
        ComPtr<IUnknown> p, back;
        ASSERT_EQ(player->QueryInterface(iid, p.putVoid()), S_OK) << iid.toString().toStdString();
        ASSERT_EQ(p->QueryInterface(IID_IUnknown, back.putVoid()), S_OK);
        EXPECT_EQ(back.get(), identity.get());
    }
    ComPtr<ISupportErrorInfo> support;
    ASSERT_EQ(player->QueryInterface(ISupportErrorInfo::iid, support.putVoid()), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IVYKPlayer), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_DVYKPlayer), S_FALSE);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IVYKVolume), S_FALSE);
    CLSID clsid{};
    EXPECT_EQ(player->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, makeGuid("D434E8F1-D6C6-11D2-A418-00104B116793"));
    QString helpFile;
    ULONG context = 0;
    player->Error(kNoAudio, QStringLiteral("No audio specified."), 0x20005);
    EXPECT_EQ(player->ErrorHelp(kNoAudio, &helpFile, &context), S_OK);
    EXPECT_EQ(helpFile, QStringLiteral("Playback.hlp")) << "the help file of records with a help context";
}

// The player can be aggregated: its interfaces then answer for the outer object.
TEST_F(WavePlayerTest, Aggregates)
{
    ComPtr<CPlayerEventLog> outer;
    ASSERT_EQ(CPlayerEventLog::create(outer), S_OK);
    IUnknown* outerUnknown = static_cast<_DVYKPlayerEvents*>(outer.get());
    ComPtr<IUnknown> inner;
    ASSERT_EQ(CWavePlayer::createInstance(outerUnknown, IID_IUnknown, inner.putVoid()), S_OK);
    ComPtr<IVYKPlayer> aggregated;
    ASSERT_EQ(inner->QueryInterface(IID_IVYKPlayer, aggregated.putVoid()), S_OK);
    ComPtr<IUnknown> identity;
    ASSERT_EQ(aggregated->QueryInterface(IID_IUnknown, identity.putVoid()), S_OK);
    EXPECT_EQ(identity.get(), outerUnknown);
    EXPECT_EQ(aggregated->put_MasterVolume(17), S_OK);
    aggregated.reset();
    identity.reset();
    inner.reset();
}

// Members reached by DISPID: DVYKPlayer's table (volumes, channels, Audio 30), IVYKSpecifyAudio's Audio (1)
// and IVYKSystemInfo's SystemInfo (1), each through its own IDispatch.
TEST_F(WavePlayerTest, InvokeByDispid)
{
    ComPtr<IDispatch> main;
    ASSERT_EQ(player->QueryInterface(IID_DVYKPlayer, main.putVoid()), S_OK);
    EXPECT_EQ(platform::dispatchPutProperty(main.get(), DISPID_VYKVOLUME_MASTERVOLUME, Variant(LONG(200))),
              S_OK);
    LONG volume = 0;
    player->get_MasterVolume(&volume);
    EXPECT_EQ(volume, 200);
    const Variant channelArgs[] = {Variant(SHORT(2)), Variant(LONG(512))};
    EXPECT_EQ(platform::dispatchInvoke(main.get(), DISPID_VYKVOLUME_CHANNELVOLUME, DISPATCH_PROPERTYPUT,
                                       channelArgs),
              S_OK);
    player->get_ChannelVolume(2, &volume);
    EXPECT_EQ(volume, 512);
    Variant value;
    ASSERT_EQ(platform::dispatchGetProperty(main.get(), DISPID_VYKPLAYER_OUTPUTCHANNELS, &value), S_OK);
    EXPECT_EQ(value.vt(), VT_I2);
    EXPECT_EQ(value.iVal(), 2);
    ASSERT_EQ(platform::dispatchGetProperty(main.get(), DISPID_VYKPLAYER_PLAYSPEED, &value), S_OK);
    EXPECT_EQ(value.vt(), VT_R4);

    // A failing member reports its record through EXCEPINFO.
    EXCEPINFO excep;
    const Variant none[1];
    EXPECT_EQ(platform::dispatchInvoke(main.get(), DISPID_VYKPLAYER_PLAY, DISPATCH_METHOD,
                                       std::span<const Variant>(none, 0), nullptr, &excep),
              DISP_E_EXCEPTION);
    EXPECT_EQ(excep.scode, kNoAudio);
    EXPECT_EQ(excep.bstrDescription, QStringLiteral("No audio specified."));

    EXPECT_EQ(platform::dispatchPutProperty(main.get(), DISPID_DVYKPLAYER_AUDIO, Variant(audioDispatch())),
              S_OK);
    EXPECT_EQ(player->Play(), S_OK) << "the audio was taken";
    EXPECT_EQ(player->Pause(), S_OK);

    ComPtr<IVYKSpecifyAudio> specify;
    ASSERT_EQ(player->QueryInterface(IID_IVYKSpecifyAudio, specify.putVoid()), S_OK);
    ASSERT_EQ(platform::dispatchGetProperty(specify.get(), DISPID_VYKSPECIFYAUDIO_AUDIO, &value), S_OK);
    ASSERT_EQ(value.vt(), VT_DISPATCH);
    EXPECT_EQ(value.pdispVal(), audioDispatch());
    EXPECT_EQ(platform::dispatchPutProperty(specify.get(), DISPID_VYKSPECIFYAUDIO_AUDIO,
                                            Variant(static_cast<IDispatch*>(nullptr))),
              S_OK);
    EXPECT_EQ(player->Play(), kNoAudio) << "unloaded through IVYKSpecifyAudio";

    ComPtr<IVYKSystemInfo> info;
    ASSERT_EQ(player->QueryInterface(IID_IVYKSystemInfo, info.putVoid()), S_OK);
    ASSERT_EQ(platform::dispatchGetProperty(info.get(), DISPID_VYKSYSTEMINFO_SYSTEMINFO, &value), S_OK);
    EXPECT_EQ(value.vt(), VT_ARRAY | VT_BSTR);
}

// Destroying the player while it plays stops its threads; no event reaches the destroyed object.
TEST_F(WavePlayerTest, DestroyedWhilePlaying)
{
    audio->blocks = 400;
    ComPtr<CPlayerEventLog> log;
    ASSERT_EQ(CPlayerEventLog::create(log), S_OK);
    DWORD cookie = 0;
    ASSERT_EQ(player->m_events.Advise(static_cast<_DVYKPlayerEvents*>(log.get()), &cookie), S_OK);
    ASSERT_EQ(player->put_Audio(audioDispatch()), S_OK);
    ASSERT_EQ(player->Play(), S_OK);
    ASSERT_TRUE(log->waitFor(DISPID_PLAYEREVENTS_PLAYPOSITION));
    player.reset();
    ULONG refs = audio->AddRef();
    audio->Release();
    EXPECT_EQ(refs, 2u) << "the player let go of the audio";
}

} // namespace
