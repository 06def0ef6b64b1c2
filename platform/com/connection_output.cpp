/*
 * Sends a connection's frames to its peer without ever blocking. OutputQueue::write tries the
 * socket first and queues whatever it did not take, and flush drains that queue from the front.
 * watchOutput hands the connection to one process-wide Flusher thread, which polls an eventfd plus
 * each watched socket for writability and calls Connection::flushOutput on the ready ones. A
 * connection stops being watched once flushOutput answers false or no one else holds it. The watch
 * list keeps weak pointers, so between passes watching never keeps a connection alive.
 */
#include "platform/com/connection_output.h"

#include "platform/com/remote_connection.h"

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace platform::remote {

namespace {

// Sends from `data` without waiting; the bytes taken, or -1 when the socket has failed.
ssize_t sendNow(int socket, const char* data, std::size_t size)
{
    for (;;) {
        const ssize_t sent = ::send(socket, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent >= 0) return sent;
        if (errno == EINTR) continue;
        // A full send buffer (EAGAIN) counts as 0 bytes taken, not as failure. MSG_NOSIGNAL turns
        // a closed peer into EPIPE, which gives -1, instead of SIGPIPE.
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    }
}

// The thread that sends queued output on: it waits until a watched socket takes more (or a new one is
// watched), then has its connection flush. Started on first use and never ended.
class Flusher {
public:
    static Flusher& instance()
    {
        // Never destroyed, so the `this` captured by the detached thread stays valid for the rest
        // of the process.
        static Flusher* const flusher = new Flusher;
        return *flusher;
    }

    void watch(const std::shared_ptr<Connection>& connection)
    {
        {
            std::lock_guard lock(m_mutex);
            m_watched.push_back(connection);
        }
        const std::uint64_t one = 1;
        // Wakes run()'s poll so the new socket joins the next poll set without waiting out the 500
        // ms timeout.
        [[maybe_unused]] const ssize_t written = ::write(m_wake, &one, sizeof one);
    }

private:
    Flusher() : m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    {
        std::thread([this] { run(); }).detach();
    }

    void run()
    {
        for (;;) {
            std::vector<std::shared_ptr<Connection>> watched;
            {
                std::lock_guard lock(m_mutex);
                // Expired entries are dropped, and the rest are locked into strong references so
                // no connection ends while its socket is polled.
                std::erase_if(m_watched, [](const auto& weak) { return weak.expired(); });
                for (const auto& weak : m_watched)
                    if (auto connection = weak.lock()) watched.push_back(std::move(connection));
            }
            // Entry 0 is the eventfd; entry i belongs to watched[i - 1].
            std::vector<pollfd> entries{{m_wake, POLLIN, 0}};
            for (const auto& connection : watched)
                entries.push_back({connection->socketHandle(), POLLOUT, 0});
            // Not forever: the connections held here meanwhile may have been let go by everyone else.
            if (::poll(entries.data(), entries.size(), 500) < 0 && errno != EINTR) {
                // Sleeps briefly on a hard poll error so the loop does not spin.
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            std::uint64_t count = 0;
            // Resets the eventfd counter; the descriptor is non-blocking, so the read returns at
            // once when nothing was written.
            [[maybe_unused]] const ssize_t read = ::read(m_wake, &count, sizeof count);
            std::vector<const Connection*> done;
            // Any event (writable, error or hangup) triggers flushOutput; false means stop
            // watching that connection.
            for (std::size_t i = 1; i < entries.size(); ++i)
                if (entries[i].revents && !watched[i - 1]->flushOutput())
                    done.push_back(watched[i - 1].get());
            if (!done.empty()) {
                std::lock_guard lock(m_mutex);
                // Matches by raw pointer, since `done` holds raw pointers; entries that expired
                // meanwhile are removed too.
                std::erase_if(m_watched, [&](const auto& weak) {
                    const auto connection = weak.lock();
                    return !connection || std::find(done.begin(), done.end(), connection.get()) != done.end();
                });
            }
            // Connections whose last reference this was end here, outside the lock.
        }
    }

    const int m_wake;
    std::mutex m_mutex;
    std::vector<std::weak_ptr<Connection>> m_watched;
};

} // namespace

OutputQueue::Result OutputQueue::write(int socket, const QByteArray& frame)
{
    std::size_t sent = 0;
    // The socket is tried only when nothing waits, so a new frame never overtakes queued bytes.
    if (m_frames.empty()) {
        while (sent < std::size_t(frame.size())) {
            const ssize_t now = sendNow(socket, frame.constData() + sent, std::size_t(frame.size()) - sent);
            if (now < 0) return Result::Failed;
            if (now == 0) break;
            sent += std::size_t(now);
        }
        if (sent == std::size_t(frame.size())) return Result::Sent;
        // Example: 100-byte frame, socket takes 60, so m_offset becomes 60 and m_bytes grows by
        // 40.
        m_offset = sent;
    }
    m_frames.push_back(frame);
    m_bytes += std::size_t(frame.size()) - sent;
    // The frame is queued even on Overflow, and the count includes it.
    return m_bytes > maxQueuedOutput ? Result::Overflow : Result::Queued;
}

OutputQueue::Result OutputQueue::flush(int socket)
{
    while (!m_frames.empty()) {
        const QByteArray& first = m_frames.front();
        const ssize_t now =
            sendNow(socket, first.constData() + m_offset, std::size_t(first.size()) - m_offset);
        if (now < 0) return Result::Failed;
        // The socket is full again with bytes still waiting.
        if (now == 0) return Result::Queued;
        m_offset += std::size_t(now);
        m_bytes -= std::size_t(now);
        // The front frame is popped only when fully sent, and the next frame starts at offset 0.
        if (m_offset == std::size_t(first.size())) {
            m_frames.pop_front();
            m_offset = 0;
        }
    }
    return Result::Sent;
}

void OutputQueue::clear()
{
    m_frames.clear();
    m_offset = 0;
    m_bytes = 0;
}

void watchOutput(const std::shared_ptr<Connection>& connection)
{
    Flusher::instance().watch(connection);
}

} // namespace platform::remote
