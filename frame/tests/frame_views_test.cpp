// The window's views, panel switch, drag, position lock, KeepOnScreen, always-on-top button and skin on real
// widgets of the offscreen platform, with a fixed 1280 x 800 screen (offscreen_screen.json). The skin's test
// saves the full view as frame_window.png in its build folder (docs/images/frame_window.png, by hand).
#include "frame/parts/frame_geometry.h"
#include "frame/tests/frame_test_support.h"
#include "panel/widgets/button_ctrl.h"
#include "panel/widgets/dib.h"
#include "panel/widgets/static_ctrl.h"
#include "platform/ui/control_container.h"

#include <QDialog>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>

#include <set>

using frame_fakes::fakeCallLog;
using frame_fakes::FakeKind;
using frame_fakes::fakeScript;

namespace {

// Counts the events of one type a widget gets (and runs `onEvent` at each).
class EventCounter final : public QObject {
public:
    // The counter installs itself as a filter on `watched` when it is built, so events are counted
    // from construction on.
    EventCounter(QObject* watched, QEvent::Type type) : m_type(type) { watched->installEventFilter(this); }
    int count = 0;
    std::function<void()> onEvent;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Events of other types pass straight through uncounted.
        if (event->type() != m_type) return false;
        ++count;
        if (onEvent) onEvent();
        // Returning false lets every event go on to the widget, so counting never changes how the
        // widget behaves.
        return false;
    }

private:
    QEvent::Type m_type;
};

} // namespace

