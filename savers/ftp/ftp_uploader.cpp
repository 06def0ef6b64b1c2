#include "savers/ftp/ftp_uploader.h"

#include "interfaces/vyk_dialogs.h"
#include "interfaces/vyk_error_codes.h"
#include "savers/disk/writer/save_run.h"
#include "savers/disk/writer/store_writer_codes.h"
#include "savers/ftp/save_to_ftp_strings.h"
#include "shared/errors/vyk_error_impl.h"
#include "shared/ftppath/ftp_failure_place.h"

#include <QCryptographicHash>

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

SaveOutcome FtpNameTaken(const QString& name)
{
    return {SaverError(VYK_WRITER_NAME_EXISTS), SaveToFtpString(VYK_FTP_NAME_TAKEN, {name}), false};
}

FtpUploader::FtpUploader(FtpSaveTarget target, QString location, SpoolQueue& queue, platform::Event& stop,
                         platform::Event& cancel)
    : m_target(std::move(target)), m_location(std::move(location)), m_queue(queue), m_stop(stop),
      m_cancel(cancel)
{
}

void FtpUploader::run()
{
    m_queue.bindUploadSide();
    m_outcome = upload();
    m_queue.halt();
}

void FtpUploader::interrupt()
{
    std::lock_guard lock(m_sessionMutex);
    if (m_session) m_session->interrupt();
}

SaveOutcome FtpUploader::upload()
{
    FtpUploadSession session(m_stop, m_cancel);
    {
        std::lock_guard lock(m_sessionMutex);
        m_session = &session;
    }
    SaveOutcome outcome;
    if (const HRESULT hr = session.open(m_target); FAILED(hr)) {
        outcome = {hr, DescriptionFromObject(hr, nullptr), false};
    } else {
        outcome = uploadFiles(session);
        // A stopped or failed save takes back what it put on the server, its newest file first.
        if (FAILED(outcome.error) || outcome.stopped) {
            std::reverse(m_onServer.begin(), m_onServer.end());
            session.removeAll(m_onServer, m_target.directory);
        }
    }
    {
        std::lock_guard lock(m_sessionMutex);
        m_session = nullptr;
    }
    session.close();
    return outcome;
}

SaveOutcome FtpUploader::listRemote(FtpUploadSession& session)
{
    std::vector<RemoteFile> listed;
    HRESULT hr = session.list(RemotePattern(m_location, false), listed);
    if (SUCCEEDED(hr) && listed.empty() && !m_stop.isSet())
        hr = session.list(RemotePattern(m_location, true), listed);
    // A server that refuses both patterns (or reads them otherwise) has its folder listed, sifted here.
    if (SUCCEEDED(hr) && listed.empty() && !m_stop.isSet()) {
        hr = session.list({}, listed);
        if (SUCCEEDED(hr)) listed = FilesOfLocation(listed, m_location);
    }
    if (FAILED(hr)) {
        if ((std::uint32_t(hr) & 0xFFFF) == std::uint32_t(FtpErrUnexpected)) {
            const HRESULT error = MakeVykError(FACILITY_VYK_SAVERS, VYK_NO_AUDIO);
            return {error, DescriptionFromObject(error, nullptr), false};
        }
        return ftpFailure(session, hr);
    }
    m_queue.setListing(std::move(listed));
    return {};
}

SaveOutcome FtpUploader::uploadFiles(FtpUploadSession& session)
{
    // A stop is looked at after each step (a step begun after it, or cut short by it, fails).
    const SaveOutcome stopped{S_OK, {}, true};
    const HRESULT connected = session.connect();
    if (halted()) return stopped;
    if (FAILED(connected)) return logonFailure(session, connected);
    const HRESULT changed = session.changeDirectory(m_target.directory);
    if (halted()) return stopped;
    if (FAILED(changed)) return folderFailure(session, changed);
    SaveOutcome listing = listRemote(session);
    if (halted()) return stopped;
    if (FAILED(listing.error)) return listing;
    platform::Waitable* const halts[] = {&m_stop, &m_cancel};
    std::int64_t sent = 0;
    for (;;) {
        SpoolFile file;
        RemoteVerdict verdict = RemoteVerdict::Send;
        switch (m_queue.take(halts, file, verdict)) {
        case SpoolQueue::Take::End:
            return {};
        case SpoolQueue::Take::Halted:
            return stopped;
        case SpoolQueue::Take::File:
            break;
        }
        if (verdict == RemoteVerdict::Skip) continue;
        SaveOutcome outcome = sendFile(session, file, verdict == RemoteVerdict::Replace, sent);
        if (FAILED(outcome.error) || outcome.stopped) return outcome;
    }
}

