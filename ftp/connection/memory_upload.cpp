// The memory upload (the object's IFTPAdvanced): STOR fed from a two-slot queue instead of a local file.
#include "ftp/connection/transfer_engine.h"
#include "interfaces/vyk_ftp_codes.h"

namespace ftp {

using namespace platform::net;

HRESULT TransferEngine::createFile(const QString& remote)
{
    assertOwner();
    if (m_control.state() != StateConnected) return asResult(FtpErrBusy);
    if (m_file.isOpen()) return asResult(FtpErrUnexpected); // a file transfer runs
    m_queue.clear();
    m_transferStart = 0;
    m_destinationName = remote;
    m_remoteName = remote;
    m_localPath.clear();
    return asResult(startTransfer(FtpActionPutFile, Step::MemoryUpload));
}

bool TransferEngine::memoryUploadRuns(bool needData) const
{
    return isMemoryUpload() && (!needData || m_data);
}

HRESULT TransferEngine::queueBuffer(const QByteArray& bytes)
{
    assertOwner();
    m_queue.put(bytes);
    const long state = m_control.state();
    if (state != StateGotDataSocket && state != StatePuttingFile) return S_OK; // the write event sends it
    return asResult(sendQueuedBuffers());
}

long TransferEngine::sendQueuedBuffers()
{
    if (!m_data) return FtpErrUnexpected;
    // Nothing goes before the upload command, nor before the data connection is ready: its write event
    // sends then.
    if (m_control.state() != StatePuttingFile || !m_dataReady) return 0;
    for (;;) {
        const QByteArray& bytes = m_queue.front();
        if (bytes.isEmpty()) {
            if (m_queue.ended()) endUpload();
            return 0;
        }
        const int sent = m_data->send(bytes.constData(), int(bytes.size()));
        if (sent == SOCKET_ERROR) {
            const int error = m_data->lastError();
            if (error == WSAEWOULDBLOCK) return 0; // the next write event goes on
            end();
            enter(StateConnected);
            m_reports.ended(error);
            return 0;
        }
        dataActivity();
        m_queue.consume(sent);
        reportDelivered();
        if (!m_data) return 0; // a sink aborted
    }
}

} // namespace ftp
