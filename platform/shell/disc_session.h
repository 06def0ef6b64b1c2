// Disc sessions: the writer that appends one session to a disc (or image file), mapping a staging folder's
// files into a folder on the disc and optional extra files into its root, and the verifier the tests read a
// disc back with (MD5 check, extraction).
//
// Nothing on the disc is replaced: a name that is there already fails the whole session before anything is
// written (-overwrite off, with the run aborting on the first FAILURE event), so the disc stays as it was.
// Folders that exist on both sides merge. Every file written carries its MD5 (-md5 on).
//
// Thread rule: calls may run on any thread and block on the disc tool; the saver makes them from its worker.
#pragma once

#include "platform/shell/optical_drive.h"

namespace platform::shell {

// A session of a full BD at single speed takes under two hours; a run past that is hung.
constexpr int kSessionTimeoutMs = 3 * 3600 * 1000;

struct SessionPlan {
    QString stagingFolder; // local folder whose contents go into discFolder
    QString discFolder;    // absolute on the disc ("/" for the root)
    QStringList rootFiles; // local files that go into the disc's root under their own names
};

// Writes one session. Fails with DriveNotReady, NameOnDisc, SourceUnreadable, ToolFailed, ToolTimedOut or
// ToolMissing, with the tool's message.
DiscStatus writeSession(const OpticalDrive& drive, const SessionPlan& plan,
                        int timeoutMs = kSessionTimeoutMs);

// The argument list of a session, after the disc tool's fixed prefix.
QStringList sessionArguments(const OpticalDrive& drive, const SessionPlan& plan);

// Checks every file on the disc against its recorded MD5: ChecksumMismatch when one differs,
// ChecksumMissing when one has none.
DiscStatus checkDiscChecksums(const OpticalDrive& drive);
// Copies a file or folder of the disc to a local path (which must not exist yet).
DiscStatus extractFromDisc(const OpticalDrive& drive, const QString& discPath, const QString& localPath);

} // namespace platform::shell
