// A filtered sink connection of the main window against a source that fires through delivery threads: the
// filter is asked where the events arrive, the events it refuses never reach the UI thread, and those it lets
// through reach the handler on the UI thread, in the order they were fired.
#include "frame/parts/frame_event_sink.h"

#include "platform/com/com_object.h"
#include "platform/kernel/thread.h"
#include "shared/events/async_event_firer.h"
#include "testing/test_bounds.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

struct DSourceEvents : IDispatch {
    VYK_DECLARE_IID("{5D3C7A21-8E4B-4C19-9F2A-6B0E1D2C3A4F}")
    using BaseInterface = IDispatch;
};

class CSource : public platform::ComObject<CSource, platform::ConnectionPointContainer> {
public:
    CSource() : point(addConnectionPoint(DSourceEvents::iid)) {}
    platform::ConnectionPoint& point;
};

constexpr DISPID kTick = 9;

} // namespace

TEST(FilteredSinkConnection, RefusedEventsEndWhereTheyArriveAndTheRestReachTheUiThreadInOrder)
{
    ComPtr<CSource> source;
    ASSERT_EQ(CSource::create(source), S_OK);
    CAsyncEventFirer firer(source->point);
    const DWORD uiThread = platform::currentThreadId();
    std::vector<DISPID> handled;
    std::vector<double> arguments;
    bool handledElsewhere = false;
    std::atomic<int> asked{0};
    std::atomic<bool> askedOnUiThread{false};
    SinkConnection sink;
    ASSERT_EQ(sink.Connect(
                  source.get(), DSourceEvents::iid,
                  [&](DISPID dispid, const std::vector<Variant>& args) {
                      handled.push_back(dispid);
                      arguments.push_back(args.empty() ? -1 : args[0].date());
                      handledElsewhere = handledElsewhere || platform::currentThreadId() != uiThread;
                  },
                  [&](DISPID dispid) {
                      if (platform::currentThreadId() == uiThread) askedOnUiThread = true;
                      ++asked;
                      return dispid != kTick;
                  }),
              S_OK);
    const BYTE date[] = {VT_DATE, 0};
    for (int i = 1; i <= 3; ++i) {
        firer.Fire(kTick, date, 0.5 * i);
        firer.Fire(i, date, double(i));
    }
    QDeadlineTimer deadline(test_bounds::kGenerousMs);
    while ((handled.size() < 3 || asked < 6) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(asked.load(), 6);
    EXPECT_FALSE(askedOnUiThread.load());
    EXPECT_EQ(handled, (std::vector<DISPID>{1, 2, 3}));
    EXPECT_EQ(arguments, (std::vector<double>{1, 2, 3}));
    EXPECT_FALSE(handledElsewhere);
    sink.Disconnect();
    firer.DropGoneSinks();
}
