/*
 * Runs vsftpd in inetd mode behind a listener of its own. The constructor picks the user to run
 * as, writes a configuration into a temporary folder, binds a loopback port the system chooses and
 * starts a thread that accepts connections. Each accepted socket becomes the standard input and
 * output of a new vsftpd process, started through setpriv under root, whose standard error appends
 * to a log beside the configuration. The accept thread and the destructor share the list of child
 * process ids under a mutex. The destructor wakes the thread through a pipe, joins it, then kills
 * and collects any child still running.
 */
#include "testing/vsftpd_server.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// This is passed to posix_spawn, so each child inherits this process's environment.
extern char** environ;

namespace ftp_test {

namespace {
const char* const kVsftpd = "/usr/sbin/vsftpd";
const char* const kSetpriv = "/usr/bin/setpriv";

bool runsAsRoot()
{
    return ::geteuid() == 0;
}
} // namespace

bool vsftpdAvailable()
{
    // Under root, setpriv is also needed to run the server as nobody.
    return ::access(kVsftpd, X_OK) == 0 && (!runsAsRoot() || ::access(kSetpriv, X_OK) == 0);
}

// m_uid and m_gid start as this process's effective ids and become nobody's under root. The chown
// calls and the setpriv arguments use them. Any failed step leaves m_port at 0, and the accept
// thread starts only when every step succeeded.
VsftpdServer::VsftpdServer(const VsftpdOptions& options) : m_uid(::geteuid()), m_gid(::getegid())
{
    if (runsAsRoot()) {
        const passwd* nobody = ::getpwnam("nobody");
        if (!nobody) {
            m_error = QStringLiteral("no user nobody");
            return;
        }
        m_uid = nobody->pw_uid;
        m_gid = nobody->pw_gid;
    }
    if (!m_config.isValid() || !writeConfig(options) || !adopt(options.root) || !listen()) return;
    m_acceptor = std::thread([this] { acceptLoop(); });
}

VsftpdServer::~VsftpdServer()
{
    // The acceptor is joinable only when construction got that far. One byte on the wake pipe
    // makes poll report fds[1], which ends the loop.
    if (m_acceptor.joinable()) {
        const char stop = 0;
        [[maybe_unused]] const ssize_t written = ::write(m_wake[1], &stop, 1);
        m_acceptor.join();
    }
    // This runs after the join, so no spawn can add a child while the children are being killed.
    reap(true);
    // Descriptors that were never opened are still -1 and are skipped.
    for (const int fd : {m_listener, m_wake[0], m_wake[1]})
        if (fd >= 0) ::close(fd);
}

bool VsftpdServer::adopt(const QString& path) const
{
    // Without root the server runs as this user, who already owns these paths.
    if (!runsAsRoot()) return true;
    return ::chown(QFile::encodeName(path).constData(), m_uid, m_gid) == 0;
}

bool VsftpdServer::writeConfig(const VsftpdOptions& options)
{
    const QString empty = m_config.filePath(QStringLiteral("empty")),
                  path = m_config.filePath(QStringLiteral("vsftpd.conf"));
    QString text = QStringLiteral("listen=NO\nlisten_ipv6=NO\nrun_as_launching_user=YES\n"
                                  "anonymous_enable=YES\nno_anon_password=YES\nlocal_enable=NO\n"
                                  "write_enable=YES\nanon_upload_enable=YES\nanon_mkdir_write_enable=YES\n"
                                  "anon_other_write_enable=YES\nanon_world_readable_only=NO\nanon_umask=022\n"
                                  "seccomp_sandbox=NO\nisolate=NO\nisolate_network=NO\n"
                                  "connect_from_port_20=NO\n");
    // secure_chroot_dir names the "empty" folder that is made below.
    text += QStringLiteral("anon_root=%1\nsecure_chroot_dir=%2\n").arg(options.root, empty);
    if (!options.pasvAddress.isEmpty()) text += QStringLiteral("pasv_address=%1\n").arg(options.pasvAddress);
    if (options.maxRate > 0) text += QStringLiteral("anon_max_rate=%1\n").arg(options.maxRate);
    QFile file(path);
    if (!QDir().mkpath(empty) || !file.open(QIODevice::WriteOnly) ||
        file.write(text.toUtf8()) != text.size()) {
        m_error = QStringLiteral("cannot write ") + path;
        return false;
    }
    file.close();
    // vsftpd reads only a configuration of the user it runs as ("500 OOPS" otherwise).
    if (!adopt(m_config.path()) || !adopt(empty) || !adopt(path)) {
        m_error = QStringLiteral("cannot hand the configuration over");
        return false;
    }
    m_log = m_config.filePath(QStringLiteral("vsftpd.log"));
    if (runsAsRoot()) {
        // setpriv sets the real and effective ids to the server's user and drops supplementary
        // groups, then runs vsftpd. It comes first, so it is the program posix_spawn starts.
        m_command = {kSetpriv, "--reuid=" + std::to_string(m_uid), "--regid=" + std::to_string(m_gid),
                     "--clear-groups"};
    }
    m_command.push_back(kVsftpd);
    m_command.push_back(QFile::encodeName(path).toStdString());
    return true;
}

bool VsftpdServer::listen()
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // sin_port is left at 0 by the zero initialisation, so bind takes any free port, and
    // getsockname reads back which one.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 16) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe2(m_wake, O_CLOEXEC) != 0) {
        m_error = QStringLiteral("cannot listen: ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    m_port = ntohs(address.sin_port);
    return true;
}

void VsftpdServer::acceptLoop()
{
    for (;;) {
        pollfd fds[2] = {{m_listener, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        // An interrupted poll is simply retried; any other error ends the loop.
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
        // Any event on the wake pipe ends the loop, even when a connection is also waiting.
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) continue;
        const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        spawn(connection);
        ::close(connection);
        // Finished children are collected after each connection. Those still running stay listed
        // until a later pass or the destructor.
        reap(false);
    }
}

void VsftpdServer::spawn(int connection)
{
    std::vector<char*> argv;
    for (std::string& part : m_command)
        argv.push_back(part.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The socket becomes both standard input and output of the child; the parent's copy is closed
    // after the spawn.
    posix_spawn_file_actions_adddup2(&actions, connection, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, connection, STDOUT_FILENO);
    const QByteArray log = QFile::encodeName(m_log);
    // The child opens the log itself in append mode, so all sessions write into one file.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.constData(), O_WRONLY | O_CREAT | O_APPEND,
                                     0600);
    // Nothing else of this process (the client's sockets among them) reaches the server.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    pid_t pid = 0;
    // posix_spawn does not search PATH; argv[0] is an absolute path, either setpriv or vsftpd.
    const int failed = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed) return; // the client sees its connection closed
    const std::lock_guard lock(m_mutex);
    m_children.push_back(pid);
}

void VsftpdServer::reap(bool force)
{
    const std::lock_guard lock(m_mutex);
    // When waitpid with WNOHANG returns the pid, the child has ended and is collected. Otherwise
    // it stays listed, unless force is set: then it is sent SIGKILL and waited for, so no zombie
    // remains.
    std::erase_if(m_children, [force](pid_t pid) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) return true;
        if (!force) return false;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return true;
    });
}

} // namespace ftp_test
