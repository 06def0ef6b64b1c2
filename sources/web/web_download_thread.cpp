// The download thread of CWebDownloader: its passes and the check of the running transfer.
#include "platform/com/connection_points.h"
#include "platform/kernel/wait.h"
#include "sources/web/web_downloader.h"
#include "sources/web/web_ftp_event_sink.h"

#include <QDeadlineTimer>

namespace {

constexpr DWORD kNoCookie = 0xFEFEFEFE;

// The downloader whose download thread this is.
thread_local const CWebDownloader* t_downloadThreadOf = nullptr;

bool consume(platform::Event& event)
{
    return platform::waitForSingle(event, 0) == WAIT_OBJECT_0;
}

} // namespace

HRESULT CWebDownloader::StartDownloadThread()
{
    {
        const auto object = LockObject();
        // With the audio opened, only a source that follows its audio downloads in the background.
        if (!m_owner.IsMonitoring() && m_owner.IsAudioOpened()) {
            const auto thread = LockThread();
            return m_thread && !m_stop->isSet() ? S_OK : E_FAIL;
        }
        m_run->set();
    }
    const auto thread = LockThread();
    if (m_thread && !m_stop->isSet()) return S_OK;
    if (m_thread) {
        // A thread told to stop (by a refused connection) ends on its own: wait for it before the next.
        platform::waitForSingle(*m_thread, INFINITE);
        m_thread.reset();
    }
    m_check->reset();
    m_leaving = false;
    m_stop->reset();
    m_transfer.Reset();
    m_thread = platform::Thread::start([this] { return RunDownloadThread(); });
    if (!m_thread) return E_FAIL;
    m_thread->setPriority(platform::ThreadPriority::Normal);
    return S_OK;
}

void CWebDownloader::StopDownloadThread(bool leaving)
{
    m_ftp.AssertCallable();
    assert(!m_downloadRole.isCurrent() && "the download thread cannot wait for its own end");
    if (leaving) m_leaving = true;
    m_stop->set();
    // The thread sees the stop between FTP calls only; an abort's wait for a server that holds back its
    // answer would keep it up to the abort's limit. Leaving drops a busy connection at once instead (one at
    // rest is left to the thread: its calls end soon); the call that fails for it is no error of the source.
    if (leaving)
        CallFtp([](IFTPHighLevel* ftp) {
            VARIANT_BOOL busy = VARIANT_FALSE;
            RETURN_IF_FAILED(ftp->IsFtpBusy(&busy));
            return busy ? ftp->FtpDisconnect() : S_OK;
        });
    {
        const auto thread = LockThread();
        if (m_thread) platform::waitForSingle(*m_thread, INFINITE);
        m_thread.reset();
    }
    SetCurrentDownload(QString(), 0);
}

bool CWebDownloader::FailureOfTheLeave() const
{
    return m_leaving.load() && t_downloadThreadOf == this;
}

bool CWebDownloader::IsDownloadThreadRunning()
{
    const auto thread = LockThread();
    return m_thread && !m_thread->hasEnded();
}

HRESULT CWebDownloader::AdviseSink(DWORD* cookie)
{
    *cookie = kNoCookie;
    return CallFtp([&](IFTPHighLevel* ftp) {
        ComPtr<IConnectionPointContainer> container;
        RETURN_IF_FAILED(ftp->QueryInterface(container.put()));
        ComPtr<IConnectionPoint> point;
        RETURN_IF_FAILED(container->FindConnectionPoint(DIID__DFTPEvents, point.put()));
        return point->Advise(static_cast<IDispatch*>(m_sink.get()), cookie);
    });
}

void CWebDownloader::UnadviseSink(DWORD cookie)
{
    if (cookie == kNoCookie) return;
    CallFtp([&](IFTPHighLevel* ftp) {
        ComPtr<IConnectionPointContainer> container;
        RETURN_IF_FAILED(ftp->QueryInterface(container.put()));
        ComPtr<IConnectionPoint> point;
        RETURN_IF_FAILED(container->FindConnectionPoint(DIID__DFTPEvents, point.put()));
        return point->Unadvise(cookie);
    });
}

