// CMpegDecoder, the class behind the coclass VYKXingMpegDecode: IVykMpegDecoder over the decoding
// core. Aggregatable. Registered with the threading model "Both": the object has no thread affinity,
// and its custom interface has no proxy, so it must live in the apartment of the thread that makes
// it (the reading thread of an audio source, which is a multithreaded-apartment thread in the
// player). Its caller serialises the calls; the object takes no lock.
#pragma once

#include "decoder/mpeg_decoder_core.h"
#include "interfaces/vyk_error.h"
#include "interfaces/vyk_mpeg_decoder.h"
#include "interfaces/vyk_services.h"
#include "platform/com/com_object.h"

// IVYKError here is a fixed table: the object records no errors, so every code of facility 0x0F has
// its text and result 0, any other code no text and VYK_NO_TEXT_FOR_CODE.
// IVYKSystemInfo gives two lines: the component's name and its file version.
class CMpegDecoder final
    : public platform::ComObject<CMpegDecoder, IVykMpegDecoder,
                                 platform::DispatchImpl<CMpegDecoder, IVYKError>,
                                 platform::SecondaryDispatch<CMpegDecoder, IVYKSystemInfo,
                                                             &VYKSystemInfoDispatchTable<CMpegDecoder>>> {
public:
    static constexpr bool aggregatable = true;
    static const platform::DispatchTable& dispatchTable() { return VYKErrorDispatchTable<CMpegDecoder>(); }

    HRESULT GetInfo(VYKBUFFER BufferMp3, VYKDEC_INFO* pDecInfo) override;
    HRESULT CanDecode(DWORD dwSize, const BYTE* pData, VYKMPEG_HEAD* pMpegHead, std::int32_t* piBitrate,
                      DWORD* pdwSearchAhead, DWORD* pdwFramebytes) override;
    HRESULT CanDecode2(VYKBUFFER BufferMp3) override;
    HRESULT Decode(VYKBUFFER Mp3In, VYKBUFFER* pPCMOut, DWORD* pdwBytesRead) override;

    HRESULT ErrorSource(HRESULT code, QString* source) override;
    HRESULT ErrorHelp(HRESULT code, QString* helpFile, ULONG* helpContext) override;
    HRESULT ErrorDescription(HRESULT code, QString* description) override;
    HRESULT ClearError(HRESULT code) override;
    HRESULT ClearAllErrors() override;

    // VT_ARRAY | VT_BSTR: "VYK Xing Mpeg Decoder\t" and "Version\t" with the module's file version.
    HRESULT get_SystemInfo(Variant* pVal) override;

private:
    CMpegDecoderCore m_core;
};

// "VYK.MpegDecoder.1", "VYK.MpegDecoder".
inline constexpr const char* kMpegDecoderProgId = "VYK.MpegDecoder.1";
inline constexpr const char* kMpegDecoderIndependentProgId = "VYK.MpegDecoder";
