// Property pages over a template: loading an object's properties through IDispatch, becoming dirty on an
// edit, applying by property name, showing an object's refusal through the UI services and staying dirty,
// and the page-to-frame events.
#include "platform/ui/property_page.h"

#include "platform/com/com_object.h"
#include "platform/ui/page_events.h"
#include "testing/recording_page_site.h"
#include "testing/recording_ui_services.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

using namespace platform::ui;

namespace {

// The code the object returns, with error info, when BackSpace is out of range. The tests compare
// Apply's result with it.
constexpr HRESULT testRangeRefused = VYK_HR(0xE004A0FA);

// The object the page edits: StereoMode 0/1, BackSpace 0..100 (else refused with error info), Loop.
class PagedObject final
    : public platform::ComObject<PagedObject, platform::DispatchImpl<PagedObject, IDispatch>> {
public:
    static const platform::DispatchTable& dispatchTable()
    {
        // Each property's get and put share one name and one dispid. The page's exchange refers to
        // properties by name only.
        static const platform::DispatchTable table{
            platform::dispatchGet<&PagedObject::getStereo>("StereoMode", 10, VT_I4),
            platform::dispatchPut<&PagedObject::putStereo>("StereoMode", 10, VT_I4),
            platform::dispatchGet<&PagedObject::getBackSpace>("BackSpace", 18, VT_I4),
            platform::dispatchPut<&PagedObject::putBackSpace>("BackSpace", 18, VT_I4),
            platform::dispatchGet<&PagedObject::getLoop>("Loop", 19, VT_BOOL),
            platform::dispatchPut<&PagedObject::putLoop>("Loop", 19, VT_BOOL),
        };
        return table;
    }
    // The comma expression stores and then yields S_OK. v must not be null.
    HRESULT getStereo(std::int32_t* v) { return *v = stereo, S_OK; }
    HRESULT putStereo(std::int32_t v) { return stereo = v, S_OK; }
    HRESULT getBackSpace(std::int32_t* v) { return *v = backSpace, S_OK; }
    HRESULT putBackSpace(std::int32_t v)
    {
        // An out-of-range value leaves backSpace as it was and returns the refusal together with
        // the text the page later shows. For example, 150 keeps 20.
        if (v < 0 || v > 100)
            return platform::reportError(testRangeRefused, QStringLiteral("VYK.Paged"),
                                         QStringLiteral("Enter a number between 0 and  100."));
        backSpace = v;
        return S_OK;
    }
    HRESULT getLoop(bool* v) { return *v = loop, S_OK; }
    HRESULT putLoop(bool v) { return loop = v, S_OK; }

    // Start values that the activation test reads back: stereo 1 checks the second radio (Stereo),
    // the spin box shows 20, and Loop is unchecked.
    std::int32_t stereo = 1;
    std::int32_t backSpace = 20;
    bool loop = false;
};

DialogTemplate playbackTemplate()
{
    DialogTemplate t;
    t.fontFace = QStringLiteral("MS Sans Serif");
    t.size = QSize(250, 110);
    // Items are in dialog units. The group style on 202 starts the radio group, so the checked
    // index maps to StereoMode, with Mono as 0 and Stereo as 1. The number edit 1008 is read back
    // as a QSpinBox, and the up-down 1009 is in no exchange.
    t.items = {
        {202, DialogItemKind::RadioButton, QStringLiteral("Mono"), ItemStyleGroup, QRect(14, 20, 60, 10), {}},
        {203, DialogItemKind::RadioButton, QStringLiteral("Stereo"), 0, QRect(14, 34, 60, 10), {}},
        {1008, DialogItemKind::Edit, {}, ItemStyleNumber, QRect(100, 20, 40, 14), {}},
        {1009, DialogItemKind::UpDown, {}, 0, QRect(140, 20, 10, 14), {}},
        {1010, DialogItemKind::CheckBox, QStringLiteral("Loop"), 0, QRect(100, 40, 60, 10), {}},
    };
    return t;
}

class PlaybackPage final : public platform::ComObject<PlaybackPage, PropertyPageBase> {
public:
    PlaybackPage()
    {
        // Title, help file and help context; GetPageInfo and Help return these.
        setPage(playbackTemplate(), QStringLiteral("Playback Panel"), QStringLiteral("Playback.hlp"),
                0x20001);
    }

protected:
    // The range 0..1000 is wider than the object's 0..100, so a value such as 150 reaches the
    // object and is refused there rather than clamped by the widget.
    void onInitPage(DialogForm& form) override { form.itemAs<QSpinBox>(1008)->setRange(0, 1000); }
    void exchange(PageExchange& dx) override
    {
        dx.radio(202, QStringLiteral("StereoMode"));
        dx.integer(1008, QStringLiteral("BackSpace"));
        dx.check(1010, QStringLiteral("Loop"));
    }
    // The answer that queryEnterCommand gives for this page's form.
    std::optional<int> enterCommand() const override { return 1; }
};

class PropertyPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The site is set before the objects here, while the reuse test gives them the other way
        // round. Activate parents the form into the frame at the rect's top-left.
        ASSERT_EQ(PlaybackPage::create(page), S_OK);
        ASSERT_EQ(PagedObject::create(object), S_OK);
        ASSERT_EQ(RecordingPageSite::create(site), S_OK);
        ASSERT_EQ(page->SetPageSite(site.get()), S_OK);
        // The object is handed over as its IDispatch, the interface through which the page reads
        // and writes by name.
        IUnknown* objects[] = {static_cast<IDispatch*>(object.get())};
        ASSERT_EQ(page->SetObjects(1, objects), S_OK);
        frame.resize(500, 300);
        const QRect rect(10, 10, 400, 200);
        ASSERT_EQ(page->Activate(&frame, &rect, TRUE), S_OK);
        ASSERT_EQ(page->Show(1), S_OK);
        frame.show();
    }
    void TearDown() override
    {
        // Runs in the reverse order of SetUp: deactivate first, then drop the site.
        page->Deactivate();
        page->SetPageSite(nullptr);
    }
    DialogForm& form() { return *page->form(); }

    // Members are built in declaration order and destroyed in reverse. The recording services
    // therefore exist before they are installed and outlive the page, and the page is released
    // before the frame goes.
    RecordingUiServices services;
    ScopedUiServices installed{services};
    QWidget frame;
    ComPtr<PlaybackPage> page;
    ComPtr<PagedObject> object;
    ComPtr<RecordingPageSite> site;
};

