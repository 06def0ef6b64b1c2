// The built-in drivers of the Audio Compression Manager stand-in, as the manager sees them:
// an AcmDriver names its format tags, suggests formats and makes codecs; an AcmCodec is the
// conversion state of one stream.
// Drivers are immutable and shared; a codec belongs to one stream and is used by one thread at a time.
#pragma once

#include "platform/media/acm_codes.h"
#include "platform/media/wave_format.h"

#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace platform {

struct AcmFormatTag {
    WORD tag;
    std::string_view name;
    DWORD formatSize; // the largest record of the tag, extra bytes included
};

// The result of one conversion call.
struct AcmConversion {
    DWORD srcUsed = 0;
    DWORD dstUsed = 0;
};

class AcmCodec {
public:
    virtual ~AcmCodec() = default;

    // Destination bytes that srcBytes may give, and source bytes that fill at most dstBytes.
    virtual DWORD destinationSize(DWORD srcBytes) const = 0;
    virtual DWORD sourceSize(DWORD dstBytes) const = 0;
    // Converts whole source blocks that fit the destination. start: forget earlier calls;
    // end: give out what the codec still holds.
    virtual AcmConversion convert(std::span<const BYTE> src, std::span<BYTE> dst, bool start, bool end) = 0;
};

class AcmDriver {
public:
    virtual ~AcmDriver() = default;

    virtual DWORD support() const = 0; // ACMDRIVERDETAILS_SUPPORTF_*
    virtual std::span<const AcmFormatTag> formatTags() const = 0;
    // Fills dst (at least 18 bytes) with a format src converts to, within the restrictions (fdwSuggest).
    virtual MMRESULT suggest(const WAVEFORMATEX& src, WAVEFORMATEX& dst, DWORD fdwSuggest) const = 0;
    // A codec for the conversion, or null when the driver cannot convert src to dst.
    virtual std::unique_ptr<AcmCodec> open(const WAVEFORMATEX& src, const WAVEFORMATEX& dst) const = 0;
};

// The drivers in the order the manager reports them.
std::span<const AcmDriver* const> acmDrivers();

// The PCM converter and the IMA ADPCM decoder.
const AcmDriver& pcmConverterDriver();
const AcmDriver& imaAdpcmDriver();

} // namespace platform
