/*
 * Tests the per-object error records that IVYKErrorImpl gives a COM class: one record per HRESULT,
 * replaced by each new error for that code and removed by ClearError or ClearAllErrors. Without a
 * record, descriptions come from the shared text lookup, and the source is the class's registered
 * ProgID. Raising an error also sets the calling thread's error info, while the records stay with
 * the object and can be read from any thread. Further tests cover moving or copying a record from
 * another object, reaching members through IDispatch, and concurrent use.
 */
#include "platform/com/com_object.h"
#include "platform/com/error_info.h"
#include "platform/com/module_registration.h"
#include "shared/errors/error_text.h"
#include "shared/errors/shared_strings.h"
#include "shared/errors/vyk_error_impl.h"
#include "testing/temp_registry.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

// Registered in SetUp, so its objects report the ProgID as their source.
constexpr CLSID kWebSourceClsid = makeGuid("{6C1D8A52-3E07-4B8E-9D1A-2F55C0A17E01}");
// Never registered, so its objects have no source of their own.
constexpr CLSID kUnregisteredClsid = makeGuid("{6C1D8A52-3E07-4B8E-9D1A-2F55C0A17E02}");

// One class per CLSID address, so each alias carries its own clsid constant.
template <const CLSID* Clsid>
class CErrorObject : public platform::ComObject<CErrorObject<Clsid>, IVYKErrorImpl<CErrorObject<Clsid>>> {
public:
    static constexpr CLSID clsid = *Clsid;
    // The help file that an error raised with a help context is expected to carry.
    static constexpr const char* errorHelpFile = "Playback.hlp";
};
using CWebSource = CErrorObject<&kWebSourceClsid>;
using CUnregistered = CErrorObject<&kUnregisteredClsid>;

// Has no record until a test makes one; its looked-up text is "No audio specified.".
const HRESULT kNoAudio = MakeVykError(FACILITY_VYK_OPEN_FROM_WEB, VYK_NO_AUDIO);
// The Win32 cancel number 1223 under this suite's facility.
const HRESULT kCancelled = MakeVykError(FACILITY_VYK_OPEN_FROM_WEB, 1223);

class ErrorMapTest : public TempRegistryTest {
protected:
    void SetUp() override
    {
        // The ProgID "VYK.OpenFromWeb.1" set here is what ErrorSource and the raised error infos
        // report.
        platform::ClassRegistration registration{kWebSourceClsid,
                                                 QStringLiteral("Web source"),
                                                 QStringLiteral("VYK.OpenFromWeb.1"),
                                                 QStringLiteral("VYK.OpenFromWeb"),
                                                 QStringLiteral("Apartment"),
                                                 true,
                                                 {}};
        // The server path need not exist for the registration to succeed.
        ASSERT_TRUE(
            SUCCEEDED(platform::registerClass(registration, QStringLiteral("/nowhere/VykOpenFromWeb.so"))));
        ASSERT_TRUE(SUCCEEDED(CWebSource::create(object)));
        // GetErrorInfo hands over and clears the thread's error info, so an earlier test's
        // leftover cannot satisfy a later S_OK check or spoil an S_FALSE one.
        ComPtr<IErrorInfo> stale;
        GetErrorInfo(0, stale.put());
    }
    ComPtr<CWebSource> object;
};

TEST_F(ErrorMapTest, RecordsAreKeptReplacedAndClearedPerCode)
{
    QString text;
    // Before any record exists, the source already comes from the registry.
    EXPECT_EQ(object->ErrorSource(kNoAudio, &text), S_OK);
    EXPECT_EQ(text, QStringLiteral("VYK.OpenFromWeb.1"));

    object->Error(kNoAudio, QStringLiteral("first"), 0, false);
    object->Error(kNoAudio, QStringLiteral("second"), 0, false);
    // The second Error replaced the first record instead of adding one.
    EXPECT_EQ(object->ErrorMap().RecordCount(), 1u);
    EXPECT_EQ(object->ErrorDescription(kNoAudio, &text), S_OK);
    EXPECT_EQ(text, QStringLiteral("second"));

    // Preset to 99 to show that the S_FALSE answer still writes 0.
    ULONG context = 99;
    EXPECT_EQ(object->ErrorHelp(kNoAudio, &text, &context), S_FALSE);
    EXPECT_TRUE(text.isEmpty());
    EXPECT_EQ(context, 0u);

    // SetError writes a record directly, with its own help file and context.
    object->ErrorMap().SetError(kCancelled, QStringLiteral("src"), QStringLiteral("desc"),
                                QStringLiteral("Other.hlp"), 5);
    EXPECT_EQ(object->ErrorHelp(kCancelled, &text, &context), S_OK);
    EXPECT_EQ(text, QStringLiteral("Other.hlp"));
    EXPECT_EQ(context, 5u);
    // A help file without a help context is not kept.
    object->ErrorMap().SetError(kCancelled, QStringLiteral("src"), QStringLiteral("desc"),
                                QStringLiteral("Other.hlp"), 0);
    EXPECT_EQ(object->ErrorHelp(kCancelled, &text, &context), S_FALSE);

    // Removing the record brings back the looked-up text.
    EXPECT_EQ(object->ClearError(kNoAudio), S_OK);
    EXPECT_EQ(object->ErrorDescription(kNoAudio, &text), S_OK);
    EXPECT_EQ(text, QStringLiteral("No audio specified."));
    EXPECT_EQ(object->ClearAllErrors(), S_OK);
    EXPECT_EQ(object->ErrorMap().RecordCount(), 0u);
}

