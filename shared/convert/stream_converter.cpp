/*
 * Provides the converters' error-text defaults, a pair of matching buffer allocators, and the
 * compression manager side: listing its drivers, testing whether one can convert a format pair,
 * and the ACM stream converter. Create copies both formats, and Open then closes whatever is open,
 * takes the first listed driver that accepts the source, and opens a stream on it. Convert
 * allocates its output with the allocator the flag names, and FreeConverterBuffer must be given
 * the same flag. The stream must be closed before the driver it was opened on, and Close keeps
 * that order.
 */
#include "shared/convert/stream_converter.h"

#include "platform/com/task_memory.h"

#include <cstdlib>
#include <cstring>

HRESULT CVYKError::ErrorSource(HRESULT, QString* source)
{
    // The output text is cleared, so a caller never reads text left from an earlier query.
    if (source) source->clear();
    return VYK_NO_TEXT_FOR_CODE;
}

HRESULT CVYKError::ErrorHelp(HRESULT, QString* helpFile, ULONG* helpContext)
{
    if (helpFile) helpFile->clear();
    if (helpContext) *helpContext = 0;
    return VYK_NO_TEXT_FOR_CODE;
}

HRESULT CVYKError::ErrorDescription(HRESULT, QString* description)
{
    if (description) description->clear();
    return VYK_NO_TEXT_FOR_CODE;
}

HRESULT CStreamConverter::Finish(VYKBUFFER* output, bool)
{
    // The base converter holds no PCM back, so the end of its stream yields an empty buffer.
    if (output) *output = VYKBUFFER{};
    return 0;
}

void FreeConverterBuffer(BYTE* buffer, bool taskMemory)
{
    if (taskMemory)
        CoTaskMemFree(buffer);
    else
        std::free(buffer);
}

BYTE* AllocConverterBuffer(std::size_t size, bool taskMemory)
{
    // One byte at least, so that an empty result still has a buffer to free.
    if (size == 0) size = 1;
    return static_cast<BYTE*>(taskMemory ? CoTaskMemAlloc(size) : std::malloc(size));
}

namespace {

// Callback for acmDriverEnum: instance carries the list, and returning FALSE once 60 ids are
// stored stops the enumeration, so any further drivers are left out.
BOOL addDriver(HACMDRIVERID id, DWORD_PTR instance, DWORD)
{
    auto* list = reinterpret_cast<AcmDriverList*>(instance);
    if (list->count >= DWORD(AcmDriverList::kMaxDrivers)) return FALSE;
    list->ids[list->count++] = id;
    return TRUE;
}

bool hasTagDetails(HACMDRIVER driver, WORD tag)
{
    ACMFORMATTAGDETAILS details;
    details.dwFormatTag = tag;
    // Succeeds only when the driver reports details for this tag, which is how the code tells that
    // a driver handles the source tag.
    return acmFormatTagDetails(driver, &details, ACM_FORMATTAGDETAILSF_FORMATTAG) == MMSYSERR_NOERROR;
}

// A suggestion buffer large enough for any format the drivers suggest.
struct Suggestion {
    // Aligned so that format() can view the bytes as a WAVEFORMATEX, and zeroed so that bytes past
    // a short target copy are 0.
    alignas(WAVEFORMATEX) BYTE bytes[256] = {};
    WAVEFORMATEX* format() { return reinterpret_cast<WAVEFORMATEX*>(bytes); }
};

} // namespace

void EnumAcmDrivers(AcmDriverList* list)
{
    if (!list) return;
    // Reset before enumerating, so a reused list is filled afresh instead of being appended to.
    list->count = 0;
    acmDriverEnum(addDriver, reinterpret_cast<DWORD_PTR>(list), 0);
}

