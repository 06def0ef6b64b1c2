// The program's trace for automated runs: with VYK_FRAME_TRACE naming a file, each start, request, box and
// end is appended to it as a line, and boxes are written there instead of being shown. The credentials in a
// line (a request's link) are masked; a trace file the program makes is its owner's alone.
#pragma once

#include <QString>

void FrameTrace(const QString& line);
bool FrameTraceEnabled();
