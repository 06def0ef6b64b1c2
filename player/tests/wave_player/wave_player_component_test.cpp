// The component library VykWavePlayer: self-registration into a temporary registry, creation by ProgID,
// playing a fake source to its end on the unpaced capture device, and unloading once the player is gone.
#include "interfaces/vyk_player.h"
#include "interfaces/vyk_services.h"
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/com_ptr.h"
#include "platform/com/connection_points.h"
#include "platform/media/wave_out.h"
#include "platform/media/wave_out_backend.h"
#include "platform/registry/registry_key.h"
#include "player/tests/wave_player/wave_player_test_support.h"
#include "testing/component_registry.h"
#include "testing/temp_registry.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace wave_player_test;

namespace {

// Whether a file is mapped into this process.
bool isMapped(const QString& path)
{
    // Each mapped file appears by path in the Linux maps listing. The canonical path is searched
    // so a symlinked build path still matches. If the listing cannot be opened, the result is
    // false.
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) return false;
    const QByteArray canonical = QFileInfo(path).canonicalFilePath().toUtf8();
    return maps.readAll().contains(canonical);
}

QString libraryPath()
{
    // Made canonical so it compares equal with both loadedComponentLibraries and the maps listing.
    return QFileInfo(QStringLiteral(VYK_WAVE_PLAYER_LIBRARY)).canonicalFilePath();
}
// The class key that DllRegisterServer writes and DllUnregisterServer removes.
const QString clsidKey = QStringLiteral("CLSID\\{D434E8F1-D6C6-11D2-A418-00104B116793}");

// Returns a marker instead of failing, so a mismatch shows which step was missing: the key, the
// value, or text. An empty name reads the key's default value.
QString classesValue(const QString& path, const QString& name = {})
{
    platform::RegistryKey key;
    if (key.open(HKEY_CLASSES_ROOT, path) != ERROR_SUCCESS) return QStringLiteral("<missing>");
    platform::RegistryValue value;
    if (key.queryValue(name, value) != ERROR_SUCCESS) return QStringLiteral("<no value>");
    return value.toString().value_or(QStringLiteral("<not text>"));
}

class WavePlayerComponentTest : public TempRegistryTest {
protected:
    void SetUp() override
    {
        // The apartment must exist before any activation. The library is registered into the
        // temporary registry for every test.
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        ASSERT_EQ(entry("DllRegisterServer"), S_OK);
    }
    void TearDown() override
    {
        platform::setWaveOutDeviceName("");
        // Idle component libraries are released before the apartment is torn down.
        CoFreeUnusedLibraries();
        CoUninitialize();
    }

    // Calls an entry point of the library, loaded for the call only.
    static HRESULT entry(const char* name) { return callLibraryEntry(libraryPath(), name); }
};

TEST_F(WavePlayerComponentTest, RegistersAndWithdraws)
{
    EXPECT_EQ(classesValue(QStringLiteral("VYK.WavePlayer")), QStringLiteral("VYK Wave Player"));
    // CurVer points the version-independent ProgID at the versioned one.
    EXPECT_EQ(classesValue(QStringLiteral("VYK.WavePlayer\\CurVer")), QStringLiteral("VYK.WavePlayer.1"));
    EXPECT_EQ(classesValue(QStringLiteral("VYK.WavePlayer.1")), QStringLiteral("VYK Wave Player"));
    EXPECT_EQ(classesValue(clsidKey + "\\InprocServer32", QStringLiteral("ThreadingModel")),
              QStringLiteral("Free"));
    EXPECT_NE(classesValue(clsidKey + "\\Programmable"), QStringLiteral("<missing>"));

    // Unregistering removes the class key, and the ProgID no longer resolves.
    ASSERT_EQ(entry("DllUnregisterServer"), S_OK);
    EXPECT_EQ(classesValue(clsidKey), QStringLiteral("<missing>"));
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(QStringLiteral("VYK.WavePlayer"), &clsid), CO_E_CLASSSTRING);
}

