#include "shared/convert/mpeg_converter.h"

#include "interfaces/vyk_error.h"
#include "platform/com/activation.h"

CStreamConverterMpeg::CStreamConverterMpeg(WaveFormatBuffer source, WaveFormatBuffer target)
    : CStreamConverter(Mpeg), m_source(std::move(source)), m_target(std::move(target))
{
}

CStreamConverterMpeg* CStreamConverterMpeg::Create(const WAVEFORMATEX* source, const WAVEFORMATEX* target,
                                                   HRESULT* code)
{
    // Points code at a local when the caller passes none, so every later path can write the result
    // without a null check.
    HRESULT dummy = 0;
    if (!code) code = &dummy;
    // Only the source tag is checked here; the target is only checked to be present.
    if (!source || !target ||
        (source->wFormatTag != WAVE_FORMAT_MPEG && source->wFormatTag != WAVE_FORMAT_MPEGLAYER3)) {
        *code = VYK_CONV_BAD_ARGUMENTS;
        return nullptr;
    }
    WaveFormatBuffer s = DuplicateWaveFormat(source);
    WaveFormatBuffer t = DuplicateWaveFormat(target);
    if (!s || !t) {
        *code = VYK_CONV_OUT_OF_MEMORY;
        return nullptr;
    }
    auto* converter = new CStreamConverterMpeg(std::move(s), std::move(t));
    *code = platform::createInstance(QStringLiteral("VYK.MpegDecoder"), converter->m_decoder, CLSCTX_ALL);
    // A successful creation that still leaves m_decoder empty counts as a failure, and
    // VYK_CONV_NO_MPEG_DECODER is reported in place of the success code.
    if (FAILED(*code) || !converter->m_decoder) {
        if (!FAILED(*code)) *code = VYK_CONV_NO_MPEG_DECODER;
        delete converter;
        return nullptr;
    }
    *code = 0;
    return converter;
}

HRESULT CStreamConverterMpeg::Convert(const VYKBUFFER& input, VYKBUFFER* output, DWORD* consumed,
                                      bool taskMemory)
{
    // Zeroed first, so each early return reports that no input was used.
    if (consumed) *consumed = 0;
    if (input.dwSize == 0 || !input.pBuffer || !output) return VYK_MPEG_EMPTY_INPUT;
    // The caller's previous buffer is released, and the output is emptied before the decoder
    // check, so a failed call leaves no stale pointer behind.
    FreeConverterBuffer(output->pBuffer, taskMemory);
    *output = VYKBUFFER{};
    if (!m_decoder) return VYK_CONV_NO_MPEG_DECODER;
    DWORD read = 0;
    const HRESULT hr = m_decoder->Decode(input, output, &read);
    // The count the decoder reports is passed on even when hr signals failure.
    if (consumed) *consumed = read;
    return hr;
}

namespace {

ComPtr<IVYKError> errorsOf(const ComPtr<IVykMpegDecoder>& decoder)
{
    return decoder ? decoder.as<IVYKError>() : ComPtr<IVYKError>();
}

} // namespace

HRESULT CStreamConverterMpeg::ErrorSource(HRESULT code, QString* source)
{
    const ComPtr<IVYKError> errors = errorsOf(m_decoder);
    return errors ? errors->ErrorSource(code, source) : CVYKError::ErrorSource(code, source);
}

HRESULT CStreamConverterMpeg::ErrorHelp(HRESULT code, QString* helpFile, ULONG* helpContext)
{
    const ComPtr<IVYKError> errors = errorsOf(m_decoder);
    return errors ? errors->ErrorHelp(code, helpFile, helpContext)
                  : CVYKError::ErrorHelp(code, helpFile, helpContext);
}

HRESULT CStreamConverterMpeg::ErrorDescription(HRESULT code, QString* description)
{
    const ComPtr<IVYKError> errors = errorsOf(m_decoder);
    return errors ? errors->ErrorDescription(code, description)
                  : CVYKError::ErrorDescription(code, description);
}

bool IsMpegFormat(const WAVEFORMATEX* format)
{
    // Both the tag and the exact extra size must match, so a tag 0x0055 header with 22 extra bytes
    // is rejected.
    return format &&
           ((format->wFormatTag == WAVE_FORMAT_MPEG && format->cbSize == MPEG1_WFX_EXTRA_BYTES) ||
            (format->wFormatTag == WAVE_FORMAT_MPEGLAYER3 && format->cbSize == MPEGLAYER3_WFX_EXTRA_BYTES));
}
