// A generated recording day played end to end: the disk audio object, made by ProgID from a temporary
// registry, plays through the player engine, and through the wave player object made by ProgID, onto the
// fast WAV capture. The capture equals the day as the object reads it straight through (which itself equals
// the stored samples where the store holds them exactly), with the channel gains, the mix-down and the
// device volume applied, sample for sample.
#include "interfaces/vyk_audio.h"
#include "interfaces/vyk_player.h"
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/com_ptr.h"
#include "platform/com/connection_points.h"
#include "platform/com/task_memory.h"
#include "platform/com/variant.h"
#include "platform/kernel/event.h"
#include "platform/kernel/wait.h"
#include "platform/media/wave_out.h"
#include "platform/media/wave_out_backend.h"
#include "player/player_engine.h"
#include "player/tests/wave_player/wave_player_test_support.h"
#include "shared/convert/vyk_audio_data.h"
#include "shared/time/vyk_date_time.h"
#include "testing/component_registry.h"
#include "testing/storegen/store_writer.h"
#include "testing/temp_registry.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

using namespace store_fixture;

namespace {

const QString kLocation = QStringLiteral("Court 3");
constexpr DWORD kRate = 8000;
constexpr int kImaFramesPerBlock = 505; // 512-byte stereo blocks
constexpr int kImaBlockBytes = 512;

// One store file of the day and whether its audio is IMA ADPCM (else PCM).
struct DayFile {
    StoreFile file;
    bool ima = false;
};

// Two files end to end (PCM, then IMA ADPCM), a gap of about four seconds, two more end to end.
std::vector<DayFile> dayFiles()
{
    const StoreFormat pcm = StoreFormat::pcm(2, kRate, 16);
    const StoreFormat ima = StoreFormat::imaAdpcm(2, kRate);
    return {
        {{kLocation, fileTime(2026, 12, 13, 9, 0, 0), pcm, 1000}, false},
        {{kLocation, fileTime(2026, 12, 13, 9, 0, 1), ima, 1000}, true},
        {{kLocation, fileTime(2026, 12, 13, 9, 0, 5), pcm, 1500}, false},
        {{kLocation, fileTime(2026, 12, 13, 9, 0, 6, 500), ima, 750}, true},
    };
}

struct Recorder : IPlayerEngineEvents {
    std::mutex mutex;
    std::vector<LONG> positions;
    std::vector<HRESULT> errors;
    std::vector<QString> errorTexts;
    std::shared_ptr<platform::Event> paused = platform::Event::create(true, false);

