// The save-to-disk page over fake savers whose events come from their own worker threads: the event → state
// and result table, Cancel during Stop, the Save button's folders, Save Shortcut (and the one of a range
// start already there), New Folder, what the page says when done and how its store tree is drawn.
#include "save_to_disk_page_fixture.h"

#include "platform/com/variant.h"
#include "platform/ui/dialog_form.h"
#include "savers/disk/disc_probe.h"
#include "shared/time/vyk_date_time.h"
#include "testing/memory_bag.h"
#include "testing/save_test_support.h"
#include "testing/test_bounds.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <functional>

#include <unistd.h>

namespace {

using fakes::FakeSaveEvents;

// Formats an HRESULT as "0x" and eight zero-padded lowercase hex digits, the form the message
// boxes are checked for; the cast to quint32 makes a failure code such as 0x80004005 print
// unsigned instead of as a negative number, and a code of 5 prints as "0x00000005".
QString CodeText(HRESULT code)
{
    return QStringLiteral("0x%1").arg(quint32(code), 8, 16, QLatin1Char('0'));
}

TEST_F(SaveToDiskPageTest, TheSaversEventsDecideTheResultTheBoxAndTheRefresh)
{
    // One row per event script: what SaveTo must return, whether exactly one more message box
    // appears, and whether the store tree is filled again afterwards.
    struct Case {
        const char* name;
        FakeSaveEvents events;
        HRESULT result;
        bool box;
        bool refreshed;
    };
    const Case cases[] = {
        {"error then aborted", FakeSaveEvents::ErrorThenAbortAfterSave, fakes::kFakeSaveFailure, true, false},
        {"aborted alone", FakeSaveEvents::AbortAfterSave, SAVETODISK_E_CANCELLED, false, false},
        {"complete", FakeSaveEvents::AfterSave, S_OK, false, true},
        {"error then complete", FakeSaveEvents::ErrorThenCompleteAfterSave, fakes::kFakeSaveFailure, true,
         true},
        {"error inside Save", FakeSaveEvents::FailInsideSave, fakes::kFakeSaveFailure, true, false},
        {"complete inside Save", FakeSaveEvents::CompleteInsideSave, S_OK, false, true},
    };
    // The same fake saver 0 serves every case; only its script changes between rows.
    GiveFakeSaver(0);
    ShowPage(destination);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The script is set before SaveTo so that the fake's worker fires this row's sequence of
        // events.
        fakes::fakeSaverScript(0).events = c.events;
        // Boxes from earlier rows stay in the recording, so only the growth during this row is
        // checked.
        const std::size_t boxesBefore = services.boxes().size();
        // A day that the tree shows only once it is filled again.
        const QString file = WriteDayFile(destination, QStringLiteral("Court 1"));
        // The day file is written after the tree was last filled, so it shows in the tree only if
        // the page fills the tree again after the save.
        ASSERT_FALSE(file.isEmpty());
        ASSERT_TRUE(StoreGroups().isEmpty());
        EXPECT_EQ(page->SaveTo(destination, QString()), c.result);
        // For example, "error then complete" adds one box and still refills the tree, while
        // "aborted alone" adds none and leaves the tree empty.
        EXPECT_EQ(services.boxes().size(), boxesBefore + (c.box ? 1 : 0));
        if (c.box) {
            EXPECT_TRUE(services.boxes().back().text.contains(QStringLiteral("The fake saver failed.")));
            // The box carries the failing code in CodeText's form, so a box without the code or
            // with another code fails here.
            EXPECT_TRUE(services.boxes().back().text.contains(CodeText(c.result)));
        }
        EXPECT_EQ(!StoreGroups().isEmpty(), c.refreshed);
        // The info line reads "The range is saved." exactly when the result succeeded, and not in
        // any failing or cancelled row.
        EXPECT_EQ(page->InfoLine()->text() == QStringLiteral("The range is saved."), SUCCEEDED(c.result));
        // Whatever the events were, the page must end idle, without a progress dialog and with its
        // owner window enabled again.
        EXPECT_EQ(page->SaveState(), PageSaveState::Idle);
        EXPECT_EQ(page->ProgressDialog(), nullptr);
        EXPECT_TRUE(page->form()->window()->isEnabled());
        // Removing the file and filling the tree again puts the next row back at an empty store
        // tree, which the check before SaveTo requires.
        QFile::remove(file);
        page->FillStoreTree(page->FolderTree()->currentIndex());
    }
    // Each of the six rows hands the destination to the saver once, so the path call count equals
    // the number of rows.
    EXPECT_EQ(CallCount(0, QStringLiteral("Path=file://") + destination), int(std::size(cases)));
    // No row presses Cancel, so Stop is never called.
    EXPECT_EQ(CallCount(0, QStringLiteral("Stop")), 0);
}

