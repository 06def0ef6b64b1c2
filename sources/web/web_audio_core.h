// CWebAudioCore: the web audio object's reader (COpenAudio) and downloader (CWebDownloader) joined, the core
// that COpenFromWeb holds. It is the downloader's owner: it opens the audio (the listing when the set is
// empty, then the first header), closes it, reads blocks (asking for downloads while bytes are missing) and
// seeks. The object hands in how its events are posted and its failures recorded.
//
// Lock order: the downloader's (web_downloader.h): its object mutex, its listing mutex, its thread lock, the
// reader's mutex, the set's mutex, its leaf locks innermost. Events are posted after every mutex is released.
#pragma once

#include "sources/web/open_audio.h"
#include "sources/web/web_downloader.h"

#include <atomic>

// What the web object supplies to its core.
struct WebAudioHooks {
    // Posts an event of _DVYKAudioEvents once the caller's locks are released.
    std::function<void(DISPID dispid, std::vector<Variant> args, bool normalPriority)> postEvent;
    // Records the failure with its text in the object's error map.
    std::function<void(HRESULT code, const QString& text)> recordError;
    // The audio's path as get Path gives it (the Opened event's).
    std::function<QString()> path;
};

class CWebAudioCore final : public WebDownloadOwner {
public:
    explicit CWebAudioCore(WebAudioHooks hooks, FtpObjectFactory factory = SystemFtpObjectFactory());
    // The download thread stopped, the FTP objects released; the downloads deleted (with the last clone
    // sharing the folder).
    ~CWebAudioCore() override;
    CWebAudioCore(const CWebAudioCore&) = delete;
    CWebAudioCore& operator=(const CWebAudioCore&) = delete;

    COpenAudio& Reader() { return m_reader; }
    CWebDownloader& Downloader() { return m_downloader; }

    // WebDownloadOwner
    CArrayVelmAudio& DownloadFiles() override { return m_reader.FileSet(); }
    WebReadState GetReadState() override;
    WebAudioSpan GetAudioSpan() override;
    long CloseReaderFile() override { return m_reader.CloseFile(); }
    bool IsAudioOpened() override { return m_opened.load() != 0; }
    bool IsMonitoring() override { return m_monitoring.load(); }
    // Under the object and listing mutexes: the location and day must be known (else WEB_E_NO_AUDIO), an
    // empty set is listed, the first header awaited; then Opened, LengthChanged, RangeChanged, BreaksChanged
    // and DataAvailable of every file's present stretch.
    HRESULT OpenAudio() override;
    void PostAudioEvent(DISPID dispid, std::vector<Variant> args, bool normalPriority) override;
    void RecordError(HRESULT code, const QString& text) override;

    // Stops downloading; when opened, closes the reader's file, empties the set and posts Closed. Whether it
    // was opened.
    bool CloseAudio();
    // A clone's opening: takes over the files of an opened source and counts as opened, without events (a
    // new object has no sinks); a download thread fetches what the range still lacks. False, with the set
    // emptied, when a file could not be copied or no thread could start.
    bool AdoptOpenedFiles(CWebAudioCore& source);
    // On: downloads in the background (EnsureDownloading); off: stops the download thread.
    void SetMonitoring(bool on);
    // "location - date" of a store day; empty otherwise.
    QString DisplayName();

    // One block of the reader (its code). Where the bytes at the read position are missing, downloading is
    // ensured and "Buffering..." posted, and the code is 0 with an empty block; a failure to download is
    // returned as its HRESULT.
    long ReadBlock(VYKAUDIODATA* data, WAVEFORMATEX** format, LONG* position);
    // The reader's seek (its code); the running transfer is checked and downloading ensured.
    long Seek(LONG ms);

private:
    const WebAudioHooks m_hooks;
    COpenAudio m_reader;
    CWebDownloader m_downloader;
    std::atomic<LONG> m_opened{0};
    std::atomic<bool> m_monitoring{false};
};
