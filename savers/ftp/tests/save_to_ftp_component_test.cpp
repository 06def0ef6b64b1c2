// The saver as the suite reaches it: a day of PCM, IMA ADPCM and MPEG layer 3 files opened through
// "VYK.AudioManager" from a folder ("VYK.OpenFromDisk") or from pyftpdlib ("VYK.OpenFromWeb"), cloned and
// given to "VYK.AudioSaver", whose Save with an "ftp://" destination routes to the registered "VYK.SaveToFTP"
// (past "VYK.SaveToDisk", which refuses it); the uploaded folder then reads back through "VYK.OpenFromDisk"
// as the range, and a second save sends nothing. A range still downloading is saved, to a folder or a server,
// once it has arrived, as the same files. Each saver's own automation face, as a late-bound client calls it.
#include "interfaces/vyk_error_codes.h"
#include "platform/com/activation.h"
#include "platform/com/class_factory.h"
#include "platform/com/connection_points.h"
#include "savers/disk/writer/store_names.h"
#include "shared/time/vyk_date_time.h"
#include "testing/component_registry.h"
#include "testing/pyftpd_server.h"
#include "testing/save_test_support.h"
#include "testing/storegen/store_writer.h"
#include "testing/temp_registry.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

using namespace save_testing;
using namespace store_fixture;

