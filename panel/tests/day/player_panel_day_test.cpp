// The panel end to end: a generated day opened by the real disk source and played by the real wave player
// on the paced WAV capture, driven through the panel's IDispatch and its face's mouse events on the offscreen
// platform. The panel's events, its widgets and the player's own values agree at each step, and the capture
// after a seek by the range overview's diamond plays the sought position. A restart keeps what the help says.
#include "interfaces/vyk_bag.h"
#include "panel/player_panel_template.h"
#include "panel/tests/player_panel_day_session.h"
#include "panel/tests/player_panel_test_support.h"
#include "panel/widgets/button_ctrl.h"
#include "panel/widgets/edit_time_ctrl.h"
#include "panel/widgets/level_slider.h"
#include "panel/widgets/range_slider.h"
#include "platform/ui/help_pages.h"

#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>

namespace {

using panel_day::PanelDaySession;

// Two runs of two files each, with a gap of four seconds: 10 s of audio, a break at 5000 ms.
const std::vector<panel_day::DayFile> kDay = {
    {9, 0, 0, 3000}, {9, 0, 3, 2000}, {9, 0, 9, 3000}, {9, 0, 12, 2000}};
constexpr int kSoughtMs = 6500; // over a second from the break and the end: no snapping
constexpr int kCheckedFrames = 4000;

class PlayerPanelDayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_capture.isValid());
        capturePath = m_capture.filePath(QStringLiteral("capture.wav"));
        session = std::make_unique<PanelDaySession>(kDay, "file:" + capturePath.toStdString());
        ASSERT_TRUE(session->ready());
        session->host().show();
        subscription = std::make_unique<Subscription>(session->panel(), DIID__DVykPlayerPanelEvents,
                                                      static_cast<IDispatch*>(events.get()));
    }
    void TearDown() override
    {
        subscription.reset();
        session.reset();
    }

    LONG longValue(DISPID dispid, std::vector<Variant> index = {})
    {
        Variant value;
        EXPECT_EQ(session->get(dispid, &value, std::move(index)), S_OK);
        value.changeType(VT_I4);
        return value.lVal();
    }
    bool playButtonShowsPlaying()
    {
        return !session->item(IDC_PANEL_PLAY)->isEnabled() && session->item(IDC_PANEL_STOP)->isEnabled();
    }
    int sliderPos(int id) { return session->item<CVelmSliderCtrl>(id)->GetPos(); }
    void mouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &event);
    }
    // A key as the container hands it to the panel.
    void press(int key, Qt::KeyboardModifiers modifiers)
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        session->control().TranslateAccelerator(&event);
    }
    void click(int id)
    {
        mouse(session->item(id), QEvent::MouseButtonPress, {4, 4}, Qt::LeftButton);
        mouse(session->item(id), QEvent::MouseButtonRelease, {4, 4}, Qt::NoButton);
    }
    // The day loaded, its displays filled.
    void loadDay()
    {
        ASSERT_EQ(session->showDay(), S_OK);
        ASSERT_TRUE(events->waitFor(DISPID_PANELEVENTS_AUDIOLOADED));
        auto* range = session->item<CAudioRangeCtl>(IDC_PANEL_RANGE);
        ASSERT_TRUE(QTest::qWaitFor([&] { return range->model().maximum() >= 10000; }, kEventWaitMs));
    }
    static Variant dayTime(int h, int m, double s)
    {
        return Variant::fromDate(PanelDaySession::dayDate() + (h * 3600 + m * 60 + s) / 86400.0);
    }
    // The index of the first captured stereo frame that plays `ms` (within a block), or -1.
    static long long firstFrameOf(const std::vector<qint16>& capture, int ms, LONG masterVolume)
    {
        for (std::size_t i = 0; i + 1 < capture.size(); i += 2) {
            if (std::abs(panel_day::positionOfCapturedSample(capture[i], masterVolume) - ms) <= 32)
                return (long long)(i / 2);
        }
        return -1;
    }

    std::unique_ptr<PanelDaySession> session;
    ComPtr<RecordingSink> events = [] {
        ComPtr<RecordingSink> sink;
        RecordingSink::create(sink, DIID__DVykPlayerPanelEvents, true);
        return sink;
    }();
    std::unique_ptr<Subscription> subscription;
    QString capturePath;

