#include "savers/disk/writer/save_run.h"

#include "interfaces/vyk_dialogs.h"
#include "interfaces/vyk_error_codes.h"
#include "platform/com/apartment.h"
#include "platform/com/marshal.h"
#include "platform/com/task_memory.h"
#include "platform/kernel/wait.h"
#include "savers/disk/writer/save_block_time.h"
#include "savers/disk/writer/store_names.h"
#include "savers/disk/writer/store_writer_codes.h"
#include "shared/convert/vyk_audio_data.h"
#include "shared/errors/vyk_error_impl.h"
#include "shared/store/velm_file.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <sched.h>
#include <utility>

namespace {

thread_local const void* tls_serving = nullptr;

// The block length a save reads with; the source's own is restored when the save ends.
constexpr LONG kSaveBlockTimeMs = 10000;
// How long a save whose range is still arriving waits after a read that gave nothing.
constexpr DWORD kBufferingWaitMs = 50;
// Finished files a save keeps open and unnamed before it syncs and names them: one sync of the file system
// for them all rather than one per file, with descriptors to spare.
constexpr std::size_t kMaxUnnamed = 64;

// Marks the thread as serving a run's event for the duration of one sink call.
class ServingMark {
public:
    explicit ServingMark(const void* run) : m_saved(tls_serving) { tls_serving = run; }
    ~ServingMark() { tls_serving = m_saved; }

private:
    const void* m_saved;
};

void freeFormat(WAVEFORMATEX*& format)
{
    CoTaskMemFree(format);
    format = nullptr;
}

bool sameFormat(const WAVEFORMATEX* a, const WAVEFORMATEX* b)
{
    return a && b && std::memcmp(a, b, sizeof(WAVEFORMATEX)) == 0;
}

} // namespace

bool IsServingRun(const void* run)
{
    return run && tls_serving == run;
}

void SaveEventRelay::detach()
{
    std::lock_guard lock(m_mutex);
    m_point = nullptr;
}

void SaveEventRelay::fire(DISPID dispid, std::span<const Variant> args, const void* serving)
{
    std::vector<platform::ConnectionSink> sinks;
    {
        std::lock_guard lock(m_mutex);
        if (!m_point) return;
        sinks = m_point->sinks();
    }
    for (const auto& sink : sinks) {
        // Called on the sink's own thread with that thread marked, so a Stop from inside it sees whom it
        // serves.
        const HRESULT hr = sink.call<_DVYKSaveEvents>([&](_DVYKSaveEvents*) {
            ServingMark mark(serving);
            return sink.invoke(dispid, args);
        });
        if (hr == E_NOINTERFACE) {
            (void)platform::Apartment::runOn(platform::apartmentOf(sink.unknown()), [&]() -> HRESULT {
                ServingMark mark(serving);
                return sink.invoke(dispid, args);
            });
        }
    }
}

HRESULT SaverError(LONG code)
{
    return MakeVykError(FACILITY_VYK_SAVERS, unsigned(code) & 0xFFFF);
}

SaveRun::Written::~Written()
{
    freeFormat(previous);
}

HRESULT SaveRun::Written::closeCurrent()
{
    if (!current) return S_OK;
    if (const long code = current->Finish()) {
        closed.push_back(std::move(current));
        return SaverError(code);
    }
    finished.push_back(std::move(current));
    return !durable || finished.size() >= kMaxUnnamed ? nameFinished() : S_OK;
}

HRESULT SaveRun::Written::nameFinished()
{
    if (finished.empty()) return S_OK;
    std::vector<std::unique_ptr<CCreateVelmAudio>> files = std::move(finished);
    finished.clear();
    long code = durable ? files.front()->SyncFileSystem() : 0;
    for (auto& writer : files) {
        if (code)
            writer->Abandon();
        else
            code = writer->Name(true);
        if (!code) {
            m_namedInOrder.push_back(writer.get());
            if (named) named(*writer);
        }
        closed.push_back(std::move(writer));
    }
    return code ? SaverError(code) : S_OK;
}

void SaveRun::Written::removeAll()
{
    for (auto& writer : finished)
        writer->Abandon();
    if (current) current->Abandon();
    for (auto& writer : closed)
        writer->RemoveNamed();
    if (current) current->RemoveNamed();
}

void SaveRun::Written::removeNamedBefore(std::size_t count)
{
    for (count = std::min(count, m_namedInOrder.size()); m_removed < count; ++m_removed)
        m_namedInOrder[m_removed]->RemoveNamed();
}

SaveRun::SaveRun(SaveSettings settings, ComPtr<IVYKAudioInfo> info, ComPtr<IVYKAudioFiles> files,
                 ComPtr<IVYKProvideAudio> provide, std::shared_ptr<SaveEventRelay> relay, StoreFileSystem& fs)
    : m_settings(std::move(settings)), m_info(std::move(info)), m_files(std::move(files)),
      m_provide(std::move(provide)), m_fs(fs), m_relay(std::move(relay))
{
}

SaveRun::~SaveRun() = default;

