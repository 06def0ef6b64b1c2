// The player panel's costs on the UI thread with a real day: the panel made in this process with its face
// shown (offscreen), a day of speech-like audio (syllables of changing loudness, pauses between phrases)
// opened by VYK.OpenFromDisk and played by VYK.WavePlayer on the paced null device, the level meters and the
// play time following the player.
//
//     cmake --preset release && cmake --build --preset release --target player_panel_bench
//     build/release/bin/player_panel_bench [seconds of playback, default 30] [start cycles, default 40]
//
// It prints, next to its target:
//   ui cpu   the UI thread's CPU time (CLOCK_THREAD_CPUTIME_ID) over the playback, per second played
//            (<= 0.3% of one core), and its wake-ups (voluntary context switches) a second (<= 10), with
//            the counts of play time and meter repaints that show the face was updating;
//   start    from the player firing PlayStarted (its arrival at a free-threaded sink of the player, on the
//            player's delivery thread) to the Play button's repaint in its new state: median and max over the
//            start cycles (median < 16 ms), and, measured in the same cycles, the same delivery to an empty
//            sink of the UI thread. The wait for them runs the event loop and ends on the awaited event
//            itself, so no polling interval is in the figure.
// Exits 1 when a target is missed.
#include "bench/bench_support.h"
#include "panel/player_panel_template.h"
#include "panel/tests/player_panel_day_session.h"
#include "platform/com/apartment.h"
#include "platform/com/connection_points.h"
#include "platform/com/marshal.h"
#include "testing/recording_ui_services.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

using bench::Clock;
using bench::median;

namespace {

constexpr double kUiCpuTarget = 0.3;    // percent of one core
constexpr double kUiWakeupsTarget = 10; // a second
constexpr double kStartTargetMs = 16.0; // median

// Three files of 30 s, a gap before the last: 90 s of audio.
const std::vector<panel_day::DayFile> kDay = {{9, 0, 0, 30000}, {9, 0, 30, 30000}, {9, 1, 30, 30000}};

// Speech-like audio: a voiced tone (140 Hz and two overtones) shaped into syllables of 200 ms at loudness
// that changes from syllable to syllable, with 600 ms of silence after every 2.4 s phrase.
panel_day::Frame speechFrame(qint64 frame)
{
    constexpr double kPi = 3.14159265358979;
    const double t = double(frame) / panel_day::kRate;
    const double inPhrase = std::fmod(t, 3.0);
    if (inPhrase >= 2.4) return {0, 0};
    const auto syllable = std::uint32_t(t / 0.2);
    const double loudness = 0.15 + 0.85 * double((syllable * 2654435761u) >> 24) / 255.0;
    const double shape = std::pow(std::sin(kPi * std::fmod(t, 0.2) / 0.2), 2);
    const double voice =
        std::sin(2 * kPi * 140 * t) + 0.5 * std::sin(2 * kPi * 280 * t) + 0.3 * std::sin(2 * kPi * 700 * t);
    const double left = 12000 * loudness * shape * voice;
    return {qint16(std::lround(left)), qint16(std::lround(left * 0.7))};
}

// The UI thread's wake-ups: the times it went to sleep and was woken (voluntary context switches).
long threadWakeups()
{
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_nvcsw;
}

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// A wait in the event loop that ends as soon as its condition holds: check() is called where what it awaits
// happens (on the UI thread; recheck() from any thread), never on a timer.
class EventWait final : public QObject {
public:
    // True when the condition held before timeoutMs.
    bool until(std::function<bool()> condition, int timeoutMs)
    {
        m_condition = std::move(condition);
        if (!m_condition()) {
            QTimer timeout;
            timeout.setSingleShot(true);
            QObject::connect(&timeout, &QTimer::timeout, &m_loop, &QEventLoop::quit);
            timeout.start(timeoutMs);
            m_loop.exec();
        }
        const bool held = m_condition();
        m_condition = nullptr;
        return held;
    }
    void check()
    {
        if (m_condition && m_condition()) m_loop.quit();
    }
    void recheck()
    {
        QMetaObject::invokeMethod(
            this, [this] { check(); }, Qt::QueuedConnection);
    }

private:
    QEventLoop m_loop;
    std::function<bool()> m_condition;
};

// A sink of the player's events that notes when PlayStarted arrives. Free-threaded, it is called on the
// player's delivery thread; otherwise the player marshals it to the UI thread.
class StartSink final : public platform::ComObject<StartSink, IDispatch, IAgileObject> {
public:
    StartSink(bool agile, EventWait* wait) : m_agile(agile), m_wait(wait) {}

