// A whole day downloaded by the web source against `lftp mirror` of the same folder, each from pyftpdlib and
// from vsftpd on 127.0.0.1 (started by the benchmark). The day: one location's IMA ADPCM files (8 kHz, one a
// minute, 240 KB each), its first N minutes for each N of --files (default 360,1440: a quarter and the whole
// day, 350 MB).
//
// - web source: a web core made, the server and the folder set, OpenAudio of the day (its listing and first
//   header), then its download thread until every byte of the day has arrived. The longest stretch without an
//   arrival is shown per run, and per file the wake-ups of the process's threads but the benchmark's own
//   (each a hand-off between the download thread, the FTP object's thread and the sockets) and their CPU
//   time: counts the load does not change.
// - lftp: `lftp -c "open ...; mirror store <empty folder>"`, the process started and ended.
// Alternating, --runs (5) each per server and size; the medians compared. With two sizes, the growth of each
// one's time from the smaller to the larger beside the growth of the files. Each line gives the range of the
// runs and of the ratios of each run to the tool's run beside it.
//
// Then leaving a downloading day as the player panel does (UnloadAudio, then the last Release) while a file
// comes at 20 000 B/s from pyftpdlib and at 100 000 B/s from vsftpd: the median of --runs.
//
//     cmake --preset release && cmake --build --preset release --target web_download_bench &&
//     taskset -c 2,3 build/release/bin/web_download_bench [--files N[,N...]] [--runs N]
//
// The served folders are made once beside the program (VYK_BENCH_WEB_DAY_ROOT overrides it) and kept.
//
// Targets: the download <= 1.2 x lftp's time on each server and size; its time per file at the largest size
// <= 1.2 x that at the smallest (linear growth); leaving < 300 ms. Exit status 1 when one is missed.
#include "bench/bench_support.h"
#include "bench/ftp_bench_support.h"
#include "sources/web/open_from_web.h"
#include "sources/web/web_audio_core.h"
#include "testing/pyftpd_server.h"
#include "testing/storegen/store_writer.h"
#include "testing/temp_registry.h"
#include "testing/vsftpd_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace {

using bench::Clock;
using bench::median;
using bench::msSince;
using bench::registerLibrary;

const QString kLocation = QStringLiteral("North Wing");
constexpr DATE kDay = 46369.0; // 13 Dec 2026
constexpr double kDownloadTarget = 1.2;
constexpr double kGrowthTarget = 1.2; // the time per file at the largest size against the smallest
constexpr double kLeaveTargetMs = 300;
constexpr int kBoundMs = 600000;

struct Server {
    const char* name;
    unsigned short port;
    bool anonymous;
};

// root/store with the day's first `files` minutes, made once.
bool prepareRoot(const QString& root, int files)
{
    const QString folder = root + QStringLiteral("/store");
    if (QDir(folder).entryList(QDir::Files).size() == files) return true;
    std::printf("making %d files in %s\n", files, qPrintable(folder));
    QDir(folder).removeRecursively();
    if (!QDir().mkpath(folder)) return false;
    for (int minute = 0; minute < files; ++minute) {
        store_fixture::StoreFile file;
        file.location = kLocation;
        file.start = store_fixture::fileTime(2026, 12, 13, minute / 60, minute % 60);
        file.format = store_fixture::StoreFormat::imaAdpcm(1, 8000);
        file.durationMs = 60000;
        if (store_fixture::writeStoreFile(folder, file).isEmpty()) return false;
    }
    return true;
}

// One download of the day by a fresh web core.
struct DayRun {
    double ms = -1;          // -1 on failure
    double longestGapMs = 0; // the longest stretch without an arrival
    long long wakeups = 0;   // of the process's threads but this one
    long long cpuNs = 0;     // of the same threads
};

// The wake-ups and CPU time of the process's threads but the calling one, since `before`.
bench::ThreadCounts othersSince(const std::map<int, bench::ThreadCounts>& before)
{
    bench::ThreadCounts sum;
    const int self = int(::gettid());
    for (const bench::ThreadActivity& a : bench::threadActivity(before, bench::threadCounts())) {
        if (a.tid == self) continue;
        sum.wakeups += a.delta.wakeups;
        sum.cpuNs += a.delta.cpuNs;
    }
    return sum;
}