DWORD CWebDownloader::RunDownloadThread()
{
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    {
        platform::ThreadRole::Scope role(m_downloadRole);
        t_downloadThreadOf = this;
        DWORD cookie = kNoCookie;
        AdviseSink(&cookie);
        bool refreshed = false; // the last idle pass listed again successfully; survives a pause
        FtpState known;         // what the FTP object said when last asked
        for (;;) {
            platform::Waitable* objects[] = {m_stop.get(), m_run.get()};
            if (platform::waitForMultiple(objects, false, INFINITE) != WAIT_OBJECT_0 + 1) break;
            // After a fetch that ended well the object is connected and idle, and the server's REST is as it
            // was: the question, a hand-off to the FTP object's thread and back, is left out then.
            const FtpState asked =
                m_transfer.TakeEndedWell() ? FtpState{false, true, known.resume} : (known = AskFtpState());
            if (asked.busy)
                BusyPass();
            else if (consume(*m_refresh))
                refreshed = SUCCEEDED(Refresh(true));
            else
                IdlePass(asked, &refreshed);
        }
        if (m_leaving)
            CallFtp([](IFTPHighLevel* ftp) { return ftp->FtpDisconnect(); });
        else
            CallFtp([](IFTPHighLevel* ftp) { return ftp->FtpAbort(); });
        UnadviseSink(cookie);
        t_downloadThreadOf = nullptr;
    }
    CoUninitialize();
    return 0;
}

// One call into the FTP object's thread for all three: each call costs a switch to it and back. Not asked
// after a fetch that ended well, the pass of nearly every file.
CWebDownloader::FtpState CWebDownloader::AskFtpState()
{
    VARIANT_BOOL connected = VARIANT_FALSE, busy = VARIANT_FALSE, resume = VARIANT_FALSE;
    const HRESULT hr = CallFtp([&](IFTPHighLevel* ftp) {
        RETURN_IF_FAILED(ftp->IsConnected(&connected));
        RETURN_IF_FAILED(ftp->IsFtpBusy(&busy));
        if (connected && FAILED(ftp->IsResumeSupported(&resume))) resume = VARIANT_FALSE;
        return S_OK;
    });
    FtpState state;
    state.busy = FAILED(hr) || busy;
    state.connected = SUCCEEDED(hr) && connected;
    state.resume = state.connected && resume;
    return state;
}

void CWebDownloader::BusyPass()
{
    VYK_ASSERT_ON_THREAD(m_downloadRole);
    // Until the transfer ends, a check is asked for, or the thread is stopped; at most half a second, as the
    // FTP object's state is asked again then.
    platform::Waitable* objects[] = {m_stop.get(), m_check.get(), m_transferEnded.get()};
    if (platform::waitForMultiple(objects, false, kBusyPassMs) == WAIT_OBJECT_0 + 1) CheckRunningTransfer();
}

