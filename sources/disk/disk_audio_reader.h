// CDiskAudioReader: the reader of the disk audio object, over the file set of a store folder (CDiskFileSet):
// the shared reader with the folder's scans. Threads and locks as the shared reader's; the scans take the
// reader's mutex before the set's where they take both.
#pragma once

#include "sources/disk/disk_file_set.h"
#include "sources/reader/store_audio_reader.h"

class CDiskAudioReader : public CStoreAudioReader {
public:
    CDiskAudioReader();

    CDiskFileSet& FileSet() { return static_cast<CDiskFileSet&>(CStoreAudioReader::FileSet()); }

    // A path of one file is single-file audio from now on, before it is scanned.
    void SetPath(const QString& path);
    // Fills an empty set from disk; 0 at once when it has files.
    long ScanFilesIfEmpty();
    // Whether the one file of single-file audio has a format that decodes to PCM: 0 (also for a store
    // folder's day), or the converter chain's code of a format it has no conversion for
    // (IsFormatWithoutConversion), which *format then names (WaveFormatName).
    long CheckSingleFileDecodes(QString* format);
    // Adds the files that started since the last one began and updates known sizes (the monitor's thread).
    long ScanNewFiles();
    // Reads the folder again: the set refilled from disk.
    long Refresh();
};
