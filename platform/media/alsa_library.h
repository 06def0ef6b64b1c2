// The sound library's functions that the ALSA backend calls, bound when a sound device is first opened or
// probed: a program that opens none never maps the library (linked, it cost each program about 280 KB
// resident of relocations, symbol tables and the pages around them). Private to platform/media.
#pragma once

#include <alsa/asoundlib.h>

namespace platform {

struct AlsaLibrary {
    decltype(&::snd_asoundlib_version) asoundlib_version = nullptr;
    decltype(&::snd_lib_error_set_handler) lib_error_set_handler = nullptr;
    decltype(&::snd_strerror) strerror = nullptr;
    decltype(&::snd_pcm_open) pcm_open = nullptr;
    decltype(&::snd_pcm_close) pcm_close = nullptr;
    decltype(&::snd_pcm_set_params) pcm_set_params = nullptr;
    decltype(&::snd_pcm_writei) pcm_writei = nullptr;
    decltype(&::snd_pcm_state) pcm_state = nullptr;
    decltype(&::snd_pcm_start) pcm_start = nullptr;
    decltype(&::snd_pcm_delay) pcm_delay = nullptr;
    decltype(&::snd_pcm_resume) pcm_resume = nullptr;
    decltype(&::snd_pcm_prepare) pcm_prepare = nullptr;
    decltype(&::snd_pcm_pause) pcm_pause = nullptr;
    decltype(&::snd_pcm_drop) pcm_drop = nullptr;
    decltype(&::snd_pcm_hw_params_sizeof) pcm_hw_params_sizeof = nullptr;
    decltype(&::snd_pcm_hw_params_current) pcm_hw_params_current = nullptr;
    decltype(&::snd_pcm_hw_params_can_pause) pcm_hw_params_can_pause = nullptr;
    decltype(&::snd_pcm_hw_params_any) pcm_hw_params_any = nullptr;
    decltype(&::snd_pcm_hw_params_copy) pcm_hw_params_copy = nullptr;
    decltype(&::snd_pcm_hw_params_set_format) pcm_hw_params_set_format = nullptr;
    decltype(&::snd_pcm_hw_params_set_channels) pcm_hw_params_set_channels = nullptr;
    decltype(&::snd_pcm_hw_params_test_rate) pcm_hw_params_test_rate = nullptr;
};

// The library with every function above bound, loaded by the first call (any thread) and kept for the life
// of the process; null when it cannot be loaded or lacks one of them (said once on the log).
const AlsaLibrary* alsaLibrary();

} // namespace platform
