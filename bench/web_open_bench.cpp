// Opening a day of the web source against one LIST of the same pattern by the FTP object alone, both served
// by pyftpdlib on 127.0.0.1 (started by the benchmark) from a folder of 30 days of one location's files, one
// file a minute (43 200 files; each holds 100 ms of PCM, as opening reads only the names and the first
// header).
//
// - open: a web core made, the user, port and folder set, OpenAudio of the 15th day (connect, LIST of
//   "North?Wing*.wav", the lines read and parsed, the day's 1 440 entered, the first header fetched).
// - LIST: "VYK.FTP" made by this worker of the multithreaded apartment, connected, GetDirectoryListing of the
//   same pattern, disconnected.
// Five runs each, alternating; the medians compared.
//
//     cmake --preset release && cmake --build --preset release --target web_open_bench &&
//     taskset -c 2-7 build/release/bin/web_open_bench
//
// The served folder is made once beside the program (VYK_BENCH_WEB_ROOT overrides it) and kept.
//
// Target: opening <= 2 x the LIST's time. Exit status 1 when it is missed.
#include "bench/bench_support.h"
#include "interfaces/vyk_ftp.h"
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/marshal.h"
#include "sources/web/web_audio_core.h"
#include "testing/pyftpd_server.h"
#include "testing/storegen/store_writer.h"
#include "testing/temp_registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using bench::Clock;
using bench::median;
using bench::msSince;
using bench::registerLibrary;

constexpr int kDays = 30;
constexpr int kFilesPerDay = 1440;
constexpr int kRuns = 5;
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
    if (!ftp_test::pyftpdAvailable()) {
        std::fprintf(stderr, "pyftpdlib is missing for /usr/bin/python3\n");
        return 2;
    }
    ftp_test::PyFtpdOptions options;
    options.root = root;
    options.users = {QStringLiteral("anna:pw")};
    options.listWildcards = true;
    options.restInAscii = true;
    ftp_test::PyFtpdServer server(options);
    if (server.port() == 0) {
        std::fprintf(stderr, "pyftpdlib did not start: %s\n", qPrintable(server.error()));
        return 2;
    }
    QTemporaryDir downloads;
    std::vector<double> openMs, listMs;
    for (int run = 0; run < kRuns; ++run) {
        for (const bool listTurn : {run % 2 == 1, run % 2 == 0}) {
            const double ms =
                listTurn ? listPattern(server.port()) : openDay(server.port(), downloads.path());
            if (ms < 0) return 2;
            (listTurn ? listMs : openMs).push_back(ms);
        }
    }
    const double open = median(openMs), list = median(listMs), ratio = open / list;
    std::printf("a day of %d files among %d: open median %.0f ms, LIST of the pattern %.0f ms; %.2f x the "
                "LIST's time (target <= 2.00): %s\n",
                kFilesPerDay, kDays * kFilesPerDay, open, list, ratio, ratio <= 2.0 ? "met" : "NOT MET");
    CoUninitialize();
    return ratio <= 2.0 ? 0 : 1;
}
