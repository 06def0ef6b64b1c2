// COpenFromWeb, IVYKAudioInfo: the range as positions, the audio's extent, breaks and segments, monitoring.
#include "sources/web/open_from_web.h"

#include "shared/errors/module_resources.h"
#include "shared/store/store_codes.h"
#include "sources/web/open_from_web_internal.h"

using namespace open_from_web;

// Answers the audio-info queries of COpenFromWeb about the range, the audio's extent, breaks,
// segments and monitoring. Range positions, dates and lengths go unchanged to m_source. The other
// queries read reader() or m_core directly. Queries that need the day's files open call OpenAudio
// first and return its failure, while get_BreakCount, get_AudioBytes and get_RangeBytes report
// whatever the reader holds at that moment. Failures leave as this component's errors through
// fail, failCode or Error.
HRESULT COpenFromWeb::get_RangeStartPosition(LONG* pVal)
{
    return m_source->GetRangeStartPosition(pVal);
}

HRESULT COpenFromWeb::get_RangeEndPosition(LONG* pVal)
{
    return m_source->GetRangeEndPosition(pVal);
}

HRESULT COpenFromWeb::put_RangeStartPosition(LONG newVal)
{
    return m_source->PutRangeStartPosition(newVal);
}

HRESULT COpenFromWeb::put_RangeEndPosition(LONG newVal)
{
    return m_source->PutRangeEndPosition(newVal);
}

HRESULT COpenFromWeb::get_AudioStart(DATE* pVal)
{
    return m_source->GetAudioStart(pVal);
}

HRESULT COpenFromWeb::get_AudioEnd(DATE* pVal)
{
    return m_source->GetAudioEnd(pVal);
}

HRESULT COpenFromWeb::get_AudioLength(LONG* pVal)
{
    return m_source->GetAudioLength(pVal);
}

HRESULT COpenFromWeb::get_RangeLength(LONG* pVal)
{
    return m_source->GetRangeLength(pVal);
}

HRESULT COpenFromWeb::get_RangeAvailable(SHORT* pVal)
{
    if (!pVal) return E_POINTER;
    // The range can only be judged once the audio is open, so a failed open is returned instead of
    // a 0.
    RETURN_IF_FAILED(OpenAudio());
    *pVal = reader().IsRangePresent() ? 1 : 0;
    return S_OK;
}

HRESULT COpenFromWeb::get_DisplayName(QString* pVal)
{
    if (!pVal) return E_POINTER;
    // Held across both reader reads and DisplayName, so the location and date checked are the ones
    // named.
    Lock state(objectMutex());
    // Without a location and a day there is nothing to name.
    const bool described =
        !reader().GetLocation().isEmpty() && reader().GetDate().GetStatus() == CVykDateTime::valid;
    const QString name = described ? m_core->DisplayName() : QString();
    // An empty name, whether from no location, an invalid date or an empty DisplayName, is
    // reported as no audio.
    if (name.isEmpty()) return fail(VYK_NO_AUDIO);
    *pVal = name;
    return S_OK;
}

HRESULT COpenFromWeb::get_Monitoring(SHORT* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = m_core->IsMonitoring() ? 1 : 0;
    return S_OK;
}

HRESULT COpenFromWeb::put_Monitoring(SHORT newVal)
{
    // Any nonzero value turns monitoring on, so both 1 and -1 count as true.
    m_core->SetMonitoring(newVal != 0);
    return S_OK;
}

HRESULT COpenFromWeb::SetRangePositions(LONG start, LONG end)
{
    return m_source->SetRangePositions(start, end);
}

HRESULT COpenFromWeb::SetRange(DATE start, DATE end)
{
    return m_source->SetRange(start, end);
}

HRESULT COpenFromWeb::get_AudioBytes(LONG* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = ClampAudioBytes(reader().GetByteSize(0, -1));
    return S_OK;
}

HRESULT COpenFromWeb::get_RangeBytes(LONG* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = ClampAudioBytes(reader().GetByteSize(reader().GetRangeStart(), reader().GetRangeEnd()));
    return S_OK;
}

HRESULT COpenFromWeb::get_Breaks(Variant* pVal)
{
    return m_source->GetBreaks(pVal);
}

HRESULT COpenFromWeb::get_BreakPosition(const Variant& index, LONG* pVal)
{
    if (!pVal) return E_POINTER;
    RETURN_IF_FAILED(OpenAudio());
    // The caller's Variant is copied so that changeType leaves the argument untouched; any type
    // convertible to a 32-bit integer is accepted.
    Variant converted = index;
    if (FAILED(converted.changeType(VT_I4))) return Error(E_INVALIDARG);
    const LONG position = reader().GetBreak(int(converted.lVal()));
    // GetBreak gives -1 for an index with no break, which becomes E_INVALIDARG.
    if (position == -1) return Error(E_INVALIDARG);
    *pVal = position;
    return S_OK;
}

HRESULT COpenFromWeb::get_BreakCount(LONG* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = reader().GetBreakCount();
    return S_OK;
}

HRESULT COpenFromWeb::GetSegment(LONG index, LONG* start, LONG* end)
{
    if (!start || !end) return E_POINTER;
    RETURN_IF_FAILED(OpenAudio());
    CArrayVelmAudio& files = reader().FileSet();
    // The set's mutex is held from the bounds check through GetAt, so the count cannot change in
    // between.
    std::lock_guard set(files.GetMutex());
    if (index < 0 || index >= files.GetCount()) {
        QString text;
        // The message is string 124 of the module's resources, loaded in the current language.
        TheModuleResources().LoadInstanceString(WEB_IDS_NO_MORE_SEGMENTS, text, 1024);
        return Error(WEB_E_NO_MORE_SEGMENTS, text);
    }
    LONG from = 0, to = 0;
    files.GetAt(int(index))->GetPresentSpan(&from, &to);
    *start = from;
    *end = to;
    return S_OK;
}

HRESULT COpenFromWeb::PositionToTime(LONG position, DATE* time)
{
    if (!time) return E_POINTER;
    RETURN_IF_FAILED(OpenAudio());
    // 0 means success; any other reader code is mapped by failCode.
    const long code = reader().TimeFromOffset(position, time);
    return code == 0 ? S_OK : failCode(code);
}

HRESULT COpenFromWeb::TimeToPosition(DATE time, LONG* position)
{
    if (!position) return E_POINTER;
    RETURN_IF_FAILED(OpenAudio());
    const HRESULT result = reader().OffsetFromTime(time, position);
    // Every failure is reported as out of range, whatever the reader returned; success codes pass
    // through unchanged.
    if (FAILED(result)) return fail(VYK_TIME_OUT_OF_RANGE);
    return result;
}

HRESULT COpenFromWeb::get_IsStoreAudio(SHORT* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = 1;
    return S_OK;
}
