// A second real FTP server for tests: vsftpd (Debian's package) in inetd mode. The object accepts on
// 127.0.0.1 at a port of the system's choice and starts one vsftpd per connection with the accepted socket as
// its standard input and output; its configuration lives in a temporary folder of the user it runs as (nobody
// when the tests run as root, by setpriv). Anonymous logon only ("USER anonymous" is answered 230 without a
// password), with uploads, deletes and renames in `root`; without a chroot it shows real paths, so tests name
// files relative to `root`. Children still running are ended by their process ids when the object goes.
//
// Use VYK_REQUIRE_VSFTPD() at the top of a test: without the server the test is skipped, unless CI is "true",
// where it fails.
#pragma once

#include "testing/pyftpd_server.h" // ciRun

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace ftp_test {

struct VsftpdOptions {
    QString root;        // the anonymous user's folder, handed to the server's user
    QString pasvAddress; // the address PASV replies name, else the control connection's
    int maxRate = 0;     // bytes per second of each transfer; 0: no limit
};

// Whether vsftpd (and, for root, setpriv) can be run.
bool vsftpdAvailable();

class VsftpdServer {
public:
    explicit VsftpdServer(const VsftpdOptions& options);
    ~VsftpdServer();
    VsftpdServer(const VsftpdServer&) = delete;
    VsftpdServer& operator=(const VsftpdServer&) = delete;

    // 0 when the server did not start (the reason in error()).
    unsigned short port() const { return m_port; }
    const QString& error() const { return m_error; }
    // Gives a file or folder the test made to the user the server runs as, so that it may replace it.
    bool adopt(const QString& path) const;

private:
    bool writeConfig(const VsftpdOptions& options);
    bool listen();
    void acceptLoop();
    void spawn(int connection);
    void reap(bool force);

    QTemporaryDir m_config;
    uid_t m_uid;
    gid_t m_gid;
    std::vector<std::string> m_command;
    QString m_log;
    int m_listener = -1;
    int m_wake[2] = {-1, -1};
    std::thread m_acceptor;
    std::mutex m_mutex; // guards m_children
    std::vector<pid_t> m_children;
    unsigned short m_port = 0;
    QString m_error;
};

} // namespace ftp_test

#define VYK_REQUIRE_VSFTPD()                                                                                 \
    do {                                                                                                     \
        if (!ftp_test::vsftpdAvailable()) {                                                                  \
            if (ftp_test::ciRun()) FAIL() << "vsftpd is missing (/usr/sbin/vsftpd)";                         \
            GTEST_SKIP() << "vsftpd is missing (/usr/sbin/vsftpd)";                                          \
        }                                                                                                    \
    } while (0)
