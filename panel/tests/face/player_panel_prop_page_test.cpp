// The panel's property page: template 105, the output mode shown as the player has it (and Stereo with the
// radios disabled when there is no player), the back space stepping within 0 to 100 while the panel refuses
// what is typed beyond it, and the page's priority.
#include "panel/player_panel_prop_page.h"
#include "panel/tests/face/panel_in_process.h"

#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

namespace {

class PanelPropPageTest : public PanelInProcessTest {
protected:
    void TearDown() override
    {
        if (page) {
            page->Deactivate();
            page->SetObjects(0, nullptr);
        }
        page.reset();
        PanelInProcessTest::TearDown();
    }
    // Shows the page for the panel.
    void showPage()
    {
        ASSERT_EQ(CVykPlayerPanelPropPage::create(page), S_OK);
        IUnknown* objects[] = {static_cast<IPersistPropertyBag*>(control.get())};
        ASSERT_EQ(page->SetObjects(1, objects), S_OK);
        const QRect rect(0, 0, 400, 200);
        ASSERT_EQ(page->Activate(&pageParent, &rect, FALSE), S_OK);
    }
    QRadioButton* radio(int id) { return page->form()->itemAs<QRadioButton>(id); }
    QSpinBox* backSpace() { return page->form()->itemAs<QSpinBox>(IDC_PROPPAGE_BACKSPACE); }

