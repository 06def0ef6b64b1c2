/*
 * Starts a child with posix_spawn, with its standard input, output and errors on three pipes; the
 * parent keeps the writing end of input and the reading ends of the other two. readPipes polls
 * both reading ends and appends what arrives. readLine and finish drive it: readLine cuts lines
 * out of the collected output, and finish reaps the child while draining the pipes. The destructor
 * kills, closes and reaps, in that order.
 */
#include "testing/spawned_process.h"

#include "platform/kernel/c_string_array.h"

#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace {

void closeFd(int& fd)
{
    if (fd >= 0) ::close(fd);
    fd = -1;
}

} // namespace

SpawnedProcess::SpawnedProcess(const QString& program, const QStringList& arguments,
                               const QProcessEnvironment& environment)
{
    int input[2] = {-1, -1}, output[2] = {-1, -1}, errors[2] = {-1, -1};
    // O_CLOEXEC keeps every pipe end out of the child except the three that dup2 places on its
    // standard descriptors; if any pipe fails, all are closed and started() is false.
    if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0 ||
        ::pipe2(errors, O_CLOEXEC) != 0) {
        for (int* pipe : {input, output, errors}) {
            closeFd(pipe[0]);
            closeFd(pipe[1]);
        }
        return;
    }
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
    const platform::CStringArray argv(QStringList{program} + arguments);
    const platform::CStringArray envp(environment.toStringList());
    // posix_spawn does not search PATH, so program must be a path.
    if (::posix_spawn(&m_pid, argv.front(), &actions, nullptr, argv.data(), envp.data()) != 0) m_pid = -1;
    ::posix_spawn_file_actions_destroy(&actions);
    m_started = m_pid;
    ::close(input[0]);
    ::close(output[1]);
    ::close(errors[1]);
    // The parent has closed the child's ends, so a read sees end of file once the child and any
    // processes it started close theirs.
    m_input = input[1];
    m_outputPipe = output[0];
    m_errorPipe = errors[0];
}

SpawnedProcess::~SpawnedProcess()
{
    kill();
    closeInput();
    closeFd(m_outputPipe);
    closeFd(m_errorPipe);
    finish(10000);
}

bool SpawnedProcess::readPipes(int timeoutMs)
{
    pollfd pipes[2] = {{m_outputPipe, POLLIN, 0}, {m_errorPipe, POLLIN, 0}};
    if (m_outputPipe < 0 && m_errorPipe < 0) return false;
    // poll skips the -1 descriptor of a closed pipe; a time-out or a poll error still returns
    // true, since neither pipe has ended.
    if (::poll(pipes, 2, timeoutMs) <= 0) return true;
    char buffer[4096];
    const std::pair<int*, QByteArray*> targets[] = {{&m_outputPipe, &m_output}, {&m_errorPipe, &m_errors}};
    for (int i = 0; i < 2; ++i) {
        if (!(pipes[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const ssize_t n = ::read(*targets[i].first, buffer, sizeof buffer);
        if (n > 0)
            targets[i].second->append(buffer, qsizetype(n));
        else if (n == 0 || errno != EINTR)
            closeFd(*targets[i].first);
    }
    return true;
}

std::string SpawnedProcess::readLine(int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const qsizetype newline = m_output.indexOf('\n', m_outputRead);
        if (newline >= 0) {
            // A line keeps any '\r'. Text after the last newline is never returned as a line: with
            // output "ab\ncd" the calls give "ab", then empty once the pipe ends, and "cd" stays
            // in output().
            const std::string line = m_output.mid(m_outputRead, newline - m_outputRead).toStdString();
            m_outputRead = newline + 1;
            return line;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0 || m_outputPipe < 0) return {};
        readPipes(int(left.count()));
    }
}

void SpawnedProcess::closeInput()
{
    closeFd(m_input);
}

void SpawnedProcess::kill(int signal)
{
    // Only a child that has not yet been reaped is signalled, so a reused pid is never hit.
    if (m_pid > 0) ::kill(m_pid, signal);
}

int SpawnedProcess::finish(int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (m_pid > 0) {
        int status = 0;
        const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid) {
            m_pid = -1;
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            break;
        }
        // On a time-out the child is left running and m_status is unchanged; a later finish, such
        // as the destructor's, can still reap it.
        if ((done < 0 && errno != EINTR) || std::chrono::steady_clock::now() >= end) return -1;
        readPipes(5); // a child writing more than a pipe holds would never end otherwise
    }
    // What the child wrote before it ended (a child of its own may hold the pipes open: bounded).
    const auto drained = std::chrono::steady_clock::now() + std::chrono::milliseconds(2000);
    while ((m_outputPipe >= 0 || m_errorPipe >= 0) && std::chrono::steady_clock::now() < drained)
        readPipes(50);
    return m_status;
}
