/*
 * Builds a one-time shell script in the user's private state folder and arranges for it to run at
 * the next login. The script file is created lazily by the first addRemoval or addCommand, and
 * each line is written straight to its open descriptor. finish appends a trailer that clears the
 * terminal, prints the closing message, and deletes the autostart entry and the script itself. It
 * then writes a desktop autostart entry that runs the script with /bin/sh. After finish every
 * addLine is refused, and finish without any earlier line fails, writing no entry.
 */
#include "setup/uninstaller/next_start_script.h"

#include "setup/uninstaller/uninstall_strings.h"

#include "platform/base/private_folder.h"
#include "platform/base/win_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace setup {

namespace {

// An argument of a desktop entry's Exec key: in double quotes with '"', '`', '$' and '\' escaped, '%' as
// "%%"; then escaped as a string value of the entry.
QString execArgument(const QString& argument)
{
    // Example: a"b%c becomes "a\"b%%c" after the first pass. The second pass doubles the backslash
    // for the desktop entry's string value, giving "a\\"b%%c".
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') quoted += u'\\';
        quoted += c == u'%' ? QStringLiteral("%%") : QString(c);
    }
    quoted += u'"';
    QString value;
    for (const QChar c : quoted) {
        if (c == u'\\')
            value += QStringLiteral("\\\\");
        else if (c == u'\n')
            value += QStringLiteral("\\n");
        else if (c == u'\t')
            value += QStringLiteral("\\t");
        else if (c == u'\r')
            value += QStringLiteral("\\r");
        else
            value += c;
    }
    return value;
}

// Writes until every byte is out, since write may take only part of the buffer. An interrupted
// call is retried, while an error or a zero-byte write gives false.
bool writeAll(int descriptor, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(descriptor, bytes.constData() + done, size_t(bytes.size() - done));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        done += written;
    }
    return true;
}

} // namespace

NextStartScript::NextStartScript(QString stateFolder, QString autostartFolder, QString version)
    : m_stateFolder(std::move(stateFolder)), m_autostartFolder(std::move(autostartFolder)),
      m_version(std::move(version))
{
}

NextStartScript::~NextStartScript()
{
    if (m_descriptor >= 0) ::close(m_descriptor);
}

QString NextStartScript::defaultStateFolder()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // An unset or relative XDG_STATE_HOME falls back to ~/.local/state.
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/vyk-velm");
}

QString NextStartScript::defaultAutostartFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart");
}

QString NextStartScript::scriptPath() const
{
    return m_stateFolder + u'/' + uninstallString(IDS_UNINSTALL_TITLE) + u' ' + m_version +
           QStringLiteral(".sh");
}

QString NextStartScript::autostartEntryPath() const
{
    // Uses m_entriesWritten before finish increments it, so the path the trailer deletes is the
    // one writeAutostartEntry writes.
    return m_autostartFolder + u'/' + uninstallString(IDS_UNINSTALL_TITLE) + u' ' + m_version +
           QStringLiteral(" File %1.desktop").arg(m_entriesWritten);
}

QString NextStartScript::shellQuoted(const QString& word)
{
    QString quoted = word;
    // Inside single quotes nothing is special except the quote itself. It is closed, escaped and
    // reopened, so it's becomes 'it'\''s'.
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

bool NextStartScript::addRemoval(const QString& path)
{
    return addLine(QStringLiteral("rm -f -- ") + shellQuoted(path));
}

bool NextStartScript::addCommand(const QString& program, const QStringList& arguments)
{
    QStringList words{shellQuoted(program)};
    for (const QString& argument : arguments)
        words.append(shellQuoted(argument));
    return addLine(words.join(u' '));
}

bool NextStartScript::create()
{
    if (platform::makePrivateFolders(QFile::encodeName(m_stateFolder).toStdString()) != ERROR_SUCCESS)
        return false;
    const QByteArray folder = QFile::encodeName(m_stateFolder);
    struct stat info {};
    // lstat does not follow a symlink, so the folder must be a real directory owned by the
    // effective user before it is narrowed to 0700.
    if (::lstat(folder.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
        ::chmod(folder.constData(), 0700) != 0)
        return false;
    const QByteArray path = QFile::encodeName(scriptPath());
    if (::unlink(path.constData()) != 0 && errno != ENOENT) return false; // a script of an earlier run
    // O_EXCL makes open fail if anything, including a symlink, appeared at the path after the
    // unlink.
    m_descriptor = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0700);
    if (m_descriptor < 0) return false;
    // The mode given to open is reduced by the umask, so fchmod sets 0700 exactly. On failure the
    // descriptor is reset so a later addLine tries create again.
    if (::fchmod(m_descriptor, 0700) != 0 || !writeAll(m_descriptor, "#!/bin/sh\n")) {
        ::close(m_descriptor);
        m_descriptor = -1;
        return false;
    }
    return true;
}

bool NextStartScript::addLine(const QString& line)
{
    if (m_finished) return false;
    // The script is created only when the first line arrives, so a run with nothing to do leaves
    // no file.
    if (m_descriptor < 0 && !create()) return false;
    return writeAll(m_descriptor, (line + u'\n').toUtf8());
}

bool NextStartScript::finish()
{
    if (m_descriptor < 0) return false;
    const QString entry = autostartEntryPath();
    QString closing = uninstallString(IDS_CLOSE_WINDOW);
    // echo adds its own newline.
    if (closing.endsWith(u'\n')) closing.chop(1);
    // The entry and the script remove themselves as the script's last steps, so it runs at one
    // login only.
    const bool trailer = addLine(QStringLiteral("clear 2>/dev/null")) &&
                         addLine(QStringLiteral("echo ") + shellQuoted(closing)) &&
                         addLine(QStringLiteral("rm -f -- ") + shellQuoted(entry)) &&
                         addLine(QStringLiteral("rm -f -- ") + shellQuoted(scriptPath()));
    // The descriptor is closed and m_finished set even when the trailer failed, so no later line
    // can be appended to a half-finished script.
    const bool closed = ::close(m_descriptor) == 0;
    m_descriptor = -1;
    m_finished = true;
    if (!trailer || !closed) return false;
    ++m_entriesWritten;
    return writeAutostartEntry(entry);
}

bool NextStartScript::writeAutostartEntry(const QString& path) const
{
    // Others may not put an entry of their own among the user's, which the desktop runs at each login.
    if (platform::makePrivateFolders(QFile::encodeName(m_autostartFolder).toStdString()) != ERROR_SUCCESS)
        return false;
    const QString name = QFileInfo(path).completeBaseName();
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves no partial entry.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    // Name is the file's base name, and Exec runs the escaped script path through /bin/sh.
    // NoDisplay keeps the entry out of menus.
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=%1\n"
                                        "Exec=/bin/sh %2\n"
                                        "NoDisplay=true\n"
                                        "X-GNOME-Autostart-enabled=true\n")
                             .arg(name, execArgument(scriptPath()));
    file.write(text.toUtf8());
    return file.commit();
}

} // namespace setup
