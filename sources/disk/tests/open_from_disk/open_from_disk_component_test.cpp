// The component library VykOpenFromDisk: self-registration into the category "VYK Audio Source", creation
// by ProgID from the registered library, decoded reading of a store folder through the created object, and a
// growing recording followed through the registered directory monitor.
#include "interfaces/vyk_audio.h"
#include "interfaces/vyk_bag.h"
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/categories.h"
#include "platform/com/com_ptr.h"
#include "platform/com/connection_points.h"
#include "platform/com/persistence.h"
#include "platform/com/task_memory.h"
#include "platform/registry/registry_key.h"
#include "shared/convert/vyk_audio_data.h"
#include "shared/time/vyk_date_time.h"
#include "sources/disk/tests/open_from_disk/audio_event_log.h"
#include "testing/component_registry.h"
#include "testing/storegen/store_writer.h"
#include "testing/temp_registry.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace store_fixture;

namespace {

// The three library paths come from build-time macros. The monitor and property-bag libraries are
// registered only by the tests that call registerMonitor or registerPropBags.
const QString libraryPath = QStringLiteral(VYK_OPEN_FROM_DISK_LIBRARY);
const QString monitorLibraryPath = QStringLiteral(VYK_MONITOR_LIBRARY);
const QString propBagsLibraryPath = QStringLiteral(VYK_PROP_BAGS_LIBRARY);
// The class key under HKEY_CLASSES_ROOT that VYK.OpenFromDisk resolves to. categoryId is the key
// of the "VYK Audio Source" category that the registration test looks for.
const QString clsidKey = QStringLiteral("CLSID\\{A69E70E0-8501-11D3-A454-00104B116793}");
const QString categoryId = QStringLiteral("{3080A1A0-82C3-11D3-A454-00104B116793}");

// Reads as false whenever the key cannot be opened, whatever the reason, so a missing key and a
// failed open look the same.
bool classesKeyExists(const QString& path)
{
    platform::RegistryKey key;
    return key.open(HKEY_CLASSES_ROOT, path) == ERROR_SUCCESS;
}

// Every test starts in a multithreaded apartment with the disk library loaded and registered in
// the TempRegistryTest registry, so creation by ProgID or CLSID finds it.
class OpenFromDiskComponentTest : public TempRegistryTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        ASSERT_TRUE(m_library.load(libraryPath));
        // Registration runs before every test. The registration test checks the result itself and
        // then unregisters.
        ASSERT_EQ(entry("DllRegisterServer"), S_OK);
    }
    void TearDown() override
    {
        // COM is first asked to free the libraries it no longer needs. The libraries are then
        // unloaded while the apartment still exists, and CoUninitialize comes last.
        CoFreeUnusedLibraries();
        m_library.unload();
        // All three libraries are unloaded in every test, whether or not the test loaded the
        // monitor or bag library.
        m_monitorLibrary.unload();
        m_propBagsLibrary.unload();
        CoUninitialize();
    }

    // Calls an exported entry point of the disk library by name, such as DllRegisterServer or
    // DllUnregisterServer, and returns its HRESULT.
    HRESULT entry(const char* name) { return m_library.call(name); }

    void registerMonitor() { registerLibrary(monitorLibraryPath, m_monitorLibrary); }
    void registerPropBags() { registerLibrary(propBagsLibraryPath, m_propBagsLibrary); }

private:
    // Because this helper returns void, a failed ASSERT here leaves only the helper. The calling
    // test goes on and fails at its later steps instead.
    static void registerLibrary(const QString& path, LoadedComponentLibrary& library)
    {
        ASSERT_TRUE(library.load(path));
        ASSERT_EQ(library.call("DllRegisterServer"), S_OK);
    }

    LoadedComponentLibrary m_library;
    LoadedComponentLibrary m_monitorLibrary;
    LoadedComponentLibrary m_propBagsLibrary;
};

