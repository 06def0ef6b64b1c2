// The player's costs on a generated recording day: the disk audio object (VYK.OpenFromDisk, made by ProgID
// from a temporary registry) played through CPlayerEngine onto the paced null device.
//
//     cmake --preset release -B build/release && cmake --build build/release --target wave_player_bench
//     build/release/bin/wave_player_bench [seconds per codec, default 10]
//
// The day holds a minute each of PCM (stereo 22 050 Hz), IMA ADPCM (four channels, two stereo sub-streams,
// 22 050 Hz), MPEG layer 3 (mono 48 000 Hz) and MPEG-2 AAC (stereo 22 050 Hz); the MP3 and AAC files hold
// real streams (the converter fixtures repeated). For each codec it prints, next to its target:
//   played  the audio heard during that play, by the positions the player reported (the last buffer back,
//           so up to a block behind the time played);
//   cpu     process CPU time (user + system, all threads) over a whole play at 1x, Play() to the end of
//           Pause(), as a share of the wall time of the play on the paced device (the bench's own looks at
//           the threads, after the first second and at the end, are not counted). Judged: target 0.2 % of a
//           core;
//   floor   what that play cannot cost less than, measured in the same run (below);
//   player  the play's cpu above its floor, what the player adds to reading and decoding the blocks and a
//           wake per block. Judged too: target 0.2 % of a core (docs/decisions.md, "The floor of playback's
//           CPU");
//   start   Play() to the first buffer queued: the first block read, and at the latest the next read's start
//           less the play loop delay (<= 50 ms);
//   pause   Pause() called while playing, until it returns: median and max over 50 calls (<= 20 ms);
//   seek    Seek() called while playing, until it returns: median and max over 50 calls (<= 20 ms).
// Under each codec's line, the parts of that whole play: its first second (the device opened, the first
// blocks read at once), the steady play after it (a share of its wall time) and the Pause() that ends it;
// then the threads that woke during its play at 1x (wake-ups a second and CPU share, the busiest waker
// first) against the buffers done a second, what a thread woken per buffer needs.
// Last, the parts of the floor: the source reading and decoding the blocks that play read, back to back on
// one thread (warm, so a lower bound), and a bare process woken once a block for the play's span (loaded
// before the play, whose cores its start would share, and begun with it, so under the same load: on a
// virtual machine a wake costs tens of microseconds or more).
// Exits 1 when a target is missed. For a profile: valgrind --tool=callgrind wave_player_bench 2
#include "bench/bench_support.h"
#include "interfaces/vyk_audio.h"
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"
#include "platform/com/task_memory.h"
#include "platform/kernel/event.h"
#include "platform/kernel/wait.h"
#include "platform/media/wave_out.h"
#include "player/player_engine.h"
#include "shared/convert/vyk_audio_data.h"
#include "shared/time/vyk_date_time.h"
#include "testing/storegen/store_writer.h"
#include "testing/temp_registry.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

using namespace store_fixture;
using bench::Clock;
using bench::msSince;
using bench::registerLibrary;

