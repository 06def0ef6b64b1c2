// The main window's UI thread while the suite plays: VykFrame (the real program, its real player panel) on
// the demo day's link, playing on the paced null device, against the same program with the day open and
// paused. Spans of play and of pause alternate; for each, the UI thread's (the main thread's) CPU time and
// wake-ups (voluntary context switches) are read from /proc, so nothing of the bench runs on that thread
// while it is measured. Medians of the spans; targets while playing: at most 0.3 % of one core and at most
// 10 wake-ups a second.
//
//     xvfb-run -a -s "-screen 0 1280x1024x24" build/release/bin/frame_play_bench [SECONDS [PAIRS]]
//
// SECONDS a span (default 20), PAIRS of spans (default 3).
//
// The frame shows its window on the X server of DISPLAY when one is set (a virtual one under xvfb-run), as a
// user sees it: the repaints reach the server and its replies and events wake the UI thread. Without DISPLAY
// it runs on the offscreen platform, which leaves those out; the output says which it measured. It runs in
// temporary registry, runtime and data folders of its own. Exit status 0 when both targets are met.
#include "bench/bench_support.h"
#include "bench/suite_sandbox.h"
#include "interfaces/vyk_frame.h"
#include "interfaces/vyk_panel.h"
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"
#include "platform/com/running_objects.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using bench::median;

constexpr int kWaitMs = 60000;
constexpr double kCpuTarget = 0.3;      // percent of one core
constexpr double kWakeupsTarget = 10.0; // a second

[[noreturn]] void fail(const QString& why)
{
    std::fprintf(stderr, "frame_play_bench: %s\n", qPrintable(why));
    std::exit(2);
}

// The UI thread of a process is its main thread: the task whose id is the process's.
bench::ThreadCounts uiThreadCounts(qint64 pid)
{
    bench::ThreadCounts c;
    const QString task = QStringLiteral("/proc/%1/task/%1/").arg(pid);
    QFile schedstat(task + QStringLiteral("schedstat"));
    if (schedstat.open(QIODevice::ReadOnly)) c.cpuNs = schedstat.readAll().split(' ').value(0).toLongLong();
    QFile status(task + QStringLiteral("status"));
    if (status.open(QIODevice::ReadOnly | QIODevice::Text))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("voluntary_ctxt_switches:")) c.wakeups = line.mid(24).trimmed().toLongLong();
    return c;
}

struct Span {
    double cpuPercent = 0;
    double wakeupsPerSecond = 0;
};

class Bench {
public:
    explicit Bench(QString bin) : m_sandbox(std::move(bin), "frame_play_bench") {}
    ~Bench()
    {
        if (m_frame.state() != QProcess::NotRunning) {
            ::kill(pid_t(m_frame.processId()), SIGTERM);
            m_frame.waitForFinished(kWaitMs);
        }
    }

    // On the X server of DISPLAY when there is one, else offscreen.
    void prepare(bool offscreen) { m_sandbox.prepare(offscreen); }

    // Starts the frame on the link and waits until its panel holds the day, paused.
    void start()
    {
        m_frame.start(m_sandbox.programPath(QStringLiteral("VykFrame")), {m_sandbox.link()});
        m_panel = m_sandbox.demoDayPanel();
    }

    void play(bool on)
    {
        if (FAILED(platform::dispatchInvoke(m_panel.get(), on ? DISPID_PANEL_PLAY : DISPID_PANEL_PAUSE,
                                            DISPATCH_METHOD, {})))
            fail(QStringLiteral("the panel refused to play or pause"));
        Variant state;
        if (FAILED(platform::dispatchGetProperty(m_panel.get(), DISPID_PANEL_PLAYSTATE, &state)) ||
            FAILED(state.changeType(VT_I4)) || (state.lVal() == 1) != on)
            fail(QStringLiteral("the panel's play state is not what was asked"));
    }

    // The UI thread over `seconds`, from a second after the last call into the frame.
    Span measure(int seconds)
    {
        QThread::msleep(1000);
        const bench::ThreadCounts before = uiThreadCounts(m_frame.processId());
        QElapsedTimer clock;
        clock.start();
        QThread::msleep(unsigned(seconds) * 1000);
        const bench::ThreadCounts after = uiThreadCounts(m_frame.processId());
        const double wallS = double(clock.nsecsElapsed()) / 1e9;
        if (m_frame.state() != QProcess::Running) fail(QStringLiteral("the frame ended"));
        return {double(after.cpuNs - before.cpuNs) / 1e7 / wallS,
                double(after.wakeups - before.wakeups) / wallS};
    }

private:
    bench::SuiteSandbox m_sandbox;
    QProcess m_frame;
    ComPtr<IDispatch> m_panel;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const int seconds = std::max(5, application.arguments().value(1, QStringLiteral("20")).toInt());
    const int pairs = std::max(1, application.arguments().value(2, QStringLiteral("3")).toInt());
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) fail(QStringLiteral("no apartment"));
    const bool offscreen = qEnvironmentVariableIsEmpty("DISPLAY");
    std::vector<double> playCpu, playWakeups, pauseCpu, pauseWakeups;
    {
        Bench bench(QCoreApplication::applicationDirPath());
        bench.prepare(offscreen);
        bench.start();
        for (int i = 0; i < pairs; ++i) {
            bench.play(false);
            const Span paused = bench.measure(seconds);
            bench.play(true);
            const Span playing = bench.measure(seconds);
            pauseCpu.push_back(paused.cpuPercent);
            pauseWakeups.push_back(paused.wakeupsPerSecond);
            playCpu.push_back(playing.cpuPercent);
            playWakeups.push_back(playing.wakeupsPerSecond);
            std::printf("span %d: paused %.3f %% %.1f/s, playing %.3f %% %.1f/s\n", i + 1, paused.cpuPercent,
                        paused.wakeupsPerSecond, playing.cpuPercent, playing.wakeupsPerSecond);
            std::fflush(stdout);
        }
        bench.play(false);
    }
    double load[3] = {};
    getloadavg(load, 3);
    const double cpu = median(playCpu), wakeups = median(playWakeups);
    std::printf("the frame's UI thread, %s, medians of %d spans of %d s (load %.1f %.1f %.1f):\n",
                offscreen
                    ? "offscreen (no DISPLAY: no X server's traffic counted)"
                    : qPrintable(QStringLiteral("on the X server %1").arg(qEnvironmentVariable("DISPLAY"))),
                pairs, seconds, load[0], load[1], load[2]);
    std::printf(
        "  playing  %.3f %% of one core (target <= %.1f %%), %.1f wake-ups a second (target <= %.0f)\n", cpu,
        kCpuTarget, wakeups, kWakeupsTarget);
    std::printf("  paused   %.3f %% of one core, %.1f wake-ups a second (the day open, not playing)\n",
                median(pauseCpu), median(pauseWakeups));
    CoUninitialize();
    return cpu <= kCpuTarget && wakeups <= kWakeupsTarget ? 0 : 1;
}
