// COpenFromDisk ("VYK.OpenFromDisk.1"): the audio object of a recording store folder. Given a "file://"
// folder, a location and a day it opens that location's store files of that day through its reader, answers
// IVYKAudio / IVYKAudioInfo about times, positions and ranges, hands blocks to the wave player through
// IVYKProvideAudio and fires _DVYKAudioEvents asynchronously.
//
// Threads and locks: free-threaded. Lock order (a thread takes them only in this order; each is recursive):
//   1. m_stateLock: the audio description and every operation of several steps;
//   2. m_openLock: opening and closing (RefreshAudio only tries it and skips when it is held elsewhere);
//   3. the format cache's lock (m_formatCache);
//   4. the reader's lock, then the file set's;
//   5. the error records' lock (lockObject), held alone or innermost: the reader keeps a converter's failure
//      record under its own lock, and failCode takes it over into the error records after letting go of it.
// ReadAudio holds none of the object's own locks while the reader reads. Events are fired after the locks
// are released.
//
// Directory monitor: OnDirectoryContentsChanged runs on the monitor's worker thread. It takes neither the
// state lock nor an open lock that is held elsewhere (it tries it again until it is free or the monitor is
// being stopped), since CloseAudio holds both while it stops the monitor and stopping waits for that thread.
// The fallback to polling on that thread takes m_modeMutex alone. While it runs, OpenAudio called on that
// same thread returns at once; other threads are not affected.
#pragma once

#include "platform/kernel/lock_assert.h"
#include "sources/core/audio_source_core.h"
#include "sources/core/audio_source_object.h"
#include "sources/core/format_cache.h"
#include "sources/disk/disk_audio_reader.h"
#include "sources/disk/disk_monitor_sink.h"
#include "sources/disk/folder_watch.h"

#include <atomic>
#include <mutex>
#include <thread>

inline constexpr CLSID CLSID_OpenFromDisk = makeGuid("A69E70E0-8501-11D3-A454-00104B116793");
inline constexpr GUID LIBID_VykOpenFromDiskLib = makeGuid("A69E70D0-8501-11D3-A454-00104B116793");

// Adds the component's own texts to its module's string table (once).
void InitOpenFromDiskStrings();

class COpenFromDisk
    : public CAudioSourceObject<
          COpenFromDisk, platform::SecondaryDispatch<COpenFromDisk, IVykOpenFromDiskOptions,
                                                     &VykOpenFromDiskOptionsDispatchTable<COpenFromDisk>>> {
public:
    static constexpr CLSID clsid = CLSID_OpenFromDisk;
    static constexpr bool aggregatable = true;

    COpenFromDisk();
    ~COpenFromDisk() override;

    // IVYKAudio, IVYKAudioInfo, IVYKProvideAudio, IVYKAudioFiles
    VYK_AUDIO_SOURCE_MEMBERS

    // IVykOpenFromDiskOptions (BufferCount get is IVYKProvideAudio's)
    HRESULT get_LiveEnd(LONG* pVal) override;
    HRESULT put_LiveEnd(LONG newVal) override;
    HRESULT put_BufferCount(SHORT newVal) override;

    // IPersistPropertyBag: the audio description as the section "Audio" of a shortcut; the settings "Polling
    // Interval" and "Monitor CDs" of the section "OpenFromDisk" are read only.
    HRESULT Load(IPropertyBag* pPropBag, IErrorLog* pErrorLog) override;
    HRESULT Save(IPropertyBag* pPropBag, BOOL fClearDirty, BOOL fSaveAllProperties) override;

    // IVYKSystemInfo: the name and version, and while the audio is open its folder, location, day, size,
    // length, extent, range, format and channels.
    HRESULT get_SystemInfo(Variant* pVal) override;

    // IClassFactory: CreateInstance clones this object (its audio description, settings, files and range; no
    // sinks, no monitoring), also as the inner object of an outer one (IID_IUnknown only; the clone is handed
    // out with the result of the copy); LockServer gives E_FAIL.
    HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) override;
    // Takes over the source's audio description, settings, files and range, under the source's state lock.
    virtual HRESULT CopyFrom(COpenFromDisk& source);

    // The monitor's DirectoryContentsChanged: picks up files that grew or appeared and fires the growth.
    virtual void OnDirectoryContentsChanged();
    // "Monitor CDs": monitoring may be enabled on a folder of an optical disc.
    void SetMonitorCDs(bool on);
    // The directory monitor, or none when "VYK.MonitorDirectory" could not be made.
    IMonitorDirectory* Monitor() const { return m_monitor.get(); }

    // How the monitor follows the day: change notification of a local folder, or a tick at the polling
    // interval where the folder cannot be watched (a network file system, inotify's limits reached, a watch
    // that failed or ended); Off while nothing is monitored.
    enum class MonitorMode { Off, ChangeNotification, Polling };
    MonitorMode GetMonitorMode() const { return m_monitorMode.load(); }
    // "Polling Interval" (0 to 60 s, else ignored): the tick where the folder cannot be watched; 0 asks for
    // change notification wherever the folder lies (a tick of 1 s if it fails). Taken at the next start.
    void SetPollingInterval(LONG seconds);
    LONG GetPollingInterval() const { return m_pollingSeconds.load(); }
    // Whether a local folder may be watched by change notification (on by default); off, it is polled.
    void SetChangeNotification(bool on);
    // Replaces the inotify calls of the check made before a watch (tests provoke its limits).
    void SetInotifyProbe(const InotifyProbeCalls& calls);

    CAsyncProxy_DVYKAudioEvents<COpenFromDisk> m_events{*this};