TEST_F(ErrorMapTest, DescriptionFailsOnlyWithoutRecordAndText)
{
    // 0x7777 has no text in the lookup, so only a record can answer for it.
    const HRESULT unknown = MakeVykError(FACILITY_VYK_OPEN_FROM_WEB, 0x7777);
    QString text = QStringLiteral("stale");
    EXPECT_EQ(object->ErrorDescription(unknown, &text), E_INVALIDARG);
    EXPECT_TRUE(text.isEmpty());
    // A record with empty text is enough for S_OK: the record, not its text, decides.
    object->Error(unknown, QString(), 0, false);
    EXPECT_EQ(object->ErrorDescription(unknown, &text), S_OK);
    EXPECT_TRUE(text.isEmpty());
}

TEST_F(ErrorMapTest, NullOutPointersAreRefusedWithOutputsCleared)
{
    QString file = QStringLiteral("stale");
    ULONG context = 7;
    // Each null pointer gives E_POINTER, and ErrorHelp still clears the one output it was given.
    EXPECT_EQ(object->ErrorSource(kNoAudio, nullptr), E_POINTER);
    EXPECT_EQ(object->ErrorDescription(kNoAudio, nullptr), E_POINTER);
    EXPECT_EQ(object->ErrorHelp(kNoAudio, &file, nullptr), E_POINTER);
    EXPECT_TRUE(file.isEmpty());
    EXPECT_EQ(object->ErrorHelp(kNoAudio, nullptr, &context), E_POINTER);
    EXPECT_EQ(context, 0u);
}

TEST_F(ErrorMapTest, RaisingSetsTheThreadsErrorInfoWithTheProgID)
{
    // The one-argument form raises the error and returns the code it was given.
    EXPECT_EQ(object->Error(kNoAudio), kNoAudio);
    ComPtr<IErrorInfo> info;
    ASSERT_EQ(GetErrorInfo(0, info.put()), S_OK);
    QString source, description, helpFile;
    // Starts non-null so that the check below shows GetGUID wrote GUID_NULL.
    GUID guid = makeGuid("{00000000-0000-0000-0000-000000000001}");
    info->GetSource(&source);
    info->GetDescription(&description);
    info->GetHelpFile(&helpFile);
    info->GetGUID(&guid);
    EXPECT_EQ(source, QStringLiteral("VYK.OpenFromWeb.1"));
    EXPECT_EQ(description, QStringLiteral("No audio specified."));
    EXPECT_TRUE(helpFile.isEmpty());
    EXPECT_EQ(guid, GUID_NULL);

    // The record is the object's, the error info the raising thread's.
    std::thread other([&] {
        ComPtr<IErrorInfo> none;
        EXPECT_EQ(GetErrorInfo(0, none.put()), S_FALSE);
        QString text;
        EXPECT_EQ(object->ErrorDescription(kNoAudio, &text), S_OK);
        EXPECT_EQ(text, QStringLiteral("No audio specified."));
    });
    other.join();

    // With the last argument false nothing is raised, so the thread has no error info; the
    // GetErrorInfo above had already taken the earlier one.
    object->Error(kCancelled, QStringLiteral("quiet"), 0, false);
    EXPECT_EQ(GetErrorInfo(0, info.put()), S_FALSE);
}

