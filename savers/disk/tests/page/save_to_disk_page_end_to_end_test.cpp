// The page as the suite shows it: "VYK.AudioSaver" saving a cloned "VYK.OpenFromDisk" day, with the real
// saver, bags, frame and disk browser registered into a temporary registry. The test works the page through
// its widgets only (its object lives in VykSaveToDisk.so): Cancel in the middle, Save, Save As and Save
// Shortcut, then the disk browser opens the shortcut.
#include "interfaces/vyk_bag.h"
#include "interfaces/vyk_dialogs.h"
#include "platform/com/activation.h"
#include "platform/com/class_factory.h"
#include "shared/time/vyk_date_time.h"
#include "testing/component_registry.h"
#include "testing/memory_bag.h"
#include "testing/page_frame.h"
#include "testing/recording_ui_services.h"
#include "testing/save_test_support.h"
#include "testing/storegen/store_writer.h"
#include "testing/temp_registry.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <functional>

using namespace store_fixture;

namespace {

const QString kLocation = QStringLiteral("Court 1");

// Watches every progress bar that is shown: the highest value it reached, and an action at its first step
// above 0 (run inside the step, as the saver's event is handled).
class ProgressWatch final : public QObject {
public:
    ProgressWatch() { qApp->installEventFilter(this); }
    ~ProgressWatch() override { qApp->removeEventFilter(this); }

    int highest = -1;
    std::function<void(QProgressBar*)> atFirstStep;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* bar = qobject_cast<QProgressBar*>(watched);
        if (bar && event->type() == QEvent::Show && !m_watched.contains(bar)) {
            m_watched.append(bar);
            connect(bar, &QProgressBar::valueChanged, this, [this, bar](int value) {
                highest = std::max(highest, value);
                if (value > 0 && atFirstStep) std::exchange(atFirstStep, {})(bar);
            });
        }
        return false;
    }

private:
    QList<QProgressBar*> m_watched;
};

// The save-to-disk page's form in the open frame: the parent of its new-folder button.
QWidget* SavePageForm()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* newFolder = window->findChild<QWidget*>(QStringLiteral("item289"));
            newFolder && window->isVisible())
            return newFolder->parentWidget();
    return nullptr;
}

QPushButton* SaveButton(QWidget* form)
{
    QWidget* holder = form->findChild<QWidget*>(QStringLiteral("item1"), Qt::FindDirectChildrenOnly);
    return holder ? holder->findChild<QPushButton*>() : nullptr;
}

// Runs `action` once a modal window with the title is open (the menu's loop may still be ending when the
// first turn comes).
void WhenModal(const QString& title, std::function<void()> action, int turns = 10000)
{
    QTimer::singleShot(0, qApp, [title, action, turns] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->windowTitle() == title) {
            action();
            return;
        }
        ASSERT_GT(turns, 0) << "no " << title.toStdString() << " window";
        WhenModal(title, action, turns - 1);
    });
}

// Opens the Save button's menu with the Down key and picks an item by its mnemonic; `then` runs just before
// the pick.
void PickFromSaveMenu(QWidget* form, Qt::Key mnemonic, std::function<void()> then = {})
{
    QTimer::singleShot(0, form, [mnemonic, then] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        if (then) then();
        QTest::keyClick(menu, mnemonic);
    });
    QTest::keyClick(SaveButton(form), Qt::Key_Down);
}

// Types the name into the open Save As dialog and presses "&Save".
void AnswerSaveAs(const QString& name)
{
    QWidget* dialog = QApplication::activeModalWidget();
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->windowTitle(), QStringLiteral("Save As"));
    dialog->findChild<QComboBox*>()->setEditText(name);
    dialog->findChild<QPushButton*>(QStringLiteral("item1"))->click();
}

QStringList StoreTreeTexts(QWidget* form)
{
    QStringList texts;
    auto* store = form->findChild<QWidget*>(QStringLiteral("item253"))->findChild<QTreeWidget*>();
    for (int i = 0; store && i < store->topLevelItemCount(); ++i)
        texts << store->topLevelItem(i)->text(0);
    return texts;
}

