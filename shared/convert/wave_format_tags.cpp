/*
 * Helpers over WAVEFORMATEX records with their extra bytes: copying and comparing them, reading
 * and setting the interleave bits at the top of the tag, deriving a sub-stream format from an
 * interleaved one and back, and writing texts for the user. MPEG layer 3 keeps its block size in
 * nBlockSize of its longer record, so block lookups and scaling use that field when the extra
 * bytes are present and nBlockAlign otherwise. Codec names come from a fixed list of tags, then
 * from the compression manager.
 */
#include "shared/convert/wave_format_tags.h"

#include "platform/media/acm.h"

#include <cstring>
#include <initializer_list>

namespace {

bool isMpegLayer3(const WAVEFORMATEX* format)
{
    // Checking cbSize keeps the read of nBlockSize, which lies past the 18-byte header, within the
    // record's extra bytes.
    return WaveFormatCodec(format->wFormatTag) == WAVE_FORMAT_MPEGLAYER3 &&
           format->cbSize >= MPEGLAYER3_WFX_EXTRA_BYTES;
}

// The block size field: nBlockSize of MPEG layer 3, else nBlockAlign.
WORD& blockField(WAVEFORMATEX* format)
{
    // The returned reference lets callers scale whichever field holds the block size in place.
    if (isMpegLayer3(format)) return reinterpret_cast<MPEGLAYER3WAVEFORMAT*>(format)->nBlockSize;
    return format->nBlockAlign;
}

} // namespace

std::size_t WaveFormatSize(const WAVEFORMATEX* format)
{
    return format ? sizeof(WAVEFORMATEX) + format->cbSize : 0;
}

WaveFormatBuffer DuplicateWaveFormat(const WAVEFORMATEX* format)
{
    if (!format) return nullptr;
    const std::size_t size = WaveFormatSize(format);
    auto* copy = static_cast<WAVEFORMATEX*>(std::calloc(1, size));
    if (copy) std::memcpy(copy, format, size);
    return WaveFormatBuffer(copy);
}

WaveFormatPtr ShareWaveFormat(const WAVEFORMATEX* format)
{
    // The shared pointer takes over the unique pointer's deleter, so the shared copy is still
    // released with free.
    return WaveFormatPtr(DuplicateWaveFormat(format));
}

bool SameWaveFormatHeader(const WAVEFORMATEX* a, const WAVEFORMATEX* b)
{
    return a && b && std::memcmp(a, b, sizeof(WAVEFORMATEX)) == 0;
}

bool IsInterleavedFormat(const WAVEFORMATEX* format)
{
    return format && (format->wFormatTag & WAVE_FORMAT_INTERLEAVED_FLAG);
}

int WaveStreamCount(const WAVEFORMATEX* format)
{
    if (!format) return 0;
    // Only bit 15 is tested, so any tag with it set counts as two streams.
    return IsInterleavedFormat(format) ? 2 : 1;
}

bool IsMpegFrameFormat(const WAVEFORMATEX* format)
{
    if (!format || IsInterleavedFormat(format)) return false;
    const WORD codec = WaveFormatCodec(format->wFormatTag);
    return codec == WAVE_FORMAT_MPEG || codec == WAVE_FORMAT_MPEGLAYER3;
}

DWORD WaveBlockAlign(const WAVEFORMATEX* format)
{
    if (!format) return 0;
    if (isMpegLayer3(format)) return reinterpret_cast<const MPEGLAYER3WAVEFORMAT*>(format)->nBlockSize;
    return format->nBlockAlign;
}

DWORD WaveBytesPerSecond(const WAVEFORMATEX* format)
{
    if (!format) return 0;
    if (WaveFormatCodec(format->wFormatTag) == WAVE_FORMAT_MPEG2_AAC)
        return format->nAvgBytesPerSec + 9u * format->nChannels;
    return format->nAvgBytesPerSec;
}

WaveFormatBuffer CreateStreamFormat(const WAVEFORMATEX* format)
{
    WaveFormatBuffer stream = DuplicateWaveFormat(format);
    if (!stream || !IsInterleavedFormat(format)) return stream;
    const int n = WaveStreamCount(format);
    // Masking off the top bits leaves the plain codec, so the layer-3 test below still recognises
    // the sub-stream.
    stream->wFormatTag = WaveFormatCodec(stream->wFormatTag);
    stream->nChannels = WORD(stream->nChannels / n);
    stream->nAvgBytesPerSec /= DWORD(n);
    // The block field is chosen by the codec of the whole format, which the sub-stream keeps.
    WORD& block = isMpegLayer3(stream.get())
                      ? reinterpret_cast<MPEGLAYER3WAVEFORMAT*>(stream.get())->nBlockSize
                      : stream->nBlockAlign;
    // For example, 4 channels at 32000 bytes per second with a block of 1044 become 2 channels,
    // 16000 bytes per second and a block of 522.
    block = WORD(block / n);
    return stream;
}

WaveFormatBuffer CreateInterleavedFormat(const WAVEFORMATEX* format, int count)
{
    if (!format || count <= 0) return nullptr;
    WaveFormatBuffer whole = DuplicateWaveFormat(format);
    if (!whole) return nullptr;
    // count - 1 with its four bits in reverse order, bit 0 in bit 15.
    const unsigned bits = unsigned(count - 1);
    WORD reversed = 0;
    for (int i = 0; i < 4; ++i)
        if (bits & (1u << i)) reversed = WORD(reversed | (0x8000u >> i));
    whole->wFormatTag = WORD(whole->wFormatTag + reversed);
    whole->nChannels = WORD(whole->nChannels * count);
    whole->nAvgBytesPerSec *= DWORD(count);
    // The tag now carries the top bits, but isMpegLayer3 masks them off, so a layer-3 format still
    // scales nBlockSize.
    WORD& block = blockField(whole.get());
    block = WORD(block * count);
    return whole;
}

