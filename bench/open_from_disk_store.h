#pragma once
// The store folders of the disk object's benchmark: one location ("Court 1") with days of 100, 1440 and 10
// 000 small files among look-alike locations, and in the 100 000-file folder real one-minute days of four
// codecs. Made once under VYK_BENCH_STORE_ROOT (else beside the program) and kept.
#include <QByteArray>
#include <QString>

#include <vector>

namespace open_from_disk_store {

inline const QString kLocation = QStringLiteral("Court 1");

// Court 1's opened days (of December 2026) and their file counts, spread evenly over the day.
struct OpenedDay {
    int files;
    int day;
};
constexpr OpenedDay kOpenedDays[] = {{100, 1}, {1440, 2}, {10000, 3}};

enum class Codec { Pcm, ImaAdpcm, Mp3, Aac };
struct PlayedDay {
    Codec codec;
    const char* name;
    int day;
};
constexpr PlayedDay kPlayedDays[] = {{Codec::Pcm, "PCM", 20},
                                     {Codec::ImaAdpcm, "IMA ADPCM", 21},
                                     {Codec::Mp3, "MPEG L3", 22},
                                     {Codec::Aac, "AAC", 23}};
constexpr int kPlayedFolder = 100000; // the folder that holds the played days
constexpr int kMinutesPerDay = 1440;

// Writes a whole file (0644), replacing one of that path; false when it could not.
bool writeBytes(const QByteArray& path, const QByteArray& bytes);
// The store file name of a location's file that starts at a second of a day of December 2026.
QString nameAt(const QString& location, int day, int second);
// Court 1's opened days that fit a folder of that many files.
std::vector<OpenedDay> openedDaysOf(int folderFiles);
// The store folder of that many files, made on the first run (the program ends when it cannot be made).
QString storeFolder(int folderFiles);

} // namespace open_from_disk_store
