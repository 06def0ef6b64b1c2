/*
 * Builds the store files of test days as StoreFile lists for one location, each file placed by a
 * millisecond offset from a start time, and renders a file with a tone taken from its start time.
 */
#include "testing/storegen/store_days.h"

#include <cmath>
#include <numbers>

namespace store_fixture {

namespace {

StoreFile dayFile(const QString& location, const FILETIME& start, LONGLONG startMs, const StoreFormat& format,
                  DWORD durationMs)
{
    StoreFile file;
    file.location = location;
    file.start = addMilliseconds(start, startMs);
    file.format = format;
    file.durationMs = durationMs;
    file.extraChunks = false;
    return file;
}

} // namespace

std::vector<StoreFile> nestedOverlapDay(const QString& location, const FILETIME& start,
                                        const StoreFormat& first, const StoreFormat& second,
                                        const StoreFormat& third)
{
    // Offsets of 0, 2000 and 5000 ms with durations of 12000, 12000 and 2000 ms give ends at 12,
    // 14 and 7 s.
    return {dayFile(location, start, 0, first, 12000), dayFile(location, start, 2000, second, 12000),
            dayFile(location, start, 5000, third, 2000)};
}

std::vector<StoreFile> headerSizesDay(const QString& location, const FILETIME& start)
{
    const StoreFormat shortFmt = StoreFormat::pcm(1, 8000, 16); // a 16-byte record
    StoreFormat pcm = shortFmt;
    pcm.fmt += QByteArray(2, '\0'); // the whole record, extra size 0
    std::vector<StoreFile> files;
    for (int i = 0; i < 5; ++i)
        files.push_back(dayFile(location, start, i * 2000, i == 1 ? shortFmt : pcm, 2000));
    // A 16-byte LIST chunk before data adds 16 bytes to file 2's header, taking it from 46 to 62.
    files[2].listChunkBytes = 16;
    return files;
}

QByteArray dayFileBytes(const StoreFile& file)
{
    // FILETIME counts 100 ns, so this is the start's second within its minute: second 5 gives 650
    // Hz, and channel 1 gets twice that.
    const double pitch = 300.0 + 70.0 * double(file.start.value() / 10'000'000 % 60);
    return storeFileBytes(file, [pitch](int channel, qint64 sample, DWORD rate) {
        const double frequency = pitch * (channel + 1);
        return qint16(12000.0 * std::sin(2 * std::numbers::pi * frequency * double(sample) / double(rate)));
    });
}

} // namespace store_fixture
