// Support for the tests against real servers on 127.0.0.1: pyftpdlib or vsftpd started over the test's own
// folder, the logon each takes, and remote files the server may replace. A suite that runs against both
// derives from FtpRealServers and is instantiated with VYK_RUN_ON_REAL_SERVERS.
#pragma once

#include "ftp/object/tests/ftp_transfer_fixture.h"

#include "testing/pyftpd_server.h"
#include "testing/vsftpd_server.h"

#include <QTemporaryDir>

#include <memory>

namespace ftp_test {

enum class RealServerKind { Pyftpd, Vsftpd };

// What a test asks of the server. vsftpd always takes REST in ASCII mode and globs LIST patterns.
// Throttled, pyftpdlib reads a second's bytes at once and then rests up to 2 s; vsftpd paces every block.
struct RealServerOptions {
    bool restInAscii = false;
    bool listWildcards = false;
    int throttleBytesPerSecond = 0;
    QString pasvAddress; // the address PASV replies name
    // pyftpdlib only: a STOR of this file takes in nothing from holdAfterBytes on until release(), its
    // receive buffer small (PyFtpdOptions::holdUploads).
    QString holdUploadName;
    qint64 holdAfterBytes = 0;
};

// One server of either kind.
class RealServer {
public:
    RealServer(RealServerKind kind, const QString& root, const RealServerOptions& options)
    {
        if (kind == RealServerKind::Vsftpd) {
            m_vsftpd = std::make_unique<VsftpdServer>(
                VsftpdOptions{root, options.pasvAddress, options.throttleBytesPerSecond});
            return;
        }
        PyFtpdOptions py;
        py.root = root;
        py.users = {QStringLiteral("anna:pw")};
        py.restInAscii = options.restInAscii;
        py.listWildcards = options.listWildcards;
        py.throttleBytesPerSecond = options.throttleBytesPerSecond;
        py.masquerade = options.pasvAddress;
        py.holdName = options.holdUploadName;
        py.holdAfterBytes = options.holdAfterBytes;
        py.holdUploads = !options.holdUploadName.isEmpty();
        m_pyftpd = std::make_unique<PyFtpdServer>(py);
    }
    bool release() const { return m_pyftpd && m_pyftpd->release(); }
    unsigned short port() const { return m_vsftpd ? m_vsftpd->port() : m_pyftpd->port(); }
    QString error() const { return m_vsftpd ? m_vsftpd->error() : m_pyftpd->error(); }
    bool adopt(const QString& path) const { return !m_vsftpd || m_vsftpd->adopt(path); }

private:
    std::unique_ptr<PyFtpdServer> m_pyftpd;
    std::unique_ptr<VsftpdServer> m_vsftpd;
};

class FtpRealTest : public FtpTransferTest {
protected:
    void SetUp() override
    {
        FtpTransferTest::SetUp();
        ASSERT_TRUE(m_root.isValid() && m_local.isValid());
    }
    std::unique_ptr<RealServer> start(const RealServerOptions& options = {})
    {
        auto server = std::make_unique<RealServer>(m_kind, m_root.path(), options);
        EXPECT_NE(server->port(), 0) << server->error().toStdString();
        m_server = server.get();
        return server;
    }
    // The logon: pyftpdlib's user anna, vsftpd's anonymous user (logged on by USER alone).
    QString user() const { return vsftpd() ? QStringLiteral("anonymous") : QStringLiteral("anna"); }
    QString password() const { return vsftpd() ? QString() : QStringLiteral("pw"); }
    // The Host value that carries the logon.
    QString siteHost() const
    {
        return vsftpd() ? QStringLiteral("anonymous@127.0.0.1") : "anna:pw@127.0.0.1";
    }
    // Connect with the server's logon through IFTP, passive or active.
    HRESULT logonAs(unsigned short port, bool blocking, bool passive)
    {
        EXPECT_EQ(ftp->put_DisablePasv(passive ? VARIANT_FALSE : VARIANT_TRUE), S_OK);
        return run(blocking, [&] { return connectTo(port, blocking, user(), password()); });
    }
    // The site's values as a client of the high-level layer sets them, then FtpConnect.
    HRESULT connectHigh(unsigned short port)
    {
        EXPECT_EQ(ftp->put_Host(siteHost()), S_OK);
        EXPECT_EQ(ftp->put_Port(SHORT(port)), S_OK);
        EXPECT_EQ(ftp->put_DisablePasv(VARIANT_FALSE), S_OK);
        return ftp->FtpConnect();
    }
    // pyftpdlib refuses REST in ASCII mode unless asked (the logon's probe then finds no resume); vsftpd
    // never.
    bool canRefuseRest() const { return !vsftpd(); }
    bool vsftpd() const { return m_kind == RealServerKind::Vsftpd; }

    QString remote(const QString& name) const { return m_root.filePath(name); }
    QString local(const QString& name) const { return m_local.filePath(name); }
    // A remote file written by the test, the last server started may replace or delete it.
    bool writeRemote(const QString& name, const QByteArray& bytes) const
    {
        return writeFile(remote(name), bytes) && (!m_server || m_server->adopt(remote(name)));
    }

    RealServerKind m_kind = RealServerKind::Pyftpd;
    QTemporaryDir m_root, m_local;

private:
    const RealServer* m_server = nullptr;
};

// A suite run against each real server; a server that is missing skips (or under CI fails) its runs.
class FtpRealServers : public FtpRealTest, public ::testing::WithParamInterface<RealServerKind> {
protected:
    void SetUp() override
    {
        m_kind = GetParam();
        if (vsftpd()) {
            VYK_REQUIRE_VSFTPD();
        } else {
            VYK_REQUIRE_PYFTPD();
        }
        FtpRealTest::SetUp();
    }
};

inline std::string realServerName(const ::testing::TestParamInfo<RealServerKind>& info)
{
    return info.param == RealServerKind::Vsftpd ? "vsftpd" : "pyftpdlib";
}

} // namespace ftp_test

#define VYK_RUN_ON_REAL_SERVERS(Suite)                                                                       \
    INSTANTIATE_TEST_SUITE_P(                                                                                \
        Servers, Suite,                                                                                      \
        ::testing::Values(ftp_test::RealServerKind::Pyftpd, ftp_test::RealServerKind::Vsftpd),               \
        ftp_test::realServerName)