TEST_F(PropertyPageTest, ActivationLoadsTheObjectsPropertiesAndLeavesThePageClean)
{
    EXPECT_TRUE(form().itemAs<QRadioButton>(203)->isChecked());
    EXPECT_FALSE(form().itemAs<QRadioButton>(202)->isChecked());
    EXPECT_EQ(form().itemAs<QSpinBox>(1008)->value(), 20);
    EXPECT_FALSE(form().itemAs<QCheckBox>(1010)->isChecked());
    // S_FALSE means clean and S_OK means dirty.
    EXPECT_EQ(page->IsPageDirty(), S_FALSE);
    EXPECT_TRUE(site->statuses.empty());
    EXPECT_EQ(form().parentWidget(), &frame);
    EXPECT_EQ(form().pos(), QPoint(10, 10));
}

TEST_F(PropertyPageTest, AnEditMakesThePageDirtyAndTellsTheSite)
{
    // A real mouse click, so the change comes through user input. The site then receives the dirty
    // and validate flags together.
    QTest::mouseClick(form().itemAs<QRadioButton>(202), Qt::LeftButton);
    EXPECT_EQ(page->IsPageDirty(), S_OK);
    ASSERT_FALSE(site->statuses.empty());
    EXPECT_EQ(site->statuses.back(), PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE);
}

TEST_F(PropertyPageTest, ApplyWritesEachItemToItsPropertyAndCleansThePage)
{
    form().itemAs<QRadioButton>(202)->setChecked(true);
    form().itemAs<QSpinBox>(1008)->setValue(75);
    form().itemAs<QCheckBox>(1010)->setChecked(true);
    // Changes set from code also make the page dirty, as the assertion shows.
    ASSERT_EQ(page->IsPageDirty(), S_OK);

    EXPECT_EQ(page->Apply(), S_OK);
    EXPECT_EQ(object->stereo, 0);
    EXPECT_EQ(object->backSpace, 75);
    EXPECT_TRUE(object->loop);
    EXPECT_EQ(page->IsPageDirty(), S_FALSE);
    EXPECT_EQ(site->statuses.back(), PROPPAGESTATUS_CLEAN);
    // A successful apply shows no box.
    EXPECT_TRUE(services.boxes().empty());
}

TEST_F(PropertyPageTest, ARefusedApplyShowsTheObjectsTextAndStaysDirty)
{
    // 150 passes the spin box's range but not the object's. The box's caption is the page title,
    // and its owner is the page's form.
    form().itemAs<QSpinBox>(1008)->setValue(150);
    EXPECT_EQ(page->Apply(), testRangeRefused);
    EXPECT_EQ(object->backSpace, 20);
    EXPECT_EQ(page->IsPageDirty(), S_OK);
    ASSERT_EQ(services.boxes().size(), 1u);
    EXPECT_EQ(services.boxes()[0].text, QStringLiteral("Enter a number between 0 and  100."));
    EXPECT_EQ(services.boxes()[0].caption, QStringLiteral("Playback Panel"));
    EXPECT_EQ(services.boxes()[0].owner, page->form());
}

