// CStoreFolderChanges: what became of a store folder's names since it was last listed, so that a live day
// is followed without listing a folder of a million names on every tick. On a local file system it watches
// the folder with inotify and hands out the names created or moved in; elsewhere (network file systems,
// whose changes from other machines inotify never sees) and when no watch can be had, it compares the
// folder's modification and change times, to the nanosecond, with those taken before the last listing.
// Whenever it cannot vouch for the names it asks for a listing: the first look (unless it adopts a listing
// made just before, see Adopt), a full event queue, a folder replaced or moved, and a folder time too close
// to its listing to rule out a change in the same clock tick.
//
// Threads: not thread-safe; its owner serialises every call (asserted in debug builds).
#pragma once

#include <QByteArray>

#include <atomic>
#include <ctime>
#include <optional>
#include <sys/stat.h>
#include <vector>

class CStoreFolderChanges {
public:
    // What Take found.
    struct Changes {
        bool listAgain = true;         // the names below are not all there is: list the folder
        std::vector<QByteArray> added; // names created or moved into the folder, oldest first
    };

    CStoreFolderChanges() = default;
    ~CStoreFolderChanges();
    CStoreFolderChanges(const CStoreFolderChanges&) = delete;
    CStoreFolderChanges& operator=(const CStoreFolderChanges&) = delete;

    // The changes to the folder (folderInfo: its stat, taken now) since the last listing. When listAgain is
    // set the caller lists the folder and then calls Listed with this same stat.
    Changes Take(const QByteArray& folder, const struct stat& folderInfo);
    // The folder was listed right after Take; folderInfo is the stat given to Take.
    void Listed(const struct stat& folderInfo);
    // Stops watching; the next Take asks for a listing.
    void Stop();
    // A listing the owner made without a watch (folderInfo: the folder's stat, listedAt: the wall clock,
    // both taken just before it). The next first look starts the watch and takes that listing for its own,
    // asking for none, when the folder's times after the watch began are still these and not too close to
    // the listing to trust. Stop forgets it.
    void Adopt(const QByteArray& folder, const struct stat& folderInfo, const timespec& listedAt);
    // Whether names may come from inotify (true by default); off, only the folder times are compared.
    void SetWatchNames(bool on);

private:
    // Marks a call in progress; two at once break the owner's contract.
    class Serial {
    public:
        explicit Serial(std::atomic<bool>& busy);
        ~Serial();
        Serial(const Serial&) = delete;
        Serial& operator=(const Serial&) = delete;

    private:
        std::atomic<bool>& m_busy;
    };

    // Starts the inotify watch; false when names cannot be watched here.
    bool startWatch(const QByteArray& folder);
    // Reads the queued events; false when they no longer tell every new name.
    bool readEvents(std::vector<QByteArray>* added);
    // The folder times compare equal to those of the last listing, and that listing is not racy.
    bool timesUnchanged(const struct stat& folderInfo) const;
    // Notes a listing of the folder with these times, made just after m_lookedAt.
    void noteListing(const struct stat& folderInfo);
    // Takes the adopted listing for the first look's (the watch already begun); false when it cannot vouch
    // for the names.
    bool takeAdopted(const QByteArray& folder, const struct stat& folderInfo);

    struct Adopted {
        QByteArray folder;
        struct stat info;
        timespec listedAt;
    };

    std::atomic<bool> m_busy{false};
    bool m_watchNames = true;
    bool m_started = false;
    bool m_listed = false;
    int m_fd = -1;
    QByteArray m_folder;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    timespec m_modified{};
    timespec m_changed{};
    timespec m_lookedAt{}; // the wall clock at the last Take, just before a listing
    bool m_racy = true;    // the listed times were too near the listing to trust
    std::optional<Adopted> m_adopted;
};
