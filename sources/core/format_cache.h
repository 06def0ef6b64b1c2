// CFormatCache: the format of the last block an audio object handed out, so that it tells a change of format
// (VYK_S_FORMAT_CHANGED) and answers GetFormat and Channels without asking its reader. Its lock is taken
// alone or innermost.
#pragma once

#include "platform/com/hresult.h"
#include "platform/media/wave_format.h"

#include <mutex>

class CFormatCache {
public:
    CFormatCache() = default;
    CFormatCache(const CFormatCache&) = delete;
    CFormatCache& operator=(const CFormatCache&) = delete;
    ~CFormatCache();

    // The format of a block read: S_OK when it is the one kept, else VYK_S_FORMAT_CHANGED and it is kept
    // (where it cannot be copied the next block tries again).
    HRESULT Note(const WAVEFORMATEX* format);
    // A task-memory copy of the format kept (null where the copy failed); false when none is kept.
    bool CopyTo(WAVEFORMATEX** format);
    // The channels of the format kept; false when none is kept.
    bool Channels(SHORT* channels);
    void Clear();

private:
    std::mutex m_mutex;
    WAVEFORMATEX* m_format = nullptr; // task memory; m_mutex
};
