/*
 * Exposes the decoding core as a component. Each IVykMpegDecoder method forwards to the
 * CMpegDecoderCore member inside MPEGDEC_GUARD, so a std::bad_alloc becomes MPEGDEC_E_OUTOFMEMORY
 * and any other exception becomes MPEGDEC_E_BADHEADER. The IVYKError methods answer from the fixed
 * string table in mpeg_decoder_codes, because the object keeps no error records of its own.
 * get_SystemInfo builds a two-string array from this module's version record.
 */
#include "decoder/mpeg_decoder.h"

#include "decoder/mpeg_decoder_codes.h"
#include "platform/com/variant.h"
#include "shared/errors/version_info.h"

#include <memory>
#include <new>

// Exceptions never leave an interface method: a fault inside the decoder is a decoder failure.
#define MPEGDEC_GUARD(call)                                                                                  \
    try {                                                                                                    \
        return call;                                                                                         \
    } catch (const std::bad_alloc&) {                                                                        \
        return MPEGDEC_E_OUTOFMEMORY;                                                                        \
    } catch (...) {                                                                                          \
        return MPEGDEC_E_BADHEADER;                                                                          \
    }

HRESULT CMpegDecoder::GetInfo(VYKBUFFER BufferMp3,
                              VYKDEC_INFO* pDecInfo){MPEGDEC_GUARD(m_core.GetInfo(BufferMp3, pDecInfo))}

HRESULT CMpegDecoder::CanDecode(DWORD dwSize, const BYTE* pData, VYKMPEG_HEAD* pMpegHead,
                                std::int32_t* piBitrate, DWORD* pdwSearchAhead, DWORD* pdwFramebytes){
    MPEGDEC_GUARD(m_core.CanDecode(dwSize, pData, pMpegHead, piBitrate, pdwSearchAhead, pdwFramebytes))}

HRESULT CMpegDecoder::CanDecode2(VYKBUFFER BufferMp3){MPEGDEC_GUARD(m_core.CanDecode2(BufferMp3))}

HRESULT CMpegDecoder::Decode(VYKBUFFER Mp3In, VYKBUFFER* pPCMOut,
                             DWORD* pdwBytesRead){MPEGDEC_GUARD(m_core.Decode(Mp3In, pPCMOut, pdwBytesRead))}

// The source text is set for any code; only the returned result tells whether the code is one of
// this component's.
HRESULT CMpegDecoder::ErrorSource(HRESULT code, QString* source)
{
    if (!source) return E_POINTER;
    *source = mpegDecoderErrorSource();
    return mpegDecoderErrorResult(code);
}

HRESULT CMpegDecoder::ErrorHelp(HRESULT, QString*, ULONG*)
{
    return E_NOTIMPL;
}

// The text and the result are judged separately: the result looks only at the facility byte, so
// MPEGDEC_E_LASTFRAMECUT (0xE00FA009) gets an empty description with S_OK, since its id 109 lies
// past the code strings.
HRESULT CMpegDecoder::ErrorDescription(HRESULT code, QString* description)
{
    if (!description) return E_POINTER;
    *description = mpegDecoderErrorText(code);
    return mpegDecoderErrorResult(code);
}

// With no recorded errors there is nothing to clear, so every code succeeds.
HRESULT CMpegDecoder::ClearError(HRESULT)
{
    return S_OK;
}

HRESULT CMpegDecoder::ClearAllErrors()
{
    return S_OK;
}

HRESULT CMpegDecoder::get_SystemInfo(Variant* pVal)
{
    if (!pVal) return E_POINTER;
    try {
        // The record of this library, not of the program that loaded it.
        CVersionInfo version(reinterpret_cast<const void*>(&mpegDecoderErrorSource));
        auto lines = std::make_unique<platform::SafeArray>(VT_BSTR, 2);
        // An array that could not be made counts as out of memory.
        if (!lines->isValid()) return E_OUTOFMEMORY;
        QString* text = lines->data<QString>();
        text[0] = QStringLiteral("VYK Xing Mpeg Decoder\t");
        text[1] = QStringLiteral("Version\t") + version.FormatFileVersion(QStringLiteral("%d.%d.%d.%d"));
        *pVal = Variant(std::move(lines));
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}