QStringList Files(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// In the shown disk browser page (the window with "Other &Audio..."), makes the shortcut leaf current and
// presses Open.
void OpenShortcutInBrowser()
{
    QWidget* form = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* other = window->findChild<QWidget*>(QStringLiteral("item251"));
            other && window->isVisible())
            form = other->parentWidget();
    ASSERT_NE(form, nullptr);
    auto* store = form->findChild<QWidget*>(QStringLiteral("item253"))->findChild<QTreeWidget*>();
    auto* info = form->findChild<QLabel*>(QStringLiteral("item281"));
    ASSERT_TRUE(store && info);
    QTreeWidgetItem* shortcut = nullptr;
    for (int i = 0; i < store->topLevelItemCount() && !shortcut; ++i)
        for (int j = 0; j < store->topLevelItem(i)->childCount() && !shortcut; ++j) {
            store->setCurrentItem(store->topLevelItem(i)->child(j));
            if (info->text().startsWith(QStringLiteral("Audio Shortcut."))) shortcut = store->currentItem();
        }
    ASSERT_NE(shortcut, nullptr);
    form->findChild<QPushButton*>(QStringLiteral("item1"))->click();
}

class SaveToDiskPageEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (auto [library, path] :
             {std::pair{&m_saver, VYK_SAVE_TO_DISK_LIBRARY}, std::pair{&m_disk, VYK_OPEN_FROM_DISK_LIBRARY},
              std::pair{&m_bags, VYK_PROP_BAGS_LIBRARY}, std::pair{&m_dialogs, VYK_DIALOGS_LIBRARY},
              std::pair{&m_browser, VYK_DISK_BROWSER_LIBRARY}}) {
            ASSERT_TRUE(library->load(QString::fromUtf8(path)));
            ASSERT_EQ(library->call("DllRegisterServer"), S_OK);
        }
        ASSERT_TRUE(source.isValid() && destination.isValid());
        // Three minutes of PCM in three files, so a save takes several blocks.
        for (int i = 0; i < 3; ++i) {
            StoreFile file;
            file.location = kLocation;
            file.start = addMilliseconds(start, i * 60000);
            file.durationMs = 60000;
            ASSERT_FALSE(writeStoreFile(source.path(), file).isEmpty());
        }
        ComPtr<IVYKAudio> manager;
        ASSERT_EQ(platform::createInstance(QStringLiteral("VYK.AudioManager"), manager), S_OK);
        ASSERT_EQ(manager->put_Path(QStringLiteral("file://") + source.path()), S_OK);
        ASSERT_EQ(manager->put_Location(kLocation), S_OK);
        ASSERT_EQ(manager->put_Date(CVykDateTime(start).GetDate()), S_OK);
        ComPtr<IDispatch> opened;
        ASSERT_EQ(manager.as<IVYKSpecifyAudio>()->get_Audio(opened.put()), S_OK);
        ASSERT_EQ(opened.as<IClassFactory>()->CreateInstance(nullptr, IID_IDispatch, clone.putVoid()), S_OK);
        ASSERT_TRUE(SUCCEEDED(clone.as<IVYKAudioInfo>()->SetRangePositions(1500, 170000)));
        expected = save_testing::readRangePcm(clone.as<IVYKAudioInfo>().get());
        ASSERT_FALSE(expected.isEmpty());
    }

    const FILETIME start = fileTime(2026, 12, 13, 10);
    RecordingUiServices services;
    ScopedUiServices installed{services};
    TempRegistry registry;
    QTemporaryDir source;
    QTemporaryDir destination;
    ComPtr<IDispatch> clone;
    QByteArray expected;

private:
    LoadedComponentLibrary m_saver;
    LoadedComponentLibrary m_disk;
    LoadedComponentLibrary m_bags;
    LoadedComponentLibrary m_dialogs;
    LoadedComponentLibrary m_browser;
};

