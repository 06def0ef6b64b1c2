// The wave player object's settings, system information and interfaces: the vtable order, the interface map,
// aggregation and the members reached by DISPID.
#include "interfaces/vyk_bag.h"
#include "platform/com/connection_points.h"
#include "platform/com/error_info.h"
#include "player/tests/wave_player/wave_player_fixture.h"

#include <cstring>
#include <map>

using namespace wave_player_test;

namespace {

// The lines of a SystemInfo array.
QStringList systemInfoLines(IVYKSystemInfo* info)
{
    Variant value;
    // Any failure, or a value that is not an array of BSTRs, gives an empty list, so a caller that
    // asserts a line count fails there instead of reading a value of the wrong type.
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
    // Under the Itanium ABI a pointer to a member function is two words: the first holds 1 plus
    // the byte offset of the function's entry in the vtable, and the second holds the
    // this-adjustment. For slot 7 on a 64-bit build the first word is 57, and (57 - 1) / 8 gives
    // 7.
    std::ptrdiff_t raw[2];
    // Compilation stops where the member pointer is not two words wide, instead of copying a size
    // that does not match.
    static_assert(sizeof(M) == sizeof(raw));
    std::memcpy(raw, &member, sizeof(raw));
    return (raw[0] - 1) / std::ptrdiff_t(sizeof(void*));
}

// Callers through the vtable count on the order: after IDispatch's seven, the volumes, the player, Audio.
TEST(PlayerInterfaces, VtableOrder)
{
    // Slots 0 to 6 hold IUnknown's three members and IDispatch's four, so the volume members start
    // at 7 and the player's at 11. DVYKPlayer adds put_Audio and then get_Audio after Seek, which
    // is at 27.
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

    // A name missing from values gives E_INVALIDARG, the answer of a bag that lacks that setting.
    // The "missing values" row of LoadTakesValidSettingsOnly depends on this.
    HRESULT Read(const QString& name, Variant* value, IErrorLog*) override
    {
        const auto found = values.find(name);
        if (found == values.end()) return E_INVALIDARG;
        *value = found->second;
        return S_OK;
    }
    HRESULT Write(const QString& name, Variant* value) override
    {
        // Each write is kept with the sub-section that is current at that moment. A value the
        // player writes after setting the sub-section to WavePlayer therefore appears as
        // WavePlayer/Volume.
        written.emplace_back(subSection + "/" + name, *value);
        return S_OK;
    }
    // The section is always empty and put_Section discards its value; only the sub-section is
    // kept.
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
    // The value is stored so the tests can check, after Save and after Load, that the player set
    // the sub-section back.
    HRESULT put_SubSection(const QString& v) override
    {
        subSection = v;
        return S_OK;
    }
    // The player reads these flags to pick which settings it writes; the tests set
    // VYK_SYSTEM_SETTINGS and VYK_USER_SETTINGS here.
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
    // These are the answers Read gives, keyed by setting name without the sub-section.
    std::map<QString, Variant> values;
    // Every Write, in call order, paired with its sub-section-prefixed name.
    std::vector<std::pair<QString, Variant>> written;
};

TEST_F(WavePlayerTest, SavesTheUsersOutputChannelsVolumeAndSpeedOnly)
{
    ASSERT_EQ(player->put_MasterVolume(99), S_OK);
    ASSERT_EQ(player->put_PlaySpeed(1.3f), S_OK);
    ComPtr<CSettingsBag> bag;
    ASSERT_EQ(CSettingsBag::create(bag), S_OK);
    bag->flags = VYK_SYSTEM_SETTINGS;
    // With only the system flag nothing is written and the sub-section stays as it was, because
    // the three values are user settings.
    EXPECT_EQ(player->Save(bag.get(), FALSE, TRUE), S_OK);
    EXPECT_TRUE(bag->written.empty());
    EXPECT_EQ(bag->subSection, QString());

    // With the user flag as well, the three values are written in this order. The speed is stored
    // as a whole number of hundredths, so 1.3 becomes 130. The output channels keep their default
    // of 2, written as a VT_I2.
    bag->flags = VYK_SYSTEM_SETTINGS | VYK_USER_SETTINGS;
    EXPECT_EQ(player->Save(bag.get(), FALSE, TRUE), S_OK);
    ASSERT_EQ(bag->written.size(), 3u);
    EXPECT_EQ(bag->written[0].first, QStringLiteral("WavePlayer/OutputChannels"));
    EXPECT_EQ(bag->written[0].second.vt(), VT_I2);
    EXPECT_EQ(bag->written[0].second.iVal(), 2);
    EXPECT_EQ(bag->written[1].first, QStringLiteral("WavePlayer/Volume"));
    EXPECT_EQ(bag->written[1].second.vt(), VT_I4);
    EXPECT_EQ(bag->written[1].second.lVal(), 99);
    EXPECT_EQ(bag->written[2].first, QStringLiteral("WavePlayer/PlaySpeed"));
    EXPECT_EQ(bag->written[2].second.vt(), VT_I4);
    EXPECT_EQ(bag->written[2].second.lVal(), 130);
    EXPECT_EQ(bag->subSection, QString()) << "the sub-section is set back";
}

TEST_F(WavePlayerTest, LoadTakesValidSettingsOnly)
{
    // Audio is loaded first because SystemInfo has its four lines, the delay line among them, only
    // while the player has audio.
    ASSERT_EQ(player->put_Audio(audioDispatch()), S_OK);
    ComPtr<CSettingsBag> bag;
    ASSERT_EQ(CSettingsBag::create(bag), S_OK);
    struct Row {
        const char* what;
        std::map<QString, Variant> values;
        LONG volume;
        SHORT outputs;
        QString delayLine;
        // The refused-values row relies on this default: a PlaySpeed of 0 is refused, so the speed
        // stays 1.0.
        float speed = 1.0f;
    };
    // The rows run in order on one player, so each row expects what the rows before it left. The
    // refused values keep the defaults: volume 128, two outputs and 5 ms. The accepted ones give
    // 40, one output, 249 ms and 70 hundredths, that is 0.7. An empty bag changes nothing, and a
    // delay of 0 is taken while the rest stays.
    const Row rows[] = {
        {"refused values",
         {{"PlayLoopDelay", Variant(LONG(250))},
          {"Volume", Variant(LONG(256))},
          {"OutputChannels", Variant(LONG(3))},
          {"PlaySpeed", Variant(LONG(0))}},
         128,
         2,
         "Play Loop Delay\t5 ms"},
        {"accepted values",
         {{"PlayLoopDelay", Variant(LONG(249))},
          {"Volume", Variant(LONG(40))},
          {"OutputChannels", Variant(LONG(1))},
          {"ChannelAlgorithm", Variant(LONG(3))},
          {"PlaySpeed", Variant(LONG(70))}},
         40,
         1,
         "Play Loop Delay\t249 ms",
         0.7f},
        {"missing values keep the settings", {}, 40, 1, "Play Loop Delay\t249 ms", 0.7f},
        {"delay 0", {{"PlayLoopDelay", Variant(LONG(0))}}, 40, 1, "Play Loop Delay\t0 ms", 0.7f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The values are replaced for each row, so any setting a row lacks is answered by Read
        // with E_INVALIDARG.
        bag->values = row.values;
        EXPECT_EQ(player->Load(bag.get(), nullptr), S_OK);
        LONG volume = 0;
        SHORT outputs = 0;
        player->get_MasterVolume(&volume);
        player->get_OutputChannels(&outputs);
        EXPECT_EQ(volume, row.volume);
        EXPECT_EQ(outputs, row.outputs);
        float speed = 0;
        player->get_PlaySpeed(&speed);
        EXPECT_FLOAT_EQ(speed, row.speed);
        const QStringList lines = systemInfoLines(player.get());
        ASSERT_EQ(lines.size(), 4);
        EXPECT_EQ(lines[3], row.delayLine);
        // Load also puts the sub-section back to empty.
        EXPECT_EQ(bag->subSection, QString());
    }
}

TEST_F(WavePlayerTest, SystemInfoLines)
{
    // Without audio only the version line is present.
    QStringList lines = systemInfoLines(player.get());
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Player Version\t"))) << lines[0].toStdString();

    ASSERT_EQ(player->put_Audio(audioDispatch()), S_OK);
    ASSERT_EQ(player->put_PlaySpeed(1.5f), S_OK);
    lines = systemInfoLines(player.get());
    ASSERT_EQ(lines.size(), 4);
    // Stereo follows from the default of two output channels, and the delay line shows the default
    // of 5 ms.
    EXPECT_EQ(lines[1], QStringLiteral("Playback Setting\tStereo"));
    EXPECT_EQ(lines[2], QStringLiteral("Speed Setting\t1.5"));
    EXPECT_EQ(lines[3], QStringLiteral("Play Loop Delay\t5 ms"));
    ASSERT_EQ(player->put_OutputChannels(1), S_OK);
    // value(1) gives an empty string instead of failing when the list is shorter.
    EXPECT_EQ(systemInfoLines(player.get()).value(1), QStringLiteral("Playback Setting\tMono"));
    EXPECT_EQ(player->get_SystemInfo(nullptr), E_POINTER);
}

// The interface map: every interface has the object's identity; error info is supported on IVYKPlayer only.
TEST_F(WavePlayerTest, InterfacesAndErrorInfoSupport)
{
    // Each interface below must answer IID_IUnknown with this same pointer, which is COM's
    // identity rule.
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
    // Only IVYKPlayer answers S_OK; the dispatch and volume interfaces answer S_FALSE.
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IVYKPlayer), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_DVYKPlayer), S_FALSE);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IVYKVolume), S_FALSE);
    CLSID clsid{};
    EXPECT_EQ(player->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, makeGuid("D434E8F1-D6C6-11D2-A418-00104B116793"));
    QString helpFile;
    ULONG context = 0;
    // Records a description and a help context under kNoAudio, and ErrorHelp then finds the record
    // by that code.
    player->Error(kNoAudio, QStringLiteral("No audio specified."), 0x20005);
    EXPECT_EQ(player->ErrorHelp(kNoAudio, &helpFile, &context), S_OK);
    EXPECT_EQ(helpFile, QStringLiteral("Playback.hlp")) << "the help file of records with a help context";
}

