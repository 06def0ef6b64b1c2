// The web source against a real FTP server that the test starts on its own folder: a location's day written
// by the test into the server's folder "store", the web object opened on "ftp://127.0.0.1:PORT/store" for
// that location and day, and the disk source ("VYK.OpenFromDisk") on the same folder as the reference. A day
// is read as a client reads it (ReadAudio, decoded to PCM, "Buffering" answered by reading again once more
// has arrived) and compared with the disk source's sample for sample.
#pragma once

#include "interfaces/vyk_audio.h"
#include "platform/com/com_ptr.h"
#include "platform/com/task_memory.h"
#include "sources/web/open_from_web.h"
#include "testing/component_registry.h"
#include "testing/pyftpd_server.h"
#include "testing/save_test_support.h"
#include "testing/storegen/store_writer.h"
#include "testing/temp_registry.h"
#include "testing/vsftpd_server.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace web_day {

inline const QString kLocation = QStringLiteral("North Gate");
inline constexpr DATE kDay = 46369.0; // 13 Dec 2026
inline constexpr int kReadBoundMs = 60000;

// What a test asks of its server.
struct ServerSetup {
    const char* name = "pyftpdlib with patterns";
    bool vsftpd = false;
    bool patterns = true;  // pyftpdlib: LIST with a pattern lists the matching names (else 550)
    int throttle = 0;      // bytes per second
    int dosYears = 0;      // pyftpdlib: DOS listings with 2 or 4 digits of the year
    bool dos24h = false;   // their times on a 24-hour clock
    QString failAfterName; // pyftpdlib: a file whose bytes from failAfterBytes on are refused (550)
    qint64 failAfterBytes = 0;
    QString slowStartName; // pyftpdlib: a file whose RETR is taken up only after slowStartMs
    int slowStartMs = 0;
    QList<ftp_test::PyFtpdOptions::Held> held; // pyftpdlib: files held, each from its byte, until release()
};

// A day as a client reads it: the PCM, the formats in turn (the 18 bytes of each with the bytes of PCM it
// gave), and how the reading ended.
struct DayRead {
    QByteArray pcm;
    QList<QPair<QByteArray, qint64>> runs;
    HRESULT end = S_OK; // the failure that ended it; S_OK at the range end
    LONG endPosition = 0;
    bool timedOut = false;
    int emptyBlocks = 0; // "Buffering": blocks of no bytes answered with success
};

// Reads the range from its start (or from `fromMs`) in blocks of decoded PCM until the range end (or a
// failure, or the bound); an empty block is read again a little later, after `onEmptyBlock` has been told
// the read position.
inline DayRead readDay(IUnknown* audio, int boundMs = kReadBoundMs, LONG fromMs = -1,
                       const std::function<void(LONG position)>& onEmptyBlock = {})
{
    DayRead day;
    ComPtr<IVYKProvideAudio> provider;
    EXPECT_EQ(audio->QueryInterface(IID_IVYKProvideAudio, provider.putVoid()), S_OK);
    if (!provider) return day;
    WAVEFORMATEX pcm{};
    pcm.wFormatTag = VYK_OUTPUT_PCM;
    EXPECT_EQ(provider->SetOutputFormat(&pcm), S_OK);
    ComPtr<IVYKAudioInfo> info;
    audio->QueryInterface(IID_IVYKAudioInfo, info.putVoid());
    LONG start = 0;
    if (info) info->get_RangeStartPosition(&start);
    provider->Seek(fromMs >= 0 ? fromMs : start);
    QDeadlineTimer deadline(boundMs);
    QByteArray lastFormat;
    while (!deadline.hasExpired()) {
        VYKAUDIODATA data;
        WAVEFORMATEX* format = nullptr;
        LONG position = 0;
        const HRESULT hr = provider->ReadAudio(&data, &format, &position);
        day.endPosition = position;
        if (FAILED(hr)) {
            if (!IsAudioStatus(hr, VYK_END_OF_RANGE)) day.end = hr;
            return day;
        }
        QByteArray bytes;
        for (DWORD b = 0; b < data.dwCount; ++b)
            bytes.append(reinterpret_cast<const char*>(data.pBuffers[b].pBuffer),
                         int(data.pBuffers[b].dwSize));
        if (format) lastFormat = QByteArray(reinterpret_cast<const char*>(format), 18);
        FreeAudioData(data);
        CoTaskMemFree(format);
        if (bytes.isEmpty()) {
            ++day.emptyBlocks;
            if (onEmptyBlock) onEmptyBlock(position);
            QThread::msleep(5);
            continue;
        }
        if (day.runs.isEmpty() || day.runs.back().first != lastFormat) day.runs.append({lastFormat, 0});
        day.runs.back().second += bytes.size();
        day.pcm += bytes;
    }
    day.timedOut = true;
    return day;
}