namespace {

const QString kLocation = QStringLiteral("Court 5");

class SaveToFtpComponentTest : public TempRegistryTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        for (auto [library, path] :
             {std::pair{&m_saver, VYK_SAVE_TO_FTP_LIBRARY}, std::pair{&m_diskSaver, VYK_SAVE_TO_DISK_LIBRARY},
              std::pair{&m_ftp, VYK_FTP_LIBRARY}, std::pair{&m_disk, VYK_OPEN_FROM_DISK_LIBRARY},
              std::pair{&m_web, VYK_OPEN_FROM_WEB_LIBRARY}, std::pair{&m_bags, VYK_PROP_BAGS_LIBRARY},
              std::pair{&m_dialogs, VYK_DIALOGS_LIBRARY}, std::pair{&m_decoder, VYK_MPEG_DECODER_LIBRARY}}) {
            ASSERT_TRUE(library->load(QString::fromUtf8(path)));
            ASSERT_EQ(library->call("DllRegisterServer"), S_OK);
        }
        ASSERT_TRUE(QDir(m_root.path()).mkdir(QStringLiteral("rec")));
        ASSERT_TRUE(QDir(m_root.path()).mkdir(QStringLiteral("day")));
    }
    void TearDown() override
    {
        m_server.reset();
        CoFreeUnusedLibraries();
        for (auto* library :
             {&m_decoder, &m_dialogs, &m_bags, &m_web, &m_disk, &m_ftp, &m_diskSaver, &m_saver})
            library->unload();
        CoUninitialize();
    }

    // The server's folder "rec" holds the day: PCM, then IMA ADPCM at its end (a boundary), then after a gap
    // of 2 s MPEG layer 3, each `fileMs` long; "day" is the save's destination. `asSaved`: the files carry
    // the names a save gives them and no chunks but "fmt " and "data", as a save writes them. `holdFrom`:
    // while the server holds, a RETR of the file `held` (0 to 2) sends none of its bytes from there on (0:
    // never held).
    void writeDayAndStartServer(bool asSaved = false, qint64 holdFrom = 0, int held = 2, DWORD fileMs = 4000)
    {
        const StoreFormat formats[] = {StoreFormat::pcm(1, 8000, 16), StoreFormat::imaAdpcm(1, 8000),
                                       StoreFormat::mp3(1)};
        for (int i = 0; i < 3; ++i) {
            StoreFile file;
            file.location = kLocation;
            file.start = addMilliseconds(kStart, i * fileMs + (i == 2 ? 2000 : 0));
            file.format = formats[i];
            file.durationMs = fileMs;
            file.extraChunks = !asSaved;
            QString written = writeStoreFile(dayFolder(), file);
            ASSERT_FALSE(written.isEmpty());
            if (asSaved) {
                const QString renamed =
                    QDir(dayFolder()).filePath(BuildStoreName(kLocation, file.start, true));
                ASSERT_TRUE(QFile::rename(written, renamed));
                written = renamed;
            }
            if (i == held) m_heldFile = QFileInfo(written).fileName();
        }
        ftp_test::PyFtpdOptions options;
        options.root = m_root.path();
        options.anonymous = true;
        options.listWildcards = true;
        if (holdFrom > 0) {
            options.holdName = m_heldFile;
            options.holdAfterBytes = holdFrom;
        }
        m_server = std::make_unique<ftp_test::PyFtpdServer>(options);
        ASSERT_NE(m_server->port(), 0) << m_server->error().toStdString();
    }
    ftp_test::PyFtpdServer& server() { return *m_server; }
    // The name of the file the server holds.
    const QString& heldFile() const { return m_heldFile; }
    QString dayFolder() const { return m_root.filePath(QStringLiteral("rec")); }
    QString uploadFolder() const { return m_root.filePath(QStringLiteral("day")); }
    QString ftpPath(const QString& folder) const
    {
        return QStringLiteral("ftp://127.0.0.1:%1/%2").arg(m_server->port()).arg(folder);
    }
    DATE date() const { return CVykDateTime(kStart).GetDate(); }

    // The day opened through the audio manager's category walk, cloned, the clone's range set (an end of
    // -1 is the end of the day). A web source's day is known when its length is that of the server's folder
    // (with `known`; else once it has one) and, with `arrived`, its range has arrived.
    ComPtr<IVYKAudioInfo> openClone(const QString& path, LONG start, LONG end, bool arrived = true,
                                    bool known = true)
    {
        LONG dayLength = 0;
        {
            ComPtr<IVYKAudioInfo> local = openDay(dayFolder(), kLocation, date());
            EXPECT_TRUE(local && SUCCEEDED(local->get_AudioLength(&dayLength)) && dayLength > 0);
        }
        ComPtr<IVYKAudio> manager;
        EXPECT_EQ(platform::createInstance(QStringLiteral("VYK.AudioManager"), manager), S_OK);
        if (!manager) return {};
        EXPECT_EQ(manager->put_Path(path), S_OK);
        EXPECT_EQ(manager->put_Location(kLocation), S_OK);
        EXPECT_EQ(manager->put_Date(date()), S_OK);
        ComPtr<IDispatch> opened;
        EXPECT_EQ(manager.as<IVYKSpecifyAudio>()->get_Audio(opened.put()), S_OK);
        if (!opened) return {};
        LONG length = 0;
        EXPECT_TRUE(waitUntil([&] {
            return SUCCEEDED(opened.as<IVYKAudioInfo>()->get_AudioLength(&length)) &&
                   (known ? length == dayLength : length > 0);
        })) << length
            << " of " << dayLength << " ms";
        ComPtr<IDispatch> clone;
        EXPECT_EQ(opened.as<IClassFactory>()->CreateInstance(nullptr, IID_IDispatch, clone.putVoid()), S_OK);
        if (!clone) return {};
        ComPtr<IVYKAudioInfo> audio = clone.as<IVYKAudioInfo>();
        EXPECT_TRUE(SUCCEEDED(audio->SetRangePositions(start, end < 0 ? dayLength : end)));
        if (!arrived) return audio;
        EXPECT_TRUE(waitUntil([&] {
            SHORT all = 0;
            return SUCCEEDED(audio->get_RangeAvailable(&all)) && all;
        })) << "the range did not arrive";
        return audio;
    }
    // Polls the condition every 20 ms for up to a minute.
    static bool waitUntil(const std::function<bool()>& condition)
    {
        QElapsedTimer waited;
        waited.start();
        while (!condition()) {
            if (waited.elapsed() > 60000) return false;
            QThread::msleep(20);
        }
        return true;
    }

    // "VYK.AudioSaver" given the audio and an ftp:// destination, its sink advised.
    struct Save {
        ComPtr<IVYKSaveAudio> saver;
        ComPtr<SaveSink> sink;
        ComPtr<IConnectionPoint> point;
        DWORD cookie = 0;
        ~Save()
        {
            if (point) point->Unadvise(cookie);
        }
    };
    void prepareSave(Save& save, IVYKAudioInfo* audio, const QString& destination)
    {
        ASSERT_EQ(platform::createInstance(QStringLiteral("VYK.AudioSaver"), save.saver), S_OK);
        ASSERT_EQ(SaveSink::create(save.sink), S_OK);
        ASSERT_EQ(save.saver.as<IConnectionPointContainer>()->FindConnectionPoint(DIID__DVYKSaveEvents,
                                                                                  save.point.put()),
                  S_OK);
        ASSERT_EQ(save.point->Advise(static_cast<IDispatch*>(save.sink.get()), &save.cookie), S_OK);
        ComPtr<IDispatch> dispatch;
        ASSERT_EQ(audio->QueryInterface(IID_IDispatch, dispatch.putVoid()), S_OK);
        ASSERT_EQ(save.saver.as<IVYKSpecifyAudio>()->put_Audio(dispatch.get()), S_OK);
        ASSERT_EQ(save.saver->put_Path(destination), S_OK);
    }
    // Runs one Save to its end, `begun` called once Save has returned: the events are those of a completed
    // save.
    static void saveCompletes(Save& save, const std::function<void()>& begun = {})
    {
        save.sink->clear();
        ASSERT_EQ(save.saver->Save(), S_OK);
        if (begun) {
            ASSERT_NO_FATAL_FAILURE(begun());
        }
        ASSERT_TRUE(save.sink->waitForEnd(60000));
        QString told; // every event, for the failure message
        for (const SaveEvent& event : save.sink->events())
            told +=
                QStringLiteral("%1:%2:%3; ").arg(event.dispid).arg(ULONG(event.value), 0, 16).arg(event.text);
        EXPECT_EQ(dispids(save.sink->events()),
                  (std::vector<DISPID>{DISPID_SAVEEVENTS_SAVESTARTED, DISPID_SAVEEVENTS_SAVEPROGRESS,
                                       DISPID_SAVEEVENTS_SAVECOMPLETE}))
            << told.toStdString();
    }

    // The source's day opened, cloned and saved over a range that cuts its first file and spans the
    // boundary and the gap; the upload reads back as the range and a second save sends nothing.
    void saveTheRangeAndReadItBack(const QString& sourcePath)
    {
        ComPtr<IVYKAudioInfo> clone = openClone(sourcePath, 1500, 11000);
        ASSERT_TRUE(clone);
        const QByteArray expected = readRangePcm(clone.get());
        ASSERT_FALSE(expected.isEmpty());

        Save save;
        ASSERT_NO_FATAL_FAILURE(prepareSave(save, clone.get(), ftpPath(QStringLiteral("day"))));
        ASSERT_NO_FATAL_FAILURE(saveCompletes(save));
        // By the bytes the server has: rising to 100, at least one figure for each file named.
        std::vector<LONG> upload;
        for (const SaveEvent& event : save.sink->events())
            if (event.dispid == DISPID_SAVEEVENTS_SAVEPROGRESS && event.value > 50)
                upload.push_back(event.value);
        EXPECT_TRUE(std::is_sorted(upload.begin(), upload.end()) && upload.size() >= 3 &&
                    upload.back() == 100)
            << ::testing::PrintToString(upload);

        EXPECT_EQ(QDir(uploadFolder()).entryList(QDir::Files | QDir::Hidden).size(), 3);
        {
            ComPtr<IVYKAudioInfo> saved = openDay(uploadFolder(), kLocation, date());
            ASSERT_TRUE(saved);
            EXPECT_TRUE(readRangePcm(saved.get()) == expected);
        }

        // Everything is there: the second save sends nothing.
        const auto before = digests(uploadFolder());
        ASSERT_NO_FATAL_FAILURE(saveCompletes(save));
        EXPECT_EQ(digests(uploadFolder()), before);
    }

    static QStringList names(const std::map<QString, QByteArray>& files)
    {
        QStringList list;
        for (const auto& [name, digest] : files)
            list << name;
        return list;
    }
    static std::map<QString, QByteArray> digests(const QString& folder)
    {
        std::map<QString, QByteArray> files;
        for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
            QFile file(QDir(folder).filePath(name));
            if (file.open(QIODevice::ReadOnly))
                files[name] = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1);
        }
        return files;
    }

    const FILETIME kStart = fileTime(2026, 12, 13, 10);
    QTemporaryDir m_root;

