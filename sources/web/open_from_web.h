// COpenFromWeb ("VYK.OpenFromWeb.1"): the audio object of a store folder on an FTP server. Given an "ftp://"
// path, a location and a day it lists that location's store files of the day, downloads them piece by piece
// into a private folder while they are played (CWebAudioCore: the downloader and the reader) and answers the
// same interfaces as the disk audio object: IVYKAudio / IVYKAudioInfo, IVYKAudioFiles, IVYKProvideAudio,
// IVYKSystemInfo, IPersistPropertyBag, a clone factory, and _DVYKAudioEvents fired asynchronously.
//
// Credentials: the logon of a path goes to the FTP object as its fields and is kept for shortcuts and for the
// copies of the description the suite's own objects take (IVYKPathLogon), enciphered in both; get Path, the
// Opened event and SystemInfo never show the password.
//
// Threads and locks: free-threaded. Lock order (each recursive): the downloader's object mutex (the audio
// description, the settings, every operation of several steps), its listing mutex, the format cache's lock,
// the reader's and the set's mutexes, the error records' lock innermost. Events are posted after the locks
// are released.
#pragma once

#include "platform/kernel/lock_assert.h"
#include "shared/ftppath/ftp_path.h"
#include "sources/core/audio_source_core.h"
#include "sources/core/audio_source_object.h"
#include "sources/core/format_cache.h"
#include "sources/web/web_audio_core.h"

#include <memory>
#include <mutex>

inline constexpr CLSID CLSID_OpenFromWeb = makeGuid("814E9AF9-EBBB-11D2-A424-00104B116793");
inline constexpr GUID LIBID_VykOpenFromWebLib = makeGuid("6CDB061A-EBB8-11D2-A424-00104B116793");

// Adds the component's own texts to its module's string table (once).
void InitOpenFromWebStrings();

class COpenFromWeb : public CAudioSourceObject<COpenFromWeb, IVYKPathLogon> {
public:
    static constexpr CLSID clsid = CLSID_OpenFromWeb;
    static constexpr bool aggregatable = true;

    // The FTP object and the listing parser come from the factory (the system's by default; a clone uses
    // its original's).
    COpenFromWeb();
    explicit COpenFromWeb(FtpObjectFactory factory);
    ~COpenFromWeb() override;
    // Makes the FTP connection; its failure fails the creation.
    HRESULT finalConstruct();

    // IVYKAudio, IVYKAudioInfo, IVYKProvideAudio, IVYKAudioFiles (local paths of the downloads; File as a
    // "file://" URL)
    VYK_AUDIO_SOURCE_MEMBERS

    // IPersistPropertyBag: the settings of the sub-section "OpenFromWeb" (read only) and the audio
    // description as the sub-section "Audio" of a shortcut, the path's password enciphered in "Password".
    HRESULT Load(IPropertyBag* pPropBag, IErrorLog* pErrorLog) override;
    HRESULT Save(IPropertyBag* pPropBag, BOOL fClearDirty, BOOL fSaveAllProperties) override;

    // IVYKPathLogon: the path's password handed to another holder of the description, enciphered; one
    // taken for the path held now when that path has none of its own (the FTP object gets it at once).
    HRESULT HandPathLogon(IVYKPathLogon* target) override;
    HRESULT TakePathLogon(const QString& enciphered) override;

    // IVYKSystemInfo: name and version; while opened the audio's server, folder, user, location, day, size,
    // length, extent, range, format and channels; then the download settings.
    HRESULT get_SystemInfo(Variant* pVal) override;

    // IClassFactory: CreateInstance clones this object (settings, logon, description, files and range; its
    // own FTP connection, no sinks), also as the inner object of an outer one; LockServer gives E_FAIL.
    HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) override;
    // Takes over the source's settings, logon, audio description, files and range, under the source's
    // object mutex.
    HRESULT CopyFrom(COpenFromWeb& source);

    CWebAudioCore& Core() { return *m_core; }

    CAsyncProxy_DVYKAudioEvents<COpenFromWeb> m_events{*this};

private:
    using Mutex = CWebDownloader::Mutex;
    using Lock = std::unique_lock<Mutex>;

    COpenAudio& reader() { return m_core->Reader(); }
    CWebDownloader& downloader() { return m_core->Downloader(); }
    Mutex& objectMutex() { return m_core->Downloader().ObjectMutex(); }

    // The web source's code of a message id, recorded and raised with the id's text.
    HRESULT fail(UINT id);
    // A reader code: 1..0xFFFF as fail(code), a converter's HRESULT as it is with its record.
    HRESULT failCode(long code);
    // A failure whose low 16 bits say the server refused the connection: 0xE016274D with its text and help,
    // and a StatusMessage of kind 2; others as they are.
    HRESULT connectionFailure(HRESULT hr);
    // An opening that could not log on (the server refused the logon, or the FTP object refused to send it)
    // with a path that names a user but no password: 0xE0160080, whose text says so and names the server;
    // others as they are.
    HRESULT logonFailure(HRESULT hr);
    void postEvent(DISPID dispid, std::vector<Variant> args, bool normalPriority);
    // The accepted path onto the FTP object (logon and host, port, remote directory). Object mutex held.
    HRESULT applyPath(const FtpPath& path);
    // AudioSourceHost: the shared core's failures and events as this object's; a range start asked for is
    // fetched first, a bound moved by position resumes the download.
    HRESULT FailWithId(UINT id) override;
    void RangeStartWanted(DATE time) override;
    void RangeMoved() override;
    HRESULT fileSpan(const Variant& from, const Variant& to, int* first, int* last);
    // Load's settings (the sub-section "OpenFromWeb") and its path with the password kept beside it.
    void loadSettings(IPropertyBag* bag);
    void loadPath(IPropertyBag* bag, const Variant& value);
    // The FTP object's DisablePasv; true when it cannot be read.
    bool activeFtp();

    const FtpObjectFactory m_factory;
    std::unique_ptr<CWebAudioCore> m_core;
    // The description, the range and the file lookups over the core's reader, under the object mutex.
    std::unique_ptr<CAudioSourceCore> m_source;
    // The accepted path (logon, host, port); the remote directory is the downloader's. Object mutex.
    FtpPath m_path;
    bool m_hasPath = false;
    CFormatCache m_formatCache;
};
