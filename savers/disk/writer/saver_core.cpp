/*
 * Holds the state both savers share (the given location, the audio object and the current SaveRun)
 * under one mutex, and drives a save through the SaverDestination it was built with. save checks
 * the audio and the destination, asks the destination for a run, and starts a worker thread that
 * keeps the module locked. It then fires SaveStarted and releases the run with its go event. stop
 * and joinFinished wait for a worker only without the mutex, so event sinks that call back into
 * the saver cannot deadlock against a waiting caller.
 */
#include "savers/disk/writer/saver_core.h"

#include "interfaces/vyk_error_codes.h"
#include "platform/base/win_error.h"
#include "platform/com/marshal.h"
#include "platform/com/module_exports.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>

// A failing stat is turned into a Win32 code; a missing path (ERROR_FILE_NOT_FOUND) is reported as
// ERROR_PATH_NOT_FOUND, as is a path that exists but is a plain file.
LONG SaveFolderProblem(const QString& folder)
{
    struct stat info {};
    if (::stat(QFile::encodeName(folder).constData(), &info) != 0) {
        const LONG error = platform::win32ErrorFromErrno(errno);
        return error == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : error;
    }
    return S_ISDIR(info.st_mode) ? 0 : ERROR_PATH_NOT_FOUND;
}

// The static initialiser runs the dispatch declaration once per process, however many savers are
// built.
SaverCore::SaverCore(SaverDestination& destination, platform::ConnectionPoint& events)
    : m_destination(destination), m_events(events), m_relay(std::make_shared<SaveEventRelay>(events))
{
    // Sinks of other apartments are advised as proxies, which answer the events interface as an IDispatch.
    static const bool declared = (platform::declareDispatchInterface(DIID__DVYKSaveEvents), true);
    (void)declared;
}

// Builds the HRESULT from the saver facility and id, and records it with the destination's own
// text, so every refusal carries a description.
HRESULT SaverCore::raise(WORD id)
{
    const HRESULT code = MakeVykError(FACILITY_VYK_SAVERS, id);
    return m_destination.fail(code, m_destination.errorText(code));
}

// The order matters: stop first ends the run, then detaching the relay stops any late event, and
// only then are the sinks dropped.
void SaverCore::finalRelease()
{
    stop();
    m_relay->detach();
    m_events.unadviseAll();
}

// A run that has fired its last event stays in m_run until joinFinished or stop clears it, so
// m_run being set alone does not mean saving.
bool SaverCore::isSaving() const
{
    VYK_ASSERT_HELD(m_mutex);
    return m_run && !m_run->finished();
}

// The run is taken out under the mutex but waited for after it is released.
void SaverCore::joinFinished()
{
    std::shared_ptr<SaveRun> finishing;
    {
        std::lock_guard lock(m_mutex);
        if (m_run && m_run->finished()) finishing = std::exchange(m_run, nullptr);
    }
    // Its last event is going out and its thread is ending; joined without the mutex, which that event's
    // sinks may take.
    if (finishing) WaitForRunEnd(*finishing);
}

// A name the destination refuses leaves m_location as it was and returns the destination's
// description as error info.
HRESULT SaverCore::putLocation(const QString& newVal)
{
    std::lock_guard lock(m_mutex);
    QString stored;
    QString description;
    if (const HRESULT hr = m_destination.checkLocationName(newVal, &stored, &description); FAILED(hr))
        return m_destination.fail(hr, description);
    m_location = stored;
    return S_OK;
}

HRESULT SaverCore::getLocation(QString* pVal)
{
    if (!pVal) return E_POINTER;
    std::lock_guard lock(m_mutex);
    *pVal = m_location;
    return S_OK;
}

// A null object clears the audio; a non-null one must answer both IVYKAudioInfo and
// IVYKProvideAudio. The queried pointers only test this, and the IDispatch itself is what is kept.
HRESULT SaverCore::putAudio(IDispatch* newVal)
{
    std::lock_guard lock(m_mutex);
    if (!newVal) {
        m_audio.reset();
        return S_OK;
    }
    ComPtr<IVYKAudioInfo> info;
    ComPtr<IVYKProvideAudio> provide;
    if (FAILED(newVal->QueryInterface(IID_IVYKAudioInfo, info.putVoid())) ||
        FAILED(newVal->QueryInterface(IID_IVYKProvideAudio, provide.putVoid())))
        return raise(VYK_INVALID_SOURCE);
    m_audio = newVal;
    return S_OK;
}

HRESULT SaverCore::getAudio(IDispatch** pVal)
{
    // Cleared first, so the caller gets null on every failure below.
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    std::lock_guard lock(m_mutex);
    if (!m_audio) return raise(VYK_NO_AUDIO);
    return m_audio.copyTo(pVal);
}

