// A day read from an FTP server gives the samples the same day gives read from the server's folder, while it
// downloads (throttled servers) and after, on the servers clients meet (DOS listings, no pattern listings);
// the days have the shapes that estimated headers and timelines got wrong. A server that keeps refusing a
// piece ends the read with its failure.
#include "sources/web/tests/web_day_server_fixture.h"

using namespace store_fixture;
using namespace web_day;

namespace {

QByteArray le32(DWORD value)
{
    return QByteArray(reinterpret_cast<const char*>(&value), 4);
}

// The file's bytes with a chunk of its own before "data", so that its header is `headerBytes` long.
QByteArray withHeaderOf(QByteArray bytes, int headerBytes)
{
    const qsizetype data = bytes.indexOf("data", 12);
    const int body = headerBytes - int(data + 8) - 8;
    if (data < 0 || body < 0) return {};
    bytes.insert(data, QByteArray("LIST") + le32(DWORD(body)) + QByteArray(body, 'x'));
    const DWORD riff = DWORD(bytes.size() - 8);
    bytes.replace(4, 4, le32(riff));
    return bytes;
}

StoreFile pcmFile(int startMs, DWORD durationMs)
{
    StoreFile file;
    file.location = kLocation;
    file.start = addMilliseconds(fileTime(2026, 12, 13, 10), startMs);
    file.format = StoreFormat::pcm(1, 8000, 16);
    file.durationMs = durationMs;
    file.extraChunks = false;
    return file;
}

StoreFile imaFile(WORD channels, int startMs, DWORD durationMs)
{
    StoreFile file = pcmFile(startMs, durationMs);
    file.format = StoreFormat::imaAdpcm(channels, 4000);
    return file;
}

// A store file of AAC-LC stereo at 22 050 Hz (ADTS frames of an encoder's making); its byte rate is the
// stream's own, so that its time is its frames'.
QByteArray aacFileBytes()
{
    QFile stream(QStringLiteral(VYK_AAC_STEREO_FIXTURE));
    if (!stream.open(QIODevice::ReadOnly)) return {};
    const QByteArray audio = stream.readAll();
    int frames = 0;
    const auto* d = reinterpret_cast<const BYTE*>(audio.constData());
    for (qsizetype at = 0; at + 7 <= audio.size(); at += (d[at + 4] << 3) | (d[at + 5] >> 5))
        ++frames;
    if (frames == 0) return {};
    const DWORD rate = DWORD(audio.size() * 22050 / (qint64(frames) * 1024)) - 9u * 2;
    const WAVEFORMATEX format{0x0180, 2, 22050, rate, 1, 16, 0};
    const QByteArray fmt(reinterpret_cast<const char*>(&format), 18);
    const QByteArray body = QByteArray("WAVEfmt ") + le32(18) + fmt + "data" + le32(DWORD(audio.size())) +
                            audio + QByteArray(audio.size() & 1, '\0');
    return QByteArray("RIFF") + le32(DWORD(body.size())) + body;
}

class WebDayReads : public WebDayTest {
protected:
    // Files of 2 s back to back; the one at `larger` has a header of 122 bytes, the others one of 44.
    void writeLargerHeaderDay(int files, int larger)
    {
        clearStore();
        for (int i = 0; i < files; ++i) {
            const StoreFile file = pcmFile(i * 2000, 2000);
            QByteArray bytes = storeFileBytes(file);
            if (i == larger) bytes = withHeaderOf(bytes, 122);
            ASSERT_FALSE(bytes.isEmpty());
            put(storeFileName(file.location, file.start), bytes);
        }
    }
    // Opens the web source, reads its day while it downloads and again once every byte is there; each read
    // and the timeline are the disk source's. A buffer time shorter than a file lets the reads reach bytes
    // still to come inside it.
    void expectTheDisksDay(const ServerSetup& setup, DWORD bufferMs = kDefaultBufferTime)
    {
        SCOPED_TRACE(setup.name);
        ASSERT_TRUE(startServer(setup));
        const DayRead disk = readDiskDay();
        ComPtr<IVYKAudioInfo> diskAudio = save_testing::openDay(storeFolder(), kLocation, kDay);
        ASSERT_TRUE(diskAudio);
        ComPtr<COpenFromWeb> web = makeWeb();
        ASSERT_TRUE(web);
        web->Core().Reader().SetBufferTime(bufferMs);
        ASSERT_EQ(web->OpenAudio(), S_OK);
        EXPECT_TRUE(sameSamples(readDay(static_cast<IVYKAudioInfo*>(web.get())), disk))
            << "read while downloading";
        ASSERT_TRUE(rangeArrives(web.get()));
        EXPECT_TRUE(sameSamples(readDay(static_cast<IVYKAudioInfo*>(web.get())), disk))
            << "read once downloaded";
        EXPECT_EQ(timeline(web.get()).toStdString(), timeline(diskAudio.get()).toStdString());
    }
};

// A file's header arrives after the day opened: until then its data start and its cut against the next file
// are estimated from the header of the file before it, and must follow its own header once it is in (the
// middle file: its cut; the last file: the day's length and breaks).
TEST_F(WebDayReads, AHeaderLargerThanItsNeighboursLosesNoByte)
{
    VYK_REQUIRE_PYFTPD();
    VYK_REQUIRE_VSFTPD();
    ServerSetup fast, throttled, vsftpd;
    throttled.name = "pyftpdlib at 24000 B/s";
    throttled.throttle = 24000;
    vsftpd.name = "vsftpd";
    vsftpd.vsftpd = true;
    ASSERT_NO_FATAL_FAILURE(writeLargerHeaderDay(3, 1));
    for (const ServerSetup& setup : {fast, throttled, vsftpd})
        expectTheDisksDay(setup);
    ASSERT_NO_FATAL_FAILURE(writeLargerHeaderDay(2, 1));
    expectTheDisksDay(fast);
}

// Frames of variable length (AAC): a read that reaches a frame of which only the first bytes have arrived
// waits for the rest instead of passing over them. A buffer time of 1 s lets the reads outrun the download
// (8000 B/s) inside each file.
TEST_F(WebDayReads, AnAacDayReadWhileItArrivesLosesNoFrame)
{
    VYK_REQUIRE_PYFTPD();
    const QByteArray bytes = aacFileBytes();
    ASSERT_FALSE(bytes.isEmpty());
    // Two files back to back, of 66 frames (3 065 ms) each.
    for (const int startMs : {0, 3065})
        put(storeFileName(kLocation, pcmFile(startMs, 0).start), bytes);
    ServerSetup throttled;
    throttled.name = "pyftpdlib at 8000 B/s";
    throttled.throttle = 8000;
    expectTheDisksDay(throttled, kMinimumBufferTime);
}

// IMA ADPCM of one, two and four channels (two interleaved stereo streams), a file overlapping the one
// before it by 1.5 s, a gap of 5 s: until a file's header is in, its end is estimated from the format of the
// file before it, which must not drop it from the day. The last file's transfer starts late, so that the
// reads reach it before its header.
TEST_F(WebDayReads, AMixedImaDayReadWhileItArrivesKeepsEveryFile)
{
    VYK_REQUIRE_PYFTPD();
    put(imaFile(2, 0, 1000));
    put(imaFile(4, 1000, 2000));
    put(imaFile(4, 1500, 2000));
    put(imaFile(4, 8500, 2000));
    ServerSetup throttled;
    throttled.name = "pyftpdlib at 8000 B/s";
    throttled.throttle = 8000;
    throttled.slowStartName = QFileInfo(put(imaFile(1, 10500, 1000))).fileName();
    throttled.slowStartMs = 1500;
    expectTheDisksDay(throttled, kMinimumBufferTime);
}

// A server that answers a LIST of a pattern with 550 (pyftpdlib as it comes): the folder is listed and its
// names are sifted here. Other locations, other days and other files of the folder are not the day's.
TEST_F(WebDayReads, AServerThatRefusesPatternListingsGivesTheDayOfItsFolder)
{
    VYK_REQUIRE_PYFTPD();
    for (int i = 0; i < 3; ++i)
        put(pcmFile(i * 1000, 1000));
    StoreFile other = pcmFile(0, 1000);
    other.location = QStringLiteral("North Gates");
    put(other);
    put(pcmFile(-86400000, 1000));
    put(storeFileName(kLocation, pcmFile(9000, 1000).start, QStringLiteral("txt")), "not audio");
    ServerSetup stock;
    stock.name = "pyftpdlib without patterns";
    stock.patterns = false;
    expectTheDisksDay(stock);
    ComPtr<COpenFromWeb> web = makeWeb();
    LONG files = 0;
    ASSERT_EQ(web->get_FileCount(&files), S_OK);
    EXPECT_EQ(files, 3);
}

// DOS listings, with two or four digits of the year and a 12- or 24-hour clock.
TEST_F(WebDayReads, DosListingsGiveTheDayWhateverTheirDateForm)
{
    VYK_REQUIRE_PYFTPD();
    for (int i = 0; i < 2; ++i)
        put(pcmFile(i * 1000, 1000));
    struct Form {
        const char* name;
        int years;
        bool clock24;
    };
    for (const Form form : {Form{"MM-DD-YY HH:MMAM", 2, false}, Form{"MM-DD-YYYY HH:MMPM", 4, false},
                            Form{"MM-DD-YYYY HH:MM", 4, true}}) {
        ServerSetup dos;
        dos.name = form.name;
        dos.dosYears = form.years;
        dos.dos24h = form.clock24;
        expectTheDisksDay(dos);
    }
}

// A piece the server refuses again and again (a file whose bytes from 200 000 on are answered 550): the tries
// rest half a second between them, and the read ends with the server's failure instead of "Buffering" for
// ever, once it has every byte before the refused ones: read while the download runs, and read from within
// the buffer time before them once the download has given up (the file is then opened with less than the
// buffer time present, as nothing more comes).
TEST_F(WebDayReads, APieceThatKeepsFailingIsTriedAtRestAndEndsTheRead)
{
    VYK_REQUIRE_PYFTPD();
    const StoreFile file = pcmFile(0, 20000); // 320 044 bytes
    const QString name = storeFileName(file.location, file.start);
    put(file);
    struct Case {
        const char* name;
        bool afterGivingUp;
        LONG fromMs;
    };
    for (const Case c : {Case{"while it downloads, from the start", false, 0},
                         Case{"once given up, 2.5 s before the refused bytes", true, 10000}}) {
        SCOPED_TRACE(c.name);
        ServerSetup failing;
        failing.failAfterName = name;
        failing.failAfterBytes = 200000;
        ASSERT_TRUE(startServer(failing));
        const DayRead disk = readDiskDay();
        ComPtr<COpenFromWeb> web = makeWeb();
        ASSERT_EQ(web->OpenAudio(), S_OK);
        if (c.afterGivingUp) {
            // The whole fetch, then the failed tries, after which the thread ends.
            const QDeadlineTimer bound(kReadBoundMs);
            while (!bound.hasExpired() &&
                   (pyftpd()->retrTimes(name).size() < 1 + CWebDownloader::kFetchTries ||
                    web->Core().Downloader().IsDownloadThreadRunning()))
                QThread::msleep(10);
            ASSERT_FALSE(web->Core().Downloader().IsDownloadThreadRunning());
        }
        const DayRead read = readDay(static_cast<IVYKAudioInfo*>(web.get()), 30000, c.fromMs);
        const QList<double> tries = pyftpd()->retrTimes(name);
        ASSERT_FALSE(read.timedOut) << tries.size() << " RETR";
        EXPECT_EQ(unsigned(read.end) >> 16, 0xE00Cu) << std::hex << read.end;
        EXPECT_EQ(unsigned(read.end) & 0xFFFF, 20550u) << std::hex << read.end;
        // Every byte from the read's start to the refused ones was read.
        const qsizetype from = c.fromMs * 16;
        EXPECT_EQ(read.pcm.size(), 200000 - 44 - from);
        EXPECT_TRUE(read.pcm == disk.pcm.mid(from, read.pcm.size()));
        // At most three a second (a rest of 500 ms between them), and a few in all.
        qsizetype most = 0;
        for (qsizetype i = 0; i < tries.size(); ++i)
            most = std::max(most, qsizetype(std::count_if(tries.begin() + i, tries.end(),
                                                          [&](double t) { return t < tries[i] + 1.0; })));
        EXPECT_LE(most, 3) << tries.size() << " RETR in "
                           << (tries.isEmpty() ? 0 : tries.back() - tries.front()) << " s";
        EXPECT_GE(tries.size(), 3);
        EXPECT_LE(tries.size(), 12);
    }
}

} // namespace