private:
    LoadedComponentLibrary m_saver;
    LoadedComponentLibrary m_diskSaver;
    LoadedComponentLibrary m_ftp;
    LoadedComponentLibrary m_disk;
    LoadedComponentLibrary m_web;
    LoadedComponentLibrary m_bags;
    LoadedComponentLibrary m_dialogs;
    LoadedComponentLibrary m_decoder;
    std::unique_ptr<ftp_test::PyFtpdServer> m_server;
    QString m_heldFile;
};

// Sets an environment variable for a scope, then restores it.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const QByteArray& value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnvironment()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

} // namespace

TEST_F(SaveToFtpComponentTest, ADayOfThreeFormatsFromAFolderGoesUpAndReadsBack)
{
    VYK_REQUIRE_PYFTPD();
    ASSERT_NO_FATAL_FAILURE(writeDayAndStartServer());
    saveTheRangeAndReadItBack(QStringLiteral("file://") + dayFolder());
}

TEST_F(SaveToFtpComponentTest, ADayOfThreeFormatsFromTheWebGoesUpAndReadsBack)
{
    VYK_REQUIRE_PYFTPD();
    ASSERT_NO_FATAL_FAILURE(writeDayAndStartServer());
    saveTheRangeAndReadItBack(ftpPath(QStringLiteral("rec")));
}

