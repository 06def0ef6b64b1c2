// Support for the FTP object's tests: the library registered in a registry of the test's own (so the object
// can make its parser by ProgID), an event sink that notes every event as a line of text, and bounded waits
// that run the thread's events.
#pragma once

#include "ftp/object/ftp_object.h"
#include "interfaces/vyk_ftp.h"
#include "platform/com/activation.h"
#include "platform/com/connection_points.h"
#include "platform/net/socket.h"
#include "testing/component_registry.h"
#include "testing/temp_registry.h"
#include "testing/test_bounds.h"

#include <QAbstractEventDispatcher>
#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QStringList>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace ftp_test {

constexpr int kBoundMs = test_bounds::kGenerousMs;

// The object's failures as HRESULTs: a wait ended by its time-out (10060), a command it refused (20613).
constexpr std::uint32_t kTimedOut = 0xE00C274Cu;
constexpr std::uint32_t kRefused = 0xE00C5085u;

// While it lives the sockets count their time-outs in ticks of kShortTickMs instead of seconds, so that a
// case waiting for a Timeout of 2 sits out a fraction of 2 s; bounds of such waits are given in ticks.
constexpr int kShortTickMs = 500;
class ShortTicks {
public:
    ShortTicks() { platform::net::ticks::setInterval(kShortTickMs); }
    ~ShortTicks() { platform::net::ticks::setInterval(0); }
    ShortTicks(const ShortTicks&) = delete;
    ShortTicks& operator=(const ShortTicks&) = delete;
};

// An _DFTPEvents sink that writes each event as a line of text ("Done 5 0 No error.", "StateChanged 3 1",
// "Connected", "Disconnected", "Debug text", "DirItem line", "Progress file 0 10") to Log::note.
template <class Log>
class TextSink final
    : public platform::ComObject<TextSink<Log>, platform::DispatchImpl<TextSink<Log>, _DFTPEvents>>,
      public FTPEventHandlers,
      public Log {
public:
    static const platform::DispatchTable& dispatchTable() { return DFTPEventsDispatchTable<TextSink>(); }

    HRESULT Done(LONG LastMethod, SHORT ErrorCode, const QString& ErrorString) override
    {
        return this->note(QStringLiteral("Done %1 %2 %3").arg(LastMethod).arg(ErrorCode).arg(ErrorString));
    }
    HRESULT Connected() override { return this->note(QStringLiteral("Connected")); }
    HRESULT Disconnected() override { return this->note(QStringLiteral("Disconnected")); }
    HRESULT Debug(const QString& DebugMsg) override
    {
        return this->note(QStringLiteral("Debug ") + DebugMsg);
    }
    HRESULT DirItem(const QString& Item) override { return this->note(QStringLiteral("DirItem ") + Item); }
    HRESULT Progress(const QString& File, LONG ByteStart, LONG ByteEnd) override
    {
        return this->note(QStringLiteral("Progress %1 %2 %3").arg(File).arg(ByteStart).arg(ByteEnd));
    }
    HRESULT StateChanged(LONG NewState, LONG OldState) override
    {
        return this->note(QStringLiteral("StateChanged %1 %2").arg(NewState).arg(OldState));
    }
};

// The events of a sink on one thread, in order; `then` runs after each (it may start the next operation).
class EventLog {
public:
    QStringList events;
    std::function<void(const QString&)> then;

    // The events that begin with `prefix`.
    QStringList only(const QString& prefix) const { return events.filter(QRegularExpression("^" + prefix)); }
    int count(const QString& prefix) const { return int(only(prefix).size()); }
    // The new states of the StateChanged events, in order.
    QList<int> states() const
    {
        QList<int> result;
        for (const QString& e : only(QStringLiteral("StateChanged ")))
            result << e.section(' ', 1, 1).toInt();
        return result;
    }

protected:
    HRESULT note(const QString& text)
    {
        events << text;
        if (then) {
            auto call = then;
            call(text);
        }
        return S_OK;
    }
};

using EventSink = TextSink<EventLog>;

// Runs the calling thread's events until done() holds or the bound passes; answers done().
inline bool pumpUntil(const std::function<bool()>& done, int ms = kBoundMs)
{
    QDeadlineTimer deadline(ms);
    QTimer wake; // looks at done() again now and then, also when nothing else happens
    wake.start(20);
    while (!done() && !deadline.hasExpired())
        QAbstractEventDispatcher::instance()->processEvents(QEventLoop::AllEvents |
                                                            QEventLoop::WaitForMoreEvents);
    return done();
}

