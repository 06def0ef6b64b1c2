// CFormatCache: the format of the last block handed out.
#include "sources/core/format_cache.h"

#include "interfaces/vyk_audio.h"
#include "platform/com/task_memory.h"
#include "shared/store/velm_audio.h"

#include <cstring>

CFormatCache::~CFormatCache()
{
    CoTaskMemFree(m_format);
}

HRESULT CFormatCache::Note(const WAVEFORMATEX* format)
{
    std::lock_guard lock(m_mutex);
    constexpr std::size_t kCompared = 18; // the WAVEFORMATEX fields with cbSize
    if (m_format && std::memcmp(m_format, format, kCompared) == 0) return S_OK;
    WAVEFORMATEX* copy = CopyWaveFormat(format);
    if (!copy) return VYK_S_FORMAT_CHANGED; // the block still goes out; the next one tries again
    CoTaskMemFree(m_format);
    m_format = copy;
    return VYK_S_FORMAT_CHANGED;
}

bool CFormatCache::CopyTo(WAVEFORMATEX** format)
{
    std::lock_guard lock(m_mutex);
    if (!m_format) return false;
    *format = CopyWaveFormat(m_format);
    return true;
}

bool CFormatCache::Channels(SHORT* channels)
{
    std::lock_guard lock(m_mutex);
    if (!m_format) return false;
    *channels = SHORT(m_format->nChannels);
    return true;
}

void CFormatCache::Clear()
{
    std::lock_guard lock(m_mutex);
    CoTaskMemFree(m_format);
    m_format = nullptr;
}
