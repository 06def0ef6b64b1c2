/*
 * Measures a store-tree leaf for the information line. MeasureLeafAudio first opens the last file
 * for its end time, then tries EstimateLeafDuration. That groups consecutive pairs of files by
 * size and start gap in BestCluster, and scales every file's size by the winning cluster's rate.
 * Only when no estimate comes out are the files opened one by one and their durations summed. The
 * estimate reads sizes, which SizeLeafFiles fills in for listed files not yet sized. LeafInfoText
 * turns the range and total into text rounded up to whole minutes.
 */
#include "browser/page/leaf_measure.h"

#include "browser/page/audio_page_strings.h"
#include "shared/time/date_time_format.h"

#include <QFile>

#include <cstdlib>
#include <sys/stat.h>

namespace {

// FILETIME values count 100 ns ticks, so a millisecond is 10000 ticks.
constexpr ULONGLONG kTicksPerMs = 10000;
// Span given to a leaf's range end when no estimate exists: a last file starting at 09:00:00 ends
// the range at 09:02:30.
constexpr ULONGLONG kNoEstimateSpanMs = 150000;
// Two samples share a cluster only when both their byte sizes and their millisecond gaps differ by
// less than this.
constexpr LONGLONG kClusterTolerance = 1000;
// A cluster needs at least this many joined pairs before its rate is used for the estimate.
constexpr int kLeastAgreeingPairs = 3;
constexpr ULONGLONG kMsPerHour = 3600000;
constexpr ULONGLONG kMsPerMinute = 60000;

// One rate seen across consecutive files: the running gap (ms), the earlier files' size (bytes)
// and how many pairs joined it.
struct Cluster {
    ULONGLONG ms;
    ULONGLONG bytes;
    int count;
};

// The absolute difference of the low 32 bits.
LONGLONG LowDifference(ULONGLONG a, ULONGLONG b)
{
    // Compares only the low 32 bits of each value, made signed before subtracting so the
    // difference cannot wrap: 10400 and 10000 give 400.
    return std::llabs(LONGLONG(DWORD(a)) - LONGLONG(DWORD(b)));
}

// Each consecutive pair gives a sample: the earlier file's size and the gap to the next start. A
// sample joins the first cluster within tolerance on both, else it opens a new one. Returns the
// cluster with the most pairs (the earliest on a tie), or null when no pair gave a gap. The
// pointer points into clusters, so the caller keeps that vector alive and unchanged.
const Cluster* BestCluster(const CEnumFiles& leaf, std::vector<Cluster>& clusters)
{
    for (int i = 1; i < leaf.GetCount(); ++i) {
        const CVelmFile* previous = leaf.GetItem(i - 1);
        const ULONGLONG from = previous->GetStartFileTime().value();
        const ULONGLONG to = leaf.GetItem(i)->GetStartFileTime().value();
        // A start not after the previous one gives no gap and is skipped rather than joining any
        // cluster.
        if (to <= from) continue;
        const ULONGLONG bytes = previous->GetSize();
        const ULONGLONG ms = DWORD((to - from) / kTicksPerMs);
        auto joined = std::find_if(clusters.begin(), clusters.end(), [&](const Cluster& c) {
            return LowDifference(c.bytes, bytes) < kClusterTolerance &&
                   LowDifference(c.ms, ms) < kClusterTolerance;
        });
        if (joined == clusters.end()) {
            clusters.push_back({ms, bytes, 1});
            continue;
        }
        // Each join moves halfway toward the new sample rather than keeping a true mean: gaps
        // 10000, 10400, then 10600 give 10200, then 10400.
        joined->ms = (joined->ms + ms) / 2;
        joined->bytes = (joined->bytes + bytes) / 2;
        ++joined->count;
    }
    const Cluster* best = nullptr;
    for (const Cluster& c : clusters)
        if (!best || c.count > best->count) best = &c;
    return best;
}

FILETIME Later(const FILETIME& start, ULONGLONG ms)
{
    return FILETIME::fromValue(start.value() + ms * kTicksPerMs);
}

// Zero when the end is not after the start, so such a file adds nothing to the total.
ULONGLONG FileDurationMs(const CVelmAudio& audio)
{
    const ULONGLONG start = audio.GetStartTime().value();
    const ULONGLONG end = audio.GetEndTime().value();
    return end > start ? (end - start) / kTicksPerMs : 0;
}

} // namespace

std::unique_ptr<CVelmAudio> OpenStoreFile(const CVelmFile& file)
{
    long code = 0;
    // The reader's error code is not passed on; callers see only whether a reader came back.
    return std::unique_ptr<CVelmAudio>(CVelmAudio::CreateVelmAudio(file.GetPath(), file.GetSize(), &code));
}

