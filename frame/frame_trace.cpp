/*
 * Appends lines, each prefixed with the process id, to the file named by VYK_FRAME_TRACE,
 * reopening it for each line; tracing is off while that variable is empty.
 */
#include "frame/frame_trace.h"

#include <QFile>

#include <unistd.h>

bool FrameTraceEnabled()
{
    return !qEnvironmentVariableIsEmpty("VYK_FRAME_TRACE");
}

void FrameTrace(const QString& line)
{
    if (!FrameTraceEnabled()) return;
    QFile trace(qEnvironmentVariable("VYK_FRAME_TRACE"));
    if (trace.open(QIODevice::Append | QIODevice::Text))
        trace.write(QStringLiteral("%1 %2\n").arg(::getpid()).arg(line).toUtf8());
}