// A web source's downloads and the save's spool files bear the same names in the same temporary folder; each
// lives in a private folder of its own, so the save neither overwrites nor removes what the source
// downloaded.
TEST_F(SaveToFtpComponentTest, AWebSourcedRangeIsNamedAsItsDownloads)
{
    VYK_REQUIRE_PYFTPD();
    QTemporaryDir temporary;
    ScopedEnvironment temporaryFolder("TMPDIR", QFile::encodeName(temporary.path()));
    ASSERT_NO_FATAL_FAILURE(writeDayAndStartServer(true));
    ComPtr<IVYKAudioInfo> clone = openClone(ftpPath(QStringLiteral("rec")), 0, -1);
    ASSERT_TRUE(clone);
    const QByteArray expected = readRangePcm(clone.get());
    ASSERT_FALSE(expected.isEmpty());
    const QStringList downloadFolders = QDir(temporary.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(downloadFolders.size(), 1) << downloadFolders.join(u' ').toStdString();
    const QString downloads = QDir(temporary.path()).filePath(downloadFolders.front());
    const auto downloaded = digests(downloads);
    // A file of the first one's name in the temporary folder itself (another program's, a user's).
    const QString beside = QDir(temporary.path()).filePath(names(downloaded).front());
    {
        QFile file(beside);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write("not audio"), 9);
    }

    Save save;
    ASSERT_NO_FATAL_FAILURE(prepareSave(save, clone.get(), ftpPath(QStringLiteral("day"))));
    ASSERT_NO_FATAL_FAILURE(saveCompletes(save));

    // The files go up under the names the source downloaded them by, and read back as the range.
    EXPECT_EQ(names(digests(uploadFolder())), names(downloaded));
    {
        ComPtr<IVYKAudioInfo> saved = openDay(uploadFolder(), kLocation, date());
        ASSERT_TRUE(saved);
        EXPECT_TRUE(readRangePcm(saved.get()) == expected);
    }
    // The downloads are untouched, the spool folder is gone, and the source still reads its range.
    EXPECT_EQ(digests(downloads), downloaded);
    EXPECT_EQ(QDir(temporary.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), downloadFolders);
    QFile file(beside);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("not audio"));
    EXPECT_TRUE(readRangePcm(clone.get()) == expected);
}

