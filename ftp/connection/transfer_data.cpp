// The data socket's hooks and the data moving: listing lines, downloads into the local file, uploads from it,
// and Progress.
#include "ftp/base/ftp_errors.h"
#include "ftp/connection/transfer_engine.h"
#include "interfaces/vyk_ftp_codes.h"

#include <algorithm>

namespace ftp {

using namespace platform::net;

namespace {

constexpr long kLongMax = 0x7FFFFFFF; // Progress offsets are 32-bit at the interface
constexpr int kDefaultBlock = 65536;

long clamped(std::int64_t offset)
{
    return long(std::clamp<std::int64_t>(offset, 0, kLongMax));
}

} // namespace

void TransferEngine::onAccept(int error)
{
    assertOwner();
    HoldObject hold(m_events);
    if (!m_data) return;
    if (error) { // the accept's time-out: no connection came
        onConnect(error);
        return;
    }
    // Only the control connection's peer is taken; another is closed and the listener waits on.
    if (m_data->accept(m_peerAddress))
        armDataTimeouts(); // the listener's countdowns went with it
    else if (m_data->lastError() != WSAEWOULDBLOCK)
        onConnect(m_data->lastError());
}

void TransferEngine::onConnect(int error)
{
    assertOwner();
    if (!error) return;
    HoldObject hold(m_events);
    end();
    if (m_control.state() == StateAborting) return; // the abort's reply ends it
    enter(StateConnected);
    m_reports.ended(error);
}

void TransferEngine::onReceive(int error)
{
    assertOwner();
    HoldObject hold(m_events);
    if (error == WSAETIMEDOUT) { // the data stood still for Timeout seconds, or a listing took as long
        m_reports.transferTimedOut();
        return;
    }
    if (error) {
        end(); // the server's reply ends the operation
        return;
    }
    dataReceive();
}

void TransferEngine::onSend(int error)
{
    assertOwner();
    HoldObject hold(m_events);
    if (error) {
        end();
        return;
    }
    dataSend();
}

void TransferEngine::onClose(int error)
{
    assertOwner();
    HoldObject hold(m_events);
    if (error) {
        end();
        return;
    }
    dataReceive(); // what is left (the close comes once nothing unread remains)
    if (m_sendEnded) {
        uploadReceived(); // closed gracefully after our end: the server has read all of it
        return;
    }
    if (isListing()) {
        const std::optional<QByteArray> last = m_listing.finish();
        if (last && m_step != Step::ResumeListing) m_events.dirItem(*last);
        deleteData(); // a resume's local file stays for the step after its listing
        return;
    }
    end();
}

void TransferEngine::onDelivered()
{
    assertOwner();
    HoldObject hold(m_events);
    dataActivity(); // the peer took more of what was sent: the upload moves
    reportDelivered();
}

void TransferEngine::dataActivity()
{
    // A file's transfer moves: its data connection bounds it now. A listing is an answer its caller waits
    // for: whole within its operation's deadline, however its data trickles.
    if (isListing())
        m_control.dataMoved();
    else
        m_control.suspendDeadline();
}

void TransferEngine::dataReceive()
{
    if (!m_data) return;
    const int size = std::max(1, m_control.receiveSize());
    if (m_block.size() != size) m_block.resize(size);
    const int n = m_data->receive(m_block.data(), size);
    if (n == SOCKET_ERROR) {
        const int error = m_data->lastError();
        if (error != WSAEWOULDBLOCK && m_control.state() != StateAborting) m_reports.ended(error);
        return;
    }
    if (n == 0) return; // the close event follows
    dataActivity();
    if (isListing()) {
        const bool resume = m_step == Step::ResumeListing; // its lines are not DirItems
        const long code = m_listing.take(m_block.constData(), n, [this, resume](const QByteArray& line) {
            if (!resume) m_events.dirItem(line);
        });
        if (code) refuseListing(code);
    } else if (isDownload()) {
        bool segmentEnded = false;
        const long code = writeToFile(m_block.constData(), n, segmentEnded);
        if (code) m_reports.failed(code);
        if (code || segmentEnded) end();
    }
}

void TransferEngine::refuseListing(long code)
{
    m_listing.dropPartial();
    m_reports.failed(code);
    resetData();
}

long TransferEngine::writeToFile(const char* bytes, std::int64_t n, bool& segmentEnded)
{
    if (m_segmentStop > 0) { // the size the caller expects: nothing past it is written
        const std::int64_t at = m_file.position();
        n = std::clamp<std::int64_t>(m_segmentStop - at, 0, n);
        segmentEnded = at + n >= m_segmentStop;
    }
    if (n < 1) return 0;
    const std::int64_t written = m_file.write(bytes, n);
    const long code = written < n ? FtpErrCouldNotWriteFile : 0;
    if (written > 0) progress(m_file.position()); // what was written stays and is reported
    return code;
}

void TransferEngine::dataSend()
{
    if (!m_data || !isUpload()) return; // downloads and listings send nothing
    m_dataReady = true;
    if (m_control.state() != StatePuttingFile) {
        m_writable = true; // connected before the upload command: sending starts with it
        return;
    }
    m_writable = false;
    if (isMemoryUpload()) {
        if (const long code = sendQueuedBuffers()) m_reports.ended(code);
        return;
    }
    int block = 0;
    if (!m_data->sendBufferSize(block) || block <= 0) block = kDefaultBlock;
    QByteArray buffer(block, Qt::Uninitialized);
    for (;;) {
        const std::int64_t n = m_file.read(buffer.data(), block);
        if (n < 0) {
            // A read error is not the end of the file: the server must not take what it got as complete.
            m_reports.failed(FtpErrCouldNotReadFile);
            resetData();
            m_file.close();
            return;
        }
        if (n == 0) {
            endUpload();
            return;
        }
        const int sent = m_data->send(buffer.constData(), int(n));
        if (sent == SOCKET_ERROR) {
            const int error = m_data->lastError();
            if (error == WSAEWOULDBLOCK) { // the next write event goes on
                m_file.seek(m_file.position() - n);
                return;
            }
            end();
            enter(StateConnected);
            m_reports.ended(error);
            return;
        }
        dataActivity();
        if (sent < n) m_file.seek(m_file.position() - (n - sent));
        reportDelivered();
        if (!m_data) return; // a sink aborted
    }
}

void TransferEngine::endUpload()
{
    // The end goes after the queued bytes and the data connection stays until the server closes it, having
    // read everything: what is still queued is moving, not awaited, and is reported as it arrives.
    if (m_sendEnded) return;
    // Without a Timeout nothing counts the time nor ticks: the close ends the upload at once, as ever.
    if (m_data && m_control.settings().timeout > 0 && m_data->shutdownSend()) {
        m_sendEnded = true;
        reportDelivered();
        return;
    }
    // The close tells the server that the upload is complete; what was handed over counts as sent.
    m_sendEnded = true;
    if (m_data)
        uploadReceived();
    else
        end();
}

void TransferEngine::reportDelivered()
{
    if (!m_data || !isUpload() || m_control.state() != StatePuttingFile) return;
    const std::int64_t delivered = m_data->delivered();
    if (m_uploadBase + delivered > m_transferStart) progress(m_uploadBase + delivered);
    // The server has acknowledged everything, the end too: nothing is left to wait for on the data connection
    // (a server may answer before it closes it), the final reply is awaited.
    if (m_data && m_sendEnded && m_data->delivered() == m_data->sent()) uploadReceived();
}

void TransferEngine::uploadReceived()
{
    if (!m_sendEnded || !m_data) return;
    // Whatever is still unacknowledged here (the end's own acknowledgement may come later).
    if (m_uploadBase + m_data->sent() > m_transferStart) progress(m_uploadBase + m_data->sent());
    end();
}

void TransferEngine::progress(std::int64_t reached)
{
    const long start = clamped(m_transferStart);
    m_transferStart = reached;
    m_events.progress(m_destinationName, start, clamped(reached));
}

} // namespace ftp