    void PlayPaused() override { paused->set(); }
    void PlayPosition(LONG p) override
    {
        std::lock_guard l(mutex);
        positions.push_back(p);
    }
    void PlayerError(HRESULT hr, const QString& text, const QString&, DWORD) override
    {
        std::lock_guard l(mutex);
        errors.push_back(hr);
        errorTexts.push_back(text);
    }
};

std::vector<short> samplesOf(const QByteArray& bytes)
{
    std::vector<short> s(std::size_t(bytes.size()) / 2);
    std::memcpy(s.data(), bytes.constData(), s.size() * 2);
    return s;
}

std::vector<short> readCapture(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    return bytes.size() < 44 ? std::vector<short>{} : samplesOf(bytes.mid(44));
}

// The index of the first sample where a and b differ (their common length when one is a prefix).
std::size_t firstDifference(const std::vector<short>& a, const std::vector<short>& b)
{
    const std::size_t n = std::min(a.size(), b.size());
    return std::size_t(std::mismatch(a.begin(), a.begin() + std::ptrdiff_t(n), b.begin()).first - a.begin());
}

// The processor's gain rule (256 = unity; above unity saturates, below truncates toward zero), then the
// device's volume (master 255: 0xFF00 of 0x10000 on both channels).
short gained(short s, long gain)
{
    const long v = long(s) * gain / 256;
    return short(std::clamp(v, -32768L, 32767L));
}
short deviceVolume(long s)
{
    return short(s * 0xFF00 / 65536);
}

struct Row {
    const char* name;
    long gain0, gain1;
    SHORT outputChannels;
};

// The day's interleaved stereo samples as the device should hear them for a row.
std::vector<short> expectedFor(const Row& row, const std::vector<short>& day)
{
    std::vector<short> out;
    for (std::size_t f = 0; f + 1 < day.size(); f += 2) {
        const short l = gained(day[f], row.gain0);
        const short r = gained(day[f + 1], row.gain1);
        if (row.outputChannels == 1) {
            out.push_back(deviceVolume((long(l) + long(r)) / 2));
        } else {
            out.push_back(deviceVolume(l));
            out.push_back(deviceVolume(r));
        }
    }
    return out;
}

class WavePlayerDay : public TempRegistryTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        platform::waveOutFaults().clear();
        for (const char* path : {VYK_OPEN_FROM_DISK_LIBRARY, VYK_WAVE_PLAYER_LIBRARY}) {
            LoadedComponentLibrary& library = m_libraries.emplace_back();
            ASSERT_TRUE(library.load(QString::fromUtf8(path)));
            ASSERT_EQ(library.call("DllRegisterServer"), S_OK);
        }
        ASSERT_TRUE(m_store.isValid());
        for (const DayFile& f : dayFiles())
            ASSERT_FALSE(writeStoreFile(m_store.path(), f.file).isEmpty());
        capturePath = m_capture.filePath("day.wav");
        platform::setWaveOutDeviceName("file-fast:" + capturePath.toStdString());
    }
    void TearDown() override
    {
        platform::setWaveOutDeviceName("");
        CoFreeUnusedLibraries();
        m_libraries.clear();
        CoUninitialize();
    }

    // The day opened by ProgID, as IVYKProvideAudio in decode mode.
    ComPtr<IVYKProvideAudio> openDay(const QString& location = kLocation)
    {
        ComPtr<IVYKAudioInfo> audio;
        EXPECT_EQ(platform::createInstance(QStringLiteral("VYK.OpenFromDisk"), audio), S_OK);
        if (!audio) return {};
        EXPECT_EQ(audio->put_Path(QStringLiteral("file://") + m_store.path()), S_OK);
        EXPECT_EQ(audio->put_Location(location), S_OK);
        EXPECT_EQ(audio->put_Date(CVykDateTime(fileTime(2026, 12, 13, 9)).GetDate()), S_OK);
        ComPtr<IVYKProvideAudio> provider;
        EXPECT_EQ(audio->QueryInterface(IID_IVYKProvideAudio, provider.putVoid()), S_OK);
        WAVEFORMATEX pcm{};
        pcm.wFormatTag = VYK_OUTPUT_PCM;
        EXPECT_EQ(provider->SetOutputFormat(&pcm), S_OK);
        return provider;
    }

    // Every block from the range start to "End of audio range.", one stereo stream each; lastPosition gets
    // the position the last block gave.
    static std::vector<short> readStraightThrough(IVYKProvideAudio* provider, LONG* lastPosition = nullptr)
    {
        EXPECT_EQ(provider->Seek(0), S_OK);
        QByteArray read;
        HRESULT hr = S_OK;
        for (int i = 0; i < 1000 && SUCCEEDED(hr); ++i) {
            VYKAUDIODATA data;
            WAVEFORMATEX* format = nullptr;
            LONG position = 0;
            hr = provider->ReadAudio(&data, &format, &position);
            if (FAILED(hr)) break;
            if (lastPosition) *lastPosition = position;
            EXPECT_EQ(data.dwCount, 1u);
            EXPECT_TRUE(format && format->wFormatTag == WAVE_FORMAT_PCM && format->nChannels == 2 &&
                        format->nSamplesPerSec == kRate);
            if (data.dwCount)
                read.append(reinterpret_cast<const char*>(data.pBuffers[0].pBuffer), data.dwBytes);
            FreeAudioData(data);
            CoTaskMemFree(format);
        }
        EXPECT_EQ(hr & 0xFFFF, 24597);
        EXPECT_EQ(provider->Seek(0), S_OK);
        return samplesOf(read);
    }

    // Plays the provider from its start to the end of its range on the capture; gives the captured samples.
    std::vector<short> play(IVYKProvideAudio* provider, const Row& row, LONG* lastPosition)
    {
        auto events = std::make_shared<Recorder>();
        auto engine = CPlayerEngine::create(events);
        EXPECT_EQ(engine->SetChannelVolume(0, row.gain0), S_OK);
        EXPECT_EQ(engine->SetChannelVolume(1, row.gain1), S_OK);
        EXPECT_EQ(engine->SetOutputChannels(row.outputChannels), S_OK);
        EXPECT_EQ(engine->SetMasterVolume(255), S_OK);
        EXPECT_EQ(provider->Seek(0), S_OK);
        EXPECT_EQ(engine->SetSource(provider), S_OK);
        EXPECT_EQ(engine->Play(), S_OK);
        EXPECT_EQ(platform::waitForSingle(*events->paused, 30000), WAIT_OBJECT_0);
        EXPECT_EQ(engine->GetState(), Paused);
        engine->Shutdown();
        std::lock_guard l(events->mutex);
        EXPECT_TRUE(events->errors.empty()) << std::hex << (events->errors.empty() ? 0 : events->errors[0]);
        *lastPosition = events->positions.empty() ? -1 : events->positions.back();
        return readCapture(capturePath);
    }

    // The same through "VYK.WavePlayer" driven by DVYKPlayer, with the end of play seen by an event sink.
    std::vector<short> playThroughObject(IVYKProvideAudio* provider, const Row& row, LONG* lastPosition)
    {
        *lastPosition = -1;
        ComPtr<DVYKPlayer> player;
        EXPECT_EQ(platform::createInstance(QStringLiteral("VYK.WavePlayer"), player), S_OK);
        if (!player) return {};
        ComPtr<wave_player_test::CPlayerEventLog> log;
        EXPECT_EQ(wave_player_test::CPlayerEventLog::create(log), S_OK);
        ComPtr<IConnectionPointContainer> container;
        ComPtr<IConnectionPoint> point;
        EXPECT_EQ(player->QueryInterface(IConnectionPointContainer::iid, container.putVoid()), S_OK);
        EXPECT_EQ(container->FindConnectionPoint(DIID__DVYKPlayerEvents, point.put()), S_OK);
        DWORD cookie = 0;
        EXPECT_EQ(point->Advise(static_cast<_DVYKPlayerEvents*>(log.get()), &cookie), S_OK);

        ComPtr<IDispatch> audio;
        EXPECT_EQ(provider->QueryInterface(IID_IDispatch, audio.putVoid()), S_OK);
        EXPECT_EQ(provider->Seek(0), S_OK);
        EXPECT_EQ(player->put_Audio(audio.get()), S_OK);
        EXPECT_EQ(player->put_ChannelVolume(0, row.gain0), S_OK);
        EXPECT_EQ(player->put_ChannelVolume(1, row.gain1), S_OK);
        EXPECT_EQ(player->put_OutputChannels(row.outputChannels), S_OK);
        EXPECT_EQ(player->put_MasterVolume(255), S_OK);
        EXPECT_EQ(player->Play(), S_OK);
        EXPECT_TRUE(log->waitFor(DISPID_PLAYEREVENTS_PLAYPAUSED));
        EXPECT_EQ(player->put_Audio(nullptr), S_OK);
        EXPECT_EQ(point->Unadvise(cookie), S_OK);
        for (const wave_player_test::PlayerEvent& e : log->events()) {
            EXPECT_NE(e.dispid, DISPID_PLAYEREVENTS_PLAYERERROR);
            if (e.dispid == DISPID_PLAYEREVENTS_PLAYPOSITION) *lastPosition = e.args.at(0).lVal();
        }
        return readCapture(capturePath);
    }

    QString storePath() const { return m_store.path(); }

    QString capturePath;

