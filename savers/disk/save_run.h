// One save of CSaveToDisk: the worker that reads the range's stored blocks from the audio object and writes
// them as store files into the folder, a new file at the first block, at every change of format and at every
// source file boundary (or break) inside the range; and the relay that fires _DVYKSaveEvents to the sinks.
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

#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <span>

class DiscSave;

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

struct SaveSettings {
    QString folder;   // the destination folder
    QString location; // empty: the audio's own
};

class SaveRun {
public:
    SaveRun(SaveSettings settings, ComPtr<IVYKAudioInfo> info, ComPtr<IVYKAudioFiles> files,
            ComPtr<IVYKProvideAudio> provide, std::shared_ptr<SaveEventRelay> relay, StoreFileSystem& fs);

    // The worker's body: waits for `go`, saves, fires its final events.
    void run();

    // Saves onto a disc: the files go into its staging folder, then one session onto the disc.
    void setDisc(std::shared_ptr<DiscSave> disc) { m_disc = std::move(disc); }

    platform::Event& stop() { return m_stop; }
    platform::Event& go() { return m_go; }
    SHORT progress() const { return m_progress.load(); }
    // Set once the worker has fired its last event; the object is idle for a new Save from then on.
    bool finished() const { return m_finished.load(); }

    std::shared_ptr<platform::Thread> thread;

private:
    struct Written;
    HRESULT save(Written& written);
    HRESULT readBoundaries(LONG start, LONG end, std::vector<LONG>& boundaries);
    HRESULT beginFile(Written& written, const WAVEFORMATEX* format, LONG& pos, std::vector<LONG>& boundaries,
                      const QString& location, DWORD blockBytes, LONG reported);
    // The disc's start (room, staging folder) and its session at the end of a complete range.
    HRESULT beginOnDisc();
    HRESULT writeToDisc(HRESULT result);
    void fireError(HRESULT error);
    void fireProgress(SHORT percent);
    void fire(DISPID dispid, std::span<const Variant> args = {});

    SaveSettings m_settings;
    ComPtr<IVYKAudioInfo> m_info;
    ComPtr<IVYKAudioFiles> m_files;
    ComPtr<IVYKProvideAudio> m_provide;
    std::shared_ptr<SaveEventRelay> m_relay;
    StoreFileSystem& m_fs;
    std::shared_ptr<DiscSave> m_disc; // null for a folder
    platform::Event m_stop{true, false};
    platform::Event m_go{true, false};
    std::atomic<SHORT> m_progress{0};
    std::atomic<bool> m_finished{false};
    HRESULT m_sourceError = S_OK; // a failure of the audio object, described by it
    LONG m_blockTime = 0;         // the source's block length before the save
};
