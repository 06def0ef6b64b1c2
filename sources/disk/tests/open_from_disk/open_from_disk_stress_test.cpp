// Many threads stressAt one disk audio object for about two seconds: opening and closing, reading and
// seeking, ranges, a recording that grows on disk (appended bytes, UpdateFile, AddFile, the directory
// monitor), refreshing, monitoring switched on and off, getters, saving and cloning. A watchdog aborts the
// program (naming each thread's step) when a thread makes no progress for 30 s, so a deadlock shows as a
// crash instead of a hung test. At the end the object must agree with a fresh object over the same folder.
#include "sources/disk/open_from_disk.h"

#include "platform/com/activation.h"
#include "platform/com/task_memory.h"
#include "shared/convert/vyk_audio_data.h"
#include "shared/time/vyk_date_time.h"
#include "sources/disk/tests/open_from_disk/monitor_registered_test.h"
#include "testing/storegen/store_writer.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

using namespace store_fixture;
using Clock = std::chrono::steady_clock;

namespace {

// Each worker leaves its loop once the clock passes the end time taken from this, so the run lasts
// about two seconds plus each thread's last round.
constexpr auto kRunTime = std::chrono::seconds(2);
// The watchdog aborts when an unfinished thread's step count stays the same for longer than this.
constexpr auto kNoProgress = std::chrono::seconds(30);
// Only the grow thread is bounded by this: each round appends 100 ms, so the growing file reaches
// at most its first 1000 ms plus 40 s.
constexpr unsigned long kGrowRounds = 400; // 40 s of audio
// Every file SetUp and the grow thread write is under this location, and specify puts it, so one
// day's set holds them all.
const QString kLocation = QStringLiteral("Hall 3");

// All times fall on one day, so specify's date (noon of that day) takes in every file written
// here.
FILETIME stressAt(int h, int m, int s)
{
    return fileTime(2026, 12, 13, h, m, s);
}

// Counts the events that arrive and, as a panel does, asks the object about the change on the delivery
// thread, until it is let go.
class CEventCounter
    : public platform::ComObject<CEventCounter, platform::DispatchImpl<CEventCounter, _DVYKAudioEvents>> {
public:
    // The dispatch table routes the audio event ids to the handlers below.
    static const platform::DispatchTable& dispatchTable()
    {
        return VYKAudioEventsDispatchTable<CEventCounter>();
    }
    HRESULT Opened(const QString&, const QString&, DATE, const QString&) { return note(); }
    // Asking the length back on the delivery thread calls into the object while it is raising its
    // own event, as a panel would.
    HRESULT LengthChanged(DATE, DATE, LONG)
    {
        return note([](COpenFromDisk& audio) {
            LONG length = 0;
            audio.get_AudioLength(&length);
        });
    }
    HRESULT RangeChanged(LONG, LONG, DATE, DATE)
    {
        return note([](COpenFromDisk& audio) {
            DATE time = 0;
            audio.get_RangeEnd(&time);
        });
    }
    HRESULT BreaksChanged(const Variant&) { return note(); }
    HRESULT DataAvailable(LONG, LONG) { return note(); }
    HRESULT StatusMessage(SHORT, const QString&, const QString&, LONG) { return note(); }
    HRESULT Closed() { return note(); }

    // Taken under the same mutex as note, so attaching nullptr at the end waits for any handler
    // still asking the object; after it no handler touches the object.
    void attach(COpenFromDisk* audio)
    {
        std::lock_guard lock(m_mutex);
        m_audio = audio;
    }
    // Incremented by every event, attached or not; the end of the test expects it above zero.
    std::atomic<long> count{0};

private:
    // Counts first and outside the lock, then asks only while an object is attached; always
    // returns S_OK so delivery never sees a failure.
    HRESULT note(const std::function<void(COpenFromDisk&)>& ask = {})
    {
        ++count;
        std::lock_guard lock(m_mutex);
        if (m_audio && ask) ask(*m_audio);
        return S_OK;
    }
    std::mutex m_mutex;
    // Not owned: the test's ComPtr keeps the object alive for as long as it is attached.
    COpenFromDisk* m_audio = nullptr;
};

// A plain property bag of named values, for saving and loading.
class CMemoryBag : public platform::ComObject<CMemoryBag, IPropertyBag> {
public:
    // A name never written gives E_INVALIDARG, so Load of a property that Save left out sees a
    // failure.
    HRESULT Read(const QString& name, Variant* value, IErrorLog*) override
    {
        const auto it = m_values.find(name);
        if (it == m_values.end()) return E_INVALIDARG;
        *value = it->second;
        return S_OK;
    }
    HRESULT Write(const QString& name, Variant* value) override
    {
        m_values[name] = *value;
        return S_OK;
    }

private:
    std::map<QString, Variant> m_values;
};

// One thread's progress: a count of finished steps and the step it is in.
struct Progress {
    const char* name = "";
    std::atomic<unsigned long> steps{0};
    std::atomic<const char*> phase{"starting"};
};

class OpenFromDiskStressTest : public MonitorRegisteredTest {
protected:
    // Three closed files of 2000 ms start at 10:00:00, 10:00:04 and 10:00:08 (i = 2 gives 4 × 2 =
    // 8 s), leaving 2 s gaps, and the unclosed one at 10:00:30 is the one that grows.
    void SetUp() override
    {
        MonitorRegisteredTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(dir.isValid());
        const StoreFormat format = StoreFormat::pcm(1, 8000, 16);
        for (int i = 0; i < 3; ++i)
            ASSERT_FALSE(
                writeStoreFile(dir.path(), StoreFile{kLocation, stressAt(10, 0, 4 * i), format, 2000})
                    .isEmpty());
        // The recording still being made: its sizes are not written yet.
        StoreFile live{kLocation, stressAt(10, 0, 30), format, 1000};
        live.unclosed = true;
        growing = writeStoreFile(dir.path(), live);
        ASSERT_FALSE(growing.isEmpty());
        // One grow round appends this chunk: 100 ms in the file's own format, so the object sees
        // plain audio data after the unclosed header.
        chunk = audioData(format, 100);
    }

