// The play time field's digits fit the field in the normal view (caption and digits) and in the compact view:
// by their rectangle and by the ink in the field's bottom rows.
#include "panel/tests/face/panel_face_test_support.h"
#include "panel/widgets/edit_time_ctrl.h"

namespace {

// A fixed time whose every cell shows 8, a digit with ink at both its top and its baseline.
SYSTEMTIME eightOClock()
{
    SYSTEMTIME time{};
    time.wYear = 2026;
    time.wMonth = 12;
    time.wDay = 14;
    time.wHour = 8;
    time.wMinute = 8;
    time.wSecond = 8;
    return time;
}

// The digit colour and its antialiased blends over black; the panel's wood shows no such pixel.
bool isDigitInk(QRgb pixel)
{
    return qGreen(pixel) > 60 && qBlue(pixel) > 60 && qGreen(pixel) > qRed(pixel) + 30;
}

// The lowest row holding digit ink, -1 for none.
int lowestInkRow(const QImage& face)
{
    // Scans from the bottom row up and returns at the first ink pixel.
    for (int y = face.height() - 1; y >= 0; --y)
        for (int x = 0; x < face.width(); ++x)
            if (isDigitInk(face.pixel(x, y))) return y;
    return -1;
}

TEST_F(PanelFaceTest, ThePlayTimeDigitsFitTheFieldInBothViews)
{
    showWithAudio(FakeAudioSpec());
    auto* field = faceItem<CVYKEditTimeCtl>(IDC_PANEL_PLAY_TIME);
    ASSERT_NE(field, nullptr);
    field->SetSystemTime(eightOClock());
    const QRect normalRect = field->geometry();
    // Normal, then compact, then normal again, so the last pass checks that the normal rectangle
    // comes back after the compact view.
    for (const bool compact : {false, true, false}) {
        control->SetCompactView(compact);
        if (!compact) {
            EXPECT_EQ(field->geometry(), normalRect) << "the template's rectangle stays";
        }
        const QRect content = field->contentRect();
        ASSERT_GT(field->fontSize(), 0) << compact;
        // The font caps are 148 in the compact view and 240 in the normal view. Only the compact
        // view has no caption.
        EXPECT_LE(field->fontSize(), compact ? 148 : 240) << compact;
        EXPECT_EQ(field->captionHeight() == 0, compact);
        // The digits run from the hours to the seconds, from their top to the baseline and its pixel.
        QRect digits =
            field->cellRectOf(CVYKEditTimeCtl::Hours).united(field->cellRectOf(CVYKEditTimeCtl::Seconds));
        // The height is set to the ascent, so the rectangle reaches from the top of the digits to
        // the baseline.
        digits.setHeight(field->GetTextAscent());
        EXPECT_TRUE(content.contains(digits))
            << compact << ": " << digits.bottom() << " below " << content.bottom();
        EXPECT_GE(digits.top(), content.top() + field->captionHeight()) << compact;

        const QImage face = field->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const int ink = lowestInkRow(face);
        EXPECT_GT(ink, digits.top()) << compact << ": the digits are drawn";
        EXPECT_LE(ink, digits.bottom()) << compact;
        // Strictly below the content's bottom, so its last row and the border below it stay free
        // of ink.
        EXPECT_LT(ink, content.bottom())
            << compact << ": the content's bottom row and the border hold no digit";
    }
}

TEST_F(PanelFaceTest, ASelectedCellsBoxStaysOffThePlayTimeFieldsBorder)
{
    showWithAudio(FakeAudioSpec());
    parent.show();
    auto* field = faceItem<CVYKEditTimeCtl>(IDC_PANEL_PLAY_TIME);
    field->SetSystemTime(eightOClock());
    field->BeginEdit();
    ASSERT_EQ(field->selectedCell(), CVYKEditTimeCtl::Hours);
    const QImage face = field->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect content = field->contentRect();
    const QRect box = field->cellRectOf(CVYKEditTimeCtl::Hours);
    // The highlight is compared with alpha 0xff or-ed in, to match the opaque RGB32 pixels of the
    // grab.
    const QRgb highlight = field->highlightColor() | 0xff000000u;
    EXPECT_EQ(face.pixel(box.center().x(), box.top() + 1), highlight) << "the box is drawn";
    // Every row below the content, across the box's columns, must lack the highlight.
    for (int y = content.bottom() + 1; y < face.height(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            ASSERT_NE(face.pixel(x, y), highlight) << x << "," << y;
    field->CancelEdit();
}

TEST_F(PanelFaceTest, TheCompactDigitsAreReducedByTheirAscentToTheChannelButtonsHeight)
{
    showWithAudio(FakeAudioSpec());
    auto* field = faceItem<CVYKEditTimeCtl>(IDC_PANEL_PLAY_TIME);
    control->SetCompactView(true);
    // The height the compact digits can use: the first channel button's height minus the field's
    // top and bottom margins and insets.
    const int available = faceItem<QWidget>(IDC_PANEL_CHANNEL_BUTTON_FIRST)->height() -
                          field->margins().top() - field->margins().bottom() - field->inset().top() -
                          field->inset().bottom();
    // A separate field at 148 measures the ascent that size would have. If it fits, the field
    // keeps 148. Otherwise the size is scaled by available over ascent; for example, an ascent of
    // 100 with 80 available allows at most 148*80/100 = 118.
    CVYKEditTimeCtl requested;
    requested.SetFontSize(148);
    if (requested.GetTextAscent() <= available) {
        EXPECT_EQ(field->fontSize(), 148);
    } else {
        EXPECT_LE(field->fontSize(), 148 * available / requested.GetTextAscent());
        EXPECT_LE(field->GetTextAscent(), available);
    }
}

} // namespace