private:
    QTemporaryDir m_capture;
};

TEST_F(PlayerPanelDayTest, PlaysPausesSeeksByTheDiamondAndSetsSpeedAndVolumes)
{
    ASSERT_EQ(session->put(DISPID_PANEL_PLAYONAUDIOLOAD, false), S_OK);
    ASSERT_EQ(session->put(DISPID_PANEL_STEREOMODE, true), S_OK);
    ASSERT_EQ(session->put(DISPID_PANEL_ENABLED, std::int32_t(1)), S_OK);
    ASSERT_EQ(session->put(DISPID_PANEL_AUDIOSOURCE, Variant(session->dayAudio().get())), S_OK);
    ASSERT_TRUE(events->waitFor(DISPID_PANELEVENTS_AUDIOLOADED));
    // The breaks are read with the other displays: the audio fired its own BreaksChanged at its opening,
    // before the panel listened. One gap: the time after it, 09:00:09.
    ASSERT_TRUE(events->waitFor(DISPID_PANELEVENTS_AUDIOBREAKSCHANGED));
    for (const RecordedEvent& e : events->events()) {
        if (e.dispid != DISPID_PANELEVENTS_AUDIOBREAKSCHANGED) continue;
        ASSERT_TRUE(e.args.at(0).isArray());
        ASSERT_EQ(e.args.at(0).parray()->count(), 1u);
        Variant after;
        ASSERT_EQ(e.args.at(0).parray()->getElement(e.args.at(0).parray()->lowerBound(), &after), S_OK);
        EXPECT_NEAR((after.dblVal() - PanelDaySession::dayDate()) * 86400.0, 9 * 3600 + 9, 1e-3);
    }
    auto* range = session->item<CAudioRangeCtl>(IDC_PANEL_RANGE);
    ASSERT_TRUE(QTest::qWaitFor([&] { return range->model().maximum() >= 10000; }, kEventWaitMs));

    // Play, then pause: the events, the buttons and the player's state agree.
    ASSERT_EQ(session->call(DISPID_PANEL_PLAY), S_OK);
    ASSERT_TRUE(events->waitFor(DISPID_PANELEVENTS_PLAYSTARTED));
    EXPECT_TRUE(QTest::qWaitFor([&] { return playButtonShowsPlaying(); }, kEventWaitMs));
    EXPECT_EQ(longValue(DISPID_PANEL_PLAYSTATE), 1);
    ASSERT_TRUE(events->waitFor(DISPID_PANELEVENTS_PLAYTIME, 3));
    ASSERT_EQ(session->call(DISPID_PANEL_PAUSE), S_OK);
    ASSERT_TRUE(events->waitFor(DISPID_PANELEVENTS_PLAYPAUSED));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !playButtonShowsPlaying(); }, kEventWaitMs));
    EXPECT_EQ(longValue(DISPID_PANEL_PLAYSTATE), 0);

    // Playing again, the diamond dragged to the sought position: paused during the drag, playing after.
    ASSERT_EQ(session->call(DISPID_PANEL_PLAY), S_OK);
    ASSERT_TRUE(events->waitFor(DISPID_PANELEVENTS_PLAYSTARTED, 2));
    const int lowerTrack = range->height() * 3 / 4;
    const QPoint diamond(range->PointFromPos(range->GetPos(), true), lowerTrack);
    const QPoint target(range->PointFromPos(kSoughtMs, true), lowerTrack);
    mouse(range, QEvent::MouseButtonPress, diamond, Qt::LeftButton);
    mouse(range, QEvent::MouseMove, target, Qt::LeftButton);
    ASSERT_TRUE(events->waitFor(DISPID_PANELEVENTS_PLAYPAUSED, 2));
    EXPECT_EQ(longValue(DISPID_PANEL_PLAYSTATE), 0);
    mouse(range, QEvent::MouseButtonRelease, target, Qt::NoButton);
    ASSERT_TRUE(events->waitFor(DISPID_PANELEVENTS_PLAYSTARTED, 3));
    EXPECT_EQ(longValue(DISPID_PANEL_PLAYSTATE), 1);
    const int sought = range->GetPos();
    EXPECT_NEAR(sought, kSoughtMs, 100);

    // The capture plays on from the sought position, frame after frame.
    const LONG master = longValue(DISPID_PANEL_MASTERVOLUME);
    ASSERT_GT(master, 0);
    std::vector<qint16> capture;
    long long from = -1;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            capture = panel_day::readCapture(capturePath);
            from = firstFrameOf(capture, sought, master);
            return from >= 0 && std::size_t(from + kCheckedFrames) * 2 <= capture.size();
        },
        kEventWaitMs));
    const LONG first = panel_day::positionOfCapturedSample(capture[std::size_t(from) * 2], master);
    for (long long k = 0; k < kCheckedFrames; k += 8) {
        const LONG played = panel_day::positionOfCapturedSample(capture[std::size_t(from + k) * 2], master);
        ASSERT_NEAR(played, first + k / panel_day::kFramesPerMs, 1) << "frame " << k << " after the seek";
    }

    // Speed and volumes: the player's values, the sliders and the events agree.
    ASSERT_EQ(session->put(DISPID_PANEL_PLAYSPEED, 1.5f), S_OK);
    ASSERT_TRUE(events->waitFor(DISPID_PANELEVENTS_PLAYBACKSPEEDCHANGED));
    Variant speed;
    ASSERT_EQ(session->get(DISPID_PANEL_PLAYSPEED, &speed), S_OK);
    EXPECT_FLOAT_EQ(speed.fltVal(), 1.5f);
    EXPECT_TRUE(QTest::qWaitFor([&] { return sliderPos(IDC_PANEL_SPEED) == 5; }, kEventWaitMs));

    ASSERT_EQ(session->put(DISPID_PANEL_MASTERVOLUME, std::int32_t(200)), S_OK);
    ASSERT_TRUE(events->waitFor(DISPID_PANELEVENTS_MASTERVOLUMECHANGED));
    EXPECT_EQ(longValue(DISPID_PANEL_MASTERVOLUME), 200);
    EXPECT_TRUE(QTest::qWaitFor([&] { return sliderPos(IDC_PANEL_MASTER_VOLUME) == 55; }, kEventWaitMs));

    ASSERT_EQ(session->put(DISPID_PANEL_CHANNELVOLUME, std::int32_t(1024), {std::int16_t(0)}), S_OK);
    EXPECT_EQ(sliderPos(IDC_PANEL_CHANNEL_SLIDER_FIRST), 128);
    EXPECT_EQ(longValue(DISPID_PANEL_CHANNELVOLUME, {std::int16_t(0)}), 1024);
    // Once from the panel, once relayed from the player.
    auto channelZeroAt1024 = [&] {
        int n = 0;
        for (const RecordedEvent& e : events->events()) {
            n += e.dispid == DISPID_PANELEVENTS_CHANNELVOLUMECHANGED && e.args.at(0).iVal() == 0 &&
                 e.args.at(1).lVal() == 1024;
        }
        return n;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return channelZeroAt1024() == 2; }, kEventWaitMs));

    ASSERT_EQ(session->call(DISPID_PANEL_PAUSE), S_OK);
    ASSERT_TRUE(events->waitFor(DISPID_PANELEVENTS_PLAYPAUSED, 3));
    EXPECT_EQ(events->count(DISPID_PANELEVENTS_PLAYERROR), 0);
}

