// A client of a local-server endpoint that speaks the wire format over a plain socket, as a hostile or
// careless peer could: it sends what it likes and reads replies only when asked.
#pragma once

#include "platform/com/local_server_internal.h"
#include "platform/com/wire_format.h"
#include "testing/test_bounds.h"

#include <gtest/gtest.h>

#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform::testing {

class RawClient {
public:
    explicit RawClient(REFCLSID clsid) : m_socket(platform::detail::connectToEndpoint(clsid)) {}
    ~RawClient()
    {
        if (m_socket >= 0) ::close(m_socket);
    }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool isConnected() const { return m_socket >= 0; }
    int socket() const { return m_socket; }

    // Sends `message` as a call with the next call id; false when the socket refuses it.
    bool send(wire::Message message)
    {
        message.kind = wire::MessageKind::Call;
        message.callId = ++m_lastCallId;
        QByteArray frame;
        if (FAILED(wire::encode(message, nullptr, frame))) return false;
        return sendBytes(frame.constData(), std::size_t(frame.size()));
    }
    // Sends the release of `count` references to the server's entry `id`; false when the socket refuses it.
    bool release(std::uint64_t id, std::uint32_t count = 1)
    {
        wire::Message message;
        message.kind = wire::MessageKind::Release;
        message.objectId = id;
        message.releaseCount = count;
        QByteArray frame;
        if (FAILED(wire::encode(message, nullptr, frame))) return false;
        return sendBytes(frame.constData(), std::size_t(frame.size()));
    }
    bool sendBytes(const char* data, std::size_t size)
    {
        while (size > 0) {
            const ssize_t sent = ::send(m_socket, data, size, MSG_NOSIGNAL);
            if (sent <= 0) return false;
            data += sent;
            size -= std::size_t(sent);
        }
        return true;
    }
    // Reads the next message within `timeoutMs`; object references in it are only recorded (their ids).
    bool receive(wire::Message& message, int timeoutMs = test_bounds::kGenerousMs)
    {
        char header[4];
        std::uint32_t length = 0;
        if (!readExactly(header, sizeof header, timeoutMs) || !wire::frameBodyLength(header, length))
            return false;
        QByteArray body(qsizetype(length), Qt::Uninitialized);
        if (!readExactly(body.data(), length, timeoutMs)) return false;
        const auto recordRef = [this](const wire::ObjectRef& ref, VARTYPE, ComPtr<IUnknown>&) {
            references.push_back(ref);
            return S_OK;
        };
        return wire::decode(body.constData(), length, recordRef, message);
    }
    // Sends `request` and reads its reply.
    bool call(wire::Message request, wire::Message& reply)
    {
        return send(std::move(request)) && receive(reply);
    }
    // Activates `clsid` and gives the entry id of the object in the server's table (0 on failure).
    std::uint64_t createInstance(REFCLSID clsid, REFIID riid)
    {
        wire::Message request;
        request.call = wire::CallKind::CreateInstance;
        request.guid = clsid;
        request.riid = riid;
        wire::Message reply;
        references.clear();
        // Generous: a server that has just accepted many connections may be slow to come to this one.
        if (!send(std::move(request)) || !receive(reply, 60000) || FAILED(reply.hr) || references.empty())
            return 0;
        return references.front().id;
    }
    // Whether the server has closed the connection, waiting at most `timeoutMs` (other bytes are skipped).
    bool closedByPeer(int timeoutMs)
    {
        char buffer[4096];
        for (;;) {
            pollfd entry{m_socket, POLLIN, 0};
            if (::poll(&entry, 1, timeoutMs) != 1) return false;
            const ssize_t got = ::recv(m_socket, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got == 0 || (got < 0 && errno == ECONNRESET)) return true;
            if (got < 0 && errno != EAGAIN && errno != EINTR) return true;
        }
    }

    std::vector<wire::ObjectRef> references; // what the replies received so far referred to

private:
    bool readExactly(char* data, std::size_t size, int timeoutMs)
    {
        while (size > 0) {
            pollfd entry{m_socket, POLLIN, 0};
            if (::poll(&entry, 1, timeoutMs) != 1) return false;
            const ssize_t got = ::recv(m_socket, data, size, 0);
            if (got <= 0) return false;
            data += got;
            size -= std::size_t(got);
        }
        return true;
    }

    const int m_socket;
    std::uint64_t m_lastCallId = 0;
};

} // namespace platform::testing
