// The audio manager's codes (facility FACILITY_VYK_AUDIO_MANAGER): the shared message ids and its own, with
// the ids of the audio sources' answers that steer its search.
#pragma once

#include "interfaces/vyk_error_codes.h"
#include "platform/base/win_error.h"

// Ids of the component's own texts.
inline constexpr UINT IDS_PLAYBACK_HELP_FILE = 106; // the help file of its failures
inline constexpr UINT IDS_NO_AUDIO_SOURCES = 40961; // "No audio sources found.  Re-install the VYK program."
inline constexpr UINT IDS_AUDIO_NOT_FOUND = 40962;  // the advice to add the folder to the Search Paths

// The component's code of a message id (or a Win32 error number).
constexpr HRESULT AudioManagerCode(unsigned id)
{
    return MakeVykError(FACILITY_VYK_AUDIO_MANAGER, id);
}

inline constexpr HRESULT AUDIOMANAGER_E_NO_AUDIO = AudioManagerCode(VYK_NO_AUDIO);
inline constexpr HRESULT AUDIOMANAGER_E_NO_PARAMETER = AudioManagerCode(VYK_NO_PARAMETER);
inline constexpr HRESULT AUDIOMANAGER_E_TIME_OUT_OF_RANGE = AudioManagerCode(VYK_TIME_OUT_OF_RANGE);
inline constexpr HRESULT AUDIOMANAGER_E_INVALID_SOURCE = AudioManagerCode(VYK_INVALID_SOURCE);
inline constexpr HRESULT AUDIOMANAGER_E_NO_SOURCES = AudioManagerCode(IDS_NO_AUDIO_SOURCES);
inline constexpr HRESULT AUDIOMANAGER_E_NOT_FOUND = AudioManagerCode(IDS_AUDIO_NOT_FOUND);
inline constexpr HRESULT AUDIOMANAGER_E_CANCELLED = AudioManagerCode(ERROR_CANCELLED);
// What TryAudioSources starts from: no source has answered yet.
inline constexpr HRESULT AUDIOMANAGER_E_UNSUPPORTED_PROTOCOL = AudioManagerCode(VYK_UNSUPPORTED_PROTOCOL);