// Where the overview draws its position diamond, read from its picture: the middle of the light pixels (the
// diamond's grey or cyan on black) of the row just below the lower track, which nothing else reaches; -1 if
// none.
int drawnDiamondX(CAudioRangeCtl* range)
{
    const QImage picture = range->grab().toImage();
    const int row = range->height() * 3 / 4 + 2;
    int first = -1, last = -1;
    for (int x = 4; x < range->width() - 4; ++x) {
        if (qGray(picture.pixel(x, row)) < 100) continue;
        if (first < 0) first = x;
        last = x;
    }
    return first < 0 ? -1 : (first + last) / 2;
}

// A range edit that leaves the position outside moves it to the range, and one that keeps it inside moves the
// diamond with the zoomed track: the diamond is drawn where the player's position is, every time.
TEST_F(PlayerPanelDayTest, ThePositionDiamondIsDrawnWhereThePositionIsAfterEachRangeEdit)
{
    ASSERT_NO_FATAL_FAILURE(loadDay());
    auto* range = session->item<CAudioRangeCtl>(IDC_PANEL_RANGE);
    const DATE day = PanelDaySession::dayDate();
    const auto at = [&](int h, int m, int s) {
        return Variant::fromDate(day + (h * 3600 + m * 60 + s) / 86400.0);
    };
    // Settled: the diamond is drawn at the overview's position.
    const auto expectDiamondAtThePosition = [&](const char* step) {
        const bool settled = QTest::qWaitFor(
            [&] { return std::abs(drawnDiamondX(range) - range->PointFromPos(range->GetPos(), true)) <= 1; },
            kEventWaitMs);
        EXPECT_TRUE(settled) << step << ": drawn at " << drawnDiamondX(range) << ", position "
                             << range->GetPos() << " at x " << range->PointFromPos(range->GetPos(), true);
    };
    // 09:00:02, then the range starts at 09:00:10 (6000 ms, after the gap): the position moves to the start.
    ASSERT_EQ(session->put(DISPID_PANEL_PLAYTIME, at(9, 0, 2)), S_OK);
    ASSERT_TRUE(QTest::qWaitFor([&] { return range->GetPos() == 2000; }, kEventWaitMs)) << range->GetPos();
    ASSERT_EQ(session->put(DISPID_PANEL_RANGESTART, at(9, 0, 10)), S_OK);
    ASSERT_TRUE(QTest::qWaitFor([&] { return range->model().selectionStart() == 6000; }, kEventWaitMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return range->GetPos() == 6000; }, kEventWaitMs)) << range->GetPos();
    Variant position;
    ASSERT_EQ(session->get(DISPID_PANEL_PLAYTIME, &position), S_OK);
    EXPECT_NEAR((position.date() - day) * 86400.0, 9 * 3600 + 10, 1e-3);
    expectDiamondAtThePosition("position before the new range start");

    // 09:00:12 (8000 ms, the middle of 6000-10000), then the range starts at 09:00:11: the diamond moves
    // left.
    ASSERT_EQ(session->put(DISPID_PANEL_PLAYTIME, at(9, 0, 12)), S_OK);
    ASSERT_TRUE(QTest::qWaitFor([&] { return range->GetPos() == 8000; }, kEventWaitMs)) << range->GetPos();
    expectDiamondAtThePosition("position inside the range");
    const int before = drawnDiamondX(range);
    ASSERT_EQ(session->put(DISPID_PANEL_RANGESTART, at(9, 0, 11)), S_OK);
    ASSERT_TRUE(QTest::qWaitFor([&] { return range->model().selectionStart() == 7000; }, kEventWaitMs));
    EXPECT_EQ(range->GetPos(), 8000);
    expectDiamondAtThePosition("range start moved towards the position");
    EXPECT_LT(drawnDiamondX(range), before);
}

