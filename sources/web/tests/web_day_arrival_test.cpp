// A day read from an FTP server gives the disk source's samples whatever order its files' headers come in and
// wherever the read is when one comes: the server holds each file after its first bytes, and the test lets
// the headers in one by one (the read position steers the download to the next file) or holds one back
// until the read has reached it.
#include "sources/web/tests/web_day_server_fixture.h"
#include "testing/storegen/store_days.h"

#include <algorithm>
#include <numeric>

using namespace store_fixture;
using namespace web_day;

namespace {

// Bytes a held file sends before its hold: its whole header, and no more than a small file's audio.
constexpr qint64 kHeldAfter = 1024;

FILETIME dayStart()
{
    return fileTime(2026, 12, 13, 10);
}

// The DATE of a file's start (whole seconds).
DATE startDate(const StoreFile& file)
{
    return kDay + double((file.start.value() - fileTime(2026, 12, 13).value()) / 10'000'000) / 86400.0;
}

class WebDayArrivals : public WebDayTest {
protected:
    // Writes the day into the server's folder and reads it from there through the disk source.
    void putDay(const std::vector<StoreFile>& files)
    {
        clearStore();
        m_names.clear();
        for (const StoreFile& file : files)
            m_names
                << QFileInfo(put(storeFileName(file.location, file.start), dayFileBytes(file))).fileName();
        m_disk = readDiskDay();
        ComPtr<IVYKAudioInfo> disk = save_testing::openDay(storeFolder(), kLocation, kDay);
        ASSERT_TRUE(disk);
        m_diskTimeline = timeline(disk.get());
    }
    // Which files of the web source's set have their own header.
    static std::vector<bool> headers(COpenFromWeb* web)
    {
        CArrayVelmAudio& files = web->Core().DownloadFiles();
        std::lock_guard lock(files.GetMutex());
        std::vector<bool> known;
        for (int i = 0; i < files.GetCount(); ++i)
            known.push_back(files.GetAt(i)->HasOwnFormat());
        return known;
    }
    static LONG startOffset(COpenFromWeb* web, int index)
    {
        CArrayVelmAudio& files = web->Core().DownloadFiles();
        std::lock_guard lock(files.GetMutex());
        return files.GetAt(index)->GetStartOffset();
    }
    // Waits until the file's header is in; the headers in then.
    static std::vector<bool> awaitHeader(COpenFromWeb* web, size_t index)
    {
        const QDeadlineTimer bound(kReadBoundMs);
        for (;;) {
            const std::vector<bool> known = headers(web);
            if ((index < known.size() && known[index]) || bound.hasExpired()) return known;
            QThread::msleep(5);
        }
    }
    // The web source's read, while it downloads and once it has every byte, is the disk source's day, and so
    // is its timeline.
    void expectTheDisksDay(COpenFromWeb* web, const DayRead& readWhileDownloading)
    {
        EXPECT_TRUE(sameSamples(readWhileDownloading, m_disk)) << "read while downloading";
        ASSERT_TRUE(rangeArrives(web));
        EXPECT_TRUE(sameSamples(readDay(static_cast<IVYKAudioInfo*>(web)), m_disk)) << "read once downloaded";
        EXPECT_EQ(timeline(web).toStdString(), m_diskTimeline.toStdString());
    }