    QWidget pageParent;
    ComPtr<CVykPlayerPanelPropPage> page;
};

TEST_F(PanelPropPageTest, TheOutputModeShowsAsThePlayerHasItAndStereoWithoutAPlayer)
{
    struct Case {
        const char* name;
        HRESULT playerCreated;
        SHORT outputChannels;
        bool stereo;
        bool enabled;
    };
    const Case cases[] = {
        {"two channels", S_OK, 2, true, true},
        {"one channel", S_OK, 1, false, true},
        {"no player", E_FAIL, 2, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard lock(world->mutex);
            world->playerCreateResult = c.playerCreated;
            world->outputChannels = c.outputChannels;
        }
        createPanel();
        showPage();
        EXPECT_EQ(radio(IDC_PROPPAGE_STEREO)->isChecked(), c.stereo);
        EXPECT_EQ(radio(IDC_PROPPAGE_MONO)->isChecked(), !c.stereo);
        EXPECT_EQ(radio(IDC_PROPPAGE_STEREO)->isEnabled(), c.enabled);
        EXPECT_EQ(radio(IDC_PROPPAGE_MONO)->isEnabled(), c.enabled);
        EXPECT_EQ(page->IsPageDirty(), S_FALSE);
        TearDown();
    }
}

// The group box's frame, drawn on the page, runs above its first radio button: the top edge lies half a line
// below the box's top, its title on it, and the radios inside the frame (as the template places them).
TEST_F(PanelPropPageTest, TheGroupBoxFrameRunsAboveItsFirstRadioButton)
{
    createPanel();
    showPage();
    ASSERT_EQ(page->Show(5 /* SW_SHOW */), S_OK);
    const QImage face = page->form()->grab().toImage();
    const QRect box = page->form()->item(IDC_PROPPAGE_GROUP)->geometry();
    const QRect mono = radio(IDC_PROPPAGE_MONO)->geometry();
    // Down the box's right part, which no title reaches: the first row unlike the page is the frame's top.
    const QColor background = face.pixelColor(box.left() - 2, box.top());
    const int x = box.right() - 4;
    int frameTop = -1;
    for (int y = box.top(); y <= box.bottom() && frameTop < 0; ++y) {
        if (face.pixelColor(x, y) != background) frameTop = y;
    }
    ASSERT_GE(frameTop, box.top()) << "no frame drawn";
    EXPECT_LT(frameTop, mono.top()) << "the frame's top edge runs through the first radio button";
    EXPECT_LE(frameTop, box.top() + page->form()->fontMetrics().height() / 2 + 1);
    // The title is drawn over the frame's top edge, left of the radios' right ends.
    int titleInk = 0;
    for (int y = box.top(); y < frameTop + 4; ++y)
        for (int xx = box.left() + 2; xx < box.left() + 40; ++xx)
            titleInk += qGray(face.pixel(xx, y)) < 96;
    EXPECT_GT(titleInk, 10);
}

// Mended: the back space's label ran up to its spin box. Its text is whole, and page background lies between
// the label's last ink and the box, as between the box and its "Sec".
TEST_F(PanelPropPageTest, TheBackSpaceLabelStandsClearOfItsSpinBox)
{
    createPanel();
    showPage();
    ASSERT_EQ(page->Show(5 /* SW_SHOW */), S_OK);
    const QImage face = page->form()->grab().toImage();
    QLabel* label = nullptr;
    for (QLabel* candidate : page->form()->findChildren<QLabel*>())
        if (candidate->text() == QStringLiteral("&Foot Control Backspace")) label = candidate;
    ASSERT_NE(label, nullptr);
    auto* seconds = page->form()->itemAs<QLabel>(IDC_PROPPAGE_SECONDS);
    ASSERT_NE(seconds, nullptr);
    const QRect box = backSpace()->geometry();
    for (QLabel* text : {label, seconds}) {
        SCOPED_TRACE(text->text().toStdString());
        EXPECT_LE(text->sizeHint().width(), text->width()) << "the text is cut";
    }
    // The columns with ink on the label's rows, from the label's left to the box's right.
    const QRect rows = label->geometry();
    auto inked = [&](int x) {
        for (int y = rows.top(); y <= rows.bottom(); ++y)
            if (qGray(face.pixel(x, y)) < 128) return true;
        return false;
    };
    int lastInk = -1;
    for (int x = rows.left(); x < box.left(); ++x)
        if (inked(x)) lastInk = x;
    ASSERT_GT(lastInk, rows.left()) << "no label drawn";
    EXPECT_GE(box.left() - lastInk - 1, 3) << "the label touches the spin box";
    EXPECT_GE(seconds->geometry().left() - box.right() - 1, 2) << "the box touches its Sec";
}

TEST_F(PanelPropPageTest, ApplyingMonoAndABackSpaceReachesThePanel)
{
    createPanel();
    showPage();
    radio(IDC_PROPPAGE_MONO)->click();
    backSpace()->setValue(7);
    EXPECT_EQ(page->Apply(), S_OK);
    LONG seconds = 0;
    control->get_FootPedalBackSpace(&seconds);
    EXPECT_EQ(seconds, 7);
    std::lock_guard lock(world->mutex);
    EXPECT_EQ(world->outputChannels, 1);
}

TEST_F(PanelPropPageTest, TheArrowsStepOneSecondWithinZeroToOneHundred)
{
    createPanel();
    showPage();
    QSpinBox* spin = backSpace();
    struct Case {
        int from;
        int steps;
        int expected;
    };
    for (const Case& c :
         {Case{5, 1, 6}, Case{5, -1, 4}, Case{100, 1, 100}, Case{0, -1, 0}, Case{99, 5, 100}}) {
        spin->setValue(c.from);
        spin->stepBy(c.steps);
        EXPECT_EQ(spin->value(), c.expected) << c.from << " " << c.steps;
    }
}

TEST_F(PanelPropPageTest, TypingOneHundredFiftyIsRefusedByThePanelWithItsMessage)
{
    createPanel();
    showPage();
    QSpinBox* spin = backSpace();
    spin->selectAll();
    QTest::keyClicks(spin, QStringLiteral("150"));
    ASSERT_EQ(spin->value(), 150);
    EXPECT_EQ(page->Apply(), E_INVALIDARG);
    ASSERT_FALSE(ui.boxes().empty());
    EXPECT_EQ(ui.boxes().back().text,
              QStringLiteral("The value for the footpedal backspace is invalid.\nPlease "
                             "enter a number of seconds between 0 and  100."));
    EXPECT_EQ(ui.boxes().back().caption, QStringLiteral("Playback Panel"));
    LONG seconds = 0;
    control->get_FootPedalBackSpace(&seconds);
    EXPECT_EQ(seconds, 1);
    EXPECT_EQ(page->IsPageDirty(), S_OK);
}

TEST_F(PanelPropPageTest, ThePageComesFirstByItsPriorityAndDescribesItself)
{
    ASSERT_EQ(CVykPlayerPanelPropPage::create(page), S_OK);
    ComPtr<IVYKPageOrder> order;
    ASSERT_EQ(page->QueryInterface(IVYKPageOrder::iid, order.putVoid()), S_OK);
    SHORT priority = 0;
    EXPECT_EQ(order->get_Priority(&priority), S_OK);
    EXPECT_EQ(priority, 100);
    EXPECT_EQ(order->get_Priority(nullptr), E_POINTER);
    PROPPAGEINFO info;
    EXPECT_EQ(page->GetPageInfo(&info), S_OK);
    EXPECT_EQ(info.pszTitle, QStringLiteral("Playback Panel"));
    EXPECT_EQ(info.pszHelpFile, QStringLiteral("Playback.hlp"));
    EXPECT_EQ(info.dwHelpContext, 0x20001u);
    EXPECT_EQ(info.size, platform::ui::TemplateMetrics(PlayerPanelPageTemplate()).pixelSize());

    ComPtr<IUnknown> made;
    EXPECT_EQ(platform::createInstance(QString::fromLatin1(VykPlayerPanelPropPageProgId), made), S_OK);
}

} // namespace
