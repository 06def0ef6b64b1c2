/*
 * CWebAudioCore joins a reader of downloaded audio files (m_reader) with a downloader that fetches
 * them over FTP (m_downloader), and it reaches clients only through the hooks given at
 * construction. Opening lists the remote directory when no files are known and waits for a header.
 * Still holding the downloader's object and listing mutexes, it then copies out the path, span,
 * breaks and present spans, and it posts its events only after those locks are released. Reads and
 * seeks restart the download when needed, and closing stops the download before the files are
 * removed. The atomic m_opened makes a second opening return at once and lets only one closing
 * post its event.
 */
#include "sources/web/web_audio_core.h"

#include "shared/store/store_codes.h"
#include "shared/time/date_time_format.h"
#include "sources/web/web_download_codes.h"

CWebAudioCore::CWebAudioCore(WebAudioHooks hooks, FtpObjectFactory factory)
    : m_hooks(std::move(hooks)), m_downloader(*this, std::move(factory))
{
}

CWebAudioCore::~CWebAudioCore()
{
    // Teardown runs in the destructor body, so the hooks and the reader are still alive while it
    // runs.
    m_downloader.Teardown();
}

WebReadState CWebAudioCore::GetReadState()
{
    // Declares the lock order: the reader's mutex before the file set's mutex, wherever both are
    // held.
    VYK_ASSERT_LOCK_ORDER(m_reader.GetMutex(), DownloadFiles().GetMutex());
    std::lock_guard reader(m_reader.GetMutex());
    return {m_reader.GetPosition(), m_reader.GetRangeStart(), m_reader.GetRangeEnd()};
}

WebAudioSpan CWebAudioCore::GetAudioSpan()
{
    VYK_ASSERT_LOCK_ORDER(m_reader.GetMutex(), DownloadFiles().GetMutex());
    std::lock_guard reader(m_reader.GetMutex());
    WebAudioSpan span;
    span.start = m_reader.GetDate().GetDate();
    span.end = m_reader.GetEndTime();
    span.totalLength = m_reader.GetTotalLength();
    span.rangeStart = m_reader.GetRangeStart();
    span.rangeEnd = m_reader.GetRangeEnd();
    span.rangeStartTime = m_reader.GetRangeStartTime();
    span.rangeEndTime = m_reader.GetRangeEndTime();
    return span;
}

QString CWebAudioCore::DisplayName()
{
    // Anything but store audio has no name, and OpenAudio then posts an empty display name.
    if (!m_reader.IsStoreAudio(true)) return {};
    return m_reader.GetLocation() + QStringLiteral(" - ") + FormatDateTime(m_reader.GetDate().GetDate(), 3);
}

HRESULT CWebAudioCore::OpenAudio()
{
    QString path, location, displayName;
    WebAudioSpan span;
    Variant breaks;
    std::vector<std::pair<LONG, LONG>> present;
    {
        // std::scoped_lock takes both mutexes without deadlock, and every early return below
        // releases them.
        std::scoped_lock locks(m_downloader.ObjectMutex(), m_downloader.ListingMutex());
        if (m_opened.load()) return S_OK;
        location = m_reader.GetLocation();
        if (location.isEmpty() || m_reader.GetDate().GetStatus() != CVykDateTime::valid) {
            RecordError(WEB_E_NO_AUDIO, QStringLiteral("No audio specified."));
            return WEB_E_NO_AUDIO;
        }
        // The directory is listed only when the reader has no files; files copied in by
        // AdoptOpenedFiles skip this step.
        if (m_reader.GetFileCount() == 0) {
            RETURN_IF_FAILED(m_downloader.ListRemoteAudio());
            RETURN_IF_FAILED(m_downloader.ParseDirectoryListing());
        }
        // Any failure up to here leaves m_opened clear and posts nothing, so a later OpenAudio
        // starts over.
        RETURN_IF_FAILED(m_downloader.WaitForHeader(-1));
        m_opened.exchange(1);
        if (m_hooks.path) path = m_hooks.path();
        displayName = DisplayName();
        span = GetAudioSpan();
        // Breaks are rebuilt before they are read, so the event carries those of the current file
        // set.
        m_reader.RebuildBreaks();
        m_reader.GetBreaks(&breaks);
        CArrayVelmAudio& files = DownloadFiles();
        std::lock_guard set(files.GetMutex());
        for (int i = 0; i < files.GetCount(); ++i) {
            LONG from = 0, to = 0;
            // Only spans holding data (to > from) become DATAAVAILABLE events, one per file, and a
            // file with nothing present posts none.
            if (files.GetAt(i)->GetPresentSpan(&from, &to) && to > from) present.emplace_back(from, to);
        }
    }
    // These events are built from the copies taken above; only DATAAVAILABLE is posted with
    // normalPriority false.
    PostAudioEvent(DISPID_AUDIOEVENTS_OPENED,
                   {Variant(path), Variant(location), Variant::fromDate(span.start), Variant(displayName)},
                   true);
    PostAudioEvent(
        DISPID_AUDIOEVENTS_LENGTHCHANGED,
        {Variant::fromDate(span.start), Variant::fromDate(span.end), Variant(std::int32_t(span.totalLength))},
        true);
    PostAudioEvent(DISPID_AUDIOEVENTS_RANGECHANGED,
                   {Variant(std::int32_t(span.rangeStart)), Variant(std::int32_t(span.rangeEnd)),
                    Variant::fromDate(span.rangeStartTime), Variant::fromDate(span.rangeEndTime)},
                   true);
    PostAudioEvent(DISPID_AUDIOEVENTS_BREAKSCHANGED, {breaks}, true);
    for (const auto& [from, to] : present)
        PostAudioEvent(DISPID_AUDIOEVENTS_DATAAVAILABLE,
                       {Variant(std::int32_t(from)), Variant(std::int32_t(to))}, false);
    return S_OK;
}

