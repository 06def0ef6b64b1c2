// Support for the transfer tests: an operation run in either mode to its end, the Progress ranges, whether a
// file is held open by this process, and files of a given size.
#pragma once

#include "ftp/object/tests/ftp_object_fixture.h"
#include "testing/ftp_script_server.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <sys/socket.h>
#include <unistd.h>

namespace ftp_test {

constexpr bool kModes[] = {true, false}; // blocking, asynchronous

// A scripted server's logon: greeting, USER taken without a password, the first option refused.
inline std::vector<Act> logonActs()
{
    return script({{Act::reply("220 ready")}, Act::answer("230 in"), Act::answer("502 no")});
}

inline const char* modeName(bool blocking)
{
    return blocking ? "blocking" : "asynchronous";
}

// Bytes that differ from position to position (and from call to call).
inline QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Whether a descriptor of this process names path.
inline bool heldOpen(const QString& path)
{
    const QString wanted = QFileInfo(path).canonicalFilePath();
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::Files | QDir::System)) {
        const QString target = QFile::symLinkTarget(fds.filePath(fd));
        if (!target.isEmpty() && target == wanted) return true;
    }
    return false;
}

// The receive-buffer size a new TCP socket gets (the control socket's RecvSize).
inline int defaultReceiveSize()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int size = 0;
    socklen_t length = sizeof size;
    ::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, &length);
    ::close(fd);
    return size;
}

class FtpTransferTest : public FtpObjectTest {
protected:
    HRESULT logon(unsigned short port, bool blocking)
    {
        return run(blocking, [&] { return connectTo(port, blocking); });
    }

    // Whether the Progress events since the last clear cover [from, to) in order without a gap ("" when so,
    // else what is wrong); no event at all is right only when from == to.
    QString progressGap(long from, long to) const
    {
        long at = from;
        for (const QString& e : sink->only(QStringLiteral("Progress "))) {
            const QStringList parts = e.split(' ');
            const long start = parts.value(parts.size() - 2).toLong(), end = parts.last().toLong();
            if (start != at || end < start) return QStringLiteral("after %1: %2").arg(at).arg(e);
            at = end;
        }
        return at == to ? QString() : QStringLiteral("ends at %1, not %2").arg(at).arg(to);
    }

    QString dirItem(LONG index) const
    {
        QString item;
        ftp->get_DirItem(index, &item);
        return item;
    }
    LONG dirItems() const
    {
        LONG count = -1;
        ftp->get_DirItems(&count);
        return count;
    }
};

} // namespace ftp_test
