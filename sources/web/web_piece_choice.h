// WebPieceChoice: what the downloader fetches next and whether the transfer under way is still wanted. Before
// the audio is opened, the file that holds the requested time; then the next missing piece of the play range
// (NextMissingPiece, the one rule). A running transfer goes on while it brings that piece, or lies at most
// the byte threshold before it. Any thread. Its lock is a leaf lock (leaf_mutex.h); the set's mutex is taken
// without it.
#pragma once

#include "platform/kernel/leaf_mutex.h"
#include "shared/store/array_velm_audio.h"
#include "sources/web/web_download_owner.h"

#include <QString>

#include <functional>

// Bytes [from, to) of a store file (to 0: up to its listed size); from and to 0 ask for its header.
struct WebPiece {
    QString file;
    DWORD from = 0, to = 0;
    bool fromRangeStart = false; // nothing is missing after the read position: the piece is the range start's
};

// What a busy pass does with the running transfer.
enum class TransferVerdict { GoOn, Abort };

class WebPieceChoice {
public:
    static constexpr DWORD kDefaultByteThreshold = 10000, kMinimumByteThreshold = 1000;

    // The next missing piece: the first one from the read position up to the range end, as
    // CArrayVelmAudio::GetNextMissingPiece finds it; when nothing is missing there, the first from the range
    // start. Empty when the range lacks nothing that can still come.
    static WebPiece NextMissingPiece(const CArrayVelmAudio& files, const WebReadState& state);
    // The busy pass's rule. atPosition: the next missing piece from the read position; askFromRangeStart
    // gives it from the range start, asked only when atPosition is empty.
    static TransferVerdict JudgeRunningTransfer(const QString& current, LONG reported, DWORD threshold,
                                                bool resume, const QString& nextFile, DWORD nextFrom,
                                                const std::function<QString()>& askFromRangeStart);
    // Whether two names are one store file (".tmp" while incomplete, ".wav" once complete).
    static bool SameStoreFile(const QString& a, const QString& b);

    // What to fetch next: the preferred download, else the next missing piece.
    WebPiece Choose(WebDownloadOwner& owner) const;
    // The running transfer of current, whose last byte in is reported, against next, the next missing piece
    // found in the same look at the set (a Progress between the two moves the piece past the byte reported);
    // resumeSupported is asked only when that piece lies in the same file.
    TransferVerdict JudgeRunning(const WebPiece& next, const QString& current, LONG reported,
                                 const std::function<bool()>& resumeSupported) const;
    // While the audio is not opened: what the file that holds the requested time lacks from its start (its
    // header first); none when it lacks nothing, is refused or no time is requested.
    WebPiece PreferredPiece(WebDownloadOwner& owner) const;

    void SetRequestedTime(DATE time);
    void ForgetRequestedTime();
    // How far before the next missing piece a running transfer may lie and go on; at least
    // kMinimumByteThreshold.
    DWORD ByteThreshold() const;
    void SetByteThreshold(DWORD bytes);

private:
    mutable platform::LeafMutex m_mutex;
    DWORD m_byteThreshold = kDefaultByteThreshold;
    CVykDateTime m_requestedTime;
};
