// The system information report of the frame: its own lines (from a SystemProbe) followed by the blocks of
// the Quorrel client, the player panel and the recorder panel that offer IVYKSystemInfo. Each line is a
// label, a tab and a value; a line of a single tab separates blocks.
#pragma once

#include "frame/sysinfo/system_probe.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

#include <QStringList>

#include <cstdint>

// The frame's own lines, in their order.
QStringList CollectFrameLines(const SystemProbe& probe);

// The contributors of the whole report; null for a component that does not exist.
struct SystemInfoContributors {
    IUnknown* quorrelClient = nullptr;
    QString quorrelLastError; // reported only with a Quorrel client
    IUnknown* playerPanel = nullptr;
    IUnknown* recorderPanel = nullptr;
};

// Fills `result` with the whole report as VT_ARRAY | VT_BSTR; E_POINTER for a null result. A contributor
// without IVYKSystemInfo, or whose lines fail, adds nothing, not even its separator.
HRESULT CollectSystemInfo(const SystemProbe& probe, const SystemInfoContributors& contributors,
                          Variant* result);

// ---- the parts of the lines
// "%0.1f - Build %d" of a version text "%d.%d.%d.%d": the text read as a decimal number and the number
// after its second point ("2.0.17.3" gives "2.0 - Build 17"); "0.0 - Build 0" without a version.
QString ReleaseVersionText(const QString& version);
// Megabytes as the report counts them: (bytes + 640 KB) / 1 MB, in 64 bits.
std::uint64_t ReportedMemoryMegabytes(std::uint64_t totalBytes);
// 2 to the power of the bits per pixel, a 1-bit display counted as 4 bits; in 64 bits.
std::uint64_t ReportedScreenColours(int bitsPerPixel);
// The serial ports sorted case-blind by their full names (the same name may stand twice).
QStringList SortedPorts(const QStringList& ports);
// A label, a tab and the items joined with ", ", with blanks, commas, tabs and line feeds removed at the end
// (so an empty list leaves the label alone).
QString ListLine(const QString& label, const QStringList& items);