    QStringList m_names;
    DayRead m_disk;
    QString m_diskTimeline;
};

// A file starting inside the first and a third file lying wholly inside the second: read from the folder,
// the first is cut where the second starts and the third is empty. The headers come in each of the six
// orders (and in the order of the files from a server that sends 24 000 B/s): the first through the range
// start asked for before the audio opens (its file is fetched first), each next one by moving the read
// position to where that file starts; the server holds every file after its header until all three are in.
TEST_F(WebDayArrivals, AFileInsideAnOverlappingFileGivesTheDisksDayWhateverOrderItsHeadersComeIn)
{
    VYK_REQUIRE_PYFTPD();
    const StoreFormat pcm = StoreFormat::pcm(1, 8000, 16);
    const StoreFormat ima = StoreFormat::imaAdpcm(2, 8000);
    struct Run {
        const char* name;
        std::vector<StoreFile> files;
        int throttle;
        bool everyOrder; // else the files' own order only
    };
    const Run runs[] = {
        {"PCM", nestedOverlapDay(kLocation, dayStart(), pcm, pcm, pcm), 0, true},
        {"stereo, stereo and mono IMA ADPCM",
         nestedOverlapDay(kLocation, dayStart(), ima, ima, StoreFormat::imaAdpcm(1, 8000)), 0, true},
        {"the same at 24000 B/s",
         nestedOverlapDay(kLocation, dayStart(), ima, ima, StoreFormat::imaAdpcm(1, 8000)), 24000, false},
    };
    for (const Run& run : runs) {
        ASSERT_NO_FATAL_FAILURE(putDay(run.files));
        ServerSetup setup;
        setup.throttle = run.throttle;
        for (const QString& name : m_names)
            setup.held.append({name, kHeldAfter});
        ASSERT_TRUE(startServer(setup));
        std::vector<size_t> order{0, 1, 2};
        do {
            SCOPED_TRACE(std::string(run.name) + ", headers in the order " + std::to_string(order[0]) +
                         std::to_string(order[1]) + std::to_string(order[2]));
            ASSERT_TRUE(pyftpd()->hold());
            ComPtr<COpenFromWeb> web = makeWeb();
            ASSERT_TRUE(web);
            auto* info = static_cast<IVYKAudioInfo*>(web.get());
            if (order[0] == 0) {
                ASSERT_EQ(web->OpenAudio(), S_OK);
            } else {
                // The read position lies inside that file once its header is in (the files before it are
                // cut where the next starts, so it starts by its time of day), and the first look at its
                // transfer, which may come before the range start is placed, lets it go on.
                const LONG dayMs = LONG((run.files[order[0]].start.value() - dayStart().value()) / 10000);
                web->Core().Reader().SetPosition(dayMs + 500);
                ASSERT_EQ(info->put_RangeStart(startDate(run.files[order[0]])), S_OK);
            }
            for (size_t step = 0; step < order.size(); ++step) {
                const size_t next = order[step];
                if (step > 0) {
                    // The download follows the read position to the file that starts there.
                    const LONG at = startOffset(web.get(), int(next));
                    web->Core().Reader().SetPosition(at);
                    ASSERT_EQ(info->put_RangeStartPosition(0), S_OK);
                    ASSERT_EQ(web->Core().Seek(at), 0);
                }
                const std::vector<bool> known = awaitHeader(web.get(), next);
                std::vector<bool> expected(run.files.size(), false);
                for (size_t i = 0; i <= step; ++i)
                    expected[order[i]] = true;
                ASSERT_EQ(known, expected) << "the headers in after the one of file " << next;
            }
            ASSERT_TRUE(pyftpd()->release());
            const DayRead read = readDay(info);
            expectTheDisksDay(web.get(), read);
        } while (run.everyOrder && std::next_permutation(order.begin(), order.end()));
    }
}

// A file's header comes after the read has reached the file (the server holds it from its first byte until
// the read waits there) or before (held after its header until that is in). Five files back to back whose
// headers are 46, 44, 62, 46 and 46 bytes long: until a file's header is in, its data start is borrowed from
// the file before it, and the fourth file, cut against the fifth while it borrowed the 44 bytes of the
// second, plays whole once its own header is in. A file inside the one before it (which overlaps the first):
// until its header is in, the one before is cut where it starts, and plays on once it is in.
TEST_F(WebDayArrivals, AHeaderComingBeforeOrAfterTheReadReachesItsFileGivesTheDisksDay)
{
    VYK_REQUIRE_PYFTPD();
    const StoreFormat ima = StoreFormat::imaAdpcm(2, 8000);
    struct Run {
        const char* name;
        std::vector<StoreFile> files;
        int held; // the file whose header comes before or after the read
        int throttle;
    };
    const Run runs[] = {
        {"headers of 46, 44, 62, 46 and 46 bytes", headerSizesDay(kLocation, dayStart()), 4, 0},
        {"headers of 46, 44, 62, 46 and 46 bytes at 24000 B/s", headerSizesDay(kLocation, dayStart()), 4,
         24000},
        {"a file inside the one before",
         nestedOverlapDay(kLocation, dayStart(), ima, ima, StoreFormat::imaAdpcm(1, 8000)), 2, 0},
    };
    struct Order {
        const char* name;
        qint64 heldAfter; // bytes of the held file sent before its hold
    };
    for (const Run& run : runs) {
        ASSERT_NO_FATAL_FAILURE(putDay(run.files));
        for (const Order order : {Order{"the read first", 0}, Order{"the header first", kHeldAfter}}) {
            SCOPED_TRACE(std::string(run.name) + ", " + order.name);
            ServerSetup setup;
            setup.throttle = run.throttle;
            setup.held.append({m_names[run.held], order.heldAfter});
            ASSERT_TRUE(startServer(setup));
            ComPtr<COpenFromWeb> web = makeWeb();
            ASSERT_TRUE(web);
            ASSERT_EQ(web->OpenAudio(), S_OK);
            bool released = false;
            if (order.heldAfter > 0) {
                ASSERT_TRUE(awaitHeader(web.get(), size_t(run.held))[size_t(run.held)]);
                ASSERT_TRUE(pyftpd()->release());
                released = true;
            }
            // Let go once the read waits where the held file starts, its header not in.
            const DayRead read =
                readDay(static_cast<IVYKAudioInfo*>(web.get()), kReadBoundMs, -1, [&](LONG position) {
                    if (released || position < startOffset(web.get(), run.held) - LONG(kMinimumBlockTime))
                        return;
                    EXPECT_FALSE(headers(web.get())[size_t(run.held)]);
                    released = pyftpd()->release();
                });
            EXPECT_TRUE(released);
            expectTheDisksDay(web.get(), read);
        }
    }
}

} // namespace
