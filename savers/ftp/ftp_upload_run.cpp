#include "savers/ftp/ftp_upload_run.h"

#include "interfaces/vyk_dialogs.h"
#include "interfaces/vyk_error_codes.h"
#include "platform/com/apartment.h"
#include "platform/kernel/wait.h"
#include "savers/disk/writer/store_writer_codes.h"
#include "savers/ftp/save_to_ftp_strings.h"
#include "savers/ftp/spool_folder.h"
#include "shared/errors/vyk_error_impl.h"

#include <QCryptographicHash>
#include <QFileInfo>

#include <algorithm>

namespace {

// The remote directory could not be made the current one: 0xE01A9CAD.
constexpr WORD VYK_FTP_DIRECTORY_FAILED = VYK_FTP_SAVE_FOLDER_PROBLEM;

// The name a file goes up under: no "_", so no store name; the same in every save of the file, so the upload
// of a later save replaces what an interrupted one left.
QString temporaryName(const QString& name)
{
    const QByteArray digest = QCryptographicHash::hash(name.toLower().toUtf8(), QCryptographicHash::Sha1);
    return QStringLiteral(".vyk-upload-") + QString::fromLatin1(digest.left(8).toHex());
}

} // namespace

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
    platform::waitForMultiple({&m_go, &m_stop}, false, INFINITE);
    Outcome outcome;
    outcome.stopped = m_stop.isSet();
    LONG bytes = 0;
    if (!outcome.stopped) {
        if (const HRESULT hr = m_info->get_RangeBytes(&bytes); FAILED(hr))
            outcome = {setSourceError(hr), DescriptionFromObject(hr, m_info.get()), false};
    }
    SpoolFolder folder;
    Written written;
    if (SUCCEEDED(outcome.error) && !outcome.stopped) {
        if (const long code = folder.make(m_spoolDirectory)) {
            outcome = {SaverError(code), errorText(SaverError(code)), false};
        } else {
            m_settings.folder = folder.path(); // the spool files go into the run's own folder
            outcome = spoolRange(written);
        }
    }
    if (SUCCEEDED(outcome.error) && !outcome.stopped) {
        std::vector<SpoolFile> files;
        for (const QString& path : written.paths())
            files.push_back({path, QFileInfo(path).fileName(), QFileInfo(path).size()});
        outcome = upload(files);
    }
    // The spool files and their folder go before the last event.
    written.removeAll();
    folder.remove();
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

void FtpUploadRun::spoolProgress(LONG reached, LONG start, LONG end)
{
    // A range of no length is written at its first block.
    const LONGLONG span = LONGLONG(end) - start;
    const LONGLONG done = std::clamp<LONGLONG>(LONGLONG(reached) - start, 0, std::max<LONGLONG>(span, 0));
    const int percent = span > 0 ? int((done * 100 + span / 2) / span) : 100;
    fireProgress(SHORT(percent / 2));
}

QString FtpUploadRun::errorText(HRESULT error) const
{
    return SaveToFtpErrorText(error);
}

QString FtpUploadRun::helpFile() const
{
    return SaveToFtpHelpFile();
}

FtpUploadRun::Outcome FtpUploadRun::spoolRange(Written& written)
{
    const HRESULT hr = spool(written);
    restoreOutput();
    if (m_stop.isSet()) return {S_OK, {}, true};
    if (IsAudioStatus(hr, VYK_END_OF_RANGE)) return {};
    if (SUCCEEDED(hr)) return {};
    if ((std::uint32_t(hr) & 0xFFFF) == std::uint32_t(VYK_WRITER_CANNOT_WRITE))
        return {hr, SaveToFtpString(VYK_FTP_SPOOL_FAILED), false};
    QString description = hr == sourceError() ? QString() : errorText(hr);
    if (description.isEmpty()) description = DescriptionFromObject(hr, m_info.get());
    return {hr, description, false};
}

FtpUploadRun::Outcome FtpUploadRun::upload(const std::vector<SpoolFile>& files)
{
    if (m_stop.isSet()) return {S_OK, {}, true};
    FtpUploadSession session(m_stop);
    if (const HRESULT hr = session.open(m_target); FAILED(hr))
        return {hr, DescriptionFromObject(hr, nullptr), false};
    Outcome outcome = uploadFiles(session, files);
    // A stopped or failed save takes back what it put on the server, its newest file first.
    if (FAILED(outcome.error) || outcome.stopped) {
        std::reverse(m_onServer.begin(), m_onServer.end());
        session.removeAll(m_onServer, m_target.directory);
    }
    session.close();
    return outcome;
}

