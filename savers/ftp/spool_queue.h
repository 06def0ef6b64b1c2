// The hand-over between a save's spool and its upload, which run at once on two threads: the spool gives each
// store file as soon as it is named and says when it has ended; the upload takes the files in order, each
// with what the remote listing says of it (judged as soon as both the file and the listing are there), and
// tells how far it has got; the spool's thread turns that into the save's progress.
//
// Threads: give, end, halted, sendTotal, takePoints and doneCount on the spool's thread (the one that made
// the queue); bindUploadSide, setListing, take, reached and halt on the upload's; every member takes the
// queue's lock, and none waits while it holds it.
#pragma once

#include "platform/kernel/event.h"
#include "platform/kernel/lock_assert.h"
#include "savers/ftp/remote_compare.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

class SpoolQueue {
public:
    // How far the upload has got: the bytes the server has of the files to send (those named and the running
    // transfer's), and whether a file was just named.
    struct Point {
        std::int64_t bytes = 0;
        bool named = false;
    };
    enum class Take { File, End, Halted };

    SpoolQueue();

    // The spool's side.
    void give(SpoolFile file);
    // No file follows.
    void end();
    // Whether the upload has ended before taking every file (it failed, or was stopped).
    bool halted() const;
    // The bytes of the files to send once every file is judged (the spool ended, the listing in); none
    // before.
    std::optional<std::int64_t> sendTotal() const;
    std::vector<Point> takePoints();
    // How many of the files given the upload is done with (sent, or judged not to be sent), in order.
    std::size_t doneCount() const;
    // Set at each point, at the listing, when the upload is done with a file and at its halt.
    platform::Event& news() { return m_news; }

    // The upload's side.
    void bindUploadSide() { m_uploadSide.bind(); }
    void setListing(std::vector<RemoteFile> listed);
    // The next file and its verdict (File); End once the spool has ended and every file was taken; Halted
    // when one of `halts` (manual-reset) is set first. Waits for the spool while it has nothing to give.
    Take take(std::span<platform::Waitable* const> halts, SpoolFile& file, RemoteVerdict& verdict);
    void reached(std::int64_t bytes, bool named);
    void halt();

private:
    void judgeLocked();

    mutable platform::TrackedMutex<std::mutex> m_mutex;
    std::vector<SpoolFile> m_files;
    std::vector<RemoteVerdict> m_verdicts; // of m_files' first ones, once the listing is in
    std::optional<std::vector<RemoteFile>> m_listed;
    std::size_t m_taken = 0;
    std::size_t m_done = 0; // the upload came back for another file after these, or ended
    bool m_ended = false;
    bool m_halted = false;
    std::vector<Point> m_points;
    platform::Event m_given{false, false}; // a file given, or the end
    platform::Event m_news{false, false};
    platform::ThreadOwner m_spoolSide;
    platform::ThreadOwner m_uploadSide;
};
