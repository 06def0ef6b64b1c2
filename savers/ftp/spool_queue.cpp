/*
 * Hands spool files from the spool thread to the upload thread under one mutex: each give or
 * listing calls judgeLocked to append verdicts in file order, take hands out only judged files,
 * and the upload's progress points, done count and halt reach the spool side, which m_news wakes.
 */
#include "savers/ftp/spool_queue.h"

#include "platform/kernel/wait.h"

SpoolQueue::SpoolQueue()
{
    // Left unbound so bindUploadSide can bind it on the upload's thread.
    m_uploadSide.unbind();
}

void SpoolQueue::give(SpoolFile file)
{
    VYK_ASSERT_ON_THREAD(m_spoolSide);
    {
        std::lock_guard lock(m_mutex);
        m_files.push_back(std::move(file));
        judgeLocked();
    }
    m_given.set();
}

void SpoolQueue::end()
{
    VYK_ASSERT_ON_THREAD(m_spoolSide);
    {
        std::lock_guard lock(m_mutex);
        m_ended = true;
    }
    m_given.set();
}

bool SpoolQueue::halted() const
{
    std::lock_guard lock(m_mutex);
    return m_halted;
}

std::optional<std::int64_t> SpoolQueue::sendTotal() const
{
    VYK_ASSERT_ON_THREAD(m_spoolSide);
    std::lock_guard lock(m_mutex);
    // Without both the end and the listing some files may still lack verdicts, so no total is
    // known.
    if (!m_ended || !m_listed) return std::nullopt;
    std::int64_t total = 0;
    for (std::size_t i = 0; i < m_files.size(); ++i)
        if (m_verdicts[i] != RemoteVerdict::Skip) total += m_files[i].size;
    return total;
}

std::vector<SpoolQueue::Point> SpoolQueue::takePoints()
{
    VYK_ASSERT_ON_THREAD(m_spoolSide);
    std::lock_guard lock(m_mutex);
    return std::exchange(m_points, {});
}

std::size_t SpoolQueue::doneCount() const
{
    VYK_ASSERT_ON_THREAD(m_spoolSide);
    std::lock_guard lock(m_mutex);
    return m_done;
}

void SpoolQueue::setListing(std::vector<RemoteFile> listed)
{
    VYK_ASSERT_ON_THREAD(m_uploadSide);
    {
        std::lock_guard lock(m_mutex);
        m_listed = std::move(listed);
        judgeLocked();
    }
    m_news.set();
}

SpoolQueue::Take SpoolQueue::take(std::span<platform::Waitable* const> halts, SpoolFile& file,
                                  RemoteVerdict& verdict)
{
    VYK_ASSERT_ON_THREAD(m_uploadSide);
    std::vector<platform::Waitable*> objects(halts.begin(), halts.end());
    objects.push_back(&m_given);
    {
        std::lock_guard lock(m_mutex);
        m_done = m_taken; // the upload comes back once done with the file it took last
    }
    m_news.set();
    const auto ended = [&] {
        std::lock_guard lock(m_mutex);
        return m_ended && m_taken == m_files.size();
    };
    for (;;) {
        // Every file taken, the upload has ended though a stop came after the last.
        if (ended()) return Take::End;
        for (platform::Waitable* halt : halts)
            if (platform::waitForSingle(*halt, 0) == WAIT_OBJECT_0) return Take::Halted;
        {
            std::lock_guard lock(m_mutex);
            // Only judged files are handed out: before the listing is in m_verdicts is empty, so
            // take waits.
            if (m_taken < m_verdicts.size()) {
                file = m_files[m_taken];
                verdict = m_verdicts[m_taken];
                ++m_taken;
                // A skipped file needs no upload, so it counts as done at once.
                if (verdict == RemoteVerdict::Skip) m_done = m_taken;
                return Take::File;
            }
        }
        // Indices below halts.size() are the halts; a return from m_given, the last object, loops
        // back to check again.
        if (platform::waitForMultiple(objects, false, INFINITE) < WAIT_OBJECT_0 + halts.size())
            return Take::Halted;
    }
}

void SpoolQueue::reached(std::int64_t bytes, bool named)
{
    VYK_ASSERT_ON_THREAD(m_uploadSide);
    {
        std::lock_guard lock(m_mutex);
        m_points.push_back({bytes, named});
    }
    m_news.set();
}

void SpoolQueue::halt()
{
    VYK_ASSERT_ON_THREAD(m_uploadSide);
    {
        std::lock_guard lock(m_mutex);
        m_halted = true;
    }
    m_news.set();
}

void SpoolQueue::judgeLocked()
{
    VYK_ASSERT_HELD(m_mutex);
    if (!m_listed) return;
    // Only files given since the last judging are compared; with 3 verdicts and 5 files, files 3
    // and 4 are judged.
    const std::vector<SpoolFile> unjudged(m_files.begin() + qsizetype(m_verdicts.size()), m_files.end());
    for (const RemoteVerdict verdict : CompareRemoteFiles(unjudged, *m_listed))
        m_verdicts.push_back(verdict);
}
