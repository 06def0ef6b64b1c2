// The FTP object's protocol engine on the control connection: the connection state, the operation in
// progress, command lines out, replies in (split into lines and handed to the handler of the operation), the
// logon with its probe for restart support, REIN, QUIT, and the end of every operation (Done, once).
//
// Threads: the engine belongs to the thread that made it, its object's (asserted in every operation and
// socket hook, the transfer engine's too): the socket's hooks, the waits of blocking mode and the events all
// run there. Events fire synchronously and a sink may start the next operation from inside
// one (Done included): nothing is cached across a call that fires an event, and a reply notification that
// arrives while replies are being handled is deferred to the end of that handling, never nested.
#pragma once

#include "ftp/connection/control_events.h"
#include "ftp/connection/reply_reader.h"
#include "ftp/connection/transfer_host.h"
#include "ftp/connection/transfer_reports.h"
#include "platform/com/hresult.h"
#include "platform/kernel/event.h"
#include "platform/kernel/lock_assert.h"
#include "platform/net/socket.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <string>

namespace ftp {

// The three strings the logon sends.
struct Logon {
    QString user;
    QString password;
    QString account;
};

class TransferEngine;

class ControlConnection final : private TransferHost, private TransferReports {
public:
    explicit ControlConnection(ControlEvents& events);
    ~ControlConnection();
    ControlConnection(const ControlConnection&) = delete;
    ControlConnection& operator=(const ControlConnection&) = delete;

    ControlSettings& settings() { return m_settings; }
    const ControlSettings& settings() const override { return m_settings; }

    long state() const override { return m_state; }
    long lastMethod() const override { return m_lastMethod; }
    long lastError() const override { return m_lastError; }
    void setLastError(long code) { m_lastError = code; }
    // The last block received on the control connection (the server's reply lines).
    const QByteArray& lastReceived() const { return m_lastReceived; }
    // Whether the server takes REST (the logon's probe; a refusal during a transfer takes it back).
    bool resumeSupported() const;
    bool hasControlSocket() const override { return m_socket != nullptr; }
    // A host name is being looked up for a connect.
    bool connecting() const { return m_connecting; }
    TransferEngine& transfers() { return *m_transfer; }
    const TransferEngine& transfers() const { return *m_transfer; }
    // What the server answered the last Quote, every line with its line end (ReadData).
    const QByteArray& readData() const { return m_readData; }
    void clearReadData() { m_readData.clear(); }
    // The line Rename sends once RNFR has been answered 3xx ("RNTO name\r\n").
    void setRenameLine(const QByteArray& line) { m_renameLine = line; }
    // The representation type (FtpTypeAscii or FtpTypeBinary) the server has confirmed on this connection,
    // kTypeUnknown before its first TYPE, after a refused or unanswered one, a quoted command or REIN.
    static constexpr long kTypeUnknown = -1;
    // TYPE's line for type: the type in force is unknown until its 2xx comes (typeConfirmed).
    QByteArray typeLine(long type) override;

    // Opens the control connection to host and starts the logon with `logon` (the object has checked the
    // arguments and the state and called the dial-up connector). Blocking: returns at the logon's end.
    HRESULT connect(const QString& host, const Logon& logon);
    HRESULT reinitialize(const Logon& logon);
    HRESULT disconnect();
    // Starts a one-command operation; blocking: runs it until State is finalState or it fails.
    HRESULT sendCommand(long method, long state, long finalState, const QByteArray& line) override;
    // Deletes the connection's socket without a word to the server or an event.
    void drop();
    // The object's end: QUIT is sent without waiting for the reply, then the socket goes; no event.
    void close();
    // Gives the connection up at once, whatever runs: the transfer's data socket and local file close, QUIT
    // is sent without waiting for the reply, and the operation ends as a disconnect does (Done without an
    // error, then Disconnected).
    void giveUp();
    // ABOR behind the Telnet interrupt and synch; during a logon the connection is dropped at once (nothing
    // on the server to abort). Ends with ABOR's own reply (TransferEngine::abortReply).
    HRESULT abort();