// Progress is only answered while a run is live; a finished or absent run gives
// VYK_NO_SAVE_IN_PROGRESS.
HRESULT SaverCore::progress(SHORT* pVal)
{
    if (!pVal) return E_POINTER;
    std::lock_guard lock(m_mutex);
    if (!isSaving()) return raise(VYK_NO_SAVE_IN_PROGRESS);
    *pVal = m_run->progress();
    return S_OK;
}

// The module lock is taken before the thread exists and given back on each path. The thread gives
// it back after its copy of run is released, and a failed start gives it back at once.
HRESULT SaverCore::startWorker(std::shared_ptr<SaveRun> run)
{
    VYK_ASSERT_HELD(m_mutex);
    // The worker keeps the library loaded while it runs, even past its object.
    platform::thisModule().lock();
    auto thread = platform::Thread::start([run]() mutable {
        run->run();
        run.reset();
        platform::thisModule().unlock();
        return DWORD(0);
    });
    if (!thread) {
        platform::thisModule().unlock();
        return m_destination.noThread();
    }
    thread->setPriority(m_destination.workerPriority());
    run->thread = std::move(thread);
    m_run = std::move(run);
    return S_OK;
}

// A finished run is joined first, so its leftover m_run does not make isSaving refuse the new
// save.
HRESULT SaverCore::save()
{
    joinFinished();
    std::shared_ptr<SaveRun> started;
    {
        std::lock_guard lock(m_mutex);
        // The checks run in this order, so the first unmet one decides the error: a run in
        // progress, no audio, no destination, the destination's state, a non-store format, then
        // free space.
        if (isSaving()) return raise(VYK_SAVE_IN_PROGRESS);
        if (!m_audio) return raise(VYK_NO_AUDIO);
        if (!m_destination.hasDestination()) return raise(VYK_NO_SAVE_DESTINATION);
        if (const HRESULT hr = m_destination.checkDestination(); FAILED(hr)) return hr;
        SaverAudio audio;
        if (const HRESULT hr = m_audio->QueryInterface(IID_IVYKAudioInfo, audio.info.putVoid()); FAILED(hr))
            return hr;
        SHORT flag = 0;
        if (const HRESULT hr = audio.info->get_IsStoreAudio(&flag); FAILED(hr)) return hr;
        if (!flag) return raise(VYK_NOT_VELM_FORMAT);
        // A range still arriving is not refused: the save waits for it.
        if (const HRESULT hr = m_destination.checkFreeSpace(audio.info.get()); FAILED(hr)) return hr;
        QString location = m_location;
        DATE start = 0;
        DATE end = 0;
        // An empty given location falls back to the audio's own. m_location is still passed to
        // makeRun as the given one, so the run can tell the two apart.
        HRESULT hr = location.isEmpty() ? audio.info->get_Location(&location) : S_OK;
        if (SUCCEEDED(hr)) hr = audio.info->get_RangeStart(&start);
        if (SUCCEEDED(hr)) hr = audio.info->get_RangeEnd(&end);
        if (FAILED(hr)) return m_destination.failFrom(hr, audio.info.get());
        m_audio->QueryInterface(IID_IVYKAudioFiles, audio.files.putVoid());
        m_audio->QueryInterface(IID_IVYKProvideAudio, audio.provide.putVoid());
        std::shared_ptr<SaveRun> run;
        if (hr = m_destination.makeRun(audio, m_location, location, start, end, &run); FAILED(hr)) return hr;
        if (hr = startWorker(std::move(run)); FAILED(hr)) return hr;
        started = m_run;
    }
    // SaveStarted is fired outside the mutex and before go is set, so sinks can call back into the
    // saver and see this event ahead of the run's own.
    m_relay->fire(DISPID_SAVEEVENTS_SAVESTARTED, {}, nullptr);
    started->go().set();
    return S_OK;
}

// Only a copy of the run is taken under the mutex; signalling and waiting happen without it.
HRESULT SaverCore::stop()
{
    std::shared_ptr<SaveRun> run;
    {
        std::lock_guard lock(m_mutex);
        run = m_run;
    }
    if (!run) return S_OK;
    run->stop().set();
    if (!WaitForRunEnd(*run))
        return S_OK; // inside its own event: the run stays until its last event, so Save still finds it
                     // saving
    std::lock_guard lock(m_mutex);
    // m_run is cleared only if it is still this run, because another save may have replaced it
    // while stop was waiting.
    if (m_run == run) m_run.reset();
    return S_OK;
}