// Reads from the position to the end of the range as decoded PCM; the last result in *last.
QByteArray readToEnd(IVYKProvideAudio* provider, HRESULT* last)
{
    // The requested output is a zeroed WAVEFORMATEX with only the PCM tag set, and the object must
    // accept it.
    WAVEFORMATEX pcm{};
    pcm.wFormatTag = VYK_OUTPUT_PCM;
    EXPECT_EQ(provider->SetOutputFormat(&pcm), S_OK);
    QByteArray read;
    HRESULT hr = S_OK;
    // The 1000-read cap ends the loop even if the provider never fails. Otherwise the first
    // failing ReadAudio ends it, and that code is the one reported through *last.
    for (int i = 0; i < 1000 && SUCCEEDED(hr); ++i) {
        VYKAUDIODATA data;
        WAVEFORMATEX* blockFormat = nullptr;
        LONG position = 0;
        hr = provider->ReadAudio(&data, &blockFormat, &position);
        if (FAILED(hr)) break;
        // Decoded buffers hold one stream each; two channels of PCM come as one stream.
        for (DWORD b = 0; b < data.dwCount; ++b)
            read.append(reinterpret_cast<const char*>(data.pBuffers[b].pBuffer),
                        int(data.pBuffers[b].dwSize));
        // Each block's buffers and block format are released on every pass, so only the bytes
        // copied into read outlive the loop.
        FreeAudioData(data);
        CoTaskMemFree(blockFormat);
    }
    *last = hr;
    return read;
}

TEST_F(OpenFromDiskComponentTest, RegistersAsAnAudioSourceAndWithdraws)
{
    // Registration must create both the class's Implemented Categories entry and the category's
    // own key.
    EXPECT_TRUE(classesKeyExists(clsidKey + "\\Implemented Categories\\" + categoryId));
    EXPECT_TRUE(classesKeyExists("Component Categories\\" + categoryId));
    // The audio manager makes it only for "file://" paths.
    platform::RegistryKey classKey;
    ASSERT_EQ(classKey.open(HKEY_CLASSES_ROOT, clsidKey), ERROR_SUCCESS);
    // The scheme value must read exactly "file".
    EXPECT_EQ(classKey.stringValue(QString::fromLatin1(kAudioSourcePathSchemes)), QStringLiteral("file"));
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(QStringLiteral("VYK.OpenFromDisk"), &clsid), S_OK);
    EXPECT_EQ(clsid, makeGuid("A69E70E0-8501-11D3-A454-00104B116793"));

    // Unregistering removes both the class key and the ProgID mapping, so CLSIDFromProgID then
    // answers CO_E_CLASSSTRING.
    ASSERT_EQ(entry("DllUnregisterServer"), S_OK);
    EXPECT_FALSE(classesKeyExists(clsidKey));
    EXPECT_EQ(CLSIDFromProgID(QStringLiteral("VYK.OpenFromDisk"), &clsid), CO_E_CLASSSTRING);
}

// A store folder opened by ProgID reads to the end of its range as decoded PCM equal to the source audio.
TEST_F(OpenFromDiskComponentTest, ReadsAGeneratedStoreFolderByProgId)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Two files of one location and format, starting two seconds apart. They are read back as one
    // audio.
    const StoreFormat format = StoreFormat::pcm(2, 8000, 16);
    const StoreFile files[] = {
        {QStringLiteral("Court 2"), fileTime(2026, 12, 13, 9, 0, 0), format, 2000},
        {QStringLiteral("Court 2"), fileTime(2026, 12, 13, 9, 0, 2), format, 1500},
    };
    for (const StoreFile& f : files)
        ASSERT_FALSE(writeStoreFile(dir.path(), f).isEmpty());

    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(QStringLiteral("VYK.OpenFromDisk"), &clsid), S_OK);
    ComPtr<IVYKAudioInfo> audio;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IVYKAudioInfo, audio.putVoid()), S_OK);
    // The path, location and date together make up the audio description. The date is the start of
    // the first file.
    ASSERT_EQ(audio->put_Path(QStringLiteral("file://") + dir.path()), S_OK);
    ASSERT_EQ(audio->put_Location(QStringLiteral("Court 2")), S_OK);
    ASSERT_EQ(audio->put_Date(CVykDateTime(fileTime(2026, 12, 13, 9, 0, 0)).GetDate()), S_OK);

    ComPtr<IVYKProvideAudio> provider;
    ASSERT_EQ(audio->QueryInterface(IID_IVYKProvideAudio, provider.putVoid()), S_OK);
    // Seeking to 0 makes readToEnd cover the whole range from its start.
    ASSERT_EQ(provider->Seek(0), S_OK);
    HRESULT hr = S_OK;
    const QByteArray read = readToEnd(provider.get(), &hr);
    // The loop must end on this code rather than on an earlier failure. Only the low 16 bits are
    // compared.
    EXPECT_EQ(hr & 0xFFFF, 24597);
    // The decoded PCM must equal the generator's bytes for the first file followed by those of the
    // second, with nothing lost or added at the join.
    const QByteArray source = audioData(format, 2000) + audioData(format, 1500);
    EXPECT_TRUE(read == source) << read.size() << " bytes read, " << source.size() << " expected";
    // The interfaces are released inside the test, so the objects are gone before TearDown frees
    // and unloads the library.
    provider.reset();
    audio.reset();
}