TEST_F(SaveToDiskPageEndToEndTest, ThePageSavesTheRangeUnderEachNameAndWritesAShortcutTheBrowserOpens)
{
    ComPtr<IVYKAudioSaver> saver;
    ASSERT_EQ(platform::createInstance(QStringLiteral("VYK.AudioSaver"), saver), S_OK);
    // The page shows the destination first, as its settings name it.
    ComPtr<MemoryBag> settings;
    ASSERT_EQ(MemoryBag::create(settings), S_OK);
    Variant folder{destination.path()};
    settings->Write(QStringLiteral("Default Path"), &folder);
    ASSERT_EQ(saver.as<IPersistPropertyBag>()->Load(settings.get(), nullptr), S_OK);

    ProgressWatch progress;
    bool ran = false;
    QTimer::singleShot(0, qApp, [&] {
        QWidget* form = SavePageForm();
        ASSERT_NE(form, nullptr);
        ASSERT_TRUE(SaveButton(form)->isEnabled());

        // Cancel at the first step: the saver stops and deletes what it wrote.
        progress.atFirstStep = [](QProgressBar* bar) {
            bar->window()->findChild<QPushButton*>(QStringLiteral("item2"))->click();
        };
        SaveButton(form)->click();
        EXPECT_TRUE(Files(destination.path()).isEmpty())
            << Files(destination.path()).join(u',').toStdString();
        EXPECT_TRUE(services.boxes().empty());

        // Save: the range under its own location; the tree shows the new day.
        progress.highest = -1;
        SaveButton(form)->click();
        EXPECT_EQ(progress.highest, 100);
        EXPECT_TRUE(services.boxes().empty());
        EXPECT_TRUE(StoreTreeTexts(form).join(u'|').contains(kLocation));
        const QStringList saved = Files(destination.path());
        EXPECT_EQ(saved.size(), 3) << saved.join(u',').toStdString();

        // Save As "Court 9": the same range named for that location.
        PickFromSaveMenu(form, Qt::Key_A, [] {
            WhenModal(QStringLiteral("Save As"), [] { AnswerSaveAs(QStringLiteral("Court 9")); });
        });
        EXPECT_EQ(Files(destination.path()).filter(QStringLiteral("Court 9_")).size(), 3);

        // Save Shortcut: one ".vyk" file.
        PickFromSaveMenu(form, Qt::Key_H);
        EXPECT_EQ(Files(destination.path()).filter(QStringLiteral(".vyk")).size(), 1);
        EXPECT_TRUE(services.boxes().empty()) << services.boxes().front().text.toStdString();

        ran = true;
        form->findChild<QPushButton*>(QStringLiteral("item2"))->click(); // Close
    });
    ASSERT_EQ(saver->SaveAudio(0, 0, 0, QStringLiteral("Save"), clone.get()), S_OK);
    ASSERT_TRUE(ran);

    const DATE day = CVykDateTime(start).GetDate();
    for (const QString& location : {kLocation, QStringLiteral("Court 9")}) {
        SCOPED_TRACE(location.toStdString());
        ComPtr<IVYKAudioInfo> reopened = save_testing::openDay(destination.path(), location, day);
        ASSERT_TRUE(reopened);
        EXPECT_EQ(save_testing::readRangePcm(reopened.get()), expected);
    }
    // The disk browser page opens the shortcut to the same range.
    ComPtr<IVYKAudio> browser;
    ASSERT_EQ(platform::createInstance(QStringLiteral("VYK.DiskBrowser"), browser), S_OK);
    ASSERT_EQ(browser->put_Path(QStringLiteral("file://") + destination.path()), S_OK);
    ButtonlessPageFrame frame;
    ASSERT_EQ(frame.show(browser.get()), S_OK);
    OpenShortcutInBrowser();
    DATE value = 0;
    DATE expectedValue = 0;
    QString location;
    ASSERT_EQ(browser->get_Location(&location), S_OK);
    EXPECT_EQ(location, kLocation);
    ASSERT_EQ(browser->get_RangeStart(&value), S_OK);
    ASSERT_EQ(clone.as<IVYKAudio>()->get_RangeStart(&expectedValue), S_OK);
    EXPECT_EQ(value, expectedValue);
    ASSERT_EQ(browser->get_RangeEnd(&value), S_OK);
    ASSERT_EQ(clone.as<IVYKAudio>()->get_RangeEnd(&expectedValue), S_OK);
    EXPECT_EQ(value, expectedValue);
    frame.hide();

    // Settings of the page: the folder it saved into.
    ASSERT_EQ(saver.as<IPersistPropertyBag>()->Save(settings.get(), TRUE, TRUE), S_OK);
    EXPECT_EQ(settings->bag.values[QStringLiteral("Default Path")].bstrVal(), destination.path());
}

} // namespace
