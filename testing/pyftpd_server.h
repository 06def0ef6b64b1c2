// A real FTP server for tests: pyftpdlib (Debian's python3-pyftpdlib) run by /usr/bin/python3 from
// testing/pyftpd_server.py, listening on 127.0.0.1 at a port of the system's choice; ended by its process id
// when the object goes.
//
// Use VYK_REQUIRE_PYFTPD() at the top of a test: without the server the test is skipped, unless CI is "true",
// where it fails.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace ftp_test {

struct PyFtpdOptions {
    QString root;      // the home of every user
    QStringList users; // "name:password"
    bool anonymous = false;
    bool restInAscii = false;   // REST also in ASCII mode
    bool listWildcards = false; // LIST with * or ? in the last path part
    int throttleBytesPerSecond = 0;
    QString masquerade; // the address PASV replies name
};

// Whether /usr/bin/python3 has pyftpdlib.
bool pyftpdAvailable();
// Whether the tests run under CI (CI=true), where a missing server is a failure.
bool ciRun();

class PyFtpdServer {
public:
    explicit PyFtpdServer(const PyFtpdOptions& options);
    ~PyFtpdServer();
    PyFtpdServer(const PyFtpdServer&) = delete;
    PyFtpdServer& operator=(const PyFtpdServer&) = delete;

    // 0 when the server did not start (the reason in error()).
    unsigned short port() const { return m_port; }
    const QString& error() const { return m_error; }
    // The end of the server's log so far (at most `bytes`): what to show when a test against it fails.
    QByteArray logTail(qint64 bytes = 8192) const;

private:
    QProcess m_process;
    QString m_logPath;
    unsigned short m_port = 0;
    QString m_error;
};

} // namespace ftp_test

#define VYK_REQUIRE_PYFTPD()                                                                                 \
    do {                                                                                                     \
        if (!ftp_test::pyftpdAvailable()) {                                                                  \
            if (ftp_test::ciRun()) FAIL() << "pyftpdlib is missing for /usr/bin/python3";                    \
            GTEST_SKIP() << "pyftpdlib is missing for /usr/bin/python3";                                     \
        }                                                                                                    \
    } while (0)
