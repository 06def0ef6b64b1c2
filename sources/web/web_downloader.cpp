#include "sources/web/web_downloader.h"

#include "platform/com/com_object.h"
#include "platform/com/connection_points.h"
#include "platform/com/marshal.h"
#include "platform/kernel/timing.h"
#include "platform/kernel/wait.h"
#include "platform/net/socket_errors.h"
#include "sources/web/web_download_codes.h"
#include "sources/web/web_ftp_event_sink.h"

#include "shared/convert/wave_format_tags.h"
#include "shared/errors/error_text.h"
#include "shared/errors/module_resources.h"
#include "shared/errors/shared_strings.h"
#include "shared/store/velm_file.h"

#include <cstring>

namespace {

constexpr VykStringEntry kDownloadStrings[] = {
    {WEB_IDS_HEADER_TIMEOUT, "Unable to download audio header."},
    {WEB_IDS_WRITE_FAILED, "Download failed."},
    {WEB_IDS_DOWNLOAD_FAILED, "Download failed."},
};

} // namespace

std::span<const VykStringEntry> WebDownloadStrings()
{
    return kDownloadStrings;
}

QString WebDownloadText(unsigned id)
{
    QString text;
    if (TheModuleResources().LoadInstanceString(id, text, 1024)) return text;
    for (const std::span<const VykStringEntry> table : {WebDownloadStrings(), SharedStringEntries()})
        for (const VykStringEntry& entry : table)
            if (entry.id == id) return QString::fromUtf8(entry.text);
    return {};
}

CWebDownloader::CWebDownloader(WebDownloadOwner& owner, FtpObjectFactory factory)
    : m_owner(owner), m_ftp(std::move(factory), owner),
      m_listing(owner, m_ftp, m_folders,
                [this](HRESULT code, const QString& text) { RecordOwnError(code, text); }),
      m_transfer(
          owner, m_ftp, m_listing, m_folders,
          [this](HRESULT code, const QString& text) { RecordOwnError(code, text); }, m_downloadRole)
{
}

CWebDownloader::~CWebDownloader()
{
    StopDownloadThread();
    if (m_sink) m_sink->Detach();
}

HRESULT CWebDownloader::CreateFtpConnection()
{
    RETURN_IF_FAILED(m_ftp.Create());
    return WebFtpEventSink::create(m_sink, this);
}

void CWebDownloader::AssertNoInnerLockHeld() const
{
    VYK_ASSERT_NO_LEAF_HELD();
    assert(!platform::heldByCurrentThread(m_owner.DownloadFiles().GetMutex()) && "not under the set's mutex");
}

std::unique_lock<CWebDownloader::Mutex> CWebDownloader::LockObject() const
{
    VYK_ASSERT_LOCK_ORDER(m_objectMutex, m_listing.ListingMutex());
    VYK_ASSERT_LOCK_ORDER(m_objectMutex, m_threadLock);
    AssertNoInnerLockHeld();
    return std::unique_lock(m_objectMutex);
}

std::unique_lock<CWebDownloader::Mutex> CWebDownloader::LockListing() const
{
    VYK_ASSERT_LOCK_ORDER(m_listing.ListingMutex(), m_threadLock);
    AssertNoInnerLockHeld();
    return std::unique_lock(m_listing.ListingMutex());
}

std::unique_lock<CWebDownloader::ThreadLock> CWebDownloader::LockThread()
{
    AssertNoInnerLockHeld();
    return std::unique_lock(m_threadLock);
}

HRESULT CWebDownloader::RecordFtpError(HRESULT hr)
{
    return RecordOwnError(hr, m_ftp.LastErrorText());
}

HRESULT CWebDownloader::RecordOwnError(HRESULT code, const QString& text)
{
    if (FailureOfTheLeave()) return code;
    m_owner.RecordError(code, text);
    return code;
}

