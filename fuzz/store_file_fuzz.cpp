/*
 * Writes each input to two files of one name pattern, in a folder kept for the process, and drives
 * the store-file reader over them. One file is read alone, both before and after it is extended
 * with data marked as arrived; then both files are read together as a set. Every result is
 * discarded, so only what the calls do along the way counts.
 */
#include "fuzz/store_file_fuzz.h"

#include "platform/com/task_memory.h"
#include "shared/store/array_velm_audio.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

// The folder is static, so each input overwrites the same names; Truncate drops whatever a longer
// earlier input left behind.
QString writeInput(const QString& name, const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir folder;
    const QString path = folder.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return {};
    file.write(reinterpret_cast<const char*>(data), qint64(size));
    return path;
}

void exercise(CVelmAudio& file)
{
    const LONG start = file.GetStartOffset();
    const LONG end = file.GetEndOffset();
    // Probes each end of the file, one step inside and one step outside each end, and the middle.
    for (LONG ms : {start, start + 1, (start + end) / 2, end - 1, end, end + 1}) {
        const DWORD byte = file.ByteAtOffset(ms, true);
        file.ByteAtOffset(ms, false);
        file.OffsetAtByte(byte);
        DATE date = 0;
        file.TimeAtOffset(ms, &date);
        file.IsRangePresent(start, ms);
        DWORD from = 0;
        DWORD to = 0;
        file.FindMissingAfter(ms, &from, &to);
    }
    LONG from = 0;
    LONG to = 0;
    file.GetPresentSpan(&from, &to);
    file.OffsetAtTime(file.GetEndTime(), &to);
    // The data is read only after a seek to its start succeeds; the buffer is freed whether or not
    // the read filled it.
    if (file.SeekData(file.GetDataStart()) == 0) {
        DWORD size = 0;
        BYTE* buffer = nullptr;
        file.ReadData(&size, &buffer);
        CoTaskMemFree(buffer);
    }
    file.CloseData();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString first = writeInput(QStringLiteral("Fuzz_13-12-2026_01DD6E2A3C5B8000.wav"), data, size);
    const QString second = writeInput(QStringLiteral("Fuzz_13-12-2026_01DD6E2A3C5C0000.wav"), data, size);
    if (first.isEmpty() || second.isEmpty()) return 0;

    long code = 0;
    if (CVelmAudio* file = CVelmAudio::CreateVelmAudio(first, DWORD(size), &code)) {
        exercise(*file);
        // Half of the data still to come.
        file->Extend(DWORD(size) + DWORD(size / 2));
        // With a 1000-byte input, Extend above gets 1500, and this call gets 250 and 1000.
        file->DataArrived(DWORD(size / 4), DWORD(size));
        exercise(*file);
        delete file;
    }

    // Two overlapping files of the same bytes make a set.
    CArrayVelmAudio set;
    set.AddFile(first, DWORD(size));
    set.AddFile(second, DWORD(size));
    set.RechainFrom(0);
    set.RebuildBreaks();
    const LONG total = set.GetTotalLength();
    // The offset -1 probes before the start, and total probes the very end. The date from
    // TimeFromOffset is fed back to OffsetFromTime, so both directions of the conversion run on
    // the same point.
    for (LONG ms : {LONG(0), total / 2, total, LONG(-1)}) {
        set.IndexAtOffset(ms);
        set.FileAtOffset(ms);
        DATE date = 0;
        set.TimeFromOffset(ms, &date);
        LONG back = 0;
        set.OffsetFromTime(date, &back);
        DWORD from = 0;
        DWORD to = 0;
        set.GetNextMissingPiece(ms, 0, total, &from, &to);
        set.GetByteSize(0, ms);
    }
    return 0;
}
