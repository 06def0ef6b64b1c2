// The disk audio object's answers at the edges of its interfaces: refreshing and its events, times outside
// the files, ranges on breaks, monitoring without a monitor, invalid arguments, single-file audio, saving
// without an audio description, bad audio descriptions (and the object staying usable after them) and
// aggregated clones.
#include "sources/disk/tests/open_from_disk/audio_event_log.h"
#include "sources/disk/tests/open_from_disk/open_from_disk_fixture.h"

#include "platform/com/error_info.h"
#include "shared/errors/shared_strings.h"
#include "shared/store/store_codes.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <unistd.h>

using namespace open_from_disk_testing;

namespace {

// The object's record of a failure and the thread's error info agree on its description.
QString describedFailure(COpenFromDisk& object, HRESULT hr)
{
    QString recorded;
    EXPECT_EQ(object.ErrorDescription(hr, &recorded), S_OK);
    ComPtr<IErrorInfo> info;
    QString described;
    if (GetErrorInfo(0, info.put()) == S_OK) info->GetDescription(&described);
    EXPECT_EQ(described, recorded) << std::hex << hr;
    return recorded;
}

class OpenFromDiskContractTest : public OpenFromDiskTest {
protected:
    void advise()
    {
        ASSERT_EQ(CEventLog::create(log), S_OK);
        ASSERT_EQ(object->m_events.Advise(static_cast<_DVYKAudioEvents*>(log.get()), &cookie), S_OK);
    }
    // Closes the audio and waits for its Closed, so that every event fired before has arrived.
    std::vector<DISPID> eventsUntilClosed()
    {
        const std::size_t before = [&] {
            std::lock_guard lock(log->m_mutex);
            return log->ids.size();
        }();
        EXPECT_EQ(object->CloseAudio(), S_OK);
        EXPECT_TRUE(log->waitFor(before + 1));
        EXPECT_EQ(object->m_events.Unadvise(cookie), S_OK);
        std::lock_guard lock(log->m_mutex);
        return log->ids;
    }

    ComPtr<CEventLog> log;
    DWORD cookie = 0;
};

// A refresh that finds nothing new fires BreaksChanged alone; one that finds a longer audio fires the length
// and data before the range (when the range follows the audio) and the breaks; a failed refresh fires
// nothing.
TEST_F(OpenFromDiskContractTest, RefreshAudioFiresWhatChanged)
{
    specify();
    ASSERT_EQ(object->OpenAudio(), S_OK);
    advise();
    ASSERT_EQ(object->RefreshAudio(), S_OK);
    ASSERT_TRUE(log->waitFor(1));

    // A third file; the range follows the audio, so its end moves too.
    ASSERT_FALSE(writeStoreFile(folder, StoreFile{QStringLiteral("Front Desk"), at(10, 0, 20),
                                                  StoreFormat::pcm(1, 8000, 16), 1000})
                     .isEmpty());
    ASSERT_EQ(object->RefreshAudio(), S_OK);
    ASSERT_TRUE(log->waitFor(5));
    LONG length = 0;
    ASSERT_EQ(object->get_AudioLength(&length), S_OK);
    EXPECT_EQ(length, 7000);

    // A fourth file while the range is fixed: no RangeChanged.
    ASSERT_EQ(object->SetRangePositions(1000, 2000), S_OK);
    ASSERT_FALSE(writeStoreFile(folder, StoreFile{QStringLiteral("Front Desk"), at(10, 0, 30),
                                                  StoreFormat::pcm(1, 8000, 16), 1000})
                     .isEmpty());
    ASSERT_EQ(object->RefreshAudio(), S_OK);
    ASSERT_TRUE(log->waitFor(9));

    // The files are gone: the failure is reported and nothing is fired.
    for (const QString& name : QDir(folder).entryList({QStringLiteral("Front Desk_*")}, QDir::Files))
        ASSERT_TRUE(QFile::remove(folder + QLatin1Char('/') + name));
    const HRESULT hr = object->RefreshAudio();
    EXPECT_EQ(hr, HRESULT(0xE015601F));
    EXPECT_EQ(describedFailure(*object, hr), QStringLiteral("Specified audio files could not be found."));

    // DataAvailable is delivered with low priority, so only the other events keep their order.
    const std::vector<DISPID> ids = eventsUntilClosed();
    std::vector<DISPID> ordered;
    QStringList lengths;
    QStringList available;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (ids[i] == DISPID_AUDIOEVENTS_DATAAVAILABLE)
            available << log->values[int(i)];
        else
            ordered.push_back(ids[i]);
        if (ids[i] == DISPID_AUDIOEVENTS_LENGTHCHANGED) lengths << log->values[int(i)];
        if (ids[i] == DISPID_AUDIOEVENTS_RANGECHANGED && i < 3) {
            EXPECT_EQ(log->values[int(i)], QStringLiteral("0-7000"));
        }
    }
    EXPECT_EQ(ordered, (std::vector<DISPID>{4, 2, 3, 4, 3, 2, 4, 7}));
    EXPECT_EQ(lengths, (QStringList{QStringLiteral("7000"), QStringLiteral("8000")}));
    available.sort();
    EXPECT_EQ(available, (QStringList{QStringLiteral("7000"), QStringLiteral("8000")}));
}

