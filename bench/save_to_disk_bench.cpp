// The save-to-disk saver over a one-hour range of one-minute PCM files (8 kHz mono 16-bit, 60 files): a
// save through "VYK.OpenFromDisk" and CSaveToDisk against copies of the same files in the same run: `cp` of
// the files alone, `cp` followed by `sync -f` of the destination (the same bytes made durable once, the
// saver's guarantee at its lowest price), and a copy with one fsync per file. Each step copies into a fresh
// folder and starts after a sync(), so no step writes back what another left dirty; the order of the four
// steps rotates from run to run (eight runs: each step comes first, second, third and last twice), so none
// always follows the same step. The medians are compared, with the load beside them.
//
//     cmake --preset release && cmake --build --preset release --target save_to_disk_bench &&
//     build/release/bin/save_to_disk_bench
//
// Target: the save takes at most 1.2 x `cp` + `sync -f`. Exit status 1 when it takes longer.
#include "bench/save_bench_support.h"
#include "savers/disk/save_to_disk.h"
#include "testing/temp_registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

using bench::Clock;
using bench::median;
using bench::registerLibrary;
using bench::runProgram;
using bench::StoreHour;

double copyFiles(const QStringList& files, const QString& to)
{
    const auto begin = Clock::now();
    std::vector<char> buffer(1 << 20);
    for (const QString& path : files) {
        const int in = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        const QString target = to + QLatin1Char('/') + QFileInfo(path).fileName();
        const int out =
            ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (in < 0 || out < 0) return -1;
        for (ssize_t n; (n = ::read(in, buffer.data(), buffer.size())) > 0;) {
            if (::write(out, buffer.data(), size_t(n)) != n) return -1;
        }
        ::fsync(out);
        ::close(out);
        ::close(in);
    }
    return bench::msSince(begin);
}

// `cp` of the files into the folder, then `sync -f` of it when durable.
double cp(const QStringList& files, const QString& to, bool durable)
{
    const auto begin = Clock::now();
    if (runProgram(QStringList{QStringLiteral("cp")} + files + QStringList{to}) < 0) return -1;
    if (durable && runProgram({QStringLiteral("sync"), QStringLiteral("-f"), to}) < 0) return -1;
    return bench::msSince(begin);
}

double save(IDispatch* audio, const QString& to)
{
    ComPtr<CSaveToDisk> saver;
    if (FAILED(CSaveToDisk::create(saver))) return -1;
    return bench::timedSave(saver.get(), audio, QStringLiteral("file://") + to);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    TempRegistry registry;
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (!registerLibrary(VYK_OPEN_FROM_DISK_LIBRARY)) return 2;
    StoreHour hour;
    if (!hour.open()) return 2;
    const QStringList& files = hour.files();

    // The steps, in the order of the first run; each run starts one further on.
    enum Step { Cp, CpSync, FsyncCopy, Save, kSteps };
    std::vector<double> times[kSteps];
    constexpr int kRuns = 2 * kSteps;
    for (int run = 0; run < kRuns; ++run) {
        for (int i = 0; i < kSteps; ++i) {
            const Step step = Step((run + i) % kSteps);
            QTemporaryDir to;
            ::sync();
            double ms = -1;
            switch (step) {
            case Cp:
                ms = cp(files, to.path(), false);
                break;
            case CpSync:
                ms = cp(files, to.path(), true);
                break;
            case FsyncCopy:
                ms = copyFiles(files, to.path());
                break;
            case Save:
                ms = save(hour.audio(), to.path());
                break;
            case kSteps:
                break;
            }
            if (ms < 0) {
                std::fprintf(stderr, "run %d, step %d failed\n", run, int(step));
                return 2;
            }
            times[step].push_back(ms);
            if (run == 0 && step == Save)
                std::printf("saved files: %lld\n",
                            static_cast<long long>(QDir(to.path()).entryList(QDir::Files).size()));
        }
    }
    const std::vector<double>& saves = times[Save];
    const std::vector<double>& cps = times[Cp];
    const std::vector<double>& cpSyncs = times[CpSync];
    const std::vector<double>& copies = times[FsyncCopy];
    const double saved = median(saves);
    const double ratio = saved / median(cpSyncs);
    double load[3] = {};
    ::getloadavg(load, 3);
    std::printf(
        "one hour of one-minute PCM files (60 x 960 KB), medians of %d runs, a sync before each step, "
        "the order rotating; load %.1f %.1f %.1f\n",
        kRuns, load[0], load[1], load[2]);
    std::printf("cp alone:                       median %7.1f ms  save x%.2f\n", median(cps),
                saved / median(cps));
    std::printf("cp, then sync -f:               median %7.1f ms  save x%.2f (target <= 1.20): %s\n",
                median(cpSyncs), ratio, ratio <= 1.2 ? "met" : "NOT MET");
    std::printf("copy with fsync per file:       median %7.1f ms  save x%.2f\n", median(copies),
                saved / median(copies));
    std::printf("save through VYK.SaveToDisk:    median %7.1f ms\n", saved);
    hour.close();
    CoUninitialize();
    return ratio <= 1.2 ? 0 : 1;
}
