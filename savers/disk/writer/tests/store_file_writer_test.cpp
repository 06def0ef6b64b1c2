/*
 * Tests the store file writer on real files in a temporary folder. They check the byte layout of
 * every chunk with odd and even sizes, the sample count, the path limit, and that a file gets its
 * name only at Close and never replaces an existing one. They also check batched naming after one
 * file-system sync, reading back through CVelmAudio, the hidden-name fallback, and a fault
 * injected at each file-system call in turn. A final test kills a writer mid-file and expects no
 * store file to be left.
 */
#include "savers/disk/writer/store_file_writer.h"
#include "savers/disk/writer/store_writer_codes.h"
#include "savers/disk/writer/tests/faulty_file_system.h"
#include "shared/store/velm_audio.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <cstring>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

WAVEFORMATEX pcmFormat(WORD channels, DWORD rate, WORD bits)
{
    // The block align is the bytes of one sample across all channels. For 2 channels at 16 bits it
    // is 4, which at 8000 Hz gives 32000 bytes per second.
    const WORD align = WORD(channels * bits / 8);
    return WAVEFORMATEX{1, channels, rate, rate * align, align, bits, 0};
}

// A format with extra bytes, kept in one buffer.
QByteArray formatBytes(const WAVEFORMATEX& format, WORD extra)
{
    WAVEFORMATEX head = format;
    head.cbSize = extra;
    QByteArray bytes(reinterpret_cast<const char*>(&head), sizeof(head));
    // The extra bytes run 0xA0, 0xA1 and so on, so a copy shifted by even one byte no longer
    // matches.
    for (WORD i = 0; i < extra; ++i)
        bytes.append(char(0xA0 + i));
    return bytes;
}

DWORD dwordAt(const QByteArray& bytes, qsizetype at)
{
    DWORD value = 0;
    // Copies four bytes in host order through memcpy, which avoids an unaligned read inside the
    // buffer.
    std::memcpy(&value, bytes.constData() + at, 4);
    return value;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

long writeFile(const QString& path, const WAVEFORMATEX* format, const QByteArray& data,
               StoreFileSystem* fs = nullptr)
{
    // The writer is destroyed on every return path, and destroying it closes it. So an early
    // return after a failed Create or Write still runs the writer's own cleanup.
    std::unique_ptr<CCreateVelmAudio> writer(CCreateVelmAudio::CreateInstance(path, nullptr, fs));
    if (const long code = writer->Create(format)) return code;
    VYKBUFFER buffer{DWORD(data.size()), reinterpret_cast<BYTE*>(const_cast<char*>(data.constData()))};
    if (const long code = writer->Write(buffer)) return code;
    return writer->Close();
}

class StoreFileWriter : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
    QStringList entries() const
    {
        // Hidden and system entries are listed too, so a leftover file under the fallback's hidden
        // name makes the folder non-empty.
        return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
};

} // namespace

