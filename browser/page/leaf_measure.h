// Measuring a store-tree leaf for the information line: its range end and the total duration of its audio,
// estimated from the files' names and sizes where consecutive segments agree on a byte rate, else read from
// every file. Sizes are stated here, for the leaf's files only (the folder listing gives none).
//
// Thread rule: no state; the page calls it on the UI thread.
#pragma once

#include "browser/page/velm_files.h"
#include "shared/store/velm_audio.h"

#include <functional>
#include <memory>

// Opens one store file for its format and end time; none when it cannot.
using OpenLeafFile = std::function<std::unique_ptr<CVelmAudio>(const CVelmFile& file)>;

// The shared store-file reader over the file's path and size.
std::unique_ptr<CVelmAudio> OpenStoreFile(const CVelmFile& file);

// States the leaf's listed files that have no size yet (the low 32 bits of the size, 0 when unreadable).
void SizeLeafFiles(const CEnumFiles& leaf);

// The duration (ms) of the leaf from the files' starts and sizes, 0 when fewer than three consecutive pairs
// agree within 1000 bytes and 1000 ms, or when they agree on 0 bytes. A rangeEnd of 0 becomes the last
// start plus the last file's estimated duration, or plus 150 s without an estimate.
ULONGLONG EstimateLeafDuration(const CEnumFiles& leaf, FILETIME& rangeEnd);

// The total duration (ms) and range end of a leaf: the last file's end when it has a format, the estimate
// where there is one, else every file opened in order (a file without a format of its own borrows the last
// one seen).
ULONGLONG MeasureLeafAudio(const CEnumFiles& leaf, FILETIME& rangeEnd,
                           const OpenLeafFile& open = OpenStoreFile);

// The information line's text: a shortcut's start, or the range with the hours and minutes of audio (the
// total cut to the range and rounded up to the minute; none for a total of 0).
QString LeafInfoText(bool shortcut, const FILETIME& rangeStart, const FILETIME& rangeEnd, ULONGLONG totalMs);