    // Waits, running the thread's events, until no operation runs (State Connected or NotConnected, or no
    // control connection); an Abort that has no answer after 5000 ms drops the connection. Gives the HRESULT
    // of LastError. Whatever the mode, a wait in which neither the state changed nor data moved for Timeout
    // + 1 s (Timeout 0: no bound) ends with WSAETIMEDOUT; a running operation ends as at its deadline. Called
    // inside the handling of a reply (from an event, or by a call that a handler's wait dispatched), it reads
    // the replies that come meanwhile itself.
    HRESULT waitUntilIdle();

private:
    // The thread the connection and its transfer engine belong to.
    const platform::ThreadOwner& owner() const override { return m_owner; }
    long typeInForce() const override { return m_typeInForce; }
    void typeConfirmed() override { m_typeInForce = m_typeAsked; }
    // The running operation's own failure (a local write or read, a listing refused): what its final reply
    // ends it with. Apart from LastError, which a refused call during the operation sets too.
    long failure() const override { return m_failure; }
    // Commands have been sent whose final reply has not come.
    bool repliesOwed() const override { return m_repliesOwed > 0; }
    // The control socket's receive buffer size (SO_RCVBUF): the data connection reads in blocks of it.
    int receiveSize() const override { return m_receiveSize; }
    // The control connection's local address and its peer's, where a data connection starts and goes: 0, or
    // the socket's error.
    int addresses(std::string& local, std::string& peer) const override;
    // Sends one command line (the Debug event first); 0, or the socket's error.
    long sendLine(const QByteArray& line) override;
    // The deadline of the operation in progress: Timeout seconds from its start (a command, or the
    // connect of a logon) to its whole final reply, every exchange of it together (the logon's greeting,
    // USER, PASS and its probes; a transfer's TYPE, PASV or PORT, REST and command). Bytes that come do not
    // restart it, nor does the next command of the operation: a server that trickles a reply, or answers
    // each step just in time, is as late as one that sends nothing. Armed again only for a file transfer's
    // final reply once its data connection has ended.
    void armDeadline() override;
    // While a file's data moves the transfer is bounded by its data connection instead (TransferEngine);
    // each call counts as movement for waitUntilIdle.
    void suspendDeadline() override;
    // A listing's data moved: movement for waitUntilIdle, its operation's deadline runs on.
    void dataMoved() override;

    // What the transfer engine reports.
    void stateChanged(long state) override { setState(state); }
    void continuesAs(long method) override { m_lastMethod = method; }
    void failed(long code) override { m_failure = code; }
    HRESULT ended(long code) override { return completeOperation(code); }
    long connectionLost(long code) override { return failConnection(code); }
    void transferTimedOut() override { timedOut(); }

    // State (StateChanged fires when it differs).
    void setState(long state);
    // Ends the operation in progress with code (Done once).
    HRESULT completeOperation(long code);
    // Drops the control connection and completes with code; gives code.
    long failConnection(long code);
    // The deadline passed, or the data connection of a running transfer stood still for Timeout seconds.
    void timedOut();

    class Socket; // its hooks are the connection's (onReceive, onConnect, onClose)

    // Reads once (waiting when mayWait and the socket waits) and handles the complete lines.
    HRESULT processReplies(bool mayWait);
    HRESULT handleLines();
    long handleReply(const ReplyLine& line);
    long logonReply(const ReplyLine& line);
    long quitReply(const ReplyLine& line);
    // The one-command operations (command_replies.cpp).
    long commandReply(const ReplyLine& line);
    long simpleReply(const ReplyLine& line);
    long allocateReply(const ReplyLine& line);
    long currentDirReply(const ReplyLine& line);
    long renameReply(const ReplyLine& line);
    long quoteReply(const ReplyLine& line);
    long logonComplete();
    // The server closed the connection (or reset it): error 0 for a graceful close.
    HRESULT connectionClosed(int error);
    HRESULT runUntil(long finalState);
    void startOperation(long method);
    void deleteSocket();

    void onReceive(int error);
    void onConnect(int error);
    void onClose(int error);
    void assertOwner() const;

    ControlEvents& m_events;
    platform::ThreadOwner m_owner;
    ControlSettings m_settings;
    std::unique_ptr<Socket> m_socket;
    ReplyReader m_reader;
    QByteArray m_lastReceived;
    QByteArray m_readData;
    QByteArray m_renameLine;
    Logon m_logon;
    long m_state = 1;
    long m_lastMethod = 0;
    long m_lastError = 0;
    // The running operation's own failure (a local write or read, a listing line too long): what its final
    // reply ends it with. Apart from LastError, which a refused call during the operation sets too.
    long m_failure = 0;
    long m_typeInForce = kTypeUnknown;
    long m_typeAsked = kTypeUnknown; // the type of the last TYPE sent
    bool m_doneOwed = false;         // an operation runs whose Done has not been fired
    bool m_abortsResume = false;     // an Abort of a resumed download runs, reported as ResumeGetFile
    int m_repliesOwed = 0;           // commands sent whose reply (its 2xx to 5xx line) has not come
    bool m_connecting = false;       // connect (with its name lookup) runs
    int m_handling = 0;              // processReplies calls on the stack
    const Socket* m_waitingReceive = nullptr; // the control socket while a waiting receive of it runs
    bool m_receiveDeferred = false;
    int m_receiveSize = 8192;  // SO_RCVBUF of the control socket
    std::uint64_t m_moves = 0; // state changes and data movement: what waitUntilIdle's bound restarts on
    // Set by every state change, by the control connection's end and by a receive deferred while replies are
    // handled: what waitUntilIdle waits on.
    std::shared_ptr<platform::Event> m_stateChanged;
    std::unique_ptr<TransferEngine> m_transfer;
};

} // namespace ftp
