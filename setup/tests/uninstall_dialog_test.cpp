// The uninstall program's window on the offscreen platform with recorded boxes: a refusal shows its box and
// changes nothing; the list; Uninstall asks once, removes with the wait cursor and says it completed, or,
// with work left to the next start, offers the restart (and says when it failed); No changes nothing.
#include "platform/kernel/named_event.h"
#include "platform/ui/dialog_form.h"
#include "setup/tests/uninstaller_fixture.h"
#include "setup/uninstaller/uninstall_dialog.h"
#include "setup/uninstaller/uninstall_strings.h"
#include "testing/recording_ui_services.h"

#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>

namespace setup::test {
namespace {

using platform::ui::MessageAnswer;
using platform::ui::MessageButtons;
using platform::ui::MessageIcon;

class UninstallDialogTest : public UninstallerTest {
protected:
    void SetUp() override
    {
        // The base SetUp must run first: it sets the installation folder, adds "VYK Velm" and
        // points named events at the test's own runtime folder, and the record written below
        // depends on all three.
        UninstallerTest::SetUp();
        file = makeFile(QStringLiteral("suite/VykFrame"));
        // A second value of "0" is what the library reads back as an unregister flag of 0, so
        // removing this file runs no program.
        record.add(RecordList::Files, file, QStringLiteral("0"));
        // Added after the fixture's "VYK Velm", yet the list is expected to show it first.
        record.add(RecordList::Products, QStringLiteral("VYK Ostrel 1.2"), QStringLiteral("1.2"));
        writeRecord();
        // Work that cannot be done now is written into the state folder's script and the autostart
        // folder's entry, both under the test's root.
        script = std::make_unique<NextStartScript>(path("state"), path("autostart"), QStringLiteral("2.0"));
        // An empty older folder means the Uninstaller gets no older uninstaller's folder.
        uninstaller = std::make_unique<Uninstaller>(library, processes, files, *script, QStringLiteral("2.0"),
                                                    UninstallPlaces{path("suite"), QString()});
        // The dialog is declared after the uninstaller and restarter, so it is destroyed before
        // the objects it was handed.
        dialog = std::make_unique<UninstallDialog>(*uninstaller, restarter);
    }
    QStringList listed() const
    {
        QStringList items;
        // Rows are read in display order, so the comparison also checks the order of the products.
        for (int row = 0; row < dialog->productList()->count(); ++row)
            items.append(dialog->productList()->item(row)->text());
        return items;
    }
    // Clicking the real button runs the dialog's own handler, exactly as a user's click would.
    void pressUninstall() { dialog->form()->itemAs<QPushButton>(IDC_UNINSTALL)->click(); }
    QString title() const { return uninstallString(IDS_UNINSTALL_TITLE); }

    RecordingUiServices ui;
    // Declared after ui, so the recorder exists before it is installed and is uninstalled before
    // it is destroyed.
    ScopedUiServices scoped{ui};
    // Counts the calls to restart() and answers each one with succeeds.
    FakeRestarter restarter;
    QString file;
    std::unique_ptr<Uninstaller> uninstaller;
    std::unique_ptr<UninstallDialog> dialog;
};

TEST_F(UninstallDialogTest, ARefusalShowsItsBoxAndRemovesNothing)
{
    {
        // The event lives only in the inner block, so it is released at the closing brace. Because
        // the runtime folder is the test's own, no outside process can hold this name.
        auto running = platform::NamedEvent::create("VYKVelmRunning", true, false);
        ASSERT_TRUE(running);
        EXPECT_FALSE(dialog->start());
    }
    // Exactly one box appears: the refusal, with nothing asked before it.
    ASSERT_EQ(ui.boxes().size(), 1u);
    EXPECT_EQ(ui.boxes()[0].text,
              uninstallString(IDS_VELM_RUNNING) + QStringLiteral("\nThe uninstall program will terminate."));
    EXPECT_EQ(ui.boxes()[0].caption, title());
    EXPECT_EQ(ui.boxes()[0].icon, MessageIcon::Error);
    // Above the running suite's window, also when that is kept on top.
    EXPECT_TRUE(ui.boxes()[0].foreground);
    EXPECT_TRUE(ui.boxes()[0].topmost);
    // A refusal leaves everything as it was: the window is not shown, nothing is listed, the file
    // is still there and the record stays.
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->productList()->count(), 0);
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_TRUE(readInstallRecord(QStringLiteral("2.0")));

    // Without a record there is nothing to list.
    platform::RegistryKey(HKEY_LOCAL_MACHINE)
        .deleteTree(QStringLiteral("Software\\VYK\\VYK Velm\\Uninstall"));
    // With the record's whole key tree deleted, start fails a second time. Only the start of the
    // second box's text is fixed.
    EXPECT_FALSE(dialog->start());
    ASSERT_EQ(ui.boxes().size(), 2u);
    EXPECT_TRUE(ui.boxes()[1].text.startsWith(QStringLiteral("No products to uninstall.\n")));
}

TEST_F(UninstallDialogTest, EveryTextOfTheWindowFitsItsPlace)
{
    const QList<QLabel*> labels = dialog->form()->findChildren<QLabel*>();
    ASSERT_FALSE(labels.isEmpty());
    for (const QLabel* label : labels) {
        SCOPED_TRACE(label->text().toStdString());
        // The text is measured in the label's own font against its contents width. Any label that
        // overflows fails, and the trace names its text.
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width());
    }
}

