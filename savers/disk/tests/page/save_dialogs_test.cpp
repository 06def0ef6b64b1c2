// The save-to-disk page's dialogs and its drop button, offscreen.
#include "savers/disk/drop_button.h"
#include "savers/disk/save_dialogs.h"
#include "savers/disk/save_to_disk_page.h"
#include "testing/recording_ui_services.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Fixture for every dialog and drop-button test. The installed recording services catch message
// boxes in services.boxes() so none is shown, and owner parents each widget.
class SaveDialogsTest : public ::testing::Test {
protected:
    RecordingUiServices services;
    ScopedUiServices installed{services};
    QWidget owner;
};

// ---- CProgressDlg

TEST_F(SaveDialogsTest, ProgressMovesOnlyWithinItsRangeAndWritesThePercentWhenItChanges)
{
    CProgressDlg dialog(&owner);
    ASSERT_TRUE(dialog.Create());
    dialog.SetRange(400, 200); // the smaller is the minimum
    struct Case {
        int pos;
        int bar;
        const char* text;
    };
    // Traced through the 200..400 range: 300 is half way, so 50%. 199 and 401 lie outside it and
    // leave bar and text at 300 and 50%. 201 is 0.5% and 203 is 1.5%, so the shown percent is
    // truncated to 0% and 1%.
    const Case cases[] = {
        {300, 300, "50%"}, {199, 300, "50%"}, {401, 300, "50%"},  {200, 200, "0%"},
        {201, 201, "0%"},  {203, 203, "1%"},  {400, 400, "100%"},
    };
    for (const Case& c : cases) {
        dialog.SetPos(c.pos);
        EXPECT_EQ(dialog.Bar()->value(), c.bar) << c.pos;
        EXPECT_EQ(dialog.PercentText()->text(), QString::fromLatin1(c.text)) << c.pos;
    }
}

TEST_F(SaveDialogsTest, ProgressRewritesItsTextOnlyWhenTheWholePercentChanges)
{
    CProgressDlg dialog(&owner);
    ASSERT_TRUE(dialog.Create());
    dialog.SetRange(0, 1000);
    dialog.SetPos(10);
    // The marker shows whether SetPos rewrites the label. 19 of 1000 is 1.9%, truncated to the
    // same 1% as 10, so the text is left alone; 20 gives 2% and replaces it.
    dialog.PercentText()->setText(QStringLiteral("marker"));
    dialog.SetPos(19); // still 1 %
    EXPECT_EQ(dialog.PercentText()->text(), QStringLiteral("marker"));
    dialog.SetPos(20);
    EXPECT_EQ(dialog.PercentText()->text(), QStringLiteral("2%"));
}

TEST_F(SaveDialogsTest, CancelSetsTheFlagOnceAndLeavesTheDialogOpen)
{
    CProgressDlg dialog(&owner);
    int told = 0;
    dialog.SetCancelHandler([&] { ++told; });
    ASSERT_TRUE(dialog.Create());
    // Child controls are found by object names built as "item" plus their control ID.
    auto* cancel = dialog.findChild<QPushButton*>(QStringLiteral("item%1").arg(IDC_DIALOG_CANCEL));
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    cancel->click();
    // Neither the second click nor Escape reports cancelling again, and Escape does not close the
    // dialog.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.IsCancelled());
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(dialog.isVisible());
}

// ---- CSaveAsDlg

TEST_F(SaveDialogsTest, SaveAsRefusesAnUnderscoreAsItIsTypedAndKeepsTheCaretWhereItWas)
{
    CSaveAsDlg dialog(&owner);
    dialog.show();
    QLineEdit* edit = dialog.Combo()->lineEdit();
    // keyClicks sends one key at a time, so the underscore is refused on its own keypress and
    // raises one Error box. The caret stays after "a" and reaches 2 once "b" is typed.
    QTest::keyClicks(edit, QStringLiteral("a_b"));
    EXPECT_EQ(edit->text(), QStringLiteral("ab"));
    EXPECT_EQ(edit->cursorPosition(), 2);
    ASSERT_EQ(services.boxes().size(), 1u);
    EXPECT_EQ(services.boxes()[0].text,
              QStringLiteral("The character \"_\" is not legal for the Save As location "
                             "name.  Choose another name."));
    EXPECT_EQ(services.boxes()[0].icon, platform::ui::MessageIcon::Error);
    // Typed between the letters, the refused character leaves the caret between them.
    edit->setCursorPosition(1);
    // '*' is refused the same way, and the caret does not move past the refused character.
    QTest::keyClicks(edit, QStringLiteral("*"));
    EXPECT_EQ(edit->text(), QStringLiteral("ab"));
    EXPECT_EQ(edit->cursorPosition(), 1);
    EXPECT_EQ(services.boxes().size(), 2u);
}

