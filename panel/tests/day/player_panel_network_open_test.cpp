// The panel opening a day from a server that accepts and never answers, as a link or a client asks for it:
// LoadAudio through the real audio manager, web source and FTP object, with a day of the disk source shown.
// While the opening waits, the message line names the server, tool tips show, and the window takes Stop and
// Escape, which end the wait at once; the day shown before stays.
#include "panel/player_panel_template.h"
#include "panel/tests/player_panel_day_session.h"
#include "panel/tests/player_panel_test_support.h"
#include "panel/widgets/message_line.h"
#include "panel/widgets/range_slider.h"
#include "platform/base/win_error.h"
#include "testing/ftp_script_server.h"
#include "testing/qt_printers.h"
#include "testing/test_bounds.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QProxyStyle>
#include <QToolTip>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using panel_day::PanelDaySession;

const std::vector<panel_day::DayFile> kDay = {{9, 0, 0, 3000}, {9, 0, 3, 2000}};

// Runs a function when its event is delivered on the UI thread.
class Probe : public QObject {
public:
    std::function<void()> onEvent;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::User) return QObject::event(e);
        if (onEvent) onEvent();
        return true;
    }
};

// How the user ends the wait: the input for the panel's window, made on the UI thread and posted from another
// as the window system queues it.
using Input = std::vector<std::pair<QObject*, QEvent*>>;
struct Ending {
    const char* name;
    Input (*make)(PanelDaySession& session);
};

Input stopClick(PanelDaySession& session)
{
    QWidget* stop = session.item(IDC_PANEL_STOP);
    const QPoint at(4, 4);
    Input input;
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
        input.emplace_back(stop,
                           new QMouseEvent(type, at, stop->mapToGlobal(at), Qt::LeftButton,
                                           type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                           Qt::NoModifier));
    return input;
}

Input escape(PanelDaySession& session)
{
    Input input;
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
        input.emplace_back(session.face(), new QKeyEvent(type, Qt::Key_Escape, Qt::NoModifier));
    return input;
}

const Ending kEndings[] = {{"StopClick", stopClick}, {"Escape", escape}};

class PanelNetworkFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        session = std::make_unique<PanelDaySession>(kDay, "null");
        ASSERT_TRUE(session->ready());
        for (const char* path :
             {VYK_OPEN_FROM_WEB_LIBRARY, VYK_FTP_LIBRARY, VYK_DIALOGS_LIBRARY, VYK_PROP_BAGS_LIBRARY}) {
            LoadedComponentLibrary& library = m_libraries.emplace_back();
            ASSERT_TRUE(library.load(QString::fromUtf8(path)));
            ASSERT_EQ(library.call("DllRegisterServer"), S_OK);
        }
        session->host().show();
        subscription = std::make_unique<Subscription>(session->panel(), DIID__DVykPlayerPanelEvents,
                                                      static_cast<IDispatch*>(events.get()));
        ASSERT_EQ(session->showDay(), S_OK);
        ASSERT_TRUE(events->waitFor(DISPID_PANELEVENTS_AUDIOLOADED));
        ASSERT_TRUE(QTest::qWaitFor([&] { return rangeMaximum() >= 5000; }, kEventWaitMs));
    }
    void TearDown() override
    {
        subscription.reset();
        session.reset();
    }
    int rangeMaximum() const { return session->item<CAudioRangeCtl>(IDC_PANEL_RANGE)->model().maximum(); }
    QString messageShown() const
    {
        return session->item<CMultiLineTextCtrl>(IDC_PANEL_MESSAGE_LINE)->shownText().value_or(QString());
    }

    std::unique_ptr<PanelDaySession> session;
    ComPtr<RecordingSink> events = [] {
        ComPtr<RecordingSink> sink;
        RecordingSink::create(sink, DIID__DVykPlayerPanelEvents, true);
        return sink;
    }();
    std::unique_ptr<Subscription> subscription;

private:
    std::vector<LoadedComponentLibrary> m_libraries;
};

class PanelNetworkOpenTest : public PanelNetworkFixture, public ::testing::WithParamInterface<Ending> {};

