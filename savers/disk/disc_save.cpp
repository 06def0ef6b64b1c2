/*
 * Maps the disc tool's error kinds onto the saver's codes and runs one disc save in order: begin
 * checks AutoRun room and makes the staging folder, the worker fills that folder, writeSession
 * burns it as one session, and removeStaging deletes it. begin binds the worker thread, and every
 * later call asserts it runs there. A failed session keeps its HRESULT and its text together so
 * that failureText can answer for that failure.
 */
#include "savers/disk/disc_save.h"

#include "platform/shell/disc_session.h"
#include "savers/disk/save_to_disk_strings.h"
#include "savers/disk/writer/store_writer_codes.h"

#include <QDir>

using platform::shell::DiscError;

// Not-ready and no-disc share one code, as do all tool, checksum and missing-tool failures; the
// return after the switch covers a value outside the enumerators.
LONG DiscSaveCode(DiscError error)
{
    switch (error) {
    case DiscError::None:
        return 0;
    case DiscError::DriveNotReady:
    case DiscError::NoDisc:
        return VYK_DISC_NOT_READY;
    case DiscError::NameOnDisc:
        return VYK_DISC_NAME_TAKEN;
    case DiscError::DiscNotWritable:
        return VYK_DISC_WRITE_PROTECTED;
    case DiscError::SourceUnreadable:
        return VYK_DISC_STAGED_UNREADABLE;
    case DiscError::ToolTimedOut:
        return VYK_DISC_TIMED_OUT;
    case DiscError::ToolMissing:
    case DiscError::ToolFailed:
    case DiscError::ChecksumMismatch:
    case DiscError::ChecksumMissing:
        return VYK_DISC_WRITE_FAILED;
    }
    return VYK_DISC_WRITE_FAILED;
}

DiscSave::DiscSave(QString destination, platform::shell::DiscLocation location, DiscProbe& probe)
    : m_destination(std::move(destination)), m_location(std::move(location)), m_probe(probe)
{
    m_worker.unbind();
}

DiscSave::~DiscSave() = default;

HRESULT DiscSave::begin(ULONGLONG rangeBytes)
{
    m_worker.bind();
    m_autoRun = std::make_unique<CVYKAutoRunComponent>(m_destination, m_probe);
    m_target = m_autoRun->IsAutoRunTarget();
    // The room check runs before any staging folder exists, so a refusal here leaves nothing to
    // remove.
    if (m_target && !m_autoRun->HasRoomFor(rangeBytes)) return SaveToDiskError(VYK_SAVE_AUTORUN_FAILED);
    // Private to this user (mode 0700) and removed with everything in it.
    m_staging =
        std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/vyk-disc-staging-XXXXXX"));
    if (!m_staging->isValid()) {
        m_staging.reset();
        return SaveToDiskError(VYK_WRITER_CANNOT_MAKE);
    }
    return S_OK;
}

QString DiscSave::stagingFolder() const
{
    VYK_ASSERT_ON_THREAD(m_worker);
    return m_staging ? m_staging->path() : QString();
}

HRESULT DiscSave::writeSession()
{
    VYK_ASSERT_ON_THREAD(m_worker);
    platform::shell::SessionPlan plan{stagingFolder(), m_location.discFolder, {}};
    bool autoRunLeftOut = false;
    if (m_target) {
        plan.rootFiles = m_autoRun->PathsForRoot();
        // An AutoRun error does not stop the session, which goes with whatever PathsForRoot
        // returned; a successful session then answers the AutoRun code instead of S_OK.
        autoRunLeftOut = m_autoRun->GetError() != 0;
    }
    const platform::shell::DiscStatus status = platform::shell::writeSession(m_location.drive, plan);
    if (!status.ok()) {
        m_failure = SaveToDiskError(DiscSaveCode(status.code));
        m_failureText = SaveToDiskErrorText(m_failure);
        // The saver's own text comes first and the tool's text for the error kind is the fallback;
        // any tool message follows on a new line.
        if (m_failureText.isEmpty()) m_failureText = platform::shell::discErrorText(status.code);
        if (!status.message.isEmpty()) m_failureText += QLatin1Char('\n') + status.message;
        return m_failure;
    }
    m_written = true;
    return autoRunLeftOut ? SaveToDiskError(VYK_SAVE_AUTORUN_FAILED) : S_OK;
}

QString DiscSave::failureText(HRESULT error) const
{
    VYK_ASSERT_ON_THREAD(m_worker);
    return error == m_failure && FAILED(error) ? m_failureText : QString();
}

void DiscSave::removeStaging()
{
    VYK_ASSERT_ON_THREAD(m_worker);
    m_staging.reset();
}
