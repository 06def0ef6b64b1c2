// The block records of the audio objects' pull interface (IVYKProvideAudio::ReadAudio), shared with the
// converter chain and the MPEG decoder. The one definition: other headers that name the records include
// this one.
//
// Field names follow the structure's stored layout: `Size` is dwSize, `Data` pBuffer; `Count` is dwCount,
// `Bytes` dwBytes, `Buffers` pBuffers.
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
// One block of audio as one buffer per sub-stream.
//
// dwCount: the number of buffers: 1 for stored data; for decoded data one per sub-stream of the stored
// format (1 for a plain format, 2 for an interleaved one).
// dwBytes: the length in bytes of EACH buffer, not a total: decoded buffers are padded with zeros to the
// longest, so every buffer's dwSize equals dwBytes. For stored data (dwCount 1) it is therefore also the
// block's total; a consumer that needs the total of a decoded block takes dwCount * dwBytes. 0 means that the
// block has nothing to play.
// pBuffers: dwCount records. The array and every buffer's bytes are task memory (CoTaskMemAlloc) and belong
// to the receiver, which frees every pBuffer and then the array (FreeAudioData in shared/vyk_audio_data.h).
struct VYKAUDIODATA {
    DWORD dwCount = 0;
    DWORD dwBytes = 0;
    VYKBUFFER* pBuffers = nullptr;
};
#endif
