// The suite's start-up time and memory, on one X server (run it under xvfb-run -a): VykFrame started on the
// demo day's link against a bare Qt program showing an empty window of the same size, in turns, after a
// warm-up. Start-up is the time from starting the program to the X map of its window (the frame's by its
// title); the frame's day is then checked through the Frame object and its resident set read once the day is
// open; the bare program's once its window has painted (and, for comparison, at its map). Medians of the
// runs; targets: start-up at most 2 times the bare program's, resident set at most 1.5 times the bare
// program's plus the day's store bytes, with a tenth of that to spare.
//
//     xvfb-run -a -s "-screen 0 1280x1024x24" build/release/bin/suite_start_bench [RUNS]
//
// VYK_BENCH_SMAPS=FILE keeps the frame's /proc smaps of the last run, taken when its resident set is read.
//
// Works in temporary registry, runtime and data folders of its own. Exit status 0 when both targets are met.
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

#include <xcb/xcb.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <vector>

namespace {

using bench::median;

constexpr int kWaitMs = 60000;
constexpr double kMemoryMargin = 0.9; // the frame's resident set at most this share of its limit
const QString kFrameTitle = QStringLiteral("VYK Ostrel"); // the main window of the player product
const QString kBareTitle = QStringLiteral("bare window");

void fail(const QString& why)
{
    std::fprintf(stderr, "suite_start_bench: %s\n", qPrintable(why));
    std::exit(2);
}

// Map notifications of top-level windows, with their titles.
class MapWatcher {
public:
    MapWatcher()
    {
        m_connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_connection))
            fail(QStringLiteral("no X display; run under xvfb-run -a"));
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        m_utf8 = atom("UTF8_STRING");
        m_netName = atom("_NET_WM_NAME");
        xcb_flush(m_connection);
    }
    ~MapWatcher() { xcb_disconnect(m_connection); }

    // Drops the notifications so far.
    void drain()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection))
            std::free(event);
    }
    // Waits for the map of a window with the title; the window, or 0 after the time-out.
    xcb_window_t waitForMap(const QString& title, int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeoutMs) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
                xcb_window_t mapped = 0;
                if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY)
                    mapped = reinterpret_cast<xcb_map_notify_event_t*>(event)->window;
                std::free(event);
                if (mapped && titleOf(mapped) == title) return mapped;
            }
            pollfd fd{xcb_get_file_descriptor(m_connection), POLLIN, 0};
            ::poll(&fd, 1, 20);
        }
        return 0;
    }
    std::pair<int, int> sizeOf(xcb_window_t window)
    {
        xcb_get_geometry_reply_t* reply =
            xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr);
        std::pair<int, int> size{reply ? reply->width : 0, reply ? reply->height : 0};
        std::free(reply);
        return size;
    }

private:
    xcb_atom_t atom(const char* name)
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return found;
    }
    QString titleOf(xcb_window_t window)
    {
        for (auto [property, type] : {std::pair{m_netName, m_utf8},
                                      std::pair{xcb_atom_t(XCB_ATOM_WM_NAME), xcb_atom_t(XCB_ATOM_STRING)}}) {
            xcb_get_property_reply_t* reply = xcb_get_property_reply(
                m_connection, xcb_get_property(m_connection, 0, window, property, type, 0, 256), nullptr);
            QString title;
            if (reply && xcb_get_property_value_length(reply) > 0)
                title = QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(reply)),
                                          xcb_get_property_value_length(reply));
            std::free(reply);
            if (!title.isEmpty()) return title;
        }
        return {};
    }

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
    xcb_atom_t m_utf8 = 0;
    xcb_atom_t m_netName = 0;
};

qint64 residentKb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

struct Sample {
    double startMs = 0;
    double residentKb = 0;
    double mappedKb = 0; // the bare window's at its map, before its first paint
};

class Bench {
public:
    explicit Bench(QString bin) : m_sandbox(std::move(bin), "suite_start_bench") {}

    void prepare()
    {
        m_sandbox.prepare(false);
        const QDir store(QDir(m_sandbox.path("data")).filePath(QStringLiteral("vyk-velm/demo-store")));
        for (const QFileInfo& file : store.entryInfoList({QStringLiteral("North Gate_*")}, QDir::Files))
            m_dayBytes += file.size();
    }

