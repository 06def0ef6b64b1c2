// CStoreAudioReader: decoding, the converter from a file's format to 16-bit PCM and the stream of decoded
// audio across blocks, seeks and files.
#include "sources/reader/store_audio_reader.h"

#include "platform/com/task_memory.h"
#include "shared/convert/wave_format_tags.h"
#include "shared/store/store_codes.h"

#include <algorithm>

long CStoreAudioReader::PrepareConverter(const WAVEFORMATEX* format)
{
    Lock lock(*this);
    if (!format) return VYK_NO_WAVE_FORMAT;
    if (m_converter && !SameWaveFormatHeader(m_converter->SourceFormat(), format)) m_converter.reset();
    if (!m_converter) {
        HRESULT code = 0;
        m_converter.reset(CWaveConverter::Create(format, &code));
        if (!m_converter) return code ? long(code) : long(VYK_CONV_OUT_OF_MEMORY);
    }
    return 0;
}

const WAVEFORMATEX* CStoreAudioReader::GetOutputFormat() const
{
    Lock lock(*this);
    return m_converter ? m_converter->TargetFormat() : nullptr;
}

long CStoreAudioReader::convertBlock(const BlockRead& read, DWORD count, VYKAUDIODATA* data,
                                     WAVEFORMATEX** format)
{
    long result = PrepareConverter(m_current->GetFormat(false));
    if (result != 0) return result;
    DWORD consumed = 0;
    const HRESULT hr = m_converter->Convert(VYKBUFFER{count, read.block}, data, &consumed);
    if (hr != 0) {
        recordConverterFailure(hr);
        return long(hr);
    }
    m_decodedFile = m_current;
    m_heldEnd = nullptr;
    // Nothing taken from the end of a file that a later file follows (a sub-stream's frame whose partner
    // was cut off): those bytes never become whole, so they are passed over rather than handed back for ever.
    if (consumed == 0 && ULONGLONG(read.cur) + count >= m_current->GetDataEnd() && isFinal(m_current))
        consumed = count;
    if (consumed < count) result = m_current->SeekData(read.cur + consumed);
    if (result == 0 && !(*format = CopyWaveFormat(m_converter->TargetFormat())))
        result = VYK_STORE_OUT_OF_MEMORY;
    return result;
}

void CStoreAudioReader::recordConverterFailure(HRESULT hr)
{
    VYK_ASSERT_HELD(m_mutex);
    if (DWORD(hr) <= 0xFFFF) return;
    CVYKErrorRecord record;
    m_converter->ErrorSource(hr, &record.source);
    m_converter->ErrorDescription(hr, &record.description);
    m_converter->ErrorHelp(hr, &record.helpFile, &record.helpContext);
    m_converterFailures[hr] = std::move(record);
}

bool CStoreAudioReader::TakeConverterFailure(HRESULT code, CVYKErrorRecord* record)
{
    Lock lock(*this);
    const auto found = m_converterFailures.find(code);
    if (found == m_converterFailures.end()) return false;
    *record = std::move(found->second);
    m_converterFailures.erase(found);
    return true;
}

long CStoreAudioReader::startStreamAt(CVelmAudio* file, DWORD* byte)
{
    VYK_ASSERT_HELD(m_mutex);
    if (!m_converter || file == m_decodedFile) return 0;
    m_decodedFile = nullptr;
    // The stored bytes around the byte, read for the converter to settle its decoders on; a file's start
    // needs none, and a read that fails leaves the converter restarted without them.
    const DWORD lead = m_converter->SettleLead();
    const DWORD start = file->GetDataStart();
    const DWORD from = lead > 0 && *byte > start ? *byte - std::min(lead, *byte - start) : *byte;
    const DWORD end = DWORD(std::min<ULONGLONG>(ULONGLONG(*byte) + lead, presentEnd(file, *byte)));
    DWORD count = from < *byte && end > from ? end - from : 0;
    BYTE* bytes = nullptr;
    if (count > 0 && (file->SeekData(from) != 0 || file->ReadData(&count, &bytes) != 0)) count = 0;
    DWORD resume = 0;
    const HRESULT hr = m_converter->Settle(count > 0 ? bytes : nullptr, count, *byte - from, &resume);
    CoTaskMemFree(bytes);
    if (hr != 0) {
        m_converter.reset();
        return long(hr);
    }
    *byte = from + resume;
    return 0;
}

long CStoreAudioReader::finishStream(VYKAUDIODATA* data, WAVEFORMATEX** format)
{
    VYK_ASSERT_HELD(m_mutex);
    if (m_outputMode.load() != VYK_OUTPUT_PCM || !m_converter || !m_decodedFile) return 0;
    m_decodedFile = nullptr;
    const HRESULT hr = m_converter->Finish(data);
    if (hr != 0) {
        recordConverterFailure(hr);
        return long(hr);
    }
    if (data->dwCount > 0 && !*format && !(*format = CopyWaveFormat(m_converter->TargetFormat())))
        return VYK_STORE_OUT_OF_MEMORY;
    return 0;
}

long CStoreAudioReader::finishHeldStream(VYKAUDIODATA* data, WAVEFORMATEX** format)
{
    VYK_ASSERT_HELD(m_mutex);
    if (!m_heldEnd || m_heldEnd != m_decodedFile || m_current || !isFinal(m_heldEnd)) return 0;
    m_heldEnd = nullptr;
    return finishStream(data, format);
}

bool CStoreAudioReader::isFinal(const CVelmAudio* file) const
{
    const int count = m_files->GetCount();
    if (count > 0 && file != m_files->GetAt(count - 1)) return true;
    if (!m_following.load()) return true;
    return file->HasDataSize() && file->IsEmpty() && file->GetPresentEnd() >= file->GetDataEnd() &&
           !file->GetName().endsWith(QLatin1String(".tmp"), Qt::CaseInsensitive);
}
