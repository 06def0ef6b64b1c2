// The FTP saver made directly, with "VYK.OpenFromDisk" and the FTP library registered in a temporary
// registry, a generated source day and pyftpdlib serving a folder of the test's; the saver spools into a
// folder of the test's too.
#pragma once

#include "interfaces/vyk_error_codes.h"
#include "platform/base/win_error.h"
#include "platform/com/activation.h"
#include "savers/disk/writer/store_names.h"
#include "savers/ftp/save_to_ftp.h"
#include "shared/time/vyk_date_time.h"
#include "testing/component_registry.h"
#include "testing/pyftpd_server.h"
#include "testing/save_test_support.h"
#include "testing/storegen/store_writer.h"
#include "testing/temp_registry.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>

namespace ftp_save_test {

using namespace save_testing;
using namespace store_fixture;

inline const QString kLocation = QStringLiteral("Room 1");

inline HRESULT saverError(WORD id)
{
    return MakeVykError(FACILITY_VYK_SAVERS, id);
}

// The files of a folder (hidden ones too) with their bytes' digest.
inline std::map<QString, QByteArray> snapshot(const QString& folder)
{
    std::map<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        files[it.fileName()] = file.open(QIODevice::ReadOnly)
                                   ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1)
                                   : QByteArray("unreadable");
    }
    return files;
}

// The progress figures among the events.
inline std::vector<LONG> progressOf(const std::vector<SaveEvent>& events)
{
    std::vector<LONG> values;
    for (const SaveEvent& event : events)
        if (event.dispid == DISPID_SAVEEVENTS_SAVEPROGRESS) values.push_back(event.value);
    return values;
}

// Whether the upload's figures (those above 50) rise to 100 with at least one for each of `files` files
// (each file named has its own, a transfer's only when it moves the figure); "" when so, else the figures.
inline std::string uploadFiguresRise(const std::vector<SaveEvent>& events, size_t files)
{
    std::vector<LONG> figures;
    for (LONG value : progressOf(events))
        if (value > 50) figures.push_back(value);
    const bool rise = std::is_sorted(figures.begin(), figures.end()) && figures.size() >= files &&
                      !figures.empty() && figures.back() == 100;
    return rise ? std::string() : ::testing::PrintToString(figures);
}

// The number of last events (SaveComplete or SaveAborted).
inline int terminalEvents(const std::vector<SaveEvent>& events)
{
    int count = 0;
    for (const SaveEvent& event : events)
        count +=
            event.dispid == DISPID_SAVEEVENTS_SAVECOMPLETE || event.dispid == DISPID_SAVEEVENTS_SAVEABORTED;
    return count;
}

class SaveToFtpTest : public TempRegistryTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, apartmentModel())));
        for (auto* library : {&m_disk, &m_ftp}) {
            ASSERT_TRUE(library->load(library == &m_disk ? QStringLiteral(VYK_OPEN_FROM_DISK_LIBRARY)
                                                         : QStringLiteral(VYK_FTP_LIBRARY)));
            ASSERT_EQ(library->call("DllRegisterServer"), S_OK);
        }
        // Two PCM files of 4 s and, after a gap of 2 s, one of IMA ADPCM: 8 kHz mono, from 10:00 on.
        start = fileTime(2026, 12, 13, 10);
        for (int i = 0; i < 3; ++i) {
            StoreFile file;
            file.location = kLocation;
            file.start = addMilliseconds(start, i * 4000 + (i == 2 ? 2000 : 0));
            file.format = i == 2 ? StoreFormat::imaAdpcm(1, 8000) : StoreFormat::pcm(1, 8000, 16);
            file.durationMs = 4000;
            ASSERT_FALSE(writeStoreFile(source.path(), file).isEmpty());
            starts.push_back(file.start);
        }
        ASSERT_TRUE(QDir(root.path()).mkdir(QStringLiteral("up")));
        ASSERT_EQ(CSaveToFTP::create(saver), S_OK);
        saver->setSettings({true, spool.path()});
        ASSERT_EQ(SaveSink::create(sink), S_OK);
        ASSERT_NE(adviseDirect(static_cast<IVYKSaveAudio*>(saver.get()), sink.get()), 0u);
    }
    void TearDown() override
    {
        saver.reset();
        sink.reset();
        audio.reset();
        CoFreeUnusedLibraries();
        m_ftp.unload();
        m_disk.unload();
        CoUninitialize();
    }

    // The apartment of the test's thread.
    virtual DWORD apartmentModel() const { return COINIT_MULTITHREADED; }
    // Starts pyftpdlib on the test's folder (a user "saver", password "secret") as `server`.
    bool serve(int throttle = 0)
    {
        server = startServer(throttle);
        return server->port() != 0;
    }
    // Such a server of the caller's, sending and receiving at most `throttle` bytes a second (0: no limit);
    // without `patterns` it refuses LIST patterns, as pyftpdlib does unless told otherwise.
    std::unique_ptr<ftp_test::PyFtpdServer> startServer(int throttle, bool patterns = true) const
    {
        ftp_test::PyFtpdOptions options;
        options.root = root.path();
        options.users = {QStringLiteral("saver:secret")};
        options.listWildcards = patterns;
        options.throttleBytesPerSecond = throttle;
        auto started = std::make_unique<ftp_test::PyFtpdServer>(options);
        EXPECT_NE(started->port(), 0) << started->error().toStdString();
        return started;
    }
    QString destination() const { return destinationOn(*server); }
    static QString destinationOn(const ftp_test::PyFtpdServer& on)
    {
        return QStringLiteral("ftp://saver:secret@127.0.0.1:%1/up").arg(on.port());
    }
    // Opens the source day with the range [from, to] ms and gives it to the saver with the destination.
    void giveRange(LONG from, LONG to)
    {
        audio = openDay(source.path(), kLocation, CVykDateTime(start).GetDate());
        ASSERT_TRUE(audio);
        ASSERT_TRUE(SUCCEEDED(audio->SetRangePositions(from, to)));
        ASSERT_EQ(saver->put_Audio(audio.get()), S_OK);
        ASSERT_EQ(saver->put_Path(destination()), S_OK);
    }
    // Saves and waits for the end; the events.
    std::vector<SaveEvent> saveAndWait()
    {
        sink->clear();
        const HRESULT hr = saver->Save();
        EXPECT_EQ(hr, S_OK) << std::hex << hr;
        if (FAILED(hr)) return {};
        EXPECT_TRUE(sink->waitForEnd(60000));
        return sink->events();
    }
    QString uploaded() const { return root.filePath(QStringLiteral("up")); }
    QStringList spoolEntries() const
    {
        return QDir(spool.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    QTemporaryDir source;
    QTemporaryDir root;
    QTemporaryDir spool;
    FILETIME start{};
    std::vector<FILETIME> starts;
    std::unique_ptr<ftp_test::PyFtpdServer> server;
    ComPtr<CSaveToFTP> saver;
    ComPtr<SaveSink> sink;
    ComPtr<IVYKAudioInfo> audio;

private:
    LoadedComponentLibrary m_disk;
    LoadedComponentLibrary m_ftp;
};

} // namespace ftp_save_test
