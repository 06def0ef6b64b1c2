// CDiskFileSet: the store file set of the disk audio source. It fills itself from a folder (the files
// "<location>_*_*.wav" that start on the set's day, names matched without regard to case as recorders on
// other systems wrote them) or from the path of one wave file (single-file mode), and keeps up with a
// recording that grows (ScanNewFiles). Everything else is the set's.
//
// Codes: 0; VYK_NO_AUDIO no folder, or no location or no valid day in folder mode; VYK_PATH_NOT_FOUND the
// folder does not exist; VYK_FILES_NOT_FOUND no file of the location and day; else the code of reading the
// only (or first failing) file.
//
// Threads: ScanFiles holds the set's mutex for its whole run; ScanNewFiles (the directory monitor's thread)
// holds it for its first check and inside each lookup, add and size update, never while it lists the folder.
#pragma once

#include "interfaces/vyk_audio.h"
#include "shared/store/array_velm_audio.h"
#include "sources/disk/disk_codes.h"

#include <functional>

class CDiskFileSet : public CArrayVelmAudio {
public:
    // Fills an empty set from disk.
    long ScanFiles();
    // Adds the files of the day that started at or after since, and updates the sizes of known files.
    long ScanNewFiles(const FILETIME& since);
    // The folder text names an existing directory.
    BOOL FolderExists();
    // The folder text names something that exists and is not a directory.
    BOOL PathIsFile();
    // Sort order: a starts earlier than b (whole seconds of the start in the name).
    static bool StartsEarlier(const CVelmAudio* a, const CVelmAudio* b);

    // Whether a name matches a pattern of "*" and "?" without regard to case.
    static bool MatchesPattern(const QString& name, const QString& pattern);

private:
    struct Entry {
        QString name;
        DWORD size = 0;    // the low 32 bits of its size
        DWORD present = 0; // its size up to 0xFFFFFFFF
    };
    // The entries of the folder other than folders whose names match "<location>_*_*.wav" and are taken, in
    // name order; only those are stated. Empty when the folder cannot be read.
    std::vector<Entry> findStoreFiles(const QString& folder, const QString& location,
                                      const std::function<bool(const QString&)>& take) const;
};
