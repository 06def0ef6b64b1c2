/*
 * Runs one FTP save on the worker thread. After the go or stop event, it makes a private spool
 * folder inside the spool directory. It spools the range into files there while an FtpUploader on
 * its own thread sends each file as soon as the writer names it, then waits for that thread to
 * end. The Written::named callback and m_queue tie the writer to the SpoolQueue only during
 * spoolRange. awaitUpload deletes spool files the queue reports done and turns queue points into
 * progress. The spool files and the folder are removed before finish fires the last event.
 */
#include "savers/ftp/ftp_upload_run.h"

#include "interfaces/vyk_dialogs.h"
#include "interfaces/vyk_error_codes.h"
#include "platform/com/apartment.h"
#include "platform/kernel/wait.h"
#include "savers/disk/writer/store_writer_codes.h"
#include "savers/ftp/save_to_ftp_strings.h"
#include "savers/ftp/spool_folder.h"
#include "shared/errors/vyk_error_impl.h"

#include <QFileInfo>

#include <algorithm>

// The spool directory is kept apart because run replaces m_settings.folder with the private
// folder's path.
FtpUploadRun::FtpUploadRun(SaveSettings settings, FtpSaveTarget target, ComPtr<IVYKAudioInfo> info,
                           ComPtr<IVYKAudioFiles> files, ComPtr<IVYKProvideAudio> provide,
                           std::shared_ptr<SaveEventRelay> relay, StoreFileSystem& fs)
    : SaveRun(std::move(settings), std::move(info), std::move(files), std::move(provide), std::move(relay),
              fs),
      m_target(std::move(target)), m_spoolDirectory(m_settings.folder)
{
}

void FtpUploadRun::run()
{
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // Either event ends the wait. A stop seen here skips the spool and the upload, and the run
    // ends as aborted.
    platform::waitForMultiple({&m_go, &m_stop}, false, INFINITE);
    SaveOutcome outcome;
    outcome.stopped = m_stop.isSet();
    LONG bytes = 0;
    if (!outcome.stopped) {
        if (const HRESULT hr = m_info->get_RangeBytes(&bytes); FAILED(hr))
            outcome = {setSourceError(hr), DescriptionFromObject(hr, m_info.get()), false};
    }
    SpoolFolder folder;
    Written written;
    // The spool files are only a temporary copy, so they are marked as not needing to be durable.
    written.durable = false;
    if (SUCCEEDED(outcome.error) && !outcome.stopped) {
        if (const long code = folder.make(m_spoolDirectory)) {
            outcome = {SaverError(code), errorText(SaverError(code)), false};
        } else {
            m_settings.folder = folder.path(); // the spool files go into the run's own folder
            outcome = spoolAndUpload(written);
        }
    }
    // The spool files and their folder go before the last event.
    written.removeAll();
    folder.remove();
    // Stopped and failed runs both end with the aborted event; only a failure fires an error
    // first.
    DISPID last = DISPID_SAVEEVENTS_SAVEABORTED;
    if (outcome.stopped) {
    } else if (FAILED(outcome.error)) {
        fireError(outcome.error, outcome.description);
    } else {
        if (progress() != 100) fireProgress(100); // the last file's end may have said it
        last = DISPID_SAVEEVENTS_SAVECOMPLETE;
    }
    finish(last);
    CoUninitialize();
}

SaveOutcome FtpUploadRun::spoolAndUpload(Written& written)
{
    // cancel goes to the uploader beside the stop event. It is set only when the spool ends
    // without its whole range.
    SpoolQueue queue;
    platform::Event cancel(true, false);
    FtpUploader uploader(m_target, m_settings.location, queue, m_stop, cancel);
    // The thread uses uploader, queue and cancel by reference, so this function must not return
    // before awaitUpload has seen the thread end.
    const std::shared_ptr<platform::Thread> thread = platform::Thread::start([&uploader] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        uploader.run();
        CoUninitialize();
        return DWORD(0);
    });
    if (!thread) {
        const HRESULT error = SaverError(VYK_FTP_NO_THREAD_ID);
        return {error, errorText(error), false};
    }
    thread->setPriority(platform::ThreadPriority::AboveNormal);
    // Each file the writer names goes to the queue with its path, name and size on disk. This is
    // how the upload learns what to send while the next file is written.
    written.named = [&queue](const CCreateVelmAudio& file) {
        queue.give({file.GetPath(), file.GetFileName(), QFileInfo(file.GetPath()).size()});
    };
    // Set only for the spool, so that spoolHalted can stop the writer once the queue reports it
    // halted.
    m_queue = &queue;
    const SaveOutcome spooled = spoolRange(written);
    m_queue = nullptr;
    written.named = nullptr;
    const bool whole = SUCCEEDED(spooled.error) && !spooled.stopped;
    if (whole)
        queue.end();
    else
        cancel.set(); // the upload takes back what it sent of a range not saved
    awaitUpload(queue, *thread, whole, written, uploader);
    // After a whole spool, the upload's own outcome decides; otherwise the spool's failure or stop
    // is returned.
    return whole ? uploader.outcome() : spooled;
}

