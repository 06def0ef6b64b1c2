// The block records that the audio sources and the converter chain pass around. Buffers and arrays the
// chain hands out are task memory: the receiver frees every buffer, then the array.
#pragma once

#include "interfaces/vyk_buffer.h"

// Frees every buffer of the list and the array (task memory) and leaves the list empty.
void FreeAudioData(VYKAUDIODATA& data);