TEST_F(ErrorMapTest, HelpContextBringsTheHelpFile)
{
    // A non-zero help context makes both the record and the raised error info carry the class's
    // errorHelpFile.
    object->Error(kNoAudio, QStringLiteral("with help"), 12, true);
    QString file;
    ULONG context = 0;
    EXPECT_EQ(object->ErrorHelp(kNoAudio, &file, &context), S_OK);
    EXPECT_EQ(file, QStringLiteral("Playback.hlp"));
    EXPECT_EQ(context, 12u);
    ComPtr<IErrorInfo> info;
    ASSERT_EQ(GetErrorInfo(0, info.put()), S_OK);
    info->GetHelpFile(&file);
    info->GetHelpContext(&context);
    EXPECT_EQ(file, QStringLiteral("Playback.hlp"));
    EXPECT_EQ(context, 12u);
}

TEST_F(ErrorMapTest, DescriptionByStringId)
{
    // The UINT cast picks the string-id form; IDS_ERROR_FAIL reads "Function failed.", while
    // 0xFFF0 has no string and reads "Unknown Error".
    object->Error(kNoAudio, UINT(IDS_ERROR_FAIL), 0, false);
    object->Error(kCancelled, UINT(0xFFF0), 0, false);
    QString text;
    object->ErrorDescription(kNoAudio, &text);
    EXPECT_EQ(text, QStringLiteral("Function failed."));
    object->ErrorDescription(kCancelled, &text);
    EXPECT_EQ(text, QStringLiteral("Unknown Error"));
}

TEST_F(ErrorMapTest, UnregisteredClassHasNoSource)
{
    ComPtr<CUnregistered> lone;
    ASSERT_TRUE(SUCCEEDED(CUnregistered::create(lone)));
    QString source = QStringLiteral("stale");
    // An unregistered class still answers S_OK, with an empty source.
    EXPECT_EQ(lone->ErrorSource(kNoAudio, &source), S_OK);
    EXPECT_TRUE(source.isEmpty());
    lone->Error(kNoAudio);
    ComPtr<IErrorInfo> info;
    ASSERT_EQ(GetErrorInfo(0, info.put()), S_OK);
    info->GetSource(&source);
    EXPECT_TRUE(source.isEmpty());
}

TEST_F(ErrorMapTest, ImportMovesTheCalleesRecord)
{
    ComPtr<CUnregistered> caller;
    ASSERT_TRUE(SUCCEEDED(CUnregistered::create(caller)));
    object->Error(kNoAudio, QStringLiteral("callee's words"), 0, false);

    // Returns the code it was given.
    EXPECT_EQ(caller->ImportError(kNoAudio, object.get(), false), kNoAudio);
    QString text;
    caller->ErrorDescription(kNoAudio, &text);
    EXPECT_EQ(text, QStringLiteral("callee's words"));
    // The source moves with the record, so the unregistered caller reports the callee's ProgID.
    caller->ErrorSource(kNoAudio, &text);
    EXPECT_EQ(text, QStringLiteral("VYK.OpenFromWeb.1"));
    // The callee answers from the text lookup again.
    EXPECT_FALSE(object->ErrorMap().HasRecord(kNoAudio));
    object->ErrorDescription(kNoAudio, &text);
    EXPECT_EQ(text, QStringLiteral("No audio specified."));
    ComPtr<IErrorInfo> info;
    // Import without raise leaves the thread with no error info.
    EXPECT_EQ(GetErrorInfo(0, info.put()), S_FALSE);

    // With raise the record taken over becomes the thread's error info; an object without IVYKError gives
    // nothing.
    object->Error(kCancelled, QStringLiteral("cancelled here"), 0, false);
    caller->ImportError(kCancelled, object.get(), true);
    ASSERT_EQ(GetErrorInfo(0, info.put()), S_OK);
    info->GetDescription(&text);
    EXPECT_EQ(text, QStringLiteral("cancelled here"));
    const HRESULT other = MakeVykError(FACILITY_VYK_FTP, 5);
    ComPtr<ICreateErrorInfo> plain;
    ASSERT_EQ(CreateErrorInfo(plain.put()), S_OK);
    // The plain error-info object has no IVYKError, so the code comes back but no record is made.
    EXPECT_EQ(caller->ImportError(other, plain.get(), true), other);
    EXPECT_FALSE(caller->ErrorMap().HasRecord(other));
}