// The player can be aggregated: its interfaces then answer for the outer object.
TEST_F(WavePlayerTest, Aggregates)
{
    ComPtr<CPlayerEventLog> outer;
    ASSERT_EQ(CPlayerEventLog::create(outer), S_OK);
    // The log object serves as the outer object, with its IUnknown taken through its event
    // interface.
    IUnknown* outerUnknown = static_cast<_DVYKPlayerEvents*>(outer.get());
    ComPtr<IUnknown> inner;
    // Under COM's aggregation rule, a caller that passes an outer object may ask only for
    // IID_IUnknown. It gets back the inner object's own non-delegating IUnknown.
    ASSERT_EQ(CWavePlayer::createInstance(outerUnknown, IID_IUnknown, inner.putVoid()), S_OK);
    ComPtr<IVYKPlayer> aggregated;
    ASSERT_EQ(inner->QueryInterface(IID_IVYKPlayer, aggregated.putVoid()), S_OK);
    ComPtr<IUnknown> identity;
    // QueryInterface on an aggregated interface delegates to the outer object, so asking for
    // IUnknown yields the outer pointer.
    ASSERT_EQ(aggregated->QueryInterface(IID_IUnknown, identity.putVoid()), S_OK);
    EXPECT_EQ(identity.get(), outerUnknown);
    EXPECT_EQ(aggregated->put_MasterVolume(17), S_OK);
    // Interfaces taken from the inner object count their references on the outer one, so they are
    // released before the inner IUnknown. outer is declared first, so it is destroyed last.
    aggregated.reset();
    identity.reset();
    inner.reset();
}

