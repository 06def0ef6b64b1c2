#include "savers/disk/save_to_disk.h"

#include "interfaces/vyk_error_codes.h"
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/marshal.h"
#include "platform/com/module_exports.h"
#include "platform/kernel/wait.h"
#include "savers/disk/autorun_component.h"
#include "savers/disk/disc_save.h"
#include "savers/disk/save_to_disk_strings.h"
#include "savers/disk/writer/disk_space.h"
#include "savers/disk/writer/store_names.h"
#include "shared/time/date_time_format.h"

namespace {

HRESULT saverError(WORD id)
{
    return MakeVykError(FACILITY_VYK_SAVERS, id);
}

const QString kFileScheme = QStringLiteral("file://");

} // namespace

platform::CreatorFunction SaveToDiskCreator()
{
    return &CSaveToDisk::createInstance;
}

CSaveToDisk::CSaveToDisk()
{
    InitSaveToDiskStrings();
}

CSaveToDisk::~CSaveToDisk() = default;

void CSaveToDisk::setFileSystem(StoreFileSystem* fs)
{
    std::lock_guard lock(m_core.mutex());
    // A null argument restores the system's file system, so m_fs is never null when a save uses
    // it.
    m_fs = fs ? fs : &StoreFileSystem::system();
}

void CSaveToDisk::setDiscProbe(DiscProbe* probe)
{
    std::lock_guard lock(m_core.mutex());
    m_discProbe = probe ? probe : &DiscProbe::system();
}

HRESULT CSaveToDisk::put_Path(const QString& newVal)
{
    std::lock_guard lock(m_core.mutex());
    QString path = newVal.trimmed();
    while (!path.isEmpty() && (path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char(' ')) ||
                               path.endsWith(QLatin1Char('\t')) || path.endsWith(QLatin1Char('\n'))))
        path.chop(1);
    // The scheme in any case; the folder keeps its case.
    if (!path.startsWith(kFileScheme, Qt::CaseInsensitive)) return m_core.raise(VYK_UNSUPPORTED_PROTOCOL);
    // The folder is everything after the scheme, stored without it; get_Path puts the scheme back.
    m_folder = path.mid(kFileScheme.size());
    return S_OK;
}

HRESULT CSaveToDisk::get_Path(QString* pVal)
{
    if (!pVal) return E_POINTER;
    std::lock_guard lock(m_core.mutex());
    if (m_folder.isEmpty()) return m_core.raise(VYK_NO_SAVE_DESTINATION);
    *pVal = kFileScheme + m_folder;
    return S_OK;
}

QString CSaveToDisk::errorText(HRESULT code) const
{
    return SaveToDiskErrorText(code);
}

HRESULT CSaveToDisk::checkLocationName(const QString& location, QString* stored, QString* description)
{
    return CheckLocationName(FACILITY_VYK_SAVERS, location, stored, description);
}

bool CSaveToDisk::hasDestination() const
{
    VYK_ASSERT_HELD(m_core.mutex());
    return !m_folder.isEmpty();
}

HRESULT CSaveToDisk::noThread()
{
    // Both the code and its description come from the same error id.
    return Error(SaveToDiskError(VYK_SAVE_NO_THREAD_ID),
                 SaveToDiskErrorText(SaveToDiskError(VYK_SAVE_NO_THREAD_ID)));
}

platform::ThreadPriority CSaveToDisk::workerPriority() const
{
    return platform::ThreadPriority::Lowest;
}

HRESULT CSaveToDisk::checkDestination()
{
    VYK_ASSERT_HELD(m_core.mutex());
    // A path that the probe finds on an optical drive is checked only by its media;
    // SaveFolderProblem is not asked about it.
    if (const auto disc = m_discProbe->locate(m_folder)) return checkDisc(*disc);
    // A nonzero problem becomes the error's code, but the description is the general
    // folder-problem text whatever the problem was.
    if (const LONG error = SaveFolderProblem(m_folder))
        return Error(SaveToDiskError(error), SaveToDiskErrorText(saverError(VYK_SAVE_FOLDER_PROBLEM)));
    return S_OK;
}

HRESULT CSaveToDisk::checkDisc(const platform::shell::DiscLocation& disc)
{
    VYK_ASSERT_HELD(m_core.mutex());
    using platform::shell::MediaState;
    const MediaState state = m_discProbe->probeMedia(disc.drive).state;
    LONG error = 0;
    // Only no media, a drive that is not ready, and a closed disc are refused; every other media
    // state passes.
    if (state == MediaState::None || state == MediaState::NotReady) error = VYK_DISC_NOT_READY;
    if (state == MediaState::Closed) error = VYK_DISC_WRITE_PROTECTED;
    if (!error) return S_OK;
    return Error(SaveToDiskError(error), SaveToDiskErrorText(saverError(VYK_SAVE_FOLDER_PROBLEM)));
}

