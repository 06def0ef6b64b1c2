// frame_system_report: writes the frame's system information lines from the real probe of the running
// display and checks them against what the system says: run on a virtual X server (its screen is
// 1280 x 1024 at 24 bits). Exit status 0 when every check holds.
#include "frame/sysinfo/system_report.h"

#include <QApplication>

#include <sys/sysinfo.h>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const LinuxSystemProbe probe;
    const QStringList lines = CollectFrameLines(probe);
    for (const QString& line : lines)
        std::printf("%s\n", qPrintable(line));

    struct sysinfo info {};
    ::sysinfo(&info);
    const auto megabytes = ReportedMemoryMegabytes(std::uint64_t(info.totalram) * info.mem_unit);
    const QStringList expected{
        QStringLiteral("Memory\t%1 MB").arg(megabytes),
        QStringLiteral("Screen Resolution\t1280 * 1024"),
        QStringLiteral("Screen Colors\t16777216"),
        QStringLiteral("Qt Version\t") + QString::fromLatin1(qVersion()),
    };
    int failures = 0;
    for (const QString& line : expected) {
        if (lines.contains(line)) continue;
        std::printf("missing: %s\n", qPrintable(line));
        ++failures;
    }
    const auto value = [&lines](const char* label) {
        for (const QString& line : lines)
            if (line.startsWith(QLatin1String(label) + u'\t')) return line.mid(qsizetype(qstrlen(label)) + 1);
        return QString();
    };
    for (const char* label : {"OS", "CPU", "Installed Drives", "Desktop Session", "ALSA Version"}) {
        if (!value(label).isEmpty()) continue;
        std::printf("empty: %s\n", label);
        ++failures;
    }
    if (!value("Desktop Session").contains(QLatin1String("xcb"))) {
        std::printf("not an X11 session: %s\n", qPrintable(value("Desktop Session")));
        ++failures;
    }
    std::printf("%s\n", failures == 0 ? "report checked" : "report differs");
    return failures == 0 ? 0 : 1;
}
