// A whole day downloaded by the web source against `lftp mirror` of the same folder, each from pyftpdlib and
// from vsftpd on 127.0.0.1 (started by the benchmark). The day: one location's IMA ADPCM files (8 kHz, one a
// minute, 240 KB each), the first 240 minutes by default; --files 1440 gives the whole day (350 MB).
//
// - web source: a web core made, the server and the folder set, OpenAudio of the day (its listing and first
//   header), then its download thread until every byte of the day has arrived. The longest stretch without an
//   arrival is shown per run.
// - lftp: `lftp -c "open ...; mirror store <empty folder>"`, the process started and ended.
// Alternating, --runs (5) each per server; the medians compared.
//
// Then leaving a downloading day as the player panel does (UnloadAudio, then the last Release) while a file
// comes at 20 000 B/s from pyftpdlib and at 100 000 B/s from vsftpd: the median of --runs.
//
//     cmake --preset release && cmake --build --preset release --target web_download_bench &&
//     taskset -c 2-7 build/release/bin/web_download_bench [--files N] [--runs N]
//
// The served folders are made once beside the program (VYK_BENCH_WEB_DAY_ROOT overrides it) and kept.
//
// Targets: the download <= 1.2 x lftp's time on each server; leaving < 300 ms. Exit status 1 when one is
// missed.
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

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

namespace {

using bench::Clock;
using bench::median;
using bench::msSince;
using bench::registerLibrary;

const QString kLocation = QStringLiteral("North Wing");
constexpr DATE kDay = 46369.0; // 13 Dec 2026
constexpr double kDownloadTarget = 1.2;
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

// The whole day by a fresh web core: its milliseconds (-1 on failure) and its longest stretch without an
// arrival.
double downloadDay(const Server& server, const QString& downloads, int files, double* longestGapMs)
{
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
    const auto begin = Clock::now();
    CWebAudioCore core(hooks);
    CWebDownloader& web = core.Downloader();
    if (FAILED(web.CreateFtpConnection())) return -1;
    const QString host = server.anonymous ? QStringLiteral("127.0.0.1") : QStringLiteral("anna:pw@127.0.0.1");
    if (FAILED(web.CallFtpFull([&](IFTP* ftp) {
            RETURN_IF_FAILED(ftp->put_Host(host));
            return ftp->put_Port(SHORT(server.port));
        })))
        return -1;
    if (FAILED(web.SetRemoteDirectory(QStringLiteral("store")))) return -1;
    web.SetDownloadDirectory(downloads);
    core.DownloadFiles().SetLocation(kLocation);
    core.DownloadFiles().SetDate(kDay);
    const HRESULT hr = core.OpenAudio();
    if (FAILED(hr) || core.Reader().GetFileCount() != files) {
        std::fprintf(stderr, "open: %08x, %d files\n", unsigned(hr), core.Reader().GetFileCount());
        return -1;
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
            return -1;
        }
        std::unique_lock lock(mutex);
        arrived.wait_for(lock, std::chrono::milliseconds(20), [&] { return atEnd; });
        atEnd = false;
    }
    const double ms = msSince(begin);
    std::lock_guard lock(mutex);
    *longestGapMs = 0;
    for (size_t i = 1; i < arrivals.size(); ++i)
        *longestGapMs = std::max(
            *longestGapMs, std::chrono::duration<double, std::milli>(arrivals[i] - arrivals[i - 1]).count());
    return ms;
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

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const int files = std::clamp(intOption(arguments, QStringLiteral("--files"), 240), 1, 1440);
    const int runs = std::max(1, intOption(arguments, QStringLiteral("--runs"), 5));
    TempRegistry registry;
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (!registerLibrary(VYK_FTP_LIBRARY)) return 2;
    const QString root =
        qEnvironmentVariable("VYK_BENCH_WEB_DAY_ROOT", QStringLiteral(VYK_BENCH_WEB_DAY_CACHE)) +
        QStringLiteral("/%1").arg(files);
    if (!prepareRoot(root, files)) {
        std::fprintf(stderr, "cannot prepare %s\n", qPrintable(root));
        return 2;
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
    const ftp_test::PyFtpdOptions pyOptions = bench::pyftpdOptions(root, true);
    ftp_test::PyFtpdServer pyftpd(pyOptions);
    ftp_test::VsftpdServer vsftpd(ftp_test::VsftpdOptions{root, {}, 0});
    if (pyftpd.port() == 0 || vsftpd.port() == 0) {
        std::fprintf(stderr, "a server did not start: %s %s\n", qPrintable(pyftpd.error()),
                     qPrintable(vsftpd.error()));
        return 2;
    }
    QTemporaryDir downloads;
    bool met = true;
    for (const Server server :
         {Server{"pyftpdlib", pyftpd.port(), false}, Server{"vsftpd", vsftpd.port(), true}}) {
        std::vector<double> webMs, lftpMs, gaps;
        for (int run = 0; run < runs; ++run) {
            for (const bool lftpTurn : {run % 2 == 1, run % 2 == 0}) {
                double gap = 0;
                const double ms =
                    lftpTurn ? mirror(server, files) : downloadDay(server, downloads.path(), files, &gap);
                if (ms < 0) return 2;
                (lftpTurn ? lftpMs : webMs).push_back(ms);
                if (!lftpTurn) gaps.push_back(gap);
            }
        }
        const double web = median(webMs), lftp = median(lftpMs), ratio = web / lftp;
        QStringList gapText;
        for (const double gap : gaps)
            gapText << QString::number(gap, 'f', 0);
        std::printf(
            "%s, %d files: web source median %.0f ms, lftp mirror %.0f ms; %.2f x lftp (target <= %.2f): "
            "%s; longest gap per run (ms): %s\n",
            server.name, files, web, lftp, ratio, kDownloadTarget,
            ratio <= kDownloadTarget ? "met" : "NOT MET", qPrintable(gapText.join(u' ')));
        met = met && ratio <= kDownloadTarget;
    }

    ftp_test::PyFtpdOptions slowOptions = pyOptions;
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
