// One save of a saver: the worker that reads the range's stored blocks from the audio object and writes them
// as store files into a folder, a new file at the first block, at every change of format and at every source
// file boundary (or break) inside the range; and the relay that fires _DVYKSaveEvents to the sinks. Each
// saver derives its run: what it does with the files (`run`), its progress figures and the texts of its
// failures.
//
// Threads: the run is shared by the object and its worker thread; the worker reads only its own copies of
// the settings and interfaces. The worker waits on `go` before it fires anything, so SaveStarted (fired by
// Save on the caller's thread) reaches the sinks first. Events go out synchronously from the worker; while a
// sink handles one, its thread is marked as serving this run (IsServingRun), so a Stop from that sink only
// signals instead of waiting for the worker that waits for it.
#pragma once

#include "interfaces/vyk_audio.h"
#include "platform/com/com_ptr.h"
#include "platform/com/connection_points.h"
#include "platform/kernel/event.h"
#include "platform/kernel/thread.h"
#include "savers/disk/writer/store_file_system.h"
#include "savers/disk/writer/store_file_writer.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

class SaveEventRelay {
public:
    explicit SaveEventRelay(platform::ConnectionPoint& point) : m_point(&point) {}
    // After this nothing more reaches the point (its object is going).
    void detach();
    // Calls every sink with the event; `serving` marks the sinks' threads during the call (may be null).
    void fire(DISPID dispid, std::span<const Variant> args, const void* serving);

private:
    std::mutex m_mutex;
    platform::ConnectionPoint* m_point;
};

// Whether the calling thread is inside an event that the run's worker is firing.
bool IsServingRun(const void* run);

// A saver's failure of a writer or system code: 0xE01A0000 | code.
HRESULT SaverError(LONG code);

struct SaveSettings {
    QString folder;   // where the store files are written
    QString location; // empty: the audio's own
};

class SaveRun {
public:
    SaveRun(SaveSettings settings, ComPtr<IVYKAudioInfo> info, ComPtr<IVYKAudioFiles> files,
            ComPtr<IVYKProvideAudio> provide, std::shared_ptr<SaveEventRelay> relay, StoreFileSystem& fs);
    virtual ~SaveRun();
    SaveRun(const SaveRun&) = delete;
    SaveRun& operator=(const SaveRun&) = delete;

    // The worker's body: waits for `go`, saves, fires its final events.
    virtual void run() = 0;

    platform::Event& stop() { return m_stop; }
    platform::Event& go() { return m_go; }
    SHORT progress() const { return m_progress.load(); }
    // Set once the worker has fired its last event; the object is idle for a new Save from then on.
    bool finished() const { return m_finished.load(); }

    std::shared_ptr<platform::Thread> thread;

protected:
    // The store files of one save, in the order written. A closed file is finished and, when durable, waits
    // unnamed until nameFinished syncs the file system once for all that wait and names them; a file that
    // need not outlive a crash (a spool's temporary copy) is named at once, unsynced. `named` hears each file
    // named, in order.
    struct Written {
        std::unique_ptr<CCreateVelmAudio> current;
        std::vector<std::unique_ptr<CCreateVelmAudio>> finished; // written whole, not yet named
        std::vector<std::unique_ptr<CCreateVelmAudio>> closed;   // named, or failed
        WAVEFORMATEX* previous = nullptr;
        bool durable = true;
        std::function<void(const CCreateVelmAudio&)> named;

        ~Written();
        // Finishes the current file; names the waiting ones once kMaxUnnamed wait.
        HRESULT closeCurrent();
        HRESULT nameFinished();
        // Drops the open file unnamed and deletes every file this save named.
        void removeAll();
        // Deletes the files named first, up to `count` of them in the order named: their copies have served.
        void removeNamedBefore(std::size_t count);

    private:
        std::vector<CCreateVelmAudio*> m_namedInOrder; // of closed
        std::size_t m_removed = 0;                     // of m_namedInOrder
    };

    // Writes the range into store files in the settings' folder, waiting for a range still arriving: the
    // status VYK_END_OF_RANGE of the audio when the range is written, S_OK when stopped or halted, else the
    // failure (a writer's code as SaverError, the audio's own failures kept in sourceError()).
    HRESULT spool(Written& written);
    // The audio back to decoded output, its own block length and its monitoring.
    void restoreOutput();
    // After each written block: the position reached in the range [start, end].
    virtual void spoolProgress(LONG reached, LONG start, LONG end) = 0;
    // Whether the spool is to end before its next block though no stop came (what it feeds has ended).
    virtual bool spoolHalted() const { return false; }
    // The saver's text for one of its failures; "" has the audio object describe it.
    virtual QString errorText(HRESULT error) const = 0;
    virtual QString helpFile() const = 0;

    void fireError(HRESULT error);
    void fireError(HRESULT error, const QString& description);
    void fireProgress(SHORT percent);
    void fire(DISPID dispid, std::span<const Variant> args = {});
    // Marks the run finished and fires its last event (SaveComplete or SaveAborted), then lets go of the
    // audio.
    void finish(DISPID last);

    HRESULT sourceError() const { return m_sourceError; }
    HRESULT setSourceError(HRESULT hr) { return m_sourceError = hr; }

    SaveSettings m_settings;
    ComPtr<IVYKAudioInfo> m_info;
    ComPtr<IVYKAudioFiles> m_files;
    ComPtr<IVYKProvideAudio> m_provide;
    StoreFileSystem& m_fs;
    platform::Event m_stop{true, false};
    platform::Event m_go{true, false};
    std::atomic<SHORT> m_progress{0};

private:
    // The range's location, its ends, and the source boundaries inside it; the audio set to give stored
    // blocks from the start.
    HRESULT beginSpool(QString& location, LONG& s, LONG& e, std::vector<LONG>& boundaries);
    HRESULT readBoundaries(LONG start, LONG end, std::vector<LONG>& boundaries);
    // The boundaries inside the range read again, those up to `passed` left out.
    HRESULT refreshBoundaries(LONG start, LONG end, LONG passed, std::vector<LONG>& boundaries);
    // A range not all there yet is waited for: the audio is monitored (so it fetches) while the save reads.
    void fetchRange();
    HRESULT beginFile(Written& written, const WAVEFORMATEX* format, LONG& pos, std::vector<LONG>& boundaries,
                      const QString& location, DWORD blockBytes, LONG reported);

    std::shared_ptr<SaveEventRelay> m_relay;
    std::atomic<bool> m_finished{false};
    HRESULT m_sourceError = S_OK;      // a failure of the audio object, described by it
    LONG m_blockTime = 0;              // the source's block length before the save
    bool m_rangeArriving = false;      // the range was not all there when the save began
    bool m_monitoringSwitched = false; // the save switched the audio's monitoring on
};

// Waits up to limitMs for the run's worker to end (pumping a single-threaded caller), unless the caller is
// inside one of its events or on its thread (the worker waits for that call, or it is the worker); whether
// the worker has ended.
bool WaitForRunEnd(const SaveRun& run, DWORD limitMs = INFINITE);
