// The pyftpdlib test server's own behaviours, driven by a bare client: a held file goes on once released,
// whatever the other sessions did meanwhile, and each server of a process keeps a log of its own.
#include "testing/pyftpd_server.h"
#include "testing/test_bounds.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

constexpr int kBoundMs = test_bounds::kGenerousMs;

// One control connection, one command at a time; a reply's last line is returned.
class BareClient {
public:
    bool connectTo(unsigned short port)
    {
        m_control.connectToHost(QStringLiteral("127.0.0.1"), port);
        return m_control.waitForConnected(kBoundMs) && reply().startsWith("220");
    }
    QByteArray command(const QByteArray& line)
    {
        m_control.write(line + "\r\n");
        return m_control.waitForBytesWritten(kBoundMs) ? reply() : QByteArray();
    }
    QByteArray reply()
    {
        for (;;) {
            while (!m_control.canReadLine())
                if (!m_control.waitForReadyRead(kBoundMs)) return {};
            const QByteArray line = m_control.readLine();
            if (line.size() >= 4 && line[3] == ' ') return line.trimmed();
        }
    }
    // PASV and a connection to the address it names.
    std::unique_ptr<QTcpSocket> passive()
    {
        const QByteArray answer = command("PASV");
        const QList<QByteArray> numbers =
            answer.mid(answer.indexOf('(') + 1, answer.indexOf(')') - answer.indexOf('(') - 1).split(',');
        if (!answer.startsWith("227") || numbers.size() != 6) return {};
        auto data = std::make_unique<QTcpSocket>();
        data->connectToHost(QStringLiteral("127.0.0.1"),
                            static_cast<quint16>(numbers[4].toUInt() * 256 + numbers[5].toUInt()));
        return data->waitForConnected(kBoundMs) ? std::move(data) : nullptr;
    }
    // Logged in anonymously, in binary mode, with RETR of `name` begun on the returned data connection.
    std::unique_ptr<QTcpSocket> retrieve(unsigned short port, const QByteArray& name)
    {
        if (!connectTo(port) || !command("USER anonymous").startsWith("331") ||
            !command("PASS guest").startsWith("230") || !command("TYPE I").startsWith("200"))
            return {};
        std::unique_ptr<QTcpSocket> data = passive();
        if (!data) return {};
        const QByteArray begun = command("RETR " + name); // 125: the data connection is already open
        return begun.startsWith("125") || begun.startsWith("150") ? std::move(data) : nullptr;
    }

private:
    QTcpSocket m_control;
};

// Reads from `data` until it holds `bytes` bytes in all or nothing comes for `quietMs`.
QByteArray readUpTo(QTcpSocket& data, qsizetype bytes, int quietMs)
{
    QByteArray read;
    while (read.size() < bytes) {
        if (!data.bytesAvailable() && !data.waitForReadyRead(quietMs)) break;
        read += data.readAll();
    }
    return read;
}

bool waitUntil(const std::function<bool()>& condition)
{
    QElapsedTimer waited;
    waited.start();
    while (!condition()) {
        if (waited.elapsed() > kBoundMs) return false;
        QThread::msleep(10);
    }
    return true;
}

class PyFtpdServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        m_content.resize(20000);
        for (qsizetype i = 0; i < m_content.size(); ++i)
            m_content[i] = static_cast<char>(i * 7);
        QFile file(m_root.filePath(QStringLiteral("held.bin")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(m_content) == m_content.size());
    }
    ftp_test::PyFtpdOptions options() const
    {
        ftp_test::PyFtpdOptions options;
        options.root = m_root.path();
        options.anonymous = true;
        return options;
    }

    QTemporaryDir m_root;
    QByteArray m_content;
};

// A session that quits during its held transfer is closed by the server's periodic look at that transfer; the
// server's loop then slept until the next network event, and another held transfer stayed paused past
// release.
TEST_F(PyFtpdServerTest, AHeldTransferGoesOnOnceReleasedAfterAnotherSessionQuitDuringItsHold)
{
    VYK_REQUIRE_PYFTPD();
    ftp_test::PyFtpdOptions held = options();
    held.holdName = QStringLiteral("held.bin");
    held.holdAfterBytes = 2048;
    ftp_test::PyFtpdServer server(held);
    ASSERT_NE(server.port(), 0) << server.error().toStdString();

    BareClient quitting;
    std::unique_ptr<QTcpSocket> first = quitting.retrieve(server.port(), "held.bin");
    ASSERT_TRUE(first);
    EXPECT_EQ(readUpTo(*first, 2048, kBoundMs).size(), 2048);
    BareClient waiting;
    std::unique_ptr<QTcpSocket> second = waiting.retrieve(server.port(), "held.bin");
    ASSERT_TRUE(second);
    EXPECT_EQ(readUpTo(*second, 2048, kBoundMs).size(), 2048);
    EXPECT_EQ(readUpTo(*second, 1, 200).size(), 0) << "the hold let bytes past";

    ASSERT_TRUE(quitting.command("QUIT").startsWith("221"));
    first->close();
    ASSERT_TRUE(waitUntil([&] { return server.logTail().contains("completed=0"); }))
        << server.logTail().data();
    ASSERT_TRUE(server.release());
    ASSERT_TRUE(readUpTo(*second, m_content.size() - 2048, kBoundMs) == m_content.mid(2048))
        << server.logTail().data();
    EXPECT_TRUE(waiting.reply().startsWith("226"));
}

TEST_F(PyFtpdServerTest, EachServerKeepsALogOfItsOwn)
{
    VYK_REQUIRE_PYFTPD();
    ftp_test::PyFtpdServer first(options());
    ASSERT_NE(first.port(), 0) << first.error().toStdString();
    ftp_test::PyFtpdServer second(options());
    ASSERT_NE(second.port(), 0) << second.error().toStdString();
    const QByteArray listening = "127.0.0.1:" + QByteArray::number(first.port());
    ASSERT_TRUE(waitUntil([&] { return first.logTail().contains(listening); })) << first.logTail().data();
    EXPECT_FALSE(second.logTail().contains(listening));
    EXPECT_NE(first.logPath(), second.logPath());
}

} // namespace