HRESULT CSaveToDisk::checkFreeSpace(IVYKAudioInfo* info)
{
    VYK_ASSERT_HELD(m_core.mutex());
    LONG needed = 0;
    if (const HRESULT hr = info->get_RangeBytes(&needed); FAILED(hr)) return hr;
    ULONGLONG freeBytes = 0;
    ULONGLONG totalBytes = 0;
    // A nonzero result means the query itself failed; the save then goes ahead without a space
    // check.
    if (CVYKAutoRunComponent::GetDiskFreeBytes(m_folder, &freeBytes, &totalBytes, *m_discProbe, m_fs) != 0)
        return S_OK; // a failed query does not stop a save
    // For example, a range of 10,000,000 bytes with 8,000,000 free fails, and the message gives
    // both sizes and the folder.
    if (freeBytes >= ULONGLONG(needed)) return S_OK;
    const QString description = SaveToDiskString(
        VYK_SAVE_NO_ROOM, {SaveToDiskSizeText(ULONGLONG(needed)), SaveToDiskSizeText(freeBytes), m_folder});
    return Error(SaveToDiskError(VYK_SAVE_DISK_FULL_ID), description);
}

HRESULT CSaveToDisk::checkExistingAudio(const QString& location, DATE start, DATE end)
{
    VYK_ASSERT_HELD(m_core.mutex());
    ComPtr<IVYKAudioInfo> existing;
    // A reader is pointed at the same folder, location and start date to see what is already
    // stored there.
    if (const HRESULT hr = platform::createInstance(QStringLiteral("VYK.OpenFromDisk"), existing); FAILED(hr))
        return hr;
    HRESULT hr = existing->put_Path(kFileScheme + m_folder);
    if (SUCCEEDED(hr)) hr = existing->put_Location(location);
    if (SUCCEEDED(hr)) hr = existing->put_Date(start);
    // If the reader refuses the folder, location or date, the error carries the reader's own
    // description, and the reader is closed first.
    if (FAILED(hr)) {
        existing->CloseAudio();
        return ImportError(hr, existing.get());
    }
    HRESULT result = S_OK;
    DATE existingStart = 0;
    DATE existingEnd = 0;
    // If opening fails, nothing is stored there and there is no conflict. Otherwise the ranges
    // overlap when each starts before the other ends: an existing 10:00–11:00 and a new
    // 10:30–12:00 overlap.
    if (SUCCEEDED(existing->OpenAudio()) && SUCCEEDED(existing->get_RangeStart(&existingStart)) &&
        SUCCEEDED(existing->get_RangeEnd(&existingEnd)) && start < existingEnd && end > existingStart) {
        bool inGap = false;
        Variant breaks;
        if (SUCCEEDED(existing->get_Breaks(&breaks)) && breaks.isArray() && breaks.parray() &&
            breaks.parray()->elementType() == VT_I4) {
            const platform::SafeArray* array = breaks.parray();
            // Each break b separates positions b-1 and b. A new range lying wholly between those
            // two times fits into the gap and is allowed.
            for (LONG i = array->lowerBound(); i <= array->upperBound() && !inGap; ++i) {
                Variant b;
                DATE t1 = 0;
                DATE t2 = 0;
                if (SUCCEEDED(array->getElement(i, &b)) &&
                    SUCCEEDED(existing->PositionToTime(b.lVal() - 1, &t1)) &&
                    SUCCEEDED(existing->PositionToTime(b.lVal(), &t2)) && start >= t1 && end <= t2)
                    inGap = true;
            }
        }
        if (!inGap) {
            const QString description = SaveToDiskString(
                VYK_SAVE_TIME_CONFLICT, {FormatDateTime(std::max(start, existingStart), VYK_LONG_DATE_TIME)});
            result = Error(saverError(VYK_AUDIO_EXISTS), description);
        }
    }
    // The reader is closed on every path after it has been set up, whether or not there was a
    // conflict.
    existing->CloseAudio();
    return result;
}

HRESULT CSaveToDisk::makeRun(const SaverAudio& audio, const QString& given, const QString& location,
                             DATE start, DATE end, std::shared_ptr<SaveRun>* run)
{
    VYK_ASSERT_HELD(m_core.mutex());
    // The files are named, and so looked for, by the sanitised location.
    const QString named = SanitizeStoreName(location).left(VYK_MAX_LOCATION_LENGTH);
    // A disc that is not mounted has no folder to look in; nothing on it is replaced.
    const auto disc = m_discProbe->locate(m_folder);
    // A disc destination skips the existing-audio check entirely.
    if (const HRESULT hr = disc ? S_OK : checkExistingAudio(named, start, end); FAILED(hr)) return hr;
    auto diskRun = std::make_shared<DiskSaveRun>(SaveSettings{m_folder, given}, audio.info, audio.files,
                                                 audio.provide, m_core.relay(), *m_fs);
    // A disc run writes into a staging folder and then burns one session to the disc.
    if (disc) diskRun->setDisc(std::make_shared<DiscSave>(m_folder, *disc, *m_discProbe));
    *run = std::move(diskRun);
    return S_OK;
}
