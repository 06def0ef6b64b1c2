// The web audio object's tests: the object over the scripted FTP object, a day of store files on it in the
// remote folder "rec", a sink that records the events it receives, and a registry of the test's own.
#pragma once

#include "platform/com/marshal.h"
#include "sources/web/open_from_web.h"
#include "sources/web/tests/web_download_fixture.h"
#include "testing/temp_registry.h"

#include <QTemporaryDir>

#include <chrono>
#include <condition_variable>

namespace web_object_test {

using web_test::RemoteDay;

inline constexpr auto kWatchdog = std::chrono::seconds(30);

// Records each event as "dispid value value ..." as it arrives on its delivery thread.
// Agile: called directly on the delivery threads, whatever apartment advised it.
class CWebEventLog
    : public platform::ComObject<CWebEventLog, platform::DispatchImpl<CWebEventLog, _DVYKAudioEvents>,
                                 IAgileObject> {
public:
    static const platform::DispatchTable& dispatchTable()
    {
        return VYKAudioEventsDispatchTable<CWebEventLog>();
    }

    HRESULT Opened(const QString& path, const QString& location, DATE, const QString& name)
    {
        return note({QStringLiteral("1"), path, location, name});
    }
    HRESULT LengthChanged(DATE, DATE, LONG length)
    {
        return note({QStringLiteral("2"), QString::number(length)});
    }
    HRESULT RangeChanged(LONG start, LONG end, DATE, DATE)
    {
        return note({QStringLiteral("3"), QString::number(start), QString::number(end)});
    }
    HRESULT BreaksChanged(const Variant&) { return note({QStringLiteral("4")}); }
    HRESULT DataAvailable(LONG start, LONG end)
    {
        return note({QStringLiteral("5"), QString::number(start), QString::number(end)});
    }
    HRESULT StatusMessage(SHORT kind, const QString& text, const QString& helpFile, LONG context)
    {
        return note({QStringLiteral("6"), QString::number(kind), text, helpFile, QString::number(context)});
    }
    HRESULT Closed() { return note({QStringLiteral("7")}); }

    // Waits until an event whose record starts with `prefix` has arrived.
    bool waitFor(const QString& prefix)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kWatchdog, [&] { return !only(prefix).isEmpty(); });
    }
    QStringList events()
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    QStringList withPrefix(const QString& prefix)
    {
        std::lock_guard lock(m_mutex);
        return only(prefix);
    }

private:
    QStringList only(const QString& prefix) const
    {
        QStringList found;
        for (const QString& e : m_events)
            if (e.startsWith(prefix)) found << e;
        return found;
    }
    HRESULT note(const QStringList& words)
    {
        std::lock_guard lock(m_mutex);
        m_events << words.join(u'|');
        m_changed.notify_all();
        return S_OK;
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    QStringList m_events;
};

class OpenFromWebTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_parent.isValid());
        server = std::make_shared<ftp_test::FakeFtpServer>();
        ASSERT_EQ(COpenFromWeb::create(web, ftp_test::makeFakeFtpFactory(server)), S_OK);
        web->Core().Downloader().SetDownloadDirectory(m_parent.path());
        ASSERT_EQ(CWebEventLog::create(log), S_OK);
        ASSERT_EQ(web->m_events.Advise(static_cast<_DVYKAudioEvents*>(log.get()), &m_cookie), S_OK);
    }
    void TearDown() override
    {
        if (web) web->m_events.Unadvise(m_cookie);
        web.reset();
    }
    // A new object over a new server, for a table whose cases each need their own.
    void remake()
    {
        TearDown();
        SetUp();
    }
    // The day's files and their listing in the remote folder "rec".
    void serve(const RemoteDay& day)
    {
        for (int i = 0; i < day.files.size(); ++i)
            server->setFile(QStringLiteral("rec/") + day.name(i), day.bytes[i]);
        server->setListing(QStringLiteral("rec"), day.lines());
    }
    void specify(const RemoteDay& day)
    {
        ASSERT_EQ(web->put_Path(QStringLiteral("ftp://host/rec")), S_OK);
        ASSERT_EQ(web->put_Location(day.location), S_OK);
        ASSERT_EQ(web->put_Date(day.day()), S_OK);
    }
    QString parent() const { return m_parent.path(); }

    TempRegistry registry;
    std::shared_ptr<ftp_test::FakeFtpServer> server;
    ComPtr<COpenFromWeb> web;
    ComPtr<CWebEventLog> log;

private:
    QTemporaryDir m_parent;
    DWORD m_cookie = 0;
};

} // namespace web_object_test
