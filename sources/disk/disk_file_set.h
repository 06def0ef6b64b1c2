// CDiskFileSet: the store file set of the disk audio source. It fills itself from a folder (the files
// "<location>_*_*.wav" that start on the set's day, names matched without regard to case as recorders on
// other systems wrote them: StoreDayRule, which the web source applies to its listings too) or from the
// path of one wave file (single-file mode), and keeps up with a recording that grows (ScanNewFiles).
// Everything else is the set's. The headers of a day are read with the disk fetching many at once: those
// not in memory are asked for ahead of being read, and a large day's files are opened by several threads,
// each a run of them, so that their inodes are fetched side by side.
//
// Only regular files are store files: pipes, devices and sockets under a store file's name are passed over
// in a folder and refused as a path, without ever blocking on them.
//
// Codes: 0; VYK_NO_AUDIO no folder, or no location or no valid day in folder mode; VYK_PATH_NOT_FOUND the
// folder does not exist; VYK_FILES_NOT_FOUND no file of the location and day; MMIOERR_ACCESSDENIED the folder
// cannot be listed or a file of the day cannot be read by this user; else the code of reading the only (or
// first failing) file.
//
// Following a live day costs no listing while the folder's names stay as they were: ScanNewFiles lists the
// folder only when CStoreFolderChanges cannot tell its new names, and otherwise states the names it was told,
// those that were seen but not yet taken, and the set's files that started since. What it finds is what a
// listing would find. Its first scan after ScanFiles takes ScanFiles' listing for its own (with the names
// that listing found but the set did not take) when the folder's times tell that nothing changed since.
//
// Threads: ScanFiles holds the set's mutex for its whole run (the threads that read its headers touch no
// member of the set, and end before it does); ScanNewFiles (the directory monitor's thread)
// holds the scan mutex for its whole run and the set's mutex for its first check and inside each lookup,
// add and size update, never while it lists the folder. Lock order: the scan mutex, then the set's.
#pragma once

#include "interfaces/vyk_audio.h"
#include "shared/store/array_velm_audio.h"
#include "shared/store/store_day_rule.h"
#include "sources/disk/disk_codes.h"
#include "sources/disk/store_folder_changes.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

class CDiskFileSet : public CArrayVelmAudio {
public:
    // Fills an empty set from disk.
    long ScanFiles();
    // Adds the files of the day that started at or after since, and updates the sizes of known files.
    long ScanNewFiles(const FILETIME& since);
    // Ends the watch of the folder that ScanNewFiles keeps; the next ScanNewFiles lists the folder again.
    void StopWatching();
    // Whether ScanNewFiles may learn new names from inotify (the default) or compares folder times only.
    void SetWatchNames(bool on);
    // How many times the folder was listed since the set was made.
    std::uint64_t GetListingCount() const { return m_listings.load(); }
    // The folder text names an existing directory.
    BOOL FolderExists();
    // The folder text names something that exists and is not a directory.
    BOOL PathIsFile();
    // Sort order: a starts earlier than b (whole seconds of the start in the name).
    static bool StartsEarlier(const CVelmAudio* a, const CVelmAudio* b);

private:
    struct Entry {
        QString name;
        QByteArray native;   // the name as on disk
        DWORD size = 0;      // the low 32 bits of its size
        DWORD present = 0;   // its size up to 0xFFFFFFFF
        ULONGLONG start = 0; // its start as read from its name, once
    };
    // Whether a listed name (with its start) is one the caller wants.
    using Take = std::function<bool(const QString& name, ULONGLONG start)>;
    // Where the sizes of listed files come from: a stat of each taken name (which also passes over names
    // that are no regular files), or the caller's open of the file (sizes 0 here).
    enum class Sizes { stated, fromOpen };
    // Into *found, the entries of the folder that may be regular files, whose names have the rule's form
    // ("<location>_*_*.wav") and are taken, in name order. 0, or the code of a folder that cannot be listed
    // (MMIOERR_ACCESSDENIED when this user may not read it), with nothing found.
    long findStoreFiles(const QString& folder, const StoreDayRule& rule, const Take& take, Sizes sizes,
                        std::vector<Entry>* found) const;
    // The entries of those names that have the rule's form, are taken and exist, in name order.
    static std::vector<Entry> statNamedFiles(const QString& folder, const StoreDayRule& rule,
                                             std::vector<QByteArray> names, const Take& take);
    // The names of the set's files that started at or after since. Takes the set's mutex.
    std::vector<QByteArray> namesStartedSince(const FILETIME& since);
    // The audio of each entry's file, in entry order: none with its code in codes where it cannot be read,
    // none with code 0 where the name is no regular file. Each entry's sizes become those of the opened file.
    std::vector<std::unique_ptr<CVelmAudio>> readFiles(const QString& folder, std::vector<Entry>& entries,
                                                       std::vector<long>* codes) const;
    // What readFiles' threads share: each reads a run of the entries and fills their files and codes.
    struct HeaderReader {
        const QString& pathPrefix; // the set's folder with its separator
        int dirFd;
        std::size_t inFlight; // headers asked for ahead of being read
        std::vector<Entry>& entries;
        std::vector<std::unique_ptr<CVelmAudio>>& files;
        std::vector<long>& codes;
        void read(std::size_t from, std::size_t to) const;
    };

    // ScanFiles' listing for the first ScanNewFiles after it: the folder's stat and the wall clock taken just
    // before it, and the listed names the set did not take.
    struct OpenListing {
        unsigned generation = 0;
        QByteArray folder;
        struct stat info {};
        timespec listedAt{};
        std::vector<QByteArray> untaken;
    };
    // Hands ScanFiles' listing of that generation and folder to m_changes and m_untaken. Holds m_scanMutex.
    void adoptOpenListing(unsigned generation, const QByteArray& folder);

    std::optional<OpenListing> m_openListing; // the set's mutex
    std::mutex m_scanMutex;                   // ScanNewFiles and the members below
    CStoreFolderChanges m_changes;            // m_scanMutex
    std::vector<QByteArray> m_untaken;        // names listed since but not in the set; m_scanMutex
    unsigned m_watchedGeneration = 0;         // m_scanMutex
    std::atomic<unsigned> m_generation{0};    // counts ScanFiles
    std::atomic<std::uint64_t> m_listings{0};
};