// Monitoring asked for before the audio opens starts with the opening; each tick of the monitor picks up
// the growth of the last file and fires it; switching monitoring off while open stops the monitor.
TEST_F(OpenFromDiskComponentTest, FollowsAGrowingRecordingThroughTheMonitor)
{
    // The monitor is registered here because, without one, switching monitoring on for an open
    // audio fails.
    registerMonitor();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const StoreFile growing{QStringLiteral("Court 2"), fileTime(2026, 12, 13, 9, 0, 0),
                            StoreFormat::pcm(1, 8000, 16), 1000};
    // The path of the written file is kept so that growth can be appended to it later.
    const QString path = writeStoreFile(dir.path(), growing);
    ASSERT_FALSE(path.isEmpty());

    ComPtr<IVYKAudioInfo> audio;
    ASSERT_EQ(platform::createInstance(QStringLiteral("VYK.OpenFromDisk"), audio), S_OK);
    ComPtr<open_from_disk_testing::CEventLog> log;
    // The sink is connected before OpenAudio, so the events that monitoring fires are recorded
    // from its start.
    ASSERT_EQ(open_from_disk_testing::CEventLog::create(log), S_OK);
    ComPtr<IConnectionPointContainer> container;
    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(audio->QueryInterface(uuidof<IConnectionPointContainer>(), container.putVoid()), S_OK);
    ASSERT_EQ(container->FindConnectionPoint(DIID__DVYKAudioEvents, point.put()), S_OK);
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(static_cast<_DVYKAudioEvents*>(log.get()), &cookie), S_OK);

    ASSERT_EQ(audio->put_Path(QStringLiteral("file://") + dir.path()), S_OK);
    ASSERT_EQ(audio->put_Location(QStringLiteral("Court 2")), S_OK);
    ASSERT_EQ(audio->put_Date(CVykDateTime(growing.start).GetDate()), S_OK);
    // Before OpenAudio the call returns E_FAIL, yet the flag then reads 1. The request is kept,
    // and monitoring starts with the opening.
    EXPECT_EQ(audio->put_Monitoring(1), E_FAIL); // not open yet
    SHORT monitoring = 0;
    ASSERT_EQ(audio->get_Monitoring(&monitoring), S_OK);
    EXPECT_EQ(monitoring, 1);
    ASSERT_EQ(audio->OpenAudio(), S_OK);

    // The file holds 1000 and 2000 more are appended. Both LengthChanged (its length) and
    // DataAvailable (its end) must then report 1000 + 2000 = 3000.
    ASSERT_TRUE(appendToFile(path, audioData(growing.format, 2000)));
    // waitUntil checks every event logged so far each time the log changes, so an event that
    // arrived before the call still counts. Each wait gives up after kWatchdog.
    EXPECT_TRUE(
        log->waitUntil(DISPID_AUDIOEVENTS_LENGTHCHANGED, [](const QString& v) { return v == "3000"; }));
    EXPECT_TRUE(
        log->waitUntil(DISPID_AUDIOEVENTS_DATAAVAILABLE, [](const QString& v) { return v == "3000"; }));
    // Once the events have arrived, the object's own length must agree with them.
    LONG length = 0;
    ASSERT_EQ(audio->get_AudioLength(&length), S_OK);
    EXPECT_EQ(length, 3000);

    // Monitoring is switched off while the audio is still open and must be accepted. The sink is
    // disconnected only after closing.
    EXPECT_EQ(audio->put_Monitoring(0), S_OK);
    ASSERT_EQ(audio->CloseAudio(), S_OK);
    ASSERT_EQ(point->Unadvise(cookie), S_OK);
}