TEST_F(UninstallDialogTest, UninstallAsksOnceRemovesWithTheWaitCursorAndSaysItCompleted)
{
    ASSERT_TRUE(dialog->start());
    EXPECT_EQ(listed(), (QStringList{QStringLiteral("VYK Ostrel 1.2"), QStringLiteral("VYK Velm")}));
    EXPECT_EQ(dialog->windowTitle(), title());
    EXPECT_FALSE(dialog->windowIcon().isNull());
    // Scripted answers are taken in order; this single Yes answers the removal question.
    ui.scriptAnswers({MessageAnswer::Yes});
    pressUninstall();
    // Two boxes appear: the question, then the completion notice. No restart question is asked,
    // because nothing was left to the next start.
    ASSERT_EQ(ui.boxes().size(), 2u);
    EXPECT_EQ(ui.boxes()[0].text, uninstallString(IDS_CONFIRM_REMOVAL));
    EXPECT_EQ(ui.boxes()[0].buttons, MessageButtons::YesNo);
    EXPECT_EQ(ui.boxes()[0].icon, MessageIcon::Question);
    EXPECT_EQ(ui.boxes()[1].text, QStringLiteral("VYK Velm uninstall program completed successfully."));
    EXPECT_EQ(ui.boxes()[1].buttons, MessageButtons::Ok);
    EXPECT_EQ(ui.boxes()[1].caption, title());
    // The wait cursor was shown once, and the depth back at zero shows that every show was undone.
    EXPECT_EQ(ui.waitCursorsShown(), 1);
    EXPECT_EQ(ui.waitCursorDepth(), 0);
    EXPECT_EQ(dialog->progressBar()->value(), 100);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_FALSE(readInstallRecord(QStringLiteral("2.0")));
    EXPECT_EQ(restarter.restarts, 0);
}

TEST_F(UninstallDialogTest, NoToTheQuestionClosesAndRemovesNothing)
{
    ASSERT_TRUE(dialog->start());
    ui.scriptAnswers({MessageAnswer::No});
    pressUninstall();
    // Only the question box appears. The wait cursor count of zero shows that removal never began.
    EXPECT_EQ(ui.boxes().size(), 1u);
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_EQ(ui.waitCursorsShown(), 0);
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_TRUE(readInstallRecord(QStringLiteral("2.0")));
}

TEST_F(UninstallDialogTest, WorkLeftToTheNextStartOffersTheRestart)
{
    files.undeletable = {file};
    // One case per restart answer: the answer given, what restart() returns, how many restarts are
    // expected, and whether a failure box is expected.
    struct Case {
        MessageAnswer answer;
        bool restartSucceeds;
        int restarts;
        bool failureShown;
    };
    for (const Case& c : {Case{MessageAnswer::Yes, true, 1, false}, Case{MessageAnswer::Yes, false, 1, true},
                          Case{MessageAnswer::No, true, 0, false}}) {
        // SetUp runs again for each case and rebuilds the record, script, uninstaller and dialog.
        // The recording services are not reset by it, so their box list keeps growing.
        SetUp();
        files.undeletable = {file};
        restarter.restarts = 0;
        restarter.succeeds = c.restartSucceeds;
        // The boxes recorded before this case are counted, so only this case's boxes are checked
        // below.
        const std::size_t before = ui.boxes().size();
        ASSERT_TRUE(dialog->start());
        // Yes confirms the removal; the case's answer then goes to the restart question.
        ui.scriptAnswers({MessageAnswer::Yes, c.answer});
        pressUninstall();
        const std::vector<RecordingUiServices::Box> boxes(ui.boxes().begin() + qsizetype(before),
                                                          ui.boxes().end());
        // The confirmation and the restart question always appear; a third box appears only when
        // the restart fails.
        ASSERT_EQ(boxes.size(), c.failureShown ? 3u : 2u);
        EXPECT_TRUE(boxes[1].text.endsWith(QStringLiteral("Do you want to restart your computer now?")));
        EXPECT_EQ(boxes[1].icon, MessageIcon::Warning);
        EXPECT_EQ(boxes[1].buttons, MessageButtons::YesNo);
        if (c.failureShown) {
            EXPECT_EQ(boxes[2].text, uninstallString(IDS_RESTART_FAILED));
        }
        EXPECT_EQ(restarter.restarts, c.restarts);
        // In all three cases the script and its autostart entry stay, so the removal still happens
        // at the next start whether or not a restart was made.
        EXPECT_TRUE(QFileInfo::exists(script->scriptPath()));
        EXPECT_TRUE(QFileInfo::exists(path("autostart/VYK Uninstall 2.0 File 0.desktop")));
    }
}

} // namespace
} // namespace setup::test
