#pragma once
// A program that a test starts beside itself, by posix_spawn, its input, output and errors on pipes.
//
// Tests start their helper programs with it, not with QProcess: Qt starts a child in this process's memory (a
// vfork-like clone) and the child runs the sanitizers' hooks there until it execs, which ThreadSanitizer does
// not survive (it stops at a failed check in the child) and which spoils its record of this process's locks.
#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <csignal>
#include <string>
#include <sys/types.h>

class SpawnedProcess {
public:
    // Starts the program; `environment` is the child's (this process's when left out).
    SpawnedProcess(const QString& program, const QStringList& arguments,
                   const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
    ~SpawnedProcess(); // kills the child if it still runs and waits for it
    SpawnedProcess(const SpawnedProcess&) = delete;
    SpawnedProcess& operator=(const SpawnedProcess&) = delete;

    bool started() const { return m_started > 0; }
    pid_t pid() const { return m_started; }
    // The next line of its output, without its end; empty after the time-out or at the end of the output.
    std::string readLine(int timeoutMs);
    // Its output and its errors read so far; finish() reads them to their end.
    QByteArray output() const { return m_output; }
    QByteArray errors() const { return m_errors; }
    void closeInput();
    void kill(int signal = SIGKILL);
    // The exit code once the child has ended within the time, else -1 (also when a signal ended it).
    int finish(int timeoutMs);

private:
    // Reads what the pipes hold, waiting up to timeoutMs for something; false when both have ended.
    bool readPipes(int timeoutMs);

    pid_t m_pid = -1;
    pid_t m_started = -1;
    int m_input = -1;
    int m_outputPipe = -1;
    int m_errorPipe = -1;
    int m_status = -1;
    QByteArray m_output;
    qsizetype m_outputRead = 0; // of m_output, what readLine gave
    QByteArray m_errors;
};