private:
    using Mutex = platform::TrackedMutex<std::recursive_mutex>;
    using Lock = std::unique_lock<Mutex>;

    // DiskSourceCode(id), recorded with the text of the id.
    HRESULT fail(UINT id);
    // A store code: 1..0xFFFF as DiskSourceCode(code), larger codes as they are; recorded.
    HRESULT failCode(long code);
    // AudioSourceHost: the shared core's failures and events as this object's.
    HRESULT FailWithId(UINT id) override;
    // A wave file opened by its path whose format the converter chain cannot decode: refused with the
    // chain's code, the text naming the file and its format; S_OK otherwise. m_stateLock and m_openLock held.
    HRESULT refuseFormatThatDoesNotPlay();
    // The indexes of from..to after OpenAudio; E_INVALIDARG when either has none or they are reversed.
    HRESULT fileSpan(const Variant& from, const Variant& to, int* first, int* last);
    // AddFile and UpdateFile: the change under the state lock, growth events after it.
    HRESULT changeFile(const QString& name, LONG size, bool add);
    // Creates the directory monitor (Deep 0, Flags 9, PollingInterval 1 s); none on failure.
    void CreateMonitor();
    // Advises the sink, chooses the monitor's mode, points it at the folder and starts it; results are not
    // checked. m_stateLock held.
    void startMonitor();
    // Unadvises the sink and stops the monitor. m_stateLock and m_openLock held.
    void stopMonitor();
    // Change notification where the folder can be watched, else polling. m_stateLock held.
    MonitorMode chooseMonitorMode(const QString& folder) const;
    // The polling interval in force (a setting of 0 polls every second).
    LONG tickSeconds() const;
    // The monitor's events, on its worker thread.
    void OnMonitorEvent(CDiskMonitorSink::Event event);
    // The change notification failed or ended: the monitor polls from now on, unless it is being stopped.
    void fallBackToPolling();
    // The folder lies on an optical disc (ISO 9660 or UDF).
    static bool isOpticalDisc(const QString& folder);

    Mutex m_stateLock;
    Mutex m_openLock;
    CDiskAudioReader m_reader;
    // The description, the range and the file lookups over m_reader, under m_stateLock.
    CAudioSourceCore m_source{*this, m_reader, m_stateLock};
    std::atomic<LONG> m_open{0};
    std::atomic<SHORT> m_bufferCount{VYK_BUFFER_COUNT_ANY};
    SHORT m_monitoring = 0;
    bool m_monitorCDs = false;
    ComPtr<IMonitorDirectory> m_monitor;
    ComPtr<CDiskMonitorSink> m_monitorSink;
    DWORD m_monitorCookie = 0;
    // m_monitorMode's changes and the fallback's restart of the monitor; taken alone.
    std::mutex m_modeMutex;
    std::atomic<MonitorMode> m_monitorMode{MonitorMode::Off};
    std::atomic<LONG> m_pollingSeconds{1};
    bool m_changeNotification = true;                                     // m_stateLock
    const InotifyProbeCalls* m_inotifyProbe = &systemInotifyProbeCalls(); // m_stateLock
    // The monitor's thread while it handles a change; OpenAudio on it returns at once.
    std::atomic<std::thread::id> m_changeThread{};
    CFormatCache m_formatCache;
};
