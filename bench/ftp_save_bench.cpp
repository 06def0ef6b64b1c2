// The FTP saver against `lftp mput` of the same files, on pyftpdlib and on vsftpd (both started by the
// benchmark on 127.0.0.1): a one-hour range of 60 one-minute store files (8 kHz mono 16-bit PCM, 960 KB each,
// written by the store generator) saved through "VYK.OpenFromDisk" and CSaveToFTP, its spool on the same
// disk as the source, against one lftp run that uploads the 60 source files with mput. Each run goes into a
// new folder of the server's; the two alternate (which goes first alternates too), seven runs each per
// server, and the medians are compared with the load beside them.
//
//     cmake --preset release && cmake --build --preset release --target ftp_save_bench &&
//     build/release/bin/ftp_save_bench
//
// Target: the save takes at most 1.2 x lftp's time on each server. Exit status 1 when it takes longer, 2 when
// a run fails or a tool is missing.
#include "bench/bench_support.h"
#include "interfaces/vyk_dialogs.h"
#include "platform/com/activation.h"
#include "platform/com/connection_points.h"
#include "platform/kernel/c_string_array.h"
#include "platform/kernel/event.h"
#include "platform/kernel/wait.h"
#include "savers/ftp/save_to_ftp.h"
#include "shared/time/vyk_date_time.h"
#include "testing/pyftpd_server.h"
#include "testing/storegen/store_writer.h"
#include "testing/temp_registry.h"
#include "testing/vsftpd_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

using namespace store_fixture;
using bench::Clock;
using bench::median;
using bench::msSince;
using bench::registerLibrary;

constexpr int kRuns = 7;
constexpr int kFiles = 60;
const QString kLocation = QStringLiteral("Court 1");

class EndSink final : public platform::ComObject<EndSink, platform::DispatchImpl<EndSink, _DVYKSaveEvents>> {
public:
    static const platform::DispatchTable& dispatchTable() { return DVYKSaveEventsDispatchTable<EndSink>(); }
    HRESULT SaveStarted() { return S_OK; }
    HRESULT SaveAborted() { return end(false); }
    HRESULT SaveComplete() { return end(true); }
    HRESULT SaveProgress(SHORT) { return S_OK; }
    HRESULT SaveError(LONG error, const QString& text, const QString&, LONG)
    {
        std::fprintf(stderr, "save error %08x: %s\n", unsigned(error), qPrintable(text));
        return S_OK;
    }
    HRESULT end(bool ok)
    {
        completed = ok;
        ended.set();
        return S_OK;
    }
    platform::Event ended{false, false};
    bool completed = false;
};

// One server of either kind over its own folder, with the logon each takes.
struct Server {
    QString name;
    QTemporaryDir root;
    std::unique_ptr<ftp_test::PyFtpdServer> pyftpd;
    std::unique_ptr<ftp_test::VsftpdServer> vsftpd;
    QString user, password; // empty: anonymous

    unsigned short port() const { return pyftpd ? pyftpd->port() : vsftpd->port(); }
    // A new folder of the server's for one run, named relative to its root.
    QString newFolder(const QString& name) const
    {
        if (!QDir(root.path()).mkdir(name)) return {};
        if (vsftpd && !vsftpd->adopt(root.filePath(name))) return {};
        return name;
    }
};

