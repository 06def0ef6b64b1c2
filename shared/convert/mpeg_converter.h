// The MPEG audio stream converter: hands the frames of one sub-stream (layers I to III) to the MPEG decoder
// component "VYK.MpegDecoder" and answers error texts from that object.
//
// Threads: made and used on one thread (the decoder object is made on it); no lock.
#pragma once

#include "interfaces/vyk_mpeg_decoder.h"
#include "platform/com/com_ptr.h"
#include "shared/convert/stream_converter.h"

class CStreamConverterMpeg : public CStreamConverter {
public:
    // VYK_CONV_BAD_ARGUMENTS unless both formats are given and the source tag is MPEG (0x0050) or MPEG layer
    // 3 (0x0055); otherwise the result of creating the decoder object (none on failure).
    static CStreamConverterMpeg* Create(const WAVEFORMATEX* source, const WAVEFORMATEX* target,
                                        HRESULT* code);

    // 0xFFFFFFFF for an empty input or a missing output; VYK_CONV_NO_MPEG_DECODER without a decoder object;
    // else the decoder's result. The output is task memory: taskMemory must be set.
    HRESULT Convert(const VYKBUFFER& input, VYKBUFFER* output, DWORD* consumed, bool taskMemory) override;
    DWORD GetSourceBlockAlign() const override { return WaveBlockAlign(m_source.get()); }
    const WAVEFORMATEX* GetTargetFormat() const override { return m_target.get(); }
    DWORD OutputSize(DWORD) const override { return 0; }
    DWORD InputSize(DWORD) const override { return 0; }

    // The decoder object's answers; VYK_NO_TEXT_FOR_CODE without the object or its IVYKError.
    HRESULT ErrorSource(HRESULT code, QString* source) override;
    HRESULT ErrorHelp(HRESULT code, QString* helpFile, ULONG* helpContext) override;
    HRESULT ErrorDescription(HRESULT code, QString* description) override;

private:
    CStreamConverterMpeg(WaveFormatBuffer source, WaveFormatBuffer target);

    WaveFormatBuffer m_source;
    WaveFormatBuffer m_target;
    ComPtr<IVykMpegDecoder> m_decoder;
};

// Tag 0x0050 with extra size 22, or tag 0x0055 with extra size 12.
bool IsMpegFormat(const WAVEFORMATEX* format);
