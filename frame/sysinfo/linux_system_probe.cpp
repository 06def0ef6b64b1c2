/*
 * Reads the running Linux system for the report. It uses text files under /etc, /proc and /sys,
 * kernel calls for memory size and port access, and Qt for the screen, library versions and
 * platform name. The static parsers take the file text as a parameter so tests can feed them fixed
 * input, while the instance methods only supply the real paths. Missing or unreadable sources give
 * empty strings, empty lists, an invalid size or zero rather than errors.
 */
#include "frame/sysinfo/system_probe.h"

#include "platform/locale/locale_info.h"
#include "platform/locale/system_time.h"
#include "platform/media/alsa_backend.h"
#include "platform/shell/mount_probe.h"
#include "shared/errors/version_info.h"
#include "shared/time/date_time_format.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QSysInfo>

#include <gnu/libc-version.h>
#include <sys/sysinfo.h>
#include <unistd.h>

namespace {

QString readText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    // At most 1 MiB (1 << 20 bytes) is read, which is plenty for these small system files; a file
    // that will not open gives an empty string.
    return QString::fromUtf8(file.read(1 << 20));
}

QString unquoted(QString value)
{
    value = value.trimmed();
    // Only a matching pair is stripped: "Example OS 1" in double quotes loses both quotes, while a
    // value opening with ' and closing with " is left as it is. trimmed() also removes a stray
    // carriage return left by the split on line feeds.
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return value;
}

} // namespace

QString LinuxSystemProbe::OsReleaseName(const QString& osReleaseText)
{
    QString name;
    for (const QString& line : osReleaseText.split(u'\n')) {
        // PRETTY_NAME returns at once wherever it stands. The first NAME= is kept only as a
        // fallback, and text with neither gives an empty name. The offsets 12 and 5 are the
        // lengths of the two prefixes.
        if (line.startsWith(QLatin1String("PRETTY_NAME="))) return unquoted(line.mid(12));
        if (line.startsWith(QLatin1String("NAME=")) && name.isEmpty()) name = unquoted(line.mid(5));
    }
    return name;
}

QString LinuxSystemProbe::CpuModelName(const QString& cpuinfoText)
{
    for (const QString& line : cpuinfoText.split(u'\n')) {
        // Lines without a colon are skipped. The key is the trimmed text before the first colon,
        // so "model name\t: X" matches and yields "X".
        const qsizetype colon = line.indexOf(u':');
        if (colon < 0) continue;
        const QString key = line.left(colon).trimmed();
        if (key == QLatin1String("model name") || key == QLatin1String("Model") ||
            key == QLatin1String("cpu model"))
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

QStringList LinuxSystemProbe::SerialPortsIn(const QString& ttyClassFolder)
{
    QStringList ports;
    const QDir folder(ttyClassFolder);
    for (const QString& name : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
        const QString entry = folder.filePath(name);
        // Entries without device/driver are skipped, so only ttys with a driver behind them count.
        if (!QFileInfo::exists(entry + QStringLiteral("/device/driver"))) continue;
        const QString type = readText(entry + QStringLiteral("/type")).trimmed();
        // A type file that is missing or unreadable reads as empty, not "0", so such a port is
        // still listed.
        if (type == QLatin1String("0")) continue;
        ports << QStringLiteral("/dev/") + name;
    }
    return ports;
}

QString LinuxSystemProbe::DateTimeText() const
{
    return FormatSystemTime(platform::localTime(), VYK_LONG_DATE_TIME);
}

QString LinuxSystemProbe::ModuleVersion() const
{
    CVersionInfo version(ProgramFileName());
    return version.FormatFileVersion(QStringLiteral("%d.%d.%d.%d"));
}

QString LinuxSystemProbe::OperatingSystem() const
{
    QString name = OsReleaseName(readText(QStringLiteral("/etc/os-release")));
    // Falls back to Qt's product name when os-release is missing or has no name, then appends
    // kernel type, kernel version and CPU architecture.
    if (name.isEmpty()) name = QSysInfo::prettyProductName();
    return QStringLiteral("%1, %2 %3 %4")
        .arg(name, QSysInfo::kernelType(), QSysInfo::kernelVersion(), QSysInfo::currentCpuArchitecture());
}

QString LinuxSystemProbe::Processor() const
{
    return CpuModelName(readText(QStringLiteral("/proc/cpuinfo")));
}

std::uint64_t LinuxSystemProbe::TotalMemoryBytes() const
{
    struct sysinfo info {};
    if (::sysinfo(&info) != 0) return 0;
    // The total is in units of mem_unit, and a zero unit is taken as 1. The multiplication is done
    // in 64 bits: 2097152 units of 4096 bytes give 8589934592.
    return std::uint64_t(info.totalram) * std::uint64_t(info.mem_unit ? info.mem_unit : 1);
}

QStringList LinuxSystemProbe::LocalDrives() const
{
    QStringList drives;
    for (const platform::shell::MountEntry& mount : platform::shell::MountProbe().localMounts())
        drives << mount.mountPoint;
    return drives;
}

QStringList LinuxSystemProbe::SerialPorts() const
{
    return SerialPortsIn(QStringLiteral("/sys/class/tty"));
}

bool LinuxSystemProbe::IsPortWritable(const QString& port) const
{
    // access() checks the permission without opening the device; it returns true only for a result
    // of 0.
    return ::access(QFile::encodeName(port).constData(), W_OK) == 0;
}

QSize LinuxSystemProbe::ScreenSize() const
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen the result is QSize(), which is invalid at -1 × -1.
    return screen ? screen->size() : QSize();
}

int LinuxSystemProbe::BitsPerPixel() const
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->depth() : 0;
}

QString LinuxSystemProbe::QtVersion() const
{
    return QString::fromLatin1(qVersion());
}

QString LinuxSystemProbe::CLibraryVersion() const
{
    return QStringLiteral("glibc %1").arg(QString::fromLatin1(gnu_get_libc_version()));
}

QString LinuxSystemProbe::AlsaVersion() const
{
    return QString::fromStdString(platform::alsaLibraryVersion());
}

QString LinuxSystemProbe::DesktopSession() const
{
    QString desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
    if (desktop.isEmpty()) desktop = qEnvironmentVariable("DESKTOP_SESSION");
    const QString platform = QGuiApplication::platformName();
    // XDG_CURRENT_DESKTOP wins over DESKTOP_SESSION. "GNOME" on the "xcb" platform gives "GNOME,
    // xcb"; with neither variable set, only the platform name is returned.
    return desktop.isEmpty() ? platform : QStringLiteral("%1, %2").arg(desktop, platform);
}

QString LinuxSystemProbe::ShortDatePicture() const
{
    return platform::localeInfo(LOCALE_SSHORTDATE);
}
