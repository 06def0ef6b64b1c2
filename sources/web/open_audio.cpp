/*
 * Passes the downloader's report of arrived bytes and the whole-range check to the file set,
 * holding only the locks the lock order allows.
 */
#include "sources/web/open_audio.h"

COpenAudio::COpenAudio() : CStoreAudioReader(std::make_unique<CArrayVelmAudio>()) {}

BOOL COpenAudio::DataArrived(const QString& name, DWORD from, DWORD to, LONG* fromMs, LONG* toMs)
{
    return FileSet().DataArrived(name, from, to, fromMs, toMs);
}

BOOL COpenAudio::IsRangePresent()
{
    VYK_ASSERT_LOCK_ORDER(GetMutex(), FileSet().GetMutex());
    std::lock_guard lock(GetMutex());
    return FileSet().IsRangePresent(GetRangeStart(), GetRangeEnd());
}
