// The failure codes of the MPEG decoder component (FACILITY_VYK_MPEG_DECODER) and the texts of its string
// table.
#pragma once

#include "interfaces/vyk_error_codes.h"

#include <QString>

inline constexpr HRESULT MPEGDEC_E_NOTRAISED = VYK_HR(0xE00FA001);
inline constexpr HRESULT MPEGDEC_E_NOSYNC = VYK_HR(0xE00FA002);      // no frame syncword found
inline constexpr HRESULT MPEGDEC_E_NOHOLDER = VYK_HR(0xE00FA003);    // the object has no decoder holder
inline constexpr HRESULT MPEGDEC_E_DECODERINIT = VYK_HR(0xE00FA004); // the layer decoder failed to start
inline constexpr HRESULT MPEGDEC_E_BADHEADER = VYK_HR(0xE00FA005); // no header, frame length 0, decoder fault
inline constexpr HRESULT MPEGDEC_E_TOOSHORT = VYK_HR(0xE00FA006);  // under 4 bytes, or no matching frame
inline constexpr HRESULT MPEGDEC_E_FRAMETOOLONG =
    VYK_HR(0xE00FA007); // the frame is longer than the bytes given
inline constexpr HRESULT MPEGDEC_E_OUTOFMEMORY = VYK_HR(0xE00FA008); // the PCM buffer could not grow
inline constexpr HRESULT MPEGDEC_E_LASTFRAMECUT =
    VYK_HR(0xE00FA009); // the last frame is cut; Decode succeeds

// The module's string table: strings 101-108 are the texts of the codes 0xE00FA001-0xE00FA008, string 109
// the error source. A loaded language library's texts take their place.
inline constexpr UINT IDS_MPEGDEC_ERROR_SOURCE = 109;

// Makes the decoder's table the module's own (once; any thread).
void InitMpegDecoderStrings();
// A string of the module's table, through its resource instance.
QString mpegDecoderString(UINT id);

// String 109, the error source of every code.
QString mpegDecoderErrorSource();
// The text of one of the component's codes; empty for any other code.
QString mpegDecoderErrorText(HRESULT code);
// The result ErrorSource and ErrorDescription give: 0 for codes of FACILITY_VYK_MPEG_DECODER, else
// VYK_NO_TEXT_FOR_CODE.
HRESULT mpegDecoderErrorResult(HRESULT code);
