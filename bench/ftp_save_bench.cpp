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
// Each run's folder must then hold the 60 files, each with its source's start in its name and the source's
// format and audio bytes (lftp's whole under the same name, the saver's under its own name and header).
//
// Target: the save takes at most 1.2 x lftp's time on each server. Exit status 1 when it takes longer, 2 when
// a run fails or a tool is missing.
#include "bench/save_bench_support.h"
#include "savers/ftp/save_to_ftp.h"
#include "testing/pyftpd_server.h"
#include "testing/temp_registry.h"
#include "testing/vsftpd_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using bench::median;
using bench::registerLibrary;
using bench::runProgram;
using bench::StoreHour;

constexpr int kRuns = 7;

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
    return runProgram({QStringLiteral("lftp"), QStringLiteral("-u"), logon, QStringLiteral("-p"),
                       QString::number(server.port()), QStringLiteral("-e"), script,
                       QStringLiteral("127.0.0.1")});
}

double save(IDispatch* audio, const Server& server, const QString& folder, const QString& spool)
{
    ComPtr<CSaveToFTP> saver;
    if (FAILED(CSaveToFTP::create(saver))) return -1;
    saver->setSettings({true, spool});
    const QString logon = server.user.isEmpty() ? QString() : server.user + u':' + server.password + u'@';
    return bench::timedSave(saver.get(), audio,
                            QStringLiteral("ftp://") + logon +
                                QStringLiteral("127.0.0.1:%1/%2").arg(server.port()).arg(folder));
}

// The payloads of a RIFF file's "fmt " and "data" chunks (empty when missing); a 16-byte format record is
// given its zero extra size, as the 18-byte record of the same format holds it.
std::pair<QByteArray, QByteArray> formatAndData(const QByteArray& file)
{
    QByteArray format, data;
    if (!file.startsWith("RIFF") || file.size() < 12) return {};
    for (qsizetype at = 12; at + 8 <= file.size();) {
        const QByteArray id = file.mid(at, 4);
        const quint32 size = qFromLittleEndian<quint32>(file.constData() + at + 4);
        const QByteArray payload = file.mid(at + 8, qsizetype(size));
        if (id == "fmt ") format = payload;
        if (id == "data") data = payload;
        at += 8 + qsizetype(size) + (size & 1);
    }
    if (format.size() == 16) format.append(2, '\0');
    return {format, data};
}

// What a run left in a folder of the server's: its files, their bytes, and how many of the source files are
// not there with the same format and the same audio bytes, found by the start time that ends each name (lftp
// copies each file whole under its name; the saver names its files in its own way and writes its own header
// before the same audio).
struct Contents {
    qsizetype files = 0;
    qint64 bytes = 0;
    int unlike = 0;
};

Contents contents(const Server& server, const QString& folder, const QStringList& sources)
{
    Contents c;
    const QDir dir(server.root.filePath(folder));
    const QFileInfoList files = dir.entryInfoList(QDir::Files);
    c.files = files.size();
    for (const QFileInfo& file : files)
        c.bytes += file.size();
    const auto start = [](const QString& name) { return name.mid(name.lastIndexOf(u'_')).toLower(); };
    QMap<QString, QString> byStart;
    for (const QFileInfo& file : files)
        byStart.insert(start(file.fileName()), file.filePath());
    for (const QString& source : sources) {
        QFile ours(source), theirs(byStart.value(start(QFileInfo(source).fileName())));
        if (!ours.open(QIODevice::ReadOnly) || !theirs.open(QIODevice::ReadOnly)) {
            ++c.unlike;
            continue;
        }
        const auto expected = formatAndData(ours.readAll());
        if (expected.second.isEmpty() || formatAndData(theirs.readAll()) != expected) ++c.unlike;
    }
    return c;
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
    StoreHour hour;
    if (!hour.open()) return 2;
    QTemporaryDir spool;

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
    std::printf("one hour of one-minute PCM files (%d files, %lld bytes)\n", StoreHour::kFiles, hour.bytes());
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
                const double ms = lftpTurn ? lftp(*server, hour.files(), folder)
                                           : save(hour.audio(), *server, folder, spool.path());
                const Contents got = contents(*server, folder, hour.files());
                if (ms < 0 || got.files != StoreHour::kFiles || got.unlike > 0) {
                    std::fprintf(stderr,
                                 "%s: %s run %d failed (%lld files, %lld bytes, %d not the source's)\n",
                                 qPrintable(server->name), lftpTurn ? "lftp" : "save", i,
                                 static_cast<long long>(got.files), got.bytes, got.unlike);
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
    hour.close();
    CoUninitialize();
    return met ? 0 : 1;
}
