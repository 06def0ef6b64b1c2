#include "sources/disk/disk_monitor_sink.h"

namespace {
constexpr DISPID kDirectoryContentsChanged = 1;
}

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
    // The directory and the flags are not read, so a value of any type is taken.
    if (dispIdMember != kDirectoryContentsChanged) return S_OK;
    std::lock_guard lock(m_mutex);
    if (m_handler) m_handler();
    return S_OK;
}
