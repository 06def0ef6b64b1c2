// CWebDownloader: the listing of a location's files, the entries it makes in the file set, and the listing
// again while the audio is followed.
#include "sources/web/web_downloader.h"

#include "interfaces/vyk_ftp_codes.h"
#include "platform/kernel/wait.h"
#include "shared/store/velm_file.h"
#include "sources/web/web_download_codes.h"

// ---- the listing

HRESULT CWebDownloader::ListPattern(const QString& pattern, LONG* items, bool* refused)
{
    *items = 0;
    if (refused) *refused = false;
    const HRESULT hr = CallFtp([&](IFTPHighLevel* ftp) {
        RETURN_IF_FAILED(ftp->GetDirectoryListing(pattern));
        return ftp->get_DirItems(items);
    });
    // Servers that match names literally answer an empty match with "no such file".
    const LONG number = LONG(unsigned(hr) & 0xFFFF);
    if (FAILED(hr) && (number == FtpReplyError(450) || number == FtpReplyError(550))) {
        *items = 0;
        if (refused) *refused = true;
        return S_OK;
    }
    return hr;
}

HRESULT CWebDownloader::ListRemoteAudio(const QString& location)
{
    m_listedItems = 0;
    const auto waiting = WaitOnServer();
    const auto cancelled = [&] { return waiting && waiting->IsCancelled(); };
    if (cancelled()) return RecordCancel();
    HRESULT hr = CallFtp([](IFTPHighLevel* ftp) { return ftp->FtpConnect(); });
    if (cancelled()) return RecordCancel();
    if (FAILED(hr)) return RecordFtpError(hr);
    const QString folder = GetRemoteDirectory();
    QString base = folder;
    if (!base.isEmpty() && !base.endsWith(u'/')) base += u'/';
    base += QString(location).replace(u' ', u'?');
    LONG items = 0;
    bool lowerRefused = false, upperRefused = false;
    if (!m_listFolder) {
        hr = ListPattern(base + QStringLiteral("*.wav"), &items, &lowerRefused);
        if (SUCCEEDED(hr) && items == 0)
            hr = ListPattern(base + QStringLiteral("*.WAV"), &items, &upperRefused);
    }
    if (cancelled()) return RecordCancel();
    if (SUCCEEDED(hr) && items == 0) {
        // A server that refuses a pattern (or reads it otherwise) lists its folder: the names are sifted
        // here (ParseDirectoryListing). One that refused both is listed so from now on.
        hr = ListPattern(folder, &items);
        if (lowerRefused && upperRefused) m_listFolder = true;
    }
    if (cancelled()) return RecordCancel();
    if (SUCCEEDED(hr)) {
        m_listedItems = items;
        return S_OK;
    }
    if (LONG(unsigned(hr) & 0xFFFF) == FtpErrUnexpected) // a pattern the FTP object refuses
        return RecordOwnError(WEB_E_NO_AUDIO, QStringLiteral("No audio specified."));
    return RecordFtpError(hr);
}

HRESULT CWebDownloader::ParseDirectoryListing()
{
    std::lock_guard object(m_objectMutex);
    CArrayVelmAudio& files = m_owner.DownloadFiles();
    const QString location = files.GetLocation();
    const CVykDateTime day = files.GetDate();
    // One call in the FTP object's apartment reads every line: a marshalled call per field would cost more
    // than the parsing. A line that ends in a store name of another day is not parsed at all (a month's
    // listing holds thirty days).
    std::vector<std::pair<QString, LONG>> listed;
    const LONG count = m_listedItems;
    HRESULT hr = CallFtp([&](IFTPHighLevel* ftp) -> HRESULT {
        ComPtr<IFTPParser> parser;
        RETURN_IF_FAILED(m_parser->QueryInterface(parser.put()));
        for (LONG i = 0; i < count; ++i) {
            QString line, name;
            LONG size = 0;
            if (FAILED(ftp->get_DirItem(i, &line)) || !MayBeOfDay(line, day) ||
                FAILED(parser->put_DirItem(line)) || FAILED(parser->get_Size(&size)) ||
                FAILED(parser->get_Name(&name)))
                continue; // a line that does not parse is skipped
            listed.emplace_back(name, size);
        }
        return S_OK;
    });
    if (FAILED(hr)) return RecordFtpError(hr);
    // Files of other days, and of other locations that share the name's beginning, are not this audio's: a
    // month's listing makes no entry for them.
    for (const auto& [name, size] : listed)
        if (IsListedFileOfDay(name, location, day)) UpdateFile(name, DWORD(size));
    if (files.GetCount() == 0)
        return RecordOwnError(WEB_E_FILES_NOT_FOUND,
                              QStringLiteral("Specified audio files could not be found."));
    return S_OK;
}