// A day still downloading, cloned with its monitoring off as the panel's Save gives it. The server holds the
// last file a little past its header (the day's length is known, the range's end is not there), so the range
// has not arrived when the save begins; the save has the audio fetch it and waits, and once the server lets
// the file go it saves the range whole, to a folder and to a server alike.
TEST_F(SaveToFtpComponentTest, ARangeStillDownloadingIsSavedOnceItArrives)
{
    VYK_REQUIRE_PYFTPD();
    // The last file's header lies in its first 2 KiB; the range ends a second (some 16 KB) into its audio.
    ASSERT_NO_FATAL_FAILURE(writeDayAndStartServer(false, 2048));
    for (const bool toServer : {false, true}) {
        SCOPED_TRACE(toServer ? "to a server" : "to a folder");
        ASSERT_TRUE(QDir(uploadFolder()).removeRecursively() &&
                    QDir(m_root.path()).mkdir(QStringLiteral("day")));
        ASSERT_TRUE(server().hold());
        ComPtr<IVYKAudioInfo> clone = openClone(ftpPath(QStringLiteral("rec")), 1500, 11000, false);
        ASSERT_TRUE(clone);
        SHORT all = 1;
        ASSERT_EQ(clone->get_RangeAvailable(&all), S_OK);
        ASSERT_FALSE(all) << "the range arrived before the save";
        ASSERT_EQ(clone->put_Monitoring(0), S_OK);
        const qsizetype asked = server().retrTimes(heldFile()).size();

        Save save;
        ASSERT_NO_FATAL_FAILURE(prepareSave(save, clone.get(),
                                            toServer ? ftpPath(QStringLiteral("day"))
                                                     : QStringLiteral("file://") + uploadFolder()));
        ASSERT_NO_FATAL_FAILURE(saveCompletes(save, [&] {
            // The save has the unmonitored audio ask for the held file again, and waits.
            const auto askedAgain = [&] { return server().retrTimes(heldFile()).size() > asked; };
            ASSERT_TRUE(waitUntil([&] { return askedAgain() || save.sink->waitForEnd(0); }));
            EXPECT_FALSE(save.sink->waitForEnd(0)) << "the save ended before its range arrived";
            EXPECT_TRUE(askedAgain()) << server().logTail().toStdString();
            SHORT arrived = 1;
            ASSERT_EQ(clone->get_RangeAvailable(&arrived), S_OK);
            EXPECT_FALSE(arrived);
            ASSERT_TRUE(server().release());
        }));
        const QByteArray expected = readRangePcm(clone.get());
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_EQ(QDir(uploadFolder()).entryList(QDir::Files | QDir::Hidden).size(), 3);
        ComPtr<IVYKAudioInfo> saved = openDay(uploadFolder(), kLocation, date());
        ASSERT_TRUE(saved);
        EXPECT_TRUE(readRangePcm(saved.get()) == expected);
    }
}

