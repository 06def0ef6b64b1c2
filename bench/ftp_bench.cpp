// The FTP object against curl, each served by pyftpdlib and by vsftpd on 127.0.0.1 (started by the benchmark;
// pyftpdlib with a logon, vsftpd anonymous), every figure per server:
//
// - a 200 MB file of random bytes fetched with FetchFile by a worker of the multithreaded apartment (the
//   object on the host apartment, a Progress sink connected) against `curl -o` into the same folder; each run
//   connects, transfers and disconnects (curl's run also starts its process). Five runs each, alternating,
//   warm (the source in the page cache) and cold (its pages dropped before every run); the medians compared.
//   The fetched file is checked against the source once.
// - a folder of 100 000 files listed with GetDirectoryListing (a sink counting DirItem events) against
//   curl's LIST of the folder, five runs each, alternating.
// - the time the worker takes to read the 100 000 lines back through the object's DirItem property and parse
//   each with a listing parser of its own ("VYK.FTPParser": name and size), one call at a time.
//
//     cmake --preset release && cmake --build --preset release --target ftp_bench &&
//     taskset -c 2,3 build/release/bin/ftp_bench
//
// The served folder is made once beside the program (VYK_BENCH_FTP_ROOT overrides it) and kept.
//
// Targets, on each server: FetchFile's throughput >= 0.9 x curl's, warm and cold; the listing <= 1.5 x curl's
// time. Exit status 1 when one is missed.
#include "bench/bench_support.h"
#include "bench/ftp_bench_support.h"
#include "interfaces/vyk_ftp.h"
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/connection_points.h"
#include "platform/com/marshal.h"
#include "platform/kernel/event.h"
#include "platform/kernel/wait.h"
#include "testing/pyftpd_server.h"
#include "testing/temp_registry.h"
#include "testing/vsftpd_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <random>
#include <unistd.h>
#include <vector>