// The audio manager's way: the class is found among the members of "VYK Audio Source", and a generated
// store folder opened through it reads to its end as the source audio.
TEST_F(OpenFromDiskComponentTest, FoundThroughTheAudioSourceCategory)
{
    // Exactly one class may be a member of the category, so any other registered member fails the
    // test.
    const std::vector<GUID> found = classesOfCategory(CATID_VykAudioSource);
    ASSERT_EQ(found, std::vector<GUID>{makeGuid("A69E70E0-8501-11D3-A454-00104B116793")});

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // An IMA ADPCM store file, so reading also goes through decoding from a compressed format.
    const StoreFile file{QStringLiteral("Court 4"), fileTime(2026, 12, 13, 14, 0, 0),
                         StoreFormat::imaAdpcm(1, 8000), 2000};
    ASSERT_FALSE(writeStoreFile(dir.path(), file).isEmpty());
    ComPtr<IVYKAudio> audio;
    ASSERT_EQ(CoCreateInstance(found[0], nullptr, CLSCTX_ALL, IID_IVYKAudio, audio.putVoid()), S_OK);
    ASSERT_EQ(audio->put_Path(QStringLiteral("file://") + dir.path()), S_OK);
    // The file was written for "Court 4" but is asked for in capitals, so the location match has
    // to ignore letter case.
    ASSERT_EQ(audio->put_Location(QStringLiteral("COURT 4")), S_OK);
    ASSERT_EQ(audio->put_Date(CVykDateTime(file.start).GetDate()), S_OK);
    ComPtr<IVYKProvideAudio> provider;
    ASSERT_EQ(audio->QueryInterface(IID_IVYKProvideAudio, provider.putVoid()), S_OK);
    ASSERT_EQ(provider->Seek(0), S_OK);
    HRESULT last = S_OK;
    const QByteArray read = readToEnd(provider.get(), &last);
    // The same end code as in the PCM store read.
    EXPECT_EQ(last & 0xFFFF, 24597);
    // IMA ADPCM decodes to 16-bit samples: four times the stored bytes, less the block headers.
    EXPECT_GT(read.size(), audioData(file.format, 2000).size() * 3);
    provider.reset();
    audio.reset();
}

