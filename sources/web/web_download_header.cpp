// The header wait of CWebDownloader, and the refusal of a file whose header is not in its first bytes.
#include "platform/kernel/timing.h"
#include "platform/kernel/wait.h"
#include "sources/web/web_download_codes.h"
#include "sources/web/web_downloader.h"

bool CWebDownloader::HeaderKnown(int index)
{
    CArrayVelmAudio& files = m_owner.DownloadFiles();
    const auto set = LockDownloadFiles(files);
    // A negative index asks about the whole set, that is, whether it has any format; otherwise it
    // asks whether that one file has its own format.
    if (index < 0) return files.HasFormat();
    const CVelmAudio* file = files.GetAt(index);
    return file && file->HasOwnFormat();
}

QString CWebDownloader::HeaderUnavailableIn(int index)
{
    CArrayVelmAudio& files = m_owner.DownloadFiles();
    const auto set = LockDownloadFiles(files);
    // With a negative index every file is checked. A name comes back only when each checked file
    // is marked unable to bring a header, and it is the first such file's name. An empty set gives
    // first 0 and last -1, so the loop never runs and the name is empty.
    const int first = index < 0 ? 0 : index, last = index < 0 ? files.GetCount() - 1 : index;
    QString name;
    for (int i = first; i <= last; ++i) {
        const CVelmAudio* file = files.GetAt(i);
        if (!file || !file->HeaderUnavailable()) return {};
        if (name.isEmpty()) name = file->GetName();
    }
    return name;
}

HRESULT CWebDownloader::WaitForHeader(int index)
{
    if (HeaderKnown(index)) return S_OK;
    // The user's wait may be null. Cancellation is checked after each step that can block, so a
    // cancel is recorded as WEB_E_CANCELLED rather than as the FTP call's failure.
    const auto waiting = WaitOnServer();
    const auto cancelled = [&] { return waiting && waiting->IsCancelled(); };
    if (cancelled()) return RecordCancel();
    VARIANT_BOOL connected = VARIANT_FALSE;
    HRESULT hr = CallFtp([&](IFTPHighLevel* ftp) {
        RETURN_IF_FAILED(ftp->IsConnected(&connected));
        return connected ? S_OK : ftp->FtpConnect();
    });
    if (cancelled()) return RecordCancel();
    if (FAILED(hr)) return RecordFtpError(hr);
    RETURN_IF_FAILED(StartDownloadThread());
    const DWORD timeout = GetHeaderTimeout();
    const DWORD begin = platform::tickCount();
    const auto apartment = platform::Apartment::current();
    // In a single-threaded apartment the wait dispatches messages instead of blocking the thread
    // outright.
    const bool pumping = apartment && apartment->kind() == platform::Apartment::Kind::SingleThreaded;
    // Each pass waits on the header or stop event for what is left of the timeout, measured from
    // begin, so the timeout bounds the whole wait. For example, a timeout of 10000 with 3000
    // elapsed gives left = 7000. The unsigned difference stays right across a tick-count wrap.
    while (m_run->isSet() && !cancelled() && !HeaderKnown(index) && HeaderUnavailableIn(index).isEmpty()) {
        const DWORD waited = platform::tickCount() - begin;
        if (waited >= timeout) break;
        platform::Waitable* objects[] = {m_header.get(), m_stop.get()};
        const DWORD left = timeout - waited;
        const DWORD result =
            pumping ? platform::pumpingWait(objects, false, left, platform::PumpMode::DispatchMessages)
                    : platform::waitForMultiple(objects, false, left);
        if (result == WAIT_OBJECT_0 + 1) break; // the thread was stopped
    }
    // This is checked again because the header may have come on the last wake or just as the
    // timeout ran out.
    if (HeaderKnown(index)) return S_OK;
    if (cancelled()) return RecordCancel();
    // No file that could still bring a header: said at once, naming the file.
    if (const QString without = HeaderUnavailableIn(index); !without.isEmpty())
        return RecordOwnError(WEB_E_HEADER_TIMEOUT,
                              WebDownloadText(WEB_IDS_NO_WAVE_FORMAT) + u'\n' + without);
    return RecordOwnError(WEB_E_HEADER_TIMEOUT, WebDownloadText(WEB_IDS_HEADER_TIMEOUT));
}

void CWebDownloader::RefuseTransfer(const QString& name)
{
    // Stopped here, not by the thread's next check, so that nothing the server sends after the header's
    // span is written; the abort does not wait.
    CallFtpFull([](IFTP* ftp) { return ftp->Abort(); });
    // Setting the header event wakes a waiting WaitForHeader, so it tests again at once instead of
    // sleeping until its timeout.
    m_check->set();
    m_header->set();
    const QString text = QStringLiteral("%1  (%2)").arg(WebDownloadText(WEB_IDS_NO_WAVE_FORMAT), name);
    m_owner.PostAudioEvent(DISPID_AUDIOEVENTS_STATUSMESSAGE,
                           {Variant(std::int16_t(2)), Variant(text),
                            Variant(QString::fromLatin1(kWebHelpFile)),
                            Variant(std::int32_t(kWebDownloadFailedHelpContext))},
                           true);
}