bool CanAcmConvert(const WAVEFORMATEX* source, const WAVEFORMATEX* target, const AcmDriverList* drivers,
                   bool anyTarget)
{
    if (!source || !target || !drivers) return false;
    const std::size_t targetSize = WaveFormatSize(target);
    for (DWORD i = 0; i < drivers->count && i < DWORD(AcmDriverList::kMaxDrivers); ++i) {
        HACMDRIVER driver = nullptr;
        if (acmDriverOpen(&driver, drivers->ids[i], 0) != MMSYSERR_NOERROR) continue;
        Suggestion suggestion;
        // The target is the template whose restricted fields acmFormatSuggest keeps; a target over
        // 256 bytes is cut short here.
        std::memcpy(suggestion.bytes, target, std::min(targetSize, sizeof(suggestion.bytes)));
        // The bits too for an exact target: the PCM converter suggests a PCM source its own bits.
        const DWORD restrictions = ACM_FORMATSUGGESTF_WFORMATTAG | ACM_FORMATSUGGESTF_NCHANNELS |
                                   (anyTarget ? 0 : ACM_FORMATSUGGESTF_WBITSPERSAMPLE);
        bool fits = acmFormatSuggest(driver, source, suggestion.format(), sizeof(suggestion.bytes),
                                     restrictions) == MMSYSERR_NOERROR &&
                    hasTagDetails(driver, source->wFormatTag);
        // For an exact match the rate is the field left free. For example, a 16-bit stereo 22050
        // Hz target matches only when the driver also suggests 22050 Hz and the same extra bytes.
        if (fits && !anyTarget)
            fits = targetSize <= sizeof(suggestion.bytes) &&
                   WaveFormatSize(suggestion.format()) == targetSize &&
                   std::memcmp(suggestion.bytes, target, targetSize) == 0;
        // Each driver is closed whether it fits or not; the test keeps nothing open.
        acmDriverClose(driver, 0);
        if (fits) return true;
    }
    return false;
}

CStreamConverterAcm::CStreamConverterAcm(WaveFormatBuffer source, WaveFormatBuffer target,
                                         const AcmDriverList& drivers)
    : CStreamConverter(Acm), m_source(std::move(source)), m_target(std::move(target)), m_drivers(drivers)
{
}

CStreamConverterAcm::~CStreamConverterAcm()
{
    Close();
}

CStreamConverterAcm* CStreamConverterAcm::Create(const WAVEFORMATEX* source, const WAVEFORMATEX* target,
                                                 const AcmDriverList* drivers, HRESULT* code)
{
    HRESULT dummy = 0;
    if (!code) code = &dummy;
    if (!source || !target || !drivers) {
        *code = VYK_CONV_BAD_ARGUMENTS;
        return nullptr;
    }
    WaveFormatBuffer s = DuplicateWaveFormat(source);
    WaveFormatBuffer t = DuplicateWaveFormat(target);
    if (!s || !t) {
        *code = VYK_CONV_OUT_OF_MEMORY;
        return nullptr;
    }
    auto* converter = new CStreamConverterAcm(std::move(s), std::move(t), *drivers);
    *code = converter->Open();
    if (*code != 0) {
        delete converter;
        return nullptr;
    }
    return converter;
}

void CStreamConverterAcm::Close()
{
    // The stream goes first because it was opened on m_driver.
    if (m_stream) acmStreamClose(m_stream, 0);
    m_stream = nullptr;
    if (m_driver) acmDriverClose(m_driver, 0);
    m_driver = nullptr;
    // Clearing the cached sizes makes the next Convert query the new stream instead of reusing a
    // size from the old one.
    m_lastInputSize = m_lastOutputSize = 0;
}

bool CStreamConverterAcm::FindDriver()
{
    // Unlike CanAcmConvert, this also restricts the rate, and it does not compare the suggestion
    // with the target; acmStreamOpen decides whether the pair works.
    const std::size_t targetSize = WaveFormatSize(m_target.get());
    for (DWORD i = 0; i < m_drivers.count && i < DWORD(AcmDriverList::kMaxDrivers); ++i) {
        HACMDRIVER driver = nullptr;
        if (acmDriverOpen(&driver, m_drivers.ids[i], 0) != MMSYSERR_NOERROR) continue;
        Suggestion suggestion;
        std::memcpy(suggestion.bytes, m_target.get(), std::min(targetSize, sizeof(suggestion.bytes)));
        if (acmFormatSuggest(driver, m_source.get(), suggestion.format(), sizeof(suggestion.bytes),
                             ACM_FORMATSUGGESTF_WFORMATTAG | ACM_FORMATSUGGESTF_NCHANNELS |
                                 ACM_FORMATSUGGESTF_NSAMPLESPERSEC | ACM_FORMATSUGGESTF_WBITSPERSAMPLE) ==
                MMSYSERR_NOERROR &&
            hasTagDetails(driver, m_source->wFormatTag)) {
            // The accepting driver stays open as m_driver until Close.
            m_driver = driver;
            return true;
        }
        acmDriverClose(driver, 0);
    }
    return false;
}