namespace {

const QString kLocation = QStringLiteral("Bench");
constexpr int kFilesPerCodec = 4;
constexpr DWORD kFileMs = 15000;
constexpr int kCalls = 50;
constexpr auto kStartSpan = std::chrono::seconds(1);
constexpr double kPlayTarget = 0.002; // the whole play's cpu, and its cpu above its floor: shares of one core

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The bare waker: started, it says so on stdout and waits for a byte on stdin; then `count` wakes `periodMs`
// apart, nothing done between them; prints its CPU milliseconds over them (its start left out).
int bareWakes(int count, int periodMs)
{
    std::printf("ready\n");
    std::fflush(stdout);
    char go = 0;
    if (read(STDIN_FILENO, &go, 1) != 1) return 1;
    auto at = std::chrono::steady_clock::now();
    const double cpu0 = cpuSeconds();
    for (int i = 0; i < count; ++i) {
        at += std::chrono::milliseconds(periodMs);
        std::this_thread::sleep_until(at);
    }
    std::printf("%.4f\n", (cpuSeconds() - cpu0) * 1000.0);
    return 0;
}

// A bare waker in a process of its own, run beside a play: made (its program loaded) before the play, so that
// its start does not share the play's cores, and begun with `go()` as the play starts; `cpuMs()` waits for
// its end.
class BareWaker {
public:
    BareWaker(const char* self, int count, int periodMs) // self: this program, run again
    {
        if (pipe(m_out) != 0 || pipe(m_in) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, m_out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, m_in[0], STDIN_FILENO);
        posix_spawn_file_actions_addclose(&actions, m_out[0]);
        posix_spawn_file_actions_addclose(&actions, m_in[1]);
        const std::string n = std::to_string(count), ms = std::to_string(periodMs);
        char* const args[] = {const_cast<char*>(self), const_cast<char*>("--bare-wakes"),
                              const_cast<char*>(n.c_str()), const_cast<char*>(ms.c_str()), nullptr};
        if (posix_spawn(&m_pid, self, &actions, nullptr, args, environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(m_out[1]);
        close(m_in[0]);
        m_out[1] = m_in[0] = -1;
        char ready[8] = {};
        if (m_pid > 0 && readLine(ready, sizeof ready) != 6) stop();
    }
    ~BareWaker()
    {
        stop();
        for (int fd : {m_out[0], m_in[1]})
            if (fd >= 0) close(fd);
    }
    BareWaker(const BareWaker&) = delete;
    BareWaker& operator=(const BareWaker&) = delete;

    void go()
    {
        if (m_pid > 0 && write(m_in[1], "g", 1) != 1) stop();
    }

    // Its CPU milliseconds over its wakes; negative when it did not run.
    double cpuMs()
    {
        if (m_pid <= 0) return -1;
        char text[64] = {};
        const ssize_t n = readLine(text, sizeof text);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
        return n > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? std::atof(text) : -1;
    }

private:
    // One line from the waker (up to `size` - 1 bytes, its newline included): its length, 0 at its end.
    ssize_t readLine(char* text, std::size_t size)
    {
        std::size_t n = 0;
        while (n + 1 < size && (n == 0 || text[n - 1] != '\n')) {
            const ssize_t r = read(m_out[0], text + n, 1);
            if (r <= 0) break;
            n += std::size_t(r);
        }
        return ssize_t(n);
    }
    void stop()
    {
        if (m_pid <= 0) return;
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

    int m_out[2] = {-1, -1};
    int m_in[2] = {-1, -1};
    pid_t m_pid = -1;
};

// Reads `count` blocks from `position` on, back to back: the thread's CPU milliseconds.
double readBlocks(IVYKProvideAudio* source, LONG position, int count)
{
    source->Seek(position);
    const double t0 = threadCpuMs();
    for (int i = 0; i < count; ++i) {
        VYKAUDIODATA block;
        WAVEFORMATEX* format = nullptr;
        LONG at = 0;
        const HRESULT hr = source->ReadAudio(&block, &format, &at);
        if (SUCCEEDED(hr)) FreeAudioData(block);
        CoTaskMemFree(format);
        if (FAILED(hr)) break;
    }
    return threadCpuMs() - t0;
}

QByteArray fixture(const char* name)
{
    QFile f(QStringLiteral(VYK_BENCH_FIXTURES "/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct Codec {
    const char* name;
    StoreFormat format;
    QByteArray stream; // the data repeated over each file; empty: the store writer's own audio
    LONG start = 0;    // position of the codec's first file
};

// Writes a store file whose data are `stream` repeated (cut to the data size of the format's duration).
bool writeFile(const QString& folder, const StoreFile& file, const QByteArray& stream)
{
    if (stream.isEmpty()) return !writeStoreFile(folder, file).isEmpty();
    QByteArray bytes = storeFileBytes(file);
    const qsizetype start = dataStartOf(file);
    const qsizetype size = audioData(file.format, file.durationMs).size();
    for (qsizetype i = 0; i < size; ++i)
        bytes[start + i] = stream[i % stream.size()];
    QFile out(folder + u'/' + storeFileName(file.location, file.start));
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
}

// The disk object's IVYKProvideAudio with the time of its reads; every other interface is the object's.
class CTimedSource : public platform::ComObject<CTimedSource, IVYKProvideAudio> {
public:
    ComPtr<IVYKProvideAudio> inner;
    std::atomic<int> reads{0};
    std::atomic<long long> firstReturnNs{-1}, secondEntryNs{-1};
    Clock::time_point origin;
    std::shared_ptr<platform::Event> read = platform::Event::create(false, false);

    void arm()
    {
        reads = 0;
        firstReturnNs = -1;
        secondEntryNs = -1;
        origin = Clock::now();
    }
    HRESULT queryExtra(REFIID riid, void** ppv) { return inner->QueryInterface(riid, ppv); }

    HRESULT ReadAudio(VYKAUDIODATA* data, WAVEFORMATEX** format, LONG* position) override
    {
        if (reads == 1 && secondEntryNs < 0) secondEntryNs = sinceOrigin();
        const HRESULT hr = inner->ReadAudio(data, format, position);
        if (SUCCEEDED(hr) && data->dwCount) {
            if (++reads == 1) firstReturnNs = sinceOrigin();
            read->set();
        }
        return hr;
    }
    HRESULT Seek(LONG p) override { return inner->Seek(p); }
    HRESULT CloseFile() override { return inner->CloseFile(); }
    HRESULT SetOutputFormat(const WAVEFORMATEX* f) override { return inner->SetOutputFormat(f); }
    HRESULT GetFormat(WAVEFORMATEX** f) override { return inner->GetFormat(f); }
    HRESULT get_Channels(SHORT* v) override { return inner->get_Channels(v); }
    HRESULT get_Position(LONG* v) override { return inner->get_Position(v); }
    HRESULT put_Position(LONG v) override { return inner->put_Position(v); }
    HRESULT get_BufferCount(SHORT* v) override { return inner->get_BufferCount(v); }
    HRESULT get_BlockTime(LONG* v) override { return inner->get_BlockTime(v); }
    HRESULT put_BlockTime(LONG v) override { return inner->put_BlockTime(v); }

private:
    long long sinceOrigin() const
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - origin).count();
    }
};

struct Events : IPlayerEngineEvents {
    std::atomic<int> errors{0};
    std::atomic<LONG> position{-1};
    std::shared_ptr<platform::Event> paused = platform::Event::create(false, false);
    void PlayPaused() override { paused->set(); }
    void PlayPosition(LONG p) override { position = p; }
    void PlayerError(HRESULT hr, const QString& text, const QString&, DWORD) override
    {
        ++errors;
        std::fprintf(stderr, "player error %08X %s\n", unsigned(hr), qPrintable(text));
    }
};

struct Spread {
    double median = 0, max = 0;
};
Spread spread(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? Spread{} : Spread{v[v.size() / 2], v.back()};
}

// Waits (bounded) until the source has handed out `count` more blocks.
bool waitReads(CTimedSource& source, int count)
{
    const int target = source.reads + count;
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (source.reads < target) {
        if (Clock::now() > deadline) return false;
        platform::waitForSingle(*source.read, 100);
    }
    return true;
}

// Each thread that ran: its wake-ups and CPU milliseconds (the bench's own thread included).
std::string wakeupList(const std::vector<bench::ThreadActivity>& activity)
{
    std::string list;
    char item[64];
    for (const bench::ThreadActivity& a : activity) {
        if (a.delta.wakeups == 0 && a.delta.cpuNs == 0) continue;
        std::snprintf(item, sizeof item, " %lld wake-ups %.2f ms", a.delta.wakeups,
                      double(a.delta.cpuNs) / 1e6);
        list += item;
    }
    return list;
}

// The threads that woke during a play, with the buffers done a second beside them.
void printWakeups(const std::vector<bench::ThreadActivity>& activity, double wallMs, double buffersPerSecond)
{
    double total = 0;
    std::printf("           wake-ups/s (buffers done %.1f/s):", buffersPerSecond);
    for (const bench::ThreadActivity& a : activity) {
        const double perSecond = double(a.delta.wakeups) * 1000.0 / wallMs;
        total += perSecond;
        if (a.delta.wakeups > 0)
            std::printf(" %.1f (%.3f%%)", perSecond, double(a.delta.cpuNs) / 1e4 / wallMs);
    }
    std::printf("; all threads %.1f\n", total);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--bare-wakes") == 0)
        return bareWakes(std::atoi(argv[2]), std::atoi(argv[3]));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    TempRegistry registry;
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (!registerLibrary(VYK_MONITOR_LIBRARY) || !registerLibrary(VYK_MPEG_DECODER_LIBRARY) ||
        !registerLibrary(VYK_OPEN_FROM_DISK_LIBRARY))
        return 2;
    platform::setWaveOutDeviceName("null");

    std::vector<Codec> codecs = {
        {"PCM", StoreFormat::pcm(2, 22050, 16), {}},
        {"IMA ADPCM", StoreFormat::imaAdpcm(4, 22050), {}},
        {"MP3", StoreFormat::mp3(1), fixture("sweep_48k_mono.mp3")},
        // 12 frames of 1024 samples at 22 050 Hz in 4520 bytes: 8115 bytes a second with the store's 18.
        {"AAC", StoreFormat::aac(2, 22050, 8097), fixture("sweep_22k_stereo.aac")},
    };
    QTemporaryDir store;
    FILETIME at = fileTime(2026, 12, 13, 10);
    for (const Codec& c : codecs) {
        if (c.format.codec != StoreFormat::Pcm && c.format.codec != StoreFormat::ImaAdpcm &&
            c.stream.isEmpty()) {
            std::fprintf(stderr, "missing fixture for %s\n", c.name);
            return 2;
        }
        for (int i = 0; i < kFilesPerCodec; ++i) {
            if (!writeFile(store.path(), {kLocation, at, c.format, kFileMs}, c.stream)) return 2;
            at = addMilliseconds(at, kFileMs);
        }
        at = addMilliseconds(at, 10000); // a gap before the next codec
    }

    ComPtr<IVYKAudioInfo> audio;
    if (platform::createInstance(QStringLiteral("VYK.OpenFromDisk"), audio) != S_OK) return 2;
    audio->put_Path(QStringLiteral("file://") + store.path());
    audio->put_Location(kLocation);
    audio->put_Date(CVykDateTime(fileTime(2026, 12, 13, 10)).GetDate());
    if (audio->OpenAudio() != S_OK) {
        std::fprintf(stderr, "the day does not open\n");
        return 2;
    }
    LONG length = 0;
    audio->get_AudioLength(&length);
    at = fileTime(2026, 12, 13, 10);
    for (Codec& c : codecs) {
        audio->TimeToPosition(CVykDateTime(at).GetDate(), &c.start);
        at = addMilliseconds(at, LONGLONG(kFilesPerCodec) * kFileMs + 10000);
    }

    ComPtr<CTimedSource> source;
    CTimedSource::create(source);
    audio->QueryInterface(IID_IVYKProvideAudio, source->inner.putVoid());
    auto events = std::make_shared<Events>();
    auto engine = CPlayerEngine::create(events);
    engine->SetSource(source.get());
    const double loopDelay = engine->GetPlayLoopDelay();
    LONG blockMs = 0;
    if (FAILED(source->get_BlockTime(&blockMs)) || blockMs <= 0) return 2;

    double load[3] = {};
    getloadavg(load, 3);
    std::printf("Day of %.1f s; %d s played per codec at 1x on the paced null device (buffer count %d, "
                "play loop delay %.0f ms), load %.1f %.1f %.1f\n"
                "cpu: the whole play's share of a core; player: its share above the floor; both judged "
                "(target %.1f%% each)\n\n",
                length / 1000.0, seconds, engine->GetBufferCount(), loopDelay, load[0], load[1], load[2],
                kPlayTarget * 100);
    std::printf("%-10s %8s %8s %8s %8s %6s | %8s %8s %6s | %8s %8s %6s | %8s %8s %6s\n", "codec", "played s",
                "cpu", "floor", "player", "target", "start ms", "(latest)", "mark", "pause md", "max", "mark",
                "seek md", "max", "mark");
    bool met = true;
    for (const Codec& c : codecs) {
        // CPU over a play of `seconds`, from the codec's first file.
        BareWaker waker("/proc/self/exe", seconds * 1000 / blockMs, blockMs);
        engine->Seek(c.start);
        source->arm();
        const auto threads0 = bench::threadCounts();
        const double cpu0 = cpuSeconds();
        const auto t0 = Clock::now();
        waker.go();
        engine->Play();
        std::this_thread::sleep_for(kStartSpan);
        const double cpuStarted = cpuSeconds();
        const double startedMs = msSince(t0);
        const auto startActivity = bench::threadActivity(threads0, bench::threadCounts());
        const double lookMs = (cpuSeconds() - cpuStarted) * 1000.0; // the bench's own, left out
        std::this_thread::sleep_for(std::chrono::seconds(seconds) - kStartSpan);
        const double cpuPlayed = cpuSeconds() - lookMs / 1000.0;
        const double playedMs = msSince(t0);
        const double played = (events->position - c.start) / 1000.0;
        // Before the pause, which ends the device's thread; its own cost is left out of the figures.
        const auto activity = bench::threadActivity(threads0, bench::threadCounts());
        const double activityMs = msSince(t0);
        const double cpuPausing = cpuSeconds();
        engine->Pause();
        const double wallMs = msSince(t0);
        const double pauseCpuMs = (cpuSeconds() - cpuPausing) * 1000.0;
        const double cpu = ((cpuPlayed - cpu0) * 1000.0 + pauseCpuMs) / wallMs;
        const int blocksRead = source->reads;
        const double wakesMs = waker.cpuMs();
        const double readsMs = readBlocks(source->inner.get(), c.start, blocksRead);
        const double firstRead = double(source->firstReturnNs) / 1e6;
        const double latest = double(source->secondEntryNs) / 1e6 - loopDelay;

        // Pause while playing: Play, wait until two blocks were read (one is queued), Pause.
        std::vector<double> pauses, seeks;
        engine->Seek(c.start);
        for (int i = 0; i < kCalls; ++i) {
            engine->Play();
            if (!waitReads(*source, 2)) break;
            const auto t = Clock::now();
            engine->Pause();
            pauses.push_back(msSince(t));
        }
        // Seek while playing, back and forth inside the codec's first file.
        engine->Seek(c.start);
        engine->Play();
        for (int i = 0; i < kCalls; ++i) {
            if (!waitReads(*source, 2)) break;
            const auto t = Clock::now();
            engine->Seek(c.start + (i % 2 ? 1000 : 7000));
            seeks.push_back(msSince(t));
        }
        engine->Pause();

        // The floor: the same blocks read back to back, and a bare process woken per block beside the play
        // (left out when it did not run, which only raises the player's figure).
        const double floor = (readsMs + std::max(0.0, wakesMs)) / wallMs;
        const double player = cpu - floor;
        const Spread p = spread(pauses), s = spread(seeks);
        const bool ok = cpu <= kPlayTarget && player <= kPlayTarget && latest <= 50.0 && p.max <= 20.0 &&
                        s.max <= 20.0 && pauses.size() == kCalls && seeks.size() == kCalls;
        met = met && ok;
        std::printf(
            "%-10s %8.2f %7.3f%% %7.3f%% %7.3f%% %5.2f%% | %8.1f %8.1f %6s | %8.2f %8.2f %6s | %8.2f %8.2f "
            "%6s %s\n",
            c.name, played, cpu * 100, floor * 100, player * 100, kPlayTarget * 100, firstRead, latest, "50",
            p.median, p.max, "20", s.median, s.max, "20", ok ? "" : "MISSED");
        std::printf("           first second %.2f ms cpu (threads:%s), steady %.3f%%, pause %.2f ms cpu\n",
                    (cpuStarted - cpu0) * 1000.0, wakeupList(startActivity).c_str(),
                    (cpuPlayed - cpuStarted) * 1e5 / (playedMs - startedMs), pauseCpuMs);
        printWakeups(activity, activityMs, played * 1000.0 / blockMs * 1000.0 / activityMs);
        char wakes[32] = "did not run";
        if (wakesMs >= 0) std::snprintf(wakes, sizeof wakes, "%.3f%%", wakesMs * 100 / wallMs);
        std::printf(
            "           floor %.3f%%: %d blocks read back to back %.3f%%, a bare process woken per block "
            "%s\n",
            floor * 100, blocksRead, readsMs * 100 / wallMs, wakes);
        std::fflush(stdout);
    }
    engine->Shutdown();
    if (events->errors) std::printf("\n%d player errors\n", events->errors.load());
    source.reset();
    audio->CloseAudio();
    audio.reset();
    CoUninitialize();
    return met && !events->errors ? 0 : 1;
}
