/*
 * Tests how an HRESULT becomes user text and how that text is shown. BuildErrorText is checked
 * case by case against fixed framework texts, system texts and module strings, including a
 * module's translated table swapped in through the resource instance. Further tests pin the
 * suite's code layout, the socket numbers' system texts, the ten-character code in an error line,
 * the message boxes and their caption, and placeholder filling.
 */
#include "platform/net/socket_errors.h"
#include "shared/errors/error_box.h"
#include "shared/errors/error_text.h"
#include "shared/errors/message_service.h"
#include "shared/errors/module_resources.h"
#include "shared/errors/shared_strings.h"
#include "shared/errors/system_messages.h"
#include "shared/errors/version_info.h"
#include "testing/recording_message_service.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// 24577 is 0x6001 and 16400 is 0x4010, the low halves of two codes in the cases below.
const VykStringEntry kModuleStrings[] = {{24577, "No audio specified."}, {16400, "Module text 0x4010"}};

class ErrorTextTest : public ::testing::Test {
protected:
    // Init with its defaults keeps the fixed framework texts; WithoutFixedTextsTheSystemDecides
    // passes false to leave them out.
    void SetUp() override { resources.Init(kModuleStrings); }
    ModuleResources resources;
    // The expected fixed texts are read back through FrameworkString rather than spelled out.
    QString text(UINT id) const { return resources.FrameworkString(id); }
};

TEST_F(ErrorTextTest, TextOfACodeFollowsTheLookupSteps)
{
    const struct {
        const char* name;
        std::uint32_t code;
        QString expected;
    } cases[] = {
        {"fixed text of E_FAIL", 0x80004005, text(IDS_ERROR_FAIL)},
        {"class not registered", 0x80040154, text(IDS_ERROR_NOT_REGISTERED)},
        {"E_POINTER", 0x80004003, text(IDS_ERROR_POINTER)},
        {"E_INVALIDARG", 0x80070057, text(IDS_ERROR_INVALIDARG)},
        {"missing file as a Win32 HRESULT", 0x80070002, text(IDS_ERROR_FILE_NOT_FOUND)},
        {"missing file with a facility of the suite", 0xE0150002, text(IDS_ERROR_FILE_NOT_FOUND)},
        {"missing memory with a facility of the suite", 0xE015000E, text(IDS_ERROR_OUTOFMEMORY)},
        {"whole HRESULT from the system", 0x80070005, SystemMessageForError(5)},
        {"Win32 number raised with a facility", 0xE0150005, SystemMessageForError(5)},
        {"whole HRESULT of another facility", 0x80010108, SystemMessageForResult(RPC_E_DISCONNECTED)},
        // With the customer bit the whole code is not looked up; 0x108 has no system text, so the shared
        // multimedia text 264 answers.
        {"customer bit skips the whole-code text", 0xE0010108,
         QStringLiteral("Unable to expand audio file.  You are probably low on disk space.")},
        {"fixed shared text of 0x4001", 0xE0164001, text(IDS_ERROR_DETAILS_NOT_FOUND)},
        {"0x4002 has no fixed text and no module string", 0xE0164002, QString()},
        {"0x4010 in a run of fixed texts", 0xE0154010, text(7236)},
        {"0x4098 at the end of a run", 0xE0154098, text(57385)},
        {"0x40A0", 0xE01540A0, text(57386)},
        {"module string of a shared id", 0xE0156001, QStringLiteral("No audio specified.")},
        {"unknown id", 0xE0157777, QString()},
    };
    // 0xE0150002 traces as facility 0x015 of the suite with low half 2, the Win32 missing-file
    // number, so it gets the same fixed text as 0x80070002; 0xE015000E does likewise with 14 and
    // the out-of-memory text.
    for (const auto& c : cases) {
        // In the 0x4010 row the fixed text 7236 wins over the module string of the same id; 0x6001
        // has no fixed text, so the module string answers.
        EXPECT_EQ(BuildErrorText(HRESULT(c.code), resources), c.expected) << c.name;
    }
    // Pins one fixed text as a literal, since the rows above only compare text with text.
    EXPECT_EQ(text(IDS_ERROR_FAIL), QStringLiteral("Function failed."));
    // System texts keep the platform's trailing line break, so the rows that expect them carry it
    // too.
    EXPECT_TRUE(SystemMessageForError(5).endsWith(QLatin1Char('\n')));
}