FtpUploadRun::Outcome FtpUploadRun::uploadFiles(FtpUploadSession& session,
                                                const std::vector<SpoolFile>& files)
{
    // The waiting calls end before a stop is seen; it is looked at after each.
    const Outcome stopped{S_OK, {}, true};
    if (const HRESULT hr = session.connect(); FAILED(hr)) return ftpFailure(session, hr);
    if (m_stop.isSet()) return stopped;
    if (FAILED(session.changeDirectory(m_target.directory))) {
        const HRESULT error = MakeVykError(FACILITY_VYK_SAVERS, VYK_FTP_DIRECTORY_FAILED);
        return {error, SaveToFtpString(VYK_FTP_DIRECTORY_FAILED), false};
    }
    if (m_stop.isSet()) return stopped;
    std::vector<RemoteFile> listed;
    HRESULT hr = session.list(RemotePattern(m_settings.location, false), listed);
    if (SUCCEEDED(hr) && listed.empty() && !m_stop.isSet())
        hr = session.list(RemotePattern(m_settings.location, true), listed);
    if (FAILED(hr)) {
        if ((std::uint32_t(hr) & 0xFFFF) == std::uint32_t(FtpErrUnexpected)) {
            const HRESULT error = MakeVykError(FACILITY_VYK_SAVERS, VYK_NO_AUDIO);
            return {error, DescriptionFromObject(error, nullptr), false};
        }
        return ftpFailure(session, hr);
    }
    if (m_stop.isSet()) return stopped;
    // Nothing is sent while a file of a spool file's name and another size is on the server.
    const std::vector<RemoteVerdict> verdicts = CompareRemoteFiles(files, listed);
    std::vector<const SpoolFile*> sending;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (verdicts[i] == RemoteVerdict::Conflict) return nameTaken(files[i].name);
        if (verdicts[i] == RemoteVerdict::Send) sending.push_back(&files[i]);
    }
    if (sending.empty()) return {};
    UploadShare share;
    for (const SpoolFile* file : sending)
        share.total += file->size;
    for (const SpoolFile* file : sending) {
        if (m_stop.isSet()) return stopped;
        Outcome outcome = sendFile(session, *file, temporaryName(file->name), share);
        if (FAILED(outcome.error) || outcome.stopped) return outcome;
    }
    return {};
}

FtpUploadRun::Outcome FtpUploadRun::sendFile(FtpUploadSession& session, const SpoolFile& file,
                                             const QString& temporary, UploadShare& share)
{
    m_onServer.append(temporary);
    HRESULT hr =
        session.put(file.path, temporary, [&](LONG reached) { uploadProgress(share, reached, false); });
    Outcome outcome;
    if (hr == FTP_SAVE_E_STOPPED) {
        outcome.stopped = true;
    } else if (FAILED(hr)) {
        outcome = ftpFailure(session, hr);
    } else if (hr = session.exists(file.name); hr == S_OK) {
        // A file of the name appeared while this one went up.
        outcome = nameTaken(file.name);
    } else if (FAILED(hr)) {
        outcome = ftpFailure(session, hr);
    } else if (m_stop.isSet()) {
        outcome.stopped = true; // stopped before the rename: the temporary goes, unnamed
    } else if (hr = session.rename(temporary, file.name); FAILED(hr)) {
        outcome = ftpFailure(session, hr);
    } else {
        m_onServer.last() = file.name;
        share.sent += file.size;
        uploadProgress(share, 0, true);
    }
    return outcome;
}

FtpUploadRun::Outcome FtpUploadRun::ftpFailure(FtpUploadSession& session, HRESULT step)
{
    const FtpFailure failure = session.failure(step);
    return {failure.error, failure.description, false};
}

FtpUploadRun::Outcome FtpUploadRun::nameTaken(const QString& name) const
{
    return {SaverError(VYK_WRITER_NAME_EXISTS), SaveToFtpString(VYK_FTP_NAME_TAKEN, {name}), false};
}

void FtpUploadRun::uploadProgress(UploadShare& share, LONG reached, bool named)
{
    // The server's bytes of all files sent (those of the file going up as its transfer reports them); each
    // file named has its figure, a transfer's only when it moved the figure.
    const std::int64_t bytes = std::clamp<std::int64_t>(share.sent + reached, 0, share.total);
    const int percent = share.total > 0 ? int(50 + bytes * 50 / share.total) : 100;
    if (percent == share.percent && !named) return;
    share.percent = percent;
    fireProgress(SHORT(percent));
}