// Members reached by DISPID: DVYKPlayer's table (volumes, channels, Audio 30), IVYKSpecifyAudio's Audio (1)
// and IVYKSystemInfo's SystemInfo (1), each through its own IDispatch.
TEST_F(WavePlayerTest, InvokeByDispid)
{
    ComPtr<IDispatch> main;
    // DVYKPlayer's IDispatch reaches the volume members by their DISPIDs as well as the player's
    // own members.
    ASSERT_EQ(player->QueryInterface(IID_DVYKPlayer, main.putVoid()), S_OK);
    EXPECT_EQ(platform::dispatchPutProperty(main.get(), DISPID_VYKVOLUME_MASTERVOLUME, Variant(LONG(200))),
              S_OK);
    LONG volume = 0;
    player->get_MasterVolume(&volume);
    EXPECT_EQ(volume, 200);
    // ChannelVolume put takes the channel and then the value, so channel 2 gets 512.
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
    // The array has one element because C++ allows no empty array. The span passes zero of its
    // elements, so Play is invoked with no arguments.
    const Variant none[1];
    // Without audio Play fails, so Invoke returns DISP_E_EXCEPTION and fills the EXCEPINFO with
    // the failure's code and description.
    EXPECT_EQ(platform::dispatchInvoke(main.get(), DISPID_VYKPLAYER_PLAY, DISPATCH_METHOD,
                                       std::span<const Variant>(none, 0), nullptr, &excep),
              DISP_E_EXCEPTION);
    EXPECT_EQ(excep.scode, kNoAudio);
    EXPECT_EQ(excep.bstrDescription, QStringLiteral("No audio specified."));

    // Putting Audio by DISPID loads the source as put_Audio does, so Play then succeeds.
    EXPECT_EQ(platform::dispatchPutProperty(main.get(), DISPID_DVYKPLAYER_AUDIO, Variant(audioDispatch())),
              S_OK);
    EXPECT_EQ(player->Play(), S_OK) << "the audio was taken";
    EXPECT_EQ(player->Pause(), S_OK);

    ComPtr<IVYKSpecifyAudio> specify;
    ASSERT_EQ(player->QueryInterface(IID_IVYKSpecifyAudio, specify.putVoid()), S_OK);
    // IVYKSpecifyAudio has its own IDispatch, on which Audio is DISPID 1; getting it returns the
    // same IDispatch that was put.
    ASSERT_EQ(platform::dispatchGetProperty(specify.get(), DISPID_VYKSPECIFYAUDIO_AUDIO, &value), S_OK);
    ASSERT_EQ(value.vt(), VT_DISPATCH);
    EXPECT_EQ(value.pdispVal(), audioDispatch());
    // Putting a null IDispatch through this interface unloads the audio.
    EXPECT_EQ(platform::dispatchPutProperty(specify.get(), DISPID_VYKSPECIFYAUDIO_AUDIO,
                                            Variant(static_cast<IDispatch*>(nullptr))),
              S_OK);
    EXPECT_EQ(player->Play(), kNoAudio) << "unloaded through IVYKSpecifyAudio";

    ComPtr<IVYKSystemInfo> info;
    ASSERT_EQ(player->QueryInterface(IID_IVYKSystemInfo, info.putVoid()), S_OK);
    ASSERT_EQ(platform::dispatchGetProperty(info.get(), DISPID_VYKSYSTEMINFO_SYSTEMINFO, &value), S_OK);
    EXPECT_EQ(value.vt(), VT_ARRAY | VT_BSTR);
}

} // namespace
