/*
 * Forwards the directory monitor's dispatch calls to one replaceable handler. Attach stores the
 * handler and Detach clears it, both under m_mutex. Invoke maps three DISPIDs to Started, Changed
 * or Failed and calls the handler while holding that same mutex, so Detach cannot return while a
 * call is in progress.
 */
#include "sources/disk/disk_monitor_sink.h"

void CDiskMonitorSink::Attach(Handler handler)
{
    std::lock_guard lock(m_mutex);
    m_handler = std::move(handler);
}

void CDiskMonitorSink::Detach()
{
    std::lock_guard lock(m_mutex);
    m_handler = nullptr;
}

HRESULT CDiskMonitorSink::GetTypeInfoCount(UINT* pctinfo)
{
    if (!pctinfo) return E_POINTER;
    *pctinfo = 0;
    return S_OK;
}

HRESULT CDiskMonitorSink::GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo)
{
    if (ppTInfo) *ppTInfo = nullptr;
    return E_NOTIMPL;
}

HRESULT CDiskMonitorSink::GetIDsOfNames(REFIID, const QString*, UINT, LCID, DISPID*)
{
    return DISP_E_UNKNOWNNAME;
}

HRESULT CDiskMonitorSink::Invoke(DISPID dispIdMember, REFIID, LCID, WORD, DISPPARAMS*, Variant*, EXCEPINFO*,
                                 UINT*)
{
    // The arguments are not read, so a value of any type is taken.
    Event event = Event::Changed;
    switch (dispIdMember) {
    case DISPID_MONITOR_MONITORINGSTARTED:
        event = Event::Started;
        break;
    case DISPID_MONITOR_DIRECTORYCONTENTSCHANGED:
        event = Event::Changed;
        break;
    case DISPID_MONITOR_MONITORINGERROR:
        event = Event::Failed;
        break;
    default:
        // Other DISPIDs are acknowledged with S_OK and never reach the handler.
        return S_OK;
    }
    std::lock_guard lock(m_mutex);
    if (m_handler) m_handler(event);
    return S_OK;
}