TEST_F(SaveDialogsTest, SaveAsOffersTheRecentNamesAndKeepsTheChosenNameSanitised)
{
    CSaveAsDlg dialog(&owner);
    // Names are listed in the order given, and the first becomes the current text.
    dialog.SetNames({QStringLiteral("Court 2"), QStringLiteral("Court 1")});
    EXPECT_EQ(dialog.Combo()->count(), 2);
    EXPECT_EQ(dialog.Combo()->currentText(), QStringLiteral("Court 2"));
    EXPECT_EQ(dialog.Combo()->lineEdit()->maxLength(), 28);
    // Queued before DoModal, the timer fires inside the dialog's own event loop, where the OK
    // click ends it.
    QTimer::singleShot(0, &dialog, [&] {
        dialog.Combo()->setEditText(QStringLiteral("  Court#9 "));
        dialog.findChild<QPushButton*>(QStringLiteral("item%1").arg(IDC_DIALOG_OK))->click();
    });
    EXPECT_EQ(dialog.DoModal(), IDC_DIALOG_OK);
    // "  Court#9 " is trimmed and its '#' becomes '-', giving "Court-9".
    EXPECT_EQ(dialog.Name(), QStringLiteral("Court-9"));
}

TEST_F(SaveDialogsTest, SaveAsRefusesNamesThatMakeHiddenFilesAndStaysOpen)
{
    CSaveAsDlg dialog(&owner);
    dialog.show();
    QPushButton* ok = dialog.findChild<QPushButton*>(QStringLiteral("item%1").arg(IDC_DIALOG_OK));
    // " .x" is refused too, so a leading space does not hide a starting dot. Each try adds exactly
    // one box and leaves Name() empty.
    for (const char* name : {".", "..", " .x"}) {
        SCOPED_TRACE(name);
        const std::size_t shown = services.boxes().size();
        dialog.Combo()->setEditText(QString::fromLatin1(name));
        ok->click();
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(dialog.Name().isEmpty());
        ASSERT_EQ(services.boxes().size(), shown + 1);
        EXPECT_EQ(services.boxes().back().text,
                  QStringLiteral("Location name is not valid. It must not start with \".\"."));
    }
}

// ---- CTextDlg

TEST_F(SaveDialogsTest, AValidatorThatRefusesSilentlyLeavesTheDialogOpenAndQuiet)
{
    int asked = 0;
    // The validator refuses without filling its message, so no box appears and result() stays 0.
    CTextDlg dialog(
        [&](const QString&, QString&) {
            ++asked;
            return false;
        },
        &owner);
    dialog.show();
    dialog.Edit()->setText(QStringLiteral("anything"));
    dialog.OnOk();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_TRUE(services.boxes().empty());
}

TEST_F(SaveDialogsTest, TheFolderValidatorRefusesEachPortabilityCharacterByName)
{
    // Each forbidden character sits before a trailing ':', yet the message names that character,
    // so the first offending one met is reported.
    for (const QChar c : QStringLiteral("\\/:*?\"<>|")) {
        QString message;
        EXPECT_FALSE(CSaveToDiskPropPage::ValidateFolderName(QStringLiteral("ab") + c + QStringLiteral("c:"),
                                                             message));
        EXPECT_EQ(message, QStringLiteral("The character \"%1\" is not legal for the folder name.").arg(c));
    }
    QString message;
    // Spaces, brackets, parentheses, underscores and dots pass, and a pass leaves the message
    // empty.
    EXPECT_TRUE(CSaveToDiskPropPage::ValidateFolderName(QStringLiteral("Court 9 (old) [b]_x.y"), message));
    EXPECT_TRUE(message.isEmpty());
}

TEST_F(SaveDialogsTest, ARefusalWithAMessageShowsItInAWarningBoxAndStaysOpen)
{
    // The page's static validator plugs straight into CTextDlg. A refusal with text is shown as a
    // Warning box, and a later valid entry is accepted as Text().
    CTextDlg dialog(&CSaveToDiskPropPage::ValidateFolderName, &owner);
    dialog.show();
    dialog.Edit()->setText(QStringLiteral("a?b"));
    dialog.OnOk();
    ASSERT_EQ(services.boxes().size(), 1u);
    EXPECT_EQ(services.boxes()[0].icon, platform::ui::MessageIcon::Warning);
    EXPECT_EQ(services.boxes()[0].text,
              QStringLiteral("The character \"?\" is not legal for the folder name."));
    EXPECT_TRUE(dialog.isVisible());
    dialog.Edit()->setText(QStringLiteral("ab"));
    dialog.OnOk();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Text(), QStringLiteral("ab"));
}

