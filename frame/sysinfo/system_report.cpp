/*
 * Builds the report as a list of "label\tvalue" lines. The frame's own lines come first, from a
 * SystemProbe in a fixed order; each contributor's block follows, fetched over IVYKSystemInfo as a
 * VARIANT array of BSTRs and introduced by a line holding a single tab. The formatting helpers
 * each shape a single value and are exposed for tests. The finished list is copied into a new BSTR
 * SafeArray that is placed in the caller's Variant.
 */
#include "frame/sysinfo/system_report.h"

#include "interfaces/vyk_services.h"
#include "platform/com/variant.h"

#include <algorithm>
#include <cstdlib>

namespace {

QString trimmedAtEnd(QString line)
{
    qsizetype end = line.size();
    // Blanks, commas, tabs and line feeds are stripped, so a trailing ", " goes and so does the
    // tab after a label with no items.
    while (end > 0 && QStringLiteral(" ,\t\n").contains(line[end - 1]))
        --end;
    line.truncate(end);
    return line;
}

// The lines of a contributor's IVYKSystemInfo; false when it lacks the interface or fails.
bool ContributorLines(IUnknown* contributor, QStringList& lines)
{
    if (!contributor) return false;
    ComPtr<IVYKSystemInfo> info;
    if (FAILED(contributor->QueryInterface(IVYKSystemInfo::iid, info.putVoid())) || !info) return false;
    Variant report;
    if (FAILED(info->get_SystemInfo(&report)) || report.vt() != (VT_ARRAY | VT_BSTR) || !report.parray())
        return false;
    const platform::SafeArray& array = *report.parray();
    for (ULONG i = 0; i < array.count(); ++i) {
        Variant line;
        // Lines already appended stay in `lines` on failure, so callers pass a fresh block and
        // discard it when false is returned.
        if (FAILED(array.getElement(array.lowerBound() + LONG(i), &line))) return false;
        lines << line.bstrVal();
    }
    return true;
}

} // namespace

QString ReleaseVersionText(const QString& version)
{
    const QByteArray text = version.toLatin1();
    const double release = text.isEmpty() ? 0.0 : std::strtod(text.constData(), nullptr);
    const QStringList parts = version.split(u'.');
    const int build = parts.size() > 2 ? parts[2].toInt() : 0;
    return QString::asprintf("%0.1f - Build %d", release, build);
}

std::uint64_t ReportedMemoryMegabytes(std::uint64_t totalBytes)
{
    // Adding 640 KiB first means any total of at least N MiB minus 640 KiB counts as N. 8589934592
    // bytes give 8192.
    return (totalBytes + 655360u) / 1048576u;
}

std::uint64_t ReportedScreenColours(int bitsPerPixel)
{
    // A 1-bit display counts as 4 bits, 16 colours. The clamp keeps the shift inside 64 bits: 24
    // bits give 16777216, and 0 or a negative depth gives 1.
    const int bits = bitsPerPixel == 1 ? 4 : std::clamp(bitsPerPixel, 0, 63);
    return std::uint64_t(1) << bits;
}

QStringList SortedPorts(const QStringList& ports)
{
    QStringList sorted;
    for (const QString& port : ports) {
        qsizetype at = 0;
        // Inserts before the first name that is not smaller, so the comparison is textual:
        // "/dev/ttyS10" sorts before "/dev/ttyS2". A later case-blind duplicate lands ahead of the
        // earlier one.
        while (at < sorted.size() && QString::compare(sorted[at], port, Qt::CaseInsensitive) < 0)
            ++at;
        sorted.insert(at, port);
    }
    return sorted;
}

QString ListLine(const QString& label, const QStringList& items)
{
    QString line = label + u'\t';
    for (const QString& item : items)
        line += item + QStringLiteral(", ");
    // Two items give "Installed Drives\t/, /home"; no items give just "Installed Drives", because
    // the tab is stripped as well.
    return trimmedAtEnd(line);
}

QStringList CollectFrameLines(const SystemProbe& probe)
{
    const QString version = probe.ModuleVersion();
    // Sorted before filtering, so the writable list keeps the same order as the installed one.
    const QStringList ports = SortedPorts(probe.SerialPorts());
    QStringList writable;
    for (const QString& port : ports)
        if (probe.IsPortWritable(port)) writable << port;
    const QSize screen = probe.ScreenSize();
    // Eighteen lines; the third is a tab and a blank, which shows as an empty row.
    return {
        QStringLiteral("VYK Velm\t"),
        QStringLiteral("Date\t") + probe.DateTimeText(),
        QStringLiteral("\t "),
        QStringLiteral("Release Version\tVYK Velm ") + ReleaseVersionText(version),
        QStringLiteral("Version\t") + version,
        QStringLiteral("OS\t") + probe.OperatingSystem(),
        QStringLiteral("CPU\t") + probe.Processor(),
        QStringLiteral("Memory\t%1 MB").arg(ReportedMemoryMegabytes(probe.TotalMemoryBytes())),
        ListLine(QStringLiteral("Installed Drives"), probe.LocalDrives()),
        ListLine(QStringLiteral("Installed COM ports"), ports),
        ListLine(QStringLiteral("Available COM ports"), writable),
        QStringLiteral("Screen Resolution\t%1 * %2").arg(screen.width()).arg(screen.height()),
        QStringLiteral("Screen Colors\t%1").arg(ReportedScreenColours(probe.BitsPerPixel())),
        QStringLiteral("Qt Version\t") + probe.QtVersion(),
        QStringLiteral("C Library Version\t") + probe.CLibraryVersion(),
        QStringLiteral("ALSA Version\t") + probe.AlsaVersion(),
        QStringLiteral("Desktop Session\t") + probe.DesktopSession(),
        QStringLiteral("Regional Settings Short Date Style\t") + probe.ShortDatePicture(),
    };
}

HRESULT CollectSystemInfo(const SystemProbe& probe, const SystemInfoContributors& contributors,
                          Variant* result)
{
    if (!result) return E_POINTER;
    QStringList lines = CollectFrameLines(probe);
    if (contributors.quorrelClient) {
        QStringList block;
        // The separator is added only when the block was read in full. The last error below is
        // reported whenever a client exists, even if its lines failed.
        if (ContributorLines(contributors.quorrelClient, block)) lines << QStringLiteral("\t") << block;
        if (!contributors.quorrelLastError.isEmpty())
            lines << QStringLiteral("VYK Quorrel last error\t") + contributors.quorrelLastError;
    }
    // The player's block precedes the recorder's; a null panel fails in ContributorLines and adds
    // nothing.
    for (IUnknown* panel : {contributors.playerPanel, contributors.recorderPanel}) {
        QStringList block;
        if (ContributorLines(panel, block)) lines << QStringLiteral("\t") << block;
    }
    platform::SafeArray array(VT_BSTR, ULONG(lines.size()));
    // On E_OUTOFMEMORY, or a failed put below, `result` is left as it was.
    if (!array.isValid()) return E_OUTOFMEMORY;
    for (qsizetype i = 0; i < lines.size(); ++i)
        RETURN_IF_FAILED(array.putElement(LONG(i), Variant(lines[i])));
    *result = Variant(array);
    return S_OK;
}
