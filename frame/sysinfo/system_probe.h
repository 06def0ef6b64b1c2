// SystemProbe: every fact of the computer that the frame's system information lines report, behind one
// interface, so that the lines can be written from a fixed probe in tests. LinuxSystemProbe reads the
// running system.
//
// Thread rule: the Linux probe reads the screen through Qt's GUI objects: call it on the UI thread.
#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

class SystemProbe {
public:
    virtual ~SystemProbe() = default;

    // The local date and time: the long date, a blank and the time, in the user's pictures.
    virtual QString DateTimeText() const = 0;
    // The file version of the module that supplies the frame's texts, "%d.%d.%d.%d"; empty without one.
    virtual QString ModuleVersion() const = 0;
    // The operating system (name and release, kernel) and the processor's model name.
    virtual QString OperatingSystem() const = 0;
    virtual QString Processor() const = 0;
    virtual std::uint64_t TotalMemoryBytes() const = 0;
    // Mount points of local file systems on block devices, network file systems left out, in table order.
    virtual QStringList LocalDrives() const = 0;
    // Device paths of the serial ports ("/dev/ttyS0", "/dev/ttyUSB0"), in any order.
    virtual QStringList SerialPorts() const = 0;
    // Whether this user may write to a port; nothing is opened (opening may switch the modem lines).
    virtual bool IsPortWritable(const QString& port) const = 0;
    // The primary screen's size in pixels and its bits per pixel.
    virtual QSize ScreenSize() const = 0;
    virtual int BitsPerPixel() const = 0;
    // The versions of the libraries the program runs on, and the desktop session ("GNOME, x11").
    virtual QString QtVersion() const = 0;
    virtual QString CLibraryVersion() const = 0;
    virtual QString AlsaVersion() const = 0;
    virtual QString DesktopSession() const = 0;
    // The user's short date picture (d M y letters).
    virtual QString ShortDatePicture() const = 0;
};

// The running system.
class LinuxSystemProbe final : public SystemProbe {
public:
    QString DateTimeText() const override;
    QString ModuleVersion() const override;
    QString OperatingSystem() const override;
    QString Processor() const override;
    std::uint64_t TotalMemoryBytes() const override;
    QStringList LocalDrives() const override;
    QStringList SerialPorts() const override;
    bool IsPortWritable(const QString& port) const override;
    QSize ScreenSize() const override;
    int BitsPerPixel() const override;
    QString QtVersion() const override;
    QString CLibraryVersion() const override;
    QString AlsaVersion() const override;
    QString DesktopSession() const override;
    QString ShortDatePicture() const override;

    // The parts of the Linux files, each read from the text given (for tests).
    static QString OsReleaseName(const QString& osReleaseText);
    static QString CpuModelName(const QString& cpuinfoText);
    // Serial ports below a sysfs tty class folder: entries with a device driver, except 8250-style ports
    // whose type is 0 (no hardware behind them).
    static QStringList SerialPortsIn(const QString& ttyClassFolder);
};
