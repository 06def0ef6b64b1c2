/*
 * Starts one file-segment fetch through the FTP link and keeps, under m_mutex, what the start and
 * the Done event leave for the download thread. Start marks a fetch under way and posts Fetch to
 * the FTP object's apartment. The fetch then ends either in StartFailed, when the call could not
 * be made, or in Ended, when Done arrives. Whichever first clears m_fetching records the result,
 * so each fetch is counted once. The download thread collects the results with TakeEndedWell and
 * TakeOutcome, and TakeOutcome turns kFetchTries failures without a good end between them into
 * GaveUp.
 */
#include "sources/web/web_transfer.h"

#include "interfaces/vyk_ftp_codes.h"
#include "shared/store/velm_file.h"

#include <utility>

WebTransfer::WebTransfer(WebDownloadOwner& owner, WebFtpLink& ftp, WebDownloadListing& listing,
                         WebDownloadFolders& folders, WebDownloadListing::RecordFailure recordFailure,
                         const platform::ThreadRole& downloadRole)
    : m_owner(owner), m_ftp(ftp), m_listing(listing), m_folders(folders),
      m_recordFailure(std::move(recordFailure)), m_downloadRole(downloadRole)
{
}

void WebTransfer::Reset()
{
    std::lock_guard lock(m_mutex);
    // m_gaveUp, the current name and the position are left as they are.
    m_fetching = m_fetchFailed = m_endedWell = false;
    m_failedFetches = 0;
}

bool WebTransfer::Start(const WebPiece& piece, bool resume, std::function<void()> notStarted)
{
    assert((m_downloadRole.isCurrent() || m_ftp.OnObjectThread()) &&
           "on the download thread, or chained on the FTP object's thread");
    // The current name and position are set even when the file is not found below and Start
    // returns false.
    SetCurrent(piece.file, LONG(piece.from));
    const QString remote = m_listing.RemotePath(piece.file);
    CArrayVelmAudio& files = m_owner.DownloadFiles();
    QString local;
    DWORD stop = piece.to;
    {
        const auto set = LockDownloadFiles(files);
        CVelmAudio* file = WebDownloadListing::FindDownloadFile(files, piece.file);
        // For an unknown file nothing is marked as fetching and nothing is posted.
        if (!file) return false;
        // The bytes before the segment are missing until fetched (the file is ".tmp" meanwhile).
        if (resume && piece.from > 0 && file->GetPresentEnd() < piece.from) file->Extend(piece.from);
        local = file->GetPath();
        // Never past the size the listing gave, whatever the server sends.
        if (stop == 0 || stop > file->GetSize()) stop = file->GetSize();
    }
    m_folders.NoteDownload(piece.file);
    {
        std::lock_guard lock(m_mutex);
        // This is set before the Post, so a StartFailed or Done coming from the posted task finds
        // the fetch under way.
        m_fetching = true;
        m_endedWell = false;
    }
    // A segment from 0 needs no REST; without REST every fetch starts there.
    const DWORD from = resume ? piece.from : 0;
    // The task captures this, so the WebTransfer must outlive every posted Fetch.
    if (m_ftp.Post([this, from, stop, remote, local, notStarted = std::move(notStarted)](IFTPHighLevel* ftp) {
            Fetch(ftp, from, stop, remote, local, notStarted);
        }))
        return true;
    // Post fails when there is no object or its apartment has ended; this is recorded as a
    // disconnection.
    StartFailed(RPC_E_DISCONNECTED, QString());
    return false;
}

void WebTransfer::Fetch(IFTPHighLevel* ftp, DWORD from, DWORD stop, const QString& remote,
                        const QString& local, const std::function<void()>& notStarted)
{
    // ftp is null when the object does not answer IFTPHighLevel.
    if (!ftp) {
        StartFailed(E_NOINTERFACE, QString());
        notStarted();
        return;
    }
    VARIANT_BOOL connected = VARIANT_FALSE, busy = VARIANT_TRUE;
    if (FAILED(ftp->IsConnected(&connected)) || !connected || FAILED(ftp->IsFtpBusy(&busy)) || busy) {
        // Dropped since it was queued, or busy with another's call: the next pass asks how the object stands.
        Forget();
        notStarted();
        return;
    }
    // Success here means only that the segment fetch has started; its end comes through Done and
    // Ended.
    const HRESULT hr = ftp->FetchFileSegment(LONG(from), LONG(stop), remote, local);
    if (SUCCEEDED(hr)) return;
    StartFailed(hr, m_ftp.LastErrorText());
    notStarted();
}

void WebTransfer::StartFailed(HRESULT hr, const QString& text)
{
    // The failure is always recorded, even when it is not counted below.
    m_recordFailure(hr, text);
    std::lock_guard lock(m_mutex);
    // Counted once: unless its Done has already told of it.
    if (std::exchange(m_fetching, false)) {
        m_fetchFailed = true;
        m_lastFailure = {hr, text};
    }
}

bool WebTransfer::Ended(SHORT errorCode, const QString& errorText)
{
    std::lock_guard lock(m_mutex);
    // A Done with no fetch under way, for example after StartFailed or Forget, is ignored and
    // returns false.
    if (!std::exchange(m_fetching, false)) return false;
    m_fetchFailed = errorCode != 0;
    m_endedWell = !m_fetchFailed;
    if (m_fetchFailed)
        m_lastFailure = {FTP_ERROR_BASE | HRESULT(std::uint16_t(errorCode)), errorText};
    else
        m_failedFetches = 0;
    return m_endedWell;
}

void WebTransfer::Forget()
{
    std::lock_guard lock(m_mutex);
    m_fetching = false;
}

bool WebTransfer::TakeEndedWell()
{
    VYK_ASSERT_ON_THREAD(m_downloadRole);
    std::lock_guard lock(m_mutex);
    return std::exchange(m_endedWell, false);
}

WebTransfer::Outcome WebTransfer::TakeOutcome()
{
    VYK_ASSERT_ON_THREAD(m_downloadRole);
    std::lock_guard lock(m_mutex);
    if (!std::exchange(m_fetchFailed, false)) return Outcome::Fine;
    // Each failure taken raises the count; the kFetchTries-th one returns GaveUp and starts the
    // count again.
    if (++m_failedFetches < kFetchTries) return Outcome::Failed;
    m_failedFetches = 0;
    // This failure stays in m_gaveUp until GivenUp(true) takes it.
    m_gaveUp = m_lastFailure;
    return Outcome::GaveUp;
}

void WebTransfer::GiveUp(Failure failure)
{
    std::lock_guard lock(m_mutex);
    m_gaveUp = std::move(failure);
}

WebTransfer::Failure WebTransfer::GivenUp(bool take)
{
    std::lock_guard lock(m_mutex);
    // With take false the failure is only read and stays stored.
    return take ? std::exchange(m_gaveUp, {}) : m_gaveUp;
}

QString WebTransfer::Current(LONG* position) const
{
    std::lock_guard lock(m_mutex);
    if (position) *position = m_position;
    return m_current;
}

void WebTransfer::SetCurrent(const QString& name, LONG start)
{
    std::lock_guard lock(m_mutex);
    m_current = name;
    m_position = start;
}

void WebTransfer::SetPosition(LONG position)
{
    std::lock_guard lock(m_mutex);
    // Only the position moves; the current name stays as it is.
    m_position = position;
}