// Times before, between and after the files are placed on the nearest file edge with their own success
// codes; a time of another day cannot be placed. A range start put gives the same codes.
TEST_F(OpenFromDiskContractTest, TimeToPositionCodesOutsideTheFiles)
{
    specify();
    const DATE day = std::floor(dateOf(at(10, 0, 0)));
    struct Case {
        const char* what;
        DATE time;
        HRESULT expected;
        LONG position;
    };
    const Case cases[] = {
        {"inside the first file", dateOf(at(10, 0, 1)), S_OK, 1000},
        {"a time of day", dateOf(at(10, 0, 11)) - day, S_OK, 4000},
        {"before the first file", dateOf(at(9, 0, 0)), VYK_S_BEFORE_FIRST_FILE, 0},
        {"in the gap", dateOf(at(10, 0, 5)), VYK_S_IN_GAP, 3000},
        {"after the last file", dateOf(at(11, 0, 0)), VYK_S_AFTER_LAST_FILE, 6000},
        {"another day", dateOf(at(10, 0, 1)) + 1, HRESULT(0xE0156028), 0},
    };
    for (const Case& c : cases) {
        LONG position = -1;
        EXPECT_EQ(object->TimeToPosition(c.time, &position), c.expected) << c.what;
        if (SUCCEEDED(c.expected)) {
            EXPECT_EQ(position, c.position) << c.what;
        }
        const HRESULT put = object->put_RangeStart(c.time);
        EXPECT_EQ(put, c.expected) << c.what;
        LONG start = -1;
        ASSERT_EQ(object->get_RangeStartPosition(&start), S_OK);
        if (SUCCEEDED(c.expected)) {
            EXPECT_EQ(start, c.position) << c.what;
        }
        ASSERT_EQ(object->put_RangeStartPosition(0), S_OK);
    }
}

