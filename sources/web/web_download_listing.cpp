#include "sources/web/web_download_listing.h"

#include "interfaces/vyk_ftp_codes.h"
#include "shared/errors/error_text.h"
#include "shared/store/store_day_rule.h"
#include "shared/store/velm_file.h"
#include "sources/web/web_download_codes.h"

WebDownloadListing::WebDownloadListing(WebDownloadOwner& owner, WebFtpLink& ftp, WebDownloadFolders& folders,
                                       RecordFailure recordFailure)
    : m_owner(owner), m_ftp(ftp), m_folders(folders), m_recordFailure(std::move(recordFailure))
{
}

HRESULT WebDownloadListing::Fail(HRESULT code, const QString& text)
{
    m_recordFailure(code, text);
    return code;
}

HRESULT WebDownloadListing::List(const platform::UserWait::Waiting* waiting)
{
    VYK_ASSERT_HELD(m_listingMutex);
    m_listedItems = 0;
    const auto cancelled = [&] { return waiting && waiting->IsCancelled(); };
    const auto recordCancel = [&] { return Fail(WEB_E_CANCELLED, GetErrorText(WEB_E_CANCELLED)); };
    if (cancelled()) return recordCancel();
    HRESULT hr = m_ftp.Call([](IFTPHighLevel* ftp) { return ftp->FtpConnect(); });
    if (cancelled()) return recordCancel();
    if (FAILED(hr)) return FailWithFtpError(hr);
    // The folder itself: a pattern would choose by the server's matching (its case, its wildcards: "["
    // opens a class on some), where the day is the disk source's choice among the folder's names.
    LONG items = 0;
    hr = m_ftp.Call([&](IFTPHighLevel* ftp) {
        RETURN_IF_FAILED(ftp->GetDirectoryListing(RemoteDirectory()));
        return ftp->get_DirItems(&items);
    });
    if (cancelled()) return recordCancel();
    // A server that has no such folder answers "no such file": nothing is listed.
    const LONG number = LONG(unsigned(hr) & 0xFFFF);
    if (FAILED(hr) && (number == FtpReplyError(450) || number == FtpReplyError(550))) {
        items = 0;
        hr = S_OK;
    }
    if (SUCCEEDED(hr)) {
        m_listedItems = items;
        return S_OK;
    }
    if (number == FtpErrUnexpected) // a folder name the FTP object refuses
        return Fail(WEB_E_NO_AUDIO, QStringLiteral("No audio specified."));
    return FailWithFtpError(hr);
}

HRESULT WebDownloadListing::Parse()
{
    VYK_ASSERT_HELD(m_listingMutex);
    CArrayVelmAudio& files = m_owner.DownloadFiles();
    const QString location = files.GetLocation();
    const CVykDateTime day = files.GetDate();
    const StoreDayRule rule(location, day);
    const bool sift = !location.isEmpty() && day.GetStatus() == CVykDateTime::valid;
    // One call in the FTP object's apartment reads every line: a marshalled call per field would cost more
    // than the parsing. A line that ends in a store name of another day, or holds no name of the location,
    // is not parsed at all (a folder's listing holds every location's days).
    std::vector<std::pair<QString, LONG>> listed;
    const LONG count = m_listedItems;
    HRESULT hr = m_ftp.CallWithParser([&](IFTPHighLevel* ftp, IFTPParser* parser) -> HRESULT {
        for (LONG i = 0; i < count; ++i) {
            QString line, name;
            LONG size = 0;
            if (FAILED(ftp->get_DirItem(i, &line)) || !MayBeOfDay(line, day) ||
                (sift && !rule.MayBeIn(line)) || FAILED(parser->put_DirItem(line)) ||
                FAILED(parser->get_Size(&size)) || FAILED(parser->get_Name(&name)))
                continue; // a line that does not parse is skipped
            listed.emplace_back(name, size);
        }
        return S_OK;
    });
    if (FAILED(hr)) return FailWithFtpError(hr);
    // The disk source's choice among the folder's names: the location's files of the day, whatever the
    // case of their names; a folder's listing makes no entry for the others.
    for (const auto& [name, size] : listed)
        if (IsListedFileOfDay(name, rule)) UpdateFile(name, DWORD(size));
    if (files.GetCount() == 0)
        return Fail(WEB_E_FILES_NOT_FOUND, QStringLiteral("Specified audio files could not be found."));
    return S_OK;
}

