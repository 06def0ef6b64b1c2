// A bad file in the middle of a day: the audio before it reads whole, the failure comes where the bad file
// starts and names it, and the next read into it passes over it like a gap to the next good file.
#include "sources/disk/open_from_disk.h"

#include "platform/com/task_memory.h"
#include "shared/convert/vyk_audio_data.h"
#include "shared/time/vyk_date_time.h"
#include "testing/storegen/store_writer.h"
#include "testing/temp_registry.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace store_fixture;

namespace {

FILETIME faultAt(int h, int m, int s)
{
    return fileTime(2026, 12, 13, h, m, s);
}

// The fmt chunk of 16-bit mono PCM faultAt 8000 Hz with one field changed.
StoreFormat brokenPcm(const std::function<void(WAVEFORMATEX&)>& change)
{
    QByteArray fmt = StoreFormat::pcm(1, 8000, 16).fmt;
    change(*reinterpret_cast<WAVEFORMATEX*>(fmt.data()));
    return StoreFormat::raw(fmt, 16000, 2);
}

struct Read {
    HRESULT code = S_OK;
    QByteArray bytes;
    LONG position = 0;
};

// Reads blocks until a failure (or a bound); the bytes of the blocks before it.
Read readUntilFailure(IVYKProvideAudio* source)
{
    Read read;
    for (int i = 0; i < 200; ++i) {
        VYKAUDIODATA data;
        WAVEFORMATEX* format = nullptr;
        read.code = source->ReadAudio(&data, &format, &read.position);
        for (DWORD b = 0; b < data.dwCount; ++b)
            read.bytes.append(reinterpret_cast<const char*>(data.pBuffers[b].pBuffer),
                              int(data.pBuffers[b].dwSize));
        FreeAudioData(data);
        CoTaskMemFree(format);
        if (FAILED(read.code)) break;
    }
    return read;
}

class OpenFromDiskDayFaults : public ::testing::Test {
protected:
    // Three files of 2 s with gaps between them: [0, 2000), the bad one [2000, 4000), [4000, 6000).
    void writeDay(const StoreFormat& middle)
    {
        ASSERT_TRUE(dir.isValid());
        const StoreFormat pcm = StoreFormat::pcm(1, 8000, 16);
        files = {StoreFile{"Court1", faultAt(10, 0, 0), pcm, 2000},
                 StoreFile{"Court1", faultAt(10, 0, 10), middle, 2000},
                 StoreFile{"Court1", faultAt(10, 0, 20), pcm, 2000}};
        for (const StoreFile& file : files) {
            paths.push_back(writeStoreFile(dir.path(), file));
            ASSERT_FALSE(paths.back().isEmpty());
        }
        ASSERT_EQ(COpenFromDisk::create(object), S_OK);
        ASSERT_EQ(object->put_Path(QStringLiteral("file://") + dir.path()), S_OK);
        ASSERT_EQ(object->put_Location(QStringLiteral("Court1")), S_OK);
        ASSERT_EQ(object->put_Date(CVykDateTime(faultAt(12, 0, 0)).GetDate()), S_OK);
        LONG length = 0;
        ASSERT_EQ(object->get_AudioLength(&length), S_OK); // opens the day: the set knows all three files
        ASSERT_EQ(length, 6000);
    }
    QByteArray stored(int index) const
    {
        return storeFileBytes(files[size_t(index)]).mid(int(dataStartOf(files[size_t(index)])));
    }
    QString description(HRESULT code)
    {
        QString text;
        EXPECT_EQ(object->ErrorDescription(code, &text), S_OK);
        return text;
    }

    TempRegistry registry;
    QTemporaryDir dir;
    std::vector<StoreFile> files;
    std::vector<QString> paths;
    ComPtr<COpenFromDisk> object;
};

TEST_F(OpenFromDiskDayFaults, ABadFileFailsOnceWhereItStartsThenIsPassedOverLikeAGap)
{
    const StoreFormat pcm = StoreFormat::pcm(1, 8000, 16);
    struct Case {
        const char* what;
        StoreFormat middle;
        std::function<void(const QString& path)> spoil; // after the day is open
    } cases[] = {
        {"truncated", pcm, [](const QString& path) { ASSERT_TRUE(QFile::resize(path, 20)); }},
        {"deleted", pcm, [](const QString& path) { ASSERT_TRUE(QFile::remove(path)); }},
        {"unknown format tag", brokenPcm([](WAVEFORMATEX& f) { f.wFormatTag = 0x1234; }), {}},
        {"no channels", brokenPcm([](WAVEFORMATEX& f) { f.nChannels = 0; }), {}},
        {"no sample rate", brokenPcm([](WAVEFORMATEX& f) { f.nSamplesPerSec = 0; }), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        files.clear();
        paths.clear();
        writeDay(c.middle);
        if (c.spoil) c.spoil(paths[1]);

        // The good audio before the bad file, whole; the failure faultAt its start, naming it.
        Read read = readUntilFailure(object.get());
        EXPECT_EQ(read.bytes, stored(0));
        ASSERT_TRUE(FAILED(read.code));
        const WORD id = WORD(read.code & 0xFFFF);
        EXPECT_NE(id, VYK_BUFFERING);
        EXPECT_NE(id, VYK_END_OF_RANGE);
        EXPECT_EQ(read.position, 2000);
        LONG position = 0;
        ASSERT_EQ(object->get_Position(&position), S_OK);
        EXPECT_EQ(position, 2000);
        EXPECT_TRUE(description(read.code).contains(paths[1])) << description(read.code).toStdString();

        // Played again from there: the next good file's audio, after the bad file's place on the timeline.
        ASSERT_EQ(object->Seek(2000), S_OK);
        read = readUntilFailure(object.get());
        EXPECT_EQ(read.bytes, stored(2));
        EXPECT_EQ(read.code & 0xFFFF, VYK_END_OF_RANGE);
        EXPECT_EQ(read.position, 6000);

        // From the start once more: the bad file stays passed over, without a failure.
        ASSERT_EQ(object->Seek(0), S_OK);
        read = readUntilFailure(object.get());
        EXPECT_EQ(read.bytes, stored(0) + stored(2));
        EXPECT_EQ(read.code & 0xFFFF, VYK_END_OF_RANGE);
        object.reset();
    }
}

// A refresh reads the folder again: a file mended meanwhile is played, one still bad fails again.
TEST_F(OpenFromDiskDayFaults, ARefreshTriesTheBadFileAgain)
{
    writeDay(StoreFormat::pcm(1, 8000, 16));
    const QByteArray whole = storeFileBytes(files[1]);
    ASSERT_TRUE(QFile::resize(paths[1], 20));
    Read read = readUntilFailure(object.get());
    ASSERT_EQ(read.position, 2000);
    ASSERT_TRUE(FAILED(read.code));

    QFile mended(paths[1]);
    ASSERT_TRUE(mended.open(QIODevice::WriteOnly));
    ASSERT_EQ(mended.write(whole), whole.size());
    mended.close();
    ASSERT_EQ(object->RefreshAudio(), S_OK);
    ASSERT_EQ(object->Seek(0), S_OK);
    read = readUntilFailure(object.get());
    EXPECT_EQ(read.bytes, stored(0) + stored(1) + stored(2));
    EXPECT_EQ(read.code & 0xFFFF, VYK_END_OF_RANGE);
}

} // namespace
