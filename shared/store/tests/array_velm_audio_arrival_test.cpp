// A day downloaded file by file: every file listed with its size and none of its bytes, then each arriving
// whole, in every order. The overlap rules judge what the headers in so far tell, and judge again the same
// way whenever one arrives, so the timeline never rests on the order: a file whose header is in plays what it
// plays in a folder holding the same bytes, and once every header is in the timeline is the folder's.
#include "shared/store/array_velm_audio.h"
#include "testing/storegen/store_days.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <sstream>

using namespace store_fixture;

namespace {

// Bytes of a file present before it arrives: no header.
constexpr qint64 kListedBytes = 20;

struct Day {
    const char* name;
    std::vector<StoreFile> files;
};

// What the set makes of one file: its place on the timeline and the bytes it plays.
struct Placed {
    LONG start = 0, end = 0;
    DWORD plays = 0;
    bool operator==(const Placed&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Placed& p)
{
    return out << "[" << p.start << ", " << p.end << "] playing " << p.plays << " bytes";
}

Placed placed(const CVelmAudio& file)
{
    return {file.GetStartOffset(), file.GetEndOffset(), file.GetDataEnd() - file.GetDataStart()};
}

class ArrivingDay : public ::testing::Test {
protected:
    // Takes the day: its files' names and bytes.
    void setDay(const Day& day)
    {
        m_paths.clear();
        m_bytes.clear();
        for (const StoreFile& file : day.files) {
            m_paths.push_back(dir.filePath(storeFileName(file.location, file.start)));
            m_bytes.push_back(storeFileBytes(file));
        }
    }
    // Writes the file whole, or only its first bytes.
    void write(size_t i, bool arrived)
    {
        QFile file(m_paths[i]);
        const QByteArray bytes = arrived ? m_bytes[i] : m_bytes[i].left(kListedBytes);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                    file.write(bytes) == bytes.size());
    }
    // The day as a folder holding the files on disk now gives it: each file added with its whole size, then
    // chained.
    std::vector<Placed> fromFolder() const
    {
        CArrayVelmAudio folder;
        for (size_t i = 0; i < m_paths.size(); ++i) {
            EXPECT_EQ(folder.AddFile(m_paths[i], size(i)), 0);
        }
        folder.RechainFrom(0);
        std::vector<Placed> result;
        for (int i = 0; i < folder.GetCount(); ++i)
            result.push_back(placed(*folder.GetAt(i)));
        return result;
    }
    DWORD size(size_t i) const { return DWORD(m_bytes[i].size()); }

    QTemporaryDir dir;
    std::vector<QString> m_paths;
    std::vector<QByteArray> m_bytes;
};

} // namespace

TEST_F(ArrivingDay, HeadersInAnyOrderGiveTheFoldersTimeline)
{
    const FILETIME ten = fileTime(2026, 12, 13, 10);
    const StoreFormat pcm = StoreFormat::pcm(1, 8000, 16);
    const Day days[] = {
        {"a file inside the one that overlaps the first, PCM", nestedOverlapDay("Gate", ten, pcm, pcm, pcm)},
        {"the same in IMA ADPCM, the last file mono",
         nestedOverlapDay("Gate", ten, StoreFormat::imaAdpcm(2, 8000), StoreFormat::imaAdpcm(2, 8000),
                          StoreFormat::imaAdpcm(1, 8000))},
        {"the same in three formats",
         nestedOverlapDay("Gate", ten, StoreFormat::imaAdpcm(1, 8000), StoreFormat::imaAdpcm(2, 8000), pcm)},
        {"headers of 46, 44, 62, 46 and 46 bytes", headerSizesDay("Gate", ten)},
    };
    for (const Day& day : days) {
        SCOPED_TRACE(day.name);
        const size_t count = day.files.size();
        // The folder's day for each set of files arrived (bit i: file i), worked out once.
        std::map<unsigned, std::vector<Placed>> folders;
        setDay(day);
        for (size_t i = 0; i < count; ++i)
            write(i, true);
        const std::vector<Placed> whole = fromFolder();
        std::vector<size_t> order(count);
        std::iota(order.begin(), order.end(), 0);
        int orders = 0, failed = 0;
        do {
            // Where this order first parts from the folder's day; empty when it never does.
            std::ostringstream parted;
            for (size_t i = 0; i < count; ++i)
                write(i, false);
            CArrayVelmAudio set;
            for (size_t i = 0; i < count; ++i) {
                ASSERT_EQ(set.AddFile(m_paths[i], size(i)), 0);
            }
            unsigned arrived = 0;
            for (size_t next : order) {
                write(next, true);
                arrived |= 1u << next;
                ASSERT_TRUE(
                    set.DataArrived(m_paths[next], DWORD(kListedBytes), size(next), nullptr, nullptr));
                if (!folders.contains(arrived)) folders[arrived] = fromFolder();
                const std::vector<Placed>& folder = folders[arrived];
                for (size_t i = 0; i < count && parted.tellp() == 0; ++i)
                    if ((arrived >> i & 1) && placed(*set.GetAt(int(i))).plays != folder[i].plays)
                        parted << "file " << i << " after the header of file " << next << ": "
                               << placed(*set.GetAt(int(i))) << ", in a folder " << folder[i];
            }
            for (size_t i = 0; i < count && parted.tellp() == 0; ++i)
                if (!(placed(*set.GetAt(int(i))) == whole[i]))
                    parted << "file " << i << " with every header in: " << placed(*set.GetAt(int(i)))
                           << ", in a folder " << whole[i];
            ++orders;
            if (parted.tellp() == 0) continue;
            if (failed++ == 0) {
                std::string text;
                for (size_t i : order)
                    text += std::to_string(i);
                ADD_FAILURE() << "headers in the order " << text << ": " << parted.str();
            }
        } while (std::next_permutation(order.begin(), order.end()));
        EXPECT_EQ(failed, 0) << "orders that part from the folder's day, of " << orders;
    }
}