DayRun downloadDay(const Server& server, const QString& downloads, int files)
{
    DayRun run;
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<Clock::time_point> arrivals;
    std::atomic<LONG> dayEnd{std::numeric_limits<LONG>::max()};
    bool atEnd = false; // an arrival reached the day's end
    WebAudioHooks hooks;
    hooks.postEvent = [&](DISPID dispid, const std::vector<Variant>& arguments, bool) {
        if (dispid != DISPID_AUDIOEVENTS_DATAAVAILABLE) return;
        std::lock_guard lock(mutex);
        arrivals.push_back(Clock::now());
        if (arguments.size() < 2 || arguments[1].lVal() < dayEnd) return;
        atEnd = true;
        arrived.notify_all();
    };
    const auto threads = bench::threadCounts();
    const auto begin = Clock::now();
    CWebAudioCore core(hooks);
    CWebDownloader& web = core.Downloader();
    if (FAILED(web.CreateFtpConnection())) return run;
    const QString host = server.anonymous ? QStringLiteral("127.0.0.1") : QStringLiteral("anna:pw@127.0.0.1");
    if (FAILED(web.CallFtpFull([&](IFTP* ftp) {
            RETURN_IF_FAILED(ftp->put_Host(host));
            return ftp->put_Port(SHORT(server.port));
        })))
        return run;
    if (FAILED(web.SetRemoteDirectory(QStringLiteral("store")))) return run;
    web.SetDownloadDirectory(downloads);
    core.DownloadFiles().SetLocation(kLocation);
    core.DownloadFiles().SetDate(kDay);
    const HRESULT hr = core.OpenAudio();
    if (FAILED(hr) || core.Reader().GetFileCount() != files) {
        std::fprintf(stderr, "open: %08x, %d files\n", unsigned(hr), core.Reader().GetFileCount());
        return run;
    }
    // The whole day is looked for once an arrival reaches its end (the download goes in order), else every
    // 20 ms: a look at every arrival scanned the file set thousands of times a run under its lock, which the
    // download's own thread takes for each block, and woke this thread as often.
    for (;;) {
        const LONG total = core.DownloadFiles().GetTotalLength();
        dayEnd = total;
        if (core.DownloadFiles().IsRangePresent(0, total)) break;
        if (msSince(begin) > kBoundMs) {
            std::fprintf(stderr, "the day did not arrive within %d s\n", kBoundMs / 1000);
            return run;
        }
        std::unique_lock lock(mutex);
        arrived.wait_for(lock, std::chrono::milliseconds(20), [&] { return atEnd; });
        atEnd = false;
    }
    run.ms = msSince(begin);
    const bench::ThreadCounts others = othersSince(threads);
    run.wakeups = others.wakeups;
    run.cpuNs = others.cpuNs;
    std::lock_guard lock(mutex);
    for (size_t i = 1; i < arrivals.size(); ++i)
        run.longestGapMs =
            std::max(run.longestGapMs,
                     std::chrono::duration<double, std::milli>(arrivals[i] - arrivals[i - 1]).count());
    return run;
}

// `lftp mirror` of the folder into a fresh one: its milliseconds, or -1.
double mirror(const Server& server, int files)
{
    QTemporaryDir into;
    const QString login = server.anonymous ? QString() : QStringLiteral("-u anna,pw ");
    const QString script =
        QStringLiteral("set cmd:interactive no; set net:max-retries 1; set ftp:ssl-allow no; "
                       "open %1-p %2 127.0.0.1; mirror store %3")
            .arg(login)
            .arg(server.port)
            .arg(into.filePath(QStringLiteral("day")));
    QProcess lftp;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), into.path()); // no user settings
    lftp.setProcessEnvironment(environment);
    const auto begin = Clock::now();
    lftp.start(QStringLiteral("lftp"), {QStringLiteral("-c"), script});
    if (!lftp.waitForFinished(kBoundMs) || lftp.exitCode() != 0) {
        std::fprintf(stderr, "lftp: %s\n", lftp.readAllStandardError().constData());
        return -1;
    }
    const double ms = msSince(begin);
    const int got = int(QDir(into.filePath(QStringLiteral("day"))).entryList(QDir::Files).size());
    if (got != files) {
        std::fprintf(stderr, "lftp mirrored %d files of %d\n", got, files);
        return -1;
    }
    return ms;
}

