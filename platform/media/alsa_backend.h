// The ALSA backend of wave output: a PCM playback device opened non-blocking, fed by the stream's
// worker. Heard frames are the frames written less the device's delay. EBUSY opens give
// MMSYSERR_ALLOCATED, a missing device MMSYSERR_NODRIVER, a refused format WAVERR_BADFORMAT; a device
// that disappears while it plays gives MMSYSERR_NODRIVER. Pause uses the device's pause where the
// hardware offers it, else the stream only stops feeding (what was taken plays out).
#pragma once

#include "platform/media/wave_out_backend.h"

namespace platform {

std::unique_ptr<WaveOutBackend> createAlsaBackend(const std::string& pcmName);

// The sound library's version ("1.2.8"), loading the library; empty when it cannot be loaded.
std::string alsaLibraryVersion();

} // namespace platform
