// The disc tool: xorriso run from an argument list (never a shell), with pattern expansion off on both sides,
// and the failure codes of the optical drives with their texts. A failure carries its code and the tool's own
// message (its FAILURE, SORRY and FATAL lines).
//
// Thread rule: each run is a child process waited for with a time-out; calls may run on any thread and block
// until the tool ends. Nothing is shared between runs.
#pragma once

#include <QString>
#include <QStringList>

namespace platform::shell {

enum class DiscError {
    None,
    ToolMissing,      // xorriso cannot be started
    ToolTimedOut,     // the run outlasted its time-out and was ended
    ToolFailed,       // any other failure the tool reported
    DriveNotReady,    // the drive or image cannot be acquired
    NoDisc,           // the drive holds no disc
    DiscNotWritable,  // the disc is closed or of a kind that takes no session
    NameOnDisc,       // a mapped name is on the disc already; nothing is replaced
    SourceUnreadable, // a file to be written cannot be read
    ChecksumMismatch, // a file on the disc does not match its recorded MD5
    ChecksumMissing,  // a file on the disc has no recorded MD5
};

// The text of a code, in English.
QString discErrorText(DiscError code);

struct DiscStatus {
    DiscError code = DiscError::None;
    QString message; // the tool's problem lines; empty on success

    bool ok() const { return code == DiscError::None; }
};

struct DiscToolRun {
    bool started = false;
    bool timedOut = false;
    int exitCode = -1;
    QString output; // standard output
    QString errors; // standard error: the tool's messages
};

// Runs xorriso with the arguments after the fixed prefix that skips startup files, aborts on a FAILURE event
// and turns pattern expansion off; the C locale keeps its reports stable.
DiscToolRun runDiscTool(const QStringList& arguments, int timeoutMs);

// The status of a finished run: None for exit 0; else the code its messages name (DriveNotReady, NameOnDisc,
// SourceUnreadable, ChecksumMismatch) or ToolMissing, ToolTimedOut, ToolFailed.
DiscStatus statusOfRun(const DiscToolRun& run);

// The problem lines of a run's messages (FAILURE, SORRY, FATAL), without the tool's "aborting" line.
QString problemLines(const QString& errors);

} // namespace platform::shell
