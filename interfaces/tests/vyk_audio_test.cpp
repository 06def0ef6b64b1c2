/*
 * Checks the fixed contracts of the audio, error and service interfaces: identifiers against their
 * text form, base interfaces, vtable slots, the status, byte-count and URL helpers, and the
 * dispatch tables. Small fake objects implement the interfaces and record what reaches them. The
 * table tests read names, DISPIDs, kinds and parameter types straight from the tables. The invoke
 * tests call through GetIDsOfNames and Invoke, then check the arguments, types and codes the fakes
 * saw and returned.
 */
#include "interfaces/tests/vtable_slot.h"
#include "interfaces/vyk_audio.h"
#include "interfaces/vyk_error.h"
#include "interfaces/vyk_services.h"
#include "platform/com/com_object.h"
#include "platform/com/guid.h"
#include "testing/fake_audio_info_base.h"

#include <cstring>
#include <gtest/gtest.h>
#include <map>

namespace {

using platform::DispatchTable;
using platform::MemberKind;

// ---- identifiers

TEST(AudioInterfaceIds, AreTheLibrarysIdentifiers)
{
    struct Case {
        IID iid;
        const char* text;
    };
    // Each identifier is printed and upper-cased, so the test ignores the letter case toString
    // uses but not its braces or digits.
    const Case cases[] = {
        {IID_IVYKProvideAudio, "{F3D437C0-D299-11D2-A417-00104B116793}"},
        {IID_IVYKError, "{8F8DE6CD-23C2-11D3-A430-00104B116793}"},
        {IID_IVYKSystemInfo, "{69B497DF-D4F0-11D2-A418-00104B116793}"},
        {IID_IVYKQueryShutdown, "{FD7065FB-21F0-11D3-A430-00104B116793}"},
        {IID_IVYKSpecifyAudio, "{72C6A9AB-DFF4-11D2-A41F-00104B116793}"},
        {IID_IVYKAudio, "{F80B37A9-82A4-11D3-A454-00104B116793}"},
        {IID_IVYKAudioInfo, "{B663C9B6-D4F0-11D2-A418-00104B116793}"},
        {IID_IVYKAudioFiles, "{C663C9B6-D4F0-11D2-A418-00104B116793}"},
        {IID_IVykOpenFromDiskOptions, "{B6EAEBFF-7284-4EC6-948F-9386CE33CF34}"},
        {DIID__DVYKAudioEvents, "{B663C9B9-D4F0-11D2-A418-00104B116793}"},
        {IID_IVYKPageOrder, "{BCE9B4FA-FE96-11D2-A427-00104B116793}"},
        {LIBID_VykInterfacesLib, "{57DD3BE9-8A7A-11D3-A457-00104B116793}"},
        {CATID_VykAudioSource, "{3080A1A0-82C3-11D3-A454-00104B116793}"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.iid.toString().toUpper(), QString::fromLatin1(c.text)) << c.text;
}

TEST(AudioInterfaceIds, DerivedInterfacesAnswerTheirBases)
{
    // These are checked at compile time, so a wrong base breaks the build rather than failing at
    // run time.
    static_assert(std::is_same_v<IVYKAudioInfo::BaseInterface, IVYKAudio>);
    static_assert(std::is_same_v<IVYKAudio::BaseInterface, IDispatch>);
    static_assert(std::is_same_v<IVYKProvideAudio::BaseInterface, IUnknown>);
    static_assert(!std::is_base_of_v<IDispatch, IVYKProvideAudio>, "the pull interface is not dispatchable");
}

using vyk::testing::slotOf;

// Callers that go through the vtable count on these slots (7 is the first after the IDispatch members).
TEST(AudioInterfaceIds, VtableSlotsAreTheContracts)
{
    // slotOf gives AddRef's index, so base is the index QueryInterface has. Subtracting base makes
    // every expected number count from QueryInterface as 0, e.g. an AddRef index of 1 gives base
    // 0, and put_Path must then be 7.
    const std::ptrdiff_t base = slotOf(&IUnknown::AddRef) - 1; // QueryInterface is slot 0
    EXPECT_EQ(slotOf(&IVYKAudio::put_Path) - base, 7);
    // A property's put comes before its get in the vtable, so put_Path is 7 and get_Path is 8.
    EXPECT_EQ(slotOf(&IVYKAudio::get_Path) - base, 8);
    EXPECT_EQ(slotOf(&IVYKAudio::put_Date) - base, 11);
    EXPECT_EQ(slotOf(&IVYKAudio::get_RangeStart) - base, 13);
    EXPECT_EQ(slotOf(&IVYKAudio::put_RangeEnd) - base, 16);
    // IVYKAudioInfo's own slots continue right after IVYKAudio's last one, put_RangeEnd at 16.
    EXPECT_EQ(slotOf(&IVYKAudioInfo::get_RangeStartPosition) - base, 17);
    EXPECT_EQ(slotOf(&IVYKAudioInfo::get_RangeAvailable) - base, 25);
    EXPECT_EQ(slotOf(&IVYKAudioInfo::get_IsStoreAudio) - base, 39);
    EXPECT_EQ(slotOf(&IVYKAudioInfo::OpenAudio) - base, 40);
    EXPECT_EQ(slotOf(&IVYKAudioInfo::CloseAudio) - base, 41);
    EXPECT_EQ(slotOf(&IVYKAudioInfo::UnloadAudio) - base, 42);
    EXPECT_EQ(slotOf(&IVYKAudioInfo::RefreshAudio) - base, 43);
    // IVYKProvideAudio derives from IUnknown only, so its first member follows the three IUnknown
    // slots.
    EXPECT_EQ(slotOf(&IVYKProvideAudio::ReadAudio) - base, 3);
    EXPECT_EQ(slotOf(&IVYKProvideAudio::put_BlockTime) - base, 13);
    // IVYKAudioFiles starts at 7, like IVYKAudio, right after the IDispatch members.
    EXPECT_EQ(slotOf(&IVYKAudioFiles::get_Files) - base, 7);
    EXPECT_EQ(slotOf(&IVYKAudioFiles::UpdateFile) - base, 14);
}

// ---- codes and helpers

TEST(AudioContract, StatusIsReadByTheLowWordInAnyFacility)
{
    // These two failure codes differ only in their facility field and share their low word, so
    // both must read as the end of the range.
    const HRESULT endFromDisk = HRESULT(0xE0156015u);
    const HRESULT endFromWeb = HRESULT(0xE0166015u);
    EXPECT_TRUE(IsAudioStatus(endFromDisk, VYK_END_OF_RANGE));
    EXPECT_TRUE(IsAudioStatus(endFromWeb, VYK_END_OF_RANGE));
    // The same code tested against another status fails, because the low word must match the
    // status asked for.
    EXPECT_FALSE(IsAudioStatus(endFromDisk, VYK_BUFFERING));
    EXPECT_TRUE(IsAudioStatus(HRESULT(0xE0156002u), VYK_UNSUPPORTED_PROTOCOL));
    // A success is never a status failure, whatever its low word.
    EXPECT_FALSE(IsAudioStatus(HRESULT(0x00006015), VYK_END_OF_RANGE));
    // All three VYK_S_ codes must count as successes, i.e. have the severity bit clear.
    EXPECT_TRUE(SUCCEEDED(VYK_S_FORMAT_CHANGED) && SUCCEEDED(VYK_S_POSITION_CLAMPED) &&
                SUCCEEDED(VYK_S_RANGE_ADJUSTED));
}

TEST(AudioContract, ByteCountsSaturateInsteadOfWrapping)
{
    struct Case {
        std::int64_t bytes;
        LONG expected;
    };
    // Values above the LONG maximum saturate at 0x7FFFFFFF, and negative ones become 0; e.g.
    // 0x80000000 is one past the maximum and still gives 0x7FFFFFFF.
    const Case cases[] = {
        {0, 0},
        {0x7FFFFFFF, 0x7FFFFFFF},
        {0x80000000LL, 0x7FFFFFFF},     // would wrap to a negative size
        {15'000'000'000LL, 0x7FFFFFFF}, // a day of stereo PCM
        {0x100000010LL, 0x7FFFFFFF},    // would wrap to 16 bytes
        {-1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClampAudioBytes(c.bytes), c.expected) << c.bytes;
}

TEST(AudioContract, FileUrlGivesTheLocalPath)
{
    struct Case {
        const char* url;
        const char* path;
    };
    const Case cases[] = {
        {"file:///rec/Main 20261214.wav", "/rec/Main 20261214.wav"},
        {"FILE:///Rec/A.wav", "/Rec/A.wav"}, // the prefix in any case; the path keeps its case
        {"/rec/a.wav", "/rec/a.wav"},        // a plain path passes through
        {"ftp://host/a.wav", "ftp://host/a.wav"},
        {"file:/", "file:/"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AudioFileUrlToPath(QString::fromUtf8(c.url)), QString::fromUtf8(c.path)) << c.url;
}

// ---- member tables

// Records the calls that reach it through a member table; gives fixed values (a member it leaves out fails
// with E_NOTIMPL).
class RecordingAudioInfo
    : public platform::ComObject<RecordingAudioInfo,
                                 platform::DispatchImpl<RecordingAudioInfo, FakeAudioInfoBase>> {
public:
    // The IVYKAudioInfo member table built over this class; both the table tests and the invoke
    // tests read it.
    static const DispatchTable& dispatchTable() { return VYKAudioInfoDispatchTable<RecordingAudioInfo>(); }

    HRESULT put_Path(const QString& v) override { return note("put_Path", v); }
    // Getters set the out value and then, through the comma operator, return what note returns, so
    // gets are logged as well.
    HRESULT get_Path(QString* v) override { return *v = QStringLiteral("file:///rec"), note("get_Path"); }
    HRESULT put_Location(const QString& v) override { return note("put_Location", v); }
    HRESULT get_Location(QString* v) override { return *v = QStringLiteral("Main"), note("get_Location"); }
    // put_Date keeps the value in date and get_Date returns it, so a put followed by a get makes a
    // round trip.
    HRESULT put_Date(DATE v) override { return date = v, note("put_Date"); }
    HRESULT get_Date(DATE* v) override { return *v = date, note("get_Date"); }
    HRESULT get_RangeStart(DATE* v) override { return *v = 0.25, note("get_RangeStart"); }
    HRESULT put_RangeStart(DATE v) override { return note("put_RangeStart", v); }
    HRESULT get_RangeEnd(DATE* v) override { return *v = 0.5, note("get_RangeEnd"); }
    HRESULT put_RangeEnd(DATE v) override { return note("put_RangeEnd", v); }
    HRESULT get_RangeStartPosition(LONG* v) override { return *v = 10, note("get_RangeStartPosition"); }
    HRESULT put_RangeStartPosition(LONG v) override { return note("put_RangeStartPosition", v); }
    HRESULT get_RangeEndPosition(LONG* v) override { return *v = 20, note("get_RangeEndPosition"); }
    HRESULT put_RangeEndPosition(LONG v) override { return note("put_RangeEndPosition", v); }
    HRESULT get_AudioStart(DATE* v) override { return *v = 1.0, note("get_AudioStart"); }
    HRESULT get_AudioEnd(DATE* v) override { return *v = 2.0, note("get_AudioEnd"); }
    HRESULT get_AudioLength(LONG* v) override { return *v = 3000, note("get_AudioLength"); }
    HRESULT get_RangeLength(LONG* v) override { return *v = 10, note("get_RangeLength"); }
    HRESULT get_RangeAvailable(SHORT* v) override { return *v = -1, note("get_RangeAvailable"); }
    HRESULT get_DisplayName(QString* v) override
    {
        return *v = QStringLiteral("Main"), note("get_DisplayName");
    }
    HRESULT get_Monitoring(SHORT* v) override { return *v = 0, note("get_Monitoring"); }
    HRESULT put_Monitoring(SHORT v) override { return note("put_Monitoring", v); }
    HRESULT SetRangePositions(LONG s, LONG e) override { return note("SetRangePositions", s, e); }
    // Returns a success code other than S_OK after logging, so a test can see that Invoke passes
    // the member's own code on.
    HRESULT SetRange(DATE s, DATE e) override { return note("SetRange", s, e), VYK_S_RANGE_ADJUSTED; }
    HRESULT get_AudioBytes(LONG* v) override { return *v = 1, note("get_AudioBytes"); }
    HRESULT get_RangeBytes(LONG* v) override { return *v = 1, note("get_RangeBytes"); }
    HRESULT get_Breaks(Variant* v) override { return *v = Variant(), note("get_Breaks"); }
    // Keeps the index Variant's type, so a test can see that it arrived unconverted.
    HRESULT get_BreakPosition(const Variant& i, LONG* v) override
    {
        lastVt = i.vt();
        return *v = 500, note("get_BreakPosition");
    }
    HRESULT get_BreakCount(LONG* v) override { return *v = 2, note("get_BreakCount"); }
    // With i = 2 the segment runs from 200 to 250, the values the by-reference test expects.
    HRESULT GetSegment(LONG i, LONG* s, LONG* e) override
    {
        *s = 100 * i;
        *e = 100 * i + 50;
        return note("GetSegment", i);
    }
    HRESULT PositionToTime(LONG p, DATE* t) override { return *t = 1.5, note("PositionToTime", p); }
    // Sets the result to 7 and returns 33, a success code other than S_OK; the test checks that
    // both reach the caller.
    HRESULT TimeToPosition(DATE t, LONG* p) override { return *p = 7, note("TimeToPosition", t), 33; }
    HRESULT get_IsStoreAudio(SHORT* v) override { return *v = 1, note("get_IsStoreAudio"); }
    HRESULT OpenAudio() override { return note("OpenAudio"); }
    HRESULT CloseAudio() override { return note("CloseAudio"); }
    HRESULT UnloadAudio() override { return note("UnloadAudio"); }
    HRESULT RefreshAudio() override { return note("RefreshAudio"); }

    // Replaces log with the member name followed by each argument after a space, so log holds only
    // the last call, e.g. "SetRange 0.25 0.5". It always returns S_OK.
    template <class... A> HRESULT note(const char* what, A... args)
    {
        log = QString::fromLatin1(what);
        ((log += QLatin1Char(' ') + text(args)), ...);
        return S_OK;
    }
    static QString text(const QString& v) { return v; }
    // DATE arguments land in this overload, since DATE is a double.
    static QString text(double v) { return QString::number(v); }
    static QString text(LONG v) { return QString::number(v); }
    static QString text(SHORT v) { return QString::number(v); }
    QString log;
    DATE date = 0;
    VARTYPE lastVt = VT_EMPTY;
};

// Implements IVYKAudioFiles with fixed answers; lastVt keeps the type of the Variant argument that
// last came in.
class FakeAudioFiles
    : public platform::ComObject<FakeAudioFiles, platform::DispatchImpl<FakeAudioFiles, IVYKAudioFiles>> {
public:
    static const DispatchTable& dispatchTable() { return VYKAudioFilesDispatchTable<FakeAudioFiles>(); }
    HRESULT get_Files(Variant* v) override { return *v = Variant(), S_OK; }
    HRESULT GetFiles(const Variant& f, const Variant& t, Variant* v) override { return span(f, t, v); }
    HRESULT get_File(const Variant& which, QString* v) override
    {
        lastVt = which.vt();
        *v = QStringLiteral("file:///rec/a.wav");
        return S_OK;
    }
    HRESULT get_FileCount(LONG* v) override { return *v = 1, S_OK; }
    HRESULT GetFilePositions(const Variant& f, const Variant& t, Variant* v) override
    {
        return span(f, t, v);
    }
    HRESULT AddFile(const QString&, LONG) override { return S_OK; }
    // Fails, so that a test can check that a member's failure code reaches the caller.
    HRESULT RemoveFile(const QString&) override { return E_NOTIMPL; }
    HRESULT UpdateFile(const QString&, LONG) override { return S_OK; }
    // Records the first argument's type and answers 1 when the second is VT_DATE, 0 otherwise. The
    // result therefore shows the type the second argument arrived with.
    HRESULT span(const Variant& f, const Variant& t, Variant* v)
    {
        lastVt = f.vt();
        *v = Variant(t.vt() == VT_DATE ? 1 : 0);
        return S_OK;
    }
    VARTYPE lastVt = VT_EMPTY;
};

class FakeOptions
    : public platform::ComObject<FakeOptions, platform::DispatchImpl<FakeOptions, IVykOpenFromDiskOptions>> {
public:
    // Only the table and the four property members, enough for the table tests.
    static const DispatchTable& dispatchTable() { return VykOpenFromDiskOptionsDispatchTable<FakeOptions>(); }
    HRESULT get_LiveEnd(LONG* v) override { return *v = 1, S_OK; }
    HRESULT put_LiveEnd(LONG) override { return S_OK; }
    HRESULT get_BufferCount(SHORT* v) override { return *v = 4, S_OK; }
    HRESULT put_BufferCount(SHORT) override { return S_OK; }
};

class FakeSpecify
    : public platform::ComObject<FakeSpecify, platform::DispatchImpl<FakeSpecify, IVYKSpecifyAudio>> {
public:
    static const DispatchTable& dispatchTable() { return VYKSpecifyAudioDispatchTable<FakeSpecify>(); }
    // Keeps the pointer in held; a null pointer empties it.
    HRESULT put_Audio(IDispatch* v) override { return held = v, S_OK; }
    HRESULT get_Audio(IDispatch** v) override
    {
        *v = held.get();
        // The caller gets a reference of its own, as an out interface pointer must carry one; null
        // stays null, with no AddRef.
        if (*v) (*v)->AddRef();
        return S_OK;
    }
    ComPtr<IDispatch> held;
};

// One object implementing three service interfaces. Its IDispatch members fail with E_NOTIMPL, so
// the tests reach QueryShutdown only through its table's invoke.
class FakeComponentServices
    : public platform::ComObject<FakeComponentServices,
                                 platform::DispatchImpl<FakeComponentServices, IVYKSystemInfo>,
                                 IVYKQueryShutdown, IVYKPageOrder> {
public:
    static const DispatchTable& dispatchTable()
    {
        return VYKSystemInfoDispatchTable<FakeComponentServices>();
    }
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, const QString*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, Variant*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }
    HRESULT get_SystemInfo(Variant* v) override { return *v = Variant(), S_OK; }
    // Records whether the member got a pointer at all and answers S_FALSE, which the test expects
    // back unchanged.
    HRESULT QueryShutdown(LONG* reserved) override { return reservedSeen = reserved != nullptr, S_FALSE; }
    HRESULT get_Priority(SHORT* v) override { return *v = 20, S_OK; }
    bool reservedSeen = false;
};

// One expected member: the table it belongs to, its name and DISPID, whether it is a get, a put or
// a method, its parameter types in order, and its result type.
struct Expected {
    const DispatchTable* table;
    const char* name;
    DISPID dispid;
    MemberKind kind;
    std::vector<VARTYPE> params;
    VARTYPE result;
};

// A LONG passed by reference, the type of GetSegment's two out parameters.
constexpr VARTYPE kByRefI4 = VARTYPE(VT_BYREF | VT_I4);

// Every member of every table: its name resolves (in any case) to its DISPID, and it has its kind,
// parameters and result.
TEST(AudioDispatchTables, NamesResolveToTheirMembers)
{
    const DispatchTable* info = &RecordingAudioInfo::dispatchTable();
    const DispatchTable* files = &FakeAudioFiles::dispatchTable();
    const DispatchTable* options = &FakeOptions::dispatchTable();
    const DispatchTable* specify = &FakeSpecify::dispatchTable();
    // The IVYKAudio table with RecordingAudioInfo as owner, so the base interface's members are
    // checked on their own.
    const DispatchTable* audio = &VYKAudioDispatchTable<RecordingAudioInfo>();
    const DispatchTable* sysInfo = &VYKSystemInfoDispatchTable<FakeComponentServices>();
    const DispatchTable* shutdown = &VYKQueryShutdownDispatchTable<FakeComponentServices>();
    const DispatchTable* pages = &VYKPageOrderDispatchTable<FakeComponentServices>();
    using K = MemberKind;
    const Expected cases[] = {
        {audio, "Path", 1, K::PropertyPut, {VT_BSTR}, VT_EMPTY},
        {audio, "Path", 1, K::PropertyGet, {}, VT_BSTR},
        {audio, "Location", 2, K::PropertyGet, {}, VT_BSTR},
        {audio, "Date", 3, K::PropertyPut, {VT_DATE}, VT_EMPTY},
        {audio, "RangeStart", 4, K::PropertyGet, {}, VT_DATE},
        {audio, "RangeEnd", 5, K::PropertyPut, {VT_DATE}, VT_EMPTY},
        {info, "Path", 1, K::PropertyGet, {}, VT_BSTR},
        {info, "RangeEnd", 5, K::PropertyGet, {}, VT_DATE},
        {info, "RangeStartPosition", 10, K::PropertyPut, {VT_I4}, VT_EMPTY},
        {info, "RangeEndPosition", 11, K::PropertyGet, {}, VT_I4},
        {info, "AudioStart", 12, K::PropertyGet, {}, VT_DATE},
        {info, "AudioEnd", 13, K::PropertyGet, {}, VT_DATE},
        {info, "AudioLength", 14, K::PropertyGet, {}, VT_I4},
        {info, "RangeLength", 15, K::PropertyGet, {}, VT_I4},
        {info, "RangeAvailable", 16, K::PropertyGet, {}, VT_I2},
        {info, "DisplayName", 17, K::PropertyGet, {}, VT_BSTR},
        {info, "Monitoring", 18, K::PropertyPut, {VT_I2}, VT_EMPTY},
        {info, "SetRangePositions", 19, K::Method, {VT_I4, VT_I4}, VT_EMPTY},
        {info, "SetRange", 20, K::Method, {VT_DATE, VT_DATE}, VT_EMPTY},
        {info, "AudioBytes", 21, K::PropertyGet, {}, VT_I4},
        {info, "RangeBytes", 22, K::PropertyGet, {}, VT_I4},
        {info, "Breaks", 23, K::PropertyGet, {}, VT_VARIANT},
        {info, "BreakPosition", 24, K::PropertyGet, {VT_VARIANT}, VT_I4},
        {info, "BreakCount", 25, K::PropertyGet, {}, VT_I4},
        {info, "GetSegment", 26, K::Method, {VT_I4, kByRefI4, kByRefI4}, VT_EMPTY},
        {info, "PositionToTime", 27, K::Method, {VT_I4}, VT_DATE},
        {info, "TimeToPosition", 28, K::Method, {VT_DATE}, VT_I4},
        {info, "IsStoreAudio", 29, K::PropertyGet, {}, VT_I2},
        {info, "OpenAudio", 30, K::Method, {}, VT_EMPTY},
        {info, "CloseAudio", 31, K::Method, {}, VT_EMPTY},
        {info, "UnloadAudio", 32, K::Method, {}, VT_EMPTY},
        {info, "RefreshAudio", 33, K::Method, {}, VT_EMPTY},
        {files, "Files", 1, K::PropertyGet, {}, VT_VARIANT},
        {files, "GetFiles", 2, K::Method, {VT_VARIANT, VT_VARIANT}, VT_VARIANT},
        {files, "File", 3, K::PropertyGet, {VT_VARIANT}, VT_BSTR},
        {files, "FileCount", 4, K::PropertyGet, {}, VT_I4},
        {files, "GetFilePositions", 5, K::Method, {VT_VARIANT, VT_VARIANT}, VT_VARIANT},
        {files, "AddFile", 6, K::Method, {VT_BSTR, VT_I4}, VT_EMPTY},
        {files, "RemoveFile", 7, K::Method, {VT_BSTR}, VT_EMPTY},
        {files, "UpdateFile", 8, K::Method, {VT_BSTR, VT_I4}, VT_EMPTY},
        {options, "LiveEnd", 1, K::PropertyPut, {VT_I4}, VT_EMPTY},
        {options, "BufferCount", 2, K::PropertyGet, {}, VT_I2},
        {options, "BufferCount", 2, K::PropertyPut, {VT_I2}, VT_EMPTY},
        {specify, "Audio", 1, K::PropertyPut, {VT_DISPATCH}, VT_EMPTY},
        {specify, "Audio", 1, K::PropertyGet, {}, VT_DISPATCH},
        {sysInfo, "SystemInfo", 1, K::PropertyGet, {}, VT_VARIANT},
        {shutdown, "QueryShutdown", 1, K::Method, {VT_VARIANT}, VT_EMPTY},
        {pages, "Priority", 1, K::PropertyGet, {}, VT_I2},
    };
    for (const Expected& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        EXPECT_EQ(c.table->idOfName(name), c.dispid);
        EXPECT_EQ(c.table->idOfName(name.toUpper()), c.dispid);
        EXPECT_EQ(c.table->idOfName(name.toLower()), c.dispid);
        // The kind picks the call flag, and find looks a member up by both DISPID and flag. This
        // matters because a property's get and put share one DISPID, e.g. Path is 1 for both.
        const WORD flags = c.kind == K::PropertyPut   ? DISPATCH_PROPERTYPUT
                           : c.kind == K::PropertyGet ? DISPATCH_PROPERTYGET
                                                      : DISPATCH_METHOD;
        const platform::DispatchMember* member = c.table->find(c.dispid, flags);
        ASSERT_NE(member, nullptr);
        EXPECT_EQ(member->name, name);
        EXPECT_EQ(member->kind, c.kind);
        // Only the parameter types are compared, in their declared order.
        std::vector<VARTYPE> params;
        for (const auto& p : member->params)
            params.push_back(p.vt);
        EXPECT_EQ(params, c.params);
        EXPECT_EQ(member->result, c.result);
    }
    EXPECT_EQ(info->idOfName(QStringLiteral("Seek")), DISPID_UNKNOWN)
        << "the pull interface is not dispatchable";
}

// One DISPID names one member (a get and a put of one property may share it); no two names share one.
TEST(AudioDispatchTables, DispatchIdsAreUnique)
{
    const DispatchTable* tables[] = {&RecordingAudioInfo::dispatchTable(), &FakeAudioFiles::dispatchTable(),
                                     &FakeOptions::dispatchTable(), &FakeSpecify::dispatchTable()};
    for (const DispatchTable* table : tables) {
        // Maps each DISPID to the first name seen with it. A later member with that DISPID must
        // have the same name, which allows a get and put pair but rejects two different names.
        std::map<DISPID, QString> names;
        for (const auto& member : table->members()) {
            auto [it, added] = names.emplace(member.dispid, member.name);
            if (!added) {
                EXPECT_EQ(it->second, member.name) << member.dispid;
            }
        }
    }
}

class AudioInvokeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // New fakes are created for each test, so logs and recorded types never carry over between
        // tests.
        ASSERT_EQ(RecordingAudioInfo::create(audio), S_OK);
        ASSERT_EQ(FakeAudioFiles::create(files), S_OK);
    }
    // Resolves the name through the object's own GetIDsOfNames and returns any failure from it as
    // is. Otherwise it invokes by the DISPID it was given.
    HRESULT call(IDispatch* target, const char* name, WORD flags, std::vector<Variant> args, Variant* result)
    {
        const QString text = QString::fromLatin1(name);
        DISPID id = DISPID_UNKNOWN;
        const HRESULT hr = target->GetIDsOfNames(GUID_NULL, &text, 1, LOCALE_USER_DEFAULT, &id);
        if (FAILED(hr)) return hr;
        return platform::dispatchInvoke(target, id, flags, args, result);
    }
    ComPtr<RecordingAudioInfo> audio;
    ComPtr<FakeAudioFiles> files;
};

TEST_F(AudioInvokeTest, DatesTravelAsDates)
{
    Variant result;
    // The name goes in lower case here and in upper case below, so the lookup must ignore case.
    ASSERT_EQ(call(audio.get(), "date", DISPATCH_PROPERTYPUT, {Variant::fromDate(46000.5)}, nullptr), S_OK);
    EXPECT_EQ(audio->date, 46000.5);
    ASSERT_EQ(call(audio.get(), "DATE", DISPATCH_PROPERTYGET, {}, &result), S_OK);
    // DATE is a double, yet the result must come back typed VT_DATE rather than as a plain double.
    EXPECT_EQ(result.vt(), VT_DATE);
    EXPECT_EQ(result.date(), 46000.5);
}

TEST_F(AudioInvokeTest, SuccessCodesReachTheCaller)
{
    Variant result;
    EXPECT_EQ(call(audio.get(), "SetRange", DISPATCH_METHOD,
                   {Variant::fromDate(0.25), Variant::fromDate(0.5)}, nullptr),
              VYK_S_RANGE_ADJUSTED);
    EXPECT_EQ(audio->log, QStringLiteral("SetRange 0.25 0.5"));
    // Both the code 33 and the result 7 that TimeToPosition sets must come through together.
    EXPECT_EQ(call(audio.get(), "TimeToPosition", DISPATCH_METHOD, {Variant::fromDate(0.3)}, &result), 33);
    EXPECT_EQ(result.lVal(), 7);
}

TEST_F(AudioInvokeTest, GetSegmentFillsItsByReferenceArguments)
{
    LONG start = -1;
    LONG end = -1;
    // Index 2 must come back as 200 and 250 through the two references.
    ASSERT_EQ(call(audio.get(), "GetSegment", DISPATCH_METHOD,
                   {Variant(LONG(2)), Variant::byRef(VT_I4, &start), Variant::byRef(VT_I4, &end)}, nullptr),
              S_OK);
    EXPECT_EQ(start, 200);
    EXPECT_EQ(end, 250);
    // Plain VT_I4 values, where references are declared, are rejected with a type mismatch rather
    // than converted.
    EXPECT_EQ(call(audio.get(), "GetSegment", DISPATCH_METHOD,
                   {Variant(LONG(2)), Variant(LONG(0)), Variant(LONG(0))}, nullptr),
              DISP_E_TYPEMISMATCH)
        << "values in place of references";
}

// File and the spans tell positions (VT_I4, VT_UI4) from times (VT_DATE) and indexes by the argument's type,
// so the table must pass the Variant on as it came.
TEST_F(AudioInvokeTest, FileArgumentsKeepTheirType)
{
    // Unsigned and signed longs, a date and a short; each must reach get_File with its type
    // unchanged.
    const Variant whichs[] = {Variant(std::uint32_t(1500)), Variant(LONG(1500)), Variant::fromDate(0.5),
                              Variant(std::int16_t(1))};
    for (const Variant& which : whichs) {
        Variant result;
        ASSERT_EQ(call(files.get(), "File", DISPATCH_PROPERTYGET, {which}, &result), S_OK);
        EXPECT_EQ(files->lastVt, which.vt());
        EXPECT_EQ(result.bstrVal(), QStringLiteral("file:///rec/a.wav"));
    }
    Variant result;
    ASSERT_EQ(call(files.get(), "GetFilePositions", DISPATCH_METHOD,
                   {Variant(std::uint32_t(0)), Variant::fromDate(0.5)}, &result),
              S_OK);
    EXPECT_EQ(files->lastVt, VT_UI4);
    EXPECT_EQ(result.lVal(), 1) << "the second argument arrived as a date";
    // RemoveFile fails with E_NOTIMPL, and the call must return that same failure.
    EXPECT_EQ(call(files.get(), "RemoveFile", DISPATCH_METHOD, {Variant("a.wav")}, nullptr), E_NOTIMPL);
}

TEST_F(AudioInvokeTest, BreakPositionTakesAnyIndexType)
{
    Variant result;
    // A short index must not be widened to the long type the result uses.
    ASSERT_EQ(call(audio.get(), "BreakPosition", DISPATCH_PROPERTYGET, {Variant(std::int16_t(1))}, &result),
              S_OK);
    EXPECT_EQ(audio->lastVt, VT_I2);
    EXPECT_EQ(result.vt(), VT_I4);
    EXPECT_EQ(result.lVal(), 500);
}

TEST(ServiceDispatch, QueryShutdownNeedsNoArgumentAndGivesTheAnswer)
{
    ComPtr<FakeComponentServices> services;
    ASSERT_EQ(FakeComponentServices::create(services), S_OK);
    const DispatchTable& table = VYKQueryShutdownDispatchTable<FakeComponentServices>();
    // No arguments at all, although the table declares one VT_VARIANT parameter for this member.
    DISPPARAMS none;
    EXPECT_EQ(table.invoke(services.get(), DISPID_VYKQUERYSHUTDOWN_QUERYSHUTDOWN, DISPATCH_METHOD, &none,
                           nullptr, nullptr, nullptr),
              S_FALSE);
    EXPECT_TRUE(services->reservedSeen) << "the member gets a long of its own, never null";
    LONG reserved = 0;
    Variant arg = Variant::byRef(VT_I4, &reserved);
    // One by-reference long and no named arguments: the fields are the argument array, the named
    // DISPIDs, and their two counts.
    DISPPARAMS one{&arg, nullptr, 1, 0};
    EXPECT_EQ(table.invoke(services.get(), DISPID_VYKQUERYSHUTDOWN_QUERYSHUTDOWN, DISPATCH_METHOD, &one,
                           nullptr, nullptr, nullptr),
              S_FALSE);
}

TEST(ServiceDispatch, SpecifyAudioHandsOverAndLetsGo)
{
    ComPtr<FakeSpecify> consumer;
    ComPtr<RecordingAudioInfo> audio;
    ASSERT_EQ(FakeSpecify::create(consumer), S_OK);
    ASSERT_EQ(RecordingAudioInfo::create(audio), S_OK);
    // The audio object's IDispatch, reached through its IVYKAudioInfo base; the getter must hand
    // back this same pointer.
    IDispatch* held = static_cast<IVYKAudioInfo*>(audio.get());
    ASSERT_EQ(platform::dispatchPutProperty(consumer.get(), DISPID_VYKSPECIFYAUDIO_AUDIO, Variant(held)),
              S_OK);
    Variant result;
    ASSERT_EQ(platform::dispatchGetProperty(consumer.get(), DISPID_VYKSPECIFYAUDIO_AUDIO, &result), S_OK);
    EXPECT_EQ(result.vt(), VT_DISPATCH);
    EXPECT_EQ(result.pdispVal(), held);
    // Drops the reference the getter added before the property is cleared.
    result.clear();
    // Putting a null dispatch pointer must empty the consumer's reference.
    ASSERT_EQ(platform::dispatchPutProperty(consumer.get(), DISPID_VYKSPECIFYAUDIO_AUDIO,
                                            Variant(static_cast<IDispatch*>(nullptr))),
              S_OK);
    EXPECT_FALSE(consumer->held);
}

} // namespace
