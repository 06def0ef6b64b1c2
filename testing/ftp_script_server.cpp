/*
 * Runs one scripted FTP control connection on its own thread. The constructor binds a loopback
 * listener on a port the kernel picks and starts run(), which accepts one client, plays the acts
 * in order and then keeps reading until the client closes. Client bytes go through note() into
 * m_received under m_mutex, and m_changed wakes waitForLines, waitForHold and holds. Data acts go
 * through playData, which sets up a passive listener or notes an active target, and openData makes
 * the connection at the next transfer act.
 */
#include "testing/ftp_script_server.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ftp_test {

namespace {

// Bound on each wait: accepting the client, an Expect's line, a data connection, a data receive
// and a hold. Where waited grows only on empty slices, it bounds idle time, not total time.
constexpr int kBoundMs = 15000;
constexpr int kSliceMs = 50; // how often a wait looks at the stop flag

} // namespace

std::vector<Act> script(std::initializer_list<std::vector<Act>> parts)
{
    std::vector<Act> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

ScriptedFtpServer::ScriptedFtpServer(std::vector<Act> acts, QByteArray decoy)
    : m_acts(std::move(acts)), m_decoyAddress(std::move(decoy))
{
    // Port 0 lets the kernel choose; getsockname reads the choice back, so port() holds it once
    // the constructor returns, and listen comes before the thread so a client may connect at once.
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(m_listener, 4);
    socklen_t length = sizeof address;
    ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { run(); });
}

ScriptedFtpServer::~ScriptedFtpServer()
{
    {
        std::lock_guard lock(m_mutex);
        // Set under the mutex so that a Hold waiting on m_changed cannot miss it between its check
        // and its wait.
        m_stop = true;
    }
    m_changed.notify_all();
    // Joined before any socket closes, because run() may use them until it returns.
    m_thread.join();
    closeData();
    if (m_decoy >= 0) ::close(m_decoy);
    if (m_listener >= 0) ::close(m_listener);
}