TEST_F(StoreFileWriter, LaysOutChunksForEveryParityOfFormatAndName)
{
    struct Case {
        WORD extra;
        const char* name;
        int dataBytes;
    } cases[] = {
        {0, "ab.wav", 10},  {0, "abc.wav", 11}, {1, "ab.wav", 11},
        {1, "abc.wav", 10}, {2, "abc.wav", 7},  {2, "ab.wav", 8},
    };
    // The cases pair even and odd format sizes (cbSize 0, 1 and 2 give 18, 19 and 20 bytes) with
    // even and odd names (6 and 7 bytes) and with even and odd data sizes, so every pad byte is
    // tried.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "cbSize " << c.extra << " name " << c.name << " data " << c.dataBytes);
        const QByteArray format = formatBytes(pcmFormat(1, 8000, 16), c.extra);
        const QByteArray data(c.dataBytes, '\x5A');
        const QString file = path(QString::fromLatin1(c.name));
        QFile::remove(file);
        ASSERT_EQ(writeFile(file, reinterpret_cast<const WAVEFORMATEX*>(format.constData()), data), 0);
        const QByteArray bytes = readAll(file);
        const DWORD f = 18 + c.extra;
        const DWORD n = DWORD(std::strlen(c.name));
        ASSERT_EQ(bytes.left(4), "RIFF");
        EXPECT_EQ(dwordAt(bytes, 4), DWORD(bytes.size() - 8));
        EXPECT_EQ(bytes.mid(8, 8), "WAVEfmt ");
        EXPECT_EQ(dwordAt(bytes, 16), f);
        EXPECT_EQ(bytes.mid(20, f), format);
        // An odd format chunk is followed by one zero pad byte before "fact".
        const qsizetype fact = 20 + f + (f % 2);
        if (f % 2) {
            EXPECT_EQ(bytes[20 + f], '\0');
        }
        EXPECT_EQ(bytes.mid(fact, 4), "fact");
        EXPECT_EQ(dwordAt(bytes, fact + 4), 4u);
        // The fact chunk is 12 bytes: its id, its size of 4 and the sample count.
        const qsizetype info = fact + 12;
        EXPECT_EQ(bytes.mid(info, 4), "info");
        EXPECT_EQ(dwordAt(bytes, info + 4), n);
        EXPECT_EQ(bytes.mid(info + 8, n), QByteArray(c.name));
        const qsizetype chunk = info + 8 + n + (n % 2);
        if (n % 2) {
            EXPECT_EQ(bytes[info + 8 + n], '\0');
        }
        EXPECT_EQ(bytes.mid(chunk, 4), "data");
        EXPECT_EQ(dwordAt(bytes, chunk + 4), DWORD(c.dataBytes));
        EXPECT_EQ(bytes.mid(chunk + 8, c.dataBytes), data);
        // Odd data ends the file with a pad byte that no chunk size counts.
        EXPECT_EQ(bytes.size(), chunk + 8 + c.dataBytes + (c.dataBytes % 2));
        if (c.extra == 0 && n % 2 == 0) {
            // With cbSize 0 and "ab.wav", fact sits at 38, info at 50 and data at 50 + 8 + 6 = 64,
            // which is 58 + n. 10 data bytes then make an 82-byte file with a RIFF size of 74.
            EXPECT_EQ(chunk, 58 + n) << "fixed places of a plain format";
        }
    }
}

TEST_F(StoreFileWriter, SampleCountFollowsBytesPerSecond)
{
    struct Case {
        const char* what;
        WAVEFORMATEX format;
        int dataBytes;
        DWORD fact;
    } cases[] = {
        {"PCM 8 kHz mono 16-bit", pcmFormat(1, 8000, 16), 32000, 16000},
        {"no bytes per second", WAVEFORMATEX{2, 1, 8000, 0, 256, 4, 0}, 1000, CCreateVelmAudio::kPlaceholder},
        // AAC: 9 bytes per second per channel over its average; 16018 bytes in one second at 2 channels.
        {"AAC adds 9 per channel", WAVEFORMATEX{0x8180, 2, 16000, 16000, 1, 16, 0}, 16018, 16000},
        {"rounded to nearest", pcmFormat(1, 8000, 16), 3, 2},
    };
    // The count is bytes × rate / bytes per second, rounded. 32000 bytes at 16000 per second give
    // 16000 samples. For the AAC case, 16000 + 9 × 2 = 16018 bytes per second makes 16018 bytes
    // one second. 3 bytes give 1.5, which is stored as 2. With no bytes per second, the
    // placeholder stays.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = path(QStringLiteral("fact.wav"));
        QFile::remove(file);
        ASSERT_EQ(writeFile(file, &c.format, QByteArray(c.dataBytes, '\1')), 0);
        // With cbSize 0, the fact chunk starts at 38, so its count lies at 38 + 8 = 46.
        EXPECT_EQ(dwordAt(readAll(file), 46), c.fact);
    }
}