void SaveRun::fire(DISPID dispid, std::span<const Variant> args)
{
    m_relay->fire(dispid, args, this);
}

void SaveRun::fireProgress(SHORT percent)
{
    m_progress = percent;
    const Variant args[] = {Variant(std::int16_t(percent))};
    fire(DISPID_SAVEEVENTS_SAVEPROGRESS, args);
}

void SaveRun::fireError(HRESULT error)
{
    QString description = errorText(error);
    if (error == m_sourceError || description.isEmpty())
        description = DescriptionFromObject(error, m_info.get());
    fireError(error, description);
}

void SaveRun::fireError(HRESULT error, const QString& description)
{
    const Variant args[] = {Variant(std::int32_t(error)), Variant(description), Variant(helpFile()),
                            Variant(std::int32_t(0))};
    fire(DISPID_SAVEEVENTS_SAVEERROR, args);
}

void SaveRun::finish(DISPID last)
{
    // Idle from the last event on: a sink that hears it may save again at once.
    m_finished = true;
    fire(last);
    m_info.reset();
    m_files.reset();
    m_provide.reset();
}

void SaveRun::restoreOutput()
{
    const WAVEFORMATEX decoded{VYK_OUTPUT_PCM, 0, 0, 0, 0, 0, 0};
    m_provide->SetOutputFormat(&decoded);
    if (m_blockTime) (void)m_provide->put_BlockTime(m_blockTime);
    if (std::exchange(m_monitoringSwitched, false)) (void)m_info->put_Monitoring(0);
}

void SaveRun::fetchRange()
{
    SHORT available = 1;
    if (FAILED(m_info->get_RangeAvailable(&available)) || available) return;
    // Still arriving (a day being downloaded): the audio fetches it while it is monitored, and the reads
    // give nothing until each block is there.
    m_rangeArriving = true;
    SHORT monitoring = 1;
    if (SUCCEEDED(m_info->get_Monitoring(&monitoring)) && !monitoring)
        m_monitoringSwitched = SUCCEEDED(m_info->put_Monitoring(1));
}

HRESULT SaveRun::readBoundaries(LONG start, LONG end, std::vector<LONG>& boundaries)
{
    Variant positions;
    HRESULT hr = E_NOINTERFACE;
    if (m_files)
        hr =
            m_files->GetFilePositions(Variant(std::uint32_t(start)), Variant(std::uint32_t(end)), &positions);
    if (FAILED(hr) || !positions.isArray() || !positions.parray() ||
        positions.parray()->elementType() != VT_I4) {
        positions = Variant();
        hr = m_info->get_Breaks(&positions);
        if (FAILED(hr)) return setSourceError(hr);
    }
    const platform::SafeArray* array = positions.parray();
    if (!positions.isArray() || !array || array->elementType() != VT_I4) return S_OK;
    for (LONG i = array->lowerBound(); i <= array->upperBound(); ++i) {
        Variant value;
        if (SUCCEEDED(array->getElement(i, &value)) && value.lVal() >= start && value.lVal() <= end)
            boundaries.push_back(value.lVal());
    }
    return S_OK;
}

HRESULT SaveRun::beginFile(Written& written, const WAVEFORMATEX* format, LONG& pos,
                           std::vector<LONG>& boundaries, const QString& location, DWORD blockBytes,
                           LONG reported)
{
    QString name;
    if (m_files && !boundaries.empty() && (pos == boundaries.front() || pos + 1 == boundaries.front())) {
        QString file;
        if (SUCCEEDED(m_files->get_File(Variant(std::int32_t(boundaries.front())), &file))) {
            const ULONGLONG start = StartTimeFromName(file);
            name = BuildStoreName(location, FILETIME::fromValue(start), true);
            pos = boundaries.front();
        }
    }
    if (name.isEmpty()) {
        // Inside a source file: named by its first sample, not by a DATE of whole seconds.
        if (const ULONGLONG start = BlockStartTime(m_files.get(), format, pos, blockBytes, reported))
            name = BuildStoreName(location, FILETIME::fromValue(start), true);
    }
    if (name.isEmpty()) {
        DATE time = 0;
        if (HRESULT hr = m_info->PositionToTime(pos, &time); FAILED(hr)) return setSourceError(hr);
        name = BuildStoreName(location, time, true);
    }
    if (name.isEmpty()) return SaverError(VYK_WRITER_CANNOT_MAKE);
    long code = 0;
    written.current.reset(
        CCreateVelmAudio::CreateInstance(m_settings.folder + QLatin1Char('/') + name, &code, &m_fs));
    if (!written.current) return SaverError(code);
    if (const long created = written.current->Create(format)) {
        written.current.reset();
        return SaverError(created);
    }
    return S_OK;
}

HRESULT SaveRun::refreshBoundaries(LONG start, LONG end, LONG passed, std::vector<LONG>& boundaries)
{
    std::vector<LONG> fresh;
    RETURN_IF_FAILED(readBoundaries(start, end, fresh));
    fresh.erase(std::remove_if(fresh.begin(), fresh.end(), [&](LONG b) { return b <= passed; }), fresh.end());
    boundaries = std::move(fresh);
    return S_OK;
}

