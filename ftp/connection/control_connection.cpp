#include "ftp/connection/control_connection.h"

#include "ftp/base/ftp_errors.h"
#include "ftp/connection/command_line.h"
#include "ftp/connection/transfer_engine.h"
#include "interfaces/vyk_ftp_codes.h"
#include "platform/kernel/wait.h"
#include "platform/net/socket_errors.h"

#include <QElapsedTimer>
#include <QList>

namespace ftp {

using namespace platform::net;

// The control socket: its hooks go to the engine.
class ControlConnection::Socket final : public platform::net::Socket {
public:
    Socket(ControlConnection& owner, const Timeouts& timeouts)
        : platform::net::Socket(timeouts), m_owner(owner)
    {
    }

protected:
    void onReceive(int error) override { m_owner.onReceive(error); }
    void onConnect(int error) override { m_owner.onConnect(error); }
    void onClose(int error) override { m_owner.onClose(error); }

private:
    ControlConnection& m_owner;
};

namespace {

// Whether a quoted command may change the representation type in force: TYPE, REIN, a new logon, or a verb
// this side does not know. Name checks, renames and folder commands leave it (a save quotes SIZE per file).
bool mayChangeType(const QByteArray& line)
{
    static const QList<QByteArray> leaveType{"SIZE", "MDTM", "NOOP", "PWD",  "XPWD", "CWD", "CDUP",
                                             "DELE", "RNFR", "RNTO", "MKD",  "XMKD", "RMD", "XRMD",
                                             "STAT", "SYST", "FEAT", "HELP", "MLST", "ALLO"};
    const QByteArray verb = line.trimmed().split(' ').value(0).toUpper();
    return !leaveType.contains(verb);
}

} // namespace

ControlConnection::ControlConnection(ControlEvents& events)
    : m_events(events), m_stateChanged(platform::Event::create(true, false)),
      m_transfer(std::make_unique<TransferEngine>(static_cast<TransferHost&>(*this),
                                                  static_cast<TransferReports&>(*this), events))
{
}

ControlConnection::~ControlConnection()
{
    deleteSocket();
}

bool ControlConnection::resumeSupported() const
{
    return m_transfer->restart().supported();
}

void ControlConnection::assertOwner() const
{
    VYK_ASSERT_ON_THREAD(m_owner);
}

void ControlConnection::setState(long state)
{
    assertOwner();
    const long old = m_state;
    m_state = state;
    ++m_moves;
    m_stateChanged->set();
    if (state != old) m_events.stateChanged(state, old);
}

void ControlConnection::startOperation(long method)
{
    m_failure = 0;
    m_lastMethod = method;
    m_abortsResume = false;
    m_doneOwed = true;
    armDeadline();
}

void ControlConnection::armDeadline()
{
    if (m_socket && m_doneOwed && m_settings.timeout > 0) m_socket->setDeadline(m_settings.timeout);
}

void ControlConnection::suspendDeadline()
{
    ++m_moves;
    if (m_socket) m_socket->setDeadline(0);
}

void ControlConnection::dataMoved()
{
    ++m_moves;
}

int ControlConnection::addresses(std::string& local, std::string& peer) const
{
    if (!m_socket) return WSAENOTSOCK;
    unsigned port = 0;
    if (m_socket->localName(local, port) && m_socket->peerName(peer, port)) return 0;
    return m_socket->lastError() ? m_socket->lastError() : WSAENOTSOCK;
}

void ControlConnection::deleteSocket()
{
    m_socket.reset(); // closes it; a deletion inside its own hook is safe
    m_receiveDeferred = false;
    m_repliesOwed = 0;
    m_typeInForce = kTypeUnknown; // a new connection starts in the server's default
    m_transfer->end();            // the data connection and the local file end with the control connection
    m_stateChanged->set();
}

void ControlConnection::drop()
{
    assertOwner();
    deleteSocket();
}

void ControlConnection::close()
{
    assertOwner();
    if (m_socket && m_state != StateNotConnected) {
        m_socket->setWaiting(false);
        m_socket->send("QUIT\r\n", 6);
    }
    deleteSocket();
}

void ControlConnection::giveUp()
{
    assertOwner();
    if (m_state == StateNotConnected) return;
    m_transfer->end();
    startOperation(FtpActionDisconnect);
    setState(StateDisconnecting);
    if (m_socket) {
        m_socket->setWaiting(false);
        m_socket->send("QUIT\r\n", 6);
    }
    connectionClosed(0);
}

// Operations

HRESULT ControlConnection::connect(const QString& host, const Logon& logon)
{
    assertOwner();
    m_logon = logon;
    startOperation(FtpActionConnect);
    deleteSocket();
    const int seconds = m_settings.timeout;
    m_socket = std::make_unique<Socket>(*this, Timeouts{seconds, seconds, seconds, seconds});
    m_socket->setWaiting(m_settings.blocking, m_settings.mode);
    if (!m_socket->create(0, FD_ALL_EVENTS)) {
        const int error = m_socket->lastError();
        return m_events.raiseError(failConnection(error));
    }
    m_reader.clear();
    armDeadline(); // the whole logon, the greeting first, within Timeout
    // A name is looked up inside connect while the thread keeps running: a second Connect meanwhile is
    // refused by connecting().
    Socket* socket = m_socket.get();
    m_connecting = true;
    const bool made = socket->connect(host.toStdString(), m_settings.port);
    m_connecting = false;
    if (m_socket.get() != socket) return m_events.raiseError(WSAEINTR); // dropped during the wait
    const int error = made ? 0 : socket->lastError();
    if (error && error != WSAEWOULDBLOCK) {
        setState(StateNotConnected);
        return m_events.raiseError(failConnection(error));
    }
    setState(StateConnecting);
    int size = 0;
    if (m_socket && m_socket->receiveBufferSize(size) && size > 0) m_receiveSize = size;
    if (!m_settings.blocking) return S_OK;
    return runUntil(StateConnected);
}

HRESULT ControlConnection::reinitialize(const Logon& logon)
{
    assertOwner();
    m_logon = logon;
    return sendCommand(FtpActionReinitialize, StateConnecting, StateConnected, "REIN\r\n");
}

HRESULT ControlConnection::disconnect()
{
    assertOwner();
    if (m_state == StateNotConnected) return m_events.raiseError(WSAENOTSOCK);
    startOperation(FtpActionDisconnect);
    setState(StateDisconnecting);
    sendLine("QUIT\r\n");
    if (!m_settings.blocking) return S_OK;
    const HRESULT result = processReplies(true);
    deleteSocket();
    setState(StateNotConnected);
    return result;
}

HRESULT ControlConnection::sendCommand(long method, long state, long finalState, const QByteArray& line)
{
    assertOwner();
    if (m_state == StateNotConnected) return m_events.raiseError(WSAENOTSOCK);
    if (m_state != StateConnected && m_state != StateIntermediate) return m_events.raiseError(FtpErrBusy);
    startOperation(method);
    setState(state);
    m_lastError = 0;
    m_reader.clear();
    if (method == FtpActionReinitialize || (method == FtpActionQuote && mayChangeType(line)))
        m_typeInForce = kTypeUnknown;
    const long error = sendLine(line);
    if (error) {
        m_doneOwed = false; // it never started
        setState(StateConnected);
        return m_events.raiseError(error);
    }
    if (!m_settings.blocking) return S_OK;
    return runUntil(finalState);
}

QByteArray ControlConnection::typeLine(long type)
{
    m_typeInForce = kTypeUnknown;
    m_typeAsked = type;
    return type == FtpTypeAscii ? "TYPE A\r\n" : "TYPE I\r\n";
}

HRESULT ControlConnection::runUntil(long finalState)
{
    HRESULT result = S_OK;
    while (m_socket && m_state != finalState) {
        result = processReplies(true);
        if (result != S_OK) break;
    }
    return result;
}

HRESULT ControlConnection::completeOperation(long code)
{
    m_lastError = code;
    if (code) m_failure = code;
    if (m_socket) m_socket->setDeadline(0);
    const HRESULT result = code ? m_events.raiseError(code) : S_OK;
    if (m_doneOwed) {
        m_doneOwed = false;
        m_events.done(m_lastMethod, code);
    }
    return result;
}

long ControlConnection::failConnection(long code)
{
    deleteSocket();
    setState(StateNotConnected);
    completeOperation(code);
    return code;
}

long ControlConnection::sendLine(const QByteArray& line)
{
    if (m_settings.debugMode) m_events.debug(debugText(line));
    Socket* socket = m_socket.get();
    if (!socket) return WSAENOTSOCK;
    ++m_repliesOwed; // its reply within what is left of the operation's deadline
    qsizetype sent = 0;
    while (sent < line.size()) {
        const int n = socket->send(line.constData() + sent, int(line.size() - sent));
        if (m_socket.get() != socket) return WSAEINTR; // dropped during a waiting send
        if (n == SOCKET_ERROR) {
            const int error = socket->lastError();
            return !m_settings.blocking && error == WSAEWOULDBLOCK ? 0 : error;
        }
        sent += n;
    }
    return 0;
}

HRESULT ControlConnection::abort()
{
    assertOwner();
    if (m_state == StateNotConnected) return m_events.raiseError(WSAENOTSOCK);
    if (m_state == StateAborting) return m_events.raiseError(FtpErrBusy);
    if (m_state == StateConnecting && m_lastMethod == FtpActionConnect) {
        // A logon has nothing on the server to abort: it ends here, its connection dropped.
        failConnection(WSAECONNABORTED);
        return S_OK;
    }
    setState(StateAborting);
    // An Abort of a resumed download goes on reporting ResumeGetFile (not of its listing step: that is an
    // Abort of its own).
    const bool resumed = m_lastMethod == FtpActionResumeGet && !m_transfer->listsForResume();
    startOperation(resumed ? FtpActionResumeGet : FtpActionAbort);
    m_abortsResume = resumed;
    Socket* socket = m_socket.get();
    if (!socket) return m_events.raiseError(WSAENOTSOCK);
    socket->setSendTimeout(m_settings.timeout);
    if (m_settings.debugMode) m_events.debug(QStringLiteral("ABOR\r\n"));
    // Telnet IP and Synch (DM sent urgent), then the command in band.
    static const char interrupt[] = {'\xFF', '\xF4', '\xFF'};
    static const char mark = '\xF2';
    int sent = socket->send(interrupt, sizeof interrupt);
    if (sent != SOCKET_ERROR && m_socket.get() == socket) sent = socket->send(&mark, 1, SendFlags::Urgent);
    if (sent != SOCKET_ERROR && m_socket.get() == socket) sent = socket->send("ABOR\r\n", 6);
    if (m_socket.get() != socket) return m_events.raiseError(WSAEINTR);
    if (sent == SOCKET_ERROR && socket->lastError() != WSAEWOULDBLOCK) {
        const int error = socket->lastError();
        m_doneOwed = false;
        setState(StateConnected);
        return m_events.raiseError(error);
    }
    ++m_repliesOwed;
    return S_OK;
}

// Replies

HRESULT ControlConnection::processReplies(bool mayWait)
{
    Socket* socket = m_socket.get();
    if (!socket) return S_OK;
    ++m_handling;
    QByteArray block(m_receiveSize, Qt::Uninitialized);
    const bool waits = socket->isWaiting();
    if (!mayWait && waits) socket->setWaiting(false, socket->blockingMode());
    const Socket* outerWait = std::exchange(m_waitingReceive, mayWait && waits ? socket : nullptr);
    const int n = socket->receive(block.data(), int(block.size()));
    m_waitingReceive = outerWait;
    HRESULT result = S_OK;
    if (m_socket.get() != socket) {
        // Dropped while the receive waited: whoever dropped it ended the operation (with its code).
        result = m_lastError ? m_events.raiseError(m_lastError) : S_OK;
    } else {
        const int error = socket->lastError();
        if (!mayWait && waits) socket->setWaiting(true, socket->blockingMode());
        if (n == SOCKET_ERROR) {
            if (error == WSAECONNRESET || error == WSAECONNABORTED)
                result = connectionClosed(error); // the connection is gone, not only this receive
            else if (error != WSAEWOULDBLOCK) {
                if (error == WSAETIMEDOUT) m_transfer->end();
                result = completeOperation(error);
            }
        } else if (n == 0) {
            result = connectionClosed(0); // the receive waited for, or came after, the server's close
        } else {
            block.truncate(n);
            m_lastReceived = block;
            if (m_settings.debugMode) m_events.debug(QString::fromUtf8(block));
            m_reader.append(block);
            result = handleLines();
        }
    }
    --m_handling;
    // Notifications that came while lines were handled read now, without waiting.
    while (m_handling == 0 && m_receiveDeferred && m_socket && result == S_OK) {
        m_receiveDeferred = false;
        result = processReplies(false);
    }
    return result;
}

// Socket notifications

void ControlConnection::onReceive(int error)
{
    assertOwner();
    HoldObject hold(m_events);
    if (error == WSAETIMEDOUT) {
        // A countdown that expired as data ended a waiting receive of this socket: the receive waits again
        // and fails at once if it was the deadline (the socket keeps a passed deadline); a receive time-out
        // that met the data is moot.
        if (m_waitingReceive && m_waitingReceive == m_socket.get()) return;
        timedOut();
        return;
    }
    if (m_handling > 0) {
        m_receiveDeferred = true; // read when the handling on the stack has ended, or by a wait above it
        m_stateChanged->set();
        return;
    }
    processReplies(false);
}

void ControlConnection::timedOut()
{
    if (!m_doneOwed || !m_socket) return; // nothing was awaited
    m_transfer->dataWaitTimedOut();
    if (m_state == StateDisconnecting) {
        connectionClosed(WSAETIMEDOUT); // QUIT unanswered: the connection ends anyway
    } else if (!m_settings.blocking) {
        // Asynchronous: a late reply would answer the next command, so the connection goes.
        failConnection(WSAETIMEDOUT);
    } else {
        // Blocking: the operation fails and State stays, as for a wait of the control socket.
        m_transfer->end();
        completeOperation(WSAETIMEDOUT);
    }
}

HRESULT ControlConnection::waitUntilIdle()
{
    assertOwner();
    constexpr qint64 abortLimitMs = 5000;
    // Every exchange is whole within Timeout and a data connection stands still no longer, so nothing moving
    // for Timeout + 1 s is past all of them: a blocking operation that timed out keeps its state with no
    // deadline left, and the wait would last until the server closes.
    const qint64 stillLimitMs = m_settings.timeout > 0 ? qint64(m_settings.timeout) * 1000 + 1000 : -1;
    QElapsedTimer clock, still;
    clock.start();
    still.start();
    std::uint64_t moves = m_moves;
    for (;;) {
        m_stateChanged->reset();
        // A wait that runs inside the handling of a reply (a call from an event, or one dispatched while a
        // reply's handler waits for its data connection) reads its own replies: the handling below would
        // read them only once this wait had ended.
        if (m_handling > 0 && m_receiveDeferred && m_socket) {
            m_receiveDeferred = false;
            processReplies(false);
            continue;
        }
        if (m_state == StateConnected || m_state == StateNotConnected || !m_socket || !m_socket->isOpen())
            break;
        if (m_moves != moves) {
            moves = m_moves;
            still.restart();
        }
        const qint64 left = abortLimitMs - clock.elapsed();
        if (m_state == StateAborting && left <= 0) {
            // No answer to ABOR: the late 426 or 226 would answer the next command, so the connection goes.
            m_transfer->end();
            setState(StateConnected);
            failConnection(WSAETIMEDOUT);
            break;
        }
        qint64 wait = m_state == StateAborting ? left : -1; // an abort has its own limit
        if (m_state != StateAborting && stillLimitMs > 0) {
            wait = stillLimitMs - still.elapsed();
            if (wait <= 0) {
                if (m_doneOwed) timedOut(); // as the deadline would have ended it
                return m_events.raiseError(WSAETIMEDOUT);
            }
        }
        platform::pumpingWait({m_stateChanged.get()}, false, wait < 0 ? INFINITE : DWORD(wait),
                              platform::PumpMode::DispatchMessages);
    }
    return m_lastError ? m_events.raiseError(m_lastError) : S_OK;
}

void ControlConnection::onConnect(int error)
{
    assertOwner();
    if (!error) return; // the greeting drives the logon
    HoldObject hold(m_events);
    failConnection(error);
}

void ControlConnection::onClose(int error)
{
    assertOwner();
    HoldObject hold(m_events);
    connectionClosed(error);
}

} // namespace ftp
