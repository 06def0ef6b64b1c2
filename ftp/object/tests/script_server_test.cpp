// The scripted server's data side, driven by plain sockets: a passive connection the client makes to the 227
// address, an active one the server makes to the PORT address, data both ways and the control lines recorded.
#include "testing/ftp_script_server.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using ftp_test::Act;
using ftp_test::script;
using ftp_test::ScriptedFtpServer;

namespace {

// Blocking connect to the loopback port; a failure is reported but the descriptor is still
// returned.
int connectTo(unsigned short port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    return fd;
}

// Reads until the peer closes (bounded).
QByteArray readToEnd(int fd)
{
    QByteArray all;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // Each read waits at most 15 seconds; a timeout, error or close returns what has arrived
        // so far.
        if (::poll(&p, 1, 15000) != 1) return all;
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return all;
        all.append(buffer, n);
    }
}

QByteArray readLine(int fd)
{
    QByteArray line;
    char c = 0;
    // One byte at a time, so nothing past the line's end is taken from the control socket; a close
    // mid-line returns the partial line.
    while (!line.endsWith('\n') && ::recv(fd, &c, 1, 0) == 1)
        line += c;
    return line;
}

void sendText(int fd, const QByteArray& text)
{
    // MSG_NOSIGNAL turns a write to a closed peer into a failed send instead of a SIGPIPE that
    // would end the test.
    ASSERT_EQ(::send(fd, text.constData(), std::size_t(text.size()), MSG_NOSIGNAL), text.size());
}

TEST(ScriptedServerData, PassiveAndActiveConnectionsBothWays)
{
    // The first block answers the greeting and PASV and sends the listing over a passive
    // connection; the second answers PORT, connects out and stores what arrives for STOR.
    ScriptedFtpServer server(
        script({{Act::reply("220 ready"), Act::expect(), Act::passive(), Act::dataSend("listing\r\n", 3),
                 Act::dataClose(), Act::reply("226 done")},
                {Act::expect(), Act::active(), Act::reply("200 PORT ok"), Act::expect(), Act::dataReceive(),
                 Act::reply("226 stored")}}));
    const int control = connectTo(server.port());
    EXPECT_EQ(readLine(control), "220 ready\r\n");

    sendText(control, "PASV\r\n");
    const QByteArray pasv = readLine(control);
    ASSERT_TRUE(pasv.startsWith("227 Entering Passive Mode (127,0,0,1,"));
    // The six numbers between the parentheses; for "(127,0,0,1,195,80)" the last two give the port
    // 195 * 256 + 80 = 50000.
    const QList<QByteArray> numbers =
        pasv.mid(pasv.indexOf('(') + 1, pasv.indexOf(')') - pasv.indexOf('(') - 1).split(',');
    ASSERT_EQ(numbers.size(), 6);
    const int data = connectTo(static_cast<unsigned short>(numbers[4].toUInt() * 256 + numbers[5].toUInt()));
    EXPECT_EQ(readToEnd(data), "listing\r\n");
    ::close(data);
    EXPECT_EQ(readLine(control), "226 done\r\n");

    // Active: our listener, named in PORT.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port is left 0 so bind picks a free one, which getsockname reads back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener, 1);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const unsigned port = ntohs(address.sin_port);
    // PORT names the port as high and low byte, so 50000 is sent as 195,80.
    sendText(control, "PORT 127,0,0,1," + QByteArray::number(port / 256) + ',' +
                          QByteArray::number(port % 256) + "\r\n");
    EXPECT_EQ(readLine(control), "200 PORT ok\r\n");
    sendText(control, "STOR a.wav\r\n");
    pollfd p{listener, POLLIN, 0};
    // The server connects to the listener only after STOR.
    ASSERT_EQ(::poll(&p, 1, 15000), 1);
    const int incoming = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    // Closing the connection ends the upload, after which the server replies 226.
    sendText(incoming, "RIFF....");
    ::close(incoming);
    EXPECT_EQ(readLine(control), "226 stored\r\n");
    EXPECT_EQ(server.dataReceived(), "RIFF....");
    // Recorded lines hold only the client's commands, without their CRLF.
    EXPECT_EQ(server.lines(), QList<QByteArray>({"PASV",
                                                 "PORT 127,0,0,1," + QByteArray::number(port / 256) + ',' +
                                                     QByteArray::number(port % 256),
                                                 "STOR a.wav"}));
    ::close(listener);
    ::close(control);
}

} // namespace
