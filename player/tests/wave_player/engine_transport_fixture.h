// The fixture of the player engine's tests: the fake sources' blocks (testing/fake_block_audio.h; a plain
// source, FakeBlockAudio, and one with a range, FakeRangeAudio) and the reading of a capture; for the
// transport and failure tests a source with a range on the null, capture or fault device, and a log of every
// event the engine fires.
#pragma once

#include "platform/com/com_object.h"
#include "platform/com/task_memory.h"
#include "platform/kernel/event.h"
#include "platform/kernel/wait.h"
#include "platform/media/wave_out_backend.h"
#include "player/player_engine.h"
#include "player/tests/player_test_support.h"
#include "testing/fake_block_audio.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace player_engine_test {

constexpr DWORD kRate = 8000;
constexpr int kFrames = 500; // 62.5 ms per block: the fake sources' defaults

using fakes::blockSample;
using fakes::FakeBlockAudio;
using fakes::FakeRangeAudio;

inline std::vector<short> readCapture(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 44) return {};
    std::vector<short> samples(std::size_t(bytes.size() - 44) / 2);
    std::memcpy(samples.data(), bytes.constData() + 44, samples.size() * 2);
    return samples;
}

// ---- transport, winding, range end, failures (a source with a range)

// Every event as text ("started", "position:500", "speed:1.5" ...), and the errors in full.
struct EngineLog : IPlayerEngineEvents {
    struct Error {
        HRESULT code;
        QString description, helpFile;
        DWORD context;
    };
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> entries;
    std::vector<LONG> positions;
    std::vector<Error> errors;
    std::size_t taken = 0;
    // Runs inside PlayStarted before it is logged (set while the engine fires nothing).
    std::function<void()> beforeStarted;

    void add(const std::string& entry)
    {
        std::lock_guard l(mutex);
        entries.push_back(entry);
        changed.notify_all();
    }
    void PlayStarted() override
    {
        if (beforeStarted) beforeStarted();
        add("started");
    }
    void RewindStarted() override { add("rewind"); }
    void FastForwardStarted() override { add("forward"); }
    void PlayStopped() override { add("stopped"); }
    void PlayPaused() override { add("paused"); }
    void PlayPosition(LONG p) override
    {
        std::lock_guard l(mutex);
        positions.push_back(p);
        changed.notify_all();
    }
    void VolumeChanged(LONG v) override { add("volume:" + std::to_string(v)); }
    void ChannelVolumeChanged(SHORT c, LONG v) override
    {
        add("channel:" + std::to_string(c) + ":" + std::to_string(v));
    }
    void PlaybackSpeedChanged(float s) override { add("speed:" + QString::number(s).toStdString()); }
    void PlayBackModeChanged(SHORT n) override { add("mode:" + std::to_string(n)); }
    void PlayerError(HRESULT hr, const QString& d, const QString& help, DWORD context) override
    {
        {
            std::lock_guard l(mutex);
            errors.push_back({hr, d, help, context});
        }
        add("error");
    }

    // Waits (bounded) until the log satisfies f.
    template <class F> bool waitFor(F f, int ms = 10000)
    {
        std::unique_lock l(mutex);
        const bool r = changed.wait_for(l, std::chrono::milliseconds(ms), [&] { return f(*this); });
        return r;
    }
    bool waitForEntry(const std::string& entry, int ms = 10000)
    {
        return waitFor(
            [&](EngineLog& log) {
                return std::find(log.entries.begin() + std::ptrdiff_t(log.taken), log.entries.end(), entry) !=
                       log.entries.end();
            },
            ms);
    }
    // The entries since the last call.
    std::vector<std::string> take()
    {
        std::lock_guard l(mutex);
        std::vector<std::string> r(entries.begin() + std::ptrdiff_t(taken), entries.end());
        taken = entries.size();
        return r;
    }
    std::vector<LONG> takePositions()
    {
        std::lock_guard l(mutex);
        return std::exchange(positions, {});
    }
};

class EngineTransport : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::waveOutFaults().clear();
        path = dir.filePath("capture.wav");
        useDevice("null");
        ASSERT_EQ(FakeRangeAudio::create(audio), S_OK);
        engine = CPlayerEngine::create(log);
    }
    void TearDown() override
    {
        engine->Shutdown();
        platform::setWaveOutDeviceName("");
        platform::waveOutFaults().clear();
    }
    void useDevice(const std::string& name) { platform::setWaveOutDeviceName(name); }
    void captureFast() { useDevice("file-fast:" + path.toStdString()); }
    LONG playTime()
    {
        LONG t = -2;
        EXPECT_EQ(engine->GetPlayTime(&t), S_OK);
        return t;
    }
    QByteArray captureHeader()
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.read(44) : QByteArray();
    }

    QTemporaryDir dir;
    QString path;
    ComPtr<FakeRangeAudio> audio;
    std::shared_ptr<EngineLog> log = std::make_shared<EngineLog>();
    std::shared_ptr<CPlayerEngine> engine;
};

} // namespace player_engine_test
