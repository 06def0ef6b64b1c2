// A recording day for the panel's end-to-end test, screenshot and benchmark: store files of stereo 16-bit PCM
// at 8000 Hz whose samples tell their own place in the day's audio. The left sample of every frame is twice
// the frame's position in milliseconds (modulo 16384), the right one the frame's eighth of that millisecond
// times 1000, so a capture shows which position it played.
#pragma once

#include "testing/storegen/store_writer.h"

#include <QDir>
#include <QFile>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace panel_day {

inline constexpr DWORD kRate = 8000;
inline constexpr int kFramesPerMs = int(kRate / 1000);
inline constexpr int kFrameBytes = 4;

// A file of the day: its start on the clock and its length.
struct DayFile {
    int hour, minute, second;
    DWORD durationMs;
};

inline qint16 leftSampleAt(qint64 frame)
{
    return qint16(2 * ((frame / kFramesPerMs) % 16384));
}

// The left and right samples of a frame of the day's audio.
struct Frame {
    qint16 left, right;
};
using FrameSource = std::function<Frame(qint64 frame)>;

// The samples that tell their place in the day (see above).
inline Frame positionFrame(qint64 frame)
{
    return {leftSampleAt(frame), qint16((frame % kFramesPerMs) * 1000)};
}

// Writes the files of a day (the date's local clock) into the folder; false when one cannot be written.
inline bool writeDay(const QString& folder, const QString& location, int year, int month, int day,
                     const std::vector<DayFile>& files, const FrameSource& source = positionFrame)
{
    qint64 firstFrame = 0;
    for (const DayFile& f : files) {
        store_fixture::StoreFile file;
        file.location = location;
        file.start = store_fixture::fileTime(year, month, day, f.hour, f.minute, f.second);
        file.format = store_fixture::StoreFormat::pcm(2, kRate, 16);
        file.durationMs = f.durationMs;
        QByteArray bytes = store_fixture::storeFileBytes(file);
        const qint64 dataStart = store_fixture::dataStartOf(file);
        const qint64 frames = (bytes.size() - dataStart) / kFrameBytes;
        for (qint64 i = 0; i < frames; ++i) {
            const qint64 frame = firstFrame + i;
            const Frame samples = source(frame);
            const qint16 pair[2] = {samples.left, samples.right};
            std::memcpy(bytes.data() + dataStart + i * kFrameBytes, pair, sizeof pair);
        }
        firstFrame += frames;
        QFile out(QDir(folder).filePath(store_fixture::storeFileName(location, file.start)));
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) return false;
    }
    return true;
}

// The position (milliseconds, modulo 16384) a captured left sample was played from, the device's volume
// (master volume 1..255, each sample scaled by volume * 256 / 65536) undone.
inline LONG positionOfCapturedSample(qint16 left, LONG masterVolume)
{
    return LONG(std::lround(double(left) * 256.0 / double(masterVolume) / 2.0));
}

// The interleaved samples of a WAV capture (whatever its header says while it is being written).
inline std::vector<qint16> readCapture(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 46) return {};
    std::vector<qint16> samples(std::size_t(bytes.size() - 44) / 2);
    std::memcpy(samples.data(), bytes.constData() + 44, samples.size() * 2);
    return samples;
}

} // namespace panel_day