// Created by ProgID, the player plays the whole range, reports it and pauses at its end; once released, the
// library can be unloaded.
TEST_F(WavePlayerComponentTest, PlaysAFakeSourceToTheEndByProgId)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString capture = dir.filePath(QStringLiteral("capture.wav"));
    // The device is chosen before the player is created, so it plays onto this capture.
    platform::setWaveOutDeviceName("file-fast:" + capture.toStdString());

    ComPtr<IVYKPlayer> player;
    ASSERT_EQ(platform::createInstance(QStringLiteral("VYK.WavePlayer"), player), S_OK);
    ComPtr<FakeRecordedBlockAudio> audio;
    ASSERT_EQ(createFakeAudio(audio), S_OK);
    ComPtr<CPlayerEventLog> log;
    ASSERT_EQ(CPlayerEventLog::create(log), S_OK);
    ComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(player->QueryInterface(IConnectionPointContainer::iid, container.putVoid()), S_OK);
    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(DIID__DVYKPlayerEvents, point.put()), S_OK);
    DWORD cookie = 0;
    // Registers the log as the player's event sink through its connection point.
    ASSERT_EQ(point->Advise(static_cast<_DVYKPlayerEvents*>(log.get()), &cookie), S_OK);

    // The version is the library's own record.
    ComPtr<IVYKSystemInfo> info;
    ASSERT_EQ(player->QueryInterface(IID_IVYKSystemInfo, info.putVoid()), S_OK);
    Variant lines;
    ASSERT_EQ(info->get_SystemInfo(&lines), S_OK);
    ASSERT_EQ(lines.vt(), VT_ARRAY | VT_BSTR);
    ASSERT_EQ(lines.parray()->count(), 1u);
    EXPECT_EQ(lines.parray()->data<QString>()[0], QStringLiteral("Player Version\t2.0.0.0"));
    // Released at once, since any remaining reference would keep the library loaded at the end.
    info.reset();

    ComPtr<DVYKPlayer> dual;
    ASSERT_EQ(player->QueryInterface(IID_DVYKPlayer, dual.putVoid()), S_OK);
    ASSERT_EQ(dual->put_Audio(static_cast<IVYKError*>(audio.get())), S_OK);
    ASSERT_EQ(player->Play(), S_OK);
    // The player pauses by itself at the end of the range, so PlayPaused marks that play is
    // finished.
    ASSERT_TRUE(log->waitFor(DISPID_PLAYEREVENTS_PLAYPAUSED));

    const std::vector<PlayerEvent> events = log->events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().dispid, DISPID_PLAYEREVENTS_PLAYSTARTED);
    EXPECT_EQ(events.back().dispid, DISPID_PLAYEREVENTS_PLAYPAUSED);
    std::vector<LONG> positions;
    for (const PlayerEvent& e : events)
        if (e.dispid == DISPID_PLAYEREVENTS_PLAYPOSITION) positions.push_back(e.args.at(0).lVal());
    // Positions are cumulative block ends: block i reports i * blockMs. A skipped or repeated
    // block therefore breaks the sequence.
    const LONG blockMs = LONG(audio->frames * 1000 / audio->rate);
    std::vector<LONG> expected;
    for (int i = 1; i <= audio->blocks; ++i)
        expected.push_back(i * blockMs);
    EXPECT_EQ(positions, expected) << "every block heard once, in order";
    SHORT state = -1;
    EXPECT_EQ(player->get_PlayState(&state), S_OK);
    EXPECT_EQ(state, Paused);

    // Every reference to the player's objects is dropped before unloading; otherwise the library
    // would stay in use.
    EXPECT_EQ(point->Unadvise(cookie), S_OK);
    point.reset();
    container.reset();
    dual.reset();
    player.reset();
    // The capture holds every frame played (the header aside).
    EXPECT_GE(QFile(capture).size(), qint64(audio->blocks) * audio->frames * 4);

    ASSERT_TRUE(platform::loadedComponentLibraries().contains(libraryPath()));
    // The first call marks the idle library, the second (no grace period) unloads it.
    CoFreeUnusedLibrariesEx(0, 0);
    CoFreeUnusedLibrariesEx(0, 0);
    EXPECT_FALSE(platform::loadedComponentLibraries().contains(libraryPath()))
        << "the library was unloaded once its last object was gone";
    EXPECT_FALSE(isMapped(libraryPath())) << "the unloaded library left the process";
}

} // namespace
