// The audio manager's browse frame: the pages of "VYK Audio Browser Page" in a button-less frame; OK opens
// the active page's audio request, Cancel answers "cancelled".
#include "dialogs/audio_manager_codes.h"
#include "dialogs/tests/audio/audio_test_fixture.h"

#include "platform/com/variant.h"
#include "platform/ui/ui_services.h"

#include <QCursor>
#include <QGuiApplication>

#include <optional>

namespace {

constexpr DATE kBrowsedOctober9th2002 = 37538.0;

using AudioManagerBrowseTest = AudioComponentsTest;

TEST_F(AudioManagerBrowseTest, OkOpensTheActivePagesAudioRequest)
{
    onlySources({0});
    auto& page = fakes::fakeBrowserPageScript();
    page.path = QStringLiteral("file:///picked");
    page.location = QStringLiteral("Court 2");
    // One day after the date set on the manager, so the open attempt shows it used the page's
    // values and not the manager's.
    page.date = kBrowsedOctober9th2002 + 1;
    auto manager = makeManager();
    manager->put_Path(QStringLiteral("file:///before"));
    manager->put_Location(QStringLiteral("Court 1"));
    manager->put_Date(kBrowsedOctober9th2002);

    ComPtr<IDispatch> audio;
    // The frame's OK takes the page's request and opens it; the caption is passed through.
    ASSERT_EQ(manager->BrowseAudio(0, 0, 0, QStringLiteral("Open Audio"), audio.put()), S_OK);
    EXPECT_TRUE(audio);
    const auto calls = fakes::fakeBrowserPageCalls();
    ASSERT_GE(calls.size(), 5u);
    // The first three calls are what the pages were given before the frame showed: the manager's
    // path, location and date, in that order.
    EXPECT_EQ(std::vector<QString>(calls.begin(), calls.begin() + 3),
              (std::vector<QString>{QStringLiteral("Path=file:///before"), QStringLiteral("Location=Court 1"),
                                    QStringLiteral("Date=%1").arg(kBrowsedOctober9th2002)}));
    // Exactly one open attempt, carrying the page's path, location and date.
    const auto attempts = fakes::fakeOpenAttempts(0);
    ASSERT_EQ(attempts.size(), 1u);
    EXPECT_EQ(attempts[0].path, page.path);
    EXPECT_EQ(attempts[0].location, page.location);
    EXPECT_EQ(attempts[0].date, kBrowsedOctober9th2002 + 1);
}

TEST_F(AudioManagerBrowseTest, WithoutAPathThePagesStartAtTheFirstSearchPath)
{
    onlySources({0});
    struct Case {
        const char* name;
        QString path;
        QStringList searchPaths;
        QString given;
    };
    // Each case gives an optional request path, the search paths, and the first value the pages
    // should receive.
    const Case cases[] = {
        {"the first search path",
         {},
         {QStringLiteral("file:///stores/one"), QStringLiteral("file:///stores/two")},
         QStringLiteral("Path=file:///stores/one")},
        {"the request's own path",
         QStringLiteral("file:///day"),
         {QStringLiteral("file:///stores/one")},
         QStringLiteral("Path=file:///day")},
        {"no search path", {}, {}, QStringLiteral("Path=")},
    };
    for (const Case& c : cases) {
        auto manager = makeManager();
        // Clear empties the search paths, so each case sees only its own list.
        ASSERT_EQ(manager->Clear(), S_OK);
        for (const QString& path : c.searchPaths)
            ASSERT_EQ(manager->Append(path), S_OK) << c.name;
        // Only the case with its own path sets one; in the others the pages get the first search
        // path, or an empty path when there is none.
        if (!c.path.isEmpty()) manager->put_Path(c.path);
        fakes::resetFakeBrowserPages();
        fakes::fakeBrowserPageScript().pressButton = 5; // cancelled: only what the pages were given counts
        ComPtr<IDispatch> audio;
        // The result is ignored because the run is cancelled; only the pages' first call is
        // checked.
        manager->BrowseAudio(0, 0, 0, QString(), audio.put());
        const auto calls = fakes::fakeBrowserPageCalls();
        ASSERT_FALSE(calls.empty()) << c.name;
        EXPECT_EQ(calls.front(), c.given) << c.name;
    }
}

TEST_F(AudioManagerBrowseTest, TheFrameIsKeptAndItsReturnCodeDecides)
{
    struct Case {
        SHORT button;
        HRESULT browse;
        LONG returnCode;
        std::size_t attempts;
    };
    // Each case is a scripted button, the BrowseAudio result, the return code DoModal must report,
    // and how many opens happen: no open for the cancelled run, one for OK.
    const Case cases[] = {{5, AUDIOMANAGER_E_CANCELLED, 2, 0}, {3, S_OK, 1, 1}};
    onlySources({0});
    fakes::fakeBrowserPageScript().path = QStringLiteral("file:///picked");
    fakes::fakeBrowserPageScript().location = QStringLiteral("Court 2");
    fakes::fakeBrowserPageScript().date = kBrowsedOctober9th2002;
    auto manager = makeManager();
    for (const Case& c : cases) {
        // Resets the fakes on each pass, so the attempt count covers only this case.
        fakes::resetFakeAudioSources();
        onlySources({0});
        fakes::fakeBrowserPageScript().pressButton = c.button;
        ComPtr<IDispatch> audio;
        EXPECT_EQ(manager->BrowseAudio(0, 0, 0, QString(), audio.put()), c.browse) << c.button;
        EXPECT_EQ(fakes::fakeOpenAttempts(0).size(), c.attempts) << c.button;
        LONG returnCode = 0;
        // DoModal on the same manager must report the return code that matches the button pressed.
        EXPECT_EQ(manager->DoModal(0, 0, 0, QString(), &returnCode), S_OK) << c.button;
        EXPECT_EQ(returnCode, c.returnCode) << c.button;
    }
    // A cancelled run leaves no audio request behind.
    ComPtr<IDispatch> audio;
    // A cancelled DoModal run, after which get_Audio has no request left to open.
    fakes::fakeBrowserPageScript().pressButton = 5;
    LONG returnCode = 0;
    manager->DoModal(0, 0, 0, QString(), &returnCode);
    EXPECT_EQ(manager->get_Audio(audio.put()), AUDIOMANAGER_E_NO_AUDIO);
    // A null return-code pointer is refused with E_POINTER.
    EXPECT_EQ(manager->DoModal(0, 0, 0, QString(), nullptr), E_POINTER);
}

// Mended: a caller that browses inside its wait (the panel's Open command) showed the busy cursor over the
// frame while the frame waited for the user. The frame's time is the user's; the opening of what was chosen
// is the program's work again.
TEST_F(AudioManagerBrowseTest, TheFrameWaitsForTheUserWithoutTheCallersWaitCursor)
{
    // True only while the application's override cursor is the wait cursor.
    const auto waitCursorShown = [] {
        const QCursor* cursor = QGuiApplication::overrideCursor();
        return cursor && cursor->shape() == Qt::WaitCursor;
    };
    onlySources({0});
    std::optional<bool> shownInFrame, shownWhileOpening;
    fakes::fakeBrowserPageScript().path = QStringLiteral("file:///picked");
    fakes::fakeBrowserPageScript().location = QStringLiteral("Court 2");
    fakes::fakeBrowserPageScript().date = kBrowsedOctober9th2002;
    // Records the cursor while the frame is up and waiting, just before the scripted button is
    // pressed.
    fakes::fakeBrowserPageScript().beforePress = [&] { shownInFrame = waitCursorShown(); };
    // Records the cursor while the chosen audio is opened.
    fakes::fakeAudioSourceScript(0).open = [&](const fakes::FakeOpenAttempt&) {
        shownWhileOpening = waitCursorShown();
        return S_OK;
    };
    auto manager = makeManager();
    ComPtr<IDispatch> audio;
    {
        // The caller's wait cursor is active around the whole BrowseAudio call.
        platform::ui::WaitCursor callersWait;
        ASSERT_EQ(manager->BrowseAudio(0, 0, 0, QStringLiteral("Open Audio"), audio.put()), S_OK);
        // The caller's cursor is back once the frame and the opening are over.
        EXPECT_TRUE(waitCursorShown()) << "the caller's wait after the frame";
    }
    EXPECT_EQ(shownInFrame, false);
    EXPECT_EQ(shownWhileOpening, true);
    // Outside the scope no override cursor is left, so the manager's own cursor changes are
    // balanced.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(AudioManagerBrowseTest, SystemInformationIsTheBrowserPagesLines)
{
    // Two lines with tabs, returned as they are.
    fakes::fakeBrowserPageScript().systemInfo =
        std::vector<QString>{QStringLiteral("Fake Browser\t"), QStringLiteral("    Detail\t1")};
    auto manager = makeManager();
    Variant lines;
    ASSERT_EQ(manager->get_SystemInfo(&lines), S_OK);
    ASSERT_TRUE(lines.isArray());
    // One array element per line, and the first element keeps its tabs unchanged.
    ASSERT_EQ(lines.parray()->count(), 2u);
    Variant first;
    lines.parray()->getElement(0, &first);
    EXPECT_EQ(first.bstrVal(), QStringLiteral("Fake Browser\t"));
}

} // namespace
