/*
 * Loads the ALSA shared library at run time and fills an AlsaLibrary with its functions.
 * alsaLibrary keeps the single result for the process, so the load is tried once and a failure is
 * not retried.
 */
#include "platform/media/alsa_library.h"

#include <QtGlobal>

#include <dlfcn.h>
#include <memory>

namespace platform {
namespace {

std::unique_ptr<const AlsaLibrary> load()
{
    // RTLD_NOW resolves every symbol at load time, and RTLD_LOCAL keeps the library's symbols out
    // of the global namespace of later loads.
    void* handle = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        qWarning("wave output: no ALSA library: %s", dlerror());
        return nullptr;
    }
    auto library = std::make_unique<AlsaLibrary>();
    const char* missing = nullptr;
    // Binds one member by symbol name, cast to that member's own pointer type; only the first
    // missing name is kept for the warning.
    const auto bind = [&](auto& function, const char* name) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(handle, name));
        if (!function && !missing) missing = name;
    };
    bind(library->asoundlib_version, "snd_asoundlib_version");
    bind(library->lib_error_set_handler, "snd_lib_error_set_handler");
    bind(library->strerror, "snd_strerror");
    bind(library->pcm_open, "snd_pcm_open");
    bind(library->pcm_close, "snd_pcm_close");
    bind(library->pcm_set_params, "snd_pcm_set_params");
    bind(library->pcm_writei, "snd_pcm_writei");
    bind(library->pcm_state, "snd_pcm_state");
    bind(library->pcm_start, "snd_pcm_start");
    bind(library->pcm_delay, "snd_pcm_delay");
    bind(library->pcm_resume, "snd_pcm_resume");
    bind(library->pcm_prepare, "snd_pcm_prepare");
    bind(library->pcm_pause, "snd_pcm_pause");
    bind(library->pcm_drop, "snd_pcm_drop");
    bind(library->pcm_hw_params_sizeof, "snd_pcm_hw_params_sizeof");
    bind(library->pcm_hw_params_current, "snd_pcm_hw_params_current");
    bind(library->pcm_hw_params_can_pause, "snd_pcm_hw_params_can_pause");
    bind(library->pcm_hw_params_any, "snd_pcm_hw_params_any");
    bind(library->pcm_hw_params_copy, "snd_pcm_hw_params_copy");
    bind(library->pcm_hw_params_set_format, "snd_pcm_hw_params_set_format");
    bind(library->pcm_hw_params_set_channels, "snd_pcm_hw_params_set_channels");
    bind(library->pcm_hw_params_test_rate, "snd_pcm_hw_params_test_rate");
    // A library lacking any function is unloaded and treated as absent, so no member of a returned
    // table is null.
    if (missing) {
        qWarning("wave output: the ALSA library lacks %s", missing);
        dlclose(handle);
        return nullptr;
    }
    return library; // the library stays loaded: its functions are bound for the process's life
}

} // namespace

const AlsaLibrary* alsaLibrary()
{
    // A function-local static is initialized once, even when threads call at the same time.
    static const std::unique_ptr<const AlsaLibrary> library = load();
    return library.get();
}

} // namespace platform