TEST_F(StoreFileWriter, RefusesPathsOf260CharactersOrMore)
{
    const WAVEFORMATEX format = pcmFormat(1, 8000, 16);
    const QString base = dir.path() + QLatin1Char('/');
    // A base under 200 characters leaves room for both target lengths.
    ASSERT_LT(base.size(), 200);
    const QString ok = base + QString(259 - base.size() - 4, QLatin1Char('a')) + QStringLiteral(".wav");
    const QString tooLong = base + QString(260 - base.size() - 4, QLatin1Char('b')) + QStringLiteral(".wav");
    ASSERT_EQ(ok.size(), 259);
    ASSERT_EQ(tooLong.size(), 260);
    EXPECT_EQ(writeFile(ok, &format, "xy"), 0);
    EXPECT_EQ(writeFile(tooLong, &format, "xy"), VYK_WRITER_PATH_TOO_LONG);
    EXPECT_FALSE(QFile::exists(tooLong));
}

TEST_F(StoreFileWriter, NamesTheFileOnlyWhenClosedAndNeverReplaces)
{
    const WAVEFORMATEX format = pcmFormat(1, 8000, 16);
    const QString file = path(QStringLiteral("Desk_x_01.wav"));
    std::unique_ptr<CCreateVelmAudio> writer(CCreateVelmAudio::CreateInstance(file));
    ASSERT_EQ(writer->Create(&format), 0);
    QByteArray data(100, '\7');
    ASSERT_EQ(writer->Write(VYKBUFFER{100, reinterpret_cast<BYTE*>(data.data())}), 0);
    // While the file is open it has no name at all in the folder.
    EXPECT_TRUE(entries().isEmpty()) << "an open file has no name";
    ASSERT_EQ(writer->Close(), 0);
    EXPECT_EQ(entries(), QStringList{QStringLiteral("Desk_x_01.wav")});
    EXPECT_EQ(writer->Write(VYKBUFFER{100, reinterpret_cast<BYTE*>(data.data())}), VYK_WRITER_NO_FILE);

    const QByteArray before = readAll(file);
    // A second writer finds the name taken. The first file's bytes stay as they were, and the
    // second writer leaves no file behind.
    EXPECT_EQ(writeFile(file, &format, "other"), VYK_WRITER_NAME_EXISTS);
    EXPECT_EQ(readAll(file), before);
    EXPECT_EQ(entries().size(), 1);
}

TEST_F(StoreFileWriter, FinishedFilesWaitUnnamedForOneSyncOfTheirFileSystem)
{
    const WAVEFORMATEX format = pcmFormat(1, 8000, 16);
    FaultyFileSystem fs;
    QByteArray data(101, '\5');
    std::vector<std::unique_ptr<CCreateVelmAudio>> writers;
    for (const char* name : {"Desk_x_04.wav", "Desk_x_05.wav"}) {
        writers.emplace_back(CCreateVelmAudio::CreateInstance(path(QLatin1String(name)), nullptr, &fs));
        ASSERT_EQ(writers.back()->Create(&format), 0);
        ASSERT_EQ(writers.back()->Write(VYKBUFFER{101, reinterpret_cast<BYTE*>(data.data())}), 0);
        ASSERT_EQ(writers.back()->Finish(), 0);
        // Write after Finish is refused as if no file were open.
        EXPECT_EQ(writers.back()->Write(VYKBUFFER{101, reinterpret_cast<BYTE*>(data.data())}),
                  VYK_WRITER_NO_FILE);
    }
    EXPECT_TRUE(entries().isEmpty()) << "a finished file has no name before its sync";
    ASSERT_EQ(writers.front()->SyncFileSystem(), 0);
    for (auto& writer : writers)
        ASSERT_EQ(writer->Name(true), 0);
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("Desk_x_04.wav"), QStringLiteral("Desk_x_05.wav")}));
    // Two files cost exactly one file-system sync and no per-file syncs.
    EXPECT_EQ(fs.fileSystemSyncs(), 1);
    EXPECT_EQ(fs.fileSyncs(), 0);
    const QByteArray bytes = readAll(path(QStringLiteral("Desk_x_05.wav")));
    EXPECT_EQ(dwordAt(bytes, 4), DWORD(bytes.size() - 8)) << "the sizes are written by Finish";
}