    HRESULT queryExtra(REFIID riid, void** ppv)
    {
        if (riid != DIID__DVYKPlayerEvents) return E_NOINTERFACE;
        AddRef();
        *ppv = static_cast<IDispatch*>(this);
        return S_OK;
    }
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IAgileObject::iid && !m_agile) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        return ComObject::QueryInterface(riid, ppv);
    }
    HRESULT GetTypeInfoCount(UINT* count) override { return count ? (*count = 0, S_OK) : E_POINTER; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, const QString*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS*, Variant*, EXCEPINFO*, UINT*) override
    {
        if (dispid == DISPID_PLAYEREVENTS_PLAYSTARTED) {
            m_started.store(Clock::now().time_since_epoch().count(), std::memory_order_release);
            if (m_agile)
                m_wait->recheck();
            else
                m_wait->check();
        }
        return S_OK;
    }

    void reset() { m_started.store(0, std::memory_order_release); }
    // The arrival of the last PlayStarted, or nothing since reset().
    std::optional<Clock::time_point> started() const
    {
        const auto ticks = m_started.load(std::memory_order_acquire);
        if (!ticks) return std::nullopt;
        return Clock::time_point(Clock::duration(ticks));
    }

private:
    bool m_agile;
    EventWait* m_wait;
    std::atomic<Clock::rep> m_started{0};
};

// Notes the first paint of a widget after reset().
class PaintWatch final : public QObject {
public:
    explicit PaintWatch(QWidget* widget, EventWait* wait = nullptr) : m_wait(wait)
    {
        widget->installEventFilter(this);
    }
    void reset() { m_painted.reset(); }
    std::optional<Clock::time_point> painted() const { return m_painted; }
    int paints() const { return m_count; }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++m_count;
            if (!m_painted) m_painted = Clock::now();
            if (m_wait) m_wait->check();
        }
        return false;
    }

private:
    EventWait* m_wait;
    std::optional<Clock::time_point> m_painted;
    int m_count = 0;
};

class Advised {
public:
    Advised(IUnknown* source, IDispatch* sink)
    {
        ComPtr<IConnectionPointContainer> container;
        if (SUCCEEDED(source->QueryInterface(IConnectionPointContainer::iid, container.putVoid())))
            container->FindConnectionPoint(DIID__DVYKPlayerEvents, m_point.put());
        if (m_point) m_point->Advise(sink, &m_cookie);
    }
    ~Advised()
    {
        if (m_point && m_cookie) m_point->Unadvise(m_cookie);
    }
    bool ok() const { return m_cookie != 0; }

private:
    ComPtr<IConnectionPoint> m_point;
    DWORD m_cookie = 0;
};

void runEventLoopFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

int fail(const char* what)
{
    std::fprintf(stderr, "player_panel_bench: %s\n", what);
    return 1;
}

