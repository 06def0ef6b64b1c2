// The block records that the audio sources and the converter chain pass around. Buffers and arrays the
// chain hands out are task memory: the receiver frees every buffer, then the array.
#pragma once

#include "platform/base/types.h"

#ifndef VYK_VYKBUFFER_DEFINED
#define VYK_VYKBUFFER_DEFINED
// A block of bytes: its size and the bytes (task memory when handed out).
struct VYKBUFFER {
    DWORD dwSize = 0;
    BYTE* pBuffer = nullptr;
};
#endif

#ifndef VYK_VYKAUDIODATA_DEFINED
#define VYK_VYKAUDIODATA_DEFINED
// One block of audio as one buffer per sub-stream; dwBytes is the length of the longest buffer.
struct VYKAUDIODATA {
    DWORD dwCount = 0;
    DWORD dwBytes = 0;
    VYKBUFFER* pBuffers = nullptr;
};
#endif

// Frees every buffer of the list and the array (task memory) and leaves the list empty.
void FreeAudioData(VYKAUDIODATA& data);