TEST_F(SaveToDiskPageTest, CancelStopsTheSaverOnceWhileItsWorkerFiresDuringStop)
{
    fakes::fakeSaverScript(0).events = FakeSaveEvents::UntilStopped;
    GiveFakeSaver(0);
    ShowPage(destination);
    bool ownerDisabled = false;
    bool dialogEnabled = false;
    // A zero timer runs only from an event loop, here the one that runs while SaveTo waits, so the
    // lambda sees the save under way with its progress dialog up.
    QTimer::singleShot(0, page->form(), [&] {
        CProgressDlg* progress = page->ProgressDialog();
        ASSERT_NE(progress, nullptr);
        // Recorded during the save: the owner window must be disabled while the progress dialog
        // stays enabled and visible.
        ownerDisabled = !page->form()->window()->isEnabled();
        dialogEnabled = progress->isEnabled() && progress->isVisible();
        // Dialog buttons are found by the object name "item" followed by their control id.
        progress->findChild<QPushButton*>(QStringLiteral("item%1").arg(IDC_DIALOG_CANCEL))->click();
    });
    HRESULT result = S_OK;
    {
        // The watchdog bounds SaveTo, so a deadlock between Stop and the worker's events fails the
        // test instead of hanging it; the scope ends the watchdog once SaveTo returns.
        PageWatchdog watchdog(test_bounds::kDeadlock);
        result = page->SaveTo(destination, QString());
    }
    EXPECT_EQ(result, SAVETODISK_E_CANCELLED);
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(dialogEnabled);
    // The worker keeps firing events during Stop, yet Cancel must stop the saver exactly once and
    // show no box.
    EXPECT_EQ(CallCount(0, QStringLiteral("Stop")), 1);
    EXPECT_TRUE(services.boxes().empty());
    EXPECT_TRUE(page->form()->window()->isEnabled());
    EXPECT_EQ(page->SaveState(), PageSaveState::Idle);
}

TEST_F(SaveToDiskPageTest, TheFirstObjectThatTakesTheDestinationSaves)
{
    // Saver 0 refuses the destination, while saver 1 keeps the default script and takes it.
    fakes::fakeSaverScript(0).acceptsPath = false;
    ComPtr<IUnknown> refusing;
    ComPtr<IUnknown> taking;
    ASSERT_EQ(platform::createInstance(QStringLiteral("VYK.FakeSaver%1").arg(0), refusing), S_OK);
    ASSERT_EQ(platform::createInstance(QStringLiteral("VYK.FakeSaver%1").arg(1), taking), S_OK);
    // Listed refusing first, so the page must go past the first object to reach the one that takes
    // the path.
    IUnknown* objects[] = {refusing.get(), taking.get()};
    ASSERT_EQ(page->SetObjects(2, objects), S_OK);
    ShowPage(destination);
    // The location given to SaveTo reaches only the saver that took the path, and only that saver
    // saves.
    EXPECT_EQ(page->SaveTo(destination, QStringLiteral("Court 9")), S_OK);
    EXPECT_EQ(CallCount(0, QStringLiteral("Save")), 0);
    EXPECT_EQ(CallCount(1, QStringLiteral("Location=Court 9")), 1);
    EXPECT_EQ(CallCount(1, QStringLiteral("Save")), 1);
}