// Whether the web source gave the disk source's samples: the same formats in the same runs and the same
// 16-bit samples; else where they part and how many differ.
inline ::testing::AssertionResult sameSamples(const DayRead& web, const DayRead& disk)
{
    if (web.timedOut) return ::testing::AssertionFailure() << "the web read did not end";
    if (FAILED(web.end))
        return ::testing::AssertionFailure()
               << "the web read failed with 0x" << std::hex << web.end << std::dec << " at "
               << web.endPosition << " ms after " << web.pcm.size() << " bytes";
    if (disk.pcm.isEmpty()) return ::testing::AssertionFailure() << "the disk source gave nothing";
    const qsizetype samples = std::max(web.pcm.size(), disk.pcm.size()) / 2;
    qsizetype differ = 0, first = -1;
    for (qsizetype i = 0; i < samples; ++i) {
        const QByteArray a = web.pcm.mid(2 * i, 2), b = disk.pcm.mid(2 * i, 2);
        if (a == b) continue;
        ++differ;
        if (first < 0) first = i;
    }
    QStringList webRuns, diskRuns;
    for (const auto& run : web.runs)
        webRuns << QString::number(run.second);
    for (const auto& run : disk.runs)
        diskRuns << QString::number(run.second);
    if (differ == 0 && web.runs == disk.runs) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "web " << web.pcm.size() << " bytes (runs " << webRuns.join(u' ').toStdString() << "), disk "
           << disk.pcm.size() << " bytes (runs " << diskRuns.join(u' ').toStdString() << "); " << differ
           << " of " << samples << " samples differ, the first at sample " << first
           << "; the web read ended at " << web.endPosition << " ms";
}

class WebDayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid() && m_downloads.isValid());
        ASSERT_TRUE(QDir(m_root.path()).mkdir(QStringLiteral("store")));
        for (const char* path : {VYK_FTP_LIBRARY, VYK_OPEN_FROM_DISK_LIBRARY, VYK_MPEG_DECODER_LIBRARY}) {
            LoadedComponentLibrary& library = m_libraries.emplace_back();
            ASSERT_TRUE(library.load(QString::fromUtf8(path)));
            ASSERT_EQ(library.call("DllRegisterServer"), S_OK);
        }
    }
    void TearDown() override
    {
        m_pyftpd.reset();
        m_vsftpd.reset();
    }

    QString storeFolder() const { return m_root.filePath(QStringLiteral("store")); }
    QString downloads() const { return m_downloads.path(); }

    // A file of the day in the server's folder; its path.
    QString put(const QString& name, const QByteArray& bytes)
    {
        const QString path = QDir(storeFolder()).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size())
            << path.toStdString();
        return path;
    }
    QString put(const store_fixture::StoreFile& file)
    {
        return put(store_fixture::storeFileName(file.location, file.start),
                   store_fixture::storeFileBytes(file));
    }
    // Removes the files of the server's folder.
    void clearStore()
    {
        for (const QString& name : QDir(storeFolder()).entryList(QDir::Files))
            QFile::remove(QDir(storeFolder()).filePath(name));
    }

    // Starts the server the setup names (the last one ends).
    ::testing::AssertionResult startServer(const ServerSetup& setup)
    {
        TearDown();
        m_setup = setup;
        if (setup.vsftpd) {
            if (!ftp_test::vsftpdAvailable()) return ::testing::AssertionFailure() << "no vsftpd";
            m_vsftpd = std::make_unique<ftp_test::VsftpdServer>(
                ftp_test::VsftpdOptions{m_root.path(), {}, setup.throttle});
            if (m_vsftpd->port() == 0)
                return ::testing::AssertionFailure() << m_vsftpd->error().toStdString();
            return ::testing::AssertionSuccess();
        }
        if (!ftp_test::pyftpdAvailable()) return ::testing::AssertionFailure() << "no pyftpdlib";
        ftp_test::PyFtpdOptions options;
        options.root = m_root.path();
        options.users = {QStringLiteral("anna:pw")};
        options.restInAscii = true;
        options.listWildcards = setup.patterns;
        options.throttleBytesPerSecond = setup.throttle;
        options.dosListingYears = setup.dosYears;
        options.dosListing24h = setup.dos24h;
        options.failAfterName = setup.failAfterName;
        options.failAfterBytes = setup.failAfterBytes;
        options.slowStartName = setup.slowStartName;
        options.slowStartMs = setup.slowStartMs;
        options.alsoHeld = setup.held;
        m_pyftpd = std::make_unique<ftp_test::PyFtpdServer>(options);
        if (m_pyftpd->port() == 0) return ::testing::AssertionFailure() << m_pyftpd->error().toStdString();
        return ::testing::AssertionSuccess();
    }
    unsigned short port() const { return m_vsftpd ? m_vsftpd->port() : m_pyftpd ? m_pyftpd->port() : 0; }
    ftp_test::PyFtpdServer* pyftpd() const { return m_pyftpd.get(); }
    QString ftpPath() const
    {
        return m_vsftpd ? QStringLiteral("ftp://127.0.0.1:%1/store").arg(port())
                        : QStringLiteral("ftp://anna:pw@127.0.0.1:%1/store").arg(port());
    }

    // A web source on the server's day (of kLocation, or of `location`) that downloads into the test's
    // folder (not opened yet).
    ComPtr<COpenFromWeb> makeWeb(const QString& location = kLocation)
    {
        ComPtr<COpenFromWeb> web;
        EXPECT_EQ(COpenFromWeb::create(web), S_OK);
        if (!web) return web;
        web->Core().Downloader().SetDownloadDirectory(downloads());
        EXPECT_EQ(web->put_Path(ftpPath()), S_OK);
        EXPECT_EQ(web->put_Location(location), S_OK);
        EXPECT_EQ(web->put_Date(kDay), S_OK);
        return web;
    }
    // The disk source's day in the server's folder, read whole.
    DayRead readDiskDay(const QString& location = kLocation)
    {
        ComPtr<IVYKAudioInfo> disk = save_testing::openDay(storeFolder(), location, kDay);
        EXPECT_TRUE(disk);
        return disk ? readDay(disk.get()) : DayRead();
    }
    // Waits until every byte of the web source's range has arrived.
    static bool rangeArrives(IVYKAudioInfo* audio, int boundMs = kReadBoundMs)
    {
        QDeadlineTimer deadline(boundMs);
        for (;;) {
            SHORT all = 0;
            if (SUCCEEDED(audio->get_RangeAvailable(&all)) && all) return true;
            if (deadline.hasExpired()) return false;
            QThread::msleep(10);
        }
    }
    // The timeline a source gives: its length and breaks.
    static QString timeline(IVYKAudioInfo* audio)
    {
        LONG length = 0;
        audio->get_AudioLength(&length);
        Variant breaks;
        audio->get_Breaks(&breaks);
        QStringList words{QString::number(length), QStringLiteral(":")};
        for (ULONG i = 0; breaks.parray() && i < breaks.parray()->count(); ++i)
            words << QString::number(breaks.parray()->data<LONG>()[i]);
        return words.join(u' ');
    }

    ServerSetup m_setup;

private:
    TempRegistry m_registry;
    std::vector<LoadedComponentLibrary> m_libraries;
    QTemporaryDir m_root, m_downloads;
    std::unique_ptr<ftp_test::PyFtpdServer> m_pyftpd;
    std::unique_ptr<ftp_test::VsftpdServer> m_vsftpd;
};

} // namespace web_day