// Leaving a day while its transfer runs: UnloadAudio, then the last Release. Its milliseconds, or -1.
double leaveDay(const Server& server, const QString& downloads)
{
    ComPtr<COpenFromWeb> web;
    if (FAILED(COpenFromWeb::create(web))) return -1;
    web->Core().Downloader().SetDownloadDirectory(downloads);
    const QString user = server.anonymous ? QString() : QStringLiteral("anna:pw@");
    const QString path =
        QStringLiteral("ftp://") + user + QStringLiteral("127.0.0.1:%1/store").arg(server.port);
    HRESULT hr = web->put_Path(path);
    if (SUCCEEDED(hr)) hr = web->put_Location(kLocation);
    if (SUCCEEDED(hr)) hr = web->put_Date(kDay);
    if (SUCCEEDED(hr)) hr = web->OpenAudio();
    if (FAILED(hr)) {
        std::fprintf(stderr, "cannot open the day on %s: %08x\n", server.name, unsigned(hr));
        return -1;
    }
    const auto runs = [&] {
        VARIANT_BOOL busy = 0;
        web->Core().Downloader().CallFtp([&](IFTPHighLevel* ftp) { return ftp->IsFtpBusy(&busy); });
        return busy != 0;
    };
    const auto begin = Clock::now();
    while (!runs()) {
        if (msSince(begin) > 10000) return -1;
        QThread::msleep(2);
    }
    const auto leave = Clock::now();
    web->UnloadAudio();
    web.reset();
    return msSince(leave);
}

// The sizes of --files, ascending, each within 1..1440.
std::vector<int> fileCounts(const QStringList& arguments)
{
    const qsizetype at = arguments.indexOf(QStringLiteral("--files"));
    const QString given =
        at >= 0 && at + 1 < arguments.size() ? arguments[at + 1] : QStringLiteral("360,1440");
    std::vector<int> counts;
    for (const QString& part : given.split(u',', Qt::SkipEmptyParts))
        counts.push_back(std::clamp(part.toInt(), 1, 1440));
    std::sort(counts.begin(), counts.end());
    counts.erase(std::unique(counts.begin(), counts.end()), counts.end());
    return counts;
}

int intOption(const QStringList& arguments, const QString& name, int fallback)
{
    const qsizetype at = arguments.indexOf(name);
    return at >= 0 && at + 1 < arguments.size() ? arguments[at + 1].toInt() : fallback;
}

QByteArray loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray("?");
}

} // namespace

// The medians of one server and size.
struct Figures {
    double web = 0, lftp = 0;
};