// Copies the files of one folder into another (made when missing).
bool copyFolder(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to)) return false;
    for (const QFileInfo& file : QDir(from).entryInfoList(QDir::Files)) {
        if (!QFile::copy(file.filePath(), QDir(to).filePath(file.fileName()))) return false;
    }
    return true;
}

// The store folder deleted while the day is shown (Play then says why), then made again with its files: Play
// plays the day's last file from where it stood, with no reopening of the day.
TEST_F(PlayerPanelDayTest, PlayWorksAgainOnceTheStoreFolderIsBack)
{
    RecordingUiServices ui;
    ScopedUiServices scopedUi{ui};
    ASSERT_NO_FATAL_FAILURE(loadDay());
    auto* range = session->item<CAudioRangeCtl>(IDC_PANEL_RANGE);
    // In the last file (09:00:12-09:00:14, 8000-10000 ms).
    const DATE lastFile = PanelDaySession::dayDate() + (9 * 3600 + 12.5) / 86400.0;
    ASSERT_EQ(session->put(DISPID_PANEL_PLAYTIME, Variant::fromDate(lastFile)), S_OK);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return range->GetPos() >= 8000 && range->GetPos() < 9900; }, kEventWaitMs))
        << range->GetPos();
    const int stood = range->GetPos();

    QTemporaryDir kept;
    const QString store = session->storePath();
    ASSERT_TRUE(copyFolder(store, kept.path()));
    ASSERT_TRUE(QDir(store).removeRecursively());
    click(IDC_PANEL_PLAY);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !ui.boxes().empty(); }, kEventWaitMs)) << "no word why";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !playButtonShowsPlaying(); }, kEventWaitMs));
    const std::size_t boxesWhileAway = ui.boxes().size();

    ASSERT_TRUE(copyFolder(kept.path(), store));
    const int started = events->count(DISPID_PANELEVENTS_PLAYSTARTED);
    click(IDC_PANEL_PLAY);
    EXPECT_TRUE(events->waitFor(DISPID_PANELEVENTS_PLAYSTARTED, started + 1));
    // The last file plays: the position moves on inside it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return range->GetPos() > stood + 100 && range->GetPos() < 10000; },
                                kEventWaitMs))
        << "position " << range->GetPos() << ", stood at " << stood;
    for (std::size_t i = boxesWhileAway; i < ui.boxes().size(); ++i)
        ADD_FAILURE() << "box after the folder is back: " << ui.boxes()[i].text.toStdString();
}

