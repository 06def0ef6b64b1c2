// A resume's restart on the server, in one place: whether the server takes REST (the logon's probe says; a
// REST refused during a transfer, or the session's end, takes it back), the REST line that moves the server's
// marker, and whether a REST has been sent that no transfer command has used yet (an abort came between
// them): the server keeps that marker, and the next RETR or STOR would start there unless a REST sets it
// again.
//
// Threads: the control connection's (part of its transfer engine).
#pragma once

#include <QByteArray>

#include <cstdint>

namespace ftp {

class RestartMarker {
public:
    bool supported() const { return m_supported; }
    bool pending() const { return m_pending; }

    // The logon's probe answered whether the server takes REST.
    void setSupported(bool supported) { m_supported = supported; }
    // A new session: the server holds no marker.
    void sessionStarted() { m_pending = false; }
    void sessionEnded() { m_supported = false; }
    // The server refused REST during a transfer: no restart support from now on.
    void refused()
    {
        m_supported = false;
        m_pending = false;
    }
    // REST at: where the next RETR or STOR starts on the server. The marker stays there until a transfer
    // command uses it, also when that transfer is aborted first.
    QByteArray line(std::int64_t at)
    {
        m_pending = true;
        return "REST " + QByteArray::number(qint64(at)) + "\r\n";
    }
    // RETR or STOR has been sent: it used the marker (listings do not).
    void used() { m_pending = false; }

private:
    bool m_supported = false;
    bool m_pending = false;
};

} // namespace ftp