std::unique_ptr<platform::UserWait::Waiting> CWebDownloader::WaitOnServer()
{
    platform::UserWait* user = platform::UserWait::current();
    if (!user) return nullptr;
    QString host;
    SHORT port = 0;
    CallFtpFull([&](IFTP* ftp) {
        RETURN_IF_FAILED(ftp->get_Host(&host));
        return ftp->get_Port(&port);
    });
    host = host.mid(host.lastIndexOf(u'@') + 1); // no logon shown
    const QString text = QStringLiteral("Waiting for the FTP server %1:%2 ... (Stop or Esc ends the wait)")
                             .arg(host)
                             .arg(std::uint16_t(port));
    // The operation under way is aborted: a logon the server never answers ends at once, a listing within the
    // abort's own bound. A header wait wakes.
    return std::make_unique<platform::UserWait::Waiting>(user, text, [this] {
        CallFtpFull([](IFTP* ftp) {
            LONG state = StateNotConnected;
            if (FAILED(ftp->get_State(&state)) || state == StateNotConnected || state == StateConnected)
                return S_OK;
            return ftp->Abort();
        });
        m_header->set();
    });
}

HRESULT CWebDownloader::RecordCancel()
{
    return RecordOwnError(WEB_E_CANCELLED, GetErrorText(WEB_E_CANCELLED));
}

HRESULT CWebDownloader::EnsureDownloading(GaveUp gaveUp)
{
    RETURN_IF_FAILED(m_owner.OpenAudio());
    const WebTransfer::Failure failure = m_transfer.GivenUp(gaveUp == GaveUp::Take);
    if (gaveUp == GaveUp::Keep && FAILED(failure.code)) return S_FALSE;
    if (FAILED(failure.code)) {
        // The thread ended on a fetch that kept failing: this read fails with it; the next starts anew.
        StopDownloadThread();
        CallFtp([](IFTPHighLevel* ftp) { return ftp->FtpDisconnect(); });
        return RecordOwnError(failure.code, failure.text);
    }
    const WebReadState state = m_owner.GetReadState();
    // An opened audio that is not monitored starts no thread: what is missing then fails the read (E_FAIL)
    // rather than waiting for ever.
    const HRESULT started = m_owner.DownloadFiles().IsRangePresent(state.rangeStart, state.rangeEnd)
                                ? S_OK
                                : StartDownloadThread();
    VARIANT_BOOL connected = VARIANT_FALSE;
    HRESULT hr = CallFtp([&](IFTPHighLevel* ftp) { return ftp->IsConnected(&connected); });
    if (SUCCEEDED(hr) && !connected) hr = CallFtp([](IFTPHighLevel* ftp) { return ftp->FtpConnect(); });
    if (SUCCEEDED(hr) && SUCCEEDED(started)) return S_OK;
    if (FAILED(hr))
        RecordFtpError(hr);
    else
        hr = started;
    StopDownloadThread();
    CallFtp([](IFTPHighLevel* ftp) { return ftp->FtpDisconnect(); });
    return hr;
}

// ---- the events of the FTP object, on its thread

namespace {

// Whether two formats agree in their 18 bytes and their extra bytes.
bool SameWholeFormat(const WAVEFORMATEX* a, const WAVEFORMATEX* b)
{
    const std::size_t size = WaveFormatSize(a);
    return size == WaveFormatSize(b) && std::memcmp(a, b, size) == 0;
}

} // namespace

