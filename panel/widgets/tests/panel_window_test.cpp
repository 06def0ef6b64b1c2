// Every widget over the module's textures in one window, grabbed and saved as panel_widgets.png in the test's
// build folder for a look; its time field steps across a gap of a fake audio object with its spin.
#include "panel/widgets/button_ctrl.h"
#include "panel/widgets/led_ctrl.h"
#include "panel/widgets/level_slider.h"
#include "panel/widgets/message_line.h"
#include "panel/widgets/range_slider.h"
#include "panel/widgets/static_ctrl.h"
#include "panel/widgets/tests/dib_fixtures.h"
#include "panel/widgets/tests/edit_time_fixtures.h"
#include "panel/widgets/time_ctrl.h"
#include "panel/widgets/transparent_bitmap.h"
#include "testing/fake_audio_timeline.h"

#include <QPainter>
#include <gtest/gtest.h>

using namespace fixtures;

namespace {

// The owner: paints the falling texture under the widgets that borrow the rising one.
class PanelFace : public QWidget {
public:
    // The fixed size 600 by 226 is what the grab is checked against.
    explicit PanelFace(DibHandle texture) : m_texture(std::move(texture)) { resize(600, 226); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Covers the whole face with the falling texture before the children paint over it.
        PaintDib(painter, rect(), m_texture, rect(), &panelPalette());
    }

private:
    DibHandle m_texture;
};

} // namespace

