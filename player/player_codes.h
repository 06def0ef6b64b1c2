// The wave player's codes: its failures (facility FACILITY_VYK_WAVE_PLAYER, the shared message ids or Win32
// error numbers as ids), the plain codes of the sound processor, and the ids of the player's own texts.
// The engine raises device failures as the player's code of the MMSYSERR number, and the processor's and the
// converters' plain codes as the player's code of that id.
#pragma once

#include "interfaces/vyk_error_codes.h"
#include "platform/base/win_error.h"

inline constexpr HRESULT VYK_E_NO_AUDIO = MakeVykError(FACILITY_VYK_WAVE_PLAYER, VYK_NO_AUDIO);
inline constexpr HRESULT VYK_E_BUFFERING = MakeVykError(FACILITY_VYK_WAVE_PLAYER, VYK_BUFFERING);
inline constexpr HRESULT VYK_E_END_OF_RANGE = MakeVykError(FACILITY_VYK_WAVE_PLAYER, VYK_END_OF_RANGE);
inline constexpr HRESULT VYK_E_INVALID_AUDIO = MakeVykError(FACILITY_VYK_WAVE_PLAYER, VYK_INVALID_SOURCE);
inline constexpr HRESULT VYK_E_THREAD_START = MakeVykError(FACILITY_VYK_WAVE_PLAYER, ERROR_MAX_THRDS_REACHED);
// No processor for a PCM block (out of memory), or for a compressed format (incorrect data).
inline constexpr HRESULT VYK_E_PLAYER_OUT_OF_MEMORY =
    MakeVykError(FACILITY_VYK_WAVE_PLAYER, ERROR_OUTOFMEMORY);
inline constexpr HRESULT VYK_E_PLAYER_INVALID_PARAMETER =
    MakeVykError(FACILITY_VYK_WAVE_PLAYER, ERROR_INVALID_PARAMETER);

// The player's code of an id: a device's MMSYSERR number, a Win32 error, or a plain code of the processor.
constexpr HRESULT WavePlayerCode(unsigned id)
{
    return MakeVykError(FACILITY_VYK_WAVE_PLAYER, id);
}

// Plain codes of the sound processor (texts from the shared message table); a missing argument is the
// converters' VYK_CONV_BAD_ARGUMENTS.
inline constexpr HRESULT VYK_SOUND_NO_CONVERTER = 16390; // the rate converter of SetSpeed was not made
inline constexpr HRESULT VYK_SOUND_CHANNEL_MISMATCH =
    16392; // a block of another channel count than the input

// Ids of the player's own texts (its module's string table, wave_player_strings.cpp).
inline constexpr UINT IDS_PLAYER_DEVICE_ALLOCATED = 103; // another program is playing audio
inline constexpr UINT IDS_PLAYER_THREAD_START = 104;     // "Audio problem.  Close other programs."
inline constexpr UINT IDS_PLAYER_RESOURCES_LOW = 106;    // creating the buffer semaphore failed
inline constexpr UINT IDS_PLAYER_PROCESS_FAILED = 109;   // processing a block failed
inline constexpr UINT IDS_PLAYER_OPEN_FAILED = 110;      // opening the device failed
inline constexpr UINT IDS_PLAYER_NO_DEVICE = 115;        // no output device to open
inline constexpr UINT IDS_PLAYER_WRITE_FAILED = 111;     // writing a buffer failed
inline constexpr UINT IDS_PLAYER_VOLUME_FAILED = 113;    // setting the device volume failed
inline constexpr UINT IDS_PLAYER_INCORRECT_DATA = 114;   // no processor for a compressed format