bool CWebDownloader::MayBeOfDay(const QString& line, const CVykDateTime& day)
{
    // The text after the line's last "_" up to its last ".": a store name's start when the line ends in one.
    const ULONGLONG start = StartTimeFromName(line);
    return start == 0 || day.GetStatus() != CVykDateTime::valid ||
           SameDay(day, CVykDateTime(FILETIME::fromValue(start)));
}

bool CWebDownloader::IsListedFileOfDay(const QString& name, const QString& location, const CVykDateTime& day)
{
    const QString file = FileNameFromPath(name);
    if (!file.endsWith(QStringLiteral(".wav"), Qt::CaseInsensitive)) return false;
    const ULONGLONG start = StartTimeFromName(file);
    if (start == 0) return false;
    if (!location.isEmpty() && LocationOfName(file).compare(location, Qt::CaseInsensitive) != 0) return false;
    return day.GetStatus() != CVykDateTime::valid || SameDay(day, CVykDateTime(FILETIME::fromValue(start)));
}

long CWebDownloader::UpdateFile(const QString& listed, DWORD size)
{
    const qsizetype cut = std::max(listed.lastIndexOf(u'/'), listed.lastIndexOf(u'\\'));
    const QString name = listed.mid(cut + 1);
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral(".."))
        return VYK_FILE_MISMATCH;
    const QString folder = GetDownloadFolder();
    if (folder.isEmpty()) return E_ACCESSDENIED;
    const QString full = folder + u'/' + name;
    CArrayVelmAudio& files = m_owner.DownloadFiles();
    long code = 0;
    {
        std::lock_guard set(files.GetMutex());
        code = FindDownloadFile(full) ? files.SetFileSize(full, size, 0) : files.AddFile(full, size);
    }
    if (code == 0) {
        std::lock_guard directory(m_directoryMutex);
        m_remoteNames.insert(name.left(name.size() - 4), name);
    }
    return code;
}

CVelmAudio* CWebDownloader::FindDownloadFile(const QString& name)
{
    CArrayVelmAudio& files = m_owner.DownloadFiles();
    if (CVelmAudio* file = files.FindFile(name)) return file;
    if (name.size() < 4) return nullptr;
    const QString stem = name.left(name.size() - 4);
    if (CVelmAudio* file = files.FindFile(stem + QStringLiteral(".tmp"))) return file;
    return files.FindFile(stem + QStringLiteral(".wav"));
}

// ---- the listing again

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
        std::unique_lock listing(m_listingMutex, std::defer_lock);
        if (!onDownloadThread) {
            object.lock();
            listing.lock();
        } else {
            // A client may hold both while it waits for this thread's end.
            while (std::try_lock(object, listing) != -1) {
                if (platform::waitForSingle(*m_stop, kLockRetryMs) == WAIT_OBJECT_0) return E_ABORT;
            }
        }
        CArrayVelmAudio& files = m_owner.DownloadFiles();
        const LONG before = files.GetTotalLength();
        HRESULT hr = ListRemoteAudio(files.GetLocation());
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
