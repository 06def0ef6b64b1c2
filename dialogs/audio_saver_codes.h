// The audio saver's codes (facility FACILITY_VYK_AUDIO_SAVER): the shared message ids and its own.
#pragma once

#include "interfaces/vyk_error_codes.h"

// Ids of the component's own texts.
inline constexpr UINT IDS_VOLUME_NOT_SPECIFIED = 40976;  // "The volume has not been specified."
inline constexpr UINT IDS_CHANNEL_NOT_SUPPORTED = 40977; // "The channel specified is not supported."
// A shortcut needs a location and a range start to be named by.
inline constexpr UINT IDS_SHORTCUT_WITHOUT_NAME = 40978;

constexpr HRESULT AudioSaverCode(unsigned id)
{
    return MakeVykError(FACILITY_VYK_AUDIO_SAVER, id);
}

inline constexpr HRESULT AUDIOSAVER_E_NO_AUDIO = AudioSaverCode(VYK_NO_AUDIO);
// No saver takes the destination (a saver's refusal has the same low word).
inline constexpr HRESULT AUDIOSAVER_E_UNSUPPORTED_PROTOCOL = AudioSaverCode(VYK_UNSUPPORTED_PROTOCOL);
inline constexpr HRESULT AUDIOSAVER_E_SAVE_IN_PROGRESS = AudioSaverCode(VYK_SAVE_IN_PROGRESS);
inline constexpr HRESULT AUDIOSAVER_E_NO_SAVE_IN_PROGRESS = AudioSaverCode(VYK_NO_SAVE_IN_PROGRESS);
inline constexpr HRESULT AUDIOSAVER_E_NO_SAVE_DESTINATION = AudioSaverCode(VYK_NO_SAVE_DESTINATION);
inline constexpr HRESULT AUDIOSAVER_E_VOLUME_NOT_SPECIFIED = AudioSaverCode(IDS_VOLUME_NOT_SPECIFIED);
inline constexpr HRESULT AUDIOSAVER_E_CHANNEL_NOT_SUPPORTED = AudioSaverCode(IDS_CHANNEL_NOT_SUPPORTED);
inline constexpr HRESULT AUDIOSAVER_E_SHORTCUT_WITHOUT_NAME = AudioSaverCode(IDS_SHORTCUT_WITHOUT_NAME);
