// COpenFromDisk, IVYKProvideAudio and IVykOpenFromDiskOptions: blocks, seeks and formats for the player.
#include "sources/disk/open_from_disk.h"

#include "platform/com/task_memory.h"
#include "shared/store/store_codes.h"
#include "sources/disk/open_from_disk_internal.h"

using namespace open_from_disk;

HRESULT COpenFromDisk::ReadAudio(VYKAUDIODATA* pData, WAVEFORMATEX** ppFormat, LONG* pPosition)
{
    // The outputs are cleared first, so any failure leaves an empty block, a null format and
    // position 0.
    if (!pData || !ppFormat || !pPosition) return E_POINTER;
    *pData = VYKAUDIODATA{};
    *ppFormat = nullptr;
    *pPosition = 0;
    // OpenAudio runs on every call, so a read may be the first use of the object.
    const HRESULT hr = OpenAudio();
    if (FAILED(hr)) return hr;
    QString failedFile;
    const long code = m_reader.ReadBlock(pData, ppFormat, pPosition, &failedFile);
    if (code != 0) {
        // When the reader names the failed file, the description gets its path on a second line.
        // The test expects "…corrupted.\n" followed by the file's path.
        const HRESULT hr = failCode(code);
        if (failedFile.isEmpty()) return hr;
        // The failure names its file; later reads pass over that file like a gap.
        QString text;
        ErrorDescription(hr, &text);
        return Error(hr, text + QLatin1Char('\n') + failedFile);
    }
    // A block that carries a format has it noted in m_formatCache, which GetFormat copies from
    // later.
    return *ppFormat ? m_formatCache.Note(*ppFormat) : S_OK;
}

HRESULT COpenFromDisk::Seek(LONG position)
{
    const HRESULT hr = OpenAudio();
    if (FAILED(hr)) return hr;
    LONG ms = position;
    const long code = m_reader.Seek(&ms);
    if (code == VYK_TIME_OUT_OF_RANGE) return fail(VYK_TIME_OUT_OF_RANGE);
    if (code != 0) return failCode(code);
    // A position moved by the reader is still a success, marked by the VYK_S_POSITION_CLAMPED
    // code.
    return ms != position ? VYK_S_POSITION_CLAMPED : S_OK;
}

HRESULT COpenFromDisk::CloseFile()
{
    // Only the reader's current file is closed; this always succeeds.
    m_reader.CloseFile();
    return S_OK;
}

HRESULT COpenFromDisk::SetOutputFormat(const WAVEFORMATEX* pFormat)
{
    if (!pFormat) return Error(E_INVALIDARG);
    // Only wFormatTag is taken from the format.
    m_reader.SetOutputMode(pFormat->wFormatTag);
    return S_OK;
}

HRESULT COpenFromDisk::GetFormat(WAVEFORMATEX** ppFormat)
{
    if (!ppFormat) return E_POINTER;
    *ppFormat = nullptr;
    const HRESULT hr = OpenAudio();
    if (FAILED(hr)) return hr;
    // A cached format that copies out as null means the allocation failed. Without a cached
    // format, the format at the range start is used.
    if (m_formatCache.CopyTo(ppFormat)) return *ppFormat ? S_OK : fail(VYK_STORE_OUT_OF_MEMORY);
    const long code = m_reader.CopyRangeStartOutputFormat(ppFormat);
    return code == 0 ? S_OK : fail(UINT(code));
}

HRESULT COpenFromDisk::get_Channels(SHORT* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = 2;
    const HRESULT hr = OpenAudio();
    if (FAILED(hr)) return hr;
    const int channels = m_reader.GetChannels();
    // A negative count means no wave format is known yet.
    if (channels < 0) return fail(VYK_NO_WAVE_FORMAT);
    *pVal = SHORT(channels);
    return S_OK;
}

HRESULT COpenFromDisk::get_Position(LONG* pVal)
{
    if (!pVal) return E_POINTER;
    const HRESULT hr = OpenAudio();
    if (FAILED(hr)) return hr;
    *pVal = m_reader.GetPosition();
    return S_OK;
}

HRESULT COpenFromDisk::get_BufferCount(SHORT* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = m_bufferCount.load();
    return S_OK;
}

HRESULT COpenFromDisk::get_BlockTime(LONG* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = LONG(m_reader.GetBlockTime());
    return S_OK;
}

HRESULT COpenFromDisk::put_BlockTime(LONG newVal)
{
    // There is a lower bound only; no upper limit is checked here.
    if (newVal < VYK_MIN_BLOCK_TIME_MS) return Error(E_INVALIDARG);
    m_reader.SetBlockTime(DWORD(newVal));
    return S_OK;
}

// ---- IVykOpenFromDiskOptions

HRESULT COpenFromDisk::get_LiveEnd(LONG* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = m_reader.GetLiveEnd() ? 1 : 0;
    return S_OK;
}

HRESULT COpenFromDisk::put_LiveEnd(LONG newVal)
{
    m_reader.SetLiveEnd(newVal != 0);
    return S_OK;
}

HRESULT COpenFromDisk::put_BufferCount(SHORT newVal)
{
    // Zero or negative counts are refused without setting error info, unlike put_BlockTime.
    if (newVal <= 0) return E_INVALIDARG;
    m_bufferCount.exchange(newVal);
    return S_OK;
}
