/*
 * Builds the store folders the open benchmark reads, each made once per file count and version and
 * reused while its completion marker exists. makeStore writes the opened days first, then the
 * played days of one-minute files when the folder is the played one, then fills the rest with
 * other locations' small files. Every small file is one shared buffer whose last four bytes carry
 * a running number, so no two files match. The played minutes come from PCM and IMA ADPCM
 * generated by the store writer, or from MP3 and AAC fixture streams repeated frame by frame
 * inside a RIFF WAVE wrapper.
 */
#include "bench/open_from_disk_store.h"

#include "bench/bench_support.h"
#include "testing/storegen/store_writer.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace open_from_disk_store {

using namespace store_fixture;
using bench::Clock;
using bench::msSince;

namespace {

const QString kStoreVersion = QStringLiteral("v2");
constexpr int kDaysPerLocation = 12; // the days of the other locations' files

// An empty array is returned when the fixture cannot be opened.
QByteArray fixture(const char* name)
{
    QFile in(QStringLiteral(VYK_CONVERTER_FIXTURES) + u'/' + QLatin1String(name));
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// Appends v as four little-endian bytes.
void put32(QByteArray& b, DWORD v)
{
    for (int i = 0; i < 4; ++i)
        b += char((v >> (8 * i)) & 0xFF);
}

QByteArray riffWave(const QByteArray& fmt, const QByteArray& data)
{
    QByteArray body("WAVE");
    body += "fmt ";
    put32(body, DWORD(fmt.size()));
    body += fmt;
    // An odd-sized fmt chunk gets a pad byte, but its written size stays the unpadded one.
    if (fmt.size() & 1) body += '\0';
    body += "data";
    put32(body, DWORD(data.size()));
    body += data;
    QByteArray file("RIFF");
    put32(file, DWORD(body.size()));
    return file + body;
}

// Frames of a stream taken in turn until the data reaches about one minute: whole frames only.
QByteArray cycleFrames(const QByteArray& stream, const std::vector<qsizetype>& frameStarts, qsizetype bytes)
{
    QByteArray data;
    // Whole frames are appended until the size reaches `bytes`, so the result may exceed it by up
    // to one frame.
    for (std::size_t i = 0; data.size() < bytes; i = (i + 1) % frameStarts.size()) {
        const qsizetype end = i + 1 < frameStarts.size() ? frameStarts[i + 1] : stream.size();
        data += stream.mid(frameStarts[i], end - frameStarts[i]);
    }
    return data;
}

std::vector<qsizetype> adtsFrames(const QByteArray& s)
{
    std::vector<qsizetype> starts;
    for (qsizetype at = 0; at + 7 <= s.size();) {
        starts.push_back(at);
        const auto u = [&](qsizetype i) { return qsizetype(quint8(s[at + i])); };
        // The 13-bit frame length sits across header bytes 3 to 5. For example, bytes 0x01, 0x00,
        // 0x20 give 2048 + 0 + 1 = 2049.
        const qsizetype length = ((u(3) & 3) << 11) | (u(4) << 3) | (u(5) >> 5);
        // A length below the 7-byte header would never advance, so scanning stops there.
        if (length < 7) break;
        at += length;
    }
    return starts;
}

// One real minute of a format.
QByteArray minuteFile(Codec codec)
{
    switch (codec) {
    case Codec::Pcm:
        return storeFileBytes(StoreFile{kLocation, {}, StoreFormat::pcm(1, 8000, 16), 60000});
    case Codec::ImaAdpcm:
        return storeFileBytes(StoreFile{kLocation, {}, StoreFormat::imaAdpcm(1, 8000), 60000});
    case Codec::Mp3: {
        // 128 kbit/s at 48 000 Hz, frames of 384 bytes: 2500 frames are 60 s.
        const QByteArray sweep = fixture("sweep_48k_mono.mp3");
        std::vector<qsizetype> starts;
        // Fixed 384-byte frames, so the frame starts are every 384 bytes.
        for (qsizetype at = 0; at < sweep.size(); at += 384)
            starts.push_back(at);
        return riffWave(StoreFormat::mp3(1).fmt, cycleFrames(sweep, starts, 2500 * 384));
    }
    case Codec::Aac: {
        // 12 frames of 1024 samples at 22 050 Hz in 4520 bytes: about 8115 bytes a second.
        const QByteArray sweep = fixture("sweep_22k_stereo.aac");
        const StoreFormat format = StoreFormat::aac(2, 22050, 8115 - 18);
        return riffWave(format.fmt,
                        cycleFrames(sweep, adtsFrames(sweep), qsizetype(format.bytesPerSecond) * 60));
    }
    }
    return {};
}

// 10 ms of PCM; the samples carry the file's number, so no two files are alike.
class SmallFiles {
public:
    SmallFiles()
        : m_bytes(storeFileBytes(
              StoreFile{kLocation, {}, StoreFormat::pcm(1, 8000, 16), 10, false, false, -1, false}))
    {
    }
    bool write(const QByteArray& path, std::uint32_t number)
    {
        for (int i = 0; i < 4; ++i)
            m_bytes[m_bytes.size() - 4 + i] = char((number >> (8 * i)) & 0xFF);
        return writeBytes(path, m_bytes);
    }

private:
    QByteArray m_bytes;
};

bool makeStore(const QString& store, int folderFiles)
{
    std::fprintf(stderr, "Making %d store files in %s ...\n", folderFiles, qPrintable(store));
    const auto started = Clock::now();
    if (!QDir().mkpath(store)) return false;
    const QByteArray folder = QFile::encodeName(store) + '/';
    const auto path = [&](const QString& name) { return folder + QFile::encodeName(name); };
    SmallFiles small;
    std::uint32_t number = 0;
    int count = 0;
    for (const OpenedDay& d : openedDaysOf(folderFiles)) {
        for (int i = 0; i < d.files; ++i, ++count)
            if (!small.write(path(nameAt(kLocation, d.day, i * (86400 / d.files))), ++number)) return false;
    }
    if (folderFiles == kPlayedFolder) {
        for (const PlayedDay& d : kPlayedDays) {
            const QByteArray bytes = minuteFile(d.codec);
            for (int m = 0; m < kMinutesPerDay; ++m, ++count)
                if (!writeBytes(path(nameAt(kLocation, d.day, m * 60)), bytes)) return false;
        }
    }
    // Other locations, Court 10 to Court 19 among them, in turn so that each has some.
    const int rest = folderFiles - count;
    // Rounds rest / (kDaysPerLocation × kMinutesPerDay) up, with at least 19, so the locations run
    // from Court 2 to Court 20 or beyond. Court 10 to 19 always exist beside Court 1.
    const int locations =
        std::max(19, (rest + kDaysPerLocation * kMinutesPerDay - 1) / (kDaysPerLocation * kMinutesPerDay));
    for (int i = 0; i < rest; ++i) {
        // Files are dealt round-robin. With 19 locations, i = 18 goes to Court 20 and i = 19
        // returns to Court 2 at the next minute.
        const int sequence = i / locations;
        const QString location = QStringLiteral("Court %1").arg(2 + i % locations);
        const int day = 1 + sequence / kMinutesPerDay;
        if (!small.write(path(nameAt(location, day, sequence % kMinutesPerDay * 60)), ++number)) return false;
    }
    std::fprintf(stderr, "  made in %.1f s\n", msSince(started) / 1000);
    return true;
}

QString storeRoot()
{
    const QByteArray root = qgetenv("VYK_BENCH_STORE_ROOT");
    return root.isEmpty() ? QStringLiteral(VYK_BENCH_STORE_CACHE) : QFile::decodeName(root);
}

} // namespace

bool writeBytes(const QByteArray& path, const QByteArray& bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    // A short single write counts as failure. A failing close also fails the call.
    const bool ok = ::write(fd, bytes.constData(), std::size_t(bytes.size())) == ssize_t(bytes.size());
    return ::close(fd) == 0 && ok;
}

QString nameAt(const QString& location, int day, int second)
{
    // The second of the day is split into hours, minutes and seconds. 3725 gives 1:02:05.
    return storeFileName(location, fileTime(2026, 12, day, second / 3600, second / 60 % 60, second % 60));
}

// Court 1's opened days that fit the folder; the rest of the folder is other locations' files.
std::vector<OpenedDay> openedDaysOf(int folderFiles)
{
    std::vector<OpenedDay> days;
    int count = 0;
    for (const OpenedDay& d : kOpenedDays) {
        // Days that would take the sum past half the folder are skipped, and later days can still
        // fit. In a 10 000-file folder the cap is 5000, so days of 100 and 1440 fit and the day of
        // 10 000 is skipped.
        if (count + d.files > folderFiles / 2) continue;
        days.push_back(d);
        count += d.files;
    }
    return days;
}

// The store folder of that many files, made on the first run.
QString storeFolder(int folderFiles)
{
    const QString root = storeRoot() + QStringLiteral("/store-%1-").arg(folderFiles) + kStoreVersion;
    const QString store = root + QStringLiteral("/store");
    const QString marker = root + QStringLiteral("/complete");
    // The marker is written only after the store is fully made, so a folder without it is partial.
    // That folder is removed and made again.
    if (!QFile::exists(marker)) {
        QDir(root).removeRecursively();
        if (!makeStore(store, folderFiles) || !QFile(marker).open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "Cannot make the store folder %s\n", qPrintable(store));
            std::exit(1);
        }
    }
    return store;
}

} // namespace open_from_disk_store
