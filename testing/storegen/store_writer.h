// Store files of generated audio, for the tests' fixtures and the demo store: RIFF WAVE files named location,
// "_", dd-MM-yyyy, "_", the start as sixteen hexadecimal digits, ".wav" (".tmp" while incomplete), holding
// PCM, IMA ADPCM (also four channels as two interleaved stereo sub-streams), MPEG layer 3 or MPEG-2 AAC audio
// of our own making, complete, truncated or still growing.
//
//     StoreFile f{"Front Desk", store_fixture::fileTime(2026, 12, 13, 10), StoreFormat::pcm(1, 8000, 16),
//     60000}; QString path = store_fixture::writeStoreFile(dir.path(), f);
#pragma once

#include "platform/base/types.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace store_fixture {

// A "fmt " chunk and the numbers that size its audio.
struct StoreFormat {
    QByteArray fmt;           // the chunk's bytes, as written
    DWORD bytesPerSecond = 0; // of time and byte conversions
    DWORD blockAlign = 1;     // the block size: data is written in whole blocks
    WORD channels = 1;
    DWORD samplesPerSecond = 0;
    enum Codec { Pcm, ImaAdpcm, Mp3, Aac, Raw } codec = Raw;

    static StoreFormat pcm(WORD channels, DWORD samplesPerSecond, WORD bitsPerSample);
    // Blocks of 256 bytes per channel. Four channels are two interleaved stereo sub-streams (units of 8 bytes
    // taken in turn), written with tag (0x8011 unless told otherwise, e.g. 0x4489 as older recorders wrote
    // it).
    static StoreFormat imaAdpcm(WORD channels, DWORD samplesPerSecond, WORD tag = 0);
    // MPEG-1 layer 3 at 48000 Hz: frames of 384 bytes (128 kbit/s), 24 ms each.
    static StoreFormat mp3(WORD channels);
    // MPEG-2 AAC (the suite's tag 0x0180), 16 bits per sample; the data are filler bytes.
    static StoreFormat aac(WORD channels, DWORD samplesPerSecond, DWORD avgBytesPerSecond);
    // Any chunk, for malformed headers; the data are zero bytes.
    static StoreFormat raw(const QByteArray& fmtChunk, DWORD bytesPerSecond = 8000, DWORD blockAlign = 1);
};

// The audio of a file: the 16-bit sample of a channel at a sample number (counted from the file's start).
// Called in any order, so it keeps no state. Empty: a sine of 440 Hz times the channel's number (from 1), at
// half scale.
using SampleSource = std::function<qint16(int channel, qint64 sample, DWORD samplesPerSecond)>;

struct StoreFile {
    QString location = QStringLiteral("Front Desk");
    FILETIME start{};
    StoreFormat format = StoreFormat::pcm(1, 8000, 16);
    DWORD durationMs = 1000;
    // ".tmp" instead of ".wav".
    bool incomplete = false;
    // The RIFF and "data" sizes are 0, as a writer leaves them until it closes the file.
    bool unclosed = false;
    // Writes only the first bytes of the file (-1: all of it).
    qint64 truncateAt = -1;
    // Chunks written between "fmt " and "data" (e.g. "fact" and "info").
    bool extraChunks = true;
    // A "LIST" chunk of this many bytes, its 8-byte head included, written just before "data" (0: none), so
    // that a header takes the size a test needs.
    DWORD listChunkBytes = 0;
};

// A FILETIME of a local clock time.
FILETIME fileTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int ms = 0);
FILETIME addMilliseconds(const FILETIME& time, LONGLONG ms);

// "Front Desk_13-12-2026_01DD6E2A3C5B8000.wav"
QString storeFileName(const QString& location, const FILETIME& start,
                      const QString& extension = QStringLiteral("wav"));

// Audio of the format for whole blocks covering durationMs (rounded down to whole blocks).
QByteArray audioData(const StoreFormat& format, DWORD durationMs);
QByteArray audioData(const StoreFormat& format, DWORD durationMs, const SampleSource& samples);
// The bytes of the whole file (before any truncation).
QByteArray storeFileBytes(const StoreFile& file);
// The same with the audio of the source (PCM and IMA ADPCM; the other codecs ignore it).
QByteArray storeFileBytes(const StoreFile& file, const SampleSource& samples);
// The offset of the first audio byte in storeFileBytes(file).
DWORD dataStartOf(const StoreFile& file);
// Writes the file into the folder; its full path, or an empty text when it cannot be written.
QString writeStoreFile(const QString& folder, const StoreFile& file);
// Appends bytes to a file (a growing recording); false when it cannot be written.
bool appendToFile(const QString& path, const QByteArray& bytes);

} // namespace store_fixture
