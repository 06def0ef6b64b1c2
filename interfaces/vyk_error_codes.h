// The suite's failure codes: how a code is laid out, the facilities of the components, and the message ids
// that mean the same in every component. Each facility's own codes live in one table beside its code
// (shared/store/store_codes.h, shared/convert/converter_codes.h, sources/disk/disk_codes.h,
// player/player_codes.h, settings/prop_bags_strings.h, monitor/monitor_errors.h,
// decoder/mpeg_decoder_codes.h, launchers/shortcut_interpreter.h).
//
// A code of the suite's own is 0xE0000000 | facility << 16 | id: the error severity, the reserved bit and the
// customer bit, the raising component's facility, and the id of the message in that component's string table
// (or a Win32, WinSock or FTP error number the component raises as its own).
#pragma once

#include "platform/com/hresult.h"

#include <cstdint>

inline constexpr unsigned FACILITY_VYK_FRAME = 0x01;
inline constexpr unsigned FACILITY_VYK_PLAYER_PANEL = 0x04;
inline constexpr unsigned FACILITY_VYK_WAVE_PLAYER = 0x05;
inline constexpr unsigned FACILITY_VYK_FTP = 0x0C;
inline constexpr unsigned FACILITY_VYK_SHORTCUTS = 0x11; // the shortcut interpreter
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

// The answer of an error-text operation (IVYKError, the converters) that knows no text for a code.
inline constexpr HRESULT VYK_NO_TEXT_FOR_CODE = 16385;

// The ids of the shared failure messages: the low 16 bits of a code of any facility. Their texts stand in
// every module's string table (shared/errors/shared_strings.cpp); callers compare the low 16 bits
// (IsAudioStatus in vyk_audio.h), never the whole code.
inline constexpr WORD VYK_NO_AUDIO = 24577;             // "No audio specified."
inline constexpr WORD VYK_UNSUPPORTED_PROTOCOL = 24578; // the source does not handle the URL's protocol
inline constexpr WORD VYK_NOT_VELM_FORMAT = 24579;      // the loaded audio is not store audio (savers)
inline constexpr WORD VYK_CLONE_FAILED = 24580;
inline constexpr WORD VYK_NO_PARAMETER = 24581;
inline constexpr WORD VYK_BUFFERING = 24596;    // "Buffering": data not there yet, retry shortly
inline constexpr WORD VYK_END_OF_RANGE = 24597; // "End of audio range."
inline constexpr WORD VYK_AUDIO_CORRUPT = 24598;
inline constexpr WORD VYK_FILE_MISMATCH = 24606;     // the file is of another location, day or format
inline constexpr WORD VYK_FILES_NOT_FOUND = 24607;   // "Specified audio files could not be found."
inline constexpr WORD VYK_NO_WAVE_FORMAT = 24608;    // "No wave format found in file."
inline constexpr WORD VYK_TIME_OUT_OF_RANGE = 24616; // "Time or date is outside allowable range."
inline constexpr WORD VYK_INVALID_SOURCE = 24626;
inline constexpr WORD VYK_SAVE_IN_PROGRESS = 24676;
inline constexpr WORD VYK_NO_SAVE_IN_PROGRESS = 24677;
inline constexpr WORD VYK_NO_SAVE_DESTINATION = 24678;
inline constexpr WORD VYK_INVALID_LOCATION_NAME = 24679;
inline constexpr WORD VYK_RANGE_NOT_AVAILABLE = 24687;
inline constexpr WORD VYK_AUDIO_EXISTS = 24696;
inline constexpr WORD VYK_NO_MORE_SEGMENTS = 40962; // GetSegment past the last segment