void SizeLeafFiles(const CEnumFiles& leaf)
{
    for (int i = 0; i < leaf.GetCount(); ++i) {
        auto* listed = dynamic_cast<CListedFile*>(leaf.GetItem(i));
        // Only CListedFile items are sized, and only while not yet sized; other kinds keep the
        // size they carry.
        if (!listed || listed->IsSized()) continue;
        struct stat info {};
        const bool read = ::stat(QFile::encodeName(listed->GetPath()).constData(), &info) == 0;
        // A failed stat records a size of 0; a readable size keeps only its low 32 bits.
        listed->SetSize(read ? DWORD(info.st_size) : 0);
    }
}

ULONGLONG EstimateLeafDuration(const CEnumFiles& leaf, FILETIME& rangeEnd)
{
    if (leaf.GetCount() == 0) return 0;
    const CVelmFile* last = leaf.GetItem(leaf.GetCount() - 1);
    std::vector<Cluster> clusters;
    const Cluster* best = BestCluster(leaf, clusters);
    // Empty segments (a recorder that stopped mid-file) agree on no byte rate.
    if (!best || best->count < kLeastAgreeingPairs || best->bytes == 0) {
        // Only an unset range end is filled, so an end already read from the last file stands.
        if (rangeEnd.value() == 0) rangeEnd = Later(last->GetStartFileTime(), kNoEstimateSpanMs);
        return 0;
    }
    ULONGLONG total = 0;
    ULONGLONG lastDuration = 0;
    for (int i = 0; i < leaf.GetCount(); ++i) {
        // Each file's duration is its size at the cluster's rate: with 10000 ms per 500000 bytes,
        // a 250000-byte file gives 5000 ms. The loop leaves the last file's value for the range
        // end.
        lastDuration = ULONGLONG(leaf.GetItem(i)->GetSize()) * best->ms / best->bytes;
        total += lastDuration;
    }
    if (rangeEnd.value() == 0) rangeEnd = Later(last->GetStartFileTime(), lastDuration);
    return total;
}

ULONGLONG MeasureLeafAudio(const CEnumFiles& leaf, FILETIME& rangeEnd, const OpenLeafFile& open)
{
    // Cleared first, so a zero end tells the estimate that the last file gave no end of its own.
    rangeEnd = {};
    if (leaf.GetCount() == 0) return 0;
    // The last file is opened up front so that, when it has its own format, its end becomes the
    // range end even if the estimate then gives the total.
    if (auto last = open(*leaf.GetItem(leaf.GetCount() - 1)); last && last->HasOwnFormat())
        rangeEnd = last->GetEndTime();
    // A nonzero estimate ends the measurement without opening the other files.
    if (const ULONGLONG estimate = EstimateLeafDuration(leaf, rangeEnd)) return estimate;

    ULONGLONG total = 0;
    WaveFormatPtr format;
    DWORD dataStart = 0;
    for (int i = 0; i < leaf.GetCount(); ++i) {
        auto audio = open(*leaf.GetItem(i));
        if (!audio) continue;
        // A file with its own format becomes the template for later files without one; files
        // before any such file are skipped and add nothing.
        if (audio->HasOwnFormat()) {
            format = audio->GetFormatPtr(false);
            dataStart = audio->GetDataStart();
        } else if (format) {
            audio->SetDefaultFormat(dataStart, format);
        } else {
            continue;
        }
        total += FileDurationMs(*audio);
        // The last file's end replaces the range end only when that file was opened and had or
        // borrowed a format.
        if (i == leaf.GetCount() - 1) rangeEnd = audio->GetEndTime();
    }
    return total;
}

QString LeafInfoText(bool shortcut, const FILETIME& rangeStart, const FILETIME& rangeEnd, ULONGLONG totalMs)
{
    // A shortcut shows only its start; rangeEnd and totalMs are not used.
    if (shortcut) return AudioPageString(IDS_AUDIO_SHORTCUT).arg(FormatFileTime(rangeStart, VYK_TIME));
    QString text = AudioPageString(IDS_RANGE).arg(FormatFileTime(rangeStart, VYK_TIME),
                                                  FormatFileTime(rangeEnd, VYK_TIME));
    if (totalMs == 0) return text;
    // The total is cut to the range's own span before rounding, so the text never gives more audio
    // than the range covers.
    const ULONGLONG spanMs = (rangeEnd.value() - rangeStart.value()) / kTicksPerMs;
    // Adding a minute less one millisecond rounds up: 40000 ms gives 99999, which is 0 hours and 1
    // minute, shown as 0:01 with the minutes padded to two digits.
    const ULONGLONG rounded = std::min(totalMs, spanMs) + kMsPerMinute - 1;
    text += AudioPageString(IDS_CONTAINS_APPROX)
                .arg(rounded / kMsPerHour)
                .arg((rounded % kMsPerHour) / kMsPerMinute, 2, 10, QLatin1Char('0'));
    return text;
}
