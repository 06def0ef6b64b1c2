// The codes of the converter chain: the stream converters, the interleavers and the chain raise these as
// plain codes (their texts are the shared fixed texts of these ids, SharedTextIdOf); an owner turns them into
// codes of its own facility. The answer for a code without a text is VYK_NO_TEXT_FOR_CODE
// (interfaces/vyk_error_codes.h).
#pragma once

#include "interfaces/vyk_error_codes.h"

inline constexpr HRESULT VYK_CONV_BAD_ARGUMENTS = 16387;    // bad arguments, missing or unsuitable format
inline constexpr HRESULT VYK_CONV_EMPTY_INPUT = 16388;      // empty input or missing output
inline constexpr HRESULT VYK_CONV_OUT_OF_MEMORY = 16389;    // out of memory, or no converter made
inline constexpr HRESULT VYK_CONV_NO_MPEG_DECODER = 16393;  // MPEG: no decoder object
inline constexpr HRESULT VYK_CONV_NO_ACM_DRIVER = 16394;    // ACM: no driver converts the format
inline constexpr HRESULT VYK_CONV_NO_INTERLEAVER = 16395;   // no interleaver for an interleaved format
inline constexpr HRESULT VYK_CONV_NO_CONVERSION = 16396;    // no driver converts the store format
inline constexpr HRESULT VYK_AAC_BAD_CHANNELS = 16512;      // AAC: a channel count other than 1 or 2
inline constexpr HRESULT VYK_AAC_NO_INSTANCE = 16513;       // AAC: no decoder instance could be made
inline constexpr HRESULT VYK_AAC_NOT_OPEN = 16514;          // AAC: decoding without an instance
inline constexpr HRESULT VYK_AAC_DECODE_FAILED = 16515;     // AAC: the decoder failed inside a frame
inline constexpr HRESULT VYK_AAC_INSTANCE_REPLACED = 16516; // AAC: an instance was replaced
inline constexpr HRESULT VYK_MPEG_EMPTY_INPUT = HRESULT(0xFFFFFFFF);

// Whether a code of building a converter says that the chain has no conversion for the format (rather than
// that memory or a decoder component failed).
constexpr bool IsFormatWithoutConversion(HRESULT code)
{
    return code == VYK_CONV_BAD_ARGUMENTS || code == VYK_CONV_NO_ACM_DRIVER ||
           code == VYK_CONV_NO_INTERLEAVER || code == VYK_CONV_NO_CONVERSION || code == VYK_AAC_BAD_CHANNELS;
}