TEST_F(SaveToDiskPageTest, WithoutASaverThatTakesTheDestinationTheReinstallBoxShows)
{
    fakes::fakeSaverScript(0).acceptsPath = false;
    GiveFakeSaver(0);
    ShowPage(destination);
    // With no object that takes the destination, SaveTo fails with the reinstall code instead of
    // saving.
    EXPECT_EQ(page->SaveTo(destination, QString()), SAVETODISK_E_REINSTALL);
    ASSERT_EQ(services.boxes().size(), 1u);
    EXPECT_TRUE(services.boxes()[0].text.startsWith(
        QStringLiteral("There is a problem saving.  You will need to re-install the VYK program.")));
    EXPECT_TRUE(services.boxes()[0].text.contains(CodeText(SAVETODISK_E_REINSTALL)));
}

TEST_F(SaveToDiskPageTest, SaveIsOfferedInEveryFolderButTheRecordingsFolder)
{
    const QString recordings = page->RecordingsFolder();
    ASSERT_TRUE(QDir().mkpath(recordings));
    // Both the recordings folder and its upper-case twin exist, so each can be shown.
    ASSERT_TRUE(QDir().mkpath(recordings.toUpper()));
    struct Case {
        QString folder;
        bool save;
    };
    // Paths keep their case: a folder that differs only in case is another folder.
    for (const Case& c :
         {Case{recordings, false}, Case{recordings.toUpper(), true}, Case{destination, true}}) {
        SCOPED_TRACE(c.folder.toStdString());
        ShowPage(c.folder);
        GiveFakeSaver(0); // a frame that goes takes its page's objects with it
        EXPECT_EQ(page->SaveButton()->isEnabled(), c.save);
        EXPECT_TRUE(page->NewFolderButton()->isEnabled());
        // OnSave is called directly even when the button is disabled, so a path count of zero
        // proves that the handler itself refuses the recordings folder.
        page->OnSave();
        EXPECT_EQ(CallCount(0, QStringLiteral("Path=file://") + c.folder), c.save ? 1 : 0);
        // Deactivating ends this round's frame before the next folder is shown.
        page->Deactivate();
    }
}

TEST_F(SaveToDiskPageTest, TheSaveButtonSavesUnderTheAudiosOwnLocationAndRemembersTheFolder)
{
    GiveFakeSaver(0);
    ShowPage(destination);
    page->SaveButton()->click();
    // One button click gives the saver the shown folder once and one Location call, and the page
    // then keeps that folder as its default.
    EXPECT_EQ(CallCount(0, QStringLiteral("Path=file://") + destination), 1);
    EXPECT_EQ(CallCount(0, QStringLiteral("Location=")), 1);
    EXPECT_EQ(page->DefaultFolder(), destination);
}

// ---- Save Shortcut

class SaveShortcutTest : public SaveToDiskPageTest {
protected:
    void SetUp() override
    {
        SaveToDiskPageTest::SetUp();
        // The open-from-disk library stays loaded and registered for the whole test through
        // m_sources.
        ASSERT_TRUE(m_sources.load(QString::fromUtf8(VYK_OPEN_FROM_DISK_LIBRARY)));
        ASSERT_EQ(m_sources.call("DllRegisterServer"), S_OK);
        const QString source = root.path() + QStringLiteral("/Source");
        ASSERT_TRUE(QDir().mkpath(source));
        // The day file has to exist in Source before openDay reads that folder.
        ASSERT_FALSE(WriteDayFile(source, QStringLiteral("Court 1")).isEmpty());
        audio = save_testing::openDay(source, QStringLiteral("Court 1"),
                                      CVykDateTime(store_fixture::fileTime(2026, 12, 14, 9)).GetDate());
        ASSERT_TRUE(audio);
        ASSERT_EQ(platform::createInstance(QStringLiteral("VYK.FakeSaver0"), saver), S_OK);
        // The fake saver takes the opened day through its IDispatch, as in the other saves.
        ASSERT_EQ(saver->put_Audio(ComPtr<IDispatch>(audio.as<IDispatch>()).get()), S_OK);
        GiveSaver();
    }
    // A frame that goes takes its page's objects with it.
    void GiveSaver()
    {
        IUnknown* objects[] = {saver.get()};
        ASSERT_EQ(page->SetObjects(1, objects), S_OK);
    }

