// The frame's texts: every code's text is the string of its low word, and the boxes' form.
#include "frame/resources/frame_strings.h"
#include "frame/tests/frame_test_support.h"

#include "shared/errors/error_box.h"
#include "shared/errors/error_text.h"

TEST(FrameStringsTest, EveryFrameCodeHasTheTextOfItsLowWord)
{
    // InitFrameStrings runs first so that both FrameText and GetErrorText read a filled table of
    // texts.
    InitFrameStrings();
    for (HRESULT code :
         {VYK_E_FRAME_NO_PRODUCTS, VYK_E_FRAME_NO_PLAYER_PRODUCT, VYK_E_FRAME_NO_PICTURES,
          VYK_E_FRAME_NOT_VYK_FILE, VYK_E_FRAME_LINK_INCOMPLETE, VYK_E_FRAME_WIZARD_NEXT_START,
          VYK_E_FRAME_NO_BROWSER, VYK_E_FRAME_NO_RECORDER, VYK_E_FRAME_IN_COMPACT_VIEW,
          VYK_E_FRAME_DIALOG_OPEN, VYK_E_FRAME_QUORREL_REQUIRED, VYK_E_FRAME_START_TIMED_OUT,
          VYK_E_FRAME_NOT_CREATABLE, VYK_E_FRAME_OLDER_VERSION, VYK_E_FRAME_QUORREL_UNREACHABLE}) {
        // Only the low 16 bits of a code pick its text, so the mask drops the upper word.
        // GetErrorText, given the whole code, must return the same string.
        const QString text = FrameText(UINT(code) & 0xFFFF);
        EXPECT_FALSE(text.isEmpty()) << std::hex << code;
        EXPECT_EQ(GetErrorText(code), text) << std::hex << code;
    }
    // One text is pinned word for word, so a table that gave every code the same wrong string
    // would still fail.
    EXPECT_EQ(GetErrorText(VYK_E_FRAME_LINK_INCOMPLETE),
              QStringLiteral("Hyperlink does not contain required parameters."));
}

TEST(FrameStringsTest, BoxesTakeTheTextAndTheCodeInLowerCaseHex)
{
    RecordingUiServices ui;
    // While the scope lives, the recording services stand in for real boxes, so ShowErrorMessage
    // records the box instead of showing it.
    ScopedUiServices scoped(ui);
    InitFrameStrings();
    ShowErrorMessage(IDS_START_FAILED, E_FAIL, nullptr);
    ASSERT_EQ(ui.boxes().size(), 1u);
    EXPECT_EQ(ui.boxes()[0].text,
              QStringLiteral("Unable to start the VYK Velm program.  Close other programs to free "
                             "memory or restart your computer. (0x80004005)"));
    EXPECT_EQ(ui.boxes()[0].caption, QStringLiteral("VYK Velm"));
    // With an empty text, the line is a space followed by the code in parentheses, as "0x" and
    // eight lowercase hex digits.
    EXPECT_EQ(FormatErrorLine(QString(), VYK_E_FRAME_QUORREL_REQUIRED), QStringLiteral(" (0xe001a013)"));
    // FormatStringError looks up the string id and adds the code in the same form, so
    // REGDB_E_CLASSNOTREG prints as 0x80040154.
    EXPECT_EQ(FormatStringError(IDS_FRAME_QUORREL_UNREACHABLE, REGDB_E_CLASSNOTREG),
              QStringLiteral("Unable to connect to VYK Quorrel. (0x80040154)"));
}
