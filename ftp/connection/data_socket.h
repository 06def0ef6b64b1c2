// The data connection's socket: never waiting inside the socket layer, its hooks go to the transfer engine,
// on the engine's thread (the engine asserts it).
#pragma once

#include "ftp/connection/transfer_engine.h"
#include "platform/net/socket.h"

namespace ftp {

class TransferEngine::DataSocket final : public platform::net::Socket {
public:
    DataSocket(TransferEngine& owner, const platform::net::Timeouts& timeouts)
        : platform::net::Socket(timeouts), m_owner(owner)
    {
    }

    // The data socket's events: no urgent data.
    static constexpr long kEvents = platform::net::FD_READ | platform::net::FD_WRITE |
                                    platform::net::FD_ACCEPT | platform::net::FD_CONNECT |
                                    platform::net::FD_CLOSE;

protected:
    void onReceive(int error) override { m_owner.onReceive(error); }
    void onSend(int error) override { m_owner.onSend(error); }
    void onAccept(int error) override { m_owner.onAccept(error); }
    void onConnect(int error) override { m_owner.onConnect(error); }
    void onClose(int error) override { m_owner.onClose(error); }
    void onDelivered(std::int64_t) override { m_owner.onDelivered(); }

private:
    TransferEngine& m_owner;
};

} // namespace ftp