// Runs of the web source and lftp in turn on one server: their medians, or nothing when a run failed.
std::optional<Figures> compare(const Server& server, const QString& downloads, int files, int runs)
{
    std::vector<double> webMs, lftpMs, wakeups, cpuMs;
    QStringList gaps;
    for (int run = 0; run < runs; ++run) {
        for (const bool lftpTurn : {run % 2 == 1, run % 2 == 0}) {
            if (lftpTurn) {
                const double ms = mirror(server, files);
                if (ms < 0) return std::nullopt;
                lftpMs.push_back(ms);
                continue;
            }
            const DayRun day = downloadDay(server, downloads, files);
            if (day.ms < 0) return std::nullopt;
            webMs.push_back(day.ms);
            wakeups.push_back(double(day.wakeups) / files);
            cpuMs.push_back(double(day.cpuNs) / 1e6 / files);
            gaps << QString::number(day.longestGapMs, 'f', 0);
        }
    }
    const Figures figures{median(webMs), median(lftpMs)};
    const double ratio = figures.web / figures.lftp;
    // Each run beside the tool's run next to it: how far the load swings the ratio.
    std::vector<double> pairRatios;
    for (size_t i = 0; i < webMs.size() && i < lftpMs.size(); ++i)
        pairRatios.push_back(webMs[i] / lftpMs[i]);
    const auto [webLow, webHigh] = std::minmax_element(webMs.begin(), webMs.end());
    const auto [lftpLow, lftpHigh] = std::minmax_element(lftpMs.begin(), lftpMs.end());
    const auto [pairLow, pairHigh] = std::minmax_element(pairRatios.begin(), pairRatios.end());
    std::printf(
        "%s, %d files: web source median %.0f ms (%.0f-%.0f), lftp mirror %.0f ms (%.0f-%.0f); %.2f x "
        "lftp (target <= %.2f): %s; pairs %.2f-%.2f x; per file %.1f wake-ups, %.3f ms CPU (medians); "
        "longest gap per run (ms): %s; load %s\n",
        server.name, files, figures.web, *webLow, *webHigh, figures.lftp, *lftpLow, *lftpHigh, ratio,
        kDownloadTarget, ratio <= kDownloadTarget ? "met" : "NOT MET", *pairLow, *pairHigh, median(wakeups),
        median(cpuMs), qPrintable(gaps.join(u' ')), loadAverage().constData());
    std::fflush(stdout);
    return figures;
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const std::vector<int> sizes = fileCounts(arguments);
    const int runs = std::max(1, intOption(arguments, QStringLiteral("--runs"), 5));
    TempRegistry registry;
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (!registerLibrary(VYK_FTP_LIBRARY)) return 2;
    const QString cache =
        qEnvironmentVariable("VYK_BENCH_WEB_DAY_ROOT", QStringLiteral(VYK_BENCH_WEB_DAY_CACHE));
    const auto rootOf = [&](int files) { return cache + QStringLiteral("/%1").arg(files); };
    for (const int files : sizes) {
        if (!prepareRoot(rootOf(files), files)) {
            std::fprintf(stderr, "cannot prepare %s\n", qPrintable(rootOf(files)));
            return 2;
        }
    }
    if (!ftp_test::pyftpdAvailable() || !ftp_test::vsftpdAvailable()) {
        std::fprintf(stderr, "pyftpdlib and vsftpd are needed\n");
        return 2;
    }
    QProcess version;
    version.start(QStringLiteral("lftp"), {QStringLiteral("--version")});
    if (!version.waitForFinished(10000) || version.exitCode() != 0) {
        std::fprintf(stderr, "lftp is missing\n");
        return 2;
    }
    std::printf("load before: %s\n", loadAverage().constData());
    QTemporaryDir downloads;
    bool met = true;
    std::map<std::string, std::vector<Figures>> bySize; // per server, in the order of sizes
    for (const int files : sizes) {
        const ftp_test::PyFtpdOptions pyOptions = bench::pyftpdOptions(rootOf(files), true);
        ftp_test::PyFtpdServer pyftpd(pyOptions);
        ftp_test::VsftpdServer vsftpd(ftp_test::VsftpdOptions{rootOf(files), {}, 0});
        if (pyftpd.port() == 0 || vsftpd.port() == 0) {
            std::fprintf(stderr, "a server did not start: %s %s\n", qPrintable(pyftpd.error()),
                         qPrintable(vsftpd.error()));
            return 2;
        }
        for (const Server server :
             {Server{"pyftpdlib", pyftpd.port(), false}, Server{"vsftpd", vsftpd.port(), true}}) {
            const std::optional<Figures> figures = compare(server, downloads.path(), files, runs);
            if (!figures) return 2;
            met = met && figures->web / figures->lftp <= kDownloadTarget;
            bySize[server.name].push_back(*figures);
        }
    }
    if (sizes.size() > 1) {
        const double filesGrew = double(sizes.back()) / sizes.front();
        for (const auto& [name, figures] : bySize) {
            const double webGrew = figures.back().web / figures.front().web;
            const double lftpGrew = figures.back().lftp / figures.front().lftp;
            const double perFile = webGrew / filesGrew;
            std::printf("%s, %d to %d files (x%.1f): web source's time x%.2f, lftp's x%.2f; the web source's "
                        "time per file x%.2f (target <= %.2f): %s\n",
                        name.c_str(), sizes.front(), sizes.back(), filesGrew, webGrew, lftpGrew, perFile,
                        kGrowthTarget, perFile <= kGrowthTarget ? "met" : "NOT MET");
            met = met && perFile <= kGrowthTarget;
        }
    }

    const QString root = rootOf(sizes.back());
    ftp_test::PyFtpdOptions slowOptions = bench::pyftpdOptions(root, true);
    slowOptions.throttleBytesPerSecond = 20000;
    ftp_test::PyFtpdServer slowPyftpd(slowOptions);
    ftp_test::VsftpdServer slowVsftpd(ftp_test::VsftpdOptions{root, {}, 100000});
    if (slowPyftpd.port() == 0 || slowVsftpd.port() == 0) return 2;
    for (const Server server : {Server{"pyftpdlib at 20000 B/s", slowPyftpd.port(), false},
                                Server{"vsftpd at 100000 B/s", slowVsftpd.port(), true}}) {
        std::vector<double> leaveMs;
        for (int run = 0; run < runs; ++run) {
            const double ms = leaveDay(server, downloads.path());
            if (ms < 0) return 2;
            leaveMs.push_back(ms);
        }
        const double leave = median(leaveMs);
        std::printf("leaving a downloading day, %s: median %.1f ms, longest %.1f ms (target < %.0f): %s\n",
                    server.name, leave, *std::max_element(leaveMs.begin(), leaveMs.end()), kLeaveTargetMs,
                    leave < kLeaveTargetMs ? "met" : "NOT MET");
        met = met && leave < kLeaveTargetMs;
    }
    std::printf("load after: %s\n", loadAverage().constData());
    CoUninitialize();
    return met ? 0 : 1;
}