// A registry of the test's own with VykFtp registered, COM on this thread, and an FTP object with a sink.
class FtpObjectTest : public TempRegistryTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        ASSERT_TRUE(m_library.load(QStringLiteral(VYK_FTP_LIBRARY)));
        ASSERT_EQ(m_library.call("DllRegisterServer"), S_OK);
        renew();
    }
    // A new object (the old one goes, with its connection), with a new sink advised.
    void renew()
    {
        ftp.reset();
        ASSERT_EQ(CFTP::create(ftp), S_OK);
        ASSERT_EQ(EventSink::create(sink), S_OK);
        ComPtr<IConnectionPointContainer> container;
        ASSERT_EQ(ftp->QueryInterface(container.put()), S_OK);
        ComPtr<IConnectionPoint> point;
        ASSERT_EQ(container->FindConnectionPoint(DIID__DFTPEvents, point.put()), S_OK);
        DWORD cookie = 0;
        ASSERT_EQ(point->Advise(static_cast<IDispatch*>(sink.get()), &cookie), S_OK);
    }
    void TearDown() override
    {
        ftp.reset();
        sink.reset();
        CoFreeUnusedLibraries();
        m_library.unload();
        CoUninitialize();
    }

    // Connects to 127.0.0.1:port as user (password and account as given); blocking or not.
    HRESULT connectTo(unsigned short port, bool blocking, const QString& user = QStringLiteral("user"),
                      const QString& password = QStringLiteral("secret"), const QString& account = QString())
    {
        EXPECT_EQ(ftp->put_Host(QStringLiteral("127.0.0.1")), S_OK);
        EXPECT_EQ(ftp->put_Port(SHORT(port)), S_OK);
        EXPECT_EQ(ftp->put_Blocking(blocking ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
        const Variant name(user), pass(password), acct(account);
        return ftp->Connect(&name, &pass, &acct);
    }
    LONG state() const
    {
        LONG value = 0;
        ftp->get_State(&value);
        return value;
    }
    SHORT lastError() const
    {
        SHORT value = 0;
        ftp->get_LastError(&value);
        return value;
    }
    // Waits until the sink has seen `count` events beginning with prefix.
    bool waitForEvents(const QString& prefix, int count = 1)
    {
        return pumpUntil([&] { return sink->count(prefix) >= count; });
    }
    // Runs an operation: blocking, its result; asynchronous, the HRESULT of its Done (after waiting for it).
    HRESULT run(bool blocking, const std::function<HRESULT()>& start)
    {
        const int before = sink->count(QStringLiteral("Done "));
        const HRESULT hr = start();
        if (blocking || FAILED(hr)) return hr;
        if (!waitForEvents(QStringLiteral("Done "), before + 1)) return E_ABORT;
        return lastErrorResult();
    }
    // The last error's code as the object's failure (S_OK for none).
    HRESULT lastErrorResult() const
    {
        const SHORT code = lastError();
        return code ? HRESULT(0xE00C0000u | std::uint32_t(std::uint16_t(code))) : S_OK;
    }

    ComPtr<CFTP> ftp;
    ComPtr<EventSink> sink;

private:
    LoadedComponentLibrary m_library;
};

// A dial-up connector from outside: notes its calls, reports itself up or down, may refuse to connect.
class FakeDialUp final
    : public platform::ComObject<FakeDialUp, platform::DispatchImpl<FakeDialUp, IVYKDialUp>> {
public:
    static const platform::DispatchTable& dispatchTable() { return VYKDialUpDispatchTable<FakeDialUp>(); }
    QStringList calls;
    LONG up = 0;
    HRESULT connectResult = S_OK;

    HRESULT Connect() override
    {
        calls << QStringLiteral("Connect");
        return connectResult;
    }
    HRESULT HangUp() override
    {
        calls << QStringLiteral("HangUp");
        return S_OK;
    }
    HRESULT IsConnected(LONG* pVal) override
    {
        calls << QStringLiteral("IsConnected");
        *pVal = up;
        return S_OK;
    }
};

} // namespace ftp_test
