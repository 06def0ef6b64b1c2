// The arithmetic of the main window's settings, views and placement, as pure functions: the packing of a
// position into one value, the steps of the panel switch, the sizes of the two views, the window drag's
// limits in the work area, pulling a window back onto the screen and the shortcut file name test.
#pragma once

#include "platform/base/types.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

namespace frame_geometry {

// The position that is never written (and, read, means "not placed yet").
inline constexpr QPoint kUnplaced{-1, -1};

// x in the high word, y in the low word, a negative coordinate as 0; nothing for kUnplaced.
std::optional<DWORD> PackPosition(QPoint position);
// Both words taken as unsigned.
QPoint UnpackPosition(DWORD value);

// The panel switch: `count` steps of `step` pixels, then `leftover` pixels (signed like the direction).
struct SwitchSteps {
    int count = 0;
    int step = 0;
    int leftover = 0;
};
// The steps of a display: 10 with a palette of 256 colours or fewer, 44 on a true-colour display
// (`colours` -1).
int SwitchStepCount(int colours);
SwitchSteps SwitchStepsFor(int distance, int count, int direction);

// The panel area's offset in the full view: x 15, y 0.205 x the template's client height (truncated).
QPoint FullViewOffset(int templateHeight);
// The window around a panel of `extent` pixels in each view.
QSize CompactWindowSize(QSize extent);
QSize FullWindowSize(QSize extent, int templateHeight);

// The window dragged to `moved` (its rectangle) keeps a part inside `workArea`: all of it in the compact
// view, an eighth of its width and a quarter of its height in the full view. The top left it goes to.
QPoint ClampDrag(const QRect& moved, const QRect& workArea, bool compact);
// The window pulled back into `area` (its left or top edge first when it does not fit). The top left.
QPoint KeepOnScreen(const QRect& window, const QRect& area);

// Whether `path` names a shortcut file: its file name (not its folders) ends in ".vyk", in any case.
bool IsShortcutFileName(const QString& path);

} // namespace frame_geometry
