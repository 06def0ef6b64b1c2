// The disk audio object ("VYK.OpenFromDisk") at the scale of a building's recording store: store folders of
// 10 000, 100 000 and 1 000 000 files in which one location has days of 100, 1440 and 10 000 files among
// look-alike locations ("Court 10" to "Court 19" beside "Court 1"). For each folder and day it times opening
// the day, warm and cold, against a baseline in the same run: listing the folder, stating the day's files and
// reading each one's first 4 KB (cold with the read-ahead the open uses: a header not in memory is asked for
// and read 128 files later). Cold, when run as root, syncs and drops the whole page cache, names and inodes
// (drop_caches 3: the folder's blocks, its inodes and the files are read from the disk again, as after a
// reboot); otherwise only the day's file pages are evicted and the folder's names, inodes and blocks stay
// cached, a warmer cold. The output says which it measured. It measures the
// heap the open day holds per file; a seek to a random position with its first decoded block for PCM, IMA
// ADPCM, MPEG layer 3 and MPEG-2 AAC days, warm and cold (in the 100 000-file folder); and the CPU time of a
// day open and monitored over 10 s, with nothing changing (watched by change notification against polled
// every second, in turn) and with 20 other locations each adding a file every second, and the CPU time of
// single ticks taken one second apart, as the monitor takes them.
//
//     cmake --preset release && cmake --build --preset release --target open_from_disk_bench &&
//     VYK_BENCH_STORE_ROOT=/work/benchdata build/release/bin/open_from_disk_bench [10000,100000,1000000]
//         [open,seek,monitor]
//
// The folders are made once under VYK_BENCH_STORE_ROOT (else beside the program) and kept; their names carry
// kStoreVersion (change it when the layout changes). Every file is a file of its own: the days that are
// opened hold 10 ms of PCM whose samples differ from file to file, the days that are played hold real
// one-minute files.
//
// Targets, each judged on its line ("met" or "MISSED"; exit status 1 when one is missed, 2 when a day does
// not open): open <= 1.1 x the baseline warm and <= 1.0 x cold; heap <= 512 bytes per file; seek and first
// block median <= 5 ms (PCM, IMA ADPCM) and <= 20 ms (MPEG layer 3, MPEG-2 AAC); monitored with nothing
// changing
// <= 0.05 % of a core (watched, as a local folder is; the target is for 1 000 000 files and holds for fewer);
// with 20 locations adding files <= 1 %.
#include "bench/bench_support.h"
#include "bench/open_from_disk_store.h"
#include "interfaces/vyk_audio.h"
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/task_memory.h"
#include "shared/convert/vyk_audio_data.h"
#include "shared/time/vyk_date_time.h"
#include "sources/disk/open_from_disk.h"
#include "testing/storegen/store_writer.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <random>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace store_fixture;
using namespace open_from_disk_store;
using bench::Clock;
using bench::msSince;
using bench::registerLibrary;

constexpr int kAddingLocations = 20;
constexpr double kWarmTarget = 1.1, kColdTarget = 1.0;     // open against the baseline
constexpr double kHeapTarget = 512;                        // bytes per file of the open day
constexpr double kQuietTarget = 0.05, kAddingTarget = 1.0; // % of a core, monitored

const char* verdict(bool met)
{
    return met ? "met" : "MISSED";
}
constexpr int kAddedDay = 25; // the day of the files the adding locations write

double percentile(std::vector<double> values, double p)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::size_t(p * double(values.size() - 1) + 0.5)];
}

// A registry of the run's own with the MPEG decoder and the directory monitor registered.
struct ComSetup {
    QTemporaryDir dir;
    ComSetup()
    {
        setenv("VYK_REGISTRY_DIR", dir.path().toUtf8().constData(), 1);
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        registerLibrary(VYK_MPEG_DECODER_PATH);
        registerLibrary(VYK_MONITOR_PATH);
    }
};