TEST_F(ErrorTextTest, ModuleStringsComeThroughTheResourceInstance)
{
    const VykStringEntry translated[] = {{24577, "Kein Audio angegeben."},
                                         {7248, "Funktion fehlgeschlagen."}};
    // The translated table replaces the module strings that ids like 24577 come from; it also has
    // 7248, IDS_ERROR_FAIL, which E_FAIL does not use.
    resources.SetResourceInstance(std::make_shared<const StringTable>(
        std::initializer_list<std::span<const VykStringEntry>>{translated}));
    EXPECT_EQ(BuildErrorText(MakeVykError(FACILITY_VYK_OPEN_FROM_DISK, 24577), resources),
              QStringLiteral("Kein Audio angegeben."));
    // Fixed texts come from the framework's loader, which the component's language library does not switch.
    EXPECT_EQ(BuildErrorText(E_FAIL, resources), QStringLiteral("Function failed."));
}

TEST_F(ErrorTextTest, WithoutFixedTextsTheSystemDecides)
{
    // A module that carries the product caption alone, as the frame program does.
    const VykStringEntry captionOnly[] = {{IDS_PRODUCT_CAPTION, "VYK Velm"}};
    // Passing false leaves the fixed framework texts out, so E_FAIL and the suite's missing-file
    // code fall through to the system's wording.
    resources.Init(captionOnly, false);
    EXPECT_EQ(BuildErrorText(E_FAIL, resources), SystemMessageForResult(E_FAIL));
    EXPECT_EQ(BuildErrorText(HRESULT(0xE0150002), resources), SystemMessageForError(2));
}

TEST(ErrorCodeTest, CodesOfTheSuiteHaveTheirFixedForm)
{
    // 0xE0166001 reads as top bits 0xE, facility 0x016 and 24577 (0x6001) in the low half; 1223 is
    // 0x4C7 in 0xE01404C7.
    EXPECT_EQ(std::uint32_t(MakeVykError(FACILITY_VYK_OPEN_FROM_WEB, 24577)), 0xE0166001u);
    EXPECT_EQ(std::uint32_t(MakeVykError(FACILITY_VYK_AUDIO_MANAGER, 1223)), 0xE01404C7u);
    // Only the suite's form of 1223 counts as cancelled, not the Win32 HRESULT of the same number.
    EXPECT_TRUE(IsCancelledCode(MakeVykError(FACILITY_VYK_SAVERS, 1223)));
    EXPECT_FALSE(IsCancelledCode(HRESULT_FROM_WIN32(1223)));
    // The 0xE top nibble sets the severity bit, so FAILED holds.
    EXPECT_TRUE(FAILED(MakeVykError(FACILITY_VYK_FRAME, 1)));
}

// Users see the socket layer's numbers (in HRESULTs, the FTP object's Done event): each has its text.
TEST(ErrorCodeTest, EverySocketErrorNumberHasItsText)
{
    using namespace platform::net;
    const int numbers[] = {
        WSAEINTR,        WSAEACCES,       WSAEFAULT,       WSAEINVAL,         WSAEMFILE,
        WSAEWOULDBLOCK,  WSAEINPROGRESS,  WSAEALREADY,     WSAENOTSOCK,       WSAEMSGSIZE,
        WSAEOPNOTSUPP,   WSAEAFNOSUPPORT, WSAEADDRINUSE,   WSAEADDRNOTAVAIL,  WSAENETDOWN,
        WSAENETUNREACH,  WSAENETRESET,    WSAECONNABORTED, WSAECONNRESET,     WSAENOBUFS,
        WSAEISCONN,      WSAENOTCONN,     WSAESHUTDOWN,    WSAETIMEDOUT,      WSAECONNREFUSED,
        WSAENAMETOOLONG, WSAEHOSTDOWN,    WSAEHOSTUNREACH, WSANOTINITIALISED, WSAHOST_NOT_FOUND,
        WSATRY_AGAIN,    WSANO_RECOVERY,  WSANO_DATA,
    };
    // Each number must also survive being wrapped as a Win32 HRESULT, which SystemMessageForResult
    // unwraps back to the same lookup.
    for (const int number : numbers) {
        EXPECT_FALSE(SystemMessageForError(DWORD(number)).isEmpty()) << number;
        EXPECT_EQ(SystemMessageForResult(HRESULT_FROM_WIN32(DWORD(number))),
                  SystemMessageForError(DWORD(number)))
            << number;
    }
    // One exact text, line break included.
    EXPECT_EQ(SystemMessageForError(WSANO_RECOVERY),
              QStringLiteral("A non-recoverable error occurred during a database lookup.\n"));
}

