#include "sources/web/open_audio.h"

COpenAudio::COpenAudio() : CStoreAudioReader(std::make_unique<CArrayVelmAudio>()) {}

BOOL COpenAudio::DataArrived(const QString& name, DWORD from, DWORD to, LONG* fromMs, LONG* toMs)
{
    return FileSet().DataArrived(name, from, to, fromMs, toMs);
}

QString COpenAudio::GetNextMissingPiece(bool fromRangeStart, DWORD* from, DWORD* to)
{
    VYK_ASSERT_LOCK_ORDER(GetMutex(), FileSet().GetMutex());
    std::lock_guard lock(GetMutex());
    const LONG start = GetRangeStart();
    return FileSet().GetNextMissingPiece(fromRangeStart ? start : GetPosition(), start, GetRangeEnd(), from,
                                         to);
}

BOOL COpenAudio::IsRangePresent()
{
    VYK_ASSERT_LOCK_ORDER(GetMutex(), FileSet().GetMutex());
    std::lock_guard lock(GetMutex());
    return FileSet().IsRangePresent(GetRangeStart(), GetRangeEnd());
}
