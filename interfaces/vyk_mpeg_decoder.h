// IVykMpegDecoder, the custom interface of the MPEG decoder component, and its records.
#pragma once

#include "interfaces/vyk_buffer.h"
#include "platform/com/unknown.h"

#include <cstdint>

// The fields of an MPEG audio frame header, in the order of the standard.
struct VYKMPEG_HEAD {
    std::int32_t sync = 0;     // 0xFFF for MPEG-1 and MPEG-2, 0xFFE for the 8/11.025/12 kHz extension
    std::int32_t id = 0;       // 1 MPEG-1, 0 MPEG-2
    std::int32_t option = 0;   // layer field: 3 layer I, 2 layer II, 1 layer III
    std::int32_t prot = 0;     // protection bit
    std::int32_t br_index = 0; // bit-rate index
    std::int32_t sr_index = 0; // sampling-frequency index
    std::int32_t pad = 0;      // padding bit
    std::int32_t private_bit = 0;
    std::int32_t mode = 0; // 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel
    std::int32_t mode_ext = 0;
    std::int32_t cr = 0; // copyright bit
    std::int32_t original = 0;
    std::int32_t emphasis = 0;
};
static_assert(sizeof(VYKMPEG_HEAD) == 13 * 4);

struct VYKDEC_INFO {
    std::int32_t channels = 0;
    std::int32_t outvalues = 0;
    std::int32_t samprate = 0;
    std::int32_t bits = 0;
    std::int32_t framebytes = 0;
    std::int32_t type = 0;
};
static_assert(sizeof(VYKDEC_INFO) == 6 * 4);

struct IVykMpegDecoder : IUnknown {
    VYK_DECLARE_IID("F96E444D-0354-11D3-BF64-080009DE422E")
    using BaseInterface = IUnknown;

    virtual HRESULT GetInfo(VYKBUFFER BufferMp3, VYKDEC_INFO* pDecInfo) = 0;
    virtual HRESULT CanDecode(DWORD dwSize, const BYTE* pData, VYKMPEG_HEAD* pMpegHead,
                              std::int32_t* piBitrate, DWORD* pdwSearchAhead, DWORD* pdwFramebytes) = 0;
    virtual HRESULT CanDecode2(VYKBUFFER BufferMp3) = 0;
    // Decodes the frames of Mp3In into one task-memory block of 16-bit PCM in *pPCMOut.
    virtual HRESULT Decode(VYKBUFFER Mp3In, VYKBUFFER* pPCMOut, DWORD* pdwBytesRead) = 0;
};

inline constexpr IID IID_IVykMpegDecoder = IVykMpegDecoder::iid;
inline constexpr CLSID CLSID_VYKXingMpegDecode = makeGuid("F96E444E-0354-11D3-BF64-080009DE422E");
inline constexpr GUID LIBID_VykMpegDecoderLib = makeGuid("F96E4440-0354-11D3-BF64-080009DE422E");
