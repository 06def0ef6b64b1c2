// A save onto a disc: the worker writes its files, with the same atomic writes, into a private staging
// folder; when the range is complete, one session maps them into the destination's folder on the disc, and
// the AutoRun files into its root when the destination is an AutoRun target. A stop or a failure writes
// nothing to the disc, and the staging folder goes in every case.
//
// Threads: made by Save, then used only by the save's worker, from `begin` on (asserted).
#pragma once

#include "platform/base/types.h"
#include "platform/base/win_error.h"
#include "platform/com/hresult.h"
#include "platform/kernel/lock_assert.h"
#include "savers/disk/autorun_component.h"
#include "savers/disk/disc_probe.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

// The saver's codes for a disc, raised as 0xE01A0000 | code.
inline constexpr LONG VYK_DISC_NOT_READY = ERROR_NOT_READY;    // no disc, or the drive cannot be read
inline constexpr LONG VYK_DISC_NAME_TAKEN = ERROR_FILE_EXISTS; // a name of the session is on the disc
inline constexpr LONG VYK_DISC_WRITE_PROTECTED = 19;           // the disc is closed: it takes no session
inline constexpr LONG VYK_DISC_STAGED_UNREADABLE = ERROR_READ_FAULT; // a staged file cannot be read
inline constexpr LONG VYK_DISC_TIMED_OUT = ERROR_TIMEOUT;            // the session outlasted its time-out
inline constexpr LONG VYK_DISC_WRITE_FAILED = ERROR_WRITE_FAULT;     // the tool failed or is missing

// The saver's code of a failed disc operation.
LONG DiscSaveCode(platform::shell::DiscError error);

class DiscSave {
public:
    DiscSave(QString destination, platform::shell::DiscLocation location,
             DiscProbe& probe = DiscProbe::system());
    ~DiscSave();

    // The worker's start, given the range's bytes: an AutoRun target without room for them, the AutoRun
    // files and the margin is 0xE01AA003; then the staging folder is made (a failure is the writer's
    // "cannot make" code).
    HRESULT begin(ULONGLONG rangeBytes);
    // Where the worker writes its files.
    QString stagingFolder() const;
    // Writes the session once the range is complete: S_OK; 0xE01AA003 when the AutoRun files could not go
    // with it and the audio went alone; or the session's failure (0xE01A0000 | DiscSaveCode), with nothing
    // written.
    HRESULT writeSession();
    // Whether the session was written (with or without the AutoRun files).
    bool sessionWritten() const { return m_written; }
    // The description of the session's failure, for that failure; else "".
    QString failureText(HRESULT error) const;
    // Removes the staging folder with everything in it.
    void removeStaging();

private:
    QString m_destination;
    platform::shell::DiscLocation m_location;
    DiscProbe& m_probe;
    std::unique_ptr<CVYKAutoRunComponent> m_autoRun;
    bool m_target = false;
    std::unique_ptr<QTemporaryDir> m_staging;
    bool m_written = false;
    HRESULT m_failure = S_OK;
    platform::ThreadOwner m_worker; // bound by begin
    QString m_failureText;
};