// Play where the last play stopped, at the range end: the range plays again from its start, whether the range
// ends with the day or inside it.
TEST_F(PlayerPanelDayTest, PlayAtTheRangeEndPlaysTheRangeAgainFromItsStart)
{
    RecordingUiServices ui;
    ScopedUiServices scopedUi{ui};
    ASSERT_NO_FATAL_FAILURE(loadDay());
    auto* range = session->item<CAudioRangeCtl>(IDC_PANEL_RANGE);
    struct Case {
        const char* name;
        double startS, endS; // seconds after 09:00:00; endS 0: the end of the day
        int startMs, endMs;  // a range end time is the last millisecond of its second
    };
    const Case cases[] = {
        {"the range ends with the day", 10, 0, 6000, 10000},
        {"the range ends at a break", 1, 4, 1000, 4999},
        {"the range ends inside a run of files", 10, 12, 6000, 8999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(session->put(DISPID_PANEL_RANGESTART, dayTime(9, 0, 0)), S_OK);
        ASSERT_EQ(session->put(DISPID_PANEL_RANGEEND, dayTime(9, 0, c.endS > 0 ? c.endS : 14)), S_OK);
        ASSERT_EQ(session->put(DISPID_PANEL_RANGESTART, dayTime(9, 0, c.startS)), S_OK);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return range->model().selectionStart() == c.startMs &&
                       std::abs(range->model().selectionEnd() - c.endMs) <= 1;
            },
            kEventWaitMs))
            << range->model().selectionStart() << "-" << range->model().selectionEnd();
        // Half a second before the end, played to the end.
        ASSERT_EQ(session->put(DISPID_PANEL_PLAYTIME, dayTime(9, 0, c.endS > 0 ? c.endS - 0.5 : 13.5)), S_OK);
        const int started = events->count(DISPID_PANELEVENTS_PLAYSTARTED);
        const int paused = events->count(DISPID_PANELEVENTS_PLAYPAUSED);
        click(IDC_PANEL_PLAY);
        ASSERT_TRUE(events->waitFor(DISPID_PANELEVENTS_PLAYSTARTED, started + 1));
        ASSERT_TRUE(events->waitFor(DISPID_PANELEVENTS_PLAYPAUSED, paused + 1));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !playButtonShowsPlaying(); }, kEventWaitMs));
        EXPECT_GE(range->GetPos(), c.endMs - 300);

        // Play again: from the range start, playing.
        click(IDC_PANEL_PLAY);
        EXPECT_TRUE(events->waitFor(DISPID_PANELEVENTS_PLAYSTARTED, started + 2));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return range->GetPos() >= c.startMs + 100 && range->GetPos() < c.startMs + 1000; },
            kEventWaitMs))
            << "position " << range->GetPos();
        EXPECT_EQ(longValue(DISPID_PANEL_PLAYSTATE), 1);
        ASSERT_EQ(session->call(DISPID_PANEL_PAUSE), S_OK);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !playButtonShowsPlaying(); }, kEventWaitMs));
    }
    EXPECT_EQ(events->count(DISPID_PANELEVENTS_PLAYERROR), 0);
    EXPECT_TRUE(ui.boxes().empty());
}

