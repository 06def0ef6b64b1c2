// The downloader's tests: an owner that plays the web object's part (its file set, range and read position,
// OpenAudio as the object runs it, the events and errors it is given), a day of store files on the scripted
// FTP object, and waits that end on what they wait for.
#pragma once

#include "sources/web/web_downloader.h"
#include "testing/fake_ftp.h"
#include "testing/storegen/store_writer.h"
#include "testing/test_bounds.h"

#include <QDeadlineTimer>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace web_test {

constexpr int kBoundMs = test_bounds::kGenerousMs;

// Polls `done` until it holds or the bound passes (the state lives on other threads).
inline bool waitUntil(const std::function<bool()>& done, int ms = kBoundMs)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(2);
    }
    return true;
}

class FakeWebOwner : public WebDownloadOwner {
public:
    CWebDownloader* downloader = nullptr;
    bool opened = false;
    bool monitoring = false;
    LONG rangeStart = 0, rangeEnd = -1, position = 0;
    // Run first by each GetReadState (the download thread asks for it as it chooses the next piece); set
    // while the thread waits.
    std::function<void()> onReadState;

    CArrayVelmAudio& DownloadFiles() override { return files; }
    WebReadState GetReadState() override
    {
        if (onReadState) onReadState();
        std::lock_guard lock(mutex);
        const LONG end = rangeEnd < 0 ? files.GetTotalLength() : rangeEnd;
        return {position, rangeStart, end};
    }
    WebAudioSpan GetAudioSpan() override
    {
        const WebReadState state = GetReadState();
        WebAudioSpan span;
        span.totalLength = files.GetTotalLength();
        span.rangeStart = state.rangeStart;
        span.rangeEnd = state.rangeEnd;
        return span;
    }
    long CloseReaderFile() override
    {
        ++closes;
        return 0;
    }
    bool IsAudioOpened() override { return opened; }
    bool IsMonitoring() override { return monitoring; }
    // As the web object opens: list when the set is empty, then wait for the first header.
    HRESULT OpenAudio() override
    {
        if (opened) return S_OK;
        std::scoped_lock locks(downloader->ObjectMutex(), downloader->ListingMutex());
        if (files.GetCount() == 0) {
            HRESULT hr = downloader->ListRemoteAudio();
            if (SUCCEEDED(hr)) hr = downloader->ParseDirectoryListing();
            if (FAILED(hr)) return hr;
        }
        const HRESULT hr = downloader->WaitForHeader(-1);
        if (FAILED(hr)) return hr;
        opened = true;
        return S_OK;
    }
    void PostAudioEvent(DISPID dispid, std::vector<Variant> args, bool normalPriority) override
    {
        std::lock_guard lock(mutex);
        QStringList words{QString::number(dispid),
                          normalPriority ? QStringLiteral("normal") : QStringLiteral("low")};
        for (const Variant& arg : args) {
            Variant text(arg);
            words << (SUCCEEDED(text.changeType(VT_BSTR)) ? text.bstrVal() : QStringLiteral("?"));
        }
        events << words.join(u' ');
        eventThreads.insert(QThread::currentThread());
    }
    void RecordError(HRESULT code, const QString& text) override
    {
        std::lock_guard lock(mutex);
        errors << QStringLiteral("%1 %2").arg(std::uint32_t(code), 0, 16).arg(text);
    }

    QStringList takeEvents()
    {
        std::lock_guard lock(mutex);
        return std::exchange(events, {});
    }
    QStringList eventsNow()
    {
        std::lock_guard lock(mutex);
        return events;
    }
    QStringList errorsNow()
    {
        std::lock_guard lock(mutex);
        return errors;
    }
    void setPosition(LONG ms)
    {
        std::lock_guard lock(mutex);
        position = ms;
    }

    CArrayVelmAudio files;
    std::mutex mutex;
    QStringList events, errors;
    QSet<QThread*> eventThreads; // where events were posted from
    int closes = 0;
};

// A location's day on the fake server: files of PCM audio, one after another.
struct RemoteDay {
    QString location = QStringLiteral("North Wing");
    store_fixture::StoreFormat format = store_fixture::StoreFormat::pcm(1, 8000, 16);
    QList<store_fixture::StoreFile> files;
    QList<QByteArray> bytes;

    // count files of durationMs each, starting at 10:00 on 13 Dec 2026; unclosed: their headers give no data
    // size (a recording still being written).
    RemoteDay(int count, DWORD durationMs, bool unclosed = false)
    {
        for (int i = 0; i < count; ++i) {
            store_fixture::StoreFile file;
            file.location = location;
            file.start = store_fixture::addMilliseconds(store_fixture::fileTime(2026, 12, 13, 10),
                                                        LONGLONG(i) * durationMs);
            file.format = format;
            file.durationMs = durationMs;
            file.extraChunks = false;
            file.unclosed = unclosed;
            files << file;
            bytes << store_fixture::storeFileBytes(file);
        }
    }
    QString name(int i) const { return store_fixture::storeFileName(location, files[i].start); }
    QString line(int i) const { return QStringLiteral("%1 %2").arg(bytes[i].size()).arg(name(i)); }
    QStringList lines() const
    {
        QStringList all;
        for (int i = 0; i < files.size(); ++i)
            all << line(i);
        return all;
    }
    DATE day() const { return 46369.0; } // 13 Dec 2026
    // Puts the files and their listing ("/rec") on the server.
    void serve(ftp_test::FakeFtpServer& server) const
    {
        for (int i = 0; i < files.size(); ++i)
            server.setFile(QStringLiteral("/rec/") + name(i), bytes[i]);
        server.setListing(QStringLiteral("/rec"), lines());
    }
};

// A downloader over the fake FTP object, with its owner, remote directory "/rec" and its download directory
// in a folder of the test.
class WebDownloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_parent.isValid());
        server = std::make_shared<ftp_test::FakeFtpServer>();
        renew();
    }
    void TearDown() override
    {
        if (downloader) downloader->Teardown();
        downloader.reset();
    }
    void renew()
    {
        if (downloader) downloader->Teardown();
        downloader.reset();
        owner = std::make_unique<FakeWebOwner>();
        downloader = std::make_unique<CWebDownloader>(*owner, ftp_test::makeFakeFtpFactory(server));
        owner->downloader = downloader.get();
        ASSERT_EQ(downloader->CreateFtpConnection(), S_OK);
        ASSERT_EQ(downloader->SetRemoteDirectory(QStringLiteral("/rec")), S_OK);
        downloader->SetDownloadDirectory(m_parent.path());
        owner->files.SetLocation(QStringLiteral("North Wing"));
        owner->files.SetDate(46369.0);
    }
    // Whether every byte of the day has arrived in the download folder.
    bool allArrived(const RemoteDay& day)
    {
        return owner->files.GetCount() == day.files.size() &&
               owner->files.IsRangePresent(0, owner->files.GetTotalLength());
    }
    QString parent() const { return m_parent.path(); }

    std::shared_ptr<ftp_test::FakeFtpServer> server;
    std::unique_ptr<FakeWebOwner> owner;
    std::unique_ptr<CWebDownloader> downloader;

private:
    QTemporaryDir m_parent;
};

} // namespace web_test