HRESULT CStreamConverterAcm::Open()
{
    Close();
    if (!FindDriver()) return VYK_CONV_NO_ACM_DRIVER;
    // The MMRESULT is returned as the HRESULT, so 0 is success and the manager's error numbers
    // pass through unchanged.
    return HRESULT(acmStreamOpen(&m_stream, m_driver, m_source.get(), m_target.get(), nullptr, 0, 0, 0));
}

DWORD CStreamConverterAcm::OutputSize(DWORD n) const
{
    DWORD size = 0;
    // Gives 0 when there is no stream or the manager cannot size the block; the SOURCE flag asks
    // for the output bytes that n input bytes need.
    if (!m_stream || acmStreamSize(m_stream, n, &size, ACM_STREAMSIZEF_SOURCE) != MMSYSERR_NOERROR) return 0;
    return size;
}

DWORD CStreamConverterAcm::InputSize(DWORD n) const
{
    DWORD size = 0;
    if (!m_stream || acmStreamSize(m_stream, n, &size, ACM_STREAMSIZEF_DESTINATION) != MMSYSERR_NOERROR)
        return 0;
    return size;
}

HRESULT CStreamConverterAcm::Convert(const VYKBUFFER& input, VYKBUFFER* output, DWORD* consumed,
                                     bool taskMemory)
{
    DWORD ignored = 0;
    if (!consumed) consumed = &ignored;
    *consumed = 0;
    if (input.dwSize == 0 || !input.pBuffer || !output) return VYK_CONV_EMPTY_INPUT;
    FreeConverterBuffer(output->pBuffer, taskMemory);
    *output = VYKBUFFER{};
    if (!m_stream) return HRESULT(MMSYSERR_INVALHANDLE);

    // The output size is queried again only when the block size changes; equal blocks reuse
    // m_lastOutputSize.
    if (input.dwSize != m_lastInputSize) {
        m_lastInputSize = input.dwSize;
        m_lastOutputSize = OutputSize(input.dwSize);
    }
    // If the size query gave 0, AllocConverterBuffer still returns one byte, and the conversion
    // result then decides what happens.
    BYTE* buffer = AllocConverterBuffer(m_lastOutputSize, taskMemory);
    if (!buffer) return HRESULT(MMSYSERR_NOMEM);

    ACMSTREAMHEADER header;
    header.pbSrc = input.pBuffer;
    header.cbSrcLength = input.dwSize;
    header.pbDst = buffer;
    header.cbDstLength = m_lastOutputSize;
    // The header is unprepared only after a successful prepare, and it is released before the
    // buffer is handed out or freed.
    MMRESULT result = acmStreamPrepareHeader(m_stream, &header, 0);
    if (result == MMSYSERR_NOERROR) {
        // BLOCKALIGN converts whole source blocks only. With a block align of 1024 and 2500 input
        // bytes, 2048 bytes are used, and *consumed tells the caller to send the other 452 bytes
        // again.
        result = acmStreamConvert(m_stream, &header, ACM_STREAMCONVERTF_BLOCKALIGN);
        acmStreamUnprepareHeader(m_stream, &header, 0);
    }
    if (result != MMSYSERR_NOERROR) {
        // On failure the buffer is freed here, so the output stays empty.
        FreeConverterBuffer(buffer, taskMemory);
        return HRESULT(result);
    }
    output->pBuffer = buffer;
    output->dwSize = header.cbDstLengthUsed;
    *consumed = header.cbSrcLengthUsed;
    return 0;
}

CStreamConverterAcm* CreateAcmConverter16Bit(const WAVEFORMATEX* source, const WAVEFORMATEX* target,
                                             const AcmDriverList* drivers, HRESULT* code)
{
    if (!source || !target) {
        if (code) *code = VYK_CONV_BAD_ARGUMENTS;
        return nullptr;
    }
    // Builds an 18-byte header with no extra bytes and forces 16 bits, so any codec-specific extra
    // data in the given formats is dropped.
    auto plain = [](const WAVEFORMATEX* f) {
        WAVEFORMATEX c{};
        c.wFormatTag = f->wFormatTag;
        c.nChannels = f->nChannels;
        c.nSamplesPerSec = f->nSamplesPerSec;
        c.nAvgBytesPerSec = f->nAvgBytesPerSec;
        c.nBlockAlign = f->nBlockAlign;
        c.wBitsPerSample = 16;
        c.cbSize = 0;
        return c;
    };
    const WAVEFORMATEX s = plain(source);
    const WAVEFORMATEX t = plain(target);
    // Create makes its own copies, so these local formats may go out of scope once it returns.
    return CStreamConverterAcm::Create(&s, &t, drivers, code);
}