// A specified, not yet opened object for Court 1 on a day.
ComPtr<COpenFromDisk> specifiedObject(const QString& store, int day)
{
    ComPtr<COpenFromDisk> object;
    if (COpenFromDisk::create(object) != S_OK ||
        object->put_Path(QStringLiteral("file://") + store) != S_OK ||
        object->put_Location(kLocation) != S_OK ||
        object->put_Date(CVykDateTime(fileTime(2026, 12, day, 12)).GetDate()) != S_OK)
        return {};
    return object;
}

QByteArray dayPrefix(int day)
{
    return QFile::encodeName(nameAt(kLocation, day, 0)).left(kLocation.size() + 12);
}

// What any program must do at least: list the folder, state the day's files and read each one's first 4 KB.
// With readAhead, a header not in memory is asked for and read kInFlight files later, as the open reads them.
int baseline(const QString& store, const QByteArray& prefix, bool readAhead)
{
    constexpr std::size_t kInFlight = 128;
    DIR* dir = ::opendir(QFile::encodeName(store).constData());
    if (!dir) return -1;
    int read = 0;
    char head[4096];
    std::deque<int> waiting;
    const auto readOldest = [&] {
        if (::pread(waiting.front(), head, sizeof head, 0) > 0) ++read;
        ::close(waiting.front());
        waiting.pop_front();
    };
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strncmp(entry->d_name, prefix.constData(), std::size_t(prefix.size())) != 0) continue;
        struct stat st {};
        if (::fstatat(::dirfd(dir), entry->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
        const int fd = ::openat(::dirfd(dir), entry->d_name, O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        if (readAhead) {
            iovec buffer{head, sizeof head};
            if (::preadv2(fd, &buffer, 1, 0, RWF_NOWAIT) <= 0) {
                ::posix_fadvise(fd, 0, sizeof head, POSIX_FADV_WILLNEED);
                waiting.push_back(fd);
                if (waiting.size() >= kInFlight) readOldest();
                continue;
            }
            ++read;
        } else if (::pread(fd, head, sizeof head, 0) > 0) {
            ++read;
        }
        ::close(fd);
    }
    while (!waiting.empty())
        readOldest();
    ::closedir(dir);
    return read;
}

std::vector<QByteArray> dayPaths(const QString& store, const QByteArray& prefix)
{
    std::vector<QByteArray> paths;
    const QByteArray folder = QFile::encodeName(store) + '/';
    DIR* dir = ::opendir(folder.constData());
    if (!dir) return paths;
    while (const dirent* entry = ::readdir(dir))
        if (std::strncmp(entry->d_name, prefix.constData(), std::size_t(prefix.size())) == 0)
            paths.push_back(folder + entry->d_name);
    ::closedir(dir);
    return paths;
}

// Whether cold runs drop the kernel's caches (root only); else only the files' pages go.
bool dropsCaches()
{
    static const bool root = ::geteuid() == 0 && ::access("/proc/sys/vm/drop_caches", W_OK) == 0;
    return root;
}

// What a cold run drops beside the files' own pages, when allowed: the cached names and inodes (a seek's
// file; other pages stay), or the whole page cache too (an open: the folder's blocks are read again).
enum class Drop { NamesAndInodes, Everything };

// Drops the files' pages from the page cache and, when allowed, what `drop` says.
void evict(const std::vector<QByteArray>& paths, Drop drop)
{
    for (const QByteArray& path : paths) {
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
    if (!dropsCaches()) return;
    // Only clean pages are dropped: what is dirty is written first.
    ::sync();
    const int fd = ::open("/proc/sys/vm/drop_caches", O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    [[maybe_unused]] const ssize_t written = ::write(fd, drop == Drop::Everything ? "3" : "2", 1);
    ::close(fd);
}

std::size_t heapInUse()
{
    const struct mallinfo2 m = ::mallinfo2();
    return m.uordblks + m.hblkhd;
}

struct OpenTimes {
    double ms = 0;
    double heapPerFile = 0;
    bool ok = false;
};

OpenTimes openDay(const QString& store, const OpenedDay& d)
{
    OpenTimes times;
    ComPtr<COpenFromDisk> object = specifiedObject(store, d.day);
    if (!object) return times;
    const std::size_t before = heapInUse();
    const auto start = Clock::now();
    const HRESULT hr = object->OpenAudio();
    times.ms = msSince(start);
    times.heapPerFile = (double(heapInUse()) - double(before)) / d.files;
    LONG files = 0;
    object->get_FileCount(&files);
    times.ok = hr == S_OK && files == d.files;
    return times;
}

constexpr int kRuns = 5;

// Opening against the baseline, warm and cold, runs taken in turn. False when a day did not open whole;
// *met false when a target is missed.
bool benchOpen(int folderFiles, const QString& store, bool* met)
{
    for (const OpenedDay& d : openedDaysOf(folderFiles)) {
        const QByteArray prefix = dayPrefix(d.day);
        const std::vector<QByteArray> paths = dayPaths(store, prefix);
        if (baseline(store, prefix, false) != d.files || baseline(store, prefix, true) != d.files ||
            int(paths.size()) != d.files || !openDay(store, d).ok) {
            std::fprintf(stderr, "The day of %d files did not open whole in %s\n", d.files,
                         qPrintable(store));
            return false;
        }
        std::vector<double> warmBase, warmOpen, coldBase, coldOpen, heap;
        for (int run = 0; run < kRuns; ++run) {
            auto start = Clock::now();
            baseline(store, prefix, false);
            warmBase.push_back(msSince(start));
            const OpenTimes warm = openDay(store, d);
            warmOpen.push_back(warm.ms);
            heap.push_back(warm.heapPerFile);
            evict(paths, Drop::Everything);
            start = Clock::now();
            baseline(store, prefix, true);
            coldBase.push_back(msSince(start));
            evict(paths, Drop::Everything);
            coldOpen.push_back(openDay(store, d).ms);
        }
        const double wb = percentile(warmBase, 0.5), wo = percentile(warmOpen, 0.5);
        const double cb = percentile(coldBase, 0.5), co = percentile(coldOpen, 0.5);
        double load[1] = {0};
        ::getloadavg(load, 1);
        const double heapPerFile = percentile(heap, 0.5);
        const bool warmMet = wo / wb <= kWarmTarget, coldMet = co / cb <= kColdTarget,
                   heapMet = heapPerFile <= kHeapTarget;
        *met = *met && warmMet && coldMet && heapMet;
        std::printf("open     %8d files  day %6d  warm %8.2f ms  base %8.2f ms  x%.2f (<=%.1f) %s   "
                    "cold (%s) %8.2f ms  base %8.2f ms  x%.2f (<=%.1f) %s   heap %5.0f B/file (<=%.0f) %s   "
                    "load %.1f\n",
                    folderFiles, d.files, wo, wb, wo / wb, kWarmTarget, verdict(warmMet),
                    dropsCaches() ? "all caches dropped" : "file pages only, folder cached", co, cb, co / cb,
                    kColdTarget, verdict(coldMet), heapPerFile, kHeapTarget, verdict(heapMet), load[0]);
        std::fflush(stdout);
    }
    return true;
}

// A seek to a random position of a played day, then its first decoded block; cold with the file of that
// position evicted before the seek. False when a target is missed.
bool benchSeek(const QString& store, const PlayedDay& day)
{
    ComPtr<COpenFromDisk> object = specifiedObject(store, day.day);
    LONG length = 0;
    if (!object || object->OpenAudio() != S_OK || object->get_AudioLength(&length) != S_OK || length <= 0) {
        std::printf("seek     %s: the day did not open\n", day.name);
        return false;
    }
    std::mt19937 random(20261213);
    std::uniform_int_distribution<LONG> position(0, length - 1);
    const auto once = [&](LONG at) {
        VYKAUDIODATA data{};
        WAVEFORMATEX* format = nullptr;
        LONG read = 0;
        const auto start = Clock::now();
        HRESULT hr = object->Seek(at);
        if (SUCCEEDED(hr)) hr = object->ReadAudio(&data, &format, &read);
        const double took = msSince(start);
        const bool ok = SUCCEEDED(hr) && data.dwCount > 0 && data.dwBytes > 0;
        FreeAudioData(data);
        CoTaskMemFree(format);
        return ok ? took : -1.0;
    };
    // The converter is made and the pages are read once before measuring.
    for (int i = 0; i < 50; ++i)
        once(position(random));
    std::vector<double> warm, cold;
    for (int i = 0; i < 300; ++i)
        warm.push_back(once(position(random)));
    for (int i = 0; i < 100; ++i) {
        const LONG at = position(random);
        QString file;
        if (object->get_File(Variant(at), &file) == S_OK)
            evict({QFile::encodeName(file.mid(int(std::strlen("file://"))))}, Drop::NamesAndInodes);
        cold.push_back(once(at));
    }
    const bool failed =
        std::count(warm.begin(), warm.end(), -1.0) + std::count(cold.begin(), cold.end(), -1.0);
    const double target = day.codec == Codec::Pcm || day.codec == Codec::ImaAdpcm ? 5 : 20;
    const bool met = !failed && percentile(warm, 0.5) <= target && percentile(cold, 0.5) <= target;
    std::printf("seek     %-9s  warm median %6.2f ms p90 %6.2f ms   cold median %6.2f ms p90 %6.2f ms  "
                "(median <=%.0f) %s%s\n",
                day.name, percentile(warm, 0.5), percentile(warm, 0.9), percentile(cold, 0.5),
                percentile(cold, 0.9), target, verdict(met), failed ? "  SOME BLOCKS FAILED" : "");
    std::fflush(stdout);
    return met;
}

double processCpuSeconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double threadCpuSeconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The share of one core this process spends over 10 s of wall time.
double cpuShareOver10s()
{
    const double cpu = processCpuSeconds();
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    return (processCpuSeconds() - cpu) / (msSince(start) / 1000) * 100;
}

// Another process in which 20 other locations each add a file every second for 10 s; its names.
pid_t startAdding(const QString& store, std::vector<QByteArray>* names)
{
    const QByteArray folder = QFile::encodeName(store) + '/';
    for (int second = 0; second < 11; ++second)
        for (int l = 0; l < kAddingLocations; ++l)
            names->push_back(folder + QFile::encodeName(nameAt(QStringLiteral("Court %1").arg(200 + l),
                                                               kAddedDay, second)));
    const QByteArray bytes = storeFileBytes(StoreFile{kLocation, {}, StoreFormat::pcm(1, 8000, 16), 10});
    const pid_t child = ::fork();
    if (child != 0) return child;
    for (int second = 0; second < 11; ++second) {
        for (int l = 0; l < kAddingLocations; ++l)
            writeBytes((*names)[std::size_t(second * kAddingLocations + l)], bytes);
        const timespec oneSecond{1, 0};
        ::nanosleep(&oneSecond, nullptr);
    }
    ::_exit(0);
}

// A day of 1440 files open and monitored with the folder quiet, by change notification or polled: the
// process's CPU share over 10 s; -1 when the day did not open monitored.
double quietMonitored(const QString& store, bool changeNotification)
{
    ComPtr<COpenFromDisk> object = specifiedObject(store, 2);
    if (!object) return -1;
    object->SetChangeNotification(changeNotification);
    if (object->OpenAudio() != S_OK || object->put_Monitoring(1) != S_OK) return -1;
    // The first ticks set up the file set's own watch.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const double share = cpuShareOver10s();
    object->CloseAudio();
    return share;
}

// The day monitored (change notification on a local folder): CPU share with the folder quiet against the
// one-second poll taken in turn in the same run, and while other locations add files. False when a target is
// missed.
bool benchMonitored(int folderFiles, const QString& store)
{
    // Two runs of each, the first of a pair alternating; the mean of each pair's two runs.
    double watched = 0, polled = 0;
    bool opened = true;
    for (int run = 0; run < 2; ++run) {
        for (const bool watchTurn : {run % 2 == 1, run % 2 == 0}) {
            const double share = quietMonitored(store, watchTurn);
            opened = opened && share >= 0;
            (watchTurn ? watched : polled) += share / 2;
        }
    }
    double idleLoad[1] = {0};
    ::getloadavg(idleLoad, 1);
    if (!opened) {
        std::printf("idle     %8d files: the day did not open monitored\n", folderFiles);
        return false;
    }
    const bool idleMet = watched <= kQuietTarget;
    std::printf("idle     %8d files  watched %6.3f %% of a core (<=%.2f) %s   polled each second (base) "
                "%6.3f %%   (each the mean of 2 runs over 10 s, taken in turn)   load %.1f\n",
                folderFiles, watched, kQuietTarget, verdict(idleMet), polled, idleLoad[0]);
    std::fflush(stdout);

    ComPtr<COpenFromDisk> object = specifiedObject(store, 2);
    if (!object || object->OpenAudio() != S_OK || object->put_Monitoring(1) != S_OK) {
        std::printf("monitor  %8d files: the day did not open monitored\n", folderFiles);
        return false;
    }
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const double quiet = cpuShareOver10s();
    // The object's own work per tick, ticks one second apart as the monitor's (which go on between them):
    // back to back they would find the caches warm that a second's pause leaves cold.
    std::vector<double> ticks;
    for (int i = 0; i < 10; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        const double before = threadCpuSeconds();
        object->OnDirectoryContentsChanged();
        ticks.push_back((threadCpuSeconds() - before) * 1e6);
    }
    const double tickUs = percentile(ticks, 0.5);
    std::vector<QByteArray> names;
    const pid_t child = startAdding(store, &names);
    const double adding = child > 0 ? cpuShareOver10s() : -1;
    if (child > 0) ::waitpid(child, nullptr, 0);
    object->CloseAudio();
    for (const QByteArray& name : names)
        ::unlink(name.constData());
    double load[1] = {0};
    ::getloadavg(load, 1);
    const bool quietMet = quiet <= kQuietTarget, addingMet = adding >= 0 && adding <= kAddingTarget;
    std::printf("monitor  %8d files  quiet %6.3f %% of a core (<=%.2f) %s   20 locations adding %6.3f %% "
                "(<=%.0f) %s   one tick handled %.1f us CPU (median, ticks 1 s apart)   load %.1f\n",
                folderFiles, quiet, kQuietTarget, verdict(quietMet), adding, kAddingTarget,
                verdict(addingMet), tickUs, load[0]);
    std::fflush(stdout);
    return idleMet && quietMet && addingMet;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<int> folders = {10000, 100000, 1000000};
    if (argc > 1) {
        folders.clear();
        for (const QString& size : QString::fromLocal8Bit(argv[1]).split(u',', Qt::SkipEmptyParts))
            folders.push_back(size.toInt());
    }
    ComSetup setup;
    // The parts to run (a second argument: "open", "seek", "monitor", comma-separated); all by default.
    const QStringList parts =
        argc > 2 ? QString::fromLocal8Bit(argv[2]).split(u',', Qt::SkipEmptyParts)
                 : QStringList{QStringLiteral("open"), QStringLiteral("seek"), QStringLiteral("monitor")};
    bool met = true;
    for (int folderFiles : folders) {
        const QString store = storeFolder(folderFiles);
        if (parts.contains(QStringLiteral("open")) && !benchOpen(folderFiles, store, &met)) return 2;
        if (parts.contains(QStringLiteral("seek")) && folderFiles == kPlayedFolder)
            for (const PlayedDay& day : kPlayedDays)
                met = benchSeek(store, day) && met;
        if (parts.contains(QStringLiteral("monitor"))) met = benchMonitored(folderFiles, store) && met;
    }
    return met ? 0 : 1;
}