// Each saver as a late-bound client meets it: made by its ProgID and asked for IDispatch, which is its own
// interface, whose names have their own ids and reach the saver's members; IVYKSaveAudio keeps its ids.
TEST_F(SaveToFtpComponentTest, EachSaverAnswersItsOwnFaceByItsDispatchIds)
{
    VYK_REQUIRE_PYFTPD();
    ASSERT_NO_FATAL_FAILURE(writeDayAndStartServer());
    ComPtr<IVYKAudioInfo> audio = openDay(dayFolder(), kLocation, date());
    ASSERT_TRUE(audio);
    ComPtr<IDispatch> audioDispatch;
    ASSERT_EQ(audio->QueryInterface(IID_IDispatch, audioDispatch.putVoid()), S_OK);
    struct Saver {
        const char* progId;
        IID face;
        QString path;
    } savers[] = {
        {"VYK.SaveToDisk", makeGuid("58AD0C68-8A9D-11D3-A457-00104B116793"),
         QStringLiteral("file://") + uploadFolder()},
        {"VYK.SaveToFTP", makeGuid("B583E7E8-6B68-4236-9FAD-2F6A491B9ABE"), ftpPath(QStringLiteral("day"))},
    };
    const std::pair<const char*, DISPID> ids[] = {{"Path", 1}, {"Location", 2}, {"Save", 3},
                                                  {"Stop", 4}, {"Progress", 5}, {"Audio", 30}};
    for (const Saver& s : savers) {
        SCOPED_TRACE(s.progId);
        ComPtr<IDispatch> dispatch;
        ASSERT_EQ(platform::createInstance(QString::fromLatin1(s.progId), dispatch), S_OK);
        ComPtr<IDispatch> face;
        ASSERT_EQ(dispatch->QueryInterface(s.face, face.putVoid()), S_OK);
        EXPECT_EQ(face.get(), dispatch.get()) << "the face is the object's IDispatch";
        for (const auto& [name, id] : ids) {
            const QString text = QString::fromLatin1(name);
            DISPID found = DISPID_UNKNOWN;
            EXPECT_EQ(dispatch->GetIDsOfNames(GUID_NULL, &text, 1, LOCALE_USER_DEFAULT, &found), S_OK)
                << name;
            EXPECT_EQ(found, id) << name;
        }

        // Each id reaches its member: idle and without audio, Progress and Save fail with the saver's codes.
        EXCEPINFO failure;
        Variant value;
        EXPECT_EQ(platform::dispatchInvoke(dispatch.get(), 5, DISPATCH_PROPERTYGET, {}, &value, &failure),
                  DISP_E_EXCEPTION);
        EXPECT_EQ(failure.scode, MakeVykError(FACILITY_VYK_SAVERS, VYK_NO_SAVE_IN_PROGRESS))
            << std::hex << failure.scode;
        EXPECT_EQ(platform::dispatchInvoke(dispatch.get(), 3, DISPATCH_METHOD, {}, nullptr, &failure),
                  DISP_E_EXCEPTION);
        EXPECT_EQ(failure.scode, MakeVykError(FACILITY_VYK_SAVERS, VYK_NO_AUDIO))
            << std::hex << failure.scode;
        EXPECT_EQ(platform::dispatchCall(dispatch.get(), 4), S_OK);
        EXPECT_EQ(platform::dispatchPutProperty(dispatch.get(), 1, Variant(s.path)), S_OK);
        EXPECT_EQ(platform::dispatchPutProperty(dispatch.get(), 2, Variant(QStringLiteral("Hall 2"))), S_OK);
        EXPECT_EQ(platform::dispatchPutProperty(dispatch.get(), 30, Variant(audioDispatch.get())), S_OK);
        ComPtr<IVYKSaveAudio> saveAudio = dispatch.as<IVYKSaveAudio>();
        ASSERT_TRUE(saveAudio);
        QString path, location;
        ASSERT_EQ(saveAudio->get_Path(&path), S_OK);
        ASSERT_EQ(saveAudio->get_Location(&location), S_OK);
        EXPECT_EQ(location, QStringLiteral("Hall 2"));
        for (const auto& [id, expected] : {std::pair{1, path}, std::pair{2, location}}) {
            ASSERT_EQ(platform::dispatchGetProperty(dispatch.get(), id, &value), S_OK) << id;
            EXPECT_EQ(value.bstrVal(), expected) << id;
        }
        ASSERT_EQ(platform::dispatchGetProperty(dispatch.get(), 30, &value), S_OK);
        ComPtr<IUnknown> given, audioIdentity;
        ASSERT_TRUE(value.pdispVal());
        ASSERT_EQ(value.pdispVal()->QueryInterface(IID_IUnknown, given.putVoid()), S_OK);
        ASSERT_EQ(audio->QueryInterface(IID_IUnknown, audioIdentity.putVoid()), S_OK);
        EXPECT_EQ(given.get(), audioIdentity.get());
        // No member of the face has an id of IVYKSaveAudio's own.
        EXPECT_EQ(platform::dispatchInvoke(dispatch.get(), 10, DISPATCH_METHOD, {}), DISP_E_MEMBERNOTFOUND);

        // IVYKSaveAudio's dispatch keeps its ids.
        const QString save = QStringLiteral("Save");
        DISPID saveId = DISPID_UNKNOWN;
        EXPECT_EQ(saveAudio->GetIDsOfNames(GUID_NULL, &save, 1, LOCALE_USER_DEFAULT, &saveId), S_OK);
        EXPECT_EQ(saveId, DISPID_VYKSAVEAUDIO_SAVE);
        ASSERT_EQ(platform::dispatchGetProperty(saveAudio.get(), DISPID_VYKSAVEAUDIO_PATH, &value), S_OK);
        EXPECT_EQ(value.bstrVal(), path);

        ComPtr<ISupportErrorInfo> errors = dispatch.as<ISupportErrorInfo>();
        ASSERT_TRUE(errors);
        for (const IID& iid : {s.face, IID_IVYKSaveAudio, IID_IVYKSpecifyAudio})
            EXPECT_EQ(errors->InterfaceSupportsErrorInfo(iid), S_OK);
        EXPECT_EQ(errors->InterfaceSupportsErrorInfo(uuidof<IConnectionPointContainer>()), S_FALSE);
    }
}