class FrameViewsTest : public FrameTest {
protected:
    // The products value is written before the Frame is made, because creation reads it. The tests
    // use 3 where they need a recorder panel and 1 where they need none.
    void create(DWORD products = 1)
    {
        setMachineValue("Products", products);
        ASSERT_EQ(createFrame(), S_OK);
        // A zero step delay lets the panel switch run all its steps without waiting, so
        // SwitchPanels returns with the panels already at their end positions.
        window().Views().SetSwitchStepDelay(0);
        // Each event's first argument is converted to VT_I4 and stored with its dispid, so the
        // tests can compare plain pairs.
        ASSERT_EQ(sink.Connect(frame->identity(), _DVykFrameEvents::iid,
                               [this](DISPID dispid, const std::vector<Variant>& args) {
                                   Variant value = args.at(0);
                                   value.changeType(VT_I4);
                                   events.emplace_back(dispid, value.lVal());
                               }),
                  S_OK);
    }
    void TearDown() override
    {
        // The sink disconnects before the base TearDown destroys the Frame, so the connection is
        // dropped while the Frame still exists.
        sink.Disconnect();
        FrameTest::TearDown();
    }
    // The events fired so far (delivery is asynchronous: waits until `count` arrived).
    std::vector<std::pair<DISPID, LONG>> eventsAfter(std::size_t count)
    {
        // The wait is capped at 2000 ms and its result is ignored; a short list then fails the
        // caller's comparison. The extra processEvents also collects events that arrive beyond
        // `count`.
        processEventsUntil([&] { return events.size() >= count; }, 2000);
        QCoreApplication::processEvents();
        return events;
    }
    QWidget* container(int id)
    {
        // A panel's container is found by an object name equal to its control id written in
        // decimal.
        return window().findChild<platform::ui::ControlContainer*>(QString::number(id));
    }
    QWidget* panelArea() { return window().item(IDC_PANEL_AREA); }
    void mouse(QEvent::Type type, QPoint local, Qt::MouseButtons buttons)
    {
        // For a move, the button that changed is NoButton; otherwise it is the left button.
        // `buttons` gives the state after the event.
        QMouseEvent event(type, local, window().mapToGlobal(local),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(&window(), &event);
    }
    // Presses on the window's own surface at (2, 2) and drags by `by`.
    void drag(QPoint by)
    {
        // (2, 2) lies on the window's own surface rather than on a child, so the window itself
        // gets the press and moves.
        const QPoint press(2, 2);
        const QPoint global = window().mapToGlobal(press);
        QMouseEvent down(QEvent::MouseButtonPress, press, global, Qt::LeftButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(&window(), &down);
        // Only the global position changes between press and release, so the drag distance comes
        // from global coordinates.
        QMouseEvent move(QEvent::MouseMove, press, global + by, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window(), &move);
        QMouseEvent up(QEvent::MouseButtonRelease, press, global + by, Qt::LeftButton, Qt::NoButton,
                       Qt::NoModifier);
        QCoreApplication::sendEvent(&window(), &up);
    }
    // The player fake's scripted extent is the size of the panel area in both views.
    QSize extent() const { return fakeScript(FakeKind::Player).extent; }
    // The template height feeds FullWindowSize and FullViewOffset, which give the full view's size
    // and the panel area's place.
    int templateHeight() { return window().metrics().pixelSize().height(); }

    SinkConnection sink;
    std::vector<std::pair<DISPID, LONG>> events;
};

TEST_F(FrameViewsTest, TheScreenIsTheFixedOne)
{
    ASSERT_NE(QGuiApplication::primaryScreen(), nullptr);
    EXPECT_EQ(QGuiApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 1280, 800));
}

TEST_F(FrameViewsTest, EachViewHasItsSizeChromeAndZOrderAndTheButtonMirrorsTheTopmostState)
{
    create();
    auto* onTop = window().itemAs<CButtonCtrl>(IDC_ALWAYS_ON_TOP);
    QWidget* logo = window().item(IDC_LOGO);
    struct Step {
        LONG compact;
        LONG alwaysOnTop;
        bool topmost;
    };
    // The window is topmost whenever compact or alwaysOnTop is set. For example, {1, 0} is topmost
    // because the compact view alone forces it.
    const Step steps[] = {{0, 0, false}, {1, 0, true}, {0, 0, false},
                          {0, 1, true},  {1, 1, true}, {0, 1, true}};
    // The views and the topmost state change the one native window, never make a new one.
    window().show();
    // The native id is taken after show(), so each later comparison proves that changing the flags
    // kept the same native window.
    const WId native = window().winId();
    for (const Step& s : steps) {
        // Always-on-top is set before the view in each step, so both orders of turning topmost on
        // and off get exercised.
        ASSERT_EQ(frame->put_AlwaysOnTop(s.alwaysOnTop), S_OK);
        ASSERT_EQ(frame->put_CompactView(s.compact), S_OK);
        const QSize size = s.compact ? frame_geometry::CompactWindowSize(extent())
                                     : frame_geometry::FullWindowSize(extent(), templateHeight());
        EXPECT_EQ(window().size(), size) << s.compact;
        EXPECT_EQ(logo->isVisible(), !s.compact);
        EXPECT_EQ(window().Views().IsTopmost(), s.topmost) << s.compact << s.alwaysOnTop;
        EXPECT_EQ(bool(window().windowFlags() & Qt::WindowStaysOnTopHint), s.topmost);
        EXPECT_EQ(window().winId(), native) << s.compact << s.alwaysOnTop;
        ASSERT_NE(window().windowHandle(), nullptr);
        EXPECT_EQ(bool(window().windowHandle()->flags() & Qt::WindowStaysOnTopHint), s.topmost);
        // The button is disabled while the window is topmost, which shows it as held down.
        EXPECT_EQ(onTop->IsDisabled(), s.topmost); // held down
        EXPECT_EQ(onTop->toolTip(), s.topmost ? QStringLiteral("Disable Always On Top")
                                              : QStringLiteral("Enable Always On Top"));
        // The position lock is on exactly while the compact view is shown.
        EXPECT_EQ(window().Placement().Locked(), s.compact != 0);
        // The compact view puts the panel area at (5, 5). The full view's offset depends on the
        // template height.
        const QPoint areaAt = s.compact ? QPoint(5, 5) : frame_geometry::FullViewOffset(templateHeight());
        EXPECT_EQ(panelArea()->geometry(), QRect(areaAt, extent()));
    }
    // ViewModeChanged only when the view changed: 1, 0, then 1, 0 again.
    const auto fired = eventsAfter(8);
    std::vector<LONG> views;
    for (const auto& [dispid, value] : fired)
        if (dispid == DISPID_FRAMEEVENTS_VIEWMODECHANGED) views.push_back(value);
    EXPECT_EQ(views, (std::vector<LONG>{1, 0, 1, 0}));
}

TEST_F(FrameViewsTest, TheFullViewSwitchScrollsInFortyFourStepsAndTellsTheClients)
{
    // PanelVisible 0 in the user's settings makes the Frame open with the player panel in view.
    setValue(HKEY_CURRENT_USER, QStringLiteral("MainFrame"), "PanelVisible", 0);
    create(3);
    QWidget* player = container(IDC_PLAYER_PANEL);
    QWidget* recorder = container(IDC_RECORDER_PANEL);
    ASSERT_EQ(window().VisiblePanel(), 0);
    // Before the switch, the recorder waits one panel height below the area's top.
    EXPECT_EQ(recorder->pos(), QPoint(0, extent().height()));
    std::vector<int> tops; // every place the recorder panel stood on the way
    EventCounter moves(recorder, QEvent::Move);
    // The callback records each new top the recorder reaches. It skips its starting place and
    // repeats of the last top.
    moves.onEvent = [&] {
        const int top = recorder->y();
        if (top != extent().height() && (tops.empty() || tops.back() != top)) tops.push_back(top);
    };
    ASSERT_EQ(window().SwitchPanels(), S_OK);
    EXPECT_EQ(window().VisiblePanel(), 1);
    EXPECT_EQ(recorder->pos(), QPoint(0, 0));
    // The player leaves upward by a full panel height.
    EXPECT_EQ(player->pos(), QPoint(0, -extent().height()));
    // For example, with a height of 440 and a step of -10, the first stop would be 430 and the
    // 44th would be 0. A leftover adds one more move.
    const auto steps = frame_geometry::SwitchStepsFor(extent().height(), 44, -1);
    ASSERT_EQ(tops.size(), 44u + (steps.leftover ? 1 : 0));
    EXPECT_EQ(tops[0], extent().height() + steps.step);
    EXPECT_EQ(tops[43], extent().height() + 44 * steps.step);
    auto* strip = window().itemAs<CStaticCtrl>(IDC_CAPTION_STRIP);
    auto labels = strip->findChildren<CStaticCtrl*>();
    ASSERT_EQ(labels.size(), 2);
    // After switching to the recorder, exactly the label reading "RECORDING PANEL" sits at the
    // strip's margin.
    for (CStaticCtrl* label : labels)
        EXPECT_EQ(label->x() == strip->GetMargin(), label->text() == QStringLiteral("RECORDING PANEL"));

    ASSERT_EQ(window().SwitchPanels(), S_OK);
    EXPECT_EQ(player->pos(), QPoint(0, 0));
    // PanelSwitched carries the panel now in view: 1 after the first switch and 0 after the
    // second.
    const auto fired = eventsAfter(2);
    const std::vector<std::pair<DISPID, LONG>> expected = {{DISPID_FRAMEEVENTS_PANELSWITCHED, 1},
                                                           {DISPID_FRAMEEVENTS_PANELSWITCHED, 0}};
    EXPECT_EQ(fired, expected);
}

TEST_F(FrameViewsTest, NoSwitchWithoutARecorderOrWhileAPanelsDialogIsOpen)
{
    setMachineValue("Products", 1);
    ASSERT_EQ(createFrame(), S_OK);
    // With one product there is no recorder panel, so the switch is refused with its own code.
    EXPECT_EQ(window().SwitchPanels(), VYK_E_FRAME_NO_RECORDER);
    destroyFrame();

    create(3);
    QWidget* recorder = container(IDC_RECORDER_PANEL);
    const QPoint before = recorder->pos();
    // The dialog's parent is the panel's container, not the window, yet it still counts as one of
    // the window's own dialogs.
    QDialog dialog(container(IDC_PLAYER_PANEL)); // owned through the panel, titled in another language
    dialog.setWindowTitle(QStringLiteral("Audio öffnen"));
    dialog.setModal(true);
    dialog.show();
    EXPECT_TRUE(IsOwnDialogOpen(&window()));
    // While a modal dialog is open, both the panel switch and the compact view are refused, and
    // the recorder stays where it was.
    EXPECT_EQ(window().SwitchPanels(), VYK_E_FRAME_DIALOG_OPEN);
    EXPECT_EQ(frame->put_CompactView(1), VYK_E_FRAME_DIALOG_OPEN);
    EXPECT_EQ(recorder->pos(), before);
    dialog.hide();
    QDialog modeless(&window()); // a modeless window is no obstacle
    modeless.show();
    // Once the modal dialog is hidden, only the modeless one remains, so nothing counts as open.
    EXPECT_FALSE(IsOwnDialogOpen(&window()));
}

TEST_F(FrameViewsTest, ACompactSwitchShowsNoFullLayoutAndIsUndoneWhenThePanelRefuses)
{
    setValue(HKEY_CURRENT_USER, QStringLiteral("MainFrame"), "PanelVisible", 0);
    create(3);
    ASSERT_EQ(frame->put_CompactView(1), S_OK);
    // The compact view's own event is awaited and then cleared, so only the switch's events are
    // checked later.
    eventsAfter(1);
    events.clear();
    const QSize compactSize = window().size();
    // The counters are armed after entering the compact view, to prove the switch never shows or
    // resizes the full layout, even for a moment.
    EventCounter logoShown(window().item(IDC_LOGO), QEvent::Show);
    EventCounter resized(&window(), QEvent::Resize);
    frame_fakes::clearFakeCallLog();
    ASSERT_EQ(window().SwitchPanels(), S_OK);
    EXPECT_EQ(window().VisiblePanel(), 1);
    EXPECT_TRUE(window().CompactView());
    EXPECT_EQ(window().size(), compactSize);
    EXPECT_EQ(logoShown.count, 0);
    EXPECT_EQ(resized.count, 0);
    // In the compact view the switch turns compact mode off on the leaving panel first, then on
    // for the arriving one.
    EXPECT_EQ(
        fakeCallLog().filter(QStringLiteral("CompactMode")),
        (QStringList{QStringLiteral("player.CompactMode 0"), QStringLiteral("recorder.CompactMode 1")}));
    EXPECT_TRUE(container(IDC_RECORDER_PANEL)->isVisible());
    EXPECT_FALSE(container(IDC_PLAYER_PANEL)->isVisible());
    const auto fired = eventsAfter(1);
    EXPECT_EQ(fired, (std::vector<std::pair<DISPID, LONG>>{{DISPID_FRAMEEVENTS_PANELSWITCHED, 1}}));

    // The player now refuses CompactMode, so the second switch must be rolled back.
    fakeScript(FakeKind::Player).compactMode = E_ACCESSDENIED;
    frame_fakes::clearFakeCallLog();
    // The refusal's code comes back, and the recorder stays in view at the compact size.
    EXPECT_EQ(window().SwitchPanels(), E_ACCESSDENIED);
    EXPECT_EQ(window().VisiblePanel(), 1);
    EXPECT_TRUE(window().CompactView());
    EXPECT_EQ(window().size(), compactSize);
    // The log shows the recorder turned off and the player asked and refused, then the rollback:
    // player off and recorder on again.
    EXPECT_EQ(
        fakeCallLog().filter(QStringLiteral("CompactMode")),
        (QStringList{QStringLiteral("recorder.CompactMode 0"), QStringLiteral("player.CompactMode 1"),
                     QStringLiteral("player.CompactMode 0"), QStringLiteral("recorder.CompactMode 1")}));
    EXPECT_TRUE(container(IDC_RECORDER_PANEL)->isVisible());
}

TEST_F(FrameViewsTest, TheDragKeepsPartOfTheWindowInTheWorkAreaAndStoresTheViewsPosition)
{
    create();
    const QSize full = window().size();
    struct Case {
        bool compact;
        QPoint by;
        QPoint expected; // from (100, 100)
    };
    // In the full view, at least an eighth of the width stays on screen at the right and a quarter
    // of the height at the top. The compact view stays wholly inside, so a drag by (5000, 5000)
    // stops at 1280 - width - 10 and 800 - height - 10.
    const Case cases[] = {
        {false, {50, 20}, {150, 120}},
        {false, {5000, 0}, {1280 - full.width() / 8, 100}},
        {false, {0, -5000}, {100, full.height() / 4 - full.height()}},
        {true, {5000, 5000}, {1280 - extent().width() - 10, 800 - extent().height() - 10}},
        {true, {-5000, 20}, {0, 120}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(frame->put_CompactView(c.compact ? 1 : 0), S_OK);
        // In the compact view the lock undoes move(), so the window is brought to (100, 100) with
        // a drag instead.
        if (c.compact)
            drag(QPoint(100, 100) - window().pos()); // the lock lets only the window's own drag through
        else
            window().move(100, 100);
        ASSERT_EQ(window().pos(), QPoint(100, 100));
        drag(c.by);
        EXPECT_EQ(window().pos(), c.expected) << c.by.x() << "," << c.by.y();
        // Each view stores its own position, so a compact drag leaves the full view's position
        // untouched.
        EXPECT_EQ(c.compact ? window().Placement().CompactPosition() : window().Placement().FullPosition(),
                  c.expected);
    }
}

TEST_F(FrameViewsTest, TheCompactViewUndoesMovesItDidNotMakeItself)
{
    create();
    window().move(300, 200);
    EXPECT_EQ(window().pos(), QPoint(300, 200)); // the full view may be moved by anyone
    ASSERT_EQ(frame->put_CompactView(1), S_OK);
    const QPoint locked = window().pos();
    window().move(700, 500);
    // Running the events lets the lock see the outside move and put the window back.
    QCoreApplication::processEvents();
    EXPECT_EQ(window().pos(), locked);
    drag({10, 10});
    // The window's own drag is not undone and moves it by exactly the dragged distance.
    EXPECT_EQ(window().pos(), locked + QPoint(10, 10));
}

TEST_F(FrameViewsTest, APositionOffTheScreenIsPulledBackOntoIt)
{
    // The stored position puts the window off the screen. After creation it must stand at the
    // screen's right edge, fully visible, and become the full view's stored position.
    setValue(HKEY_CURRENT_USER, QStringLiteral("MainFrame"), "WindowPosition", 0xFFFF0032u);
    create();
    EXPECT_EQ(window().pos(), QPoint(1280 - window().width(), 50));
    EXPECT_EQ(window().Placement().FullPosition(), window().pos());
}

TEST_F(FrameViewsTest, TheSkinDrawsTheBandsAndTheBlackFrameWhereTheyBelong)
{
    // A panel as large as the template's panel area, as the player panel is, so that the chrome fits.
    const platform::ui::DialogTemplate layout = FrameWindowTemplate();
    const platform::ui::TemplateMetrics metrics(layout);
    for (const auto& entry : layout.items)
        if (entry.id == IDC_PANEL_AREA) fakeScript(FakeKind::Player).extent = metrics.itemRect(entry).size();
    create();
    const DibHandle bands = LoadDibResource(IDB_TEXTURE_RISING);
    ASSERT_TRUE(bands);
    // The lambda collects every colour in one column of the texture bitmap, giving the colours
    // allowed at that x in the window.
    auto columnColours = [&](int x) {
        std::set<QRgb> colours;
        for (int y = 0; y < bands->image().height(); ++y)
            colours.insert(bands->image().pixel(x, y));
        return colours;
    };
    for (bool compact : {false, true}) {
        ASSERT_EQ(frame->put_CompactView(compact ? 1 : 0), S_OK);
        const QImage image = window().grab().toImage().convertToFormat(QImage::Format_RGB32);
        if (!compact) { // the README's picture
            EXPECT_TRUE(image.save(QStringLiteral(VYK_TEST_OUTPUT_DIR "/frame_window.png")));
        }
        const QRect client = window().rect();
        // Both corners and the middle of the top edge must be black, the window's frame.
        for (const QPoint corner : {client.topLeft(), client.bottomRight(), QPoint(client.width() / 2, 0)})
            EXPECT_EQ(image.pixel(corner), qRgb(0, 0, 0)) << compact;
        const std::set<QRgb> left = columnColours(2);
        // From 10 pixels below the top to 10 above the bottom, every seventh row at x = 2 must
        // take a colour of the texture's column 2.
        for (int y = 10; y < client.height() - 10; y += 7)
            EXPECT_TRUE(left.count(image.pixel(2, y)))
                << "left band at y " << y << (compact ? " compact" : "");
        if (compact) continue;
        const QRect area = panelArea()->geometry();
        // The band beside the panel area is checked 2 pixels into its width, which starts 5 pixels
        // left of the area. The compact view skips this check.
        const int x = area.left() - 5 + 2;
        const std::set<QRgb> areaBand = columnColours(x);
        for (int y = area.top() + 10; y < area.bottom() - 10; y += 7)
            EXPECT_TRUE(areaBand.count(image.pixel(x, y))) << "panel area band at y " << y;
    }
}