TEST_F(PropertyPageTest, PageInfoGivesTheTemplateSizeFromTheMeasuredUnits)
{
    PROPPAGEINFO info;
    ASSERT_EQ(page->GetPageInfo(&info), S_OK);
    const BaseUnits base = measureBaseUnits(templateFont(QStringLiteral("MS Sans Serif"), 8));
    // Width is units times base.x over 4, and height is units times base.y over 8, with integer
    // division. For example, base units of 6 and 13 give 250*6/4 = 375 and 110*13/8 = 178.
    EXPECT_EQ(info.size, QSize(250 * base.x / 4, 110 * base.y / 8));
    EXPECT_EQ(info.pszTitle, QStringLiteral("Playback Panel"));
    EXPECT_EQ(info.dwHelpContext, 0x20001u);
}

TEST_F(PropertyPageTest, HelpGoesThroughTheUiServices)
{
    // The help folder passed in is joined with the page's help file name, and the context is the
    // one given in the constructor.
    EXPECT_EQ(page->Help(QStringLiteral("/opt/vyk")), S_OK);
    ASSERT_EQ(services.helpCalls().size(), 1u);
    EXPECT_EQ(services.helpCalls()[0].helpFile, QStringLiteral("/opt/vyk/Playback.hlp"));
    EXPECT_EQ(services.helpCalls()[0].contextId, 0x20001u);
}

TEST_F(PropertyPageTest, ThePageAnswersTheFramesEnterQuery)
{
    EXPECT_EQ(queryEnterCommand(page->form()), 1);
    QWidget plain;
    // A widget that is not a page's form gives nullopt.
    EXPECT_EQ(queryEnterCommand(&plain), std::nullopt);
}

// Accepts PressFrameButtonEvent and records the button, as a frame does.
class ButtonFrame : public QWidget {
public:
    using QWidget::QWidget;
    std::vector<FrameButton> pressed;

protected:
    bool event(QEvent* event) override
    {
        // Only the frame-button event is taken. Every other event goes to QWidget::event, so the
        // widget behaves normally otherwise.
        if (event->type() != PressFrameButtonEvent::eventType()) return QWidget::event(event);
        pressed.push_back(static_cast<PressFrameButtonEvent*>(event)->button());
        // Accepting and returning true stop the event at this frame.
        event->accept();
        return true;
    }
};

TEST(PageEvents, AButtonPressGoesUpToTheFirstAncestorThatTakesIt)
{
    ButtonFrame frame;
    QWidget holder(&frame);
    QWidget page(&holder);
    // holder and page are plain widgets that do not take the event, so it climbs to frame.
    EXPECT_TRUE(pressFrameButton(&page, FrameButton::Cancel));
    ASSERT_EQ(frame.pressed.size(), 1u);
    EXPECT_EQ(frame.pressed[0], FrameButton::Cancel);
    // Pins the numeric value of Ok.
    EXPECT_EQ(int(FrameButton::Ok), 3);

    QWidget lonelyParent;
    QWidget lonelyPage(&lonelyParent);
    // No ancestor takes the event, so the call returns false.
    EXPECT_FALSE(pressFrameButton(&lonelyPage, FrameButton::Ok));
}

// A frame that ends without Deactivate: the page's widget dies with the frame's window, and the next frame
// activates the page again. The new widget shows the object's values afresh and the page is clean.
TEST(PropertyPageReuse, ActivateAfterTheWidgetDiedShowsTheObjectAfreshAndIsClean)
{
    RecordingUiServices services;
    ScopedUiServices installed(services);
    ComPtr<PlaybackPage> page;
    ComPtr<PagedObject> object;
    ComPtr<RecordingPageSite> site;
    ASSERT_EQ(PlaybackPage::create(page), S_OK);
    ASSERT_EQ(PagedObject::create(object), S_OK);
    ASSERT_EQ(RecordingPageSite::create(site), S_OK);
    // Objects before the site, as a frame that adds pages for an object gives them.
    IUnknown* objects[] = {static_cast<IDispatch*>(object.get())};
    ASSERT_EQ(page->SetObjects(1, objects), S_OK);
    ASSERT_EQ(page->SetPageSite(site.get()), S_OK);
    const QRect rect(10, 10, 400, 200);
    {
        QWidget firstFrame;
        ASSERT_EQ(page->Activate(&firstFrame, &rect, TRUE), S_OK);
        page->form()->itemAs<QSpinBox>(1008)->setValue(75);
        ASSERT_EQ(page->IsPageDirty(), S_OK);
    }
    EXPECT_EQ(page->form(), nullptr);

    QWidget secondFrame;
    ASSERT_EQ(page->Activate(&secondFrame, &rect, TRUE), S_OK);
    EXPECT_EQ(page->form()->parentWidget(), &secondFrame);
    // The 75 was never applied, so the new form reads 20 from the object again.
    EXPECT_EQ(page->form()->itemAs<QSpinBox>(1008)->value(), 20);
    EXPECT_EQ(page->IsPageDirty(), S_FALSE);
    page->Deactivate();
    page->SetPageSite(nullptr);
}

} // namespace