TEST_F(ErrorMapTest, ErrorFromObjectTakesTheObjectsDescription)
{
    ComPtr<CUnregistered> caller;
    ASSERT_TRUE(SUCCEEDED(CUnregistered::create(caller)));
    object->Error(kNoAudio, QStringLiteral("from the record"), 0, false);
    QString text;

    // Unlike ImportError, this copies the callee's record and leaves it in place.
    caller->ErrorFromObject(kNoAudio, object.get(), false);
    caller->ErrorDescription(kNoAudio, &text);
    EXPECT_EQ(text, QStringLiteral("from the record"));
    // The callee keeps its record.
    EXPECT_TRUE(object->ErrorMap().HasRecord(kNoAudio));

    // Without IVYKError: the thread's error info the callee left.
    ComPtr<ICreateErrorInfo> plain;
    ASSERT_EQ(CreateErrorInfo(plain.put()), S_OK);
    // Sets the thread's error info, which ErrorFromObject reads for an object without IVYKError.
    platform::reportError(E_FAIL, QStringLiteral("elsewhere"), QStringLiteral("left by the callee"));
    caller->ErrorFromObject(E_FAIL, plain.get(), false);
    caller->ErrorDescription(E_FAIL, &text);
    EXPECT_EQ(text, QStringLiteral("left by the callee"));

    // With no object at all, the description falls back to the text lookup for E_POINTER.
    caller->ErrorFromObject(E_POINTER, nullptr, true);
    caller->ErrorDescription(E_POINTER, &text);
    EXPECT_EQ(text, QStringLiteral("A null pointer was passed to a function."));
}

TEST_F(ErrorMapTest, ObjectErrorTextAsksTheObject)
{
    object->Error(kNoAudio, QStringLiteral("own words"), 0, false);
    // A record answers first; a code with neither a record nor a text gives an empty string; with
    // no object, the text lookup answers.
    EXPECT_EQ(GetObjectErrorText(kNoAudio, object.get()), QStringLiteral("own words"));
    EXPECT_EQ(GetObjectErrorText(MakeVykError(FACILITY_VYK_OPEN_FROM_WEB, 0x7777), object.get()), QString());
    EXPECT_EQ(GetObjectErrorText(E_FAIL, nullptr), QStringLiteral("Function failed."));
}

TEST_F(ErrorMapTest, MembersAreReachableThroughDispatch)
{
    object->Error(kNoAudio, QStringLiteral("by dispatch"), 0, false);
    ComPtr<IDispatch> dispatch;
    ASSERT_EQ(object->QueryInterface(IID_IDispatch, dispatch.putVoid()), S_OK);
    // The name is matched without regard to case.
    QString name = QStringLiteral("errordescription");
    DISPID id = 0;
    ASSERT_EQ(dispatch->GetIDsOfNames(GUID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id), S_OK);
    EXPECT_EQ(id, DISPID_VYKERROR_ERRORDESCRIPTION);
    // The HRESULT goes in as a signed 32-bit integer; the description comes back as the result's
    // BSTR.
    const Variant args[] = {Variant(std::int32_t(kNoAudio))};
    Variant result;
    ASSERT_EQ(platform::dispatchInvoke(dispatch.get(), id, DISPATCH_METHOD, args, &result), S_OK);
    EXPECT_EQ(result.bstrVal(), QStringLiteral("by dispatch"));
    // ClearAllErrors takes no arguments and empties the map through dispatch as well.
    ASSERT_EQ(platform::dispatchInvoke(dispatch.get(), DISPID_VYKERROR_CLEARALLERRORS, DISPATCH_METHOD, {}),
              S_OK);
    EXPECT_EQ(object->ErrorMap().RecordCount(), 0u);
}

TEST_F(ErrorMapTest, RecordsStayWholeUnderConcurrentRaiseReadAndClear)
{
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    // Three writers each make 2000 records over eight codes, 0x6000 to 0x6007, raising every other
    // one.
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                const HRESULT code = MakeVykError(FACILITY_VYK_OPEN_FROM_WEB, 0x6000 + unsigned(i % 8));
                object->Error(code, QStringLiteral("thread %1 pass %2").arg(t).arg(i), 0, i % 2 == 0);
            }
        });
    // Reads one of the writers' codes and clears another while they run.
    std::thread reader([&] {
        while (!stop) {
            QString text;
            object->ErrorDescription(MakeVykError(FACILITY_VYK_OPEN_FROM_WEB, 0x6003), &text);
            object->ClearError(MakeVykError(FACILITY_VYK_OPEN_FROM_WEB, 0x6004));
        }
    });
    for (auto& thread : threads)
        thread.join();
    // Set only after the writers join, so the reader overlaps their whole run.
    stop = true;
    reader.join();
    // Only eight distinct codes are ever written, and the reader may have cleared 0x6004, so the
    // count is at most eight.
    EXPECT_LE(object->ErrorMap().RecordCount(), 8u);
}

} // namespace
