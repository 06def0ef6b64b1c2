/*
 * Exercises MmioFile's RIFF reading, the same way for a file on disk and for bytes in memory. The
 * helpers build chunks from an id, a little-endian size field and data, with a pad byte after
 * odd-sized data. The size field can be given apart from the data, so tests can forge headers that
 * lie. The tests descend into the "WAVE" form, find child chunks by id within it, ascend past
 * them, and check read, seek and tell at the byte edges. They also cover truncated or lying
 * chunks, which must come back as not found. Open failures, and the mapping from errno to MMIOERR
 * codes, are checked last.
 */
#include "platform/media/mmio.h"

#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <gtest/gtest.h>
#include <sys/stat.h>

using platform::MmioFile;

namespace {

// Least significant byte first; for example, 16 becomes 10 00 00 00.
QByteArray le32(DWORD v)
{
    QByteArray b(4, 0);
    for (int i = 0; i < 4; ++i)
        b[i] = char(v >> (8 * i));
    return b;
}

QByteArray chunk(const char* id, const QByteArray& data, DWORD sizeField)
{
    QByteArray b = QByteArray(id, 4) + le32(sizeField) + data;
    // Padding follows the real data length, not sizeField, so a forged size does not change the
    // layout.
    if (data.size() & 1) b += '\0';
    return b;
}
QByteArray chunk(const char* id, const QByteArray& data)
{
    return chunk(id, data, DWORD(data.size()));
}

// RIFF "WAVE" with an odd-sized "info" chunk before "fmt " and "data".
QByteArray sampleWave()
{
    // Layout: RIFF header at 0, "WAVE" at 8, "info" at 12 (8 + 3 + 1 pad), "fmt " at 24 with data
    // at 32, and "data" at 48 with data at 56.
    const QByteArray body = QByteArray("WAVE") + chunk("info", "abc") + chunk("fmt ", QByteArray(16, 'f')) +
                            chunk("data", QByteArray(10, 'd'));
    return chunk("RIFF", body);
}

} // namespace

TEST(MmioFile, DescendsIntoRiffAndFindsChunksPastOddOnes)
{
    for (bool memory : {false, true}) {
        SCOPED_TRACE(memory ? "memory" : "file");
        QTemporaryDir dir;
        const QString path = dir.filePath("a.wav");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(sampleWave());
        f.close();

        MmioFile m;
        ASSERT_EQ(memory ? m.openMemory(sampleWave()) : m.open(path), MMRESULT(0));
        MMCKINFO riff;
        riff.fccType = makeFourCC("WAVE");
        ASSERT_EQ(m.descend(riff, nullptr, MMIO_FINDRIFF), MMRESULT(0));
        // The RIFF data begins after its 8-byte header, and tell is 12: just past the form type,
        // where the first child header starts.
        EXPECT_EQ(riff.dwDataOffset, 8u);
        EXPECT_EQ(m.tell(), 12);

        MMCKINFO fmt;
        fmt.ckid = makeFourCC("fmt ");
        ASSERT_EQ(m.descend(fmt, &riff, MMIO_FINDCHUNK), MMRESULT(0));
        EXPECT_EQ(fmt.cksize, 16u);
        EXPECT_EQ(fmt.dwDataOffset, 12u + 12u + 8u); // "info" takes 8 + 3 + 1 pad
        char buf[16];
        EXPECT_EQ(m.read(buf, 16), 16);
        EXPECT_EQ(buf[0], 'f');
        // Ascending leaves the position after the "fmt " chunk, so the next search starts at the
        // "data" header.
        ASSERT_EQ(m.ascend(fmt), MMRESULT(0));

        MMCKINFO data;
        data.ckid = makeFourCC("data");
        ASSERT_EQ(m.descend(data, &riff, MMIO_FINDCHUNK), MMRESULT(0));
        EXPECT_EQ(data.cksize, 10u);
        // After descend, the position is at the chunk's data, offset 56.
        EXPECT_EQ(m.tell(), LONG(data.dwDataOffset));

        // Nothing more inside the RIFF chunk.
        MMCKINFO missing;
        missing.ckid = makeFourCC("fact");
        // The 10-byte "data" chunk ends exactly at the RIFF end, so the search stops there.
        EXPECT_EQ(m.descend(missing, &riff, MMIO_FINDCHUNK), MMIOERR_CHUNKNOTFOUND);
    }
}