    // The day opened from Source, which each shortcut is written for.
    ComPtr<IVYKAudioInfo> audio;
    ComPtr<IVYKSpecifyAudio> saver;

private:
    // Keeps the component library loaded until the fixture is destroyed.
    LoadedComponentLibrary m_sources;
};

TEST_F(SaveShortcutTest, AShortcutGoesIntoTheFolderUnderItsStoreName)
{
    const QString folder = root.path() + QStringLiteral("/my.saves");
    ASSERT_TRUE(QDir().mkpath(folder));
    ShowPage(folder);
    page->OnSaveShortcut();
    EXPECT_TRUE(services.boxes().empty());
    const QStringList written = QDir(folder).entryList(QDir::Files);
    ASSERT_EQ(written.size(), 1);
    EXPECT_TRUE(written[0].startsWith(QStringLiteral("Court 1_")));
    EXPECT_TRUE(written[0].endsWith(QStringLiteral(".vyk")));
    // The folder's name holds a dot, but the file name may hold only one, the one before "vyk".
    EXPECT_EQ(written[0].count(u'.'), 1);
    EXPECT_EQ(page->DefaultFolder(), folder);
    // The wait cursor must be balanced back to depth zero once the shortcut is written.
    EXPECT_EQ(services.waitCursorDepth(), 0);
    EXPECT_EQ(page->InfoLine()->text(), QStringLiteral("The shortcut is saved."));
}

// Mended: a second shortcut of the same range start (another range end) rewrote the first without a word. It
// is asked about, without the wait cursor; No keeps the first and says nothing is saved, Yes replaces it.
TEST_F(SaveShortcutTest, AShortcutOfARangeStartThatHasOneAsksBeforeReplacingIt)
{
    const QString folder = root.path() + QStringLiteral("/shortcuts");
    ASSERT_TRUE(QDir().mkpath(folder));
    // DATE counts in days, so adding n / 86400.0 moves the value by n seconds.
    const DATE day = CVykDateTime(store_fixture::fileTime(2026, 12, 14, 9)).GetDate();
    // Returns the RangeEnd line of the folder's single shortcut, or words saying why there is none
    // (a file count, "unreadable" or "no range end"), so a failing comparison prints what it
    // found.
    const auto rangeEndWritten = [&] {
        const QStringList files = QDir(folder).entryList({QStringLiteral("*.vyk")}, QDir::Files);
        if (files.size() != 1) return QString::number(files.size()) + QStringLiteral(" files");
        QFile shortcut(QDir(folder).filePath(files[0]));
        if (!shortcut.open(QIODevice::ReadOnly | QIODevice::Text)) return QStringLiteral("unreadable");
        for (const QString& line : QString::fromUtf8(shortcut.readAll()).split(u'\n'))
            if (line.startsWith(QStringLiteral("RangeEnd="))) return line;
        return QStringLiteral("no range end");
    };
    // The first shortcut covers 10 s to 40 s past day.
    ASSERT_EQ(audio->SetRange(day + 10 / 86400.0, day + 40 / 86400.0), S_OK);
    ShowPage(folder);
    page->OnSaveShortcut();
    ASSERT_TRUE(services.boxes().empty());
    const QString first = rangeEndWritten();
    ASSERT_TRUE(first.startsWith(QStringLiteral("RangeEnd="))) << first.toStdString();

    struct Case {
        platform::ui::MessageAnswer answer;
        bool replaced;
        QString said;
    };
    const Case cases[] = {{platform::ui::MessageAnswer::No, false, QString()},
                          {platform::ui::MessageAnswer::Yes, true, QStringLiteral("The shortcut is saved.")}};
    // The range keeps its start of 10 s but now ends at 30 s, so the next shortcut has the same
    // range start as the one on disk.
    ASSERT_EQ(audio->put_RangeEnd(day + 30 / 86400.0), S_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.replaced ? "yes" : "no");
        // The recorded services answer the next box with this row's answer.
        services.scriptAnswers({c.answer});
        int waitWhileAsked = -1;
        // While the question is open, the nested loop runs the callback, which records the wait
        // cursor depth at that moment.
        services.runNestedLoopWhileOpen(
            true, [&](const RecordingUiServices::Box&) { waitWhileAsked = services.waitCursorDepth(); });
        const std::size_t before = services.boxes().size();
        page->OnSaveShortcut();
        ASSERT_EQ(services.boxes().size(), before + 1);
        const RecordingUiServices::Box& box = services.boxes().back();
        EXPECT_EQ(box.buttons, platform::ui::MessageButtons::YesNo);
        EXPECT_TRUE(box.text.startsWith(
            QStringLiteral("The folder already holds a shortcut of the same range start")))
            << box.text.toStdString();
        EXPECT_EQ(waitWhileAsked, 0);
        // No runs first and must leave the first shortcut untouched, so Yes still finds it and
        // replaces it with a RangeEnd line for 30 s.
        EXPECT_EQ(rangeEndWritten() != first, c.replaced) << rangeEndWritten().toStdString();
        // No leaves the info line empty; Yes says that the shortcut is saved.
        EXPECT_EQ(page->InfoLine()->text(), c.said);
        EXPECT_EQ(services.waitCursorDepth(), 0);
    }
}