    // Stops at the first failing put and returns its code; used after UnloadAudio by the open and
    // close thread, and at the end on both objects.
    HRESULT specify(COpenFromDisk& audio)
    {
        HRESULT hr = audio.put_Path(QStringLiteral("file://") + dir.path());
        if (SUCCEEDED(hr)) hr = audio.put_Location(kLocation);
        if (SUCCEEDED(hr)) hr = audio.put_Date(CVykDateTime(stressAt(12, 0, 0)).GetDate());
        return hr;
    }

    QTemporaryDir dir;
    QString growing;
    QByteArray chunk;
};

TEST_F(OpenFromDiskStressTest, ManyThreadsAtOneGrowingAudio)
{
    ComPtr<COpenFromDisk> object;
    ASSERT_EQ(COpenFromDisk::create(object), S_OK);
    ASSERT_NE(object->Monitor(), nullptr) << "the directory monitor was not made";
    ASSERT_EQ(object->Monitor()->put_PollingInterval(0), S_OK); // change notification: an event per append
    ASSERT_EQ(specify(*object), S_OK);
    ASSERT_EQ(object->put_Monitoring(1), E_FAIL); // starts with the opening
    ASSERT_EQ(object->OpenAudio(), S_OK);
    ComPtr<CEventCounter> counter;
    ASSERT_EQ(CEventCounter::create(counter), S_OK);
    DWORD cookie = 0;
    // Attached before Advise so the first event delivered can already ask the object.
    counter->attach(object.get());
    ASSERT_EQ(object->m_events.Advise(static_cast<_DVYKAudioEvents*>(counter.get()), &cookie), S_OK);

    // Every lambda captures this reference: all seven threads work on the one object.
    COpenFromDisk& audio = *object;
    const Clock::time_point end = Clock::now() + kRunTime;
    using Body = std::function<void(std::mt19937&, Progress&, unsigned long)>;
    // Each call is preceded by a phase store so the watchdog's report names the call a stuck
    // thread is in.
    const auto step = [](Progress& p, const char* phase) { p.phase.store(phase); };

    const std::map<const char*, Body> bodies{
        {"open and close",
         [&](std::mt19937&, Progress& p, unsigned long i) {
             step(p, "CloseAudio");
             audio.CloseAudio();
             step(p, "OpenAudio");
             audio.OpenAudio();
             // Rounds 7, 15, 23 and so on unload the audio and put its description back, so the
             // other threads briefly meet an object with nothing open.
             if (i % 8 == 7) {
                 step(p, "UnloadAudio");
                 audio.UnloadAudio();
                 step(p, "audio description puts");
                 EXPECT_EQ(specify(audio), S_OK);
             }
             // Rounds 4, 9, 14 and so on put the location in capitals, the same location as the
             // phase name says.
             if (i % 5 == 4) {
                 step(p, "Location put (same location)");
                 audio.put_Location(kLocation.toUpper());
             }
         }},
        {"read and seek",
         [&](std::mt19937& random, Progress& p, unsigned long i) {
             LONG length = 0;
             step(p, "AudioLength");
             // A failed length counts as 0, so the seek below goes to 0; the + 1 lets the end
             // itself be chosen, e.g. length 6000 gives 0 to 6000.
             if (FAILED(audio.get_AudioLength(&length))) length = 0;
             step(p, "Seek");
             audio.Seek(LONG(random() % ULONG(length + 1)));
             WAVEFORMATEX mode{};
             // Only the format tag is set: every third round asks for stored output, the others
             // for PCM.
             mode.wFormatTag = i % 3 == 0 ? VYK_OUTPUT_STORED : VYK_OUTPUT_PCM;
             step(p, "SetOutputFormat");
             audio.SetOutputFormat(&mode);
             step(p, "BlockTime");
             audio.put_BlockTime(i % 2 ? 250 : 500);
             for (int n = 0; n < 4; ++n) {
                 VYKAUDIODATA data;
                 WAVEFORMATEX* format = nullptr;
                 LONG position = 0;
                 step(p, "ReadAudio");
                 const HRESULT hr = audio.ReadAudio(&data, &format, &position);
                 if (SUCCEEDED(hr)) FreeAudioData(data);
                 CoTaskMemFree(format);
                 // Stops at the first failure, such as the end of the range, since later reads
                 // would only repeat it.
                 if (FAILED(hr)) break;
             }
             WAVEFORMATEX* format = nullptr;
             step(p, "GetFormat");
             if (SUCCEEDED(audio.GetFormat(&format))) CoTaskMemFree(format);
             step(p, "CloseFile");
             audio.CloseFile();
         }},
        {"ranges",
         [&](std::mt19937& random, Progress& p, unsigned long i) {
             LONG length = 0;
             step(p, "AudioLength");
             // A positive length is needed because it is the modulus below.
             if (FAILED(audio.get_AudioLength(&length)) || length <= 0) return;
             // a lies in [0, length − 1] and b in [a, length]; e.g. length 100, a = 40 gives b
             // from 40 to 100.
             const LONG a = LONG(random() % ULONG(length));
             const LONG b = a + LONG(random() % ULONG(length - a + 1));
             step(p, "SetRangePositions");
             audio.SetRangePositions(a, b);
             DATE start = 0;
             DATE stop = 0;
             step(p, "PositionToTime");
             if (SUCCEEDED(audio.PositionToTime(a, &start)) && SUCCEEDED(audio.PositionToTime(b, &stop))) {
                 step(p, "SetRange");
                 audio.SetRange(start, stop);
                 LONG position = 0;
                 step(p, "TimeToPosition");
                 audio.TimeToPosition(start, &position);
                 step(p, "RangeStart put");
                 audio.put_RangeStart(start);
                 step(p, "RangeEnd put");
                 audio.put_RangeEnd(stop);
             }
             step(p, "range position puts");
             audio.put_RangeStartPosition(0);
             // Odd rounds put −1 as the range end, even rounds put b, so both forms are exercised
             // against the other threads.
             audio.put_RangeEndPosition(i % 2 ? -1 : b);
         }},
        {"grow",
         [&](std::mt19937&, Progress& p, unsigned long i) {
             // 100 ms more in each round (kGrowRounds stressAt most), and five files added later in the day.
             step(p, "append");
             // The file grows on disk and UpdateFile reports its new size directly, while the
             // monitor may also see the same change and report it.
             EXPECT_TRUE(appendToFile(growing, chunk));
             step(p, "UpdateFile");
             audio.UpdateFile(growing, LONG(QFileInfo(growing).size()));
             // Rounds 15, 31, 47, 63 and 79 give i / 16 = 0 to 4, so five files of 1000 ms start
             // at 10:05:00, 10:05:05 up to 10:05:20.
             if (i % 16 == 15 && i / 16 < 5) {
                 step(p, "write a new file");
                 const QString added =
                     writeStoreFile(dir.path(), StoreFile{kLocation, stressAt(10, 5, int(5 * (i / 16))),
                                                          StoreFormat::pcm(1, 8000, 16), 1000});
                 EXPECT_FALSE(added.isEmpty());
                 step(p, "AddFile");
                 audio.AddFile(added, LONG(QFileInfo(added).size()));
             }
         }},
        {"refresh and monitoring",
         [&](std::mt19937&, Progress& p, unsigned long i) {
             step(p, "RefreshAudio");
             audio.RefreshAudio();
             step(p, "Monitoring put");
             // Even rounds switch monitoring off, odd rounds on.
             audio.put_Monitoring(SHORT(i % 2));
             SHORT monitoring = 0;
             step(p, "Monitoring get");
             audio.get_Monitoring(&monitoring);
         }},
        {"system information and format",
         [&](std::mt19937&, Progress& p, unsigned long) {
             Variant lines;
             step(p, "SystemInfo");
             audio.get_SystemInfo(&lines);
             WAVEFORMATEX* format = nullptr;
             step(p, "GetFormat");
             if (SUCCEEDED(audio.GetFormat(&format))) CoTaskMemFree(format);
             SHORT channels = 0;
             step(p, "Channels");
             audio.get_Channels(&channels);
         }},
        {"getters, saving and cloning",
         [&](std::mt19937&, Progress& p, unsigned long i) {
             QString text;
             DATE date = 0;
             LONG value = 0;
             SHORT flag = 0;
             Variant list;
             step(p, "audio description gets");
             audio.get_Path(&text);
             audio.get_Location(&text);
             audio.get_Date(&date);
             audio.get_DisplayName(&text);
             step(p, "time gets");
             audio.get_AudioStart(&date);
             audio.get_AudioEnd(&date);
             audio.get_RangeStart(&date);
             audio.get_RangeEnd(&date);
             step(p, "position gets");
             audio.get_RangeStartPosition(&value);
             audio.get_RangeEndPosition(&value);
             audio.get_RangeLength(&value);
             audio.get_AudioBytes(&value);
             audio.get_RangeBytes(&value);
             audio.get_Position(&value);
             audio.get_Channels(&flag);
             audio.get_IsStoreAudio(&flag);
             step(p, "breaks");
             audio.get_Breaks(&list);
             audio.get_BreakCount(&value);
             audio.get_BreakPosition(Variant(LONG(1)), &value);
             step(p, "file lists");
             audio.get_Files(&list);
             audio.GetFilePositions(Variant(LONG(0)), Variant(LONG(-1)), &list);
             audio.get_File(Variant(SHORT(0)), &text);
             audio.get_FileCount(&value);
             step(p, "SystemInfo");
             audio.get_SystemInfo(&list);
             if (i % 8 == 0) {
                 ComPtr<CMemoryBag> bag;
                 CMemoryBag::create(bag);
                 step(p, "Save");
                 audio.Save(bag.get(), FALSE, TRUE);
                 step(p, "Load");
                 audio.Load(bag.get(), nullptr);
                 ComPtr<IVYKAudioFiles> clone;
                 step(p, "clone");
                 // The clone comes from the object itself; its release at the end of this block is
                 // the step the last phase names.
                 if (SUCCEEDED(audio.CreateInstance(nullptr, IID_IVYKAudioFiles, clone.putVoid()))) {
                     step(p, "clone's FileCount");
                     clone->get_FileCount(&value);
                 }
                 step(p, "clone's release");
             }
         }},
    };

    // Held by unique_ptr because Progress has atomics and cannot move, and threads keep references
    // to it while the vector grows.
    std::vector<std::unique_ptr<Progress>> progress;
    std::vector<std::thread> threads;
    unsigned seed = 1;
    for (const auto& [name, body] : bodies) {
        progress.push_back(std::make_unique<Progress>());
        Progress& p = *progress.back();
        p.name = name;
        // Each thread gets its own copy of the body, a distinct seed (1, 2, 3, …) and the shared
        // end time.
        threads.emplace_back([&p, body = body, seed = seed++, end] {
            std::mt19937 random(seed);
            // All threads but grow get ~0ul, so only the end time stops them.
            const unsigned long rounds = p.name == std::string_view("grow") ? kGrowRounds : ~0ul;
            for (unsigned long i = 0; i < rounds && Clock::now() < end; ++i) {
                body(random, p, i);
                p.phase.store("between steps");
                ++p.steps;
            }
            p.phase.store("finished");
        });
    }

    // The watchdog: a thread whose step count stays the same for 30 s is stuck.
    std::mutex doneMutex;
    std::condition_variable doneChanged;
    bool done = false;
    std::thread watchdog([&] {
        // Starting at ~0ul makes the first look count as progress, which sets the thread's since
        // time.
        std::vector<unsigned long> last(progress.size(), ~0ul);
        std::vector<Clock::time_point> since(progress.size(), Clock::now());
        std::unique_lock lock(doneMutex);
        // Wakes every 100 ms to check, or at once when done is set; wait_for releases the lock
        // while waiting.
        while (!doneChanged.wait_for(lock, std::chrono::milliseconds(100), [&] { return done; })) {
            for (std::size_t t = 0; t < progress.size(); ++t) {
                const unsigned long steps = progress[t]->steps.load();
                const bool finished = progress[t]->phase.load() == std::string_view("finished");
                // A finished thread keeps refreshing its time, so it is never taken as stuck.
                if (steps != last[t] || finished) {
                    last[t] = steps;
                    since[t] = Clock::now();
                } else if (Clock::now() - since[t] > kNoProgress) {
                    std::fprintf(stderr, "Stuck: the thread \"%s\" made no progress for 30 s.\n",
                                 progress[t]->name);
                    for (const auto& q : progress)
                        std::fprintf(stderr, "  %s: %lu steps, now in %s\n", q->name, q->steps.load(),
                                     q->phase.load());
                    std::fflush(stderr);
                    // Aborting rather than failing the test, because a deadlocked thread would
                    // otherwise keep the join below waiting forever.
                    std::abort();
                }
            }
        }
    });
    // Workers are joined before done is set, so the watchdog covers the whole run.
    for (std::thread& t : threads)
        t.join();
    {
        std::lock_guard lock(doneMutex);
        done = true;
    }
    doneChanged.notify_all();
    watchdog.join();
    for (const auto& p : progress) {
        // Each thread must have finished at least one round, or it was starved or blocked from the
        // start.
        EXPECT_GT(p->steps.load(), 0u) << p->name;
        std::printf("%s: %lu rounds\n", p->name, p->steps.load());
    }

    // The object still works, and agrees with a fresh object over the folder as it now is.
    counter->attach(nullptr);
    ASSERT_EQ(object->m_events.Unadvise(cookie), S_OK);
    EXPECT_GT(counter->count.load(), 0);
    // Puts the description back, since the last open and close round may have left it unloaded.
    ASSERT_EQ(specify(*object), S_OK);
    // With the monitor stopped no change is being handled, so the refresh is not skipped.
    object->put_Monitoring(0);
    ASSERT_EQ(object->RefreshAudio(), S_OK);
    // A new object with no history, specified over the same folder, gives the expected length and
    // file count.
    ComPtr<COpenFromDisk> fresh;
    ASSERT_EQ(COpenFromDisk::create(fresh), S_OK);
    ASSERT_EQ(specify(*fresh), S_OK);
    LONG length = 0;
    LONG expectedLength = 0;
    LONG count = 0;
    LONG expectedCount = 0;
    ASSERT_EQ(object->get_AudioLength(&length), S_OK);
    ASSERT_EQ(fresh->get_AudioLength(&expectedLength), S_OK);
    ASSERT_EQ(object->get_FileCount(&count), S_OK);
    ASSERT_EQ(fresh->get_FileCount(&expectedCount), S_OK);
    EXPECT_EQ(length, expectedLength);
    EXPECT_EQ(count, expectedCount);
    // The range thread may have left a narrow range; 0 to −1 opens the whole audio again so the
    // read at 0 below succeeds.
    ASSERT_EQ(object->SetRangePositions(0, -1), S_OK);
    EXPECT_EQ(object->Seek(0), S_OK);
    VYKAUDIODATA data;
    WAVEFORMATEX* format = nullptr;
    LONG position = -1;
    EXPECT_TRUE(SUCCEEDED(object->ReadAudio(&data, &format, &position)));
    // The read must return at least one buffer, not just succeed.
    EXPECT_GT(data.dwCount, 0u);
    FreeAudioData(data);
    CoTaskMemFree(format);
    // Unloading at the end must still succeed after all the concurrent use.
    EXPECT_EQ(object->UnloadAudio(), S_OK);
}

} // namespace