// Mended: with the play time typed at the range end (the second the range end field shows), Play played
// what was left of that second, or nothing that a user noticed, and only a second Play played the range
// again. The first does it: a play time typed at the range end is the range end.
TEST_F(PlayerPanelDayTest, APlayTimeTypedAtTheRangeEndPlaysTheRangeFromItsStart)
{
    constexpr int kTypedWaitMs = 30000; // a sanitizer's build on a loaded machine
    RecordingUiServices ui;
    ScopedUiServices scopedUi{ui};
    ASSERT_NO_FATAL_FAILURE(loadDay());
    QApplication::setActiveWindow(&session->host());
    auto* range = session->item<CAudioRangeCtl>(IDC_PANEL_RANGE);
    struct Case {
        const char* name;
        const char* end; // typed as the range end, then as the play time
        int endMs;
    };
    const Case cases[] = {
        {"the range ends inside a run of files", "090012", 8999},
        {"the range ends before a break", "090004", 4999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(session->put(DISPID_PANEL_RANGESTART, dayTime(9, 0, 1)), S_OK);
        auto type = [&](Qt::Key field, int id) {
            press(field, Qt::AltModifier);
            auto* edit = session->item<CVYKEditTimeCtl>(id);
            ASSERT_TRUE(edit->isEditing() || edit->selectedCell() == CVYKEditTimeCtl::Hours);
            QTest::keyClicks(edit, QString::fromLatin1(c.end));
            EXPECT_FALSE(edit->isEditing()) << "the seconds typed commit the time";
        };
        ASSERT_NO_FATAL_FAILURE(type(Qt::Key_3, IDC_PANEL_RANGE_END));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return range->model().selectionStart() == 1000 &&
                       std::abs(range->model().selectionEnd() - c.endMs) <= 1;
            },
            kTypedWaitMs))
            << range->model().selectionStart() << "-" << range->model().selectionEnd();
        ASSERT_NO_FATAL_FAILURE(type(Qt::Key_1, IDC_PANEL_PLAY_TIME));
        ASSERT_TRUE(QTest::qWaitFor([&] { return range->GetPos() >= c.endMs - 1000; }, kTypedWaitMs))
            << "position " << range->GetPos();

        const int started = events->count(DISPID_PANELEVENTS_PLAYSTARTED);
        press(Qt::Key_F2, Qt::NoModifier);
        EXPECT_TRUE(events->waitFor(DISPID_PANELEVENTS_PLAYSTARTED, started + 1));
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return range->GetPos() >= 1100 && range->GetPos() < 2000; }, kTypedWaitMs))
            << "position " << range->GetPos();
        EXPECT_EQ(longValue(DISPID_PANEL_PLAYSTATE), 1);
        ASSERT_EQ(session->call(DISPID_PANEL_PAUSE), S_OK);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !playButtonShowsPlaying(); }, kTypedWaitMs));
    }
    EXPECT_EQ(events->count(DISPID_PANELEVENTS_PLAYERROR), 0);
    EXPECT_TRUE(ui.boxes().empty());
}

// The sentence of the help's player panel section that says what is kept for the next start: the text
// before its "are kept for the next start".
QString helpSaysKept()
{
    const auto url = platform::ui::helpPageUrl(QStringLiteral("Playback.hlp"), 0);
    if (!url) return {};
    QFile page(url->toLocalFile());
    if (!page.open(QIODevice::ReadOnly)) return {};
    const QString text = QString::fromUtf8(page.readAll()).simplified();
    const qsizetype kept = text.indexOf(QStringLiteral(" are kept for the next start"));
    if (kept < 0) return {};
    const qsizetype start = std::max(text.lastIndexOf(u'.', kept), text.lastIndexOf(u'>', kept)) + 1;
    return text.mid(start, kept - start).trimmed();
}