void CWebDownloader::CheckRunningTransfer()
{
    const WebReadState state = m_owner.GetReadState(); // the reader's mutex comes before the set's
    CArrayVelmAudio& files = m_owner.DownloadFiles();
    LONG reported = 0;
    QString current;
    WebPiece next;
    bool headerKnown = false, refused = false, whole = false;
    {
        // The last byte reported and the next missing piece in one look: taken apart, a Progress between them
        // put the piece beyond the threshold from the byte reported, and a transfer bringing it was aborted.
        const auto set = LockDownloadFiles(files);
        current = GetCurrentDownload(&reported);
        const CVelmAudio* file =
            current.isEmpty() ? nullptr : WebDownloadListing::FindDownloadFile(files, current);
        headerKnown = file && file->HasOwnFormat();
        refused = file && file->GetRefusal() != 0;
        whole = file && file->GetPresentEnd() >= file->GetSize();
        next = WebPieceChoice::NextMissingPiece(files, state);
    }
    if (refused) {
        CallFtp([](IFTPHighLevel* ftp) { return ftp->FtpAbort(); });
        SetCurrentDownload(QString(), 0);
        return;
    }
    // Its last bytes are in and only the server's reply is awaited: the transfer ends sooner by itself.
    if (whole) return;
    if (!headerKnown) {
        // Looked at again once its header is in.
        m_check->set();
        platform::Waitable* objects[] = {m_stop.get(), m_transferEnded.get()};
        platform::waitForMultiple(objects, false, kBusyPassMs);
        return;
    }
    const auto resumeSupported = [&] {
        VARIANT_BOOL supported = VARIANT_FALSE;
        return SUCCEEDED(CallFtp([&](IFTPHighLevel* ftp) { return ftp->IsResumeSupported(&supported); })) &&
               supported;
    };
    if (m_pieces.JudgeRunning(next, current, reported, resumeSupported) == TransferVerdict::GoOn) return;
    m_transfer.Forget(); // an abort is no failure of the server's
    CallFtp([](IFTPHighLevel* ftp) { return ftp->FtpAbort(); });
    SetCurrentDownload(QString(), 0);
}

bool CWebDownloader::RestAfterFailedFetch()
{
    const WebTransfer::Outcome outcome = m_transfer.TakeOutcome();
    if (outcome == WebTransfer::Outcome::Fine) return false;
    if (outcome == WebTransfer::Outcome::GaveUp) {
        // As a refused connection does: the thread ends, the next read reports why.
        m_stop->set();
        return true;
    }
    // A check asked for the transfer that has just failed is moot; one asked for during the rest (a seek)
    // ends it once the next piece is another, and the next pass chooses anew. The failed piece itself is
    // asked for again only after the whole rest, whatever checks (a read waiting on it, its late Progress)
    // come meanwhile.
    m_check->reset();
    const WebPiece failed = m_pieces.Choose(m_owner);
    const QDeadlineTimer rest(kBusyPassMs);
    platform::Waitable* objects[] = {m_stop.get(), m_check.get()};
    while (platform::waitForMultiple(objects, false, DWORD(rest.remainingTime())) == WAIT_OBJECT_0 + 1) {
        const WebPiece next = m_pieces.Choose(m_owner);
        if (next.file != failed.file || next.from != failed.from) break;
    }
    return true;
}

void CWebDownloader::IdlePass(const FtpState& asked, bool* refreshed)
{
    VYK_ASSERT_ON_THREAD(m_downloadRole);
    if (RestAfterFailedFetch()) return; // the next pass looks again
    const WebPiece piece = m_pieces.Choose(m_owner);
    if (piece.file.isEmpty()) {
        if (*refreshed) {
            // Nothing new since the last listing: pause, disconnected, until started again. A start or a
            // refresh request made since the piece was chosen set the run event before this clears it, so
            // what it asks for is looked at again once the event is clear, and the thread goes on for it.
            m_run->reset();
            if (m_refresh->isSet() || !m_pieces.Choose(m_owner).file.isEmpty()) {
                m_run->set();
                return;
            }
            CallFtp([](IFTPHighLevel* ftp) { return ftp->FtpDisconnect(); });
            SetCurrentDownload(QString(), 0);
        } else {
            m_refresh->set();
        }
        return;
    }
    *refreshed = false;
    if (!asked.connected) {
        // Tried again on the next pass; a refused connection is not asked again at once.
        if (FAILED(CallFtp([](IFTPHighLevel* ftp) { return ftp->FtpConnect(); })))
            platform::waitForSingle(*m_stop, kBusyPassMs);
        return;
    }
    if (piece.from == 0) m_check->set(); // the first busy pass looks at this transfer
    // A started transfer is waited for at once, without asking the FTP object again whether it runs; a fetch
    // that starts none ends the wait as its Done would.
    if (m_transfer.Start(piece, asked.resume, [ended = m_transferEnded] { ended->set(); })) BusyPass();
}