// A range whose start lies on a break with its end before it is moved before the break and reported as
// adjusted; an end in a gap ends before it; times inside files are kept exactly. (Times are read to the
// second, so an end never lands on the first millisecond after a break for files that start on a second.)
TEST_F(OpenFromDiskContractTest, SetRangeOnABreakIsAdjusted)
{
    specify();
    struct Case {
        const char* what;
        DATE start;
        DATE end;
        HRESULT expected;
        LONG rangeStart;
        LONG rangeEnd;
    };
    const Case cases[] = {
        {"inside files", dateOf(at(10, 0, 1)), dateOf(at(10, 0, 11)), S_OK, 1000, 4999},
        {"start on the break, end in the gap", dateOf(at(10, 0, 10)), dateOf(at(10, 0, 5)),
         VYK_S_RANGE_ADJUSTED, 2999, 2999},
        {"end in the gap", dateOf(at(10, 0, 1)), dateOf(at(10, 0, 5)), S_OK, 1000, 2999},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(object->SetRangePositions(0, -1), S_OK);
        EXPECT_EQ(object->SetRange(c.start, c.end), c.expected) << c.what;
        LONG start = -1;
        LONG end = -1;
        ASSERT_EQ(object->get_RangeStartPosition(&start), S_OK);
        ASSERT_EQ(object->get_RangeEndPosition(&end), S_OK);
        EXPECT_EQ(start, c.rangeStart) << c.what;
        EXPECT_EQ(end, c.rangeEnd) << c.what;
        if (c.expected == S_OK) {
            DATE time = 0;
            ASSERT_EQ(object->get_RangeStart(&time), S_OK);
            EXPECT_DOUBLE_EQ(time, c.start) << c.what;
            ASSERT_EQ(object->get_RangeEnd(&time), S_OK);
            EXPECT_DOUBLE_EQ(time, c.end) << c.what;
        }
    }
}

// Without a directory monitor monitoring cannot be switched on (the flag stays off); off is taken.
TEST_F(OpenFromDiskContractTest, MonitoringWithoutAMonitorIsRefused)
{
    ASSERT_EQ(object->Monitor(), nullptr);
    specify();
    ASSERT_EQ(object->OpenAudio(), S_OK);
    const HRESULT hr = object->put_Monitoring(1);
    EXPECT_EQ(hr, HRESULT(0xE015A001));
    EXPECT_EQ(describedFailure(*object, hr), QStringLiteral("Directory monitoring cannot be enabled."));
    SHORT monitoring = 1;
    ASSERT_EQ(object->get_Monitoring(&monitoring), S_OK);
    EXPECT_EQ(monitoring, 0);
    EXPECT_EQ(object->put_Monitoring(0), S_OK);
}

// Arguments outside what the members take give E_INVALIDARG and change nothing.
TEST_F(OpenFromDiskContractTest, InvalidArguments)
{
    LONG value = -1;
    // Not openable yet.
    EXPECT_EQ(object->get_BreakPosition(Variant(LONG(0)), &value), E_INVALIDARG);
    specify();
    struct Case {
        const char* what;
        std::function<HRESULT()> call;
    };
    const Case cases[] = {
        {"BlockTime 249", [&] { return object->put_BlockTime(249); }},
        {"BlockTime -1", [&] { return object->put_BlockTime(-1); }},
        {"BreakPosition -1", [&] { return object->get_BreakPosition(Variant(LONG(-1)), &value); }},
        {"BreakPosition 3", [&] { return object->get_BreakPosition(Variant(LONG(3)), &value); }},
        {"BreakPosition of a text",
         [&] { return object->get_BreakPosition(Variant(QStringLiteral("first")), &value); }},
        {"SetOutputFormat without a format", [&] { return object->SetOutputFormat(nullptr); }},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.call(), E_INVALIDARG) << c.what;
    ASSERT_EQ(object->get_BlockTime(&value), S_OK);
    EXPECT_EQ(value, 250);
    ASSERT_EQ(object->put_BlockTime(400), S_OK);
    ASSERT_EQ(object->get_BlockTime(&value), S_OK);
    EXPECT_EQ(value, 400);

    // The breaks of two files with a gap: 0, the gap, the length.
    ASSERT_EQ(object->get_BreakCount(&value), S_OK);
    ASSERT_EQ(value, 3);
    const LONG breaks[] = {0, 3000, 6000};
    for (LONG i = 0; i < 3; ++i) {
        ASSERT_EQ(object->get_BreakPosition(Variant(i), &value), S_OK);
        EXPECT_EQ(value, breaks[i]);
    }
    ASSERT_EQ(object->get_BreakPosition(Variant(QStringLiteral("1")), &value), S_OK);
    EXPECT_EQ(value, 3000);
}

