// SaverCore: the face both savers share (the given location and audio, Save, Stop, Progress, the run's worker
// and the save events); a SaverDestination supplies what differs by where the files go: the checks of the
// destination, the run that writes there and the object's error reporting.
//
// Threads and locks: free-threaded; every member but stop holds mutex() for its whole body, and the saver's
// own members take the same mutex. stop takes it only to look at the run, never while it waits: it signals
// the run's stop event and waits for the worker to end (its last event fired, the saver idle), pumping the
// caller's apartment when that is single-threaded; a run ends promptly once told (a destination's waits
// are cut short or bounded by its own time-outs). Called from inside one of the run's own events, or on the
// worker's thread, it only signals. A new save sees the saver idle once the worker has fired its last event;
// whoever waits for a worker joins it.
#pragma once

#include "interfaces/vyk_audio.h"
#include "interfaces/vyk_dialogs.h"
#include "platform/com/com_ptr.h"
#include "platform/com/connection_points.h"
#include "platform/kernel/lock_assert.h"
#include "platform/kernel/thread.h"
#include "savers/disk/writer/save_run.h"

#include <QString>

#include <memory>
#include <mutex>

// The interfaces of the audio a save reads.
struct SaverAudio {
    ComPtr<IVYKAudioInfo> info;
    ComPtr<IVYKAudioFiles> files;
    ComPtr<IVYKProvideAudio> provide;
};

class SaverDestination {
public:
    // Records the object's error info for code and answers it.
    virtual HRESULT fail(HRESULT code, const QString& description) = 0;
    // The same, with the description the source gives of code.
    virtual HRESULT failFrom(HRESULT code, IUnknown* source) = 0;
    virtual QString errorText(HRESULT code) const = 0;
    // A location as given: the name it is kept as, or a failure and its description.
    virtual HRESULT checkLocationName(const QString& location, QString* stored, QString* description) = 0;
    // The members below run with the core's mutex held.
    // A destination is given (else VYK_NO_SAVE_DESTINATION).
    virtual bool hasDestination() const = 0;
    // The destination can take files now.
    virtual HRESULT checkDestination() = 0;
    virtual HRESULT checkFreeSpace(IVYKAudioInfo* info) = 0;
    // The run that saves [start, end] of the audio under `location` (the given one, else the audio's own);
    // `given` is the location as the saver was given it (empty: none).
    virtual HRESULT makeRun(const SaverAudio& audio, const QString& given, const QString& location,
                            DATE start, DATE end, std::shared_ptr<SaveRun>* run) = 0;
    // The failure when the worker's thread cannot start.
    virtual HRESULT noThread() = 0;
    virtual platform::ThreadPriority workerPriority() const = 0;

protected:
    ~SaverDestination() = default;
};

// 0 where `folder` is a folder, else the system's error (ERROR_PATH_NOT_FOUND for one that is missing or not
// a folder).
LONG SaveFolderProblem(const QString& folder);

class SaverCore {
public:
    SaverCore(SaverDestination& destination, platform::ConnectionPoint& events);

    platform::TrackedMutex<std::mutex>& mutex() const { return m_mutex; }
    // The relay a run fires the save events through.
    const std::shared_ptr<SaveEventRelay>& relay() const { return m_relay; }
    // The saver's failure `id` of FACILITY_VYK_SAVERS, with the destination's text for it.
    HRESULT raise(WORD id);

    HRESULT putLocation(const QString& newVal);
    HRESULT getLocation(QString* pVal);
    HRESULT putAudio(IDispatch* newVal);
    HRESULT getAudio(IDispatch** pVal);
    HRESULT progress(SHORT* pVal);
    HRESULT save();
    HRESULT stop();
    // The object is going: stops the run and lets no more events out.
    void finalRelease();

private:
    // A run whose worker has not fired its last event. m_mutex held.
    bool isSaving() const;
    // Starts the run's worker. m_mutex held.
    HRESULT startWorker(std::shared_ptr<SaveRun> run);
    // Joins the worker of a run that has fired its last event, and forgets the run. m_mutex not held.
    void joinFinished();

    SaverDestination& m_destination;
    mutable platform::TrackedMutex<std::mutex> m_mutex;
    QString m_location;
    ComPtr<IDispatch> m_audio;
    std::shared_ptr<SaveRun> m_run;
    platform::ConnectionPoint& m_events;
    std::shared_ptr<SaveEventRelay> m_relay;
};
