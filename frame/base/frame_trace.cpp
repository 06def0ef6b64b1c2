#include "frame/base/frame_trace.h"

#include "shared/credentials/credential_text.h"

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
    // Made for its owner alone; what it says of requests holds no credential.
    if (trace.open(QIODevice::Append | QIODevice::Text, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        trace.write(QStringLiteral("%1 %2\n").arg(::getpid()).arg(WithoutCredentials(line)).toUtf8());
}