// One wave file opened by its path is named by its file name, also before it is opened; it is not store
// audio, so it has no location and saving writes its path and then fails.
TEST_F(OpenFromDiskContractTest, SingleFileAudio)
{
    QTemporaryDir other;
    ASSERT_TRUE(other.isValid());
    const QString path = other.path() + QStringLiteral("/interview.wav");
    StoreFile file = files[0];
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    ASSERT_EQ(out.write(storeFileBytes(file)), storeFileBytes(file).size());
    out.close();

    ASSERT_EQ(object->put_Path(QStringLiteral("file://") + path), S_OK);
    QString name;
    ASSERT_EQ(object->get_DisplayName(&name), S_OK);
    EXPECT_EQ(name, QStringLiteral("interview.wav"));
    SHORT store = 1;
    ASSERT_EQ(object->get_IsStoreAudio(&store), S_OK);
    EXPECT_EQ(store, 0);
    LONG length = 0;
    ASSERT_EQ(object->get_AudioLength(&length), S_OK);
    EXPECT_EQ(length, 3000);
    QString location;
    EXPECT_EQ(object->get_Location(&location), HRESULT(0xE0156003));

    ComPtr<CMapBag> bag;
    ASSERT_EQ(CMapBag::create(bag), S_OK);
    const HRESULT hr = object->Save(bag.get(), TRUE, TRUE);
    EXPECT_EQ(hr, HRESULT(0xE0156003));
    EXPECT_EQ(describedFailure(*object, hr),
              QStringLiteral("The loaded audio is not VYK Velm format and cannot be saved."));
    ASSERT_EQ(bag->values.size(), 1u);
    EXPECT_EQ(bag->values.begin()->first, QStringLiteral("Path"));
}

// An object without an audio description saves nothing and says why; a missing bag is refused.
TEST_F(OpenFromDiskContractTest, SavingWithoutAnAudioDescription)
{
    ComPtr<CMapBag> bag;
    ASSERT_EQ(CMapBag::create(bag), S_OK);
    EXPECT_EQ(object->Save(bag.get(), TRUE, TRUE), HRESULT(0xE0156001)); // "No audio specified."
    EXPECT_TRUE(bag->values.empty());
    EXPECT_EQ(object->Save(nullptr, TRUE, TRUE), E_INVALIDARG);
}

