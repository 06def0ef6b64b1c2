// The control connection's replies: each complete line handed to the handler of the operation in progress,
// the logon (USER, PASS, ACCT and the probe for restart support), REIN and QUIT, and the server's close.
#include "ftp/base/ftp_errors.h"
#include "ftp/connection/command_line.h"
#include "ftp/connection/control_connection.h"
#include "ftp/connection/transfer_engine.h"
#include "interfaces/vyk_ftp_codes.h"
#include "platform/net/socket_errors.h"

#include <cctype>

namespace ftp {

using namespace platform::net;

namespace {

bool replyStartsWithCode(const QByteArray& line)
{
    return line.size() >= 3 && std::isdigit(static_cast<unsigned char>(line[0])) &&
           std::isdigit(static_cast<unsigned char>(line[1])) &&
           std::isdigit(static_cast<unsigned char>(line[2]));
}

} // namespace

HRESULT ControlConnection::handleLines()
{
    for (;;) {
        if (!m_socket) return S_OK; // the connection ended inside a handler or an event
        if (m_state == StateConnected) {
            m_reader.clear(); // not awaited: dropped (a server talking while idle keeps nothing here)
            return S_OK;
        }
        std::optional<ReplyLine> line = m_reader.next();
        if (!line) {
            // Not a reply (a bad code, a line or a reply beyond its limit): nothing after it can be trusted.
            if (m_reader.broken())
                return completeOperation(
                    failConnection(m_reader.tooLong() ? FtpErrReplyTooLong : long(FtpErrProtocol)));
            return S_OK;
        }
        const char kind = kindOf(*line);
        if (line->final && kind >= '2' && kind <= '5' && m_repliesOwed > 0) --m_repliesOwed;
        const long method = m_lastMethod;
        const long code = handleReply(*line);
        if (code == 0) continue;
        if (code == kEnded) return m_lastError ? m_events.raiseError(m_lastError) : S_OK;
        if (m_socket) setState(method == FtpActionConnect ? StateNotConnected : StateConnected);
        return completeOperation(code);
    }
}

long ControlConnection::handleReply(const ReplyLine& line)
{
    if (m_abortsResume) return m_transfer->abortReply(line);
    switch (m_lastMethod) {
    case FtpActionConnect:
    case FtpActionReinitialize:
        return logonReply(line);
    case FtpActionDisconnect:
        return quitReply(line);
    case FtpActionGetDirList:
    case FtpActionGetFilenameList:
    case FtpActionGetFile:
    case FtpActionResumeGet:
    case FtpActionAppend:
    case FtpActionPutFile:
    case FtpActionPutUniqueFile:
    case FtpActionResumePut:
        return m_transfer->reply(line);
    case FtpActionAbort:
        return m_transfer->abortReply(line);
    case FtpActionAllocate:
    case FtpActionChangeDir:
    case FtpActionCreateDir:
    case FtpActionDelete:
    case FtpActionDeleteDir:
    case FtpActionGetCurrentDir:
    case FtpActionParentDir:
    case FtpActionSendType:
    case FtpActionRename:
    case FtpActionQuote:
        return commandReply(line);
    default:
        return FtpErrState;
    }
}

long ControlConnection::logonReply(const ReplyLine& line)
{
    if (!line.final || !replyStartsWithCode(line.text)) return 0;
    const char kind = line.text[0];
    const long reply = 20000 + line.code;
    if (m_state == StateSentResume && kind == '5') {
        m_transfer->restart().setSupported(false);
        return logonComplete();
    }
    if (m_state == StateResumeReset) return logonComplete(); // whatever the reply to "REST 0"
    if (kind != '2' && kind != '3') {
        if (m_lastMethod == FtpActionReinitialize && m_state == StateConnecting) {
            setState(StateConnected); // the control connection stays
            return reply;
        }
        return failConnection(reply);
    }
    const bool done = kind == '2';
    switch (m_state) {
    case StateConnecting:
        if (!done) return failConnection(FtpErrProtocol);
        setState(StateSentUser);
        return sendLine(commandLine("USER", m_logon.user));
    case StateSentUser:
        if (done) break;
        setState(StateSentPassword);
        return sendLine(commandLine("PASS", m_logon.password));
    case StateSentPassword:
        if (done) break;
        setState(StateSentAccount);
        return sendLine(commandLine("ACCT", m_logon.account));
    case StateSentAccount:
        if (done) break;
        return failConnection(FtpErrProtocol);
    case StateSentResume:
        if (done) {
            m_transfer->restart().setSupported(false);
            return logonComplete();
        }
        m_transfer->restart().setSupported(true);
        setState(StateResumeReset);
        return sendLine("REST 0\r\n");
    default:
        return failConnection(FtpErrState);
    }
    // Logged in: the probe for restart support.
    setState(StateSentResume);
    return sendLine("REST 100\r\n");
}

long ControlConnection::logonComplete()
{
    m_transfer->restart().sessionStarted(); // a new session: the server holds no marker
    setState(StateConnected);
    m_events.connected();
    completeOperation(0);
    return 0;
}

long ControlConnection::quitReply(const ReplyLine& line)
{
    if (!line.final) return 0;
    deleteSocket();
    setState(StateNotConnected);
    m_transfer->restart().sessionEnded();
    m_events.hangUp();
    m_events.disconnected();
    if (line.text.startsWith('2')) {
        completeOperation(0);
        return 0;
    }
    return 20000 + line.code;
}

HRESULT ControlConnection::connectionClosed(int error)
{
    const bool disconnecting = m_state == StateDisconnecting;
    const long code = error ? error : disconnecting ? 0 : WSAESHUTDOWN;
    deleteSocket();
    setState(StateNotConnected);
    if (disconnecting) {
        m_transfer->restart().sessionEnded();
        m_events.hangUp();
    }
    // An operation in progress ends with the close (one Done), or with its own failure that came first (a
    // listing refused as too long, which a server may answer by hanging up); while idle the code is only
    // recorded.
    HRESULT result = S_OK;
    if (m_doneOwed)
        result = completeOperation(m_failure && !disconnecting ? m_failure : code);
    else if (code)
        result = m_events.raiseError(code);
    m_events.disconnected();
    return result;
}

} // namespace ftp