    Sample frameRun()
    {
        m_watcher.drain();
        QProcess frame;
        QElapsedTimer clock;
        clock.start();
        frame.start(m_sandbox.programPath(QStringLiteral("VykFrame")), {m_sandbox.link()});
        const xcb_window_t window = m_watcher.waitForMap(kFrameTitle, kWaitMs);
        Sample sample{double(clock.nsecsElapsed()) / 1e6, 0};
        if (!window) fail(QStringLiteral("the frame's window never showed"));
        m_size = m_watcher.sizeOf(window);
        m_sandbox.demoDayPanel();
        sample.residentKb = double(residentKb(frame.processId()));
        keepMemoryMap(frame.processId());
        end(frame);
        return sample;
    }

    Sample bareRun()
    {
        m_watcher.drain();
        QProcess bare;
        QElapsedTimer clock;
        clock.start();
        bare.start(m_sandbox.programPath(QStringLiteral("bare_window")),
                   {QString::number(m_size.first), QString::number(m_size.second), kBareTitle});
        if (!m_watcher.waitForMap(kBareTitle, kWaitMs)) fail(QStringLiteral("the bare window never showed"));
        Sample sample{double(clock.nsecsElapsed()) / 1e6, 0, double(residentKb(bare.processId()))};
        // A window shows once it has painted, as the frame's has when its day is open.
        while (!bare.canReadLine())
            if (!bare.waitForReadyRead(kWaitMs)) fail(QStringLiteral("the bare window never painted"));
        sample.residentKb = double(residentKb(bare.processId()));
        end(bare);
        return sample;
    }

    qint64 dayBytes() const { return m_dayBytes; }
    std::pair<int, int> size() const { return m_size; }

private:
    // With VYK_BENCH_SMAPS=FILE, the frame's memory map as its resident set was read (the last run's).
    static void keepMemoryMap(qint64 pid)
    {
        const QString target = qEnvironmentVariable("VYK_BENCH_SMAPS");
        if (target.isEmpty()) return;
        QFile smaps(QStringLiteral("/proc/%1/smaps").arg(pid));
        QFile out(target);
        if (smaps.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            out.write(smaps.readAll());
    }

    static void end(QProcess& process)
    {
        ::kill(pid_t(process.processId()), SIGTERM);
        if (!process.waitForFinished(kWaitMs)) fail(QStringLiteral("a program did not end"));
    }

    bench::SuiteSandbox m_sandbox;
    MapWatcher m_watcher;
    qint64 m_dayBytes = 0;
    std::pair<int, int> m_size{640, 480};
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const int runs = std::max(10, application.arguments().value(1, QStringLiteral("11")).toInt());
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) fail(QStringLiteral("no apartment"));
    Bench bench(QCoreApplication::applicationDirPath());
    bench.prepare();
    for (int warm = 0; warm < 2; ++warm) { // caches, fonts, the window's size
        bench.frameRun();
        bench.bareRun();
    }
    std::vector<double> frameMs, bareMs, frameKb, bareKb, bareMappedKb;
    for (int run = 0; run < runs; ++run) {
        const Sample frame = bench.frameRun();
        const Sample bare = bench.bareRun();
        frameMs.push_back(frame.startMs);
        frameKb.push_back(frame.residentKb);
        bareMs.push_back(bare.startMs);
        bareKb.push_back(bare.residentKb);
        bareMappedKb.push_back(bare.mappedKb);
    }
    const double startRatio = median(frameMs) / median(bareMs);
    const double dayKb = double(bench.dayBytes()) / 1024;
    const double memoryLimitKb = 1.5 * median(bareKb) + dayKb;
    // The frame keeps at least a tenth of the limit free.
    const bool memoryMet = median(frameKb) <= kMemoryMargin * memoryLimitKb;
    std::printf("window %d x %d, %d runs each after 2 warm-up runs\n", bench.size().first,
                bench.size().second, runs);
    std::printf("start-up to the window's map: VykFrame %.1f ms, bare Qt %.1f ms, ratio %.2f (target <= 2)\n",
                median(frameMs), median(bareMs), startRatio);
    std::printf(
        "resident set: VykFrame %.0f kB with the day open, bare Qt %.0f kB painted (%.0f kB at its map), "
        "day's store %.0f kB, limit %.0f kB (1.5 x bare + store): %.1f %% of it (target <= %.0f %%): %s\n",
        median(frameKb), median(bareKb), median(bareMappedKb), dayKb, memoryLimitKb,
        100 * median(frameKb) / memoryLimitKb, 100 * kMemoryMargin, memoryMet ? "met" : "missed");
    CoUninitialize();
    return startRatio <= 2.0 && memoryMet ? 0 : 1;
}
