// What the transfer engine needs of its control connection, and all it sees of it: the operation in progress
// as the connection holds it (read only), the command lines out with their deadlines, the representation type
// in force and the control socket's facts. What the engine changes it reports through TransferReports.
//
// Threads: the connection's; every member is called on it (the engine asserts it by owner()).
#pragma once

#include "ftp/connection/control_settings.h"
#include "platform/com/hresult.h"
#include "platform/kernel/lock_assert.h"

#include <QByteArray>

#include <string>

namespace ftp {

class TransferHost {
public:
    // The thread the connection and its transfer engine belong to.
    virtual const platform::ThreadOwner& owner() const = 0;
    virtual const ControlSettings& settings() const = 0;

    // The operation in progress: State, what LastMethod reports, LastError, and its own failure (a local
    // write or read, a listing refused, a data connection's error): what its final reply ends it with.
    virtual long state() const = 0;
    virtual long lastMethod() const = 0;
    virtual long lastError() const = 0;
    virtual long failure() const = 0;
    virtual bool hasControlSocket() const = 0;

    // Starts a one-command step of the transfer; blocking: runs it until State is finalState or it fails.
    virtual HRESULT sendCommand(long method, long state, long finalState, const QByteArray& line) = 0;
    // Sends one command line (the Debug event first); 0, or the socket's error.
    virtual long sendLine(const QByteArray& line) = 0;
    // Commands have been sent whose final reply has not come.
    virtual bool repliesOwed() const = 0;
    // The deadline of the operation in progress (armed again for a file transfer's final reply once its
    // data connection has ended); while a file's data moves it rests (the data connection bounds the
    // transfer). A listing's data moving leaves it running: a listing is whole within its deadline.
    virtual void armDeadline() = 0;
    virtual void suspendDeadline() = 0;
    virtual void dataMoved() = 0;

    // The representation type the server has confirmed (the connection's kTypeUnknown before), TYPE's line
    // for another one, and its confirmation by the 2xx.
    virtual long typeInForce() const = 0;
    virtual QByteArray typeLine(long type) = 0;
    virtual void typeConfirmed() = 0;

    // The control socket's receive buffer size (the data connection reads in blocks of it), and its local
    // address and its peer's, where a data connection starts and goes: 0, or the socket's error.
    virtual int receiveSize() const = 0;
    virtual int addresses(std::string& local, std::string& peer) const = 0;

protected:
    ~TransferHost() = default;
};

} // namespace ftp
