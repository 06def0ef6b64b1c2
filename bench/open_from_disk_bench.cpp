// The disk audio object ("VYK.OpenFromDisk") over a store folder of 100 000 files: opening one location's day
// of 1440 one-minute files against listing the folder and stating that day's files, the heap the open day
// holds per file, and a seek to a random position with its first decoded block for PCM, IMA ADPCM, MPEG
// layer 3 and MPEG-2 AAC days (warm cache).
//
//     cmake --preset release && cmake --build --preset release --target open_from_disk_bench &&
//     build/release/bin/open_from_disk_bench
//
// The folder is made once and kept beside the program (its name carries kStoreVersion; change that when
// the layout changes). The files of a day that is played are one real one-minute file per format, linked
// under the day's 1440 names (the start is in the name only); all other files are 10 ms of PCM.
//
// Targets: open_over_list <= 2, heap_per_file <= 2048 bytes, median_ms <= 5 (PCM, IMA ADPCM) and <= 20
// (MPEG layer 3, MPEG-2 AAC).
#include "interfaces/vyk_audio.h"
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/task_memory.h"
#include "shared/convert/vyk_audio_data.h"
#include "shared/time/vyk_date_time.h"
#include "sources/disk/open_from_disk.h"
#include "testing/store_writer.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace store_fixture;
using Clock = std::chrono::steady_clock;

const QString kStoreVersion = QStringLiteral("v1");
constexpr int kTotalFiles = 100000;
constexpr int kFilesPerDay = 1440;
const QString kLocation = QStringLiteral("Court 1");

enum class Codec { Pcm, ImaAdpcm, Mp3, Aac };
struct PlayedDay {
    Codec codec;
    int day; // of December 2026
};
constexpr PlayedDay kPlayedDays[] = {
    {Codec::Pcm, 13}, {Codec::ImaAdpcm, 14}, {Codec::Mp3, 15}, {Codec::Aac, 16}};
constexpr int kOpenedDay = 13;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::size_t(p * double(values.size() - 1) + 0.5)];
}

QByteArray fixture(const char* name)
{
    QFile in(QStringLiteral(VYK_CONVERTER_FIXTURES) + u'/' + QLatin1String(name));
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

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
        const qsizetype length = ((u(3) & 3) << 11) | (u(4) << 3) | (u(5) >> 5);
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

bool writeBytes(const QByteArray& path, const QByteArray& bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool ok = ::write(fd, bytes.constData(), std::size_t(bytes.size())) == ssize_t(bytes.size());
    return ::close(fd) == 0 && ok;
}

QString minuteName(const QString& location, int day, int minute)
{
    return storeFileName(location, fileTime(2026, 12, day, minute / 60, minute % 60));
}

// Court 1 has the played days (13 to 16 December) and earlier days of short files; Court 2, Court 3 ...
// (Court 10 to Court 19 among them, whose names begin with "Court 1") fill up to 100 000 files.
bool makeStore(const QString& store)
{
    std::fprintf(stderr, "Making %d store files in %s ...\n", kTotalFiles, qPrintable(store));
    if (!QDir().mkpath(store)) return false;
    const QByteArray folder = QFile::encodeName(store) + '/';
    int count = 0;
    for (const PlayedDay& d : kPlayedDays) {
        const QByteArray first = folder + QFile::encodeName(minuteName(kLocation, d.day, 0));
        if (!writeBytes(first, minuteFile(d.codec))) return false;
        for (int m = 1; m < kFilesPerDay; ++m)
            if (::link(first.constData(),
                       (folder + QFile::encodeName(minuteName(kLocation, d.day, m))).constData()))
                return false;
        count += kFilesPerDay;
    }
    const QByteArray small =
        storeFileBytes(StoreFile{kLocation, {}, StoreFormat::pcm(1, 8000, 16), 10, false, false, -1, false});
    for (int location = 1; count < kTotalFiles; ++location) {
        const QString name = QStringLiteral("Court %1").arg(location);
        for (int day = 1; day <= 12 && count < kTotalFiles; ++day) {
            for (int m = 0; m < kFilesPerDay && count < kTotalFiles; ++m, ++count)
                if (!writeBytes(folder + QFile::encodeName(minuteName(name, day, m)), small)) return false;
        }
    }
    return true;
}

// The store folder, made on the first run.
const QString& storeFolder()
{
    static const QString folder = [] {
        const QString root = QStringLiteral(VYK_BENCH_STORE_CACHE "-") + kStoreVersion;
        const QString store = root + QStringLiteral("/store");
        const QString marker = root + QStringLiteral("/complete");
        if (!QFile::exists(marker)) {
            QDir(root).removeRecursively();
            if (!makeStore(store) || !QFile(marker).open(QIODevice::WriteOnly)) {
                std::fprintf(stderr, "Cannot make the store folder %s\n", qPrintable(store));
                std::exit(1);
            }
        }
        return store;
    }();
    return folder;
}

// A registry of the run's own with the MPEG decoder registered.
struct ComSetup {
    QTemporaryDir dir;
    ComSetup()
    {
        setenv("VYK_REGISTRY_DIR", dir.path().toUtf8().constData(), 1);
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        if (void* module = dlopen(VYK_MPEG_DECODER_PATH, RTLD_NOW | RTLD_LOCAL)) {
            if (auto entry = reinterpret_cast<HRESULT (*)()>(dlsym(module, "DllRegisterServer"))) entry();
            dlclose(module);
        }
    }
};

void comSetup()
{
    static ComSetup setup;
}

// A specified, not yet opened object for Court 1 on a day.
ComPtr<COpenFromDisk> specifiedObject(int day)
{
    ComPtr<COpenFromDisk> object;
    if (COpenFromDisk::create(object) != S_OK ||
        object->put_Path(QStringLiteral("file://") + storeFolder()) != S_OK ||
        object->put_Location(kLocation) != S_OK ||
        object->put_Date(CVykDateTime(fileTime(2026, 12, day, 12)).GetDate()) != S_OK)
        return {};
    return object;
}

// What any program must do at least: read the folder's names and state the day's files.
int listAndStat(const QString& store, const QByteArray& dayPrefix)
{
    DIR* dir = ::opendir(QFile::encodeName(store).constData());
    if (!dir) return -1;
    int stated = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strncmp(entry->d_name, dayPrefix.constData(), std::size_t(dayPrefix.size())) != 0) continue;
        struct stat st {};
        if (::fstatat(::dirfd(dir), entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode)) ++stated;
    }
    ::closedir(dir);
    return stated;
}

