// Failure codes of the suite and their message texts.
//
// A code of the suite's own is 0xE0000000 | facility << 16 | id: the error severity, the reserved bit and the
// customer bit, the raising component's facility, and the id of the message in that component's string table
// (or a Win32, WinSock or FTP error number the component raises as its own).
#pragma once

#include "platform/com/unknown.h"
#include "shared/errors/module_resources.h"

#include <QString>

inline constexpr unsigned FACILITY_VYK_FRAME = 0x01;
inline constexpr unsigned FACILITY_VYK_PLAYER_PANEL = 0x04;
inline constexpr unsigned FACILITY_VYK_WAVE_PLAYER = 0x05;
inline constexpr unsigned FACILITY_VYK_FTP = 0x0C;
inline constexpr unsigned FACILITY_VYK_MONITOR = 0x0D;
inline constexpr unsigned FACILITY_VYK_MPEG_DECODER = 0x0F;
inline constexpr unsigned FACILITY_VYK_AUDIO_MANAGER = 0x14;
inline constexpr unsigned FACILITY_VYK_OPEN_FROM_DISK = 0x15;
inline constexpr unsigned FACILITY_VYK_OPEN_FROM_WEB = 0x16;
inline constexpr unsigned FACILITY_VYK_AUDIO_SAVER = 0x19;
inline constexpr unsigned FACILITY_VYK_SAVERS = 0x1A;

inline constexpr std::uint32_t VYK_ERROR_BASE = 0xE0000000u;
inline constexpr std::uint32_t VYK_CUSTOMER_BIT = 0x20000000u;

constexpr HRESULT MakeVykError(unsigned facility, unsigned id)
{
    return HRESULT(VYK_ERROR_BASE | (std::uint32_t(facility & 0x1FFF) << 16) | (id & 0xFFFF));
}

// Whether a code says that the user cancelled (Win32 error 1223 as the id); such codes are never shown.
constexpr bool IsCancelledCode(HRESULT code)
{
    return (std::uint32_t(code) & 0xE0000000u) == VYK_ERROR_BASE && HRESULT_CODE(code) == 1223;
}

// The string id of the fixed shared text of a message id 0x4001-0x40A0; 0 when the id has none.
UINT SharedTextIdOf(unsigned id);

// The message text of any HRESULT, from the fixed texts of the common results, the system's texts and the
// module's string table (through its resource instance, so a language library's wording when one is loaded).
// Empty when no step finds a text.
QString BuildErrorText(HRESULT code, const ModuleResources& resources);
QString GetErrorText(HRESULT code);
// The object's own description of the code when it answers IVYKError (empty when that fails), else
// GetErrorText(code).
QString GetObjectErrorText(HRESULT code, IUnknown* object);
// "%s (%#010x)": the text, a blank and the code as 0x and eight lower-case digits (0 prints as ten zeros).
QString FormatErrorLine(const QString& text, HRESULT code);