TEST_F(SaveShortcutTest, AFolderThatCannotBeWrittenShowsTheShortcutFailureWithItsCode)
{
    struct Case {
        const char* what;
        std::function<void(const QString&)> spoil;
    };
    std::vector<Case> cases{{"removed since it was listed",
                             [](const QString& folder) { ASSERT_TRUE(QDir(folder).removeRecursively()); }}};
    if (geteuid() != 0) // file modes do not bind the superuser
        cases.push_back({"read-only", [](const QString& folder) {
                             ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
                         }});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case reuses the same path; mkpath makes it again after the first case has removed
        // it.
        const QString folder = root.path() + QStringLiteral("/closed");
        ASSERT_TRUE(QDir().mkpath(folder));
        ShowPage(folder);
        GiveSaver();
        // The folder is spoiled only after the page has shown it, so the page still holds it as
        // the current folder.
        c.spoil(folder);
        const std::size_t before = services.boxes().size();
        page->OnSaveShortcut();
        // Write permission is restored before the assertions, so a failing one still leaves a
        // folder that the temporary root can remove; in the removed case there is nothing to act
        // on.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ASSERT_EQ(services.boxes().size(), before + 1);
        EXPECT_TRUE(
            services.boxes().back().text.startsWith(QStringLiteral("Could not save the shortcut.\n")));
        // The failure code follows the message in parentheses.
        EXPECT_TRUE(services.boxes().back().text.contains(QStringLiteral("(0x")));
        EXPECT_EQ(services.waitCursorDepth(), 0);
        // A failed shortcut leaves no file behind.
        EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
        page->Deactivate();
    }
}

// A folder that stands for a blank disc with no room: an AutoRun target (its root holds no "autorun.inf").
class FullDiscProbe final : public DiscProbe {
public:
    // Maps one folder onto an optical drive that reports blank media with no free bytes and an
    // empty root.
    explicit FullDiscProbe(QString folder) : m_folder(std::move(folder)) {}
    std::optional<platform::shell::DiscLocation> locate(const QString& path) override
    {
        // Any other path is not a disc, and the page treats it as an ordinary folder.
        if (path != m_folder) return std::nullopt;
        // The folder stands for "/REC" on an image drive at /dev/sr9.
        return platform::shell::DiscLocation{{QStringLiteral("/dev/sr9"), false}, QStringLiteral("/REC")};
    }
    platform::shell::MediaProbe probeMedia(const platform::shell::OpticalDrive&) override
    {
        return {platform::shell::MediaState::Blank, 0, {}};
    }
    std::optional<std::vector<platform::shell::DiscEntry>> listFolder(const platform::shell::OpticalDrive&,
                                                                      const QString&) override
    {
        // An empty root listing holds no "autorun.inf", which makes the disc an AutoRun target.
        return std::vector<platform::shell::DiscEntry>{};
    }

private:
    QString m_folder;
};

