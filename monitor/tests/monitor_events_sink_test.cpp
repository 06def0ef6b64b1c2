// The monitor's events reach a sink through the events interface, also when the sink's own IDispatch is
// another interface, whether the sink was advised from the test's apartment or by a free-threaded client.
#include "monitor/monitor_directory.h"
#include "monitor/tests/monitor_test_support.h"
#include "platform/com/apartment.h"
#include "platform/com/tests/apartment_test_support.h"
#include "platform/kernel/thread.h"
#include "platform/kernel/wait.h"
#include "testing/test_bounds.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// The interface the sink answers as its IDispatch; it has no members, so an event sent to it is lost.
struct DOwnFace : IDispatch {
    VYK_DECLARE_IID("{5E2A7C90-3B1D-4F6E-8A24-C0D1E2F30415}")
    using BaseInterface = IDispatch;
};

class TwoFacedSink final
    : public platform::ComObject<
          TwoFacedSink, platform::DispatchImpl<TwoFacedSink, DOwnFace>,
          platform::SecondaryDispatch<TwoFacedSink, _IMonitorDirectoryEvents,
                                      &MonitorDirectoryEventsDispatchTable<TwoFacedSink>>> {
public:
    static const platform::DispatchTable& dispatchTable()
    {
        static const platform::DispatchTable none{};
        return none;
    }
    HRESULT DirectoryContentsChanged(const QString&, LONG) { return S_OK; }
    HRESULT MonitoringStarted(const QString&, LONG)
    {
        ++started;
        return S_OK;
    }
    HRESULT MonitoringStopped(const QString&, LONG) { return S_OK; }
    HRESULT MonitoringError(const QString&, LONG) { return S_OK; }

    std::atomic<int> started{0};
};

TEST(MonitorEventsSink, ASinkWhoseOwnDispatchIsAnotherGetsTheEventsThroughTheEventsInterface)
{
    platform::testing::Watchdog watchdog{test_bounds::kDeadlock, "monitor events sink"};
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    struct Case {
        const char* name;
        bool freeThreaded; // advised from a thread outside any single-threaded apartment
    };
    for (const Case& c : {Case{"from this apartment", false}, Case{"free-threaded", true}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        ComPtr<CMonitorDirectory> monitor;
        ASSERT_EQ(CMonitorDirectory::create(monitor), S_OK);
        ASSERT_EQ(monitor->put_Directory(folder.path()), S_OK);
        ASSERT_EQ(monitor->put_PollingInterval(60), S_OK);
        ComPtr<TwoFacedSink> sink;
        ASSERT_EQ(TwoFacedSink::create(sink), S_OK);
        ComPtr<IConnectionPoint> point;
        ASSERT_EQ(monitor->FindConnectionPoint(DIID__IMonitorDirectoryEvents, point.put()), S_OK);
        DWORD cookie = 0;
        const auto advise = [&]() -> DWORD {
            point->Advise(static_cast<DOwnFace*>(sink.get()), &cookie);
            return 0;
        };
        if (c.freeThreaded) {
            auto helper = platform::Thread::start(advise);
            ASSERT_TRUE(helper);
            platform::pumpingWait({helper.get()}, false, INFINITE, platform::PumpMode::DispatchMessages);
        } else {
            advise();
        }
        ASSERT_NE(cookie, 0u);
        ASSERT_EQ(monitor->Start(), S_OK);
        EXPECT_TRUE(monitor_testing::pumpUntil([&] { return sink->started.load() == 1; }));
        ASSERT_EQ(monitor->Stop(), S_OK);
        EXPECT_EQ(point->Unadvise(cookie), S_OK);
    }
    CoUninitialize();
}

} // namespace
