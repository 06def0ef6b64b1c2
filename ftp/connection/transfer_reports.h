// What the transfer engine tells its control connection: one report per change the connection must hear.
// The engine decides the transfer's steps; the connection keeps the operation's public face (State with its
// StateChanged, LastMethod, LastError, Done) and hears each change from the engine here.
//
// Threads: the connection's; every member is called on it.
#pragma once

#include "platform/com/hresult.h"

namespace ftp {

class TransferReports {
public:
    // A reply handler's answer when the operation has already ended inside it.
    static constexpr long kEnded = -1;

    // The transfer went to another step: State (StateChanged fires when it differs).
    virtual void stateChanged(long state) = 0;
    // The operation goes on as `method`: what LastMethod and its Done report from now on.
    virtual void continuesAs(long method) = 0;
    // The running operation's own failure (a local write or read, a listing refused): what its final reply
    // ends it with.
    virtual void failed(long code) = 0;
    // The operation in progress ended with code (Done once); gives its HRESULT.
    virtual HRESULT ended(long code) = 0;
    // The control connection must go (a data connection that cannot start): it drops and the operation ends
    // with code; gives code.
    virtual long connectionLost(long code) = 0;
    // The data connection of the running transfer stood still for Timeout seconds: the operation ends as at
    // its deadline.
    virtual void transferTimedOut() = 0;

protected:
    ~TransferReports() = default;
};

} // namespace ftp