// Mended: a shortcut onto a disc without room ended without a word.
TEST_F(SaveShortcutTest, ADiscWithoutRoomShowsTheShortcutFailureWithItsCode)
{
    const QString folder = root.path() + QStringLiteral("/disc");
    ASSERT_TRUE(QDir().mkpath(folder));
    FullDiscProbe probe(folder);
    // The probe lives on the stack, so the page is given it only for this save and released from
    // it before the probe goes out of scope.
    page->SetDiscProbe(&probe);
    ShowPage(folder);
    page->OnSaveShortcut();
    page->SetDiscProbe(nullptr);
    ASSERT_EQ(services.boxes().size(), 1u);
    EXPECT_TRUE(services.boxes()[0].text.startsWith(QStringLiteral("Could not save the shortcut.\n")));
    EXPECT_TRUE(services.boxes()[0].text.contains(
        CodeText(MakeVykError(FACILITY_VYK_SAVERS, VYK_SAVE_AUTORUN_FAILED))));
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
}

// ---- New folder

TEST_F(SaveToDiskPageTest, ANewFolderIsMadeBelowTheSelectedOneAndSelected)
{
    GiveFakeSaver(0);
    ASSERT_TRUE(QDir().mkpath(destination + QStringLiteral("/Older")));
    ShowPage(destination);
    // The node lists its sub-folders first, so the new one must come with a fresh listing.
    page->ExpandFolderNode(page->FolderTree()->currentIndex());
    // The zero timer runs inside the modal loop of OnNewFolder's text dialog, which is then the
    // active modal widget.
    QTimer::singleShot(0, page->form(), [] {
        auto* dialog = dynamic_cast<CTextDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // The name keeps a "/" once the trailing blank is cut, so OK is refused with a box and the
        // dialog stays open.
        dialog->Edit()->setText(QStringLiteral("Court 9 / "));
        dialog->OnOk();
        // The trailing blank and "/" are cut, but the name may hold none: refused, the dialog stays.
        ASSERT_TRUE(dialog->isVisible());
        // Trailing blanks are cut, so this name becomes "Court 9".
        dialog->Edit()->setText(QStringLiteral("Court 9  "));
        dialog->OnOk();
    });
    page->OnNewFolder();
    EXPECT_TRUE(QFileInfo(destination + QStringLiteral("/Court 9")).isDir());
    EXPECT_EQ(page->CurrentFolder(), destination + QStringLiteral("/Court 9"));
    // The single box is the one from the refused name; making the folder adds none.
    ASSERT_EQ(services.boxes().size(), 1u); // the refused "/"
}

TEST_F(SaveToDiskPageTest, AnExistingNameShowsTheFolderFailureWithItsCode)
{
    GiveFakeSaver(0);
    ASSERT_TRUE(QDir().mkpath(destination + QStringLiteral("/Court 9")));
    ShowPage(destination);
    QTimer::singleShot(0, page->form(), [] {
        auto* dialog = dynamic_cast<CTextDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // A name that already exists below the selected folder.
        dialog->Edit()->setText(QStringLiteral("Court 9"));
        dialog->OnOk();
    });
    page->OnNewFolder();
    ASSERT_EQ(services.boxes().size(), 1u);
    EXPECT_TRUE(services.boxes()[0].text.startsWith(QStringLiteral("The folder could not be created.")));
    EXPECT_TRUE(services.boxes()[0].text.contains(CodeText(SAVETODISK_E_FOLDER_NOT_CREATED)));
    // The failed folder is not selected: the page stays on the destination.
    EXPECT_EQ(page->CurrentFolder(), destination);
}

} // namespace

