#include "savers/disk/disk_save_run.h"

#include "interfaces/vyk_dialogs.h"
#include "interfaces/vyk_error_codes.h"
#include "platform/kernel/wait.h"
#include "savers/disk/disc_save.h"
#include "savers/disk/save_to_disk_strings.h"

#include <algorithm>

void DiskSaveRun::run()
{
    platform::waitForMultiple({&m_go, &m_stop}, false, INFINITE);
    Written written;
    HRESULT result = m_stop.isSet() ? S_OK : beginOnDisc();
    if (SUCCEEDED(result) && !m_stop.isSet()) result = spool(written);
    restoreOutput();
    result = writeToDisc(result);
    DISPID last = DISPID_SAVEEVENTS_SAVEABORTED;
    if (IsAudioStatus(result, VYK_END_OF_RANGE) && !m_stop.isSet()) {
        fireProgress(100);
        last = DISPID_SAVEEVENTS_SAVECOMPLETE;
    } else if (m_disc && m_disc->sessionWritten()) {
        // The session carried the audio alone: the save is complete without the AutoRun files.
        fireProgress(100);
        fireError(result);
        last = DISPID_SAVEEVENTS_SAVECOMPLETE;
    } else {
        written.removeAll();
        if (!IsAudioStatus(result, VYK_END_OF_RANGE) && FAILED(result)) fireError(result);
    }
    if (m_disc) m_disc->removeStaging();
    finish(last);
}

void DiskSaveRun::spoolProgress(LONG reached, LONG start, LONG end)
{
    if (end <= start) return;
    const int percent = int((LONGLONG(reached - start) * 100 + (end - start) / 2) / (end - start));
    if (percent != m_lastPercent && percent < 100) {
        m_lastPercent = percent;
        fireProgress(SHORT(percent));
    }
}

QString DiskSaveRun::errorText(HRESULT error) const
{
    if (m_disc && !m_disc->failureText(error).isEmpty()) return m_disc->failureText(error);
    return SaveToDiskErrorText(error);
}

QString DiskSaveRun::helpFile() const
{
    return SaveToDiskHelpFile();
}

HRESULT DiskSaveRun::beginOnDisc()
{
    if (!m_disc) return S_OK;
    LONG bytes = 0;
    if (HRESULT hr = m_info->get_RangeBytes(&bytes); FAILED(hr)) return setSourceError(hr);
    if (HRESULT hr = m_disc->begin(ULONGLONG(std::max<LONG>(bytes, 0))); FAILED(hr)) return hr;
    m_settings.folder = m_disc->stagingFolder();
    return S_OK;
}

HRESULT DiskSaveRun::writeToDisc(HRESULT result)
{
    // Only a complete range goes onto the disc; a stop from here on waits for the session, as a burn
    // broken off would spoil the disc.
    if (!m_disc || !IsAudioStatus(result, VYK_END_OF_RANGE) || m_stop.isSet()) return result;
    const HRESULT written = m_disc->writeSession();
    // A stop during a session that wrote came too late: the range is on the disc.
    if (m_disc->sessionWritten()) m_stop.reset();
    return written == S_OK ? result : written;
}