private:
    std::vector<LoadedComponentLibrary> m_libraries;
    QTemporaryDir m_store;
    QTemporaryDir m_capture;
};

// The straight read is the stored PCM exactly, and IMA ADPCM decoded block by block: each block's first
// frame is the sample its header holds. The gap between the second and third file is a break.
TEST_F(WavePlayerDay, ReadStraightThroughIsTheStoredAudio)
{
    ComPtr<IVYKProvideAudio> provider = openDay();
    ASSERT_TRUE(provider);
    const std::vector<short> day = readStraightThrough(provider.get());

    std::size_t at = 0; // sample index of the file's first sample in the day
    for (const DayFile& f : dayFiles()) {
        SCOPED_TRACE(f.file.durationMs);
        const QByteArray stored = audioData(f.file.format, f.file.durationMs);
        if (!f.ima) {
            const std::vector<short> source = samplesOf(stored);
            ASSERT_LE(at + source.size(), day.size());
            const std::vector<short> part(day.begin() + std::ptrdiff_t(at),
                                          day.begin() + std::ptrdiff_t(at + source.size()));
            EXPECT_EQ(firstDifference(part, source), source.size());
            at += source.size();
            continue;
        }
        const int blocks = int(stored.size()) / kImaBlockBytes;
        ASSERT_LE(at + std::size_t(blocks) * kImaFramesPerBlock * 2, day.size());
        for (int b = 0; b < blocks; ++b) {
            for (int ch = 0; ch < 2; ++ch) {
                short head;
                std::memcpy(&head, stored.constData() + b * kImaBlockBytes + 4 * ch, 2);
                EXPECT_EQ(day[at + std::size_t(b) * kImaFramesPerBlock * 2 + std::size_t(ch)], head)
                    << "block " << b << " channel " << ch;
            }
        }
        at += std::size_t(blocks) * kImaFramesPerBlock * 2;
    }
    EXPECT_EQ(at, day.size());

    ComPtr<IVYKAudioInfo> info;
    ASSERT_EQ(provider->QueryInterface(IID_IVYKAudioInfo, info.putVoid()), S_OK);
    Variant breaks;
    ASSERT_EQ(info->get_Breaks(&breaks), S_OK);
    ASSERT_TRUE(breaks.isArray());
    EXPECT_EQ(breaks.parray()->count(), 3u); // 0, the file after the gap, the length
}