TEST(ErrorCodeTest, ErrorLineShowsTheCodeAsTenCharacters)
{
    const struct {
        const char* text;
        std::uint32_t code;
        const char* line;
    } cases[] = {
        {"Function failed.", 0x80004005, "Function failed. (0x80004005)"},
        {"", 0xE0156001, " (0xe0156001)"},
        {"Zero", 0, "Zero (0000000000)"},
        {"Small", 0x5, "Small (0x00000005)"},
        {"100% %s", 0x1, "100% %s (0x00000001)"},
    };
    // The code shows as 0x and eight lowercase hex digits, but zero shows as ten zeros, the form
    // C's %#010x gives; the text is not read as a format, so "100% %s" stays as it is.
    for (const auto& c : cases)
        EXPECT_EQ(FormatErrorLine(QString::fromUtf8(c.text), HRESULT(c.code)), QString::fromUtf8(c.line));
}

class ErrorBoxTest : public ::testing::Test {
protected:
    // Boxes go to the recording service during the test, and the previous service comes back in
    // TearDown.
    void SetUp() override { previous = SetMessageService(&service); }
    void TearDown() override
    {
        SetMessageService(previous);
        // Re-initializes the shared module resources, so the caption-less Init of
        // CaptionFallsBackToTheProgramPath does not reach later tests.
        TheModuleResources().Init({});
    }
    RecordingMessageService service;
    IMessageService* previous = nullptr;
};

TEST_F(ErrorBoxTest, BoxesShowTheTextWithItsCodeUnderTheProductCaption)
{
    // Five ways to show a box; each text is the text found plus the code in the error-line form.
    ShowErrorCodeMessage(E_FAIL, nullptr);
    ShowErrorTextMessage(QStringLiteral("Disk gone."), HRESULT(0xE0150002), nullptr);
    ShowErrorMessage(IDS_CATEGORY_MANAGER_FAILED, REGDB_E_CLASSNOTREG, nullptr);
    // 9999 has no string, so the box holds only the code part, " (0x80004005)".
    ShowErrorMessage(9999, E_FAIL, nullptr);
    // With no object, the E_POINTER text comes from the lookup.
    ShowObjectErrorMessage(E_POINTER, nullptr, nullptr);
    ASSERT_EQ(service.boxes.size(), 5u);
    for (const auto& box : service.boxes)
        EXPECT_EQ(box.caption, QStringLiteral("VYK Velm"));
    EXPECT_EQ(service.boxes[0].text, QStringLiteral("Function failed. (0x80004005)"));
    EXPECT_EQ(service.boxes[1].text, QStringLiteral("Disk gone. (0xe0150002)"));
    EXPECT_EQ(service.boxes[2].text,
              QStringLiteral("Unable to create the component category manager. (0x80040154)"));
    EXPECT_EQ(service.boxes[3].text, QStringLiteral(" (0x80004005)"));
    EXPECT_EQ(service.boxes[4].text, QStringLiteral("A null pointer was passed to a function. (0x80004003)"));
}

TEST_F(ErrorBoxTest, CaptionFallsBackToTheProgramPath)
{
    // false leaves no product caption, so the box falls back to the program's file name.
    TheModuleResources().Init({}, false);
    ShowErrorBox(QStringLiteral("text"), nullptr);
    ASSERT_EQ(service.boxes.size(), 1u);
    EXPECT_EQ(service.boxes[0].caption, ProgramFileName());
    EXPECT_FALSE(service.boxes[0].caption.isEmpty());
}

// Placeholders take the arguments in turn; an argument's own "%s" is not filled again.
TEST(WithArgs, FillsEachPlaceholderInTurn)
{
    const struct {
        const char* text;
        QStringList args;
        const char* expected;
    } cases[] = {
        {"%s of %s", {QStringLiteral("1"), QStringLiteral("3")}, "1 of 3"},
        {"save to %s?", {QStringLiteral("/mnt/%s"), QStringLiteral("x")}, "save to /mnt/%s?"},
        {"%s and %s", {QStringLiteral("one")}, "one and %s"},
        {"no place", {QStringLiteral("lost")}, "no place"},
        {"%s%s", {QString(), QStringLiteral("b")}, "b"},
    };
    // Beyond the rule above, surplus placeholders stay as %s, an argument with no placeholder to
    // fill is dropped, and a null argument fills with nothing.
    for (const auto& c : cases)
        EXPECT_EQ(WithArgs(QString::fromUtf8(c.text), c.args), QString::fromUtf8(c.expected)) << c.text;
}

} // namespace
