// A day read from an FTP server is the day the disk source reads in the server's folder whatever the names
// of its files hold: names of the location in another case, ".WAV", and the characters a location name may
// carry that a server's listing pattern reads as its own ("[" opens a class of characters on many). Both
// kinds of server that answer listing patterns are asked: pyftpdlib with patterns and vsftpd.
#include "sources/web/tests/web_day_server_fixture.h"

using namespace store_fixture;
using namespace web_day;

namespace {

StoreFile threeSecondFile(const QString& location, int startMs)
{
    StoreFile file;
    file.location = location;
    file.start = addMilliseconds(fileTime(2026, 12, 13, 10), startMs);
    file.format = StoreFormat::pcm(1, 8000, 16);
    file.durationMs = 3000;
    file.extraChunks = false;
    return file;
}

// A file of the day under a name of the test's: its location as written and its extension.
struct Named {
    const char* location;
    int startMs;
    const char* extension;
};

class WebDayNames : public WebDayTest {
protected:
    static std::vector<ServerSetup> servers()
    {
        ServerSetup patterns, vsftpd;
        vsftpd.name = "vsftpd";
        vsftpd.vsftpd = true;
        return {patterns, vsftpd};
    }
    // Writes the files into the server's folder.
    void putFiles(const QString& location, const std::vector<Named>& files)
    {
        clearStore();
        for (const Named& named : files) {
            const StoreFile file = threeSecondFile(location, named.startMs);
            put(storeFileName(QString::fromUtf8(named.location), file.start,
                              QString::fromLatin1(named.extension)),
                storeFileBytes(file));
        }
    }
    // The web source's day of `location` on each server is the disk source's, sample for sample, and lasts
    // `lengthMs`.
    void expectTheDisksDay(const QString& location, LONG lengthMs)
    {
        const DayRead disk = readDiskDay(location);
        ComPtr<IVYKAudioInfo> diskAudio = save_testing::openDay(storeFolder(), location, kDay);
        ASSERT_TRUE(diskAudio);
        LONG diskLength = 0;
        ASSERT_EQ(diskAudio->get_AudioLength(&diskLength), S_OK);
        EXPECT_EQ(diskLength, lengthMs);
        for (const ServerSetup& setup : servers()) {
            SCOPED_TRACE(setup.name);
            ASSERT_TRUE(startServer(setup));
            ComPtr<COpenFromWeb> web = makeWeb(location);
            ASSERT_TRUE(web);
            ASSERT_EQ(web->OpenAudio(), S_OK);
            LONG length = 0;
            ASSERT_EQ(web->get_AudioLength(&length), S_OK);
            EXPECT_EQ(length, lengthMs);
            EXPECT_TRUE(sameSamples(readDay(static_cast<IVYKAudioInfo*>(web.get())), disk))
                << "read while downloading";
            ASSERT_TRUE(rangeArrives(web.get()));
            EXPECT_TRUE(sameSamples(readDay(static_cast<IVYKAudioInfo*>(web.get())), disk))
                << "read once downloaded";
            EXPECT_EQ(timeline(web.get()).toStdString(), timeline(diskAudio.get()).toStdString());
        }
    }
};

// The disk source takes a location's files whatever the case of their names (another recorder's spelling,
// ".WAV" as ".wav"); a listing of a pattern in one case found a third of such a day, or two thirds.
TEST_F(WebDayNames, NamesInAnotherCaseAreTheDays)
{
    VYK_REQUIRE_PYFTPD();
    VYK_REQUIRE_VSFTPD();
    const struct {
        const char* name;
        const char* location;
        std::vector<Named> files;
    } days[] = {
        {"the second file's name ends in .WAV",
         "North Gate",
         {{"North Gate", 0, "wav"}, {"North Gate", 3000, "WAV"}, {"North Gate", 6000, "wav"}}},
        {"each file's location in its own case",
         "MZ",
         {{"MZ", 0, "wav"}, {"mz", 3000, "wav"}, {"Mz", 6000, "wav"}}},
    };
    for (const auto& day : days) {
        SCOPED_TRACE(day.name);
        ASSERT_NO_FATAL_FAILURE(putFiles(QString::fromUtf8(day.location), day.files));
        expectTheDisksDay(QString::fromUtf8(day.location), 9000);
    }
}

// A location name may hold "[" and "]": its day opens from a server as from the folder, and a location
// that such a pattern would have matched (Ward2) is not its day.
TEST_F(WebDayNames, ALocationWithBracketsIsTheDisksDay)
{
    VYK_REQUIRE_PYFTPD();
    VYK_REQUIRE_VSFTPD();
    const QString location = QStringLiteral("Ward[2]");
    ASSERT_NO_FATAL_FAILURE(
        putFiles(location, {{"Ward[2]", 0, "wav"}, {"Ward[2]", 3000, "wav"}, {"Ward2", 6000, "wav"}}));
    expectTheDisksDay(location, 6000);
    // The other location keeps its own day.
    expectTheDisksDay(QStringLiteral("Ward2"), 3000);
}

// The folder is listed whole: a store's day folder of real size (a file a minute for a whole day, four
// locations) comes over the wire within the listing's bounds, and the location's day of it is its 1,440
// files, as the disk source finds them.
TEST_F(WebDayNames, ARealSizeDayFolderListsWhole)
{
    VYK_REQUIRE_PYFTPD();
    VYK_REQUIRE_VSFTPD();
    constexpr int kMinutes = 1440;
    clearStore();
    const QStringList locations{QStringLiteral("North Gate"), QStringLiteral("North Gates"),
                                QStringLiteral("Court1"), QStringLiteral("court12")};
    for (const QString& location : locations) {
        for (int minute = 0; minute < kMinutes; ++minute) {
            StoreFile file;
            file.location = location;
            file.start = fileTime(2026, 12, 13, minute / 60, minute % 60);
            file.format = StoreFormat::pcm(1, 8000, 16);
            file.durationMs = 10; // small files: the names are what counts here
            file.extraChunks = false;
            put(file);
        }
    }
    ComPtr<IVYKAudioInfo> disk = save_testing::openDay(storeFolder(), kLocation, kDay);
    ASSERT_TRUE(disk);
    ComPtr<IVYKAudioFiles> diskFiles;
    ASSERT_EQ(disk->QueryInterface(IID_IVYKAudioFiles, diskFiles.putVoid()), S_OK);
    LONG diskCount = 0;
    ASSERT_EQ(diskFiles->get_FileCount(&diskCount), S_OK);
    EXPECT_EQ(diskCount, kMinutes);
    for (const ServerSetup& setup : servers()) {
        SCOPED_TRACE(setup.name);
        ASSERT_TRUE(startServer(setup));
        ComPtr<COpenFromWeb> web = makeWeb();
        ASSERT_TRUE(web);
        ASSERT_EQ(web->OpenAudio(), S_OK);
        LONG count = 0;
        ASSERT_EQ(web->get_FileCount(&count), S_OK);
        EXPECT_EQ(count, kMinutes);
    }
}

} // namespace
