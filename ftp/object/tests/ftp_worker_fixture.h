// Support for driving the FTP object as the suite's clients do: from a worker thread of the multithreaded
// apartment, the object made by ProgID (it lives on the host apartment), every vtable call run in the
// object's apartment, events noted by a sink of the worker's side; and a watchdog that turns a hang into a
// failure.
#pragma once

#include "ftp/object/tests/ftp_transfer_fixture.h"

#include "platform/com/marshal.h"

#include <QCoreApplication>
#include <QDir>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace ftp_test {

// The end of the last Progress event among events (start without one).
inline long progressEnd(const QStringList& events, long start)
{
    const QStringList progress = events.filter(QRegularExpression(QStringLiteral("^Progress ")));
    return progress.isEmpty() ? start : progress.last().section(' ', -1).toLong();
}

// "" when the Progress events among events cover [from, to) in order without a gap, else what is wrong.
inline QString progressGap(const QStringList& events, long from, long to)
{
    long at = from;
    for (const QString& e : events.filter(QRegularExpression(QStringLiteral("^Progress ")))) {
        const long start = e.section(' ', -2, -2).toLong(), end = e.section(' ', -1).toLong();
        if (start != at || end < start) return QStringLiteral("after %1: %2").arg(at).arg(e);
        at = end;
    }
    return at == to ? QString() : QStringLiteral("ends at %1, not %2").arg(at).arg(to);
}

// The events of a sink on whatever thread fires them, noted under a lock; other threads wait for events.
// What setThen gives runs after each, outside the lock (it may call the object).
class LockedEventLog {
public:
    std::function<void()> gone; // called when the sink goes; set before the sink is advised

    ~LockedEventLog()
    {
        if (gone) gone();
    }

    // What runs after each event (on the thread that fired it); may be changed while events come.
    void setThen(std::function<void(const QString&)> then)
    {
        std::lock_guard lock(m_mutex);
        m_then = std::move(then);
    }
    QStringList events() const
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    QStringList only(const QString& prefix) const
    {
        return events().filter(QRegularExpression(QLatin1Char('^') + prefix));
    }
    int count(const QString& prefix) const { return int(only(prefix).size()); }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_events.clear();
    }
    // Waits until `count` events begin with prefix; false after the bound.
    bool waitFor(const QString& prefix, int count = 1, int ms = kBoundMs) const
    {
        const QRegularExpression wanted(QLatin1Char('^') + prefix);
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(ms),
                                  [&] { return m_events.filter(wanted).size() >= count; });
    }
    long progressEnd(long start) const { return ftp_test::progressEnd(events(), start); }
    QString progressGap(long from, long to) const { return ftp_test::progressGap(events(), from, to); }

protected:
    HRESULT note(const QString& text)
    {
        std::function<void(const QString&)> then;
        {
            std::lock_guard lock(m_mutex);
            m_events << text;
            then = m_then;
        }
        m_changed.notify_all();
        if (then) then(text);
        return S_OK;
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    QStringList m_events;
    std::function<void(const QString&)> m_then;
};

using SharedSink = TextSink<LockedEventLog>;

// An FTP object made by a worker thread of the multithreaded apartment: "VYK.FTP" by ProgID (a proxy to the
// host apartment) with a SharedSink advised. Make, use and drop it on that worker thread.
class WorkerFtp {
public:
    WorkerFtp()
    {
        EXPECT_EQ(SharedSink::create(sink), S_OK);
        EXPECT_EQ(platform::createInstance(QStringLiteral("VYK.FTP"), object), S_OK);
        if (!object) return;
        EXPECT_TRUE(platform::isProxy(object.get()));
        apartment = platform::apartmentOf(object.get());
        EXPECT_EQ(call([&](IFTPHighLevel&, IFTP& ftp) {
                      ComPtr<IConnectionPointContainer> container;
                      RETURN_IF_FAILED(ftp.QueryInterface(container.put()));
                      ComPtr<IConnectionPoint> point;
                      RETURN_IF_FAILED(container->FindConnectionPoint(DIID__DFTPEvents, point.put()));
                      DWORD cookie = 0;
                      return point->Advise(static_cast<IDispatch*>(sink.get()), &cookie);
                  }),
                  S_OK);
    }

