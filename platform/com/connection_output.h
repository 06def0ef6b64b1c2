// What a connection has written that its peer has not taken yet, and the thread that hands it on.
//
// No thread writes to a peer without a bound: a frame goes out at once as far as the socket takes it without
// waiting; the rest waits in the connection's queue, which one thread of the process (the flusher) sends on
// as the peer reads. A queue past maxQueuedOutput means a peer that reads nothing: the connection is dropped.
#pragma once

#include <QByteArray>

#include <cstddef>
#include <deque>
#include <memory>

namespace platform::remote {

class Connection;

// The bytes a connection may have waiting for its peer.
inline constexpr std::size_t maxQueuedOutput = std::size_t(16) << 20;

// The frames not yet taken by the peer. Not locked: its connection's write lock guards it.
class OutputQueue {
public:
    enum class Result {
        Sent,     // nothing waits
        Queued,   // some bytes wait for the peer
        Overflow, // more than maxQueuedOutput waits
        Failed,   // the socket refused: the peer has gone
    };

    // Sends `frame` after what waits, as far as the socket takes it now.
    Result write(int socket, const QByteArray& frame);
    // Sends on what waits, as far as the socket takes it now.
    Result flush(int socket);
    void clear();
    std::size_t bytes() const { return m_bytes; }

private:
    std::deque<QByteArray> m_frames;
    std::size_t m_offset = 0; // of the first frame, already sent
    std::size_t m_bytes = 0;  // waiting in all
};

// Has the flusher send `connection`'s queued output as its peer reads (Connection::flushOutput), until it
// answers that nothing waits.
void watchOutput(const std::shared_ptr<Connection>& connection);

} // namespace platform::remote
