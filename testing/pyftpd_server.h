// A real FTP server for tests: pyftpdlib (Debian's python3-pyftpdlib) run by /usr/bin/python3 from
// testing/pyftpd_server.py, listening on 127.0.0.1 at a port of the system's choice; ended by its process id
// when the object goes.
//
// Use VYK_REQUIRE_PYFTPD() at the top of a test: without the server the test is skipped, unless CI is "true",
// where it fails.
#pragma once

#include <QList>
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
    bool listWildcards = false; // LIST with * or ? in the last path part; without it such a LIST is a 550
    int throttleBytesPerSecond = 0;
    QString masquerade;         // the address PASV replies name
    int dosListingYears = 0;    // 2 or 4: LIST lines in the DOS form with that many digits of the year
    bool dosListing24h = false; // their times on a 24-hour clock (else with AM or PM)
    // A RETR of this file sends its bytes up to failAfterBytes only (and ends as if whole); one that starts
    // there or later is answered 550.
    QString failAfterName;
    qint64 failAfterBytes = 0;
    int fullAfterFiles = -1; // a STOR after that many stored files is answered 452 (no room); -1: never
    // A RETR of this file is taken up only after slowStartMs (the server serves others meanwhile).
    QString slowStartName;
    int slowStartMs = 0;
    // While the server holds (from its start, and again after hold()), a RETR of this file sends no byte from
    // holdAfterBytes on: the transfer waits until release(). With holdUploads a STOR of it also takes in no
    // byte from there on, and its data connection's receive buffer is small (256 KiB at most), so what the
    // client sees acknowledged is what the server holds, within that.
    QString holdName;
    qint64 holdAfterBytes = 0;
    bool holdUploads = false;
    // More files held with holdName, each from its own byte on, and let go with it.
    struct Held {
        QString name;
        qint64 afterBytes = 0;
    };
    QList<Held> alsoHeld;
    // A RETR of this file sends no byte from stallAfterBytes on and keeps its data connection open, silent
    // and without a reply, until the client ends it.
    QString stallName;
    qint64 stallAfterBytes = 0;
    // Every DELE is answered only after this many milliseconds (the server serves others meanwhile); 0: at
    // once.
    int deleteDelayMs = 0;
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
    // The end of the server's log so far (at most `bytes`): what to show when a test against it fails. Each
    // server has a log of its own, deleted with the object unless the running test has failed (its path is
    // then printed).
    QByteArray logTail(qint64 bytes = 8192) const;
    const QString& logPath() const { return m_logPath; }
    // The times (seconds of a monotonic clock) of the RETR commands the server took so far, one per RETR, of
    // every file or of the file of that name.
    QList<double> retrTimes(const QString& name = {}) const;
    // The hold of options.holdName taken up again, and let go.
    bool hold();
    bool release();

private:
    QProcess m_process;
    QString m_logPath;
    QString m_holdFlag; // the server holds while this file exists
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