void FtpUploadRun::awaitUpload(SpoolQueue& queue, platform::Thread& thread, bool report, Written& written,
                               FtpUploader& uploader)
{
    bool stopSeen = false;
    // Without report, the range will not be complete, so the uploader's waiting step is cut short
    // at once.
    if (!report) uploader.interrupt();
    for (;;) {
        // The copies the upload is done with go while it sends the next.
        written.removeNamedBefore(queue.doneCount());
        DWORD woke = WAIT_OBJECT_0;
        // After a stop, or without report, only the thread's end is awaited, so no more figures
        // fire.
        if (stopSeen || !report)
            woke = platform::waitForMultiple({&thread}, false, INFINITE);
        else
            woke = platform::waitForMultiple({&thread, &queue.news(), &m_stop}, false, INFINITE);
        // Index 0 is the thread ending, index 1 the queue's news, and index 2 the stop.
        if (woke == WAIT_OBJECT_0) break;
        if (woke == WAIT_OBJECT_0 + 2) {
            stopSeen = true; // no figure after a stop
            uploader.interrupt();
        } else
            fireUploadProgress(queue);
    }
    // Fires the points still queued when the thread ended, unless a stop came.
    if (report && !m_stop.isSet()) fireUploadProgress(queue);
}

void FtpUploadRun::fireUploadProgress(SpoolQueue& queue)
{
    // Figures are told once the total to send is known; until then the points wait in the queue.
    const std::optional<std::int64_t> total = queue.sendTotal();
    if (!total) return;
    for (const SpoolQueue::Point& point : queue.takePoints()) {
        // Bytes map onto 50-100. For example, a total of 1000 and a point at 250 give 50 + 12 =
        // 62, and a total of 0 gives 100. A repeated figure is skipped unless the point marks a
        // named file.
        const std::int64_t bytes = std::clamp<std::int64_t>(point.bytes, 0, *total);
        const int percent = *total > 0 ? int(50 + bytes * 50 / *total) : 100;
        if (percent == m_uploadPercent && !point.named) continue;
        m_uploadPercent = percent;
        fireProgress(SHORT(percent));
    }
}

void FtpUploadRun::spoolProgress(LONG reached, LONG start, LONG end)
{
    // A range of no length is written at its first block.
    const LONGLONG span = LONGLONG(end) - start;
    const LONGLONG done = std::clamp<LONGLONG>(LONGLONG(reached) - start, 0, std::max<LONGLONG>(span, 0));
    // Rounded to the nearest percent, then halved onto 0-50. For example, start 100, end 300 and
    // reached 200 give done 100 and (10000 + 100) / 200 = 50, which fires as 25. A position before
    // start clamps to 0, and one past end clamps to the span.
    const int percent = span > 0 ? int((done * 100 + span / 2) / span) : 100;
    fireProgress(SHORT(percent / 2));
}

bool FtpUploadRun::spoolHalted() const
{
    return m_queue && m_queue->halted();
}

QString FtpUploadRun::errorText(HRESULT error) const
{
    return SaveToFtpErrorText(error);
}

QString FtpUploadRun::helpFile() const
{
    return SaveToFtpHelpFile();
}

SaveOutcome FtpUploadRun::spoolRange(Written& written)
{
    const HRESULT hr = spool(written);
    // restoreOutput runs whatever spool returned, before the result is judged.
    restoreOutput();
    // A stop wins over any result, an error included.
    if (m_stop.isSet()) return {S_OK, {}, true};
    if (IsAudioStatus(hr, VYK_END_OF_RANGE)) return {};
    if (SUCCEEDED(hr)) return {};
    // Only the low word is compared, so the cannot-write code of any facility maps to the
    // spool-failed text.
    if ((std::uint32_t(hr) & 0xFFFF) == std::uint32_t(VYK_WRITER_CANNOT_WRITE))
        return {hr, SaveToFtpString(VYK_FTP_SPOOL_FAILED), false};
    // For the source's own error, errorText is skipped; any empty text falls back to the info
    // object's description.
    QString description = hr == sourceError() ? QString() : errorText(hr);
    if (description.isEmpty()) description = DescriptionFromObject(hr, m_info.get());
    return {hr, description, false};
}
