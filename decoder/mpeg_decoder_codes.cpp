#include "decoder/mpeg_decoder_codes.h"

namespace {

const char* const kCorrupted = "The audio you are attempting to play is corrupted.";
const char* const kAudioProblem =
    "There is an audio problem.  If restarting the VYK program fails to fix the problem "
    "restart your computer.";
const char* const kNoMemory = "Insufficient memory.  If closing other programs does not fix the problem then "
                              "restart your computer.";

} // namespace

QString mpegDecoderErrorSource()
{
    return QString::fromLatin1("VYK Xing Mpeg Decoder");
}

QString mpegDecoderErrorText(HRESULT code)
{
    switch (std::uint32_t(code)) {
    case 0xE00FA001:
    case 0xE00FA002:
    case 0xE00FA005:
    case 0xE00FA006:
    case 0xE00FA007:
        return QString::fromLatin1(kCorrupted);
    case 0xE00FA003:
    case 0xE00FA004:
        return QString::fromLatin1(kAudioProblem);
    case 0xE00FA008:
        return QString::fromLatin1(kNoMemory);
    default:
        return {};
    }
}

HRESULT mpegDecoderErrorResult(HRESULT code)
{
    return ((std::uint32_t(code) >> 16) & 0xFF) == 0x0F ? S_OK : HRESULT(16385);
}
