// The audio manager: its audio request and range rule, trying the audio sources, its search paths and its
// settings.
#include "dialogs/audio_manager_codes.h"
#include "dialogs/tests/audio/audio_test_fixture.h"

#include "interfaces/vyk_bag.h"
#include "platform/com/activation.h"
#include "platform/com/module_registration.h"
#include "platform/com/task_memory.h"
#include "platform/registry/registry_key.h"
#include "testing/memory_bag.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <optional>

namespace {

constexpr DATE kOctober9th2002 = 37538.0;
const QString kFolder = QStringLiteral("file:///records");
const QString kCourt = QStringLiteral("Court 1");

// Builds a result in the open-from-disk facility that carries the given id; the cases compare what
// the sources return and what the manager answers against these values.
HRESULT openFailure(WORD id)
{
    return MakeVykError(FACILITY_VYK_OPEN_FROM_DISK, id);
}

// The error description the manager gives for a code.
QString descriptionOf(CAudioManager* manager, HRESULT code)
{
    // The text starts empty, so the helper returns an empty string if ErrorDescription writes
    // nothing; the call's own result is ignored.
    QString text;
    // The cast picks the IVYKError base of CAudioManager, so the description is asked through that
    // interface.
    static_cast<IVYKError*>(manager)->ErrorDescription(code, &text);
    return text;
}

using AudioManagerTest = AudioComponentsTest;

// ---- the range rule

TEST_F(AudioManagerTest, TheRangeRuleKeepsTheRangeOnTheDateDayAndInOrder)
{
    // One put call: start picks put_RangeStart over put_RangeEnd, and expected is the result that
    // call must give.
    struct Step {
        bool start;
        DATE value;
        HRESULT expected;
    };
    // startAfter and endAfter are the range ends expected once all steps ran; a startAfter of 0
    // means the start must answer NO_PARAMETER, and an endAfter of 0 leaves the end unchecked.
    struct Case {
        const char* name;
        std::vector<Step> steps;
        DATE startAfter;
        DATE endAfter;
    };
    const HRESULT refused = AUDIOMANAGER_E_TIME_OUT_OF_RANGE;
    // Worked: 0.5 alone is a time of day and is stored as 37538 + 0.5 = 37538.5; 37539.2 lies on
    // the next day and is refused; an end of 37538.25 comes before the start 37538.5, so it is
    // refused and 37538.75 stays.
    const Case cases[] = {
        {"a time of day goes on the Date's day", {{true, 0.5, S_OK}}, 37538.5, 0},
        {"another day is refused", {{true, 37539.2, refused}}, 0, 0},
        {"an end before the start is refused and the old end stays",
         {{true, 37538.5, S_OK}, {false, 37538.75, S_OK}, {false, 37538.25, refused}},
         37538.5,
         37538.75},
        {"a start after the end is refused and the old start stays",
         {{true, 37538.25, S_OK}, {false, 37538.5, S_OK}, {true, 37538.75, refused}},
         37538.25,
         37538.5},
    };
    for (const Case& c : cases) {
        // A fresh manager per case keeps one case's range from leaking into the next; Location and
        // Date come first because every range value is checked against the Date's day.
        auto manager = makeManager();
        manager->put_Location(kCourt);
        manager->put_Date(kOctober9th2002);
        for (const Step& s : c.steps)
            EXPECT_EQ(s.start ? manager->put_RangeStart(s.value) : manager->put_RangeEnd(s.value), s.expected)
                << c.name;
        // -1 is left in place if a getter fails without writing.
        DATE value = -1;
        if (c.startAfter != 0) {
            EXPECT_EQ(manager->get_RangeStart(&value), S_OK) << c.name;
            EXPECT_EQ(value, c.startAfter) << c.name;
        } else {
            EXPECT_EQ(manager->get_RangeStart(&value), AUDIOMANAGER_E_NO_PARAMETER) << c.name;
        }
        if (c.endAfter != 0) {
            EXPECT_EQ(manager->get_RangeEnd(&value), S_OK) << c.name;
            EXPECT_EQ(value, c.endAfter) << c.name;
        }
    }
}

TEST_F(AudioManagerTest, AnotherPathLocationOrDateDropsTheRangeAndTheSameKeepsIt)
{
    // next runs after a range was set on the first request, and rangeKept says whether both range
    // ends must still be readable afterwards.
    struct Case {
        const char* name;
        std::function<void(IVYKAudio*)> next;
        bool rangeKept;
    };
    const Case cases[] = {
        {"another date", [](IVYKAudio* m) { m->put_Date(kOctober9th2002 + 1); }, false},
        {"another location", [](IVYKAudio* m) { m->put_Location(QStringLiteral("Gate")); }, false},
        {"another path", [](IVYKAudio* m) { m->put_Path(QStringLiteral("file:///elsewhere")); }, false},
        {"the same day named again",
         [](IVYKAudio* m) {
             // An empty path matches the path that was never set, the location differs only in
             // case and the date is the same, so the range must survive all three calls.
             m->put_Path(QString());
             m->put_Location(kCourt.toUpper());
             m->put_Date(kOctober9th2002);
         },
         true},
    };
    for (const Case& c : cases) {
        auto manager = makeManager();
        manager->put_Location(kCourt);
        manager->put_Date(kOctober9th2002);
        // ASSERT stops the case at once, because without a range the kept-or-dropped checks below
        // would prove nothing.
        ASSERT_EQ(manager->put_RangeStart(0.25), S_OK) << c.name;
        ASSERT_EQ(manager->put_RangeEnd(0.5), S_OK) << c.name;
        c.next(manager.get());
        DATE value = 0;
        // Only success or failure is compared here, not the exact code a dropped range answers
        // with.
        EXPECT_EQ(SUCCEEDED(manager->get_RangeStart(&value)), c.rangeKept) << c.name;
        EXPECT_EQ(SUCCEEDED(manager->get_RangeEnd(&value)), c.rangeKept) << c.name;
    }
}

TEST_F(AudioManagerTest, AfterAResetOnlyTimesOfDayOfTheLastDateNumberAreAccepted)
{
    auto manager = makeManager();
    // A new object has the Date number 0: a path to an existing file validates, the range goes on day 0.
    QTemporaryDir dir;
    // The file must exist for the path to validate; it is created empty and closed at once.
    const QString file = dir.filePath(QStringLiteral("Day.vyk"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.close();
    manager->put_Path(file);
    EXPECT_EQ(manager->put_RangeStart(0.25), S_OK);
    // kOctober9th2002 + 0.5 lies on day 37538, not on day 0, so it is refused, while the start
    // 0.25 stays as 0 + 0.25 = 0.25.
    EXPECT_EQ(manager->put_RangeEnd(kOctober9th2002 + 0.5), AUDIOMANAGER_E_TIME_OUT_OF_RANGE);
    DATE value = 0;
    EXPECT_EQ(manager->get_RangeStart(&value), S_OK);
    EXPECT_EQ(value, 0.25);
}

TEST_F(AudioManagerTest, WithoutAnAudioRequestTheGettersRaiseNoAudio)
{
    auto manager = makeManager();
    QString text;
    // Starting at 1 shows that the failing get_Date still writes 0.
    DATE date = 1;
    // Path answers NO_AUDIO while Date answers NO_PARAMETER, so callers must not expect one error
    // code for every getter.
    EXPECT_EQ(manager->get_Path(&text), AUDIOMANAGER_E_NO_AUDIO);
    EXPECT_EQ(manager->get_Date(&date), AUDIOMANAGER_E_NO_PARAMETER);
    EXPECT_EQ(date, 0);
    EXPECT_EQ(manager->put_RangeStart(0.5), AUDIOMANAGER_E_NO_AUDIO);
    EXPECT_EQ(descriptionOf(manager.get(), AUDIOMANAGER_E_NO_AUDIO), QStringLiteral("No audio specified."));
    // Location and Date alone make an audio request, after which the path reads as set.
    manager->put_Location(kCourt);
    manager->put_Date(kOctober9th2002);
    EXPECT_EQ(manager->get_Path(&text), S_OK);
    EXPECT_EQ(text, QStringLiteral(""));
    // The path comes back as an empty string, not a null QString.
    EXPECT_FALSE(text.isNull());
}

// ---- trying the audio sources

TEST_F(AudioManagerTest, SourcesAreTriedUntilOneDoesNotRefuseThePath)
{
    // Every vector holds one entry per source slot; creatable false means that slot's source
    // object cannot be made, so it is never asked to open.
    struct Case {
        const char* name;
        std::vector<HRESULT> outcomes; // per source slot; the slots after them cannot be made
        std::vector<bool> creatable;
        HRESULT expected;
        std::vector<int> attempts; // OpenAudio calls per slot
    };
    // Only the unsupported-protocol code moves the trial on. Worked: in the first case slot 0
    // refuses and slot 1 opens, so slot 2 is never called and the attempts are {1, 1, 0}.
    const HRESULT refused = openFailure(VYK_UNSUPPORTED_PROTOCOL);
    const HRESULT corrupt = openFailure(VYK_AUDIO_CORRUPT);
    const Case cases[] = {
        {"a refusal moves on to the next source", {refused, S_OK, S_OK}, {true, true, true}, S_OK, {1, 1, 0}},
        {"another failure ends the trial with that source's description",
         {corrupt, S_OK, S_OK},
         {true, true, true},
         corrupt,
         {1, 0, 0}},
        {"a source that cannot be made is skipped", {S_OK, S_OK, S_OK}, {false, true, true}, S_OK, {0, 1, 0}},
        {"every source refusing answers the refusal",
         {refused, refused, refused},
         {true, true, true},
         AUDIOMANAGER_E_UNSUPPORTED_PROTOCOL,
         {1, 1, 1}},
    };
    for (const Case& c : cases) {
        // Clears the scripts and the recorded attempts, so counts from an earlier case do not add
        // up.
        fakes::resetFakeAudioSources();
        for (int slot = 0; slot < fakes::kFakeAudioSourceSlots; ++slot) {
            const HRESULT outcome = c.outcomes[slot];
            // outcome is captured by value because the script outlives this loop iteration.
            fakes::fakeAudioSourceScript(slot).open = [outcome](const fakes::FakeOpenAttempt&) {
                return outcome;
            };
            fakes::fakeAudioSourceScript(slot).creatable = c.creatable[slot];
            // A distinct description per slot lets the corrupt case check that the text came from
            // slot 0.
            fakes::fakeAudioSourceScript(slot).failureDescription =
                QStringLiteral("source %1 says no").arg(slot);
        }
        auto manager = makeManager();
        QTemporaryDir dir;
        // The path names an existing temporary directory, so only the sources decide the outcome.
        manager->put_Path(QStringLiteral("file://") + dir.path());
        manager->put_Location(kCourt);
        manager->put_Date(kOctober9th2002);
        ComPtr<IDispatch> audio;
        const HRESULT hr = manager->get_Audio(audio.put());
        if (c.expected == S_OK) {
            EXPECT_EQ(hr, S_OK) << c.name;
            EXPECT_TRUE(audio) << c.name;
        } else {
            // Only the low 16 bits are compared, so the manager's own refusal code and a source's
            // code match by their code part, whatever facility and severity bits each carries.
            EXPECT_EQ(hr & 0xFFFF, c.expected & 0xFFFF) << c.name;
            EXPECT_FALSE(audio) << c.name;
        }
        // A failure other than a refusal keeps the failing source's description for the manager's
        // code.
        if (c.expected == corrupt) {
            EXPECT_EQ(descriptionOf(manager.get(), corrupt), QStringLiteral("source 0 says no")) << c.name;
        }
        // Each recorded attempt is one OpenAudio call made on that slot.
        for (int slot = 0; slot < fakes::kFakeAudioSourceSlots; ++slot)
            EXPECT_EQ(int(fakes::fakeOpenAttempts(slot).size()), c.attempts[slot])
                << c.name << " slot " << slot;
    }
}

// A source that names its path schemes is not even made for another path (its library stays unloaded), but
// is still tried once every other source refused the path.
TEST_F(AudioManagerTest, ASourceNamingItsSchemesIsMadeForAPathOfThemFirst)
{
    // Each slot's schemes are written to that source's registry value; a null entry deletes the
    // value.
    struct Case {
        const char* name;
        std::vector<const char*> schemes; // per slot; null: none named
        QString path;
        std::vector<HRESULT> outcomes;
        HRESULT expected;
        std::vector<int> attempts;
    };
    const HRESULT refused = openFailure(VYK_UNSUPPORTED_PROTOCOL);
    const HRESULT corrupt = openFailure(VYK_AUDIO_CORRUPT);
    // Sources whose schemes include the path's, or that name none, are tried in slot order; the
    // rest follow in slot order only once all of those refused. Worked: in "the others follow"
    // slot 0 (file) refuses, slot 1 (ftp) is passed over, slot 2 refuses, then slot 1 opens,
    // giving {1, 1, 1}.
    const Case cases[] = {
        {"the source of the path's scheme opens it",
         {"ftp", "file", nullptr},
         "file://",
         {S_OK, S_OK, S_OK},
         S_OK,
         {0, 1, 0}},
        {"schemes compare without case, after blanks",
         {"ftp", "FILE", nullptr},
         "  File://",
         {S_OK, S_OK, S_OK},
         S_OK,
         {0, 1, 0}},
        {"one of several schemes",
         {"http;ftp", "nfs; file", nullptr},
         "file://",
         {S_OK, S_OK, S_OK},
         S_OK,
         {0, 1, 0}},
        {"a source naming none is tried in its turn",
         {nullptr, "file", "ftp"},
         "file://",
         {refused, S_OK, S_OK},
         S_OK,
         {1, 1, 0}},
        {"a failure of the path's source ends the trial",
         {"ftp", "file", nullptr},
         "file://",
         {S_OK, corrupt, S_OK},
         corrupt,
         {0, 1, 0}},
        {"the others follow when all tried refuse",
         {"file", "ftp", nullptr},
         "file://",
         {refused, S_OK, refused},
         S_OK,
         {1, 1, 1}},
        {"a path without a scheme", {"file", "ftp", nullptr}, "", {S_OK, S_OK, refused}, S_OK, {1, 0, 1}},
    };
    // One directory serves every case; only the scheme prefix before it changes.
    QTemporaryDir dir;
    for (const Case& c : cases) {
        fakes::resetFakeAudioSources();
        for (int slot = 0; slot < fakes::kFakeAudioSourceSlots; ++slot) {
            const HRESULT outcome = c.outcomes[slot];
            fakes::fakeAudioSourceScript(slot).open = [outcome](const fakes::FakeOpenAttempt&) {
                return outcome;
            };
            platform::RegistryKey key;
            // open, not create: each slot's class key must already be registered, or the case
            // stops here.
            ASSERT_EQ(key.open(HKEY_CLASSES_ROOT,
                               QStringLiteral("CLSID\\") + fakes::fakeAudioSourceClsid(slot).toString()),
                      ERROR_SUCCESS);
            const QString name = QString::fromLatin1(kAudioSourcePathSchemes);
            // Deleting the value for a null entry matters because the keys persist across cases
            // and a scheme set by an earlier case would otherwise still apply.
            if (c.schemes[slot])
                key.setValue(name, platform::RegistryValue::fromString(QString::fromLatin1(c.schemes[slot])));
            else
                key.deleteValue(name);
        }
        auto manager = makeManager();
        // With an empty prefix the path is the bare directory and has no scheme, so only the slot
        // naming none is tried first: {1, 0, 1}.
        manager->put_Path(c.path + dir.path());
        manager->put_Location(kCourt);
        manager->put_Date(kOctober9th2002);
        ComPtr<IDispatch> audio;
        const HRESULT hr = manager->get_Audio(audio.put());
        // Exact equality here, since each failing case expects the source's own code.
        EXPECT_EQ(hr, c.expected) << c.name;
        for (int slot = 0; slot < fakes::kFakeAudioSourceSlots; ++slot)
            EXPECT_EQ(int(fakes::fakeOpenAttempts(slot).size()), c.attempts[slot])
                << c.name << " slot " << slot;
    }
}

TEST_F(AudioManagerTest, TheSourceGetsTheAudioRequestAndTheOpenedAudioTheRange)
{
    onlySources({0});
    QTemporaryDir dir;
    auto manager = makeManager();
    // The upper-case scheme is checked below to reach the source unchanged.
    manager->put_Path(QStringLiteral("FILE://") + dir.path());
    manager->put_Location(kCourt);
    manager->put_Date(kOctober9th2002);
    ASSERT_EQ(manager->put_RangeStart(0.25), S_OK);
    ASSERT_EQ(manager->put_RangeEnd(0.5), S_OK);
    ComPtr<IDispatch> audio;
    ASSERT_EQ(manager->get_Audio(audio.put()), S_OK);
    const auto attempts = fakes::fakeOpenAttempts(0);
    ASSERT_EQ(attempts.size(), 1u);
    EXPECT_EQ(attempts[0].path, QStringLiteral("FILE://") + dir.path());
    EXPECT_EQ(attempts[0].location, kCourt);
    EXPECT_EQ(attempts[0].date, kOctober9th2002);
    // The source gets the range as full dates: 37538 + 0.25 and 37538 + 0.5, not the times of day
    // that were put.
    EXPECT_EQ(attempts[0].rangeStart, kOctober9th2002 + 0.25);
    EXPECT_EQ(attempts[0].rangeEnd, kOctober9th2002 + 0.5);
    // The opened object must answer IVYKAudio and carry the request's location.
    auto opened = audio.as<IVYKAudio>();
    ASSERT_TRUE(opened);
    QString location;
    EXPECT_EQ(opened->get_Location(&location), S_OK);
    EXPECT_EQ(location, kCourt);
}

TEST_F(AudioManagerTest, EveryOpenConsumesTheAudioRequest)
{
    const HRESULT corrupt = openFailure(VYK_AUDIO_CORRUPT);
    // Run once with a success and once with a failure, to show the request is used up either way.
    for (const HRESULT outcome : {S_OK, corrupt}) {
        fakes::fakeAudioSourceScript(0).open = [outcome](const fakes::FakeOpenAttempt&) { return outcome; };
        auto manager = makeManager();
        manager->put_Location(kCourt);
        manager->put_Date(kOctober9th2002);
        manager->put_Path(kFolder);
        ComPtr<IDispatch> audio;
        EXPECT_EQ(manager->get_Audio(audio.put()), outcome);
        // The first get_Audio consumed the request, so a second one answers NO_AUDIO and leaves
        // audio null.
        EXPECT_EQ(manager->get_Audio(audio.put()), AUDIOMANAGER_E_NO_AUDIO);
        EXPECT_FALSE(audio);
    }
}

TEST_F(AudioManagerTest, WithoutAudioSourcesEveryOpenAnswersNoSources)
{
    onlySources({});
    // Unregistered: the category is empty.
    for (int slot = 0; slot < fakes::kFakeAudioSourceSlots; ++slot)
        platform::unregisterClass({fakes::fakeAudioSourceClsid(slot), {}, {}, {}, {}, true, {}});
    auto manager = makeManager();
    manager->put_Path(kFolder);
    ComPtr<IDispatch> audio;
    // With only a path set, the answer is NO_SOURCES.
    EXPECT_EQ(manager->get_Audio(audio.put()), AUDIOMANAGER_E_NO_SOURCES);
    // A null out-pointer is refused with E_POINTER.
    EXPECT_EQ(manager->get_Audio(nullptr), E_POINTER);
}

TEST_F(AudioManagerTest, PutAudioCopiesAnotherAudioRequestAndRefusesAnObjectWithoutOne)
{
    auto source = makeManager();
    source->put_Location(kCourt);
    source->put_Date(kOctober9th2002);
    ASSERT_EQ(source->put_RangeStart(0.5), S_OK);
    auto manager = makeManager();
    // put_Audio takes the other manager's request; its range start comes back as the full date
    // 37538 + 0.5 = 37538.5.
    EXPECT_EQ(manager->put_Audio(static_cast<DVYKAudioManager*>(source.get())), S_OK);
    DATE value = 0;
    EXPECT_EQ(manager->get_RangeStart(&value), S_OK);
    EXPECT_EQ(value, kOctober9th2002 + 0.5);
    // A null object has no request to copy and is refused.
    EXPECT_EQ(manager->put_Audio(nullptr), AUDIOMANAGER_E_INVALID_SOURCE);
}

// ---- the search paths

class SearchPathsTest : public AudioComponentsTest {
protected:
    // Reads Path01 to Path09 from the machine search-path section; a missing number becomes a null
    // entry, and trailing nulls are trimmed so the list ends at the last stored value while gaps
    // before it stay as nulls.
    static QStringList storedPaths()
    {
        QStringList stored;
        platform::RegistryKey key;
        if (key.open(HKEY_LOCAL_MACHINE, QString::fromLatin1(kSearchPathSection)) != ERROR_SUCCESS)
            return stored;
        for (int n = 1; n < 10; ++n) {
            platform::RegistryValue value;
            // Width 2 padded with '0': n = 3 gives "Path03".
            if (key.queryValue(QStringLiteral("Path%1").arg(n, 2, 10, QChar(u'0')), value) != ERROR_SUCCESS)
                stored << QString();
            else
                stored << value.toString().value_or(QString());
        }
        while (!stored.isEmpty() && stored.last().isNull())
            stored.removeLast();
        return stored;
    }
};

TEST_F(SearchPathsTest, SaveWritesEveryPathAndRemovesTheNextNumber)
{
    auto manager = makeManager();
    for (const char* p : {"file:///a", "file:///b", "file:///c", "file:///d"})
        manager->Append(QString::fromLatin1(p));
    ASSERT_EQ(manager->Save(), S_OK);
    manager->Remove(QStringLiteral("FILE:///d"));
    ASSERT_EQ(manager->Save(), S_OK);
    EXPECT_EQ(storedPaths(), (QStringList{"file:///a", "file:///b", "file:///c"}));

    // A new object finds them.
    auto another = makeManager();
    LONG count = 0;
    EXPECT_EQ(another->get_Count(&count), S_OK);
    EXPECT_EQ(count, 3);
}

TEST_F(SearchPathsTest, SaveAnswersAWriteThatFailed)
{
    auto manager = makeManager();
    manager->Append(QStringLiteral("file:///a"));
    ASSERT_EQ(manager->Save(), S_OK);
    // The machine settings can no longer be written.
    const QString hive = registry.filePath(QStringLiteral("machine.hive"));
    ASSERT_TRUE(QFile::remove(hive));
    ASSERT_TRUE(QDir().mkdir(hive));
    manager->Append(QStringLiteral("file:///b"));
    // Only failure is checked, not a specific code.
    EXPECT_TRUE(FAILED(manager->Save()));
}

TEST_F(SearchPathsTest, LoadStopsAtTheFirstMissingNumberAndKeepsTheList)
{
    platform::RegistryKey key;
    ASSERT_EQ(key.create(HKEY_LOCAL_MACHINE, QString::fromLatin1(kSearchPathSection)), ERROR_SUCCESS);
    key.setValue(QStringLiteral("Path01"),
                 platform::RegistryValue::fromString(QStringLiteral("file:///one")));
    key.setValue(QStringLiteral("Path03"),
                 platform::RegistryValue::fromString(QStringLiteral("file:///three")));
    auto manager = makeManager();
    // Path02 is missing, so the read stops there and Path03 is never loaded.
    EXPECT_EQ(manager->searchPaths().paths(), QStringList{"file:///one"});
    manager->Append(QStringLiteral("file:///extra"));
    EXPECT_EQ(manager->Load(), S_OK);
    // Load keeps the appended path that was never stored, placing it before the stored one.
    EXPECT_EQ(manager->searchPaths().paths(), (QStringList{"file:///extra", "file:///one"}));
}

TEST_F(SearchPathsTest, ItemConvertsItsIndexAndRefusesOnesOutside)
{
    auto manager = makeManager();
    manager->Append(QStringLiteral("file:///a"));
    manager->Append(QStringLiteral("file:///b"));
    struct Case {
        Variant index;
        HRESULT expected;
        const char* path;
    };
    // Indexes are converted: the integer 1 and the string "0" select entries, while 2 (past the
    // end), -1, 70000 and "x" are refused.
    const Case cases[] = {
        {Variant(std::int32_t(1)), S_OK, "file:///b"},    {Variant(QStringLiteral("0")), S_OK, "file:///a"},
        {Variant(std::int32_t(2)), E_INVALIDARG, ""},     {Variant(std::int32_t(-1)), E_INVALIDARG, ""},
        {Variant(std::int32_t(70000)), E_INVALIDARG, ""}, {Variant(QStringLiteral("x")), E_INVALIDARG, ""},
    };
    for (const Case& c : cases) {
        QString path = QStringLiteral("old");
        EXPECT_EQ(manager->get_Item(c.index, &path), c.expected);
        // A refused index still overwrites the out string, "old" becoming empty.
        EXPECT_EQ(path, QString::fromLatin1(c.path));
    }
    EXPECT_EQ(manager->Insert(-1, QStringLiteral("file:///a")), E_INVALIDARG);
    EXPECT_EQ(manager->searchPaths().paths(), QStringList{"file:///b"});
}

TEST_F(SearchPathsTest, TheEnumeratorWalksTheLiveList)
{
    auto manager = makeManager();
    for (const char* p : {"p0", "p1", "p2"})
        manager->Append(QString::fromLatin1(p));
    ComPtr<IUnknown> unknown;
    ASSERT_EQ(manager->get__NewEnum(unknown.put()), S_OK);
    auto paths = unknown.as<IEnumVARIANT>();
    ASSERT_TRUE(paths);

    // Three slots are enough for the largest Next below, which asks for three.
    Variant items[3];
    ULONG fetched = 0;
    EXPECT_EQ(paths->Next(2, items, &fetched), S_OK);
    EXPECT_EQ(fetched, 2u);
    EXPECT_EQ(items[1].bstrVal(), QStringLiteral("p1"));
    // Asking for more than one item with no count pointer is refused, as IEnumVARIANT requires.
    EXPECT_EQ(paths->Next(2, items, nullptr), E_POINTER);

    ComPtr<IEnumVARIANT> clone;
    // The clone starts where the original stands, so its first item is p2.
    ASSERT_EQ(paths->Clone(clone.put()), S_OK);
    EXPECT_EQ(clone->Next(1, items, nullptr), S_OK);
    EXPECT_EQ(items[0].bstrVal(), QStringLiteral("p2"));

    manager->Append(QStringLiteral("p3")); // the list is live
    // The original also stood before p2; after the append it fetches p2 and p3, two of the three
    // asked, so it answers S_FALSE.
    EXPECT_EQ(paths->Next(3, items, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 2u);
    EXPECT_EQ(items[1].bstrVal(), QStringLiteral("p3"));
    EXPECT_EQ(paths->Reset(), S_OK);
    // Four items now exist, so skipping 4 succeeds and skipping 5 overruns and answers S_FALSE.
    EXPECT_EQ(paths->Skip(4), S_OK);
    EXPECT_EQ(paths->Reset(), S_OK);
    EXPECT_EQ(paths->Skip(5), S_FALSE);
    // After the overrun nothing remains, so Next fetches 0.
    EXPECT_EQ(paths->Next(1, items, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
}

// ---- settings and shortcuts

TEST_F(AudioManagerTest, AShortcutGivesTheAudioRequestWithoutMakingTheBrowseFrame)
{
    QTemporaryDir dir;
    const QString shortcut = dir.filePath(QStringLiteral("Court 1.vyk"));
    ComPtr<IVYKFileBag> bag;
    ASSERT_EQ(platform::createInstance(QStringLiteral("VYK.FileBag"), bag), S_OK);
    bag->put_File(shortcut);
    {
        // Section "Audio", as an audio object writes a shortcut.
        bag->put_Section(QStringLiteral("Audio"));
        auto writer = bag.as<IPropertyBag>();
        Variant path(kFolder), location(kCourt), date = Variant::fromDate(kOctober9th2002);
        ASSERT_EQ(writer->Write(QStringLiteral("Path"), &path), S_OK);
        ASSERT_EQ(writer->Write(QStringLiteral("Location"), &location), S_OK);
        ASSERT_EQ(writer->Write(QStringLiteral("Date"), &date), S_OK);
        // The section is reset to empty before the bag is passed to Load.
        bag->put_Section(QString());
    }
    auto manager = makeManager();
    ASSERT_EQ(manager->Load(bag.as<IPropertyBag>().get(), nullptr), S_OK);
    QString text;
    EXPECT_EQ(manager->get_Location(&text), S_OK);
    EXPECT_EQ(text, kCourt);
    EXPECT_EQ(manager->get_Path(&text), S_OK);
    EXPECT_EQ(text, kFolder);
    // Loading from a file bag remembers no bag.
    EXPECT_EQ(manager->rememberedBagCount(), 0);
}

TEST_F(AudioManagerTest, RegistryBagLoadsRememberOneBagPerKeyForTheSources)
{
    ComPtr<IVYKRegistryBag> bag;
    ASSERT_EQ(platform::createInstance(QStringLiteral("VYK.RegistryBag"), bag), S_OK);
    bag->put_BaseKey(LONG(HKEY_CURRENT_USER));
    bag->put_Section(QStringLiteral("Software\\VYK\\Panel"));
    auto manager = makeManager();
    // Two loads from the same key remember one bag; another section adds a second.
    manager->Load(bag.as<IPropertyBag>().get(), nullptr);
    manager->Load(bag.as<IPropertyBag>().get(), nullptr);
    EXPECT_EQ(manager->rememberedBagCount(), 1);
    bag->put_Section(QStringLiteral("Software\\VYK\\Other"));
    manager->Load(bag.as<IPropertyBag>().get(), nullptr);
    EXPECT_EQ(manager->rememberedBagCount(), 2);
    QString section;
    bag->get_Section(&section);
    // Loading leaves the bag's own section unchanged.
    EXPECT_EQ(section, QStringLiteral("Software\\VYK\\Other"));

    onlySources({0});
    manager->put_Path(kFolder);
    manager->put_Location(kCourt);
    manager->put_Date(kOctober9th2002);
    ComPtr<IDispatch> audio;
    ASSERT_EQ(manager->get_Audio(audio.put()), S_OK);
    const auto attempts = fakes::fakeOpenAttempts(0);
    ASSERT_EQ(attempts.size(), 1u);
    // The source receives each remembered bag in load order, with "\AudioManager" added to the
    // section.
    EXPECT_EQ(attempts[0].loadedBags,
              (std::vector<QString>{QStringLiteral("80000001|Software\\VYK\\Panel\\AudioManager|"),
                                    QStringLiteral("80000001|Software\\VYK\\Other\\AudioManager|")}));
}

TEST_F(AudioManagerTest, TheBrowseFrameIsMadeWhenFirstNeededWithTheSettingsLoadedBefore)
{
    // "Initial Page" as the browse frame saved it below the panel's settings.
    const QString initialPage = fakes::fakeBrowserPageClsid().toString().toUpper();
    platform::RegistryKey key;
    ASSERT_EQ(key.create(HKEY_CURRENT_USER, QStringLiteral("Software\\VYK\\Panel\\AudioManager")),
              ERROR_SUCCESS);
    key.setValue(QStringLiteral("Initial Page"), platform::RegistryValue::fromString(initialPage));
    ComPtr<IVYKRegistryBag> settings;
    ASSERT_EQ(platform::createInstance(QStringLiteral("VYK.RegistryBag"), settings), S_OK);
    settings->put_BaseKey(LONG(HKEY_CURRENT_USER));
    settings->put_Section(QStringLiteral("Software\\VYK\\Panel"));
    auto manager = makeManager();
    ASSERT_EQ(manager->Load(settings.as<IPropertyBag>().get(), nullptr), S_OK);

    // Saves into a fresh memory bag, clearing the dirty flag without saving all properties, and
    // returns "Initial Page" if the save wrote it.
    const auto savedInitialPage = [&]() -> std::optional<QString> {
        ComPtr<MemoryBag> saved;
        EXPECT_EQ(MemoryBag::create(saved), S_OK);
        EXPECT_EQ(manager->Save(saved.get(), TRUE, FALSE), S_OK);
        const auto found = saved->bag.values.find(QStringLiteral("Initial Page"));
        if (found == saved->bag.values.end()) return std::nullopt;
        return found->second.bstrVal();
    };
    // Loading the settings made no frame: there is none to save.
    EXPECT_EQ(savedInitialPage(), std::nullopt);
    Variant lines;
    // get_SystemInfo needs the browse frame, so it is made here with the settings loaded before,
    // and "Initial Page" is saved from then on.
    ASSERT_EQ(manager->get_SystemInfo(&lines), S_OK);
    EXPECT_EQ(savedInitialPage(), initialPage);
}

TEST_F(AudioManagerTest, ServicesAnswerAsTheirContractsSay)
{
    auto manager = makeManager();
    EXPECT_EQ(manager->QueryShutdown(nullptr), S_OK);
    CAUUID pages;
    // Exactly one property page, the paths page; the caller frees the array with CoTaskMemFree.
    ASSERT_EQ(manager->GetPages(&pages), S_OK);
    ASSERT_EQ(pages.cElems, 1u);
    EXPECT_EQ(pages.pElems[0], CLSID_PathsPage);
    CoTaskMemFree(pages.pElems);
    auto errors = ComPtr<CAudioManager>(manager).as<ISupportErrorInfo>();
    for (const IID& iid : {IVYKBrowseAudio::iid, IVYKAudio::iid, IVYKSpecifyAudio::iid, IVYKDialog::iid})
        EXPECT_EQ(errors->InterfaceSupportsErrorInfo(iid), S_OK);
    // The search-path interface gives no error info, while the four audio and dialog interfaces
    // do.
    EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IVYKSearchPaths::iid), S_FALSE);
    // The default dispatch interface is DVYKAudioManager: Path by its dispid 2.
    auto dispatch = ComPtr<CAudioManager>(manager).as<IDispatch>();
    ASSERT_TRUE(dispatch);
    // Putting the path through IDispatch by its dispid works the same as put_Path.
    EXPECT_EQ(platform::dispatchPutProperty(dispatch.get(), DISPID_AUDIOMANAGER_PATH, Variant(kFolder)),
              S_OK);
    // Location and Date make the request, without which get_Path would answer NO_AUDIO.
    manager->put_Location(kCourt);
    manager->put_Date(kOctober9th2002);
    QString path;
    EXPECT_EQ(manager->get_Path(&path), S_OK);
    EXPECT_EQ(path, kFolder);
}

} // namespace
