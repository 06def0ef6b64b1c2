// A scripted FTP server for tests: a thread with a POSIX listening socket on 127.0.0.1 (port 0) that takes
// one connection, plays its script and records every line the client sends.
//
// A script is a list of acts played in order: send text (whole, or in chunks of n bytes with a pause between
// them, or repeated), wait for the client's next line, pause, hold until the test releases it, close
// gracefully (FIN) or with a reset (RST), or stay silent until the client goes. After the last act the server
// keeps reading (and recording) until the client closes or the server is destroyed. Waits are bounded (15 s),
// so a client that never sends ends the script.
#pragma once

#include <QByteArray>
#include <QList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace ftp_test {

struct Act {
    enum Kind {
        Send,
        Expect,
        Pause,
        Hold,
        Close,
        Reset,
        Silence,
        Passive,
        Active,
        DataSend,
        DataReceive,
        DataClose,
        DataReset
    };
    Kind kind = Send;
    QByteArray text;
    int chunk = 0; // Send: bytes per write, 0 for all at once
    std::chrono::milliseconds pause{0};
    qint64 times = 1; // Send, DataSend: how often the text goes (until the client stops taking it)

    static Act send(QByteArray text, int chunk = 0) { return {Send, std::move(text), chunk, {}}; }
    // Hostile shapes. The text in chunks of n bytes with `every` between them (a server that trickles).
    static Act trickle(QByteArray text, int chunk, std::chrono::milliseconds every)
    {
        return {Send, std::move(text), chunk, every};
    }
    // The text again and again, `times` times or until the client stops reading (an endless reply).
    static Act repeat(QByteArray text, qint64 times) { return {Send, std::move(text), 0, {}, times}; }
    // Data in chunks of n bytes with `every` between them.
    static Act dataTrickle(QByteArray bytes, int chunk, std::chrono::milliseconds every)
    {
        return {DataSend, std::move(bytes), chunk, every};
    }
    static Act dataRepeat(QByteArray bytes, qint64 times)
    {
        return {DataSend, std::move(bytes), 0, {}, times};
    }
    // A reply line: text + CRLF.
    static Act reply(const QByteArray& line) { return send(line + "\r\n"); }
    static Act expect() { return {Expect, {}, 0, {}}; }
    // Waits for the client's next line, then replies.
    static std::vector<Act> answer(const QByteArray& line) { return {expect(), reply(line)}; }
    static Act wait(std::chrono::milliseconds ms) { return {Pause, {}, 0, ms}; }
    // Waits until the test calls release() (once per hold; a release may come before its hold).
    static Act hold() { return {Hold, {}, 0, {}}; }
    static Act close() { return {Close, {}, 0, {}}; }
    static Act reset() { return {Reset, {}, 0, {}}; }
    static Act silence() { return {Silence, {}, 0, {}}; }
    // Listens on 127.0.0.1 and replies 227 naming it; with a template, the reply is the template with "{p1}"
    // and "{p2}" replaced by the port's two numbers (other addresses, forms without parentheses, faults).
    static Act passive(QByteArray replyTemplate = {}) { return {Passive, std::move(replyTemplate), 0, {}}; }
    // Connects (at the next data act) to the address the client's last PORT named; from `from` (a dotted
    // local address such as 127.0.0.2) when given.
    static Act active(QByteArray from = {}) { return {Active, std::move(from), 0, {}}; }
    static Act dataSend(QByteArray bytes, int chunk = 0) { return {DataSend, std::move(bytes), chunk, {}}; }
    static Act dataReceive() { return {DataReceive, {}, 0, {}}; }
    static Act dataClose() { return {DataClose, {}, 0, {}}; }
    static Act dataReset() { return {DataReset, {}, 0, {}}; }
};

// Joins acts and lists of acts into one script.
std::vector<Act> script(std::initializer_list<std::vector<Act>> parts);

class ScriptedFtpServer {
public:
    // With a decoy address (dotted), each passive act also listens there on the same port, and any
    // connection to it is noted (decoyContacted).
    explicit ScriptedFtpServer(std::vector<Act> acts, QByteArray decoy = {});
    ~ScriptedFtpServer();
    ScriptedFtpServer(const ScriptedFtpServer&) = delete;
    ScriptedFtpServer& operator=(const ScriptedFtpServer&) = delete;

    unsigned short port() const { return m_port; }
    // Closes the listening socket once the first connection is taken, so that a client's next connection is
    // refused instead of waiting in the queue. Call before the client connects.
    void refuseLaterConnections() { m_refuseLater = true; }
    // The lines the client sent so far, without their line ends.
    QList<QByteArray> lines() const;
    // Everything the client sent so far.
    QByteArray received() const;
    // What the client sent on data connections.
    QByteArray dataReceived() const;
    // Whether a connection came to the decoy listener of a passive act.
    bool decoyContacted() const;
    // Whether the script has been played to its end and the client closed (or the bound passed).
    bool finished() const { return m_finished; }
    // Waits (without running the caller's events) until `count` lines came; false after the bound.
    bool waitForLines(int count, int ms = 15000) const;
    // Lets the script go on past its next (or current) hold.
    void release();
    // Waits until the script reached a hold it has not passed; false after the bound.
    bool waitForHold(int ms = 15000) const;

private:
    void run();
    bool readLine(int fd);
    void note(const char* data, std::size_t size);
    // False once the client no longer takes them (closed, reset) or the server stops.
    bool sendBytes(int fd, const Act& act);
    // Plays one act of the data side; false when the data connection could not be made.
    bool playData(const Act& act, int control);
    bool openData();
    void closeData();

    std::vector<Act> m_acts;
    int m_listener = -1;
    unsigned short m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_finished{false};
    std::atomic<bool> m_refuseLater{false};
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    QByteArray m_received;
    int m_lineCount = 0;
    int m_expected = 0; // lines the script has waited for
    int m_holdsReached = 0;
    int m_releases = 0;
    QByteArray m_dataReceived;
    int m_dataListener = -1;
    QByteArray m_decoyAddress;
    int m_decoy = -1;
    int m_data = -1;
    unsigned m_activeAddress = 0; // host byte order
    unsigned short m_activePort = 0;
    QByteArray m_activeFrom;
    std::thread m_thread;
};

} // namespace ftp_test