namespace {

// The darkest grey level within a rectangle of an image.
int DarkestIn(const QImage& image, const QRect& rect)
{
    // Starts at white (255); QRect's right and bottom are inclusive, so every pixel of the
    // rectangle is read, and an empty rectangle gives 255.
    int darkest = 255;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            darkest = std::min(darkest, qGray(image.pixel(x, y)));
    return darkest;
}

} // namespace

// Mended: the store tree was disabled and drawn greyed, so the list of what the folder holds looked out of
// use. Its texts are drawn in the list's own text colour, as in the folders tree; a click selects nothing and
// takes no focus.
TEST_F(SaveToDiskPageTest, TheStoreTreeReadsAsAListWhereNothingIsChosen)
{
    ASSERT_FALSE(WriteDayFile(destination, QStringLiteral("Court 1")).isEmpty());
    GiveFakeSaver(0);
    ShowPage(destination);
    QTreeWidget* store = page->StoreTree();
    // The file written above shows as a single top-level group, and its day is that group's first
    // child.
    ASSERT_EQ(StoreGroups(), QStringList{QStringLiteral("Court 1")});
    QTreeWidgetItem* day = store->topLevelItem(0)->child(0);
    ASSERT_NE(day, nullptr);
    // One grab of the viewport is taken before the click, so the image shows the tree as drawn
    // unselected.
    const QImage face = store->viewport()->grab().toImage();
    // Text darker than halfway from the list's text colour to its greyed one.
    const int textGrey = qGray(store->palette().color(QPalette::Active, QPalette::Text).rgb());
    const int greyedGrey = qGray(store->palette().color(QPalette::Disabled, QPalette::Text).rgb());
    // Without a gap of more than 40 grey levels between the two colours, the midpoint test below
    // could not tell them apart.
    ASSERT_LT(textGrey + 40, greyedGrey);
    for (QTreeWidgetItem* item : {store->topLevelItem(0), day}) {
        SCOPED_TRACE(item->text(0).toStdString());
        // Cutting 20 pixels on the left leaves out the indent and expander, so mostly the text is
        // measured.
        const QRect text = store->visualItemRect(item).adjusted(20, 1, -1, -1);
        // For example, with text at grey 0 and greyed text at 120, the darkest pixel must be below
        // 60.
        EXPECT_LT(DarkestIn(face, text), (textGrey + greyedGrey) / 2) << "the text is drawn greyed";
    }
    EXPECT_TRUE(store->isEnabled());
    QTest::mouseClick(store->viewport(), Qt::LeftButton, {}, store->visualItemRect(day).center());
    // The click must select no item and leave the focus off the store tree.
    EXPECT_TRUE(store->selectedItems().isEmpty());
    EXPECT_FALSE(store->hasFocus());
}

// Mended: Tab passed Save by (the drop button, made last, came after Close and the folders tree again), so a
// shortcut could not be saved from the keyboard. From the folders tree, which has the focus first, Tab goes
// through the items in the template's order; the store tree, where nothing is chosen, is passed by.
TEST_F(SaveToDiskPageTest, TabGoesThroughTheItemsInTheTemplatesOrder)
{
    GiveFakeSaver(0);
    ShowPage(destination);
    platform::ui::DialogForm* form = page->form();
    // The form's window is made active so that focus and Tab act as they do for a user.
    QApplication::setActiveWindow(form->window());
    const std::vector<QWidget*> order = {
        page->FolderTree(), page->SortSwitch(),         page->NewFolderButton(),
        page->SaveButton(), form->item(IDC_SAVE_CLOSE),
    };
    // The folders tree holds the focus first.
    ASSERT_EQ(QApplication::focusWidget(), order.front());
    for (std::size_t i = 1; i < order.size(); ++i) {
        // Each Tab is sent to whatever holds the focus; the store tree is missing from the list,
        // so landing on it fails the next check.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), order[i]) << "item " << i;
    }
}