// Monitoring switched on while the audio is open starts the monitor at once; the growth arrives.
TEST_F(OpenFromDiskComponentTest, MonitoringSwitchedOnWhileOpen)
{
    registerMonitor();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    StoreFile growing{QStringLiteral("Court 2"), fileTime(2026, 12, 13, 9, 0, 0),
                      StoreFormat::pcm(1, 8000, 16), 1000};
    // The file is left marked unclosed, and monitoring is switched on only after OpenAudio.
    growing.unclosed = true;
    const QString path = writeStoreFile(dir.path(), growing);
    ASSERT_FALSE(path.isEmpty());
    ComPtr<IVYKAudioInfo> audio;
    ASSERT_EQ(platform::createInstance(QStringLiteral("VYK.OpenFromDisk"), audio), S_OK);
    ASSERT_EQ(audio->put_Path(QStringLiteral("file://") + dir.path()), S_OK);
    ASSERT_EQ(audio->put_Location(QStringLiteral("Court 2")), S_OK);
    ASSERT_EQ(audio->put_Date(CVykDateTime(growing.start).GetDate()), S_OK);
    ASSERT_EQ(audio->OpenAudio(), S_OK);
    ComPtr<open_from_disk_testing::CEventLog> log;
    ASSERT_EQ(open_from_disk_testing::CEventLog::create(log), S_OK);
    ComPtr<IConnectionPointContainer> container;
    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(audio->QueryInterface(uuidof<IConnectionPointContainer>(), container.putVoid()), S_OK);
    ASSERT_EQ(container->FindConnectionPoint(DIID__DVYKAudioEvents, point.put()), S_OK);
    DWORD cookie = 0;
    // The sink connects after opening, so the only events waited for are those that follow
    // monitoring.
    ASSERT_EQ(point->Advise(static_cast<_DVYKAudioEvents*>(log.get()), &cookie), S_OK);

    EXPECT_EQ(audio->put_Monitoring(1), S_OK);
    EXPECT_EQ(audio->put_Monitoring(1), S_OK); // already on
    SHORT monitoring = 0;
    ASSERT_EQ(audio->get_Monitoring(&monitoring), S_OK);
    EXPECT_EQ(monitoring, 1);
    // 1000 written plus 1500 appended, so LengthChanged must report 2500.
    ASSERT_TRUE(appendToFile(path, audioData(growing.format, 1500)));
    EXPECT_TRUE(
        log->waitUntil(DISPID_AUDIOEVENTS_LENGTHCHANGED, [](const QString& v) { return v == "2500"; }));
    // Switching off while open is accepted, and the flag then reads 0.
    EXPECT_EQ(audio->put_Monitoring(0), S_OK);
    ASSERT_EQ(audio->get_Monitoring(&monitoring), S_OK);
    EXPECT_EQ(monitoring, 0);
    ASSERT_EQ(point->Unadvise(cookie), S_OK);
}

