// COpenFromWeb, IVYKProvideAudio: blocks, seeks and formats for the player.
#include "sources/web/open_from_web.h"

#include "platform/com/task_memory.h"
#include "shared/store/store_codes.h"
#include "sources/web/open_from_web_internal.h"

using namespace open_from_web;

// Serves the player through COpenFromWeb: blocks, seeks, closing, output and block-time settings,
// and the audio format. ReadAudio and Seek open the audio on demand and pass m_core's codes back
// as HRESULTs. A negative read code is an HRESULT, which stays with a converter's own error record
// or else becomes a connection failure. Each format handed out by ReadAudio is noted in
// m_formatCache, so that GetFormat and get_Channels can answer from it before opening anything.
HRESULT COpenFromWeb::ReadAudio(VYKAUDIODATA* pData, WAVEFORMATEX** ppFormat, LONG* pPosition)
{
    if (!pData || !ppFormat || !pPosition) return E_POINTER;
    *pData = VYKAUDIODATA{};
    *ppFormat = nullptr;
    *pPosition = 0;
    const HRESULT opened = OpenAudio();
    // An open that fails here is reported as the connection's failure, not as a plain error.
    if (FAILED(opened)) return connectionFailure(opened);
    // Where bytes are missing the core asks for them and gives 0 with an empty block ("Buffering...");
    // a failure to download comes back as its HRESULT.
    const long code = m_core->ReadBlock(pData, ppFormat, pPosition);
    if (code < 0) {
        // A converter's failure keeps its record; a download's is the connection's.
        CVYKErrorRecord record;
        if (reader().TakeConverterFailure(HRESULT(code), &record)) {
            {
                // The error map is written under the object's lock, and the error info is raised
                // after the lock is released.
                auto lock = lockObject();
                ErrorMap().SetError(HRESULT(code), record.source, record.description, record.helpFile,
                                    record.helpContext);
            }
            RaiseComErrorInfo(record.source, record.description, record.helpFile, record.helpContext);
            return HRESULT(code);
        }
        return connectionFailure(HRESULT(code));
    }
    // Positive codes, such as end of range, are mapped by failCode.
    if (code != 0) return failCode(code);
    return *ppFormat ? m_formatCache.Note(*ppFormat) : S_OK;
}

HRESULT COpenFromWeb::Seek(LONG position)
{
    RETURN_IF_FAILED(OpenAudio());
    const long code = m_core->Seek(position);
    // Out of range goes through fail so that it carries the component's own message.
    if (code == VYK_TIME_OUT_OF_RANGE) return fail(VYK_TIME_OUT_OF_RANGE);
    return code == 0 ? S_OK : failCode(code);
}

HRESULT COpenFromWeb::CloseFile()
{
    const long code = reader().CloseFile();
    {
        // The file at the read position gets its final name once every byte is there.
        CArrayVelmAudio& files = reader().FileSet();
        const LONG position = reader().GetPosition();
        std::lock_guard set(files.GetMutex());
        const int index = files.IndexAtOffset(position);
        // An index below 0 means no file covers the read position, so nothing is completed.
        if (index >= 0) files.GetAt(index)->CompleteIfNoneMissing();
    }
    return code == 0 ? S_OK : failCode(code);
}

HRESULT COpenFromWeb::SetOutputFormat(const WAVEFORMATEX* pFormat)
{
    if (!pFormat) return Error(E_INVALIDARG);
    // Only wFormatTag is used, as the reader's decode mode; the rest of the format is ignored.
    reader().SetDecodeMode(SHORT(pFormat->wFormatTag));
    return S_OK;
}

HRESULT COpenFromWeb::GetFormat(WAVEFORMATEX** ppFormat)
{
    if (!ppFormat) return E_POINTER;
    *ppFormat = nullptr;
    // A cache hit that leaves the pointer null means the copy could not be allocated.
    if (m_formatCache.CopyTo(ppFormat)) return *ppFormat ? S_OK : E_OUTOFMEMORY;
    RETURN_IF_FAILED(OpenAudio());
    return reader().CopyRangeStartOutputFormat(ppFormat) == 0 ? S_OK : E_UNEXPECTED;
}

HRESULT COpenFromWeb::get_Channels(SHORT* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = 2;
    // 2 stays the answer only if the cache supplies no count.
    if (m_formatCache.Channels(pVal)) return S_OK;
    RETURN_IF_FAILED(OpenAudio());
    const int channels = reader().GetChannels();
    if (channels < 0) return E_UNEXPECTED;
    *pVal = SHORT(channels);
    return S_OK;
}

HRESULT COpenFromWeb::get_Position(LONG* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = reader().GetPosition();
    return S_OK;
}

HRESULT COpenFromWeb::get_BufferCount(SHORT* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = VYK_BUFFER_COUNT_ANY;
    return S_OK;
}

HRESULT COpenFromWeb::get_BlockTime(LONG* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = LONG(reader().GetBlockTime());
    return S_OK;
}

HRESULT COpenFromWeb::put_BlockTime(LONG newVal)
{
    // Values below VYK_MIN_BLOCK_TIME_MS are raised to it before the reader applies its own
    // limits.
    reader().SetBlockTime(DWORD(std::max(newVal, VYK_MIN_BLOCK_TIME_MS)));
    return S_OK;
}
