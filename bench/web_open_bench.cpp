// Opening a day of the web source against what a plain tool needs for the same: curl listing the same
// pattern and then fetching the day's first file over one connection. Both are served by pyftpdlib on
// 127.0.0.1 (started by the benchmark) from a folder of 30 days of one location's files, one file a minute
// (43 200 files; each holds 100 ms of PCM, as opening reads only the names and the first header).
//
// - open: a web core made, the user, port and folder set, OpenAudio of the 15th day (connect, LIST of
//   "North?Wing*.wav", the lines read and parsed, the day's 1 440 entered, the first file fetched for its
//   header).
// - curl: one curl process, `-X "LIST /rec/North?Wing*.wav"` into a file, then (--next, the same
//   connection) the day's first file; from its start to its exit.
// - LIST alone (shown, no target): "VYK.FTP" made by this worker of the multithreaded apartment, connected,
//   GetDirectoryListing of the same pattern, disconnected.
// Nine runs each, the order rotating; the medians compared.
//
//     cmake --preset release && cmake --build --preset release --target web_open_bench &&
//     taskset -c 2-7 build/release/bin/web_open_bench
//
// The served folder is made once beside the program (VYK_BENCH_WEB_ROOT overrides it) and kept.
//
// Target: opening <= 2 x curl's time. Exit status 1 when it is missed.
#include "bench/bench_support.h"
#include "bench/ftp_bench_support.h"
#include "interfaces/vyk_ftp.h"
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/marshal.h"
#include "sources/web/web_audio_core.h"
#include "testing/storegen/store_writer.h"
#include "testing/temp_registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

using bench::Clock;
using bench::median;
using bench::msSince;
using bench::registerLibrary;

constexpr int kDays = 30;
constexpr int kFilesPerDay = 1440;
constexpr int kRuns = 9;
const QString kLocation = QStringLiteral("North Wing");

// root/rec with a file a minute for kDays days from 1 Dec 2026, made once.
bool prepareRoot(const QString& root)
{
    const QString folder = root + QStringLiteral("/rec");
    if (QDir(folder).entryList(QDir::Files).size() == kDays * kFilesPerDay) return true;
    std::printf("making %d files in %s\n", kDays * kFilesPerDay, qPrintable(folder));
    if (!QDir().mkpath(folder)) return false;
    for (int day = 0; day < kDays; ++day) {
        for (int minute = 0; minute < kFilesPerDay; ++minute) {
            store_fixture::StoreFile file;
            file.location = kLocation;
            file.start = store_fixture::fileTime(2026, 12, 1 + day, minute / 60, minute % 60);
            file.durationMs = 100;
            if (store_fixture::writeStoreFile(folder, file).isEmpty()) return false;
        }
    }
    return true;
}

// One open of the 15th day by a fresh web core; its milliseconds, or -1.
double openDay(unsigned short port, const QString& downloads)
{
    const auto begin = Clock::now();
    CWebAudioCore core(WebAudioHooks{});
    CWebDownloader& web = core.Downloader();
    if (FAILED(web.CreateFtpConnection())) return -1;
    if (FAILED(web.CallFtpFull([&](IFTP* ftp) {
            RETURN_IF_FAILED(ftp->put_Host(QStringLiteral("anna:pw@127.0.0.1")));
            return ftp->put_Port(SHORT(port));
        })))
        return -1;
    if (FAILED(web.SetRemoteDirectory(QStringLiteral("/rec")))) return -1;
    web.SetDownloadDirectory(downloads);
    core.DownloadFiles().SetLocation(kLocation);
    core.DownloadFiles().SetDate(46371.0); // 15 Dec 2026
    const HRESULT hr = core.OpenAudio();
    const double ms = msSince(begin);
    if (FAILED(hr) || core.Reader().GetFileCount() != kFilesPerDay) {
        std::fprintf(stderr, "open: %08x, %d files\n", unsigned(hr), core.Reader().GetFileCount());
        return -1;
    }
    return ms;
}

// One LIST of the pattern by "VYK.FTP" alone, connected and disconnected; its milliseconds, or -1.
double listPattern(unsigned short port)
{
    const auto begin = Clock::now();
    ComPtr<IDispatch> object;
    if (FAILED(platform::createInstance(QStringLiteral("VYK.FTP"), object))) return -1;
    LONG items = 0;
    const HRESULT hr = platform::Apartment::runOn(platform::apartmentOf(object.get()), [&] {
        ComPtr<IFTP> ftp;
        RETURN_IF_FAILED(object->QueryInterface(ftp.put()));
        RETURN_IF_FAILED(ftp->put_Host(QStringLiteral("anna:pw@127.0.0.1")));
        RETURN_IF_FAILED(ftp->put_Port(SHORT(port)));
        RETURN_IF_FAILED(ftp->put_DisablePasv(VARIANT_FALSE));
        ComPtr<IFTPHighLevel> high;
        RETURN_IF_FAILED(object->QueryInterface(high.put()));
        RETURN_IF_FAILED(high->FtpConnect());
        RETURN_IF_FAILED(high->GetDirectoryListing(QStringLiteral("/rec/North?Wing*.wav")));
        RETURN_IF_FAILED(high->get_DirItems(&items));
        return high->FtpDisconnect();
    });
    const double ms = msSince(begin);
    if (FAILED(hr) || items != kDays * kFilesPerDay) {
        std::fprintf(stderr, "LIST: %08x, %ld lines\n", unsigned(hr), long(items));
        return -1;
    }
    return ms;
}