TEST(MmioFile, ReadAndSeekStayInsideTheBytes)
{
    MmioFile m;
    ASSERT_EQ(m.openMemory("0123456789"), MMRESULT(0));
    EXPECT_EQ(m.seek(-3, SEEK_END), 7);
    char buf[8] = {};
    // Only 3 bytes remain after offset 7, so a request for 8 returns 3.
    EXPECT_EQ(m.read(buf, 8), 3);
    EXPECT_EQ(QByteArray(buf, 3), "789");
    EXPECT_EQ(m.read(buf, 8), 0);
    // A seek before the start fails with -1.
    EXPECT_EQ(m.seek(-20, SEEK_CUR), -1);
    EXPECT_EQ(m.seek(2, SEEK_SET), 2);
    EXPECT_EQ(m.seek(1, SEEK_CUR), 3);
    // 7 is not a known origin, so the seek fails.
    EXPECT_EQ(m.seek(0, 7), -1);
    EXPECT_EQ(m.close(), MMRESULT(0));
    // After close, read and tell both report -1.
    EXPECT_EQ(m.read(buf, 1), -1);
    EXPECT_EQ(m.tell(), -1);
}

TEST(MmioFile, MalformedChunksAreNotFoundWithoutReadingBeyondTheEnd)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        MMRESULT riff;
        MMRESULT fmt;
    };
    const QByteArray fmt16 = chunk("fmt ", QByteArray(16, 'f'));
    // "header cut" is shorter than an 8-byte header. "form type cut" holds only two bytes of the
    // form type. The junk chunk's huge size throws the next header past the end. A RIFF size of 4
    // covers only "WAVE", so "fmt " lies outside it. A RIFF size of 0 is read as reaching the end
    // of the bytes.
    const Case cases[] = {
        {"empty", {}, MMIOERR_CHUNKNOTFOUND, MMIOERR_CHUNKNOTFOUND},
        {"header cut", QByteArray("RIFF\x10\0", 6), MMIOERR_CHUNKNOTFOUND, MMIOERR_CHUNKNOTFOUND},
        {"form type cut", QByteArray("RIFF\x10\0\0\0WA", 10), MMIOERR_CHUNKNOTFOUND, MMIOERR_CHUNKNOTFOUND},
        {"other form", chunk("RIFF", "AVI " + fmt16), MMIOERR_CHUNKNOTFOUND, MMIOERR_CHUNKNOTFOUND},
        {"chunk size beyond the file", chunk("RIFF", "WAVE" + chunk("junk", "x", 0xFFFFFFF0u) + fmt16),
         MMRESULT(0), MMIOERR_CHUNKNOTFOUND},
        {"chunk outside a short RIFF", chunk("RIFF", "WAVE", 4) + fmt16, MMRESULT(0), MMIOERR_CHUNKNOTFOUND},
        {"unclosed RIFF reaches the end", chunk("RIFF", "WAVE", 0) + fmt16, MMRESULT(0), MMRESULT(0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MmioFile m;
        ASSERT_EQ(m.openMemory(c.bytes), MMRESULT(0));
        MMCKINFO riff;
        riff.fccType = makeFourCC("WAVE");
        ASSERT_EQ(m.descend(riff, nullptr, MMIO_FINDRIFF), c.riff);
        // A child search is only meaningful once the RIFF chunk was found.
        if (c.riff != MMRESULT(0)) continue;
        MMCKINFO fmt;
        fmt.ckid = makeFourCC("fmt ");
        EXPECT_EQ(m.descend(fmt, &riff, MMIO_FINDCHUNK), c.fmt);
    }
}

TEST(MmioFile, OpenErrorsMapToTheirCodes)
{
    QTemporaryDir dir;
    MmioFile m;
    EXPECT_EQ(m.open(dir.filePath("missing.wav")), MMIOERR_FILENOTFOUND);
    EXPECT_EQ(m.open(dir.filePath("no such folder/a.wav")), MMIOERR_PATHNOTFOUND);
    // A directory path fails as access denied.
    EXPECT_EQ(m.open(dir.path()), MMIOERR_ACCESSDENIED);
    EXPECT_FALSE(m.isOpen());
    // Only regular files open, at once: a pipe without a writer, a device and a link to one are refused.
    const QString pipe = dir.filePath("pipe.wav");
    // A FIFO with no writer; the test expects open to refuse it at once.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString link = dir.filePath("link.wav");
    // A link to a device is refused like the device itself.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), link));
    for (const QString& path : {pipe, QStringLiteral("/dev/zero"), link}) {
        EXPECT_EQ(m.open(path), MMIOERR_ACCESSDENIED) << path.toStdString();
        EXPECT_FALSE(m.isOpen());
    }

    const struct {
        int err;
        MMRESULT code;
    } table[] = {{EACCES, MMIOERR_ACCESSDENIED},     {EPERM, MMIOERR_ACCESSDENIED},
                 {ENOTDIR, MMIOERR_PATHNOTFOUND},    {EMFILE, MMIOERR_TOOMANYOPENFILES},
                 {ENFILE, MMIOERR_TOOMANYOPENFILES}, {ENOMEM, MMIOERR_OUTOFMEMORY},
                 {EBUSY, MMIOERR_SHARINGVIOLATION},  {ETIMEDOUT, MMIOERR_NETWORKERROR},
                 {EIO, MMIOERR_CANNOTOPEN}};
    for (const auto& row : table)
        EXPECT_EQ(platform::mmioErrorFromErrno(row.err), row.code) << row.err;
}