TEST_F(StoreFileWriter, DestroyingAnOpenWriterClosesIt)
{
    const WAVEFORMATEX format = pcmFormat(1, 8000, 16);
    const QString file = path(QStringLiteral("open.wav"));
    {
        std::unique_ptr<CCreateVelmAudio> writer(CCreateVelmAudio::CreateInstance(file));
        ASSERT_EQ(writer->Create(&format), 0);
        QByteArray data(16000, '\3');
        ASSERT_EQ(writer->Write(VYKBUFFER{16000, reinterpret_cast<BYTE*>(data.data())}), 0);
    }
    const QByteArray bytes = readAll(file);
    EXPECT_EQ(dwordAt(bytes, 4), DWORD(bytes.size() - 8));
    // 16000 bytes at 16000 bytes per second and 8000 Hz give a count of 8000. This shows the
    // destructor patched the file before naming it.
    EXPECT_EQ(dwordAt(bytes, 46), 8000u);
}

TEST_F(StoreFileWriter, WrittenFileReadsBackAsAStoreFile)
{
    const WAVEFORMATEX format = pcmFormat(2, 8000, 16);
    const QString file = path(QStringLiteral("Front Desk_13-12-26 10-00_01dd6e2a3c5b8000.wav"));
    QByteArray data(32000, '\0');
    // A byte pattern of i × 7 makes data read from a wrong offset differ from what was written.
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i * 7);
    ASSERT_EQ(writeFile(file, &format, data), 0);
    long code = -1;
    std::unique_ptr<CVelmAudio> read(CVelmAudio::CreateVelmAudio(file, DWORD(QFileInfo(file).size()), &code));
    ASSERT_TRUE(read) << code;
    ASSERT_TRUE(read->GetFormat(false));
    EXPECT_EQ(std::memcmp(read->GetFormat(false), &format, sizeof(format)), 0);
    EXPECT_EQ(read->GetDataEnd() - read->GetDataStart(), 32000u);
    EXPECT_EQ(readAll(file).mid(read->GetDataStart(), 32000), data);
}

TEST_F(StoreFileWriter, FileSystemWithoutUnnamedFilesWritesUnderAHiddenName)
{
    const WAVEFORMATEX format = pcmFormat(1, 8000, 16);
    // Refusing O_TMPFILE makes the writer take its hidden-name path.
    FaultyFileSystem fs(0, EIO, true);
    const QString file = path(QStringLiteral("Desk_x_02.wav"));
    std::unique_ptr<CCreateVelmAudio> writer(CCreateVelmAudio::CreateInstance(file, nullptr, &fs));
    ASSERT_EQ(writer->Create(&format), 0);
    const QStringList open = entries();
    ASSERT_EQ(open.size(), 1);
    EXPECT_TRUE(open[0].startsWith(QLatin1Char('.')));
    EXPECT_FALSE(open[0].contains(QLatin1Char('_'))) << "a hidden name is no store name";
    ASSERT_EQ(writer->Close(), 0);
    EXPECT_EQ(entries(), QStringList{QStringLiteral("Desk_x_02.wav")});
}