void CWebDownloader::OnProgress(const QString& name, LONG byteStart, LONG byteEnd)
{
    CArrayVelmAudio& files = m_owner.DownloadFiles();
    const WebReadState state = m_owner.GetReadState(); // the reader's mutex comes before the set's
    LONG fromMs = 0, toMs = 0;
    bool formatChanged = false, timelineChanged = false;
    QString refused;
    {
        const auto set = LockDownloadFiles(files);
        CVelmAudio* file = WebDownloadListing::FindDownloadFile(files, name);
        if (!file) return;
        const WaveFormatPtr before = file->GetFormatPtr(true);
        const bool headerBefore = file->HasOwnFormat();
        const LONG lengthBefore = files.GetTotalLength();
        m_transfer.SetPosition(byteEnd);
        if (byteStart < byteEnd) {
            files.DataArrived(file->GetPath(), DWORD(byteStart), DWORD(byteEnd), &fromMs, &toMs);
            if (toMs >= state.rangeEnd) m_check->set();
            const WaveFormatPtr after = file->GetFormatPtr(true);
            formatChanged = before && after && !SameWholeFormat(before.get(), after.get());
            // A header in place of its estimate moves the day's length or its breaks: the clients hear of it
            // as of a new format. (Until the audio is opened, the opening gathers them after this.)
            if (m_owner.IsAudioOpened() && !formatChanged &&
                (file->HasOwnFormat() != headerBefore || files.GetTotalLength() != lengthBefore)) {
                const std::vector<LONG> breaks = files.GetBreakList();
                files.RebuildBreaks();
                timelineChanged = files.GetTotalLength() != lengthBefore || files.GetBreakList() != breaks;
            }
            if (file->GetRefusal() == 0 && file->HeaderOverdue()) {
                file->Refuse(VYK_NO_WAVE_FORMAT);
                refused = file->GetName();
            }
        }
        // The header wait looks again: a header came, or a file turned out to have none.
        if (files.HasFormat() || file->HeaderUnavailable()) m_header->set();
    }
    if (!refused.isEmpty()) {
        RefuseTransfer(refused);
        return;
    }
    if (formatChanged || timelineChanged) {
        const auto growth = GatherGrowth();
        PostGrowth(growth.first, growth.second);
    }
    if (fromMs != toMs)
        m_owner.PostAudioEvent(DISPID_AUDIOEVENTS_DATAAVAILABLE,
                               {Variant(std::int32_t(fromMs)), Variant(std::int32_t(toMs))}, false);
}

void CWebDownloader::OnDone(LONG /*lastMethod*/, SHORT errorCode, const QString& errorText)
{
    // The next file's fetch starts here, without the download thread: waking it and its hand-back to this
    // thread cost two waits for a core each file on a busy machine. It stays in its busy pass meanwhile.
    if (m_transfer.Ended(errorCode, errorText) && ChainNextFetch()) return;
    m_transferEnded->set();
    HRESULT code = S_OK;
    unsigned textId = 0;
    if (errorCode == platform::net::WSAECONNREFUSED) {
        code = WEB_E_CONNECTION_REFUSED;
        textId = WEB_IDS_DOWNLOAD_FAILED;
    } else if (errorCode == FtpErrCouldNotWriteFile) {
        code = WEB_E_COULD_NOT_WRITE;
        textId = WEB_IDS_WRITE_FAILED;
    } else {
        return;
    }
    // The FTP object's text says which server or which local file, and whose disk is full.
    QString text = QStringLiteral("%1  (%2)").arg(WebDownloadText(textId)).arg(std::uint32_t(code), 0, 16);
    if (!errorText.isEmpty()) text += QStringLiteral("  ") + errorText;
    if (code == WEB_E_COULD_NOT_WRITE) {
        // Fetching again cannot help: the thread ends and the next read fails with this, rather than waiting
        // for audio that cannot be written.
        m_transfer.GiveUp({code, text});
    }
    // Only the signal: the download thread may be waiting in a call for this very thread.
    m_stop->set();
    m_owner.PostAudioEvent(DISPID_AUDIOEVENTS_STATUSMESSAGE,
                           {Variant(std::int16_t(2)), Variant(text),
                            Variant(QString::fromLatin1(kWebHelpFile)),
                            Variant(std::int32_t(kWebDownloadFailedHelpContext))},
                           true);
    if (code == WEB_E_CONNECTION_REFUSED) m_owner.RecordError(code, text);
}

bool CWebDownloader::ChainNextFetch()
{
    // A stop, a pause or a refresh asked for is the download thread's to serve, as is a piece within a file
    // (whether the server resumes is asked there).
    if (!m_ftp.OnObjectThread() || m_stop->isSet() || !m_run->isSet() || m_refresh->isSet()) return false;
    const WebPiece piece = m_pieces.Choose(m_owner);
    if (piece.file.isEmpty() || piece.from != 0) return false;
    m_check->set(); // as for every fetch from a file's start: the thread's busy pass looks at it
    return m_transfer.Start(piece, false, [ended = m_transferEnded] { ended->set(); });
}