// The audio description saved through "VYK.FileBag" into a shortcut file loads into a new object; a bag
// whose flags lack the shortcut flag gets nothing; the bag's subsection is set back after every Save.
TEST_F(OpenFromDiskComponentTest, SavesToAShortcutFileAndLoadsIt)
{
    // The file bag library is registered so that VYK.FileBag can be created by ProgID inside the
    // thread below.
    registerPropBags();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Two files of 3000 each, ten seconds apart. The reloaded object must report 6000, their sum.
    const StoreFile files[] = {
        {QStringLiteral("Court 2"), fileTime(2026, 12, 13, 9, 0, 0), StoreFormat::pcm(1, 8000, 16), 3000},
        {QStringLiteral("Court 2"), fileTime(2026, 12, 13, 9, 0, 10), StoreFormat::pcm(1, 8000, 16), 3000},
    };
    for (const StoreFile& f : files)
        ASSERT_FALSE(writeStoreFile(dir.path(), f).isEmpty());
    // The shortcut bag gets VYK_SHORTCUT. The unused bag gets flags 0, and its file must never be
    // created.
    const QString shortcut = dir.path() + QStringLiteral("/court.vyk");
    const QString unused = dir.path() + QStringLiteral("/unused.vyk");

    // The file bag is apartment-threaded: used from a single-threaded apartment of its own.
    std::thread sta([&] {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        // Creates a VYK.FileBag bound to a file with the given flags. It returns null if creation
        // fails.
        const auto makeBag = [](const QString& file, ULONG flags) {
            ComPtr<IVYKFileBag> bag;
            EXPECT_EQ(platform::createInstance(QStringLiteral("VYK.FileBag"), bag), S_OK);
            if (bag) {
                EXPECT_TRUE(SUCCEEDED(bag->put_File(file))); // S_FALSE for a new file
                EXPECT_EQ(bag->put_Flags(flags), S_OK);
            }
            return bag;
        };
        // Saves the object through the bag's IPropertyBag. After every Save, failed or not, the
        // bag's subsection must read empty; "unchanged" only shows that get_SubSection wrote the
        // string.
        const auto saveInto = [](IUnknown* object, IVYKFileBag* bag) {
            ComPtr<IPersistPropertyBag> persist;
            EXPECT_EQ(object->QueryInterface(uuidof<IPersistPropertyBag>(), persist.putVoid()), S_OK);
            ComPtr<IPropertyBag> properties;
            EXPECT_EQ(bag->QueryInterface(uuidof<IPropertyBag>(), properties.putVoid()), S_OK);
            // Both flags are passed as TRUE. The result is returned for the caller to check.
            const HRESULT hr = persist->Save(properties.get(), TRUE, TRUE);
            QString sub = QStringLiteral("unchanged");
            EXPECT_EQ(bag->get_SubSection(&sub), S_OK);
            EXPECT_TRUE(sub.isEmpty());
            return hr;
        };
        {
            ComPtr<IVYKAudioInfo> audio;
            ASSERT_EQ(platform::createInstance(QStringLiteral("VYK.OpenFromDisk"), audio), S_OK);
            ComPtr<IVYKFileBag> bag = makeBag(shortcut, VYK_SHORTCUT);
            ASSERT_TRUE(bag);
            EXPECT_TRUE(FAILED(saveInto(audio.get(), bag.get()))); // no audio description yet

            ASSERT_EQ(audio->put_Path(QStringLiteral("file://") + dir.path()), S_OK);
            ASSERT_EQ(audio->put_Location(QStringLiteral("Court 2")), S_OK);
            ASSERT_EQ(audio->put_Date(CVykDateTime(files[0].start).GetDate()), S_OK);
            // These positions are checked again on the reloaded object below.
            ASSERT_EQ(audio->SetRangePositions(1000, 4000), S_OK);
            EXPECT_EQ(saveInto(audio.get(), bag.get()), S_OK);
            ComPtr<IVYKFileBag> other = makeBag(unused, 0);
            // A bag whose flags lack the shortcut flag still returns S_OK but writes no file, as
            // the check after this block shows.
            EXPECT_EQ(saveInto(audio.get(), other.get()), S_OK);
        }
        EXPECT_FALSE(QFileInfo::exists(unused));
        {
            ComPtr<IVYKAudioInfo> loaded;
            ASSERT_EQ(platform::createInstance(QStringLiteral("VYK.OpenFromDisk"), loaded), S_OK);
            ComPtr<IPersistPropertyBag> persist;
            ASSERT_EQ(loaded->QueryInterface(uuidof<IPersistPropertyBag>(), persist.putVoid()), S_OK);
            // A new bag on the same shortcut file must read back what the first bag wrote.
            ComPtr<IVYKFileBag> bag = makeBag(shortcut, VYK_SHORTCUT);
            ComPtr<IPropertyBag> properties;
            ASSERT_EQ(bag->QueryInterface(uuidof<IPropertyBag>(), properties.putVoid()), S_OK);
            // No error log is passed to Load.
            ASSERT_EQ(persist->Load(properties.get(), nullptr), S_OK);
            QString location;
            LONG start = 0;
            LONG end = 0;
            LONG length = 0;
            ASSERT_EQ(loaded->get_Location(&location), S_OK);
            EXPECT_EQ(location, QStringLiteral("Court 2"));
            ASSERT_EQ(loaded->get_AudioLength(&length), S_OK);
            // 6000 is the two files' 3000 each, so Load must have found the store folder again
            // from the saved description.
            EXPECT_EQ(length, 6000);
            ASSERT_EQ(loaded->get_RangeStartPosition(&start), S_OK);
            ASSERT_EQ(loaded->get_RangeEndPosition(&end), S_OK);
            EXPECT_EQ(start, 1000);
            EXPECT_EQ(end, 4999); // the saved end time covers its whole second
        }
        // The apartment is left only after every object made in it has been released in the blocks
        // above.
        CoUninitialize();
    });
    // The shortcut file is read only after the STA thread has finished.
    sta.join();
    QFile file(shortcut);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // The saved text must contain an [Audio] section header and a Location=Court 2 line.
    EXPECT_TRUE(text.contains(QStringLiteral("[Audio]"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Location=Court 2"))) << text.toStdString();
}

} // namespace
