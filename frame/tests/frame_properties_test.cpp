// The properties command (the chrome button and Alt+Enter): the panels' pages in the suite's property frame,
// titled "VYK Velm Properties", and the box of a missing program file when there is no frame or no page.
#include "frame/tests/frame_test_support.h"

#include "platform/com/hresult.h"

#include <QApplication>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

constexpr const char* kMissingFile =
    "A program file is missing or the registry is corrupt.  Re-install the VYK program.";

class FramePropertiesTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        qputenv("VYK_AUDIO_DEVICE", "null");
    }
    void TearDown() override
    {
        FrameTest::TearDown();
        qunsetenv("VYK_AUDIO_DEVICE");
    }
    static void registerLibraries(std::initializer_list<const char*> libraries)
    {
        for (const char* library : libraries)
            ASSERT_EQ(callLibraryEntry(QString::fromUtf8(library), "DllRegisterServer"), S_OK) << library;
    }
    // What the modal property frame showed (its title and tabs) before it was cancelled.
    struct Shown {
        QString title;
        QStringList tabs;
    };
    void cancelModalFrameSoon(Shown& shown)
    {
        m_poll = std::make_unique<QTimer>();
        QObject::connect(m_poll.get(), &QTimer::timeout, m_poll.get(), [this, &shown] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal) return;
            shown.title = modal->windowTitle();
            if (auto* bar = modal->findChild<QTabBar*>())
                for (int i = 0; i < bar->count(); ++i)
                    shown.tabs.append(bar->tabText(i));
            modal->close();
            m_poll->stop();
        });
        m_poll->start(20);
    }

    std::unique_ptr<QTimer> m_poll;
};

TEST_F(FramePropertiesTest, WithoutThePropertyFrameOrWithoutPagesTheMissingFileBoxShowsWithTheCode)
{
    struct Case {
        const char* name;
        bool registerDialogs;
        HRESULT code;
    };
    const Case cases[] = {
        {"no property frame", false, CO_E_CLASSSTRING},
        {"the fake panel names no pages", true, E_INVALIDARG},
    };
    for (const Case& c : cases) {
        if (c.registerDialogs) registerLibraries({VYK_DIALOGS_LIBRARY});
        ASSERT_EQ(createFrame(), S_OK) << c.name;
        window().show();
        const std::size_t before = ui.boxes().size();
        QTest::keyClick(&window(), Qt::Key_Return, Qt::AltModifier);
        ASSERT_EQ(ui.boxes().size(), before + 1) << c.name;
        EXPECT_TRUE(ui.boxes().back().text.startsWith(QString::fromLatin1(kMissingFile))) << c.name;
        EXPECT_TRUE(ui.boxes().back().text.contains(QString::number(std::uint32_t(c.code), 16)))
            << c.name << ": " << ui.boxes().back().text.toStdString();
        destroyFrame();
    }
}

TEST_F(FramePropertiesTest, ThePlayerPanelsPagesShowInOneFrameFromTheButtonAndAltEnter)
{
    frame_fakes::fakeScript(frame_fakes::FakeKind::Player).registered = false;
    registerLibraries(
        {VYK_PLAYER_PANEL_LIBRARY, VYK_DIALOGS_LIBRARY, VYK_OPEN_FROM_DISK_LIBRARY, VYK_WAVE_PLAYER_LIBRARY});
    ASSERT_EQ(createFrame(), S_OK);
    window().show();
    for (const bool button : {true, false}) {
        Shown shown;
        cancelModalFrameSoon(shown);
        if (button)
            window().OnCommand(IDC_PROPERTIES);
        else
            QTest::keyClick(&window(), Qt::Key_Return, Qt::AltModifier);
        EXPECT_EQ(shown.title, QStringLiteral("VYK Velm Properties")) << button;
        EXPECT_GE(shown.tabs.size(), 2) << shown.tabs.join(u'|').toStdString();
        EXPECT_TRUE(ui.boxes().empty()) << (ui.boxes().empty() ? "" : ui.boxes()[0].text.toStdString());
    }
    // Not in the compact view: the command returns without a frame.
    window().OnCommand(IDC_COMPACT_VIEW);
    Shown shown;
    cancelModalFrameSoon(shown);
    window().OnCommand(IDC_PROPERTIES);
    EXPECT_TRUE(shown.title.isEmpty());
}

} // namespace
