/*
 * The files overload gathers the file's name, its start position from GetFilePositions and the
 * format's rates into a BlockPlacement. The placement overload then searches aligned byte offsets
 * for the one that matches the reported end.
 */
#include "savers/disk/writer/save_block_time.h"

#include "shared/convert/mul_div.h"
#include "shared/convert/wave_format_tags.h"
#include "shared/store/velm_file.h"

#include <algorithm>

namespace {

constexpr std::uint64_t kTicksPerSecond = 10000000; // FILETIME units
constexpr LONGLONG kTicksPerMs = 10000;

std::uint64_t alignDown(std::uint64_t bytes, DWORD align)
{
    // The largest multiple of align at or below bytes; callers pass an align of at least 1.
    return bytes - bytes % align;
}

} // namespace

ULONGLONG BlockStartTime(const BlockPlacement& p)
{
    const LONGLONG since = LONGLONG(p.position) - p.fileStartPosition;
    // A zero rate, a zero file start, or a seek before the file began places nothing.
    if (p.bytesPerSecond == 0 || p.fileStart == 0 || since < 0) return 0;
    // An nBlockAlign of 0 is taken as 1.
    const DWORD align = std::max<DWORD>(p.seekAlign, 1);
    const std::uint64_t ticks = std::uint64_t(since * kTicksPerMs);
    // The file begins at fileStartPosition or up to just under a millisecond after it.
    const std::uint64_t latest = alignDown(MulDiv64(p.bytesPerSecond, ticks, kTicksPerSecond), align);
    const std::uint64_t earliest = alignDown(
        MulDiv64(p.bytesPerSecond, ticks >= kTicksPerMs - 1 ? ticks - (kTicksPerMs - 1) : 0, kTicksPerSecond),
        align);
    // The source reports the block's end as the whole milliseconds from the file's start position.
    const std::uint64_t reported =
        std::uint64_t(std::max<LONGLONG>(0, LONGLONG(p.reportedPosition) - p.fileStartPosition));
    // With no match the earliest byte stays, so the file never begins late.
    std::uint64_t byte = earliest;
    for (std::uint64_t candidate = earliest; candidate <= latest; candidate += align) {
        // For example, at 16000 bytes/s with a 160000-byte block, candidate 15984 ends at 10999 ms
        // and candidate 16000 ends at 11000 ms.
        if ((candidate + p.blockBytes) * 1000 / p.bytesPerSecond == reported) {
            byte = candidate;
            break;
        }
    }
    // The chosen byte is turned back into 100-ns ticks past the file's start.
    return p.fileStart + MulDiv64(byte, kTicksPerSecond, p.bytesPerSecond);
}

ULONGLONG BlockStartTime(IVYKAudioFiles* files, const WAVEFORMATEX* format, LONG position, DWORD blockBytes,
                         LONG reportedPosition)
{
    if (!files || !format) return 0;
    QString file;
    Variant starts;
    if (FAILED(files->get_File(Variant(std::int32_t(position)), &file)) ||
        FAILED(files->GetFilePositions(Variant(std::uint32_t(position)), Variant(std::uint32_t(position)),
                                       &starts)))
        return 0;
    const platform::SafeArray* array = starts.isArray() ? starts.parray() : nullptr;
    if (!array || array->elementType() != VT_I4 || array->upperBound() < array->lowerBound()) return 0;
    Variant fileStartPosition;
    // The last element of the positions for [position, position] is taken as the start of the file
    // that holds position.
    if (FAILED(array->getElement(array->upperBound(), &fileStartPosition))) return 0;
    BlockPlacement placement;
    placement.position = position;
    placement.fileStartPosition = fileStartPosition.lVal();
    placement.fileStart = StartTimeFromName(file);
    placement.bytesPerSecond = WaveBytesPerSecond(format);
    placement.seekAlign = format->nBlockAlign;
    placement.blockBytes = blockBytes;
    placement.reportedPosition = reportedPosition;
    return BlockStartTime(placement);
}