// A day opened while a file's header is still held: the file's length is a guess (the format of the file
// before it) and the files after it move once the header comes. A save of a range that reaches into it,
// begun meanwhile, writes the same files as a save of the range once it has arrived.
TEST_F(SaveToFtpComponentTest, ARangeSavedWhileAHeaderIsComingIsTheSameFiles)
{
    VYK_REQUIRE_PYFTPD();
    // The IMA ADPCM file of 30 s, guessed as PCM, seems 7.5 s long until its header comes.
    ASSERT_NO_FATAL_FAILURE(writeDayAndStartServer(false, 1, 1, 30000));
    ComPtr<IVYKAudioInfo> clone = openClone(ftpPath(QStringLiteral("rec")), 1500, 50000, false, false);
    ASSERT_TRUE(clone);
    SHORT all = 1;
    ASSERT_EQ(clone->get_RangeAvailable(&all), S_OK);
    ASSERT_FALSE(all) << "the range arrived before the save";
    ASSERT_EQ(clone->put_Monitoring(0), S_OK);
    const qsizetype asked = server().retrTimes(heldFile()).size();
    Save save;
    ASSERT_NO_FATAL_FAILURE(prepareSave(save, clone.get(), QStringLiteral("file://") + uploadFolder()));
    ASSERT_NO_FATAL_FAILURE(saveCompletes(save, [&] {
        const auto askedAgain = [&] { return server().retrTimes(heldFile()).size() > asked; };
        ASSERT_TRUE(waitUntil([&] { return askedAgain() || save.sink->waitForEnd(0); }));
        EXPECT_FALSE(save.sink->waitForEnd(0)) << "the save ended before the header came";
        ASSERT_TRUE(server().release());
    }));
    const auto whileComing = digests(uploadFolder());

    ASSERT_TRUE(QDir(uploadFolder()).removeRecursively() && QDir(m_root.path()).mkdir(QStringLiteral("day")));
    ASSERT_NO_FATAL_FAILURE(saveCompletes(save));
    const auto arrived = digests(uploadFolder());
    EXPECT_EQ(names(whileComing), names(arrived));
    EXPECT_TRUE(whileComing == arrived);
    EXPECT_EQ(arrived.size(), 2u) << names(arrived).join(u' ').toStdString();
}