    // Runs body with the object's own interfaces in its apartment; its result.
    HRESULT call(const std::function<HRESULT(IFTPHighLevel&, IFTP&)>& body) const
    {
        if (!object) return E_POINTER;
        return platform::Apartment::runOn(apartment, [&] {
            ComPtr<IFTPHighLevel> high;
            ComPtr<IFTP> full;
            RETURN_IF_FAILED(object->QueryInterface(high.put()));
            RETURN_IF_FAILED(object->QueryInterface(full.put()));
            return body(*high, *full);
        });
    }
    // Host (which may carry "user:password@"), port and Timeout, passive mode, no Debug events.
    HRESULT site(const QString& host, unsigned short port, int timeout = 0) const
    {
        return call([&](IFTPHighLevel&, IFTP& f) {
            RETURN_IF_FAILED(f.put_Host(host));
            RETURN_IF_FAILED(f.put_Port(SHORT(port)));
            RETURN_IF_FAILED(f.put_Timeout(timeout));
            RETURN_IF_FAILED(f.put_DebugMode(0));
            return f.put_DisablePasv(VARIANT_FALSE);
        });
    }
    LONG state() const
    {
        LONG value = -1;
        call([&](IFTPHighLevel&, IFTP& f) { return f.get_State(&value); });
        return value;
    }
    SHORT lastError() const
    {
        SHORT value = -1;
        call([&](IFTPHighLevel&, IFTP& f) { return f.get_LastError(&value); });
        return value;
    }
    // Waits for the next Done after `before` of them; the failure HRESULT of its LastError (S_OK for 0),
    // E_ABORT when none came in the bound.
    HRESULT waitDone(int before, int ms = kBoundMs) const
    {
        if (!sink->waitFor(QStringLiteral("Done "), before + 1, ms)) return E_ABORT;
        const long code = sink->only(QStringLiteral("Done ")).value(before).section(' ', 2, 2).toLong();
        return code ? HRESULT(0xE00C0000u | std::uint32_t(std::uint16_t(code))) : S_OK;
    }

    ComPtr<IDispatch> object;
    ComPtr<SharedSink> sink;
    std::shared_ptr<platform::Apartment> apartment;
};

// Runs body on a new thread of the multithreaded apartment and waits for its end.
inline void onWorker(const std::function<void()>& body)
{
    std::thread worker([&] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        body();
        CoUninitialize();
    });
    worker.join();
}

// Ends the process with a failure when it is still alive `bound` after its making: a deadlock must fail
// the test, not wait for the runner's limit.
class Watchdog {
public:
    Watchdog(const char* what, std::chrono::seconds bound)
        : m_thread([this, what, bound] {
              std::unique_lock lock(m_mutex);
              if (m_changed.wait_for(lock, bound, [&] { return m_stop; })) return;
              std::fprintf(stderr, "Watchdog: %s did not end within %lld s (deadlock)\n", what,
                           static_cast<long long>(bound.count()));
              std::fflush(stderr);
              std::_Exit(3);
          })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stop = false;
    std::thread m_thread;
};

// The descriptors this process holds.
inline int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

// VykFtp registered in a registry of the test's own; nothing made on the test's thread.
class FtpWorkerTest : public TempRegistryTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_library.load(QStringLiteral(VYK_FTP_LIBRARY)));
        ASSERT_EQ(m_library.call("DllRegisterServer"), S_OK);
    }
    void TearDown() override { m_library.unload(); }

private:
    LoadedComponentLibrary m_library;
};

} // namespace ftp_test