int run(int seconds, int cycles)
{
    RecordingUiServices ui;
    ScopedUiServices scopedUi{ui};
    panel_day::PanelDaySession session(kDay, "null", speechFrame);
    if (!session.ready()) return fail("the panel or the day could not be made");
    session.host().show();
    if (FAILED(session.showDay())) return fail("the day could not be opened");
    IVYKPlayer* player = session.control().Player();
    if (!player) return fail("the panel has no player");

    EventWait wait;
    QWidget* playButton = session.item(IDC_PANEL_PLAY);
    PaintWatch playPaints(playButton, &wait);
    PaintWatch meterPaints(session.item(IDC_PANEL_CHANNEL_BUTTON_FIRST));
    PaintWatch timePaints(session.item(IDC_PANEL_PLAY_TIME));

    // UI-thread CPU over a play of `seconds`, with the panel as the player's only sink on this thread.
    runEventLoopFor(200);
    const double cpuBefore = threadCpuSeconds();
    const long wakeupsBefore = threadWakeups();
    const auto wallBefore = Clock::now();
    if (FAILED(session.call(DISPID_PANEL_PLAY))) return fail("Play failed");
    runEventLoopFor(seconds * 1000); // not QTest::qWait, which polls every 10 ms
    const double cpu = threadCpuSeconds() - cpuBefore;
    const double wakeups = double(threadWakeups() - wakeupsBefore);
    const double wall = msBetween(wallBefore, Clock::now()) / 1000.0;
    session.call(DISPID_PANEL_PAUSE);
    const double cpuShare = 100.0 * cpu / wall;
    double load[3] = {};
    getloadavg(load, 3);
    const double wakeupRate = wakeups / wall;
    std::printf(
        "ui cpu   %.3f s over %.1f s of playback: %.2f%% of one core (target <= %.1f%%), %.1f wake-ups a "
        "second (target <= %.0f); %d play time and %d meter repaints; load %.1f %.1f %.1f\n",
        cpu, wall, cpuShare, kUiCpuTarget, wakeupRate, kUiWakeupsTarget, timePaints.paints(),
        meterPaints.paints(), load[0], load[1], load[2]);

    // Start latency: Play from paused, the button's repaint against the empty UI-thread sink.
    ComPtr<StartSink> fired, uiSink;
    StartSink::create(fired, true, &wait);
    StartSink::create(uiSink, false, &wait);
    Advised firedAdvice(player, fired.get()), uiAdvice(player, uiSink.get());
    if (!firedAdvice.ok() || !uiAdvice.ok()) return fail("the player refused a sink");
    std::vector<double> toButton, toSink;
    for (int i = 0; i < cycles; ++i) {
        runEventLoopFor(100);
        fired->reset();
        uiSink->reset();
        playPaints.reset();
        if (FAILED(session.call(DISPID_PANEL_PLAY))) return fail("Play failed");
        if (!wait.until([&] { return fired->started() && uiSink->started() && playPaints.painted(); }, 5000))
            return fail("PlayStarted or the Play button's repaint did not come");
        toButton.push_back(msBetween(*fired->started(), *playPaints.painted()));
        toSink.push_back(msBetween(*fired->started(), *uiSink->started()));
        session.call(DISPID_PANEL_PAUSE);
    }
    const double buttonMedian = median(toButton);
    std::printf(
        "start    PlayStarted to the Play button's repaint: median %.2f ms, max %.2f ms (target < %.0f ms); "
        "to an empty UI-thread sink: median %.2f ms, max %.2f ms; %d cycles\n",
        buttonMedian, *std::max_element(toButton.begin(), toButton.end()), kStartTargetMs, median(toSink),
        *std::max_element(toSink.begin(), toSink.end()), cycles);
    if (!ui.boxes().empty()) return fail(qPrintable(ui.boxes().front().text));
    return cpuShare <= kUiCpuTarget && wakeupRate <= kUiWakeupsTarget && buttonMedian < kStartTargetMs ? 0
                                                                                                       : 1;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    const int cycles = argc > 2 ? std::max(1, std::atoi(argv[2])) : 40;
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return fail("no apartment");
    const int result = run(seconds, cycles);
    CoUninitialize();
    return result;
}
