/*
 * Tests a disk audio source object through its COM methods and dual interfaces against a folder of
 * store files. Each test starts from `object` and `folder`, and most call specify() first. From
 * then on the expectations describe two 3000 ms files, at 10:00:00 and 10:00:10, giving a 6000 ms
 * audio. The tests cover path and location checks, lazy opening and its events, decoded reading,
 * ranges by time and position, file lists, growth by added files, options, dispatch tables,
 * saving, cloning and system information.
 */
#include "sources/disk/open_from_disk.h"
#include "sources/disk/tests/open_from_disk/audio_event_log.h"
#include "sources/disk/tests/open_from_disk/open_from_disk_fixture.h"

#include "platform/com/task_memory.h"
#include "platform/com/variant.h"
#include "shared/convert/vyk_audio_data.h"
#include "shared/time/vyk_date_time.h"
#include "testing/storegen/store_writer.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>
#include <vector>

using namespace store_fixture;
using namespace open_from_disk_testing;

namespace {

// The path keeps its case; foreign protocols, missing folders and empty texts are refused with their codes.
TEST_F(OpenFromDiskTest, PathIsCheckedAndKeptAsGiven)
{
    // Each path is paired with the code put_Path must return; the cases run in order and only the
    // last is accepted, so it is what get_Path reports.
    struct Case {
        QString path;
        HRESULT expected;
    };
    const Case cases[] = {
        {folder, HRESULT(0xE0156002)},
        {QStringLiteral("ftp://server/store"), HRESULT(0xE0156002)},
        {QStringLiteral("file://") + folder + QStringLiteral("/missing"), HRESULT(0xE0150003)},
        {QStringLiteral("file://"), HRESULT(0xE0150003)},
        {QStringLiteral("FILE://") + folder, S_OK},
    };
    // The streamed path names the case that failed.
    for (const Case& c : cases)
        EXPECT_EQ(object->put_Path(c.path), c.expected) << c.path.toStdString();
    // The protocol comes back lower case while the folder part keeps its case.
    QString path;
    ASSERT_EQ(object->get_Path(&path), S_OK);
    EXPECT_EQ(path, QStringLiteral("file://") + folder);

    EXPECT_EQ(object->put_Location(QString()), E_INVALIDARG);
    // A location of 29 characters is refused with its own code, and 28 is accepted, so 28 is the
    // longest allowed.
    EXPECT_EQ(object->put_Location(QString(29, QLatin1Char('x'))), HRESULT(0xE0156067));
    EXPECT_EQ(object->put_Location(QString(28, QLatin1Char('x'))), S_OK);
    EXPECT_EQ(object->put_Date(-1), E_INVALIDARG);
}

TEST_F(OpenFromDiskTest, UnspecifiedAudioFailsToOpen)
{
    QString text;
    // Before any path is accepted, get_Path fails with a code instead of giving an empty text.
    EXPECT_EQ(object->get_Path(&text), HRESULT(0xE0156001));
    // No accepted path: another source may load it.
    EXPECT_EQ(object->OpenAudio(), HRESULT(0xE0156002));
    // Path, location and date are all accepted, yet opening fails below, as no audio is found for
    // them.
    ASSERT_EQ(object->put_Path(QStringLiteral("file://") + folder), S_OK);
    ASSERT_EQ(object->put_Location(QStringLiteral("Nobody")), S_OK);
    ASSERT_EQ(object->put_Date(dateOf(at(12, 0, 0))), S_OK);
    // Only the low 16 bits of the result are compared.
    EXPECT_EQ(object->OpenAudio() & 0xFFFF, 24607);
    SHORT available = 0;
    // Even after the failed open the range count reads 1.
    EXPECT_EQ(object->get_RangeAvailable(&available), S_OK);
    EXPECT_EQ(available, 1);
}

// The first getter opens the audio and fires the five events of opening in order; a second fires nothing;
// a changed location closes it.
TEST_F(OpenFromDiskTest, OpeningFiresItsEventsOnceAndClosingFiresClosed)
{
    // The log is advised before specify(), and the ids below hold nothing before the opening
    // events, so specifying fires none of them.
    ComPtr<CEventLog> log;
    ASSERT_EQ(CEventLog::create(log), S_OK);
    DWORD cookie = 0;
    ASSERT_EQ(object->m_events.Advise(static_cast<_DVYKAudioEvents*>(log.get()), &cookie), S_OK);
    specify();

    LONG length = 0;
    // This first getter opens the audio: 6000 ms, the two files' 3000 ms each.
    ASSERT_EQ(object->get_AudioLength(&length), S_OK);
    EXPECT_EQ(length, 6000);
    ASSERT_EQ(object->get_AudioLength(&length), S_OK);
    // waitFor is used because events may arrive after the call returns; five here and six later
    // prove the second getter fired nothing.
    ASSERT_TRUE(log->waitFor(5));
    ASSERT_EQ(object->put_Location(QStringLiteral("FRONT DESK")), S_OK); // same location: stays open
    // A different location closes the audio and fires DISPID 7.
    ASSERT_EQ(object->put_Location(QStringLiteral("Back Door")), S_OK);
    ASSERT_TRUE(log->waitFor(6));
    ASSERT_EQ(object->m_events.Unadvise(cookie), S_OK);
    EXPECT_EQ(log->ids, (std::vector<DISPID>{1, 2, 3, 4, 5, 7}));
    EXPECT_EQ(log->values[0], QStringLiteral("file://") + folder);
    // The third event carries the range as "start-end" text, 0 to the 6000 ms length.
    EXPECT_EQ(log->values[2], QStringLiteral("0-6000"));

    QString name;
    ASSERT_EQ(object->put_Location(QStringLiteral("Front Desk")), S_OK);
    ASSERT_EQ(object->get_DisplayName(&name), S_OK);
    // The display name begins with the location as set, followed by " - ".
    EXPECT_TRUE(name.startsWith(QStringLiteral("Front Desk - "))) << name.toStdString();
}

// Decoded reading from the range start to its end gives the source audio of both files, then
// VYK_END_OF_RANGE.
TEST_F(OpenFromDiskTest, ReadsTheRangeToItsEndAsTheSourceAudio)
{
    specify();
    WAVEFORMATEX pcm{};
    pcm.wFormatTag = VYK_OUTPUT_PCM;
    // PCM output is asked for before the seek, so every block read is decoded.
    ASSERT_EQ(object->SetOutputFormat(&pcm), S_OK);
    ASSERT_EQ(object->Seek(0), S_OK);
    QByteArray read;
    std::vector<HRESULT> results;
    HRESULT hr = S_OK;
    // The cap of 1000 reads stops the loop if the end code never comes.
    for (int i = 0; i < 1000; ++i) {
        VYKAUDIODATA data;
        WAVEFORMATEX* format = nullptr;
        LONG position = 0;
        hr = object->ReadAudio(&data, &format, &position);
        // Failed reads carry no data, so the loop stops before touching the buffers.
        if (FAILED(hr)) break;
        results.push_back(hr);
        // Each block may hold several buffers; they are appended in order and then freed with the
        // returned format, which the caller owns.
        for (DWORD b = 0; b < data.dwCount; ++b)
            read.append(reinterpret_cast<const char*>(data.pBuffers[b].pBuffer),
                        int(data.pBuffers[b].dwSize));
        FreeAudioData(data);
        CoTaskMemFree(format);
    }
    EXPECT_EQ(hr, HRESULT(0xE0156015));
    // The gap between the files adds no bytes, so the expected data are the two files' 3000 ms
    // back to back.
    const QByteArray source = audioData(files[0].format, 3000) + audioData(files[1].format, 3000);
    EXPECT_TRUE(read == source) << read.size() << " bytes read, " << source.size() << " expected";
    ASSERT_GE(results.size(), 2u);
    // Only the first read of an opening announces the format; later reads return plain S_OK.
    EXPECT_EQ(results[0], VYK_S_FORMAT_CHANGED);
    EXPECT_EQ(results[1], S_OK);

    WAVEFORMATEX* format = nullptr;
    ASSERT_EQ(object->GetFormat(&format), S_OK);
    EXPECT_EQ(format->wFormatTag, WAVE_FORMAT_PCM);
    CoTaskMemFree(format);
    SHORT channels = 0;
    EXPECT_EQ(object->get_Channels(&channels), S_OK);
    EXPECT_EQ(channels, 1);

    // A new opening announces the format again.
    ASSERT_EQ(object->CloseAudio(), S_OK);
    ASSERT_EQ(object->Seek(0), S_OK);
    VYKAUDIODATA data;
    LONG position = 0;
    // After CloseAudio and a seek, the first read announces the format again.
    ASSERT_EQ(object->ReadAudio(&data, &format, &position), VYK_S_FORMAT_CHANGED);
    FreeAudioData(data);
    CoTaskMemFree(format);
}

// Times of day are taken on the audio's day; an end time covers its whole second; an end in a gap is
// ended before the gap.
TEST_F(OpenFromDiskTest, RangeByTime)
{
    specify();
    // One second expressed as a fraction of a day.
    const DATE second = 1.0 / 86400.0;
    // Taking away the whole days leaves 10:00:01 as a bare time of day, taken on the audio's day:
    // position 1000.
    ASSERT_EQ(object->put_RangeStart(dateOf(at(10, 0, 1)) - std::floor(dateOf(at(10, 0, 1)))), S_OK);
    LONG start = 0;
    ASSERT_EQ(object->get_RangeStartPosition(&start), S_OK);
    EXPECT_EQ(start, 1000);
    ASSERT_EQ(object->put_RangeEnd(dateOf(at(10, 0, 11))), S_OK);
    LONG end = 0;
    ASSERT_EQ(object->get_RangeEndPosition(&end), S_OK);
    // 10:00:11 covers up to 10:00:11.999, and the second file's 10:00:10 is position 3000: 3000 +
    // 1999 = 4999.
    EXPECT_EQ(end, 4999);

    // An end inside the gap ends the range at the last millisecond before it.
    EXPECT_TRUE(SUCCEEDED(object->SetRange(dateOf(at(10, 0, 1)), dateOf(at(10, 0, 5)))));
    ASSERT_EQ(object->get_RangeEndPosition(&end), S_OK);
    EXPECT_EQ(end, 2999);
    // An end half a second into 10:00:11 is accepted and read back unrounded.
    EXPECT_EQ(object->SetRange(dateOf(at(10, 0, 1)), dateOf(at(10, 0, 11)) + second / 2), S_OK);
    DATE rangeEnd = 0;
    ASSERT_EQ(object->get_RangeEnd(&rangeEnd), S_OK);
    EXPECT_DOUBLE_EQ(rangeEnd, dateOf(at(10, 0, 11)) + second / 2);

    // 7000 lies past the 6000 ms length.
    EXPECT_EQ(object->put_RangeStartPosition(7000), HRESULT(0xE0156028));
    LONG segStart = -1;
    LONG segEnd = -1;
    // The whole audio is one segment ending at 6000, so index 1 is refused.
    EXPECT_EQ(object->GetSegment(0, &segStart, &segEnd), S_OK);
    EXPECT_EQ(segEnd, 6000);
    EXPECT_EQ(object->GetSegment(1, &segStart, &segEnd), HRESULT(0xE015A002));
}

// The file lists of three files: paths in start order, positions, files by position, time and index.
TEST_F(OpenFromDiskTest, FileLists)
{
    // The third file, 1000 ms at 10:00:20, is written before specify() so it is found on opening;
    // it spans positions 6000 to 7000.
    const QString third = writeStoreFile(
        folder, StoreFile{QStringLiteral("Front Desk"), at(10, 0, 20), StoreFormat::pcm(1, 8000, 16), 1000});
    ASSERT_FALSE(third.isEmpty());
    specify();
    Variant list;
    ASSERT_EQ(object->get_Files(&list), S_OK);
    ASSERT_TRUE(list.isArray());
    ASSERT_EQ(list.parray()->count(), 3u);
    Variant element;
    list.parray()->getElement(2, &element);
    EXPECT_EQ(element.bstrVal(), third);

    Variant positions;
    // The file holding 3500 starts at 3000, and the third starts at 6000, giving two positions.
    ASSERT_EQ(object->GetFilePositions(Variant(LONG(3500)), Variant(LONG(6000)), &positions), S_OK);
    ASSERT_EQ(positions.parray()->count(), 2u);
    positions.parray()->getElement(0, &element);
    EXPECT_EQ(element.lVal(), 3000);

    struct Case {
        Variant which;
        HRESULT expected;
        QString file;
    };
    // A file is chosen by SHORT index, LONG position or DATE time: 6500 and 10:00:21 fall inside
    // the third file, 10:00:05 falls in the gap, and index 3 is past the last.
    const Case cases[] = {
        {Variant(SHORT(2)), S_OK, third},
        {Variant(LONG(6500)), S_OK, third},
        {Variant::fromDate(dateOf(at(10, 0, 21))), S_OK, third},
        {Variant::fromDate(dateOf(at(10, 0, 5))), HRESULT(0xE0156028), {}}, // in a gap
        {Variant(SHORT(3)), E_INVALIDARG, {}},
    };
    for (const Case& c : cases) {
        QString file;
        EXPECT_EQ(object->get_File(c.which, &file), c.expected);
        if (c.expected == S_OK) {
            EXPECT_EQ(file, QStringLiteral("file://") + c.file);
        }
    }
    // A start of 9000 beyond the 7000 ms audio, with an end of -1, is refused.
    EXPECT_EQ(object->GetFiles(Variant(LONG(9000)), Variant(LONG(-1)), &list), E_INVALIDARG);
    EXPECT_EQ(object->RemoveFile(third), E_NOTIMPL);
    LONG count = 0;
    ASSERT_EQ(object->get_FileCount(&count), S_OK);
    EXPECT_EQ(count, 3);
}

// A file of the location added from outside after the last one makes the audio longer and fires the growth.
TEST_F(OpenFromDiskTest, AddFileGrowsTheAudio)
{
    specify();
    LONG length = 0;
    // Opening here, before the log is advised, keeps the opening events out of the log.
    ASSERT_EQ(object->get_AudioLength(&length), S_OK);
    ComPtr<CEventLog> log;
    ASSERT_EQ(CEventLog::create(log), S_OK);
    DWORD cookie = 0;
    ASSERT_EQ(object->m_events.Advise(static_cast<_DVYKAudioEvents*>(log.get()), &cookie), S_OK);
    const StoreFile later{QStringLiteral("Front Desk"), at(10, 0, 30), StoreFormat::pcm(1, 8000, 16), 2000};
    const QString path = writeStoreFile(folder, later);
    ASSERT_FALSE(path.isEmpty());
    // A negative size is refused before the file is looked at.
    EXPECT_EQ(object->AddFile(path, -1), E_INVALIDARG);
    ASSERT_EQ(object->AddFile(path, LONG(QFileInfo(path).size())), S_OK);
    ASSERT_TRUE(log->waitFor(4));
    ASSERT_EQ(object->m_events.Unadvise(cookie), S_OK);
    // Growth fires events 2 to 5, but not the first opening event or the closing one.
    EXPECT_EQ(log->ids, (std::vector<DISPID>{2, 3, 4, 5}));
    // The new length is 6000 + 2000 = 8000 ms, the added file lying after the last.
    EXPECT_EQ(log->values[0], QStringLiteral("8000"));
    ASSERT_EQ(object->get_AudioLength(&length), S_OK);
    EXPECT_EQ(length, 8000);
}

TEST_F(OpenFromDiskTest, OptionsSetTheBufferCountAndLiveEnd)
{
    ComPtr<IVykOpenFromDiskOptions> options;
    ASSERT_EQ(object->QueryInterface(IID_IVykOpenFromDiskOptions, options.putVoid()), S_OK);
    SHORT count = 0;
    ASSERT_EQ(object->get_BufferCount(&count), S_OK);
    // Until set, the buffer count reads -1.
    EXPECT_EQ(count, -1);
    EXPECT_EQ(options->put_BufferCount(0), E_INVALIDARG);
    ASSERT_EQ(options->put_BufferCount(6), S_OK);
    ASSERT_EQ(object->get_BufferCount(&count), S_OK);
    EXPECT_EQ(count, 6);
    ASSERT_EQ(options->put_LiveEnd(5), S_OK);
    LONG liveEnd = 0;
    ASSERT_EQ(options->get_LiveEnd(&liveEnd), S_OK);
    // LiveEnd set to 5 reads back as 1, so the stored value is not the one given.
    EXPECT_EQ(liveEnd, 1);
}

// Each further dual interface answers Invoke and GetIDsOfNames from its own member table, on the object; the
// object's IDispatch stays IVYKAudioInfo's. The tables share DISPIDs, so a call served by the wrong table or
// run on the wrong object would answer differently.
TEST_F(OpenFromDiskTest, FurtherDualInterfacesServeTheirOwnTables)
{
    specify();
    ComPtr<IDispatch> files, options, systemInfo, dispatch;
    ASSERT_EQ(object->QueryInterface(IID_IVYKAudioFiles, files.putVoid()), S_OK);
    ASSERT_EQ(object->QueryInterface(IID_IVykOpenFromDiskOptions, options.putVoid()), S_OK);
    ASSERT_EQ(object->QueryInterface(IID_IVYKSystemInfo, systemInfo.putVoid()), S_OK);
    ASSERT_EQ(object->QueryInterface(IID_IDispatch, dispatch.putVoid()), S_OK);
    // The object's IDispatch is the IVYKAudioInfo one, not any of the further interfaces.
    EXPECT_EQ(dispatch.get(), static_cast<IDispatch*>(static_cast<IVYKAudioInfo*>(object.get())));

    // Setting through the options' Invoke must change the object itself, as the direct getter
    // shows.
    ASSERT_EQ(platform::dispatchPutProperty(options.get(), DISPID_OPENFROMDISKOPTIONS_BUFFERCOUNT,
                                            Variant(std::int16_t(6))),
              S_OK);
    SHORT count = 0;
    ASSERT_EQ(object->get_BufferCount(&count), S_OK);
    EXPECT_EQ(count, 6);
    ASSERT_EQ(
        platform::dispatchPutProperty(options.get(), DISPID_OPENFROMDISKOPTIONS_LIVEEND, Variant(LONG(5))),
        S_OK);
    Variant liveEnd;
    ASSERT_EQ(platform::dispatchGetProperty(options.get(), DISPID_OPENFROMDISKOPTIONS_LIVEEND, &liveEnd),
              S_OK);
    EXPECT_EQ(liveEnd, Variant(LONG(1)));

    LONG fileCount = 0;
    ASSERT_EQ(object->get_FileCount(&fileCount), S_OK);
    Variant byDispatch;
    ASSERT_EQ(platform::dispatchGetProperty(files.get(), DISPID_VYKAUDIOFILES_FILECOUNT, &byDispatch), S_OK);
    EXPECT_EQ(byDispatch, Variant(fileCount));

    Variant direct;
    ASSERT_EQ(object->get_SystemInfo(&direct), S_OK);
    ASSERT_EQ(platform::dispatchGetProperty(systemInfo.get(), DISPID_VYKSYSTEMINFO_SYSTEMINFO, &byDispatch),
              S_OK);
    // System info comes through Invoke as an array of BSTRs equal to the direct call's.
    ASSERT_EQ(byDispatch.vt(), VARTYPE(VT_ARRAY | VT_BSTR));
    ASSERT_EQ(byDispatch.parray()->count(), direct.parray()->count());
    EXPECT_EQ(byDispatch.parray()->data<QString>()[0], direct.parray()->data<QString>()[0]);

    struct Name {
        const char* name;
        IDispatch* target;
        HRESULT expected;
        DISPID id;
    };
    const Name names[] = {
        {"FileCount", files.get(), S_OK, DISPID_VYKAUDIOFILES_FILECOUNT},
        {"LiveEnd", options.get(), S_OK, DISPID_OPENFROMDISKOPTIONS_LIVEEND},
        {"SystemInfo", systemInfo.get(), S_OK, DISPID_VYKSYSTEMINFO_SYSTEMINFO},
        {"LiveEnd", files.get(), DISP_E_UNKNOWNNAME, DISPID_UNKNOWN},
        {"FileCount", dispatch.get(), DISP_E_UNKNOWNNAME, DISPID_UNKNOWN},
        {"SystemInfo", options.get(), DISP_E_UNKNOWNNAME, DISPID_UNKNOWN},
    };
    for (const Name& n : names) {
        SCOPED_TRACE(n.name);
        const QString name = QString::fromLatin1(n.name);
        DISPID id = 0;
        EXPECT_EQ(n.target->GetIDsOfNames(GUID_NULL, &name, 1, 0, &id), n.expected);
        // A refused name leaves DISPID_UNKNOWN in the id.
        EXPECT_EQ(id, n.id);
    }
}

// The audio description saved into a plain bag loads into a new object as the same audio and range (to the
// second).
TEST_F(OpenFromDiskTest, SavesAndLoadsTheAudioDescription)
{
    specify();
    // Positions 1000 and 4000 lie in the first and second file.
    ASSERT_EQ(object->SetRangePositions(1000, 4000), S_OK);
    ComPtr<CMapBag> bag;
    ASSERT_EQ(CMapBag::create(bag), S_OK);
    ASSERT_EQ(object->Save(bag.get(), TRUE, TRUE), S_OK);
    // Saving writes five values into the bag.
    EXPECT_EQ(bag->values.size(), 5u);

    ComPtr<COpenFromDisk> copy;
    ASSERT_EQ(COpenFromDisk::create(copy), S_OK);
    ASSERT_EQ(copy->Load(bag.get(), nullptr), S_OK);
    QString path;
    ASSERT_EQ(copy->get_Path(&path), S_OK);
    EXPECT_EQ(path, QStringLiteral("file://") + folder);
    LONG start = 0;
    LONG end = 0;
    ASSERT_EQ(copy->get_RangeStartPosition(&start), S_OK);
    ASSERT_EQ(copy->get_RangeEndPosition(&end), S_OK);
    EXPECT_EQ(start, 1000);
    EXPECT_EQ(end, 4999); // a range end time covers its whole second
    // A null bag is refused.
    EXPECT_EQ(copy->Load(nullptr, nullptr), E_INVALIDARG);
}

// A clone of open audio has the same files, range and audio description, and is open without monitoring.
TEST_F(OpenFromDiskTest, ClonesThroughItsClassFactory)
{
    specify();
    ASSERT_EQ(object->SetRangePositions(1000, 4000), S_OK);
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(object->QueryInterface(IClassFactory::iid, factory.putVoid()), S_OK);
    ComPtr<IVYKAudioInfo> clone;
    // CreateInstance on the object's own factory gives a clone of the current audio.
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IVYKAudioInfo, clone.putVoid()), S_OK);
    QString path;
    ASSERT_EQ(clone->get_Path(&path), S_OK);
    EXPECT_EQ(path, QStringLiteral("file://") + folder);
    LONG start = 0;
    LONG end = 0;
    LONG length = 0;
    ASSERT_EQ(clone->get_RangeStartPosition(&start), S_OK);
    ASSERT_EQ(clone->get_RangeEndPosition(&end), S_OK);
    ASSERT_EQ(clone->get_AudioLength(&length), S_OK);
    EXPECT_EQ(start, 1000);
    // Unlike saving and loading, cloning keeps the end position 4000 exactly.
    EXPECT_EQ(end, 4000);
    EXPECT_EQ(length, 6000);
    SHORT monitoring = 1;
    ASSERT_EQ(clone->get_Monitoring(&monitoring), S_OK);
    // The clone starts with monitoring off.
    EXPECT_EQ(monitoring, 0);
    // The same files, in the same order.
    ComPtr<IVYKAudioFiles> cloneFiles;
    ASSERT_EQ(clone->QueryInterface(IID_IVYKAudioFiles, cloneFiles.putVoid()), S_OK);
    Variant own;
    Variant cloned;
    ASSERT_EQ(object->get_Files(&own), S_OK);
    ASSERT_EQ(cloneFiles->get_Files(&cloned), S_OK);
    ASSERT_EQ(cloned.parray()->count(), 2u);
    ASSERT_EQ(own.parray()->count(), 2u);
    for (LONG i = 0; i < 2; ++i) {
        Variant a;
        Variant b;
        own.parray()->getElement(i, &a);
        cloned.parray()->getElement(i, &b);
        EXPECT_EQ(b.bstrVal(), a.bstrVal());
    }
    // LockServer is refused with E_FAIL.
    EXPECT_EQ(factory->LockServer(TRUE), E_FAIL);
}

// Two lines while the audio is not open; twelve for open store audio.
TEST_F(OpenFromDiskTest, SystemInfoLines)
{
    Variant info;
    ASSERT_EQ(object->get_SystemInfo(&info), S_OK);
    ASSERT_TRUE(info.isArray());
    // Before specify() there are only two lines.
    EXPECT_EQ(info.parray()->count(), 2u);
    specify();
    // The audio is opened explicitly so that the store lines are added.
    ASSERT_EQ(object->OpenAudio(), S_OK);
    ASSERT_EQ(object->get_SystemInfo(&info), S_OK);
    ASSERT_EQ(info.parray()->count(), 12u);
    Variant line;
    info.parray()->getElement(11, &line);
    // The last of the twelve lines is the channel count, indented four spaces and tab-separated.
    EXPECT_EQ(line.bstrVal(), QStringLiteral("    Channels\t1"));
}

} // namespace
