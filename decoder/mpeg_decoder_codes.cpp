/*
 * Holds the decoder's string table and maps the component's failure codes onto it. The table is
 * given to the module resources on the first lookup, and every text is then read through the
 * resource instance.
 */
#include "decoder/mpeg_decoder_codes.h"

#include "shared/errors/module_resources.h"

#include <mutex>

namespace {

constexpr const char* kCorrupted = "The audio you are attempting to play is corrupted.";
constexpr const char* kAudioProblem =
    "There is an audio problem.  If restarting the VYK program fails to fix the problem "
    "restart your computer.";
constexpr const char* kNoMemory =
    "Insufficient memory.  If closing other programs does not fix the problem then "
    "restart your computer.";

// String n + 100 is the text of the code 0xE00FA000 + n.
constexpr UINT kFirstCodeString = 101;
constexpr UINT kLastCodeString = 108;

// Codes 1, 2, 5, 6 and 7 share the corruption text, codes 3 and 4 the audio-problem text, and code
// 8 the memory text.
constexpr VykStringEntry kEntries[] = {
    {101, kCorrupted},    {102, kCorrupted}, {103, kAudioProblem},
    {104, kAudioProblem}, {105, kCorrupted}, {106, kCorrupted},
    {107, kCorrupted},    {108, kNoMemory},  {IDS_MPEGDEC_ERROR_SOURCE, "VYK Xing Mpeg Decoder"},
};

} // namespace

void InitMpegDecoderStrings()
{
    static std::once_flag once;
    std::call_once(once, [] { TheModuleResources().Init(kEntries); });
}

QString mpegDecoderString(UINT id)
{
    InitMpegDecoderStrings();
    return TheModuleResources().InstanceString(id);
}

QString mpegDecoderErrorSource()
{
    return mpegDecoderString(IDS_MPEGDEC_ERROR_SOURCE);
}

QString mpegDecoderErrorText(HRESULT code)
{
    const std::uint32_t value = std::uint32_t(code);
    if ((value & 0xFFFFF000u) != 0xE00FA000u) return {};
    // For example, 0xE00FA003 keeps 3 in its low 12 bits and becomes string 103, the audio-problem
    // text.
    const UINT id = UINT(value & 0xFFFu) + 100;
    // 0xE00FA000 maps to 100 and 0xE00FA009 to 109, the error source, so both get no text.
    if (id < kFirstCodeString || id > kLastCodeString) return {};
    return mpegDecoderString(id);
}

HRESULT mpegDecoderErrorResult(HRESULT code)
{
    return ((std::uint32_t(code) >> 16) & 0xFF) == FACILITY_VYK_MPEG_DECODER ? S_OK : VYK_NO_TEXT_FOR_CODE;
}