std::size_t heapInUse()
{
    const struct mallinfo2 m = ::mallinfo2();
    return m.uordblks + m.hblkhd;
}

void BM_OpenDay(benchmark::State& state)
{
    comSetup();
    const QString store = storeFolder();
    const QByteArray dayPrefix =
        QFile::encodeName(minuteName(kLocation, kOpenedDay, 0)).left(kLocation.size() + 12);
    if (listAndStat(store, dayPrefix) != kFilesPerDay) {
        state.SkipWithError("the store folder lacks the opened day's files");
        return;
    }
    std::vector<double> listMs, openMs, heapPerFile;
    for (auto _ : state) {
        state.PauseTiming();
        auto start = Clock::now();
        benchmark::DoNotOptimize(listAndStat(store, dayPrefix));
        listMs.push_back(msSince(start));
        ComPtr<COpenFromDisk> object = specifiedObject(kOpenedDay);
        if (!object) {
            state.SkipWithError("the object could not be made");
            return;
        }
        const std::size_t before = heapInUse();
        state.ResumeTiming();

        start = Clock::now();
        const HRESULT hr = object->OpenAudio();
        openMs.push_back(msSince(start));

        state.PauseTiming();
        const std::size_t after = heapInUse();
        LONG files = 0;
        object->get_FileCount(&files);
        if (hr != S_OK || files != kFilesPerDay) {
            state.SkipWithError("the day did not open with all its files");
            return;
        }
        heapPerFile.push_back((double(after) - double(before)) / kFilesPerDay);
        object.reset();
        state.ResumeTiming();
    }
    const double list = percentile(listMs, 0.5);
    const double open = percentile(openMs, 0.5);
    state.counters["list_stat_ms"] = list;
    state.counters["open_ms"] = open;
    state.counters["open_over_list"] = list > 0 ? open / list : 0;
    state.counters["heap_per_file"] = percentile(heapPerFile, 0.5);
}

// A seek to a random position of the opened day, then its first decoded block.
void seekAndRead(benchmark::State& state, Codec codec)
{
    comSetup();
    const PlayedDay& day = *std::find_if(std::begin(kPlayedDays), std::end(kPlayedDays),
                                         [&](const PlayedDay& d) { return d.codec == codec; });
    ComPtr<COpenFromDisk> object = specifiedObject(day.day);
    LONG length = 0;
    if (!object || object->OpenAudio() != S_OK || object->get_AudioLength(&length) != S_OK || length <= 0) {
        state.SkipWithError("the day did not open");
        return;
    }
    std::mt19937 random(20261213);
    std::uniform_int_distribution<LONG> position(0, length - 1);
    const auto once = [&](LONG at) {
        VYKAUDIODATA data{};
        WAVEFORMATEX* format = nullptr;
        LONG read = 0;
        HRESULT hr = object->Seek(at);
        if (SUCCEEDED(hr)) hr = object->ReadAudio(&data, &format, &read);
        const bool ok = SUCCEEDED(hr) && data.dwCount > 0 && data.dwBytes > 0;
        FreeAudioData(data);
        CoTaskMemFree(format);
        return ok;
    };
    // The converter is made and the file pages are read once before measuring.
    for (int i = 0; i < 50; ++i)
        once(position(random));
    std::vector<double> ms;
    for (auto _ : state) {
        const LONG at = position(random);
        const auto start = Clock::now();
        const bool ok = once(at);
        const double took = msSince(start);
        state.SetIterationTime(took / 1000);
        if (!ok) {
            state.SkipWithError("a block was not read");
            return;
        }
        ms.push_back(took);
    }
    state.counters["median_ms"] = percentile(ms, 0.5);
    state.counters["p90_ms"] = percentile(ms, 0.9);
}

BENCHMARK(BM_OpenDay)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(seekAndRead, Pcm, Codec::Pcm)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(500);
BENCHMARK_CAPTURE(seekAndRead, ImaAdpcm, Codec::ImaAdpcm)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(500);
BENCHMARK_CAPTURE(seekAndRead, Mp3, Codec::Mp3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(500);
BENCHMARK_CAPTURE(seekAndRead, Aac, Codec::Aac)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(500);

} // namespace

BENCHMARK_MAIN();