HRESULT SaveRun::beginSpool(QString& location, LONG& s, LONG& e, std::vector<LONG>& boundaries)
{
    location = m_settings.location;
    if (location.isEmpty()) {
        if (HRESULT hr = m_info->get_Location(&location); FAILED(hr)) return setSourceError(hr);
    }
    HRESULT hr = m_info->get_RangeStartPosition(&s);
    if (SUCCEEDED(hr)) hr = m_info->get_RangeEndPosition(&e);
    // Long blocks: a save appends whole seconds at a time instead of the player's short blocks.
    if (SUCCEEDED(hr) && SUCCEEDED(m_provide->get_BlockTime(&m_blockTime)))
        (void)m_provide->put_BlockTime(kSaveBlockTimeMs);
    if (SUCCEEDED(hr)) {
        const WAVEFORMATEX stored{VYK_OUTPUT_STORED, 0, 0, 0, 0, 0, 0};
        hr = m_provide->SetOutputFormat(&stored);
    }
    if (SUCCEEDED(hr)) hr = m_provide->Seek(s);
    if (FAILED(hr)) return setSourceError(hr);
    fetchRange();
    return readBoundaries(s, e, boundaries);
}

HRESULT SaveRun::spool(Written& written)
{
    QString location;
    LONG s = 0;
    LONG e = 0;
    std::vector<LONG> boundaries;
    HRESULT hr = beginSpool(location, s, e, boundaries);
    if (FAILED(hr)) return hr;
    LONG pos = s;
    LONG passed = std::numeric_limits<LONG>::min(); // the boundaries up to here are behind
    for (;;) {
        if (m_stop.isSet() || spoolHalted()) return S_OK;
        sched_yield();
        VYKAUDIODATA data;
        WAVEFORMATEX* format = nullptr;
        LONG reported = 0;
        hr = m_provide->ReadAudio(&data, &format, &reported);
        if (FAILED(hr)) {
            if (!IsAudioStatus(hr, VYK_END_OF_RANGE)) m_sourceError = hr;
            break;
        }
        if (data.dwCount == 0 || data.dwBytes == 0 || !format) {
            FreeAudioData(data);
            freeFormat(format);
            if (m_rangeArriving) platform::waitForSingle(m_stop, kBufferingWaitMs);
            continue;
        }
        // While the range arrives, a file whose header has not come has an estimated length and the files
        // after it move once it comes: the boundaries are taken afresh for each block.
        if (m_rangeArriving) {
            if (HRESULT read = refreshBoundaries(s, e, passed, boundaries); FAILED(read)) hr = read;
        }
        const bool boundaryReached = !boundaries.empty() && pos + 1 >= boundaries.front();
        if (SUCCEEDED(hr) &&
            (hr == VYK_S_FORMAT_CHANGED || !sameFormat(written.previous, format) || boundaryReached)) {
            if (HRESULT closed = written.closeCurrent(); FAILED(closed)) hr = closed;
        }
        if (SUCCEEDED(hr) && !written.current)
            hr = beginFile(written, format, pos, boundaries, location, data.pBuffers[0].dwSize, reported);
        if (SUCCEEDED(hr)) {
            if (const long code = written.current->Write(data.pBuffers[0])) hr = SaverError(code);
        }
        FreeAudioData(data);
        if (FAILED(hr)) {
            freeFormat(format);
            return hr;
        }
        passed = pos + 1;
        while (!boundaries.empty() && boundaries.front() <= passed)
            boundaries.erase(boundaries.begin());
        // A file whose source file has ended is closed at once, not at the next block, which may be long in
        // coming (a range still arriving); the boundary stays to name the next file.
        if (!boundaries.empty() && reported + 1 >= boundaries.front()) {
            if (HRESULT closed = written.closeCurrent(); FAILED(closed)) {
                freeFormat(format);
                return closed;
            }
        }
        spoolProgress(reported, s, e);
        freeFormat(written.previous);
        written.previous = format;
        pos = reported;
    }
    if (HRESULT closed = written.closeCurrent(); FAILED(closed)) return closed;
    if (HRESULT named = written.nameFinished(); FAILED(named)) return named;
    return hr;
}

bool WaitForRunEnd(const SaveRun& run, DWORD limitMs)
{
    // Inside one of the run's own events the worker waits for this very call: it ends once the event returns.
    if (IsServingRun(&run) || run.thread->id() == platform::currentThreadId()) return false;
    const auto apartment = platform::Apartment::current();
    DWORD woke = WAIT_TIMEOUT;
    if (apartment && apartment->kind() == platform::Apartment::Kind::SingleThreaded)
        woke =
            platform::pumpingWait({run.thread.get()}, false, limitMs, platform::PumpMode::DispatchMessages);
    else
        woke = platform::waitForSingle(*run.thread, limitMs);
    return woke == WAIT_OBJECT_0;
}