// The user's settings in a file of settings (as "Configuration.ini" is read), made by the settings store of
// this start; null when it cannot be made.
ComPtr<IPersistPropertyBag> panelPersistence(PanelDaySession& session)
{
    ComPtr<IPersistPropertyBag> persist;
    session.control().QueryInterface(IPersistPropertyBag::iid, persist.putVoid());
    return persist;
}
ComPtr<IPropertyBag> userSettingsIn(const QString& file)
{
    ComPtr<IVYKFileBag> bag;
    if (FAILED(platform::createInstance(QStringLiteral("VYK.FileBag"), bag)) || FAILED(bag->put_File(file)) ||
        FAILED(bag->put_Section(QStringLiteral("Settings"))) || FAILED(bag->put_Flags(VYK_USER_SETTINGS)))
        return {};
    ComPtr<IPropertyBag> properties;
    bag->QueryInterface(IPropertyBag::iid, properties.putVoid());
    return properties;
}

// Mended: the help said the channels were kept for the next start, while each start begins them afresh (a
// day opens with every channel on at its slider, and the sliders start at their centre mark). The values
// are changed, the settings saved as the frame saves them at its close and loaded by the next start's panel
// and player: what came back is what the help names.
TEST_F(PlayerPanelDayTest, ARestartKeepsWhatTheHelpSaysIsKept)
{
    LoadedComponentLibrary bags;
    ASSERT_TRUE(bags.load(QStringLiteral(VYK_PROP_BAGS_LIBRARY)));
    ASSERT_EQ(bags.call("DllRegisterServer"), S_OK);
    loadDay();
    ASSERT_EQ(session->put(DISPID_PANEL_MASTERVOLUME, std::int32_t(200)), S_OK);
    ASSERT_EQ(session->put(DISPID_PANEL_PLAYSPEED, 1.3f), S_OK);
    ASSERT_EQ(session->put(DISPID_PANEL_STEREOMODE, false), S_OK);
    ASSERT_EQ(session->put(DISPID_PANEL_CHANNELVOLUME, std::int32_t(1024), {std::int16_t(1)}), S_OK);
    click(IDC_PANEL_CHANNEL_BUTTON_FIRST); // channel 0 off
    ASSERT_EQ(longValue(DISPID_PANEL_CHANNELVOLUME, {std::int16_t(0)}), 0);

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("settings.ini"));
    ComPtr<IPropertyBag> settings = userSettingsIn(file);
    ASSERT_TRUE(settings);
    ASSERT_EQ(panelPersistence(*session)->Save(settings.get(), TRUE, TRUE), S_OK);
    settings.reset();
    // The next start: a new panel with a new player.
    subscription.reset();
    session.reset();
    session = std::make_unique<PanelDaySession>(kDay, "null");
    ASSERT_TRUE(session->ready());
    ASSERT_EQ(bags.call("DllRegisterServer"), S_OK);
    session->host().show();
    subscription = std::make_unique<Subscription>(session->panel(), DIID__DVykPlayerPanelEvents,
                                                  static_cast<IDispatch*>(events.get()));
    settings = userSettingsIn(file);
    ASSERT_TRUE(settings);
    panelPersistence(*session)->Load(settings.get(), nullptr); // no manager nor saver to make here
    loadDay();

    Variant stereo, speed;
    ASSERT_EQ(session->get(DISPID_PANEL_STEREOMODE, &stereo), S_OK);
    ASSERT_EQ(session->get(DISPID_PANEL_PLAYSPEED, &speed), S_OK);
    const struct {
        const char* inHelp;
        bool kept;
    } values[] = {
        {"speed", std::abs(speed.fltVal() - 1.3f) < 0.01f},
        {"volume", longValue(DISPID_PANEL_MASTERVOLUME) == 200},
        {"mono", !stereo.boolVal()},
        {"channel", longValue(DISPID_PANEL_CHANNELVOLUME, {std::int16_t(0)}) == 0 ||
                        longValue(DISPID_PANEL_CHANNELVOLUME, {std::int16_t(1)}) == 1024},
    };
    const QString kept = helpSaysKept();
    ASSERT_FALSE(kept.isEmpty()) << "the help says nothing of what is kept";
    for (const auto& value : values)
        EXPECT_EQ(kept.contains(QLatin1String(value.inHelp), Qt::CaseInsensitive), value.kept)
            << value.inHelp << " in \"" << kept.toStdString() << "\"";
}

} // namespace