namespace {

// The codec's name for the user; empty when neither the suite nor the compression manager knows it.
QString codecName(const WAVEFORMATEX* format)
{
    switch (WaveFormatCodec(format->wFormatTag)) {
    case WAVE_FORMAT_PCM:
        return QStringLiteral("PCM");
    case WAVE_FORMAT_IMA_ADPCM:
    case WAVE_FORMAT_IMA_ADPCM_ALT1:
        return QStringLiteral("IMA ADPCM");
    case WAVE_FORMAT_MPEG:
        return QStringLiteral("MPEG");
    case WAVE_FORMAT_MPEGLAYER3:
        return QStringLiteral("MP3");
    case WAVE_FORMAT_MPEG2_AAC:
        return QStringLiteral("MPEG-2 AAC");
    default: {
        // The name the compression manager knows for the tag, if any.
        ACMFORMATTAGDETAILS details;
        details.dwFormatTag = format->wFormatTag;
        // A tag the compression manager does not know gives an empty name, and callers fall back
        // to their own texts.
        if (acmFormatTagDetails(nullptr, &details, ACM_FORMATTAGDETAILSF_FORMATTAG) != MMSYSERR_NOERROR)
            return {};
        // Forcing the last character to zero ends the name inside its fixed array before it is
        // converted.
        details.szFormatTag[ACMFORMATTAGDETAILS_FORMATTAG_CHARS - 1] = 0;
        return QString::fromUtf8(details.szFormatTag);
    }
    }
}

// The standard base of the sub-format GUIDs whose first two bytes are a format tag, as stored after them.
constexpr BYTE kSubFormatBase[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                     0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

} // namespace

bool ReadExtensibleAsPlain(WAVEFORMATEX* format)
{
    if (!format || format->wFormatTag != WAVE_FORMAT_EXTENSIBLE ||
        format->cbSize < WAVEFORMATEXTENSIBLE_EXTRA_BYTES)
        return false;
    const auto* extensible = reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(format);
    // The two leading bytes of the sub-format are the tag, and the rest must match the fixed base
    // for the tag to count.
    if (std::memcmp(extensible->SubFormat + 2, kSubFormatBase, sizeof kSubFormatBase) != 0) return false;
    // The tag is read low byte first.
    const WORD tag = WORD(extensible->SubFormat[0] | extensible->SubFormat[1] << 8);
    if (tag != WAVE_FORMAT_PCM && tag != WAVE_FORMAT_IEEE_FLOAT) return false;
    format->wFormatTag = tag;
    // An extra size of 0 drops the extension, so the record now reads as the plain 18-byte header.
    format->cbSize = 0;
    return true;
}

QString WaveFormatDescription(const WAVEFORMATEX* format)
{
    if (!format) return {};
    QString text = codecName(format);
    // A space is added only when there is a codec name to separate from the channel text.
    if (!text.isEmpty()) text += u' ';
    switch (format->nChannels) {
    case 1:
        text += QStringLiteral("Mono, ");
        break;
    case 2:
        text += QStringLiteral("Stereo, ");
        break;
    case 4:
        text += QStringLiteral("Quad, ");
        break;
    default:
        text += QStringLiteral("Unknown, ");
        break;
    }
    text += QStringLiteral("%1 Hz, %2 kBits/s")
                .arg(int(format->nSamplesPerSec))
                .arg(int((format->nAvgBytesPerSec & 0x1FFFFFFF) / 125));
    return text;
}

QString WaveFormatName(const WAVEFORMATEX* format)
{
    if (!format) return {};
    QString codec = codecName(format);
    if (format->wFormatTag == WAVE_FORMAT_EXTENSIBLE && format->cbSize >= WAVEFORMATEXTENSIBLE_EXTRA_BYTES) {
        const BYTE* g = reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(format)->SubFormat;
        // Each group prints the chosen bytes in the given order as two upper-case digits; the
        // first three groups list their bytes in reverse, as GUID fields are stored.
        const auto hex = [g](std::initializer_list<int> bytes) {
            QString text;
            for (const int i : bytes)
                text += QStringLiteral("%1").arg(g[i], 2, 16, QLatin1Char('0')).toUpper();
            return text;
        };
        codec =
            QStringLiteral("extensible format of sub-format {%1-%2-%3-%4-%5}")
                .arg(hex({3, 2, 1, 0}), hex({5, 4}), hex({7, 6}), hex({8, 9}), hex({10, 11, 12, 13, 14, 15}));
    } else if (codec.isEmpty())
        codec = QStringLiteral("format tag 0x%1")
                    .arg(QString::number(format->wFormatTag, 16).toUpper().rightJustified(4, u'0'));
    const WORD tag = WaveFormatCodec(format->wFormatTag);
    // The bit depth is added only for PCM and IEEE float.
    if (tag == WAVE_FORMAT_PCM || tag == WAVE_FORMAT_IEEE_FLOAT)
        codec += QStringLiteral(" %1-bit").arg(format->wBitsPerSample);
    QString channels;
    if (format->nChannels == 1)
        channels = QStringLiteral("mono");
    else if (format->nChannels == 2)
        channels = QStringLiteral("stereo");
    else
        channels = QStringLiteral("%1 channels").arg(format->nChannels);
    // For example: "PCM 24-bit, 6 channels, 48000 Hz".
    return QStringLiteral("%1, %2, %3 Hz").arg(codec, channels).arg(format->nSamplesPerSec);
}
