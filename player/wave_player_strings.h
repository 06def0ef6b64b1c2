// The wave player's own texts (its module's string table); the shared texts (24577 "No audio specified.",
// 24596 "Buffering", 24597 "End of audio range.", 24626 "Audio source specified is not valid.") come after
// them.
#pragma once

#include "platform/base/types.h"

#include <QString>

inline constexpr UINT IDS_PLAYER_DEVICE_ALLOCATED = 103; // another program is playing audio
inline constexpr UINT IDS_PLAYER_THREAD_START = 104;     // "Audio problem.  Close other programs."
inline constexpr UINT IDS_PLAYER_RESOURCES_LOW = 106;    // creating the buffer semaphore failed
inline constexpr UINT IDS_PLAYER_PROCESS_FAILED = 109;   // processing a block failed
inline constexpr UINT IDS_PLAYER_OPEN_FAILED = 110;      // opening the device failed
inline constexpr UINT IDS_PLAYER_WRITE_FAILED = 111;     // writing a buffer failed
inline constexpr UINT IDS_PLAYER_VOLUME_FAILED = 113;    // setting the device volume failed
inline constexpr UINT IDS_PLAYER_INCORRECT_DATA = 114;   // no processor for a compressed format

// Adds the player's texts to its module's string table (once; any thread).
void InitWavePlayerStrings();
// A text of the module's string table (a language library's wording when one is loaded).
QString WavePlayerText(UINT id);
