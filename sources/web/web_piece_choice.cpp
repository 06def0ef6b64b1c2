/*
 * Chooses the next piece to fetch and judges a running transfer against it. Choose tries
 * PreferredPiece first, which gives a piece only before the audio is opened and while a valid time
 * is requested, and otherwise falls back to NextMissingPiece over the owner's read state.
 * JudgeRunning turns a chosen piece into the inputs of the static JudgeRunningTransfer. The
 * requested time and byte threshold are read and written only under m_mutex; PreferredPiece copies
 * the time and drops that lock before it locks the download set.
 */
#include "sources/web/web_piece_choice.h"

#include "shared/store/velm_file.h"

WebPiece WebPieceChoice::NextMissingPiece(const CArrayVelmAudio& files, const WebReadState& state)
{
    VYK_ASSERT_NO_LEAF_HELD();
    WebPiece piece;
    // The first search runs from the read position to the range end.
    piece.file =
        files.GetNextMissingPiece(state.position, state.rangeStart, state.rangeEnd, &piece.from, &piece.to);
    if (piece.file.isEmpty()) {
        // Only when that finds nothing does the search restart at the range start; fromRangeStart
        // records this fallback.
        piece.file = files.GetNextMissingPiece(state.rangeStart, state.rangeStart, state.rangeEnd,
                                               &piece.from, &piece.to);
        piece.fromRangeStart = !piece.file.isEmpty();
    }
    return piece;
}

TransferVerdict WebPieceChoice::JudgeRunningTransfer(const QString& current, LONG reported, DWORD threshold,
                                                     bool resume, const QString& nextFile, DWORD nextFrom,
                                                     const std::function<QString()>& askFromRangeStart)
{
    // Nothing missing from the read position: the transfer goes on only while the range start
    // still lacks something.
    if (nextFile.isEmpty())
        return askFromRangeStart().isEmpty() ? TransferVerdict::Abort : TransferVerdict::GoOn;
    if (!SameStoreFile(nextFile, current)) return TransferVerdict::Abort;
    // Without resume, a transfer of the same file goes on wherever it stands.
    if (!resume) return TransferVerdict::GoOn;
    // Widened to LONGLONG so reported plus threshold cannot overflow. With reported 50000 and
    // threshold 10000, a piece from 55000 goes on, while one from 45000 or 61000 aborts.
    const LONGLONG from = nextFrom;
    return from >= reported && from <= LONGLONG(reported) + threshold ? TransferVerdict::GoOn
                                                                      : TransferVerdict::Abort;
}

bool WebPieceChoice::SameStoreFile(const QString& a, const QString& b)
{
    // Names of different lengths, or shorter than four characters, are compared whole; otherwise
    // the last four characters are dropped, so "a.tmp" matches "a.wav" but not "b.wav".
    if (a.size() != b.size() || a.size() < 4) return a == b;
    return a.left(a.size() - 4) == b.left(b.size() - 4);
}

WebPiece WebPieceChoice::Choose(WebDownloadOwner& owner) const
{
    const WebPiece piece = PreferredPiece(owner);
    if (!piece.file.isEmpty()) return piece;
    return NextMissingPiece(owner.DownloadFiles(), owner.GetReadState());
}

TransferVerdict WebPieceChoice::JudgeRunning(const WebPiece& next, const QString& current, LONG reported,
                                             const std::function<bool()>& resumeSupported) const
{
    // A range-start piece counts as no piece at the position, so JudgeRunningTransfer asks the
    // lambda, which returns next.file.
    const QString atPosition = next.fromRangeStart ? QString() : next.file;
    // resumeSupported is asked last, so it is called only when the piece lies in the current file.
    const bool resume = !atPosition.isEmpty() && SameStoreFile(atPosition, current) && resumeSupported();
    return JudgeRunningTransfer(current, reported, ByteThreshold(), resume, atPosition, next.from,
                                [&] { return next.file; });
}

WebPiece WebPieceChoice::PreferredPiece(WebDownloadOwner& owner) const
{
    if (owner.IsAudioOpened()) return {};
    CVykDateTime requested;
    {
        std::lock_guard lock(m_mutex);
        requested = m_requestedTime;
    }
    // After ForgetRequestedTime the status is invalid, so no piece is preferred.
    if (requested.GetStatus() != CVykDateTime::valid) return {};
    CArrayVelmAudio& files = owner.DownloadFiles();
    const auto set = LockDownloadFiles(files);
    // GetAt may give null for the index found, and the check below covers that.
    const CVelmAudio* file = files.GetAt(files.IndexAtFileTime(requested.GetDate()));
    // Its missing bytes as any piece's are chosen, whatever the range: a fetch from its first byte again
    // would bring what is present, and the first check of that transfer aborted it for the missing piece.
    WebPiece piece;
    if (file && files.MissingPieceOf(*file, file->GetStartOffset(), file->GetStartOffset(),
                                     file->GetEndOffset(), &piece.from, &piece.to))
        piece.file = file->GetName();
    return piece;
}

void WebPieceChoice::SetRequestedTime(DATE time)
{
    std::lock_guard lock(m_mutex);
    m_requestedTime = CVykDateTime(time);
}

void WebPieceChoice::ForgetRequestedTime()
{
    std::lock_guard lock(m_mutex);
    m_requestedTime = CVykDateTime();
    m_requestedTime.SetStatus(CVykDateTime::invalid);
}

DWORD WebPieceChoice::ByteThreshold() const
{
    std::lock_guard lock(m_mutex);
    return m_byteThreshold;
}

void WebPieceChoice::SetByteThreshold(DWORD bytes)
{
    std::lock_guard lock(m_mutex);
    // The value is clamped, for example SetByteThreshold(500) stores 1000.
    m_byteThreshold = std::max(bytes, kMinimumByteThreshold);
}