namespace {

using bench::Clock;
using bench::median;
using bench::msSince;
using bench::registerLibrary;
using bench::runProgram;

constexpr qint64 kFileBytes = 200LL * 1000 * 1000;
constexpr int kListedFiles = 100000;
constexpr int kRuns = 5;
constexpr DWORD kBoundMs = 600000;

// The served folder: big.bin and list/ with kListedFiles empty files, made once.
bool prepareRoot(const QString& root)
{
    const QString big = root + QStringLiteral("/big.bin"), list = root + QStringLiteral("/list");
    if (QFileInfo(big).size() != kFileBytes) {
        std::printf("writing %lld random bytes to %s\n", kFileBytes, qPrintable(big));
        QFile file(big);
        if (!QDir().mkpath(root) || !file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
        std::mt19937_64 random(20261215);
        std::vector<quint64> block(1 << 17);
        for (qint64 written = 0; written < kFileBytes;) {
            for (quint64& word : block)
                word = random();
            const qint64 n = std::min<qint64>(kFileBytes - written, qint64(block.size() * sizeof(quint64)));
            if (file.write(reinterpret_cast<const char*>(block.data()), n) != n) return false;
            written += n;
        }
    }
    if (QDir(list).entryList(QDir::Files).size() != kListedFiles) {
        std::printf("making %d files in %s\n", kListedFiles, qPrintable(list));
        if (!QDir().mkpath(list)) return false;
        for (int i = 0; i < kListedFiles; ++i) {
            QFile file(list + QStringLiteral("/file%1.wav").arg(i, 6, 10, QLatin1Char('0')));
            if (!file.open(QIODevice::WriteOnly)) return false;
        }
    }
    return true;
}

double loadAverage()
{
    double load[1] = {0};
    ::getloadavg(load, 1);
    return load[0];
}

void dropPages(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

void readThrough(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return;
    while (!file.read(1 << 20).isEmpty()) {
    }
}

// The worker's sink: counts DirItem events, notes the end of Progress and each Done.
class BenchSink final : public platform::ComObject<BenchSink, platform::DispatchImpl<BenchSink, _DFTPEvents>>,
                        public FTPEventHandlers {
public:
    static const platform::DispatchTable& dispatchTable() { return DFTPEventsDispatchTable<BenchSink>(); }
    HRESULT Done(LONG, SHORT ErrorCode, const QString& ErrorString) override
    {
        if (ErrorCode) std::fprintf(stderr, "Done %d %s\n", ErrorCode, qPrintable(ErrorString));
        lastError = ErrorCode;
        done.set();
        return S_OK;
    }
    HRESULT Connected() override { return S_OK; }
    HRESULT Disconnected() override { return S_OK; }
    HRESULT Debug(const QString&) override { return S_OK; }
    HRESULT DirItem(const QString&) override
    {
        ++items;
        return S_OK;
    }
    HRESULT Progress(const QString&, LONG, LONG ByteEnd) override
    {
        progressEnd = ByteEnd;
        return S_OK;
    }
    HRESULT StateChanged(LONG, LONG) override { return S_OK; }

    platform::Event done{false, false};
    std::atomic<int> lastError{0};
    std::atomic<long> items{0};
    std::atomic<long> progressEnd{0};
};

// "VYK.FTP" created by the worker (this thread, multithreaded apartment), called in its own apartment.
class Client {
public:
    // logon: "user:password@", empty for an anonymous one.
    bool open(unsigned short port, const QString& logon)
    {
        if (FAILED(BenchSink::create(sink)) ||
            FAILED(platform::createInstance(QStringLiteral("VYK.FTP"), m_object)))
            return false;
        m_apartment = platform::apartmentOf(m_object.get());
        return call([&](IFTPHighLevel* f) {
                   ComPtr<IConnectionPointContainer> container;
                   RETURN_IF_FAILED(f->QueryInterface(container.put()));
                   ComPtr<IConnectionPoint> point;
                   RETURN_IF_FAILED(container->FindConnectionPoint(DIID__DFTPEvents, point.put()));
                   DWORD cookie = 0;
                   RETURN_IF_FAILED(point->Advise(static_cast<IDispatch*>(sink.get()), &cookie));
                   RETURN_IF_FAILED(f->put_Host(logon + QStringLiteral("127.0.0.1")));
                   ComPtr<IFTP> full;
                   RETURN_IF_FAILED(f->QueryInterface(full.put()));
                   RETURN_IF_FAILED(full->put_Port(SHORT(port)));
                   RETURN_IF_FAILED(full->put_DebugMode(0));
                   return full->put_DisablePasv(VARIANT_FALSE);
               }) == S_OK;
    }
    HRESULT call(const std::function<HRESULT(IFTPHighLevel*)>& body)
    {
        return platform::Apartment::runOn(m_apartment, [&] {
            ComPtr<IFTPHighLevel> high;
            RETURN_IF_FAILED(m_object->QueryInterface(high.put()));
            return body(high.get());
        });
    }
    // Connects, runs `operation` (waiting for its Done when it does not wait itself) and disconnects.
    bool session(const std::function<HRESULT(IFTPHighLevel*)>& operation, bool waitForDone)
    {
        if (call([](IFTPHighLevel* f) { return f->FtpConnect(); }) != S_OK) return false;
        sink->done.reset();
        if (call(operation) != S_OK) return false;
        if (waitForDone && platform::waitForSingle(sink->done, kBoundMs) != WAIT_OBJECT_0) return false;
        const bool ok = sink->lastError == 0;
        return call([](IFTPHighLevel* f) { return f->FtpDisconnect(); }) == S_OK && ok;
    }
    void close() { m_object.reset(); }

    ComPtr<BenchSink> sink;

private:
    ComPtr<IDispatch> m_object;
    std::shared_ptr<platform::Apartment> m_apartment;
};

struct FetchFigures {
    double ours = -1, curl = -1;
};

// A served root with its server and the logon its clients give ("user:password@", empty: anonymous).
struct Served {
    const char* name;
    unsigned short port;
    QString logon;

    QString url(const QString& path) const
    {
        return QStringLiteral("ftp://") + logon + QStringLiteral("127.0.0.1:%1/%2").arg(port).arg(path);
    }
};

FetchFigures fetchRuns(Client& client, const QString& root, const QString& folder, const Served& served,
                       bool cold)
{
    const QString source = root + QStringLiteral("/big.bin");
    const QString ours = folder + QStringLiteral("/ours.bin"), theirs = folder + QStringLiteral("/curl.bin");
    const QString url = served.url(QStringLiteral("big.bin"));
    std::vector<double> oursMs, curlMs;
    if (!cold) readThrough(source);
    for (int run = 0; run < kRuns; ++run) {
        for (const bool curlTurn : {run % 2 == 1, run % 2 == 0}) {
            const QString target = curlTurn ? theirs : ours;
            QFile::remove(target);
            ::sync(); // the last run's written pages leave the disk queue before the clock starts
            if (cold) dropPages(source);
            const auto begin = Clock::now();
            if (curlTurn) {
                const double ms = runProgram(
                    {QStringLiteral("curl"), QStringLiteral("-sS"), QStringLiteral("-o"), target, url});
                if (ms < 0) return {};
                curlMs.push_back(ms);
            } else {
                client.sink->progressEnd = 0;
                if (!client.session(
                        [&](IFTPHighLevel* f) { return f->FetchFile(QStringLiteral("big.bin"), target); },
                        true) ||
                    client.sink->progressEnd != kFileBytes)
                    return {};
                oursMs.push_back(msSince(begin));
            }
        }
        if (run == 0 && !cold) {
            QFile a(ours), b(source);
            bool same = a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly) && a.size() == b.size();
            while (same && !a.atEnd())
                same = a.read(1 << 20) == b.read(1 << 20);
            std::printf("fetched file identical to the source: %s\n", same ? "yes" : "NO");
            if (!same) return {};
        }
    }
    QFile::remove(ours);
    QFile::remove(theirs);
    return {median(oursMs), median(curlMs)};
}

struct ListFigures {
    double ours = -1, curl = -1, parse = -1;
};

ListFigures listRuns(Client& client, const Served& served)
{
    const QString url = served.url(QStringLiteral("list/"));
    std::vector<double> oursMs, curlMs;
    for (int run = 0; run < kRuns; ++run) {
        for (const bool curlTurn : {run % 2 == 1, run % 2 == 0}) {
            const auto begin = Clock::now();
            if (curlTurn) {
                const double ms = runProgram({QStringLiteral("curl"), QStringLiteral("-sS"),
                                              QStringLiteral("-o"), QStringLiteral("/dev/null"), url});
                if (ms < 0) return {};
                curlMs.push_back(ms);
                continue;
            }
            client.sink->items = 0;
            if (!client.session(
                    [](IFTPHighLevel* f) { return f->GetDirectoryListing(QStringLiteral("list")); }, false) ||
                client.sink->items != kListedFiles) {
                std::fprintf(stderr, "listing: %ld items\n", long(client.sink->items));
                return {};
            }
            oursMs.push_back(msSince(begin));
        }
    }
    ListFigures figures{median(oursMs), median(curlMs)};

    // The lines of a listing read back one call at a time and parsed by the worker's own parser.
    ComPtr<IDispatch> parserObject;
    if (FAILED(platform::createInstance(QStringLiteral("VYK.FTPParser"), parserObject))) return figures;
    const auto parserApartment = platform::apartmentOf(parserObject.get());
    LONG count = 0;
    client.call([&](IFTPHighLevel* f) {
        RETURN_IF_FAILED(f->FtpConnect());
        RETURN_IF_FAILED(f->GetDirectoryListing(QStringLiteral("list")));
        return f->get_DirItems(&count);
    });
    long parsed = 0;
    const auto begin = Clock::now();
    for (LONG i = 0; i < count; ++i) {
        QString line, name;
        LONG size = -1;
        if (client.call([&](IFTPHighLevel* f) { return f->get_DirItem(i, &line); }) != S_OK) break;
        const HRESULT hr = platform::Apartment::runOn(parserApartment, [&] {
            ComPtr<IFTPParser> parser;
            RETURN_IF_FAILED(parserObject->QueryInterface(parser.put()));
            RETURN_IF_FAILED(parser->put_DirItem(line));
            RETURN_IF_FAILED(parser->get_Name(&name));
            return parser->get_Size(&size);
        });
        if (hr == S_OK && name.startsWith(QLatin1String("file")) && size == 0) ++parsed;
    }
    figures.parse = msSince(begin);
    client.call([](IFTPHighLevel* f) { return f->FtpDisconnect(); });
    std::printf("lines read back: %ld, parsed: %ld\n", long(count), parsed);
    if (parsed != kListedFiles) figures.parse = -1;
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    TempRegistry registry;
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (!registerLibrary(VYK_FTP_LIBRARY)) return 2;
    const QString root = qEnvironmentVariable("VYK_BENCH_FTP_ROOT", QStringLiteral(VYK_BENCH_FTP_CACHE));
    if (!prepareRoot(root)) {
        std::fprintf(stderr, "cannot prepare %s\n", qPrintable(root));
        return 2;
    }
    const auto pyftpd = bench::startPyftpd(bench::pyftpdOptions(root, false));
    if (!pyftpd) return 2;
    if (!ftp_test::vsftpdAvailable()) {
        std::fprintf(stderr, "vsftpd is missing\n");
        return 2;
    }
    const ftp_test::VsftpdServer vsftpd(ftp_test::VsftpdOptions{root, {}, 0});
    if (vsftpd.port() == 0) {
        std::fprintf(stderr, "vsftpd did not start: %s\n", qPrintable(vsftpd.error()));
        return 2;
    }
    const QString folder = root + QStringLiteral("/fetched");
    QDir().mkpath(folder);
    bool met = true;
    for (const Served& served : {Served{"pyftpdlib", pyftpd->port(), QStringLiteral("anna:pw@")},
                                 Served{"vsftpd", vsftpd.port(), QString()}}) {
        Client client;
        if (!client.open(served.port, served.logon)) return 2;
        for (const bool cold : {false, true}) {
            const FetchFigures f = fetchRuns(client, root, folder, served, cold);
            if (f.ours < 0 || f.curl < 0) {
                std::fprintf(stderr, "%s: fetch runs failed\n", served.name);
                return 2;
            }
            const double mb = double(kFileBytes) / 1e6;
            const double ratio = f.curl / f.ours; // throughput ours / curl's
            std::printf("%s, %s: FetchFile median %.0f ms (%.0f MB/s), curl -o %.0f ms (%.0f MB/s); "
                        "throughput %.2f x curl's (target >= 0.90): %s; load %.1f\n",
                        served.name, cold ? "cold" : "warm", f.ours, mb / f.ours * 1000, f.curl,
                        mb / f.curl * 1000, ratio, ratio >= 0.9 ? "met" : "NOT MET", loadAverage());
            std::fflush(stdout);
            met = met && ratio >= 0.9;
        }
        const ListFigures l = listRuns(client, served);
        if (l.ours < 0 || l.curl < 0) {
            std::fprintf(stderr, "%s: listing runs failed\n", served.name);
            return 2;
        }
        const double ratio = l.ours / l.curl;
        std::printf("%s, listing of %d files: GetDirectoryListing median %.0f ms, curl LIST %.0f ms; %.2f x "
                    "curl's time (target <= 1.50): %s; load %.1f\n",
                    served.name, kListedFiles, l.ours, l.curl, ratio, ratio <= 1.5 ? "met" : "NOT MET",
                    loadAverage());
        met = met && ratio <= 1.5;
        std::printf(
            "%s, the worker reading the %d lines through DirItem and parsing each: %.0f ms (%.1f us a "
            "line)\n",
            served.name, kListedFiles, l.parse, l.parse * 1000 / kListedFiles);
        std::fflush(stdout);
        client.close();
    }
    CoUninitialize();
    return met ? 0 : 1;
}
