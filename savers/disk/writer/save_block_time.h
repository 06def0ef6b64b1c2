// When the first block of a save's first file was recorded, for its name. After a seek the source hands
// out stored blocks from the byte that holds the sought position, aligned down to the format's block, so
// the block begins up to a block before that position, and a DATE of whole seconds would place it up to a
// second early. The time is the source file's start (from its name) plus the time of the block's first
// byte in the file.
//
// Positions are whole milliseconds while a file may begin at a fraction of one on the source's timeline:
// the bytes that the seek and the position reported after the block allow are taken, and of those the
// earliest, so that the file never begins late (a late start would overlap the file after it, which the
// readers cut).
#pragma once

#include "interfaces/vyk_audio.h"

struct BlockPlacement {
    LONG position = 0;          // the position the source was sought to
    LONG fileStartPosition = 0; // where the source file that holds it begins
    ULONGLONG fileStart = 0;    // that file's start, FILETIME 100-ns units
    DWORD bytesPerSecond = 0;
    DWORD seekAlign = 1;       // the format's nBlockAlign: a seek lands on a multiple of it
    DWORD blockBytes = 0;      // the bytes of the first block
    LONG reportedPosition = 0; // the position the source reported after the block
};

// The FILETIME value of the block's first byte; 0 when the numbers place nothing.
ULONGLONG BlockStartTime(const BlockPlacement& placement);

// The same for a block of `format` read from `files` after a seek to `position`; 0 when the audio cannot
// tell its file (the caller then names by PositionToTime).
ULONGLONG BlockStartTime(IVYKAudioFiles* files, const WAVEFORMATEX* format, LONG position, DWORD blockBytes,
                         LONG reportedPosition);
