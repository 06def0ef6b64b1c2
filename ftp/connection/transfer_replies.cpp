// The transfers' reply handlers on the control connection: listings, downloads and uploads, each from the
// data connection's set-up to the server's final reply.
#include "ftp/connection/command_line.h"
#include "ftp/connection/transfer_engine.h"
#include "interfaces/vyk_ftp_codes.h"

namespace ftp {

// Runs the listing step. When the step ends the operation with a code of its own (neither 0 nor
// kEnded), the local file is closed here.
long TransferEngine::listingReply(const ReplyLine& line)
{
    const long code = listingStep(line);
    if (code != 0 && code != TransferReports::kEnded) m_file.close(); // a resume's, when it fails
    return code;
}

// Only final replies count. The host's State picks the stage: the data connection's set-up, then
// LIST or NLST, then the server's 150/125 and final reply.
long TransferEngine::listingStep(const ReplyLine& line)
{
    if (!line.final) return 0;
    const char kind = kindOf(line);
    switch (m_control.state()) {
    case StateGettingDataSocket:
        // A nonzero code means the set-up failed. A 0 with State still at GettingDataSocket means
        // the set-up sent its next command (PASV or PORT) and waits for its reply.
        if (const long code = setupDataConnection(line)) return code;
        if (m_control.state() != StateGotDataSocket) return 0;
        // The reply that finished the set-up is also the one checked for 2xx before the listing
        // command goes.
        [[fallthrough]];
    case StateGotDataSocket:
        // A refusal of TYPE, PASV or PORT ends the listing with the server's code, and the data
        // socket goes.
        if (kind != '2') {
            deleteData();
            enter(StateConnected);
            return replyCode(line);
        }
        m_listing.dropPartial();
        return sendTransferCommand(
            commandLine(m_control.lastMethod() == FtpActionGetFilenameList ? "NLST" : "LIST", m_listPattern),
            StateGettingDirList);
    case StateGettingDirList:
        if (line.code == 150 || line.code == 125) {
            transferStarted();
            // In blocking mode this waits for the data connection's end. It then returns the
            // host's failure, so a listing refused as overlong ends here.
            if (m_control.settings().blocking && !waitForDataClose()) return TransferReports::kEnded;
            return m_control.failure();
        }
        if (kind == '2') {
            // The final reply can come before the data connection's last bytes have been read.
            // Waiting keeps every line in the listing before it ends.
            if (!waitForDataClose()) return TransferReports::kEnded;
            if (const long code = m_control.failure()) return code; // the listing was refused (overlong)
            // A resume's listing is not reported ended: its lines decide how the resumed transfer
            // goes on.
            if (m_step == Step::ResumeListing) return resumeDecision();
            enter(StateConnected);
            m_reports.ended(0);
            return 0;
        }
        // A 5xx to a resume's listing means the remote file is not there. A download restarts from
        // the start, and an upload goes as a PutFile of the whole file.
        if (kind == '5' && m_step == Step::ResumeListing) {
            if (m_control.lastMethod() == FtpActionResumeGet) return restartDownload();
            enter(StateIntermediate);
            return startTransfer(FtpActionPutFile); // no remote file: all of it
        }
        // The reset keeps the server from taking the data it sent as complete. The operation's own
        // failure wins over the reply's code.
        resetData();
        enter(StateConnected);
        return failureOr(replyCode(line));
    default:
        return 0;
    }
}

// Shared by downloads and uploads. The local file was opened before the transfer started, so every
// failure here also closes it. Nullopt tells the caller to send REST or the transfer command.
std::optional<long> TransferEngine::fileSetupReply(const ReplyLine& line)
{
    if (m_control.state() == StateGettingDataSocket) {
        if (const long code = setupDataConnection(line)) {
            m_file.close();
            return code;
        }
        if (m_control.state() != StateGotDataSocket) return 0;
    }
    if (kindOf(line) != '2') {
        deleteData();
        m_file.close();
        enter(StateConnected);
        return replyCode(line);
    }
    return std::nullopt;
}

std::optional<long> TransferEngine::dataReply(const ReplyLine& line)
{
    // 150/125 announces the data. 2xx is the final reply, and any other reply is left to the
    // caller as a failure.
    if (line.code == 150 || line.code == 125) {
        transferStarted();
        // A memory upload's data comes from the caller, who must get control back to send it.
        const bool waits = m_control.settings().blocking && !isMemoryUpload();
        if (waits && !waitForDataClose()) return TransferReports::kEnded;
        return m_control.failure();
    }
    if (kindOf(line) != '2') return std::nullopt;
    // The 2xx counts as the server holding the whole upload, so the data side can end before the
    // wait below.
    uploadReceived();
    if (!waitForDataClose()) return TransferReports::kEnded;
    m_file.close();
    // A local write or read that failed during the transfer overrides the server's 2xx.
    if (const long code = m_control.failure()) return code; // a local write or read failed
    enter(StateConnected);
    m_reports.ended(0);
    return 0;
}

long TransferEngine::downloadReply(const ReplyLine& line)
{
    if (!line.final) return 0;
    const char kind = kindOf(line);
    switch (m_control.state()) {
    case StateGettingDataSocket:
    case StateGotDataSocket:
        if (const std::optional<long> code = fileSetupReply(line)) return *code;
        // A resumed download restarts where the local file's position stands: for example a
        // position of 1000 sends REST 1000. At 0 nothing is there to resume, so it goes on as a
        // plain GetFile.
        if (m_control.lastMethod() == FtpActionResumeGet) {
            const std::int64_t at = m_file.position();
            if (at > 0) return sendRestart(at);
            m_reports.continuesAs(FtpActionGetFile);
        }
        // REST 0 clears a marker that an aborted transfer left on the server before this RETR.
        if (m_restart.pending()) return sendRestart(0);
        return sendTransferCommand(commandLine("RETR", m_remoteSource), StateGettingFile);
    case StateSentResume:
        // For ResumeGet, anything but a 3xx to REST means the server does not restart. The marker
        // records the refusal, and the operation ends with that reply. For any other method, RETR
        // follows whatever the reply.
        if (m_control.lastMethod() == FtpActionResumeGet && kind != '3') {
            m_restart.refused();
            deleteData();
            m_file.close(); // the partial file stays as it was
            enter(StateConnected);
            return replyCode(line);
        }
        return sendTransferCommand(commandLine("RETR", m_remoteSource), StateGettingFile);
    case StateGettingFile:
        if (const std::optional<long> code = dataReply(line)) return *code;
        deleteData();
        m_file.close();
        enter(StateConnected);
        // A segment download closes its data connection at the stop. Once m_transferStart has
        // reached m_segmentStop (say both 4096), the server's 4xx for that close is a success.
        if (kind == '4' && m_segmentStop != 0 && m_transferStart >= m_segmentStop) {
            m_reports.ended(0); // the server's answer to the close at the segment's end
            return 0;
        }
        return failureOr(replyCode(line));
    default:
        return 0;
    }
}

long TransferEngine::uploadReply(const ReplyLine& line)
{
    if (!line.final) return 0;
    const long method = m_control.lastMethod();
    switch (m_control.state()) {
    case StateGettingDataSocket:
    case StateGotDataSocket:
        if (const std::optional<long> code = fileSetupReply(line)) return *code;
        // A resumed upload sends REST at the local file's position, where its data starts.
        if (method == FtpActionResumePut) return sendRestart(m_file.position());
        if (m_restart.pending()) return sendRestart(0);
        [[fallthrough]];
    // After REST, any reply leads on to the upload command; there is no 3xx check here, unlike
    // downloads.
    case StateSentResume:
        if (method == FtpActionAppend)
            return sendTransferCommand(commandLine("APPE", m_destinationName), StatePuttingFile);
        // STOU carries no name; the server chooses it.
        if (method == FtpActionPutUniqueFile) return sendTransferCommand("STOU\r\n", StatePuttingFile);
        return sendTransferCommand(commandLine("STOR", m_destinationName), StatePuttingFile);
    case StatePuttingFile:
        if (const std::optional<long> code = dataReply(line)) return *code;
        deleteData();
        m_file.close();
        enter(StateConnected);
        return failureOr(replyCode(line));
    default:
        return 0;
    }
}

} // namespace ftp
