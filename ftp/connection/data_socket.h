// The data connection's socket: never waiting inside the socket layer, its hooks go to the transfer it
// serves, on that transfer's thread (the transfer engine asserts it).
#pragma once

#include "platform/net/socket.h"

#include <cstdint>

namespace ftp {

// What the data connection's socket tells its transfer.
class DataSocketHooks {
public:
    virtual void onReceive(int error) = 0;
    virtual void onSend(int error) = 0;
    virtual void onAccept(int error) = 0;
    virtual void onConnect(int error) = 0;
    virtual void onClose(int error) = 0;
    // The peer has acknowledged more of what was sent.
    virtual void onDelivered() = 0;

protected:
    ~DataSocketHooks() = default;
};

class DataSocket final : public platform::net::Socket {
public:
    DataSocket(DataSocketHooks& owner, const platform::net::Timeouts& timeouts)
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
    DataSocketHooks& m_owner;
};

} // namespace ftp