bool ScriptedFtpServer::decoyContacted() const
{
    if (m_decoy < 0) return false;
    pollfd p{m_decoy, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1; // a connection waits in its queue (it is never accepted)
}

QByteArray ScriptedFtpServer::dataReceived() const
{
    std::lock_guard lock(m_mutex);
    return m_dataReceived;
}

bool ScriptedFtpServer::sendBytes(int fd, const Act& act)
{
    // Chunk 0 sends the text as one piece; 10 bytes with chunk 4 go as 4, 4 and 2, each followed
    // by the pause. An empty text sends nothing and returns true.
    const int chunk = act.chunk > 0 ? act.chunk : int(act.text.size());
    // A pause of 0 becomes 5 ms, and it is only used between chunks.
    const auto pause = act.pause.count() > 0 ? act.pause : std::chrono::milliseconds(5);
    for (qint64 time = 0; time < act.times; ++time) {
        for (qsizetype at = 0; at < act.text.size(); at += chunk) {
            if (m_stop) return false;
            const char* from = act.text.constData() + at;
            std::size_t left = std::size_t(std::min<qsizetype>(chunk, act.text.size() - at));
            while (left > 0) {
                // Bounded waits for room, so that a client that stops reading cannot hold the server.
                pollfd p{fd, POLLOUT, 0};
                if (::poll(&p, 1, kSliceMs) == 0) {
                    if (m_stop) return false;
                    continue;
                }
                // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE; MSG_DONTWAIT
                // keeps a full buffer from blocking, and its EAGAIN goes back to the poll.
                const ssize_t n = ::send(fd, from, left, MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
                if (n <= 0) return false;
                from += n;
                left -= std::size_t(n);
            }
            if (act.chunk > 0) std::this_thread::sleep_for(pause);
        }
    }
    return true;
}

void ScriptedFtpServer::closeData()
{
    if (m_data >= 0) ::close(m_data);
    if (m_dataListener >= 0) ::close(m_dataListener);
    m_data = m_dataListener = -1;
}

bool ScriptedFtpServer::openData()
{
    // An open data connection is reused by the following data acts until a DataClose, a DataReset
    // or a new Passive or Active act closes it.
    if (m_data >= 0) return true;
    // Passive: waits up to the bound for the client to connect to the listener of the last Passive
    // act.
    if (m_dataListener >= 0) {
        for (int waited = 0; m_data < 0 && waited < kBoundMs && !m_stop; waited += kSliceMs) {
            pollfd p{m_dataListener, POLLIN, 0};
            if (::poll(&p, 1, kSliceMs) == 1)
                m_data = ::accept4(m_dataListener, nullptr, nullptr, SOCK_CLOEXEC);
        }
        return m_data >= 0;
    }
    if (m_activePort == 0) return false;
    m_data = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (!m_activeFrom.isEmpty()) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, m_activeFrom.constData(), &local.sin_addr);
        ::bind(m_data, reinterpret_cast<sockaddr*>(&local), sizeof local);
    }
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_addr.s_addr = htonl(m_activeAddress);
    peer.sin_port = htons(m_activePort);
    if (::connect(m_data, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0) {
        ::close(m_data);
        m_data = -1;
    }
    return m_data >= 0;
}

bool ScriptedFtpServer::playData(const Act& act, int control)
{
    switch (act.kind) {
    case Act::Passive: {
        closeData();
        m_dataListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_dataListener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_dataListener, 1);
        socklen_t length = sizeof address;
        ::getsockname(m_dataListener, reinterpret_cast<sockaddr*>(&address), &length);
        const unsigned port = ntohs(address.sin_port);
        // The decoy is made once, on the decoy address and this act's port; later passive acts
        // keep the first one.
        if (!m_decoyAddress.isEmpty() && m_decoy < 0) {
            m_decoy = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in decoy = address;
            ::inet_pton(AF_INET, m_decoyAddress.constData(), &decoy.sin_addr);
            ::bind(m_decoy, reinterpret_cast<sockaddr*>(&decoy), sizeof decoy);
            ::listen(m_decoy, 4);
        }
        QByteArray text = act.text.isEmpty()
                              ? QByteArrayLiteral("227 Entering Passive Mode (127,0,0,1,{p1},{p2})")
                              : act.text;
        // The port's high and low bytes: port 50000 gives p1 195 and p2 80, as 195 * 256 + 80 =
        // 50000.
        text.replace("{p1}", QByteArray::number(port / 256)).replace("{p2}", QByteArray::number(port % 256));
        sendBytes(control, Act::reply(text));
        return true;
    }
    case Act::Active: {
        closeData();
        QByteArray last;
        for (const QByteArray& line : lines())
            if (line.toUpper().startsWith("PORT ")) last = line.mid(5);
        const QList<QByteArray> parts = last.split(',');
        // Without a PORT line, the empty text splits into one part, so this returns false and ends
        // the script. "127,0,0,1,195,80" gives address 0x7F000001 and port 50000.
        if (parts.size() != 6) return false;
        m_activeAddress = (parts[0].toUInt() << 24) | (parts[1].toUInt() << 16) | (parts[2].toUInt() << 8) |
                          parts[3].toUInt();
        m_activePort = static_cast<unsigned short>(parts[4].toUInt() * 256 + parts[5].toUInt());
        m_activeFrom = act.text;
        return true;
    }
    case Act::DataSend:
        if (!openData()) return false;
        sendBytes(m_data, act);
        return true; // a client that stopped taking data goes on with the script
    case Act::DataReceive:
        if (!openData()) return false;
        // Reads until the client closes the data connection or the bound of idle time passes;
        // bytes are appended under the lock because dataReceived() reads them from the test's
        // thread.
        for (int waited = 0; waited < kBoundMs && !m_stop;) {
            pollfd p{m_data, POLLIN, 0};
            if (::poll(&p, 1, kSliceMs) == 0) {
                waited += kSliceMs;
                continue;
            }
            char buffer[65536];
            const ssize_t n = ::recv(m_data, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            std::lock_guard lock(m_mutex);
            m_dataReceived.append(buffer, n);
        }
        return true;
    case Act::DataReset:
        if (m_data >= 0) {
            // A zero linger makes close send a reset (RST) instead of FIN.
            linger abortive{1, 0};
            ::setsockopt(m_data, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
        }
        closeData();
        return true;
    case Act::DataClose:
        closeData();
        return true;
    default:
        return true;
    }
}

QList<QByteArray> ScriptedFtpServer::lines() const
{
    std::lock_guard lock(m_mutex);
    QList<QByteArray> result;
    qsizetype start = 0;
    // Only complete lines are returned: "USER a\r\nPA" gives ["USER a"], and the partial line
    // waits for its LF.
    for (qsizetype lf = m_received.indexOf('\n'); lf >= 0; lf = m_received.indexOf('\n', start)) {
        QByteArray line = m_received.mid(start, lf - start);
        if (line.endsWith('\r')) line.chop(1);
        result.append(line);
        start = lf + 1;
    }
    return result;
}

QByteArray ScriptedFtpServer::received() const
{
    std::lock_guard lock(m_mutex);
    return m_received;
}

bool ScriptedFtpServer::waitForLines(int count, int ms) const
{
    std::unique_lock lock(m_mutex);
    // Counts LF-ended lines from the start of the connection, so it returns at once if count was
    // already reached.
    return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_lineCount >= count; });
}

