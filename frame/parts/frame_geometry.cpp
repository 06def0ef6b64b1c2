/*
 * Implements frame_geometry's arithmetic without state. Each function computes its result from its
 * arguments alone, so the window code can call them in any order.
 */
#include "frame/parts/frame_geometry.h"

#include <algorithm>
#include <cstdlib>

namespace frame_geometry {

std::optional<DWORD> PackPosition(QPoint position)
{
    if (position == kUnplaced) return std::nullopt;
    // Coordinates are clamped at 0 and cut to 16 bits, so (70000, -5) packs as x 4464, y 0, and
    // UnpackPosition only ever returns 0..65535.
    const DWORD x = DWORD(std::max(position.x(), 0)) & 0xFFFF;
    const DWORD y = DWORD(std::max(position.y(), 0)) & 0xFFFF;
    return x << 16 | y;
}

QPoint UnpackPosition(DWORD value)
{
    return {int(value >> 16 & 0xFFFF), int(value & 0xFFFF)};
}

int SwitchStepCount(int colours)
{
    // Any negative count, or one above 256, counts as true colour.
    return colours < 0 || colours > 256 ? 44 : 10;
}

SwitchSteps SwitchStepsFor(int distance, int count, int direction)
{
    SwitchSteps steps;
    if (count <= 0) return steps;
    const int sign = direction < 0 ? -1 : 1;
    // Integer division leaves the remainder for the end: distance 105 over 10 steps gives 10 steps
    // of 10 and a leftover of 5, both negated for a negative direction.
    const int each = distance / count;
    steps.count = count;
    steps.step = each * sign;
    steps.leftover = (distance - each * count) * sign;
    return steps;
}

QPoint FullViewOffset(int templateHeight)
{
    // Template height 300 gives y 61 (61.5 truncated).
    return {15, int(templateHeight * 0.205)};
}

QSize CompactWindowSize(QSize extent)
{
    return extent + QSize(10, 10);
}

QSize FullWindowSize(QSize extent, int templateHeight)
{
    // Adds 15 on each side and below, and the panel offset above: extent 400x300 with template
    // height 300 gives 430x376.
    return {extent.width() + 2 * 15, FullViewOffset(templateHeight).y() + extent.height() + 15};
}

namespace {

// One axis of the drag: `start` of a window `length` long keeps `keep` pixels inside [low, high).
int ClampAxis(int start, int length, int keep, int low, int high)
{
    // First the start is capped so at least keep pixels lie before high, then raised so at least
    // keep pixels lie after low. When both apply, the second wins.
    start = std::min(start, high - keep);
    if (start + length < low + keep) start = low + keep - length;
    return start;
}

// One axis of KeepOnScreen.
int PullAxis(int start, int length, int low, int high)
{
    if (start < low) return low;
    // An overflowing window moves back by its overhang but never past low, so one larger than the
    // area sits at its left or top edge.
    if (start + length > high) return std::max(start - (start + length - high), low);
    return start;
}

} // namespace

QPoint ClampDrag(const QRect& moved, const QRect& workArea, bool compact)
{
    const int keepX = compact ? moved.width() : moved.width() / 8;
    const int keepY = compact ? moved.height() : moved.height() / 4;
    return {ClampAxis(moved.x(), moved.width(), keepX, workArea.x(), workArea.x() + workArea.width()),
            ClampAxis(moved.y(), moved.height(), keepY, workArea.y(), workArea.y() + workArea.height())};
}

QPoint KeepOnScreen(const QRect& window, const QRect& area)
{
    return {PullAxis(window.x(), window.width(), area.x(), area.x() + area.width()),
            PullAxis(window.y(), window.height(), area.y(), area.y() + area.height())};
}

bool IsShortcutFileName(const QString& path)
{
    // Either separator counts. With neither, lastIndexOf gives -1 and the whole path is the name.
    const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    const QString name = path.mid(slash + 1);
    return name.endsWith(QStringLiteral(".vyk"), Qt::CaseInsensitive);
}

} // namespace frame_geometry