// ---- CDropButton

class DropButtonTest : public SaveDialogsTest {
protected:
    void SetUp() override
    {
        button = new CDropButton(&owner);
        button->setText(QStringLiteral("&Save"));
        button->setGeometry(0, 0, 75, 21);
        button->SetMenu(IDR_SAVE_MENU);
        button->SetCommandHandler([this](int command) { commands.push_back(command); });
        // The tracker stands in for the menu loop. It checks that the button is held down with the
        // menu marked open, and returns the second action's command, or 0 if the menu does not
        // hold two items.
        button->SetMenuTracker([this](QMenu& menu, const QPoint&) {
            ++menusOpened;
            EXPECT_TRUE(button->isDown());
            EXPECT_TRUE(button->IsMenuOpen());
            const auto actions = menu.actions();
            EXPECT_EQ(actions.size(), 2);
            return actions.size() == 2 ? actions[1]->data().toInt() : 0;
        });
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        // The owner must be shown and exposed before QTest events reach the button.
        owner.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    }

    CDropButton* button = nullptr;
    std::vector<int> commands;
    int menusOpened = 0;
    int clicks = 0;
};

TEST_F(DropButtonTest, ItsMenuHoldsSaveAsAndSaveShortcut)
{
    const auto actions = button->Menu()->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Save &As..."));
    EXPECT_EQ(actions[0]->data().toInt(), ID_SAVE_AS);
    EXPECT_EQ(actions[1]->text(), QStringLiteral("Save S&hortcut"));
    EXPECT_EQ(actions[1]->data().toInt(), ID_SAVE_SHORTCUT);
}

TEST_F(DropButtonTest, APressLeftOfTheArrowPartClicksAndOneOnItSendsOnlyTheChosenCommand)
{
    // With the rightmost 15 pixels as the arrow part, it begins at x 60 of the 75-pixel button.
    button->repaint();
    ASSERT_EQ(button->ArrowLeft(), 75 - 15);
    struct Case {
        int x;
        int clicks;
        int menus;
    };
    // x 59 is the last plain pixel and clicks. 60 and 74 open the menu, which sends only the
    // tracker's ID_SAVE_SHORTCUT with no click. After every press the button is up and the menu
    // closed.
    for (const Case& c : {Case{2, 1, 0}, Case{59, 1, 0}, Case{60, 0, 1}, Case{74, 0, 1}}) {
        clicks = 0;
        menusOpened = 0;
        commands.clear();
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(c.x, 10));
        EXPECT_EQ(clicks, c.clicks) << c.x;
        EXPECT_EQ(menusOpened, c.menus) << c.x;
        EXPECT_EQ(commands, c.menus ? std::vector<int>{ID_SAVE_SHORTCUT} : std::vector<int>{}) << c.x;
        EXPECT_FALSE(button->isDown());
        EXPECT_FALSE(button->IsMenuOpen());
    }
}

TEST_F(DropButtonTest, TheArrowPartFollowsTheDefaultFrame)
{
    button->setDefault(true);
    button->repaint();
    // As default button, the arrow part starts one pixel further left, at 59.
    EXPECT_EQ(button->ArrowLeft(), 75 - 1 - 15);
}

TEST_F(DropButtonTest, HoldingDownOpensTheMenuOnce)
{
    button->setFocus();
    QKeyEvent first(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), false);
    // Only the first Down press opens the menu; the auto-repeat presses marked true are ignored.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), true);
    QCoreApplication::sendEvent(button, &first);
    QCoreApplication::sendEvent(button, &repeat);
    QCoreApplication::sendEvent(button, &repeat);
    EXPECT_EQ(menusOpened, 1);
    EXPECT_EQ(commands, std::vector<int>{ID_SAVE_SHORTCUT});
    EXPECT_EQ(clicks, 0);
}

TEST_F(DropButtonTest, WithoutAMenuTheArrowPartIsAnOrdinaryClick)
{
    button->SetMenu(0);
    EXPECT_EQ(button->Menu(), nullptr);
    // x 70 lies on the former arrow part, yet without a menu it is a normal click.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(70, 10));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(menusOpened, 0);
}

} // namespace
