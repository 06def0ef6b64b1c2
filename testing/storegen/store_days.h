// Days of store files whose timelines rest on the overlap rules and on the sizes of headers: a day read from
// a folder and the same day downloaded file by file, whose headers come in any order, give one timeline.
#pragma once

#include "testing/storegen/store_writer.h"

#include <vector>

namespace store_fixture {

// Three files from `start`: 12 s; 12 s starting 10 s before the first ends; 2 s starting 9 s before the
// second ends, so that it lies wholly inside the second (and ends inside the first). Read from a folder, the
// first is cut where the second starts and the third is empty: 0, 2000 and 14 000 ms.
std::vector<StoreFile> nestedOverlapDay(const QString& location, const FILETIME& start,
                                        const StoreFormat& first, const StoreFormat& second,
                                        const StoreFormat& third);
// Five files of 2 s back to back, PCM at 8000 Hz mono, whose headers are 46 bytes (an 18-byte "fmt "), 44 (a
// 16-byte "fmt "), 62 (a chunk before "data"), 46 and 46.
std::vector<StoreFile> headerSizesDay(const QString& location, const FILETIME& start);
// The bytes of a day's file whose audio is a tone of its own, its pitch set by the second the file starts
// in: files that overlap differ where they do, so that a read that plays the wrong one shows.
QByteArray dayFileBytes(const StoreFile& file);

} // namespace store_fixture