TEST_F(StoreFileWriter, AFaultAtAnyCallLeavesNoFile)
{
    const WAVEFORMATEX format = pcmFormat(1, 8000, 16);
    const QString file = path(QStringLiteral("Desk_x_03.wav"));
    FaultyFileSystem counting;
    ASSERT_EQ(writeFile(file, &format, QByteArray(101, 'a'), &counting), 0);
    // The clean run counts the file-system calls of a whole write, so the loops below can fail
    // each call in turn.
    const int calls = counting.calls();
    ASSERT_TRUE(QFile::remove(file));
    struct Fault {
        int error;
        LONG openCode;
        LONG otherCode;
    } faults[] = {{EIO, VYK_WRITER_CANNOT_OPEN, VYK_WRITER_CANNOT_WRITE},
                  {ENOSPC, VYK_WRITER_CANNOT_EXPAND, VYK_WRITER_CANNOT_EXPAND},
                  {EACCES, VYK_WRITER_ACCESS_DENIED, VYK_WRITER_ACCESS_DENIED}};
    for (bool unnamed : {true, false}) {
        for (const Fault& fault : faults) {
            // The hidden-name run may make more calls than the counted unnamed run, so its range
            // reaches one call further.
            for (int at = 1; at <= calls + (unnamed ? 0 : 1); ++at) {
                SCOPED_TRACE(testing::Message()
                             << "errno " << fault.error << " at call " << at << " unnamed " << unnamed);
                FaultyFileSystem fs(at, fault.error, !unnamed);
                const long code = writeFile(file, &format, QByteArray(101, 'a'), &fs);
                EXPECT_NE(code, 0);
                EXPECT_TRUE(entries().isEmpty()) << entries().join(QLatin1Char(',')).toStdString();
                if (at == 1) {
                    // A fault at the first call hits the open. EIO there maps to the open code,
                    // while EIO at later calls maps to the write code.
                    EXPECT_EQ(code, fault.openCode);
                }
                // The folder is emptied and made again, so leftovers from one case cannot mask the
                // next.
                QDir(dir.path()).removeRecursively();
                QDir().mkpath(dir.path());
            }
        }
    }
}

TEST_F(StoreFileWriter, RemovesOnlyTheFileItNamed)
{
    const WAVEFORMATEX format = pcmFormat(1, 8000, 16);
    const QString file = path(QStringLiteral("Desk_x_04.wav"));
    std::unique_ptr<CCreateVelmAudio> writer(CCreateVelmAudio::CreateInstance(file));
    ASSERT_EQ(writer->Create(&format), 0);
    ASSERT_EQ(writer->Close(), 0);
    // Another file now holds the name: it stays.
    QFile other(path(QStringLiteral("other")));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("someone else's");
    other.close();
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QFile::rename(other.fileName(), file));
    // The name now refers to a different device and inode, so RemoveNamed leaves that file alone.
    EXPECT_FALSE(writer->RemoveNamed());
    EXPECT_TRUE(QFile::exists(file));

    ASSERT_TRUE(QFile::remove(file));
    std::unique_ptr<CCreateVelmAudio> second(CCreateVelmAudio::CreateInstance(file));
    ASSERT_EQ(second->Create(&format), 0);
    ASSERT_EQ(second->Close(), 0);
    // A writer whose named file still matches its device and inode deletes it.
    EXPECT_TRUE(second->RemoveNamed());
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(StoreFileWriter, AWriterKilledMidFileLeavesNoStoreFile)
{
    for (bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed file" : "hidden name");
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const QString file = path(QStringLiteral("Desk_x_05.wav"));
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // SIGKILL runs no destructor, so the parent sees only what the file system holds for a
        // writer that stopped mid-file.
        if (child == 0) {
            // The child writes half a file, says so, and waits to be killed.
            FaultyFileSystem fs(0, EIO, !unnamed);
            const WAVEFORMATEX format = pcmFormat(1, 8000, 16);
            CCreateVelmAudio* writer = CCreateVelmAudio::CreateInstance(file, nullptr, &fs);
            QByteArray data(8000, '\5');
            if (writer->Create(&format) == 0 &&
                writer->Write(VYKBUFFER{8000, reinterpret_cast<BYTE*>(data.data())}) == 0)
                (void)!::write(ready[1], "w", 1);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char signal = 0;
        // Blocks until the child has created the file and written its data. Closing the parent's
        // write end first makes the read return 0 if the child exits without writing.
        ASSERT_EQ(::read(ready[0], &signal, 1), 1);
        ::close(ready[0]);
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status));
        for (const QString& name : entries())
            EXPECT_FALSE(name.endsWith(QStringLiteral(".wav")) || name.contains(QLatin1Char('_')))
                << name.toStdString();
        EXPECT_FALSE(QFile::exists(file));
    }
}