// Each bad audio description gives its code and text, through the object's record and the thread's error
// info; the object then opens a good one.
TEST_F(OpenFromDiskContractTest, BadAudioDescriptionsAndRecovery)
{
    const QString missing = QStringLiteral("file://") + folder + QStringLiteral("/missing");
    const QString good = QStringLiteral("file://") + folder;
    struct Case {
        const char* what;
        std::function<HRESULT()> call;
        HRESULT expected;
        const char* text; // the exact text where the code has a fixed one
        bool needsUnprivileged = false;
    };
    const Case cases[] = {
        {"a path that is not file://", [&] { return object->put_Path(QStringLiteral("ftp://host/store")); },
         HRESULT(0xE0156002),
         "Unable to load or save audio.  Check that the correct protocol is being used (file:// or ftp:// or "
         "tape://). Also check that the source file exists. If this error occurred while attempting to save "
         "audio, check that the destination folder exists and can be written to."},
        {"a folder that does not exist", [&] { return object->put_Path(missing); }, HRESULT(0xE0150003),
         nullptr},
        {"a location of 29 characters",
         [&] { return object->put_Location(QStringLiteral("Front Desk Front Desk Front D")); },
         HRESULT(0xE0156067), "Location name is not valid. It must not be longer than 28 characters."},
        {"a day without audio",
         [&] {
             object->put_Path(good);
             object->put_Location(QStringLiteral("Front Desk"));
             object->put_Date(dateOf(at(10, 0, 0)) + 1);
             return object->OpenAudio();
         },
         HRESULT(0xE015601F), "Specified audio files could not be found."},
        {"unreadable files",
         [&] {
             for (const QString& name : QDir(folder).entryList(QDir::Files))
                 QFile::setPermissions(folder + QLatin1Char('/') + name, QFileDevice::Permissions());
             specify();
             return object->OpenAudio();
         },
         HRESULT(0xE0156021), nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsUnprivileged && ::geteuid() == 0) continue; // root reads any file
        ASSERT_EQ(object->UnloadAudio(), S_OK);
        const HRESULT hr = c.call();
        EXPECT_EQ(hr, c.expected);
        const QString text = describedFailure(*object, hr);
        if (c.text) {
            EXPECT_EQ(text, QString::fromUtf8(c.text));
        } else {
            EXPECT_FALSE(text.isEmpty());
        }
        for (const QString& name : QDir(folder).entryList(QDir::Files))
            QFile::setPermissions(folder + QLatin1Char('/') + name,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        specify();
        LONG length = 0;
        EXPECT_EQ(object->get_AudioLength(&length), S_OK);
        EXPECT_EQ(length, 6000);
    }
}

// An outer object that aggregates a clone: it answers the clone's interfaces through the inner unknown.
class COuterObject : public platform::ComObject<COuterObject, IPropertyBag> {
public:
    HRESULT Read(const QString&, Variant*, IErrorLog*) override { return E_NOTIMPL; }
    HRESULT Write(const QString&, Variant*) override { return E_NOTIMPL; }
    HRESULT queryExtra(REFIID riid, void** ppv)
    {
        return inner ? inner->QueryInterface(riid, ppv) : E_NOINTERFACE;
    }
    ComPtr<IUnknown> inner;
};

// A clone made inside an outer object has the source's audio description, files and range, and its
// interfaces answer for the outer object; only IID_IUnknown may be asked for.
TEST_F(OpenFromDiskContractTest, ClonesIntoAnOuterObject)
{
    specify();
    ASSERT_EQ(object->SetRangePositions(1000, 4000), S_OK);
    ComPtr<COuterObject> outer;
    ASSERT_EQ(COuterObject::create(outer), S_OK);
    ComPtr<IUnknown> wrong;
    EXPECT_EQ(object->CreateInstance(outer.get(), IID_IVYKAudioInfo, wrong.putVoid()), E_INVALIDARG);
    EXPECT_EQ(wrong.get(), nullptr);
    ASSERT_EQ(object->CreateInstance(outer.get(), IID_IUnknown, outer->inner.putVoid()), S_OK);

    ComPtr<IVYKAudioInfo> clone;
    ASSERT_EQ(outer->QueryInterface(IID_IVYKAudioInfo, clone.putVoid()), S_OK);
    LONG start = 0;
    LONG end = 0;
    ASSERT_EQ(clone->get_RangeStartPosition(&start), S_OK);
    ASSERT_EQ(clone->get_RangeEndPosition(&end), S_OK);
    EXPECT_EQ(start, 1000);
    EXPECT_EQ(end, 4000);
    ComPtr<IVYKAudioFiles> files;
    ASSERT_EQ(clone->QueryInterface(IID_IVYKAudioFiles, files.putVoid()), S_OK);
    Variant own;
    Variant cloned;
    ASSERT_EQ(object->get_Files(&own), S_OK);
    ASSERT_EQ(files->get_Files(&cloned), S_OK);
    ASSERT_EQ(cloned.parray()->count(), own.parray()->count());
    Variant a;
    Variant b;
    own.parray()->getElement(1, &a);
    cloned.parray()->getElement(1, &b);
    EXPECT_EQ(b.bstrVal(), a.bstrVal());
    // The identity is the outer object's.
    ComPtr<IPropertyBag> bag;
    ASSERT_EQ(clone->QueryInterface(uuidof<IPropertyBag>(), bag.putVoid()), S_OK);
    EXPECT_EQ(static_cast<void*>(bag.get()), static_cast<void*>(static_cast<IPropertyBag*>(outer.get())));
}

} // namespace
