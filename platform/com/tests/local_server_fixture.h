// The fixture of the local-server tests: the test server program registered as a LocalServer32 in a
// temporary registry with a runtime folder of its own, and the helpers the tests share.
#pragma once

#include "platform/com/activation.h"
#include "platform/com/com_object.h"
#include "platform/com/local_server.h"
#include "platform/com/module_registration.h"
#include "platform/com/running_objects.h"
#include "platform/com/tests/apartment_test_support.h"
#include "testing/local_test_server.h"
#include "testing/spawned_process.h"
#include "testing/temp_registry.h"
#include "testing/test_bounds.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace local_server_fixture {

using namespace std::chrono_literals;
using namespace local_test_server;
using platform::Apartment;
using platform::testing::StaThread;
using platform::testing::Watchdog;

// Waits, at most `timeoutMs`, for process `pid` to end.
inline bool waitForExit(pid_t pid, int timeoutMs)
{
    const int handle = int(::syscall(SYS_pidfd_open, pid, 0));
    if (handle < 0) return errno == ESRCH;
    pollfd entry{handle, POLLIN, 0};
    const bool ended = ::poll(&entry, 1, timeoutMs) == 1;
    ::close(handle);
    return ended;
}

inline Variant call(IDispatch* object, DISPID dispid, std::vector<Variant> args = {}, HRESULT* hr = nullptr)
{
    std::reverse(args.begin(), args.end());
    DISPPARAMS params{args.data(), nullptr, UINT(args.size()), 0};
    Variant result;
    const HRESULT invoked = object->Invoke(dispid, GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                                           &result, nullptr, nullptr);
    if (hr)
        *hr = invoked;
    else
        EXPECT_EQ(invoked, S_OK) << "member " << dispid;
    return result;
}

inline pid_t serverPid(IDispatch* object)
{
    return pid_t(call(object, DISPID_PID).lVal());
}

// A client's object the server calls back, also a sink of the object's events: member 1 records its argument
// and the thread, member 2 marks the end. Called on its own apartment's thread.
class Recorder final
    : public platform::ComObject<Recorder, platform::DispatchImpl<Recorder, ITestServerEvents>> {
public:
    std::vector<std::int32_t> values;
    QThread* calledOn = nullptr;
    bool ended = false;

    static const platform::DispatchTable& dispatchTable()
    {
        static const platform::DispatchTable table{
            {QStringLiteral("Record"),
             DISPID_EVENT_VALUE,
             platform::MemberKind::Method,
             {{VT_VARIANT}},
             VT_VARIANT,
             [](void* self, Variant* args, UINT, Variant* result) {
                 auto* recorder = static_cast<Recorder*>(self);
                 recorder->calledOn = QThread::currentThread();
                 Variant value = args[0];
                 if (SUCCEEDED(value.changeType(VT_I4))) recorder->values.push_back(value.lVal());
                 *result = Variant(QStringLiteral("called back"));
                 return S_OK;
             }},
            {QStringLiteral("End"),
             DISPID_EVENT_END,
             platform::MemberKind::Method,
             {},
             VT_EMPTY,
             [](void* self, Variant*, UINT, Variant*) {
                 static_cast<Recorder*>(self)->ended = true;
                 return S_OK;
             }},
        };
        return table;
    }
};

// Runs this thread's loop until `done` answers true, at most `timeoutMs`; whether it did.
inline bool pumpUntil(const std::function<bool()>& done, int timeoutMs = test_bounds::kGenerousMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    return done();
}

// Runs this thread's loop until the peer has given back its references to `object`, which this thread's
// apartment owns: a release still on its way when the apartment ends would never run.
inline bool pumpUntilOnlyHeldHere(IUnknown* object)
{
    return pumpUntil([object] {
        object->AddRef();
        return object->Release() == 1;
    });
}

class LocalServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_runtime.isValid());
        qputenv("VYK_COM_RUNTIME_DIR", QFile::encodeName(m_runtime.filePath(QStringLiteral("run"))));
        qputenv("VYK_TEST_SERVER_LOG", QFile::encodeName(logPath()));
        qunsetenv("VYK_TEST_SERVER_FAIL_START");
        qunsetenv("VYK_TEST_SERVER_LINGER_MS");
        platform::ClassRegistration registration;
        registration.clsid = clsid;
        registration.description = QStringLiteral("Test server");
        registration.progId = QStringLiteral("VYK.TestServer.1");
        registration.versionIndependentProgId = progId;
        ASSERT_EQ(platform::registerLocalServer(registration, QStringLiteral(VYK_LOCAL_TEST_SERVER_PATH),
                                                GUID_NULL, QStringLiteral("Test server")),
                  S_OK);
        platform::setLocalServerStartTimeout(test_bounds::kGenerousMs);
    }
    void TearDown() override
    {
        // No server outlives its test.
        for (pid_t pid : startedPids())
            ::kill(pid, SIGKILL);
        qunsetenv("VYK_COM_RUNTIME_DIR");
        qunsetenv("VYK_TEST_SERVER_LOG");
    }

    QString logPath() const { return m_runtime.filePath(QStringLiteral("starts.log")); }
    QStringList starts() const
    {
        QFile log(logPath());
        if (!log.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
        return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    std::vector<pid_t> startedPids() const
    {
        std::vector<pid_t> pids;
        for (const QString& line : starts())
            pids.push_back(pid_t(line.section(QLatin1Char(' '), 1, 1).toInt()));
        return pids;
    }
    ComPtr<IDispatch> activate()
    {
        ComPtr<IDispatch> object;
        EXPECT_EQ(platform::createInstance(progId, object), S_OK);
        return object;
    }

    TempRegistry m_registry;
    QTemporaryDir m_runtime;
    Watchdog m_watchdog{test_bounds::kDeadlock, "local server test"};
};

} // namespace local_server_fixture