bool run(const QStringList& arguments)
{
    const platform::CStringArray argv(arguments);
    pid_t child = 0;
    if (::posix_spawnp(&child, argv.front(), nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// One lftp process: logon, cd, mput of the files, quit.
double lftp(const Server& server, const QStringList& files, const QString& folder)
{
    const QString logon =
        server.user.isEmpty() ? QStringLiteral("anonymous,") : server.user + u',' + server.password;
    QString script = QStringLiteral("set cmd:fail-exit yes; set net:max-retries 1; set ftp:passive-mode on; "
                                    "set ftp:ssl-allow no; cd %1; mput")
                         .arg(folder);
    for (const QString& file : files)
        script += QStringLiteral(" \"%1\"").arg(file); // store names hold blanks
    script += QStringLiteral("; quit");
    const auto begin = Clock::now();
    if (!run({QStringLiteral("lftp"), QStringLiteral("-u"), logon, QStringLiteral("-p"),
              QString::number(server.port()), QStringLiteral("-e"), script, QStringLiteral("127.0.0.1")}))
        return -1;
    return msSince(begin);
}

double save(IDispatch* audio, const Server& server, const QString& folder, const QString& spool)
{
    ComPtr<CSaveToFTP> saver;
    ComPtr<EndSink> sink;
    if (FAILED(CSaveToFTP::create(saver)) || FAILED(EndSink::create(sink))) return -1;
    saver->setSettings({true, spool});
    ComPtr<IConnectionPointContainer> container;
    ComPtr<IConnectionPoint> point;
    DWORD cookie = 0;
    saver->QueryInterface(container.put());
    container->FindConnectionPoint(DIID__DVYKSaveEvents, point.put());
    point->Advise(static_cast<IDispatch*>(sink.get()), &cookie);
    const QString logon = server.user.isEmpty() ? QString() : server.user + u':' + server.password + u'@';
    saver->put_Audio(audio);
    saver->put_Path(QStringLiteral("ftp://") + logon +
                    QStringLiteral("127.0.0.1:%1/%2").arg(server.port()).arg(folder));
    const auto begin = Clock::now();
    if (const HRESULT hr = saver->Save(); FAILED(hr)) {
        std::fprintf(stderr, "Save failed: %08x\n", unsigned(hr));
        return -1;
    }
    if (platform::waitForSingle(sink->ended, 600000) != WAIT_OBJECT_0 || !sink->completed) return -1;
    const double ms = msSince(begin);
    point->Unadvise(cookie);
    return ms;
}

// The bytes of the files in a folder of the server's, and their count.
std::pair<qint64, qsizetype> contents(const Server& server, const QString& folder)
{
    qint64 bytes = 0;
    const QFileInfoList files = QDir(server.root.filePath(folder)).entryInfoList(QDir::Files);
    for (const QFileInfo& file : files)
        bytes += file.size();
    return {bytes, files.size()};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (!ftp_test::pyftpdAvailable() || !ftp_test::vsftpdAvailable() ||
        QStandardPaths::findExecutable(QStringLiteral("lftp")).isEmpty()) {
        std::fprintf(stderr, "needs pyftpdlib, vsftpd and lftp\n");
        return 2;
    }
    TempRegistry registry;
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (!registerLibrary(VYK_OPEN_FROM_DISK_LIBRARY) || !registerLibrary(VYK_FTP_LIBRARY)) return 2;
    QTemporaryDir source, spool;
    const FILETIME start = fileTime(2026, 12, 13, 10);
    QStringList files;
    qint64 sourceBytes = 0;
    for (int i = 0; i < kFiles; ++i) {
        StoreFile file;
        file.location = kLocation;
        file.start = addMilliseconds(start, i * 60000LL);
        file.format = StoreFormat::pcm(1, 8000, 16);
        file.durationMs = 60000;
        files << writeStoreFile(source.path(), file);
        sourceBytes += QFileInfo(files.back()).size();
    }
    ComPtr<IVYKAudioInfo> audio;
    if (FAILED(platform::createInstance(QStringLiteral("VYK.OpenFromDisk"), audio))) return 2;
    audio->put_Path(QStringLiteral("file://") + source.path());
    audio->put_Location(kLocation);
    audio->put_Date(CVykDateTime(start).GetDate());
    if (FAILED(audio->OpenAudio()) || FAILED(audio->SetRangePositions(0, 3600000))) return 2;

    std::vector<std::unique_ptr<Server>> servers;
    for (const bool vs : {false, true}) {
        auto server = std::make_unique<Server>();
        server->name = vs ? QStringLiteral("vsftpd") : QStringLiteral("pyftpdlib");
        if (vs) {
            server->vsftpd =
                std::make_unique<ftp_test::VsftpdServer>(ftp_test::VsftpdOptions{server->root.path(), {}, 0});
        } else {
            ftp_test::PyFtpdOptions options;
            options.root = server->root.path();
            options.users = {QStringLiteral("saver:secret")};
            options.listWildcards = true;
            server->pyftpd = std::make_unique<ftp_test::PyFtpdServer>(options);
            server->user = QStringLiteral("saver");
            server->password = QStringLiteral("secret");
        }
        if (server->port() == 0) {
            std::fprintf(stderr, "%s did not start\n", qPrintable(server->name));
            return 2;
        }
        servers.push_back(std::move(server));
    }
    std::printf("one hour of one-minute PCM files (%d files, %lld bytes)\n", kFiles, sourceBytes);
    bool met = true;
    for (const auto& server : servers) {
        std::vector<double> saves, lftps;
        double load[3] = {};
        ::getloadavg(load, 3);
        const double loadBefore = load[0];
        for (int i = 0; i < kRuns; ++i) {
            for (const bool lftpTurn : {i % 2 == 0, i % 2 == 1}) {
                const QString folder =
                    server->newFolder(QStringLiteral("%1-%2").arg(lftpTurn ? "lftp" : "save").arg(i));
                if (folder.isEmpty()) return 2;
                const double ms =
                    lftpTurn ? lftp(*server, files, folder)
                             : save(static_cast<IDispatch*>(audio.get()), *server, folder, spool.path());
                const auto [bytes, count] = contents(*server, folder);
                if (ms < 0 || count != kFiles) {
                    std::fprintf(stderr, "%s: %s run %d failed (%lld files, %lld bytes)\n",
                                 qPrintable(server->name), lftpTurn ? "lftp" : "save", i,
                                 static_cast<long long>(count), bytes);
                    return 2;
                }
                (lftpTurn ? lftps : saves).push_back(ms);
                QDir(server->root.filePath(folder)).removeRecursively();
            }
        }
        ::getloadavg(load, 3);
        const double ratio = median(saves) / median(lftps);
        met = met && ratio <= 1.2;
        std::printf("%-9s  save median %7.1f ms  lftp mput median %7.1f ms  save x%.2f (target <= 1.20): %s  "
                    "load %.1f -> %.1f\n",
                    qPrintable(server->name), median(saves), median(lftps), ratio,
                    ratio <= 1.2 ? "met" : "NOT MET", loadBefore, load[0]);
    }
    audio->CloseAudio();
    audio.reset();
    CoUninitialize();
    return met ? 0 : 1;
}