// curl listing the pattern into `listing` and fetching the 15th day's first file over the same connection;
// its milliseconds from start to exit, or -1.
double curlListAndFirst(unsigned short port, const QString& listing, const QString& first)
{
    const QString server = QStringLiteral("ftp://anna:pw@127.0.0.1:%1/").arg(port);
    const QString name = store_fixture::storeFileName(kLocation, store_fixture::fileTime(2026, 12, 15));
    return bench::runProgram(
        {QStringLiteral("curl"), QStringLiteral("-sS"), QStringLiteral("-X"),
         QStringLiteral("LIST /rec/North?Wing*.wav"), QStringLiteral("-o"), listing, server,
         QStringLiteral("--next"), QStringLiteral("-sS"), QStringLiteral("-o"), first,
         server + QStringLiteral("rec/") + QString::fromLatin1(QUrl::toPercentEncoding(name))});
}

// What curl brought: every listed line and the first file whole; else said on stderr.
bool curlGotAll(const QString& listing, const QString& first, const QString& root)
{
    QFile list(listing);
    const qsizetype lines = list.open(QIODevice::ReadOnly) ? list.readAll().count('\n') : 0;
    const QString name = store_fixture::storeFileName(kLocation, store_fixture::fileTime(2026, 12, 15));
    const qint64 size = QFileInfo(first).size();
    if (lines == kDays * kFilesPerDay && size > 0 &&
        size == QFileInfo(root + QStringLiteral("/rec/") + name).size())
        return true;
    std::fprintf(stderr, "curl: %lld lines, first file %lld bytes\n", static_cast<long long>(lines),
                 static_cast<long long>(size));
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    TempRegistry registry;
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (!registerLibrary(VYK_FTP_LIBRARY)) return 2;
    const QString root = qEnvironmentVariable("VYK_BENCH_WEB_ROOT", QStringLiteral(VYK_BENCH_WEB_CACHE));
    if (!prepareRoot(root)) {
        std::fprintf(stderr, "cannot prepare %s\n", qPrintable(root));
        return 2;
    }
    const auto started = bench::startPyftpd(bench::pyftpdOptions(root, true));
    if (!started) return 2;
    const ftp_test::PyFtpdServer& server = *started;
    QTemporaryDir downloads;
    QTemporaryDir curlOut;
    const QString listing = curlOut.filePath(QStringLiteral("listing")),
                  first = curlOut.filePath(QStringLiteral("first"));
    if (curlListAndFirst(server.port(), listing, first) < 0 || !curlGotAll(listing, first, root)) {
        std::fprintf(stderr, "curl did not list and fetch\n");
        return 2;
    }
    enum Step { Open, Curl, List, kSteps };
    std::vector<double> ms[kSteps];
    for (int run = 0; run < kRuns; ++run) {
        for (int i = 0; i < kSteps; ++i) {
            const Step step = Step((run + i) % kSteps);
            const double took = step == Open   ? openDay(server.port(), downloads.path())
                                : step == Curl ? curlListAndFirst(server.port(), listing, first)
                                               : listPattern(server.port());
            if (took < 0) return 2;
            ms[step].push_back(took);
        }
    }
    const double open = median(ms[Open]), curl = median(ms[Curl]), list = median(ms[List]),
                 ratio = open / curl;
    double load[3] = {};
    ::getloadavg(load, 3);
    std::printf("a day of %d files among %d, medians of %d runs in rotating order (load %.1f %.1f %.1f):\n"
                "  open %.0f ms; curl LIST of the pattern, then the first file %.0f ms: %.2f x curl's time "
                "(target <= 2.00): %s\n"
                "  the FTP object's LIST of the pattern alone %.0f ms (open %.2f x)\n",
                kFilesPerDay, kDays * kFilesPerDay, kRuns, load[0], load[1], load[2], open, curl, ratio,
                ratio <= 2.0 ? "met" : "NOT MET", list, open / list);
    CoUninitialize();
    return ratio <= 2.0 ? 0 : 1;
}
