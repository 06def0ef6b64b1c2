// A server program started other than by activation (by hand) holds the activation of its class while it
// starts, so that a client meanwhile waits for its registration instead of starting a copy of it.
#pragma once

#include "platform/com/guid.h"

namespace platform {

// Taken by a server program started other than by activation, from its start until its class object is
// registered: an activation of `clsid` meanwhile waits (within localServerStartTimeout()) for that
// registration, as for a server it started itself, instead of starting another copy; it is the lock under
// which clients start a server. Tried once: not held while an activation is starting a server itself (that
// one serves first). Let go by release(), by the destructor or when the process ends. Never taken in a
// server started by activation: its client holds the lock for it.
class ServerStartHold {
public:
    explicit ServerStartHold(REFCLSID clsid);
    ~ServerStartHold() { release(); }
    ServerStartHold(const ServerStartHold&) = delete;
    ServerStartHold& operator=(const ServerStartHold&) = delete;

    bool held() const { return m_file >= 0; }
    void release();

private:
    int m_file = -1;
};

} // namespace platform