bool WebDownloadListing::MayBeOfDay(const QString& line, const CVykDateTime& day)
{
    // The text after the line's last "_" up to its last ".": a store name's start when the line ends in one.
    const ULONGLONG start = StartTimeFromName(line);
    return start == 0 || day.GetStatus() != CVykDateTime::valid ||
           SameDay(day, CVykDateTime(FILETIME::fromValue(start)));
}

bool WebDownloadListing::IsListedFileOfDay(const QString& name, const QString& location,
                                           const CVykDateTime& day)
{
    return IsListedFileOfDay(name, StoreDayRule(location, day));
}

bool WebDownloadListing::IsListedFileOfDay(const QString& name, const StoreDayRule& rule)
{
    const QString file = FileNameFromPath(name);
    if (!rule.Location().isEmpty() && rule.Day().GetStatus() == CVykDateTime::valid) return rule.Takes(file);
    return file.endsWith(QStringLiteral(".wav"), Qt::CaseInsensitive) && IsStoreFileName(file);
}

long WebDownloadListing::UpdateFile(const QString& listed, DWORD size)
{
    const qsizetype cut = std::max(listed.lastIndexOf(u'/'), listed.lastIndexOf(u'\\'));
    const QString name = listed.mid(cut + 1);
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral(".."))
        return VYK_FILE_MISMATCH;
    const QString folder = m_folders.Folder();
    if (folder.isEmpty()) return E_ACCESSDENIED;
    const QString full = folder + u'/' + name;
    CArrayVelmAudio& files = m_owner.DownloadFiles();
    long code = 0;
    {
        const auto set = LockDownloadFiles(files);
        code = FindDownloadFile(files, full) ? files.SetFileSize(full, size, 0) : files.AddFile(full, size);
    }
    if (code == 0) {
        std::lock_guard names(m_namesMutex);
        m_remoteNames.insert(name.left(name.size() - 4), name);
    }
    return code;
}

CVelmAudio* WebDownloadListing::FindDownloadFile(CArrayVelmAudio& files, const QString& name)
{
    VYK_ASSERT_HELD(files.GetMutex());
    if (CVelmAudio* file = files.FindFile(name)) return file;
    if (name.size() < 4) return nullptr;
    const QString stem = name.left(name.size() - 4);
    if (CVelmAudio* file = files.FindFile(stem + QStringLiteral(".tmp"))) return file;
    return files.FindFile(stem + QStringLiteral(".wav"));
}

QString WebDownloadListing::RemoteDirectory()
{
    {
        std::lock_guard names(m_namesMutex);
        if (!m_remoteDirectory.isEmpty()) return m_remoteDirectory;
    }
    QString fromObject;
    m_ftp.Call([&](IFTPHighLevel* ftp) { return ftp->get_Directory(&fromObject); });
    return fromObject;
}

HRESULT WebDownloadListing::SetRemoteDirectory(const QString& directory)
{
    {
        std::lock_guard names(m_namesMutex);
        m_remoteDirectory = directory;
    }
    return m_ftp.Call([&](IFTPHighLevel* ftp) { return ftp->put_Directory(directory); });
}

QString WebDownloadListing::RemotePath(const QString& file)
{
    QString remote = RemoteDirectory();
    if (!remote.isEmpty() && !remote.endsWith(u'/')) remote += u'/';
    std::lock_guard names(m_namesMutex);
    return remote + m_remoteNames.value(file.left(file.size() - 4), file);
}

void WebDownloadListing::CopyNamesFrom(WebDownloadListing& source)
{
    QMap<QString, QString> names;
    {
        std::lock_guard lock(source.m_namesMutex);
        names = source.m_remoteNames;
    }
    std::lock_guard lock(m_namesMutex);
    m_remoteNames = names;
}