// Played at 1x to the end of the range, the capture is the straight read with gains (x2, x0.5, x3 with
// saturation at the tone's peaks, x4) and the stereo-to-mono mean applied; the last position played is the
// last block's.
TEST_F(WavePlayerDay, PlaysTheDayToTheEndWithGainsAndMixDown)
{
    ComPtr<IVYKProvideAudio> provider = openDay();
    ASSERT_TRUE(provider);
    LONG lastRead = -1;
    const std::vector<short> day = readStraightThrough(provider.get(), &lastRead);
    ASSERT_FALSE(day.empty());
    ComPtr<IVYKAudioInfo> info;
    ASSERT_EQ(provider->QueryInterface(IID_IVYKAudioInfo, info.putVoid()), S_OK);
    LONG length = 0;
    ASSERT_EQ(info->get_AudioLength(&length), S_OK);

    const Row rows[] = {
        {"unity stereo", 256, 256, 2},
        {"x2 and x0.5", 512, 128, 2},
        {"x3 saturating and x4", 768, 1024, 2},
        {"mono mean", 256, 256, 1},
        {"mono mean of x2 and x0.5", 512, 128, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LONG last = -1;
        const std::vector<short> captured = play(provider.get(), row, &last);
        const std::vector<short> expected = expectedFor(row, day);
        ASSERT_EQ(captured.size(), expected.size());
        EXPECT_EQ(firstDifference(captured, expected), expected.size());
        EXPECT_EQ(last, lastRead);
    }
    EXPECT_NEAR(lastRead, length, 1); // IMA ADPCM files end between two milliseconds
}

// The wave player object gives the same capture as its engine.
TEST_F(WavePlayerDay, TheWavePlayerObjectPlaysTheDayAsItsEngine)
{
    ComPtr<IVYKProvideAudio> provider = openDay();
    ASSERT_TRUE(provider);
    LONG lastRead = -1;
    const std::vector<short> day = readStraightThrough(provider.get(), &lastRead);
    ASSERT_FALSE(day.empty());
    for (const Row& row : {Row{"x2 and x0.5", 512, 128, 2}, Row{"mono mean of x3 and x0.5", 768, 128, 1}}) {
        SCOPED_TRACE(row.name);
        LONG last = -1;
        const std::vector<short> captured = playThroughObject(provider.get(), row, &last);
        const std::vector<short> expected = expectedFor(row, day);
        ASSERT_EQ(captured.size(), expected.size());
        EXPECT_EQ(firstDifference(captured, expected), expected.size());
        EXPECT_EQ(last, lastRead);
    }
}

// A file of the day that cannot be decoded (an unknown format tag): play pauses where it starts, with an
// error that names it, after the audio before it was heard whole; play again goes on with the next file, the
// bad one passed over like a gap.
TEST_F(WavePlayerDay, ABadFileIsReportedOnceThenPlayGoesOnAfterIt)
{
    const QString location = QStringLiteral("Court 4");
    const StoreFormat pcm = StoreFormat::pcm(2, kRate, 16);
    QByteArray unknown = pcm.fmt;
    reinterpret_cast<WAVEFORMATEX*>(unknown.data())->wFormatTag = 0x1234;
    const StoreFile day[] = {
        {location, fileTime(2026, 12, 13, 11, 0, 0), pcm, 1000},
        {location, fileTime(2026, 12, 13, 11, 0, 5), StoreFormat::raw(unknown, kRate * 4, 4), 1000},
        {location, fileTime(2026, 12, 13, 11, 0, 10), pcm, 750}};
    QString badPath;
    for (const StoreFile& f : day) {
        const QString path = writeStoreFile(storePath(), f);
        ASSERT_FALSE(path.isEmpty());
        if (&f == &day[1]) badPath = path;
    }
    ComPtr<IVYKProvideAudio> provider = openDay(location);
    ASSERT_TRUE(provider);
    const Row unity{"unity", 256, 256, 2};

    auto events = std::make_shared<Recorder>();
    auto engine = CPlayerEngine::create(events);
    ASSERT_EQ(engine->SetMasterVolume(255), S_OK);
    ASSERT_EQ(engine->SetSource(provider.get()), S_OK);
    ASSERT_EQ(engine->Play(), S_OK);
    ASSERT_EQ(platform::waitForSingle(*events->paused, 30000), WAIT_OBJECT_0);
    {
        std::lock_guard l(events->mutex);
        ASSERT_EQ(events->errors.size(), 1u);
        EXPECT_TRUE(events->errorTexts[0].contains(badPath)) << events->errorTexts[0].toStdString();
        ASSERT_FALSE(events->positions.empty());
        EXPECT_EQ(events->positions.back(), 1000);
    }
    EXPECT_EQ(readCapture(capturePath), expectedFor(unity, samplesOf(audioData(pcm, 1000))));

    events->paused->reset();
    ASSERT_EQ(engine->Play(), S_OK);
    ASSERT_EQ(platform::waitForSingle(*events->paused, 30000), WAIT_OBJECT_0);
    engine->Shutdown();
    std::lock_guard l(events->mutex);
    EXPECT_EQ(events->errors.size(), 1u);
    EXPECT_EQ(events->positions.back(), 2750);
    EXPECT_EQ(readCapture(capturePath), expectedFor(unity, samplesOf(audioData(pcm, 750))));
}

} // namespace
