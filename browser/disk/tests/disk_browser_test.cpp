// The disk browser page: put Path, Open on a leaf and on a shortcut, double clicks, "Other &Audio..." and its
// settings.
#include "browser/disk/disk_browser_strings.h"
#include "browser/disk/tests/disk_browser_fixture.h"
#include "testing/memory_bag.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTreeView>

namespace {

TEST_F(DiskBrowserTest, PutPathAcceptsAnExistingFileUrlAndKeepsItsCase)
{
    ASSERT_TRUE(QDir(store.path()).mkdir(QStringLiteral("Recs")));
    const QString folder = store.filePath(QStringLiteral("Recs"));
    struct Case {
        QString path;
        HRESULT result;
        QString defaultFolder; // after the put
    };
    // This marker default folder is set again before every put, so a refused put shows up as the
    // marker still being there. It needn't exist, since SetDefaultFolder takes it as given.
    const QString before = QStringLiteral("/before");
    const Case cases[] = {
        {QString(), E_INVALIDARG, before},
        {QStringLiteral("   "), E_INVALIDARG, before},
        {QStringLiteral("ftp://x"), DISKBROWSER_E_UNSUPPORTED_PROTOCOL, before},
        {QStringLiteral("file://") + folder + QStringLiteral("/Missing"), DISKBROWSER_E_PATH_NOT_FOUND,
         before},
        {QStringLiteral("file://") + store.filePath(QStringLiteral("recs")), DISKBROWSER_E_PATH_NOT_FOUND,
         before},
        {QStringLiteral("  FILE://") + folder + QStringLiteral(" "), S_OK, folder},
    };
    // The page is made but never shown: put_Path and the gets work without a form.
    ASSERT_EQ(CDiskBrowser::create(page), S_OK);
    for (const Case& c : cases) {
        // Resetting the marker on each pass keeps each case from depending on the one before it.
        page->SetDefaultFolder(before);
        EXPECT_EQ(page->put_Path(c.path), c.result) << c.path.toStdString();
        EXPECT_EQ(page->DefaultFolder(), c.defaultFolder) << c.path.toStdString();
    }
    // The frame's other puts are refused, and nothing is chosen yet.
    EXPECT_EQ(page->put_Location(QStringLiteral("Court 1")), E_NOTIMPL);
    // Date puts are refused with E_NOTIMPL, just like Location puts.
    EXPECT_EQ(page->put_Date(46000), E_NOTIMPL);
    // Preset so the test can see that a failed get_Path empties its out-parameter.
    QString text = QStringLiteral("stale");
    EXPECT_EQ(page->get_Path(&text), DISKBROWSER_E_NO_AUDIO);
    EXPECT_TRUE(text.isEmpty());
    // A failed get_Date likewise sets its out-parameter to 0.
    DATE date = 1;
    EXPECT_EQ(page->get_Date(&date), DISKBROWSER_E_NO_AUDIO);
    EXPECT_EQ(date, 0);
    // A null out-pointer gives E_POINTER although no audio is chosen, so the pointer check comes
    // before the no-audio check.
    EXPECT_EQ(page->get_Location(nullptr), E_POINTER);
    SHORT priority = 0;
    // Priority is given whether or not any audio is chosen.
    EXPECT_EQ(page->get_Priority(&priority), S_OK);
    EXPECT_EQ(priority, 100);
}

// All three store files fall on one day, so the day order has a single day with two locations.
// Court 1's two files make one leaf.
TEST_F(DiskBrowserTest, OpenOnALocationUnderADayDescribesThatLocationsDay)
{
    ShowPage(store.path());
    // The fixture's page starts with locations at the top and days under them; the switch puts
    // days at the top instead.
    page->OnSwitchSortOrder(); // days, then their locations
    ASSERT_EQ(Store()->topLevelItemCount(), 1);
    QTreeWidgetItem* day = Store()->topLevelItem(0);
    ASSERT_EQ(day->childCount(), 2);
    Store()->setCurrentItem(day);
    // A group row can't be opened.
    EXPECT_FALSE(Button(IDC_DISK_OPEN)->isEnabled());
    Store()->setCurrentItem(day->child(0));
    ASSERT_TRUE(Button(IDC_DISK_OPEN)->isEnabled());
    Button(IDC_DISK_OPEN)->click();
    EXPECT_EQ(ReturnCode(), 1);

    QString text;
    EXPECT_EQ(page->get_Path(&text), S_OK);
    EXPECT_EQ(text, QStringLiteral("file://") + store.path());
    EXPECT_EQ(page->get_Location(&text), S_OK);
    EXPECT_EQ(text, QStringLiteral("Court 1"));
    DATE date = 0;
    EXPECT_EQ(page->get_Date(&date), S_OK);
    // A tolerance of 1e-7 days is about 8.6 ms, enough to absorb rounding in the DATE conversion.
    // The expected 9:00 is the start of Court 1's earlier file, not the 9:01 one and not midnight.
    EXPECT_NEAR(date, DateOf(store_fixture::fileTime(2026, 12, 14, 9)), 1e-7);
    // Opening a plain leaf sets no range.
    EXPECT_EQ(page->get_RangeStart(&date), DISKBROWSER_E_NO_PARAMETER);
    EXPECT_EQ(page->get_RangeEnd(&date), DISKBROWSER_E_NO_PARAMETER);
    // Opening leaves the default folder at the folder shown.
    EXPECT_EQ(page->DefaultFolder(), store.path());
}

// Where a tree draws an item's icon and name (its cell goes on to the column's end).
QRect ItemRect(const QTreeView& tree, const QModelIndex& index)
{
    // visualRect runs to the column's end, past the name.
    const QRect cell = tree.visualRect(index);
    // The size hint's width covers only the icon and the name. The example in
    // AFolderDeepInTheTreeShowsItsWholeName depends on this.
    return QRect(cell.topLeft(), QSize(tree.sizeHintForIndex(index).width(), cell.height()));
}

// Drawn in its window as the widget draws itself: not covered or cut off by another widget.
bool DrawnInWindow(QWidget* widget)
{
    QWidget* window = widget->window();
    const QRect place(widget->mapTo(window, QPoint(0, 0)), widget->size());
    // A widget reaching past its window's edge is cut off, so it counts as not drawn.
    if (!window->rect().contains(place)) return false;
    // Both grabs are turned into RGB32 so that a difference in image format alone can't make them
    // unequal. A sibling covering the widget would change the window's pixels.
    const QImage shown = window->grab().toImage().copy(place).convertToFormat(QImage::Format_RGB32);
    return shown == widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// A user's typing: a click into the widget, then the keys to what took the focus.
void TypeInto(QWidget* widget, const QString& text)
{
    // Without an active window, the click wouldn't move the focus and the keys would go nowhere.
    QApplication::setActiveWindow(widget->window());
    // The click lands 4 pixels in from the left edge, halfway down, which is inside any box.
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(4, widget->height() / 2));
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    // Ctrl+A selects the text already there, so the typed text replaces it rather than adding to
    // it.
    QTest::keyClick(focus, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(focus, text);
    // Return sends the text to the page.
    QTest::keyClick(focus, Qt::Key_Return);
}

// What a user meets: the folder tree over its whole place with the folder shown, the path box below it; a
// path typed into the box is shown, and so is a folder clicked in the tree.
TEST_F(DiskBrowserTest, TheTreeFillsItsPlaceAndAFolderTypedOrClickedIsShown)
{
    // A subfolder with a single Court 3 file on another day gives a store listing that is plainly
    // different from the two locations in the store folder.
    const QString saved = store.filePath(QStringLiteral("saved"));
    ASSERT_TRUE(QDir().mkpath(saved));
    store_fixture::StoreFile file;
    file.location = QStringLiteral("Court 3");
    file.start = store_fixture::fileTime(2026, 12, 15, 11, 0);
    file.durationMs = 60000;
    ASSERT_FALSE(store_fixture::writeStoreFile(saved, file).isEmpty());
    ShowPage(store.path());
    platform::ui::DialogForm* form = page->form();
    QTreeView* tree = page->FolderTree();
    auto* box = form->itemAs<QLineEdit>(IDC_DISK_FOLDER_PATH);
    ASSERT_NE(box, nullptr);
    // Turns a template item's rectangle into form pixels through the form's metrics.
    const auto placeOf = [&](int id) { return form->metrics().itemRect(*form->dialogTemplate().item(id)); };
    // The tree may sit inside another widget, so its place is mapped to form coordinates. The
    // box's geometry is compared directly, which means the box is expected to be a child of the
    // form itself.
    EXPECT_EQ(QRect(tree->mapTo(form, QPoint(0, 0)), tree->size()), placeOf(IDC_AUDIO_FOLDERS));
    EXPECT_EQ(box->geometry(), placeOf(IDC_DISK_FOLDER_PATH));
    EXPECT_TRUE(DrawnInWindow(tree));
    EXPECT_TRUE(DrawnInWindow(box));
    EXPECT_TRUE(tree->viewport()->rect().contains(ItemRect(*tree, tree->currentIndex())));
    EXPECT_EQ(box->text(), store.path());

    ASSERT_NO_FATAL_FAILURE(TypeInto(box, saved));
    EXPECT_EQ(page->CurrentFolder(), saved);
    EXPECT_EQ(box->text(), saved);
    // The tree's current node follows the typed path.
    EXPECT_EQ(page->FolderModel()->nodeInfo(tree->currentIndex())->GetPath(), saved);
    ASSERT_EQ(Store()->topLevelItemCount(), 1);
    EXPECT_EQ(Store()->topLevelItem(0)->text(0), QStringLiteral("Court 3"));

    // The store folder, the typed one's parent, clicked in the tree.
    const QModelIndex parent = tree->currentIndex().parent();
    // The click goes to the centre of the drawn icon and name. The cell's centre could fall on
    // empty column space.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, ItemRect(*tree, parent).center());
    EXPECT_EQ(page->CurrentFolder(), store.path());
    EXPECT_EQ(box->text(), store.path());
    // Back in the store folder, Court 1 and Court 2 are listed again.
    EXPECT_EQ(Store()->topLevelItemCount(), 2);
}

// A folder deep in the tree shows its icon and its whole name, the tree scrolled sideways to it; names were
// cut to fit the tree's width ("d..." for a deep store folder) and nothing scrolled.
TEST_F(DiskBrowserTest, AFolderDeepInTheTreeShowsItsWholeName)
{
    // Four long nested names push the deepest one right of the tree's width.
    QString deep = store.path();
    for (const char* name : {"recordings of the north wing", "second floor", "court rooms", "days kept"})
        deep += u'/' + QString::fromLatin1(name);
    ASSERT_TRUE(QDir().mkpath(deep));
    ShowPage(deep);
    QTreeView* tree = page->FolderTree();
    const QModelIndex current = tree->currentIndex();
    ASSERT_EQ(page->FolderModel()->nodeInfo(current)->GetPath(), deep);
    const QRect item = ItemRect(*tree, current);
    // The item being in view proves the tree scrolled sideways.
    EXPECT_TRUE(tree->viewport()->rect().contains(item))
        << item.left() << "-" << item.right() << " in " << tree->viewport()->width();
    // A visible scroll bar shows the column is wider than the view, rather than names being cut.
    EXPECT_TRUE(tree->horizontalScrollBar()->isVisible());
    // Every name shown is whole: the column reaches past its end.
    const int columnEnd = tree->header()->sectionSize(0) - tree->horizontalScrollBar()->value();
    // Walks every row from the top one in view down to the last expanded row, including rows below
    // the view.
    for (QModelIndex index = tree->indexAt({0, 0}); index.isValid(); index = tree->indexBelow(index))
        EXPECT_GE(columnEnd, ItemRect(*tree, index).right() + 1) << index.data().toString().toStdString();
}

// Tab goes through the items in the template's order from the folders tree, which has the focus first; the
// trees were made after the other items and came after them, so Tab went from one tree to the other and the
// sort switch, the path box and the buttons came only then.
TEST_F(DiskBrowserTest, TabGoesThroughTheItemsInTheTemplatesOrder)
{
    ShowPage(store.path());
    platform::ui::DialogForm* form = page->form();
    // Focus and Tab keys act only in the active window.
    QApplication::setActiveWindow(form->window());
    // Open is disabled: no leaf is current.
    const std::vector<QWidget*> order = {
        page->FolderTree(),     form->item(IDC_AUDIO_SORT_SWITCH), Store(), form->item(IDC_DISK_FOLDER_PATH),
        Button(IDC_DISK_CLOSE), Button(IDC_DISK_OTHER_AUDIO),
    };
    // The folders tree has the focus when the page is first shown.
    ASSERT_EQ(QApplication::focusWidget(), order.front());
    for (std::size_t i = 1; i < order.size(); ++i) {
        // Each Tab goes to whichever widget holds the focus now.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), order[i]) << "item " << i;
    }
    for (std::size_t i = order.size() - 1; i > 0; --i) {
        // Shift+Backtab walks the same order back, from the last item to the first.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), order[i - 1]) << "item " << i - 1;
    }
}

TEST_F(DiskBrowserTest, APathTypedInThePathBoxGoesToThatFolderAndAnyOtherTextIsRefused)
{
    // This path runs through a dot-named folder, which a plain listing would leave out. Typing the
    // path must still reach it.
    const QString hidden = store.filePath(QStringLiteral(".local/share/days"));
    ASSERT_TRUE(QDir().mkpath(hidden));
    ShowPage(store.path());
    auto* box = page->form()->itemAs<QLineEdit>(IDC_DISK_FOLDER_PATH);
    ASSERT_NE(box, nullptr);
    struct Case {
        QString typed;
        QString folderAfter;
        bool refused;
    };
    // A file URL is accepted like a bare path. A missing folder and a relative path are refused:
    // the folder stays the same, the box goes back to it, and a message box naming the typed text
    // is shown.
    const Case cases[] = {
        {hidden, hidden, false},
        {QStringLiteral("file://") + store.path(), store.path(), false},
        {store.filePath(QStringLiteral("no such folder")), store.path(), true},
        {QStringLiteral("relative/path"), store.path(), true},
    };
    for (const Case& c : cases) {
        // The count is taken before each case, so only boxes shown by that case are checked.
        const std::size_t boxes = services.boxes().size();
        ASSERT_NO_FATAL_FAILURE(TypeInto(box, c.typed));
        EXPECT_EQ(page->CurrentFolder(), c.folderAfter) << c.typed.toStdString();
        EXPECT_EQ(box->text(), c.folderAfter) << c.typed.toStdString();
        // Exactly one box per refusal, and none when the text is accepted.
        ASSERT_EQ(services.boxes().size(), boxes + (c.refused ? 1 : 0)) << c.typed.toStdString();
        if (c.refused) {
            EXPECT_TRUE(services.boxes().back().text.contains(c.typed));
        }
    }
}

// Mended: the path box showed the end of a path longer than the box, its start cut off. Shown for a folder
// picked or typed, the box shows the path's start. The path ends in a folder of underscores, whose ink lies
// at the foot of the line only: a box showing the start has ink in the upper half of its text.
TEST_F(DiskBrowserTest, APathLongerThanThePathBoxShowsItsStart)
{
    // A folder named with 80 underscores, whose ink lies only at the foot of the line.
    const QString deep = store.path() + u'/' + QString(80, u'_');
    ASSERT_TRUE(QDir().mkpath(deep));
    struct Case {
        const char* name;
        bool typed;
    };
    for (const Case& c : {Case{"picked", false}, Case{"typed", true}}) {
        SCOPED_TRACE(c.name);
        // "picked" shows the deep folder straight away. "typed" starts at the store and types the
        // path in.
        ShowPage(c.typed ? store.path() : deep);
        auto* box = page->form()->itemAs<QLineEdit>(IDC_DISK_FOLDER_PATH);
        ASSERT_NE(box, nullptr);
        if (c.typed) {
            ASSERT_NO_FATAL_FAILURE(TypeInto(box, deep));
        }
        ASSERT_EQ(box->text(), deep);
        // If the path fit inside the box, the pixel check below would prove nothing.
        ASSERT_GT(box->fontMetrics().horizontalAdvance(deep), box->width()) << "the path fits the box";
        const QImage face = box->grab().toImage();
        const QColor base = box->palette().color(QPalette::Base);
        const int middle = box->height() / 2;
        int inkedColumns = 0;
        // Scans the left half of the box, rows 2 through the middle. A column counts once it has a
        // pixel whose grey differs from the base grey by more than 96.
        for (int x = 0; x < box->width() / 2; ++x) {
            for (int y = 2; y < middle; ++y) {
                if (std::abs(qGray(face.pixel(x, y)) - qGray(base.rgb())) > 96) {
                    ++inkedColumns;
                    break;
                }
            }
        }
        // Letters from the path's start put ink in the upper half. Underscores from its end leave
        // those columns at 0.
        EXPECT_GE(inkedColumns, 10) << "the box shows the path's end";
        // The second case reuses this page, because ShowPage makes a page only when there is none.
        page->Deactivate();
    }
}

TEST_F(DiskBrowserTest, DoubleClickOpensALeafButNotAGroup)
{
    ShowPage(store.path());
    // In the starting order, locations are at the top. Court 1's two files fall on one day, so
    // Court 1 has one child.
    QTreeWidgetItem* location = Store()->topLevelItem(0);
    ASSERT_EQ(location->childCount(), 1);
    // A double click makes the item current, then reports it.
    auto doubleClick = [&](QTreeWidgetItem* item) {
        Store()->setCurrentItem(item);
        // The signal is emitted directly instead of simulating mouse double clicks.
        emit Store()->itemDoubleClicked(item, 0);
    };
    // A double click on a group neither closes the frame nor chooses audio.
    doubleClick(location);
    EXPECT_EQ(ReturnCode(), 0);
    EXPECT_TRUE(page->form()->isVisible());
    doubleClick(location->child(0));
    EXPECT_EQ(ReturnCode(), 1);
    QString text;
    EXPECT_EQ(page->get_Location(&text), S_OK);
    EXPECT_EQ(text, QStringLiteral("Court 1"));
}

TEST_F(DiskBrowserTest, AShortcutLeafGivesTheShortcutsRange)
{
    // The shortcut's range is 9:00:30 to 9:01:30, inside Court 1's two one-minute files.
    const DATE day = DateOf(store_fixture::fileTime(2026, 12, 14));
    const DATE start = DateOf(store_fixture::fileTime(2026, 12, 14, 9, 0, 30));
    const DATE end = DateOf(store_fixture::fileTime(2026, 12, 14, 9, 1, 30));
    ASSERT_FALSE(WriteShortcut(store.path(), day, start, end).isEmpty());
    ShowPage(store.path());
    // Picks the leaf whose information line starts with "Audio Shortcut.".
    ASSERT_NE(SelectLeaf(true), nullptr);
    Button(IDC_DISK_OPEN)->click();
    EXPECT_EQ(ReturnCode(), 1);
    // A shortcut that still exists opens without showing any message box.
    EXPECT_TRUE(services.boxes().empty());
    QString text;
    EXPECT_EQ(page->get_Location(&text), S_OK);
    EXPECT_EQ(text, QStringLiteral("Court 1"));
    EXPECT_EQ(page->get_Path(&text), S_OK);
    // The path is the folder written into the shortcut.
    EXPECT_EQ(text, QStringLiteral("file://") + store.path());
    DATE value = 0;
    EXPECT_EQ(page->get_RangeStart(&value), S_OK);
    EXPECT_NEAR(value, start, 1e-7);
    EXPECT_EQ(page->get_RangeEnd(&value), S_OK);
    EXPECT_NEAR(value, end, 1e-7);
}

TEST_F(DiskBrowserTest, AVanishedShortcutShowsBox108AndLeavesNoAudioRequest)
{
    const DATE day = DateOf(store_fixture::fileTime(2026, 12, 14));
    const QString shortcut =
        WriteShortcut(store.path(), day, DateOf(store_fixture::fileTime(2026, 12, 14, 9, 0, 30)),
                      DateOf(store_fixture::fileTime(2026, 12, 14, 9, 1, 30)));
    ASSERT_FALSE(shortcut.isEmpty());
    ShowPage(store.path());
    ASSERT_NE(SelectLeaf(true), nullptr);
    // The file is removed after the leaf is picked but before Open, so the page only finds out
    // when it opens it.
    ASSERT_TRUE(QFile::remove(shortcut));
    Button(IDC_DISK_OPEN)->click();
    // The frame stays open on failure.
    EXPECT_EQ(ReturnCode(), 0);
    EXPECT_TRUE(page->form()->isVisible());
    ASSERT_EQ(services.boxes().size(), 1u);
    EXPECT_TRUE(services.boxes()[0].text.startsWith(DiskBrowserString(IDS_SHORTCUT_PROBLEM)));
    // The message ends with the error code in parentheses.
    EXPECT_TRUE(services.boxes()[0].text.endsWith(QStringLiteral("(0xe0140002)")))
        << services.boxes()[0].text.toStdString();
    QString text;
    // The failed shortcut leaves no audio chosen.
    EXPECT_EQ(page->get_Location(&text), DISKBROWSER_E_NO_AUDIO);
}

TEST_F(DiskBrowserTest, AShortcutWithoutAudioShowsTheManagersDescription)
{
    QFile shortcut(store.filePath(store_fixture::storeFileName(
        QStringLiteral("Court 1"), store_fixture::fileTime(2026, 12, 14, 9, 0, 30), QStringLiteral("vyk"))));
    ASSERT_TRUE(shortcut.open(QIODevice::WriteOnly));
    // The file has a shortcut's name but holds no audio entries.
    shortcut.write("[Other]\nName=1\n");
    shortcut.close();
    ShowPage(store.path());
    ASSERT_NE(SelectLeaf(true), nullptr);
    Button(IDC_DISK_OPEN)->click();
    EXPECT_EQ(ReturnCode(), 0);
    ASSERT_EQ(services.boxes().size(), 1u);
    EXPECT_EQ(services.boxes()[0].text, QStringLiteral("No audio specified. (0xe0146001)"));
    QString text;
    EXPECT_EQ(page->get_Path(&text), DISKBROWSER_E_NO_AUDIO);
}

TEST_F(DiskBrowserTest, OtherAudioWithNoLeafGivesTheFileAlone)
{
    const QString wave = store.filePath(QStringLiteral("Some Take.wav"));
    // The temporary QFile creates an empty file and closes it when destroyed.
    QFile(wave).open(QIODevice::WriteOnly);
    ShowPage(store.path());
    Store()->setCurrentItem(Store()->topLevelItem(0)->child(0));
    // A leaf is picked and then a group, so Open is disabled again. Other Audio must still work.
    Store()->setCurrentItem(Store()->topLevelItem(0));
    EXPECT_FALSE(Button(IDC_DISK_OPEN)->isEnabled());

    // The first prompt is answered with a cancel, the second with the wave file.
    services.scriptOpenFiles({std::nullopt, wave});
    Button(IDC_DISK_OTHER_AUDIO)->click(); // cancelled
    EXPECT_EQ(ReturnCode(), 0);
    Button(IDC_DISK_OTHER_AUDIO)->click();
    EXPECT_EQ(ReturnCode(), 1);
    ASSERT_EQ(services.openFilePrompts().size(), 2u);
    const platform::ui::OpenFileRequest& first = services.openFilePrompts()[0];
    EXPECT_EQ(first.folder, QDir::homePath());
    EXPECT_EQ(first.title, QStringLiteral("Open Other Audio"));
    EXPECT_EQ(first.defaultSuffix, QStringLiteral("wav"));
    using Filter = std::pair<QString, QString>;
    EXPECT_EQ(first.filters, (std::vector<Filter>{{QStringLiteral("Wave Files"), QStringLiteral("*.wav")},
                                                  {QStringLiteral("All Files"), QStringLiteral("*")}}));
    EXPECT_EQ(page->DefaultFilePath(), store.path());

    QString text;
    EXPECT_EQ(page->get_Path(&text), S_OK);
    EXPECT_EQ(text, QStringLiteral("file://") + wave);
    EXPECT_EQ(page->get_Location(&text), S_OK);
    // A plain file has an empty location, which is still given with S_OK, and no date.
    EXPECT_TRUE(text.isEmpty());
    DATE date = 0;
    EXPECT_EQ(page->get_Date(&date), DISKBROWSER_E_NO_PARAMETER);
}

TEST_F(DiskBrowserTest, OtherAudioAfterAnOpenedLeafClearsLocationAndDate)
{
    const QString wave = store.filePath(QStringLiteral("Take.wav"));
    QFile(wave).open(QIODevice::WriteOnly);
    ShowPage(store.path());
    // The opened leaf sets a location and a date first.
    Store()->setCurrentItem(Store()->topLevelItem(0)->child(0));
    Button(IDC_DISK_OPEN)->click();
    ASSERT_EQ(ReturnCode(), 1);
    services.scriptOpenFiles({wave});
    // Called after the frame has closed. Choosing other audio replaces the leaf's location and
    // date.
    page->OnOtherAudio();
    QString text;
    EXPECT_EQ(page->get_Location(&text), S_OK);
    EXPECT_TRUE(text.isEmpty());
    DATE date = 0;
    EXPECT_EQ(page->get_Date(&date), DISKBROWSER_E_NO_PARAMETER);
}

TEST_F(DiskBrowserTest, SettingsRoundTripUnderOpenFromDisk)
{
    const QString ini = store.filePath(QStringLiteral("settings.ini"));
    ComPtr<IVYKFileBag> bag;
    ASSERT_EQ(platform::createInstance(QStringLiteral("VYK.FileBag"), bag), S_OK);
    ASSERT_EQ(bag->put_File(ini), S_FALSE);
    // Settings go under this section, and the page adds its own subsection to it, as "[Browse -
    // OpenFromDisk]" shows.
    ASSERT_EQ(bag->put_Section(QStringLiteral("Browse")), S_OK);
    auto properties = bag.as<IPropertyBag>();

    ComPtr<CDiskBrowser> saved;
    ASSERT_EQ(CDiskBrowser::create(saved), S_OK);
    saved->SetDefaultFolder(QStringLiteral("/Data/Recs"));
    Variant order{std::int32_t(1)};
    {
        // The order comes from the settings: load it, then save it back with the folders.
        auto memory = bag.as<IVYKBag>();
        ASSERT_EQ(memory->put_SubSection(QStringLiteral("OpenFromDisk")), S_OK);
        // The sort order is written straight into the page's subsection, as if saved earlier.
        ASSERT_EQ(properties->Write(QStringLiteral("Sort Order"), &order), S_OK);
        ASSERT_EQ(memory->put_SubSection(QString()), S_OK);
    }
    // The bag has no Default Path, and the saved file still holds /Data/Recs, so Load leaves the
    // folder as it was set.
    ASSERT_EQ(saved->Load(properties.get(), nullptr), S_OK);
    ASSERT_EQ(saved->Save(properties.get(), TRUE, TRUE), S_OK);
    // Preset so the test can see that Save leaves the bag's subsection empty again.
    QString subSection = QStringLiteral("x");
    bag->get_SubSection(&subSection);
    EXPECT_TRUE(subSection.isEmpty());
    QFile file(ini);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("[Browse - OpenFromDisk]"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Default Path=/Data/Recs"))) << text.toStdString();

    ComPtr<CDiskBrowser> loaded;
    ASSERT_EQ(CDiskBrowser::create(loaded), S_OK);
    ASSERT_EQ(loaded->Load(properties.get(), nullptr), S_OK);
    EXPECT_EQ(loaded->DefaultFolder(), QStringLiteral("/Data/Recs"));
    // No file path has been saved, so the test expects the home folder.
    EXPECT_EQ(loaded->DefaultFilePath(), QDir::homePath());
    page = loaded;
    ShowPage(store.path());
    // The stored 1 makes the shown page order by day.
    EXPECT_EQ(page->SortOrder(), StoreSortOrder::ByDay);

    // An order the page does not know is passed over.
    Variant unknown{std::int32_t(2)};
    // Overwrites the order with 2, a value the page doesn't know.
    bag->put_SubSection(QStringLiteral("OpenFromDisk"));
    ASSERT_EQ(properties->Write(QStringLiteral("Sort Order"), &unknown), S_OK);
    bag->put_SubSection(QString());
    ComPtr<CDiskBrowser> fresh;
    ASSERT_EQ(CDiskBrowser::create(fresh), S_OK);
    // Loading still succeeds.
    ASSERT_EQ(fresh->Load(properties.get(), nullptr), S_OK);
    ComPtr<MemoryBag> memory;
    ASSERT_EQ(MemoryBag::create(memory), S_OK);
    ASSERT_EQ(fresh->Save(memory.get(), TRUE, TRUE), S_OK);
    Variant kept = memory->bag.values[QStringLiteral("Sort Order")];
    ASSERT_EQ(kept.changeType(VT_I4), S_OK);
    // The unknown 2 isn't kept: the page saves its own starting order, 0.
    EXPECT_EQ(kept.lVal(), 0);
    // A null bag is refused.
    EXPECT_EQ(fresh->Load(nullptr, nullptr), E_INVALIDARG);
}

} // namespace