bool CWebAudioCore::CloseAudio()
{
    // The download stops before the locks are taken and the files are closed and removed.
    m_downloader.StopDownloading();
    bool wasOpened = false;
    {
        std::scoped_lock locks(m_downloader.ObjectMutex(), m_downloader.ListingMutex());
        if (m_opened.load()) {
            m_reader.CloseFile();
            m_reader.RemoveFiles();
            // The exchange makes wasOpened true only for the call that actually cleared the flag,
            // so CLOSED is posted once.
            wasOpened = m_opened.exchange(0) != 0;
        }
    }
    if (wasOpened) PostAudioEvent(DISPID_AUDIOEVENTS_CLOSED, {}, true);
    return wasOpened;
}

bool CWebAudioCore::AdoptOpenedFiles(CWebAudioCore& source)
{
    std::scoped_lock locks(m_downloader.ObjectMutex(), m_downloader.ListingMutex());
    // Adoption needs every source file copied (equal counts); otherwise the reader is reset and
    // false returned.
    if (m_reader.CopyFiles(source.m_reader) && m_reader.GetFileCount() == source.m_reader.GetFileCount()) {
        m_reader.RebuildBreaks();
        // What has not arrived yet is fetched by a thread of the copy's own, started as an opening starts it
        // (once opened, only a followed audio starts one).
        if (!m_reader.IsRangePresent() && FAILED(m_downloader.StartDownloadThread())) {
            m_reader.Reset();
            return false;
        }
        m_opened.exchange(1);
        return true;
    }
    m_reader.Reset();
    return false;
}

void CWebAudioCore::SetMonitoring(bool on)
{
    m_monitoring.store(on);
    if (on) {
        // Turning monitoring on restarts the download with GaveUp::Keep, as a buffering read first
        // does.
        m_downloader.EnsureDownloading(CWebDownloader::GaveUp::Keep);
    } else {
        m_downloader.StopDownloading();
    }
}

long CWebAudioCore::ReadBlock(VYKAUDIODATA* data, WAVEFORMATEX** format, LONG* position)
{
    long code = m_reader.ReadBlock(data, format, position);
    // Data and errors return directly; only a buffering result drives the downloader.
    if (code != VYK_BUFFERING) return code;
    HRESULT hr = m_downloader.EnsureDownloading(CWebDownloader::GaveUp::Keep);
    if (hr == S_FALSE) {
        // The download gave up: nothing more comes before a read starts it anew. What is present after the
        // position is read without the buffer time; the read that needs a missing byte ends with the failure.
        code = m_reader.ReadBlock(data, format, position, nullptr, COpenAudio::ReadWait::PresentOnly);
        if (code != VYK_BUFFERING) return code;
        hr = m_downloader.EnsureDownloading(CWebDownloader::GaveUp::Take);
    }
    // A failed HRESULT is returned as the read's code; otherwise clients see "Buffering..." and
    // the read returns 0.
    if (FAILED(hr)) return long(hr);
    PostAudioEvent(DISPID_AUDIOEVENTS_STATUSMESSAGE,
                   {Variant(std::int16_t(0)), Variant(QStringLiteral("Buffering...")), Variant(QString()),
                    Variant(std::int32_t(0))},
                   true);
    return 0;
}

long CWebAudioCore::Seek(LONG ms)
{
    // SeekTo may adjust ms through its pointer; the check and the download restart follow whatever
    // code it returns.
    const long code = m_reader.SeekTo(&ms);
    m_downloader.RequestCheck();
    m_downloader.EnsureDownloading(CWebDownloader::GaveUp::Keep);
    return code;
}

void CWebAudioCore::PostAudioEvent(DISPID dispid, std::vector<Variant> args, bool normalPriority)
{
    // Without a postEvent hook, events are dropped.
    if (m_hooks.postEvent) m_hooks.postEvent(dispid, std::move(args), normalPriority);
}

void CWebAudioCore::RecordError(HRESULT code, const QString& text)
{
    // Without a recordError hook, errors are dropped.
    if (m_hooks.recordError) m_hooks.recordError(code, text);
}
