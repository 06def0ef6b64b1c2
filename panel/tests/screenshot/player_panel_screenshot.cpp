// Writes a picture of the player panel with a day loaded and paused mid-day: its breaks and available audio
// on the range overview, the play time, and the level meters of two channels lit (the meters go dark when
// the player pauses, so they are set here for the picture). Usage: player_panel_screenshot OUTPUT.png
// Runs on the offscreen platform; exits 1 when the panel cannot be shown or the picture cannot be written.
#include "panel/player_panel_template.h"
#include "panel/tests/player_panel_day_session.h"
#include "panel/widgets/led_ctrl.h"
#include "platform/com/apartment.h"
#include "testing/recording_ui_services.h"

#include <QApplication>
#include <QTest>

#include <cstdio>

namespace {

// Five files in three runs, a gap after the second and the fourth.
const std::vector<panel_day::DayFile> kDay = {
    {9, 0, 0, 60000}, {9, 1, 0, 60000}, {9, 3, 0, 60000}, {9, 4, 0, 45000}, {9, 6, 0, 60000},
};

int fail(const char* what)
{
    std::fprintf(stderr, "player_panel_screenshot: %s\n", what);
    return 1;
}

int render(const QString& output)
{
    RecordingUiServices ui; // a failure's box must not wait for a click
    ScopedUiServices scopedUi{ui};
    panel_day::PanelDaySession session(kDay, "null");
    if (!session.ready()) return fail("the panel or the day could not be made");
    session.host().show();
    if (FAILED(session.showDay())) return fail("the day could not be opened");
    const DATE midDay = panel_day::PanelDaySession::dayDate() + (9.0 * 3600 + 3 * 60 + 40) / 86400.0;
    if (FAILED(session.put(DISPID_PANEL_PLAYTIME, Variant::fromDate(midDay))))
        return fail("the position could not be set");
    Variant shown;
    const bool settled = QTest::qWaitFor(
        [&] {
            return SUCCEEDED(session.get(DISPID_PANEL_PLAYTIME, &shown)) &&
                   std::abs(shown.dblVal() - midDay) < 1e-6;
        },
        5000);
    if (!settled) return fail("the player did not reach the position");
    QTest::qWait(300); // the position's display and the audio's events are delivered
    const UINT levels[] = {40000000, 20000000, 0, 0};
    for (int channel = 0; channel < kPanelChannels; ++channel)
        session.item<CLedCtrl>(IDC_PANEL_CHANNEL_BUTTON_FIRST + channel)->SetLevel(levels[channel]);
    if (!session.host().grab().save(output, "PNG")) return fail("the picture could not be written");
    if (!ui.boxes().empty()) return fail(qPrintable(ui.boxes().front().text));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2) return fail("usage: player_panel_screenshot OUTPUT.png");
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return fail("no apartment");
    const int result = render(QString::fromLocal8Bit(argv[1]));
    CoUninitialize();
    return result;
}
