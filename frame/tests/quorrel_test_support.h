// The fixture of the Quorrel exchange's and the event relay's tests: the fake client and the fake panels with
// a day, the calls they got, and the Frame's play events as a sink of this process hears them.
#pragma once

#include "frame/parts/frame_event_sink.h"
#include "frame/tests/frame_test_support.h"
#include "interfaces/outside_controls.h"
#include "interfaces/vyk_frame.h"
#include "interfaces/vyk_panel.h"

#include <QDate>

namespace quorrel_test {

using frame_fakes::describeValue;
using frame_fakes::fakeCallLog;
using frame_fakes::FakeKind;
using frame_fakes::fakeScript;
using frame_fakes::fireFakeEvent;

inline constexpr double kMsPerDay = 86400000.0;

inline DATE day(int dayOfMonth = 13)
{
    return DATE(QDate(1899, 12, 30).daysTo(QDate(2026, 12, dayOfMonth)));
}

inline DATE clock(int hour, int minute, int second, int ms = 0)
{
    return (((hour * 60 + minute) * 60 + second) * 1000 + ms) / kMsPerDay;
}

inline QString dateText(DATE date)
{
    return describeValue(Variant::fromDate(date));
}

class QuorrelTest : public FrameTest {
protected:
    static void setValue(FakeKind kind, int dispid, Variant value)
    {
        fakeScript(kind).values[dispid] = std::move(value);
    }
    // The client holds a location's day at a path (without "file://").
    static void setClientContent(const QString& location, DATE date, const QString& path)
    {
        setValue(FakeKind::Quorrel, DISPID_QUORREL_LOCATION, Variant(location));
        setValue(FakeKind::Quorrel, DISPID_QUORREL_DATE, Variant::fromDate(date));
        setValue(FakeKind::Quorrel, DISPID_QUORREL_PATH, Variant(path));
    }
    // The puts and calls of one fake in the log ("quorrel.put 4 d:...", "player.call 20 ...").
    static QStringList callsOf(const char* kind)
    {
        const QString prefix = QString::fromLatin1(kind);
        QStringList calls;
        for (const QString& entry : fakeCallLog())
            if (entry.startsWith(prefix + QStringLiteral(".put")) ||
                entry.startsWith(prefix + QStringLiteral(".call")))
                calls.append(entry);
        return calls;
    }
    // Makes the frame with the play events heard here.
    HRESULT createListenedFrame(const QString& commandLine = {})
    {
        const HRESULT hr = makeFrame(commandLine);
        if (SUCCEEDED(hr)) {
            EXPECT_EQ(m_playSink.Connect(frame->identity(), _DVykFramePlayEvents::iid,
                                         [this](DISPID dispid, const std::vector<Variant>& args) {
                                             playEvents.emplace_back(dispid, args);
                                         }),
                      S_OK);
            waitForStartUp();
        }
        return hr;
    }
    // The client and the panel holding "Hall 2" of the 13th: made at the start from the client's content.
    void bringInStep()
    {
        setClientContent(QStringLiteral("Hall 2"), day(), QStringLiteral("/Store"));
        ASSERT_EQ(createListenedFrame(), S_OK);
        ASSERT_TRUE(processEventsUntil([&] { return window().Exchange().State().inStep; }));
        ASSERT_TRUE(processEventsUntil([&] { return !playEvents.empty(); }));
        playEvents.clear();
        frame_fakes::clearFakeCallLog();
    }
    // Fires a player panel event and lets the frame hear it.
    static void firePlayer(DISPID dispid, std::vector<Variant> args = {})
    {
        ASSERT_EQ(fireFakeEvent(FakeKind::Player, dispid, std::move(args)), S_OK);
    }
    static void fireClient(DISPID dispid, std::vector<Variant> args = {})
    {
        ASSERT_EQ(fireFakeEvent(FakeKind::Quorrel, dispid, std::move(args)), S_OK);
    }
    // Lets posted play events arrive; true when `count` have.
    bool waitForPlayEvents(std::size_t count)
    {
        return processEventsUntil([&] { return playEvents.size() >= count; });
    }
    void TearDown() override
    {
        m_playSink.Disconnect();
        FrameTest::TearDown();
    }

    std::vector<std::pair<DISPID, std::vector<Variant>>> playEvents;

private:
    SinkConnection m_playSink;
};

} // namespace quorrel_test