TEST_P(PanelNetworkOpenTest, TheUserEndsTheWaitForASilentServerAndTheDayShownStays)
{
    ftp_test::ScriptedFtpServer server({ftp_test::Act::hold(), ftp_test::Act::close()});
    const QString serverName = QStringLiteral("127.0.0.1:%1").arg(server.port());
    const QString path = QStringLiteral("ftp://%1/rec").arg(serverName);
    const int unloadedBefore = events->count(DISPID_PANELEVENTS_AUDIOUNLOADED);

    // Once the server holds the connection, the message line is read and the user's input posted on the UI
    // thread's queue. An opening the input does not end is let go by the server after 30 s, and then ends
    // otherwise than cancelled.
    Probe probe;
    QString shownDuringWait;
    probe.onEvent = [&] { shownDuringWait = messageShown(); };
    std::mutex mutex;
    std::condition_variable returned;
    bool done = false;
    Clock::time_point posted{};
    Input input = GetParam().make(*session);
    input.insert(input.begin(), {&probe, new QEvent(QEvent::User)});
    std::thread user([&] {
        if (!server.waitForHold()) return;
        posted = Clock::now();
        for (auto& [target, event] : input)
            QCoreApplication::postEvent(target, std::exchange(event, nullptr));
        std::unique_lock lock(mutex);
        if (!returned.wait_for(lock, test_bounds::kGenerous, [&] { return done; })) server.release();
    });
    const HRESULT hr = session->call(DISPID_PANEL_LOADAUDIO, {Variant(path), Variant(panel_day::kLocation),
                                                              Variant::fromDate(PanelDaySession::dayDate())});
    const Clock::time_point back = Clock::now();
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    returned.notify_all();
    user.join();
    server.release();
    for (const auto& [target, event] : input)
        delete event; // never posted

    EXPECT_TRUE(shownDuringWait.contains(serverName)) << shownDuringWait.toStdString();
    const auto answeredMs = std::chrono::duration_cast<std::chrono::milliseconds>(back - posted).count();
    EXPECT_LT(answeredMs, test_bounds::kGenerousMs)
        << "the opening ended " << answeredMs << " ms after the input";
    EXPECT_EQ(UINT(hr) & 0xFFFF, UINT(ERROR_CANCELLED)) << std::hex << hr;
    // The day shown stays, and the message line no longer speaks of the wait.
    EXPECT_EQ(events->count(DISPID_PANELEVENTS_AUDIOUNLOADED), unloadedBefore);
    EXPECT_GE(rangeMaximum(), 5000);
    EXPECT_FALSE(messageShown().contains(serverName)) << messageShown().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Endings, PanelNetworkOpenTest, ::testing::ValuesIn(kEndings),
                         [](const ::testing::TestParamInfo<Ending>& info) { return info.param.name; });

// Tool tips show at once, so that a test waits on the tip itself and not on the pointer's rest.
class ToolTipAtOnceStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_ToolTip_WakeUpDelay) return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

using PanelNetworkWaitTest = PanelNetworkFixture;

// Mended: while an opening waited on a server, the wait dropped every move of the pointer, and no tool tip
// showed: not the message line's, which holds the whole of the waiting text the line cuts, nor a button's.
// The pointer rests on each in turn while the opening waits; then Escape ends the wait.
TEST_F(PanelNetworkWaitTest, ToolTipsShowWhileAnOpeningWaitsOnTheServer)
{
    ftp_test::ScriptedFtpServer server({ftp_test::Act::hold(), ftp_test::Act::close()});
    const QString path = QStringLiteral("ftp://127.0.0.1:%1/rec").arg(server.port());
    QWidget* const line = session->item(IDC_PANEL_MESSAGE_LINE);
    QWidget* const open = session->item(IDC_PANEL_OPEN);
    ASSERT_TRUE(line && open);
    ToolTipAtOnceStyle style;
    for (QWidget* target : {line, open})
        target->setStyle(&style);
    session->host().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&session->host()));

    Probe probe;
    QString waitingText;
    std::vector<QString> tips;
    probe.onEvent = [&] {
        waitingText = messageShown();
        for (QWidget* target : {line, open}) {
            QTest::mouseMove(session->host().windowHandle(),
                             target->mapTo(&session->host(), target->rect().center()));
            tips.push_back(QTest::qWaitFor([] { return QToolTip::isVisible(); }, kEventWaitMs)
                               ? QToolTip::text()
                               : QString());
            QToolTip::hideText(); // gone after a moment
            EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, kEventWaitMs));
        }
        for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
            QCoreApplication::postEvent(session->face(), new QKeyEvent(type, Qt::Key_Escape, Qt::NoModifier));
    };
    std::mutex mutex;
    std::condition_variable returned;
    bool done = false;
    std::thread user([&] {
        if (!server.waitForHold()) return;
        QCoreApplication::postEvent(&probe, new QEvent(QEvent::User));
        std::unique_lock lock(mutex);
        if (!returned.wait_for(lock, test_bounds::kGenerous, [&] { return done; })) server.release();
    });
    const HRESULT hr = session->call(DISPID_PANEL_LOADAUDIO, {Variant(path), Variant(panel_day::kLocation),
                                                              Variant::fromDate(PanelDaySession::dayDate())});
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    returned.notify_all();
    user.join();
    server.release();
    for (QWidget* target : {line, open})
        target->setStyle(nullptr);

    EXPECT_EQ(UINT(hr) & 0xFFFF, UINT(ERROR_CANCELLED)) << std::hex << hr;
    ASSERT_TRUE(waitingText.startsWith(QStringLiteral("Waiting for the FTP server")))
        << waitingText.toStdString();
    EXPECT_EQ(tips, (std::vector<QString>{waitingText, QStringLiteral("Open Audio")}));
}

} // namespace