void ScriptedFtpServer::release()
{
    {
        std::lock_guard lock(m_mutex);
        // A counter, not a flag: a release that comes before its hold lets that hold pass at once.
        ++m_releases;
    }
    m_changed.notify_all();
}

bool ScriptedFtpServer::waitForHold(int ms) const
{
    std::unique_lock lock(m_mutex);
    // True while more holds were reached than released: one hold reached and no release gives 1 >
    // 0.
    return m_changed.wait_for(lock, std::chrono::milliseconds(ms),
                              [&] { return m_holdsReached > m_releases; });
}

void ScriptedFtpServer::note(const char* data, std::size_t size)
{
    {
        std::lock_guard lock(m_mutex);
        m_received.append(data, qsizetype(size));
        m_lineCount = int(m_received.count('\n'));
    }
    m_changed.notify_all();
}

// Reads until one more line has come; false when the client closed, the bound passed or the server stops.
bool ScriptedFtpServer::readLine(int fd)
{
    for (int waited = 0; waited < kBoundMs && !m_stop;) {
        {
            std::lock_guard lock(m_mutex);
            // m_expected counts the lines the script has consumed; a line that came in an earlier
            // packet satisfies this Expect without a read.
            if (m_lineCount > m_expected) {
                ++m_expected;
                return true;
            }
        }
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, kSliceMs) == 0) {
            waited += kSliceMs;
            continue;
        }
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return false;
        note(buffer, std::size_t(n));
    }
    return false;
}

void ScriptedFtpServer::run()
{
    int fd = -1;
    // Here waited grows every slice, so the client must connect within 15 s in all.
    for (int waited = 0; fd < 0 && waited < kBoundMs && !m_stop; waited += kSliceMs) {
        pollfd p{m_listener, POLLIN, 0};
        if (::poll(&p, 1, kSliceMs) == 1) fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    }
    if (fd < 0) {
        m_finished = true;
        return;
    }
    if (m_refuseLater) {
        ::close(m_listener);
        m_listener = -1;
    }
    bool open = true;
    for (const Act& act : m_acts) {
        // A false from the previous act (a closed client, a missing data connection, Silence,
        // Reset) stops the rest of the script.
        if (!open || m_stop) break;
        switch (act.kind) {
        case Act::Send:
            open = sendBytes(fd, act);
            break;
        case Act::Expect:
            open = readLine(fd);
            break;
        case Act::Pause:
            std::this_thread::sleep_for(act.pause);
            break;
        case Act::Hold: {
            std::unique_lock lock(m_mutex);
            // passed is this hold's index: the second hold gets 1 and goes on once two releases
            // came, or on stop or after the bound.
            const int passed = m_holdsReached++;
            m_changed.notify_all();
            m_changed.wait_for(lock, std::chrono::milliseconds(kBoundMs),
                               [&] { return m_releases > passed || m_stop; });
            break;
        }
        case Act::Close:
            ::shutdown(fd, SHUT_WR);
            break;
        case Act::Reset: {
            linger abortive{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
            ::close(fd);
            // -1 skips the reading after the script, as the socket is already closed.
            fd = -1;
            open = false;
            break;
        }
        case Act::Silence:
            open = false; // nothing more is played: the client's lines are only recorded
            break;
        default:
            open = playData(act, fd);
            break;
        }
    }
    // Reads (and records) what the client still sends, until it closes. A script played to its end answers a
    // QUIT it did not wait for, as a server does: the client's Disconnect (also the one of an object's last
    // release) would otherwise wait out its time-out.
    int answered = -1; // lines looked at for a QUIT; none after a silence, a reset or a client that closed
    if (open && fd >= 0) {
        std::lock_guard lock(m_mutex);
        // Lines already taken by Expect acts are not checked for QUIT; only later ones are.
        answered = m_expected;
    }
    const auto answerQuits = [&] {
        if (answered < 0) return;
        const QList<QByteArray> all = lines();
        for (; answered < all.size(); ++answered)
            if (all[answered].trimmed().toUpper() == "QUIT") sendBytes(fd, Act::reply("221 Goodbye."));
    };
    answerQuits();
    // No bound here: it ends when the client closes or the destructor sets m_stop.
    while (fd >= 0 && !m_stop) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, kSliceMs) == 0) continue;
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        note(buffer, std::size_t(n));
        answerQuits();
    }
    if (fd >= 0) ::close(fd);
    m_finished = true;
}

} // namespace ftp_test