TEST(PanelWindow, ShowsEveryWidgetOverTheTextures)
{
    const DibHandle falling = LoadDibResource(IDB_TEXTURE_FALLING);
    const DibHandle rising = LoadDibResource(IDB_TEXTURE_RISING);
    const Palette* palette = &panelPalette();
    PanelFace face(falling);

    // Seven buttons in a row. Only the first gets the third SetBackground argument true and is 33
    // wide at x 9, which the border check at the end relies on. Button 3 is disabled.
    for (int i = 0; i < 7; ++i) {
        auto* button = new CButtonCtrl(&face);
        button->SetBackground(rising, palette, i == 0);
        button->setGeometry(i == 0 ? QRect(9, 8, 33, 24) : QRect(10 + 32 * i, 8, 32, 24));
        button->SetIcon(2004 + UINT(i));
        if (i == 3) button->EnableButton(false);
    }
    auto* time = new CVykTimeCtrl(&face);
    time->SetBackground(rising, palette);
    time->SetTitle(QStringLiteral("CURRENT PLAY TIME"));
    time->SetFontSize(240);
    time->Set24Hour(true);
    SYSTEMTIME shown{};
    shown.wYear = 2026;
    shown.wMonth = 12;
    shown.wDay = 14;
    shown.wHour = 14;
    shown.wMinute = 5;
    shown.wSecond = 9;
    time->SetTime(shown);
    // The width follows the text size at font size 240, plus 10.
    time->setGeometry(250, 6, time->CalcTextSize().width() + 10, 60);

    auto* range = new CAudioRangeCtl(&face);
    range->SetBackground(falling, palette);
    range->setGeometry(10, 70, 420, 60);
    range->SetRange(0, 1000);
    range->SetSelection(200, 700);
    range->SetPos(450);
    for (int tic : {0, 350, 500, 1000})
        range->SetTic(tic);
    range->AddAvailableRange(0, 300);
    range->AddAvailableRange(400, 800);

    for (int i = 0; i < 2; ++i) {
        auto* slider = new CVelmSliderCtrl(Qt::Horizontal, &face);
        slider->SetBackground(falling, palette);
        slider->setGeometry(10 + 210 * i, 140, 200, 30);
        slider->SetRange(0, 100);
        slider->SetPos(30 + 40 * i);
    }
    for (int i = 0; i < 4; ++i) {
        auto* slider = new CVelmSliderCtrl(Qt::Vertical, &face);
        slider->SetBackground(falling, palette);
        slider->setGeometry(440 + 30 * i, 40, 26, 100);
        slider->SetRange(0, 255);
        slider->SetPos(60 * i);
        auto* led = new CLedCtrl(&face);
        led->SetBackground(rising, palette, i == 0);
        led->setGeometry(i == 0 ? QRect(439, 8, 29, 26) : QRect(440 + 30 * i, 8, 28, 26));
        led->SetDisplayType(UINT(i + 1));
        led->SetCheck(i % 2 == 0);
        // Levels 0, 40000000, 80000000 and 120000000 give the four LEDs different steps.
        led->SetLevel(i == 0 ? 0 : 40000000u * UINT(i));
        auto* label = new CLabelCtrl(i % 2 ? QStringLiteral("o") : QStringLiteral("+"), &face);
        // The labels are 12 high, which matches the font height limit checked in the label test.
        label->setGeometry(440 + 30 * i, 145, 26, 12);
    }

    // Widgets created from here on schedule on this manual clock. It is never advanced, so the
    // timed "Buffering" is still showing at the end.
    ManualScheduler clock;
    const ScopedScheduler scope(clock);
    auto* location = new CStaticCtrl(&face);
    location->setGeometry(10, 178, 300, 22);
    location->SetBackground(falling, palette, false, false);
    location->SetEndEllipsis(true);
    location->SetText(
        QStringLiteral("Main & Annex - Monday, December 14, 2026 - a location line too long to fit"));
    auto* messages = new CMultiLineTextCtrl(&face);
    messages->setGeometry(10, 202, 300, 20);
    messages->SetBackground(falling, palette);
    messages->SetMargins({3, 3, 3, 3});
    messages->AddMessage(QStringLiteral("Selected Audio: 0:30:00"), makeColorRef(107, 214, 214));
    messages->SelectMessage(0);
    messages->ShowTimedMessage(QStringLiteral("Buffering"), 1000, makeColorRef(255, 255, 0));

    auto* field = new CVYKEditTimeCtl(&face);
    field->SetBackground(rising, palette);
    field->Set24Hour(true);
    field->setGeometry(330, 180, field->CalcTextSize().width() + 10, field->CalcTextSize().height() + 10);
    auto* spin = new CSpinCtrl(&face);
    spin->SetBackground(rising, palette);
    spin->setGeometry(field->geometry().right() + 3, 180, 16, 30);
    field->SetSpinBuddy(spin);
    ComPtr<FakeAudioTimeline> audio;
    ASSERT_EQ(FakeAudioTimeline::create(audio), S_OK);
    // Two audio files, one starting at 10:00:00 and one at 10:30:00, with the gap between them.
    audio->files = {{dateAt(10, 0, 0), 60'000}, {dateAt(10, 30, 0), 600'000}};
    field->SetAudio(audio.get());
    field->SetTimeLimits(fileTimeAt(9, 0, 0), fileTimeAt(11, 0, 0));
    field->SetSystemTime(at(10, 0, 59));
    // Starting at 10:00:59, the first up press gives 10:01:00. The second skips the gap and lands
    // on the next file's start, 10:30:00. The text carries a leading space.
    for (const char* expected : {" 10:01:00", " 10:30:00"}) {
        press(*spin, {8, 3});
        release(*spin, {8, 3});
        EXPECT_EQ(field->TimeText(), QString::fromLatin1(expected));
    }
    // Left pressed without a release, so the grab shows the spin pressed.
    press(*spin, {8, 3}); // held, drawn pressed
    EXPECT_EQ(messages->shownText(), QStringLiteral("Buffering"));

    const QImage grab = grabOf(face);
    EXPECT_TRUE(grab.save(QStringLiteral(VYK_TEST_OUTPUT_DIR "/panel_widgets.png")));
    EXPECT_EQ(grab.size(), QSize(600, 226));
    // Pixel (9, 20) lies on the first button's left edge, drawn in palette colour 0.
    EXPECT_EQ(grab.pixel(9, 20), paletteColor(0, palette)) << "the first button's left border";
}