SaveOutcome FtpUploader::sendFile(FtpUploadSession& session, const SpoolFile& file, bool replacing,
                                  std::int64_t& sent)
{
    const QString temporary = temporaryName(file.name);
    m_onServer.append(temporary);
    HRESULT hr =
        session.put(file.path, temporary, [&](LONG reached) { m_queue.reached(sent + reached, false); });
    SaveOutcome outcome;
    if (hr == FTP_SAVE_E_STOPPED || (FAILED(hr) && halted())) {
        outcome.stopped = true;
    } else if (FAILED(hr)) {
        outcome = ftpFailure(session, hr);
    } else if (hr = replacing ? S_FALSE : session.exists(file.name); hr == S_OK) {
        // A file of the name appeared while this one went up.
        outcome = FtpNameTaken(file.name);
    } else if (halted()) {
        outcome.stopped = true; // stopped before the rename: the temporary goes, unnamed
    } else if (FAILED(hr)) {
        outcome = ftpFailure(session, hr);
    } else if (hr = giveName(session, temporary, file.name, replacing); FAILED(hr)) {
        outcome = ftpFailure(session, hr);
    } else {
        // A file that replaced an older copy is not taken back: the older one is gone.
        if (replacing)
            m_onServer.removeLast();
        else
            m_onServer.last() = file.name;
        sent += file.size;
        m_queue.reached(sent, true);
    }
    return outcome;
}

HRESULT FtpUploader::giveName(FtpUploadSession& session, const QString& temporary, const QString& name,
                              bool replacing)
{
    const HRESULT hr = session.rename(temporary, name);
    if (SUCCEEDED(hr) || !replacing) return hr;
    // A server whose rename does not replace: the older copy goes first.
    RETURN_IF_FAILED(session.remove(name));
    return session.rename(temporary, name);
}

SaveOutcome FtpUploader::ftpFailure(FtpUploadSession& session, HRESULT step) const
{
    const FtpFailure failure = session.failure(step);
    return {failure.error, failure.description, false};
}

namespace {

// The blank line between two parts of a failure's text, as the FTP library writes it.
const QString kTextGap = QStringLiteral("\r\n\r\n");

} // namespace

SaveOutcome FtpUploader::logonFailure(FtpUploadSession& session, HRESULT step) const
{
    SaveOutcome outcome = ftpFailure(session, step);
    if (!IsFtpLogonRefusal(outcome.error)) return outcome; // a failure of the network names the server itself
    const FtpPath& server = m_target.server;
    if (FtpLogonLacksPassword(server))
        outcome.description = FtpLogonWithoutPasswordText(server);
    else
        outcome.description += kTextGap + FtpFailurePlace(server, QStringLiteral("user"), server.user);
    return outcome;
}

SaveOutcome FtpUploader::folderFailure(FtpUploadSession& session, HRESULT step) const
{
    // The server's own answer (the lines after the library's text), or what failed on the way to it.
    const QString answer = session.failure(step).description;
    const qsizetype gap = answer.indexOf(kTextGap);
    const QString server = gap < 0 ? answer : answer.mid(gap + kTextGap.size());
    const HRESULT error = MakeVykError(FACILITY_VYK_SAVERS, VYK_FTP_DIRECTORY_FAILED);
    QString description = SaveToFtpString(VYK_FTP_DIRECTORY_FAILED);
    if (!server.isEmpty()) description += kTextGap + server;
    description += kTextGap + FtpFailurePlace(m_target.server, QStringLiteral("folder"),
                                              u'/' + m_target.server.directory);
    return {error, description, false};
}