// ---- settings

QString CWebDownloader::GetDownloadDirectory()
{
    return m_folders.Directory();
}

void CWebDownloader::SetDownloadDirectory(const QString& directory)
{
    if (m_folders.SetDirectory(directory)) m_owner.CloseReaderFile();
}

QString CWebDownloader::GetDownloadFolder()
{
    return m_folders.Folder();
}

void CWebDownloader::ShareDownloadFolder(CWebDownloader& source)
{
    m_folders.ShareFrom(source.m_folders);
}

void CWebDownloader::CopyListedNames(CWebDownloader& source)
{
    m_listing.CopyNamesFrom(source.m_listing);
}

DWORD CWebDownloader::GetHeaderTimeout()
{
    const auto object = LockObject();
    return m_headerTimeout;
}

void CWebDownloader::SetHeaderTimeout(DWORD ms)
{
    const auto object = LockObject();
    m_headerTimeout = std::max(ms, kMinimumHeaderTimeout);
}

void CWebDownloader::Teardown()
{
    StopDownloadThread(true);
    if (m_ftp.Object()) CallFtp([](IFTPHighLevel* ftp) { return ftp->FtpDisconnect(); });
    if (m_sink) m_sink->Detach();
    m_ftp.Release();
    m_folders.Release();
}

// ---- the listing again

HRESULT CWebDownloader::ListRemoteAudio()
{
    const auto listing = LockListing();
    const auto waiting = WaitOnServer();
    return m_listing.List(waiting.get());
}

HRESULT CWebDownloader::ParseDirectoryListing()
{
    const auto object = LockObject();
    const auto listing = LockListing();
    return m_listing.Parse();
}

std::pair<WebAudioSpan, Variant> CWebDownloader::GatherGrowth()
{
    const WebAudioSpan span = m_owner.GetAudioSpan();
    CArrayVelmAudio& files = m_owner.DownloadFiles();
    files.RebuildBreaks();
    Variant breaks;
    files.GetBreaks(&breaks);
    return {span, breaks};
}

void CWebDownloader::PostGrowth(const WebAudioSpan& span, const Variant& breaks)
{
    m_owner.PostAudioEvent(
        DISPID_AUDIOEVENTS_LENGTHCHANGED,
        {Variant::fromDate(span.start), Variant::fromDate(span.end), Variant(std::int32_t(span.totalLength))},
        true);
    m_owner.PostAudioEvent(DISPID_AUDIOEVENTS_RANGECHANGED,
                           {Variant(std::int32_t(span.rangeStart)), Variant(std::int32_t(span.rangeEnd)),
                            Variant::fromDate(span.rangeStartTime), Variant::fromDate(span.rangeEndTime)},
                           true);
    m_owner.PostAudioEvent(DISPID_AUDIOEVENTS_BREAKSCHANGED, {breaks}, true);
}

HRESULT CWebDownloader::Refresh(bool onDownloadThread)
{
    std::pair<WebAudioSpan, Variant> growth;
    bool grew = false;
    {
        std::unique_lock object(m_objectMutex, std::defer_lock);
        std::unique_lock listing(m_listing.ListingMutex(), std::defer_lock);
        if (!onDownloadThread) {
            object = LockObject();
            listing = LockListing();
        } else {
            AssertNoInnerLockHeld();
            // A client may hold both while it waits for this thread's end.
            while (std::try_lock(object, listing) != -1) {
                if (platform::waitForSingle(*m_stop, kLockRetryMs) == WAIT_OBJECT_0) return E_ABORT;
            }
        }
        CArrayVelmAudio& files = m_owner.DownloadFiles();
        const LONG before = files.GetTotalLength();
        HRESULT hr = ListRemoteAudio();
        if (SUCCEEDED(hr)) hr = ParseDirectoryListing();
        if (FAILED(hr)) return hr;
        if (files.GetTotalLength() > before) {
            grew = true;
            growth = GatherGrowth();
        }
    }
    if (grew) PostGrowth(growth.first, growth.second);
    return S_OK;
}
