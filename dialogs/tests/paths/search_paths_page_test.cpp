// The search paths page over scripted search-path objects: what it shows of their paths and writes back, the
// buttons that follow the selection, Add Folder, and Apply into several objects, all or nothing.
#include "dialogs/search_paths_page.h"

#include "dialogs/folder_dialog.h"
#include "platform/ui/dialog_form.h"
#include "testing/recording_page_site.h"
#include "testing/recording_ui_services.h"

#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using namespace dialogs;

// The ShowWindow command values that the page's Show takes, defined here as numbers.
constexpr UINT SW_HIDE = 0;
constexpr UINT SW_SHOW = 5;

// A list of search paths whose Clear, Append (by call number) and Save can be made to fail.
class FakeSearchPathList final
    : public platform::ComObject<FakeSearchPathList,
                                 platform::DispatchImpl<FakeSearchPathList, IVYKSearchPaths>> {
public:
    static const platform::DispatchTable& dispatchTable()
    {
        return VYKSearchPathsDispatchTable<FakeSearchPathList>();
    }
    HRESULT get__NewEnum(IUnknown**) override { return E_NOTIMPL; }
    // The index is converted to a 16-bit integer. A failed conversion, or an index outside
    // 0..size-1, answers E_INVALIDARG.
    HRESULT get_Item(const Variant& Index, QString* Path) override
    {
        Variant index;
        if (FAILED(VariantChangeType(&index, &Index, 0, VT_I2))) return E_INVALIDARG;
        if (index.iVal() < 0 || index.iVal() >= paths.size()) return E_INVALIDARG;
        *Path = paths[index.iVal()];
        return S_OK;
    }
    // The comma expression stores the count and then returns S_OK.
    HRESULT get_Count(LONG* pVal) override { return *pVal = LONG(paths.size()), S_OK; }
    HRESULT Append(const QString& Path) override
    {
        // appendCalls counts failing calls too. For example, failingAppend = 1 fails only the
        // second call made over the object's life, and -1 never matches.
        if (appendCalls++ == failingAppend) return failure;
        paths.append(Path);
        return S_OK;
    }
    HRESULT Insert(SHORT, const QString&) override { return E_NOTIMPL; }
    HRESULT Remove(const QString&) override { return E_NOTIMPL; }
    HRESULT Clear() override
    {
        if (failClear) return failure;
        paths.clear();
        return S_OK;
    }
    HRESULT Load() override { return E_NOTIMPL; }
    HRESULT Save() override
    {
        // Each attempt is counted, including failed ones, but stored changes only when Save
        // succeeds.
        ++saves;
        if (failSave) return failure;
        stored = paths;
        return S_OK;
    }

    QStringList paths;
    QStringList stored; // as the last successful Save left it
    int saves = 0;
    int appendCalls = 0;
    int failingAppend = -1;
    bool failClear = false;
    bool failSave = false;
    HRESULT failure = E_ACCESSDENIED;
};

// An object of the frame's that keeps no search paths.
class PlainObject final
    : public platform::ComObject<PlainObject, platform::DispatchImpl<PlainObject, IDispatch>> {
public:
    static const platform::DispatchTable& dispatchTable()
    {
        // An empty table, so the object offers no named members.
        static const platform::DispatchTable table{};
        return table;
    }
};

class SearchPathsPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test starts with a fresh page attached to a recording site, hosted in a shown
        // widget.
        ASSERT_EQ(CSearchPathsPage::create(page), S_OK);
        ASSERT_EQ(RecordingPageSite::create(site), S_OK);
        page->SetPageSite(site.get());
        host.resize(700, 300);
        host.show();
    }
    void TearDown() override
    {
        // Undoes open and SetUp in reverse: the page is deactivated, then drops its objects, then
        // its site.
        page->Deactivate();
        page->SetObjects(0, nullptr);
        page->SetPageSite(nullptr);
    }

    // paths and stored start equal, so a test can see whether Apply changed or restored either
    // one.
    static ComPtr<FakeSearchPathList> target(const QStringList& paths)
    {
        ComPtr<FakeSearchPathList> made;
        EXPECT_EQ(FakeSearchPathList::create(made), S_OK);
        made->paths = paths;
        made->stored = paths;
        return made;
    }
    // Gives the page its objects, activates it in the host and shows it.
    void open(std::initializer_list<FakeSearchPathList*> targets, IUnknown* other = nullptr)
    {
        std::vector<IUnknown*> objects;
        if (other) objects.push_back(other);
        for (FakeSearchPathList* t : targets)
            objects.push_back(static_cast<IVYKSearchPaths*>(t));
        ASSERT_EQ(page->SetObjects(ULONG(objects.size()), objects.data()), S_OK);
        const QRect rect(0, 0, 600, 250);
        ASSERT_EQ(page->Activate(&host, &rect, TRUE), S_OK);
        ASSERT_EQ(page->Show(SW_SHOW), S_OK);
    }
    // The folder dialog answers `folder` (nothing: cancelled) and records where it started.
    void answerFolder(std::optional<QString> folder)
    {
        // Replaces the folder dialog, so Add Folder neither blocks nor shows a window. Each start
        // path the page passes is recorded.
        page->SetFolderPrompt([this, folder](const QString& start, QWidget*) {
            promptStarts << start;
            return folder;
        });
    }
    QPushButton* button(int id) const { return page->form()->itemAs<QPushButton>(id); }
    void select(int row) const
    {
        // A negative row clears the selection instead of selecting a row.
        if (row < 0)
            page->List()->clearSelection();
        else
            page->List()->setCurrentRow(row);
    }

    RecordingUiServices services;
    ScopedUiServices installed{services};
    QWidget host;
    ComPtr<CSearchPathsPage> page;
    ComPtr<RecordingPageSite> site;
    QStringList promptStarts;
};

TEST(SearchPathTexts, AreShownWithoutTheFileSchemeAndStoredWithIt)
{
    const std::pair<const char*, const char*> shown[] = {
        {"file:///data/Rec", "/data/Rec"},   {"FILE:///data/rec", "/data/rec"},
        {"File:///data/rec/", "/data/rec/"}, {"ftp://server/dir", "ftp://server/dir"},
        {"/data/rec", "/data/rec"},
    };
    for (const auto& [stored, text] : shown)
        EXPECT_EQ(searchPathDisplayText(QString::fromLatin1(stored)), QString::fromLatin1(text)) << stored;
    const std::pair<const char*, const char*> stored[] = {
        {"/data/Rec", "file:///data/Rec"},
        {"ftp://server/dir", "ftp://server/dir"},
        {"http://host/x", "http://host/x"},
        {"records", "file://records"},
    };
    for (const auto& [text, path] : stored)
        EXPECT_EQ(searchPathStoredText(QString::fromLatin1(text)), QString::fromLatin1(path)) << text;
}

TEST_F(SearchPathsPageTest, StoredPathsRoundTripThroughThePage)
{
    auto paths = target({"file:///data/Rec", "FILE:///mnt/Court 1", "ftp://server/dir"});
    open({paths.get()});
    EXPECT_EQ(page->ListedPaths(), (QStringList{"/data/Rec", "/mnt/Court 1", "ftp://server/dir"}));
    EXPECT_EQ(page->Apply(), S_OK);
    EXPECT_EQ(paths->paths, (QStringList{"file:///data/Rec", "file:///mnt/Court 1", "ftp://server/dir"}));
    EXPECT_EQ(paths->stored, paths->paths);
    EXPECT_EQ(paths->saves, 1);
}

TEST_F(SearchPathsPageTest, TheListIsFilledOnlyOnce)
{
    auto paths = target({"file:///a", "file:///b"});
    open({paths.get()});
    select(0);
    // The page's list now holds only /b, while the target still holds both paths.
    page->OnRemove();
    page->Show(SW_HIDE);
    // Showing again does not reload from the target, so the removal survives.
    page->Show(SW_SHOW);
    EXPECT_EQ(page->ListedPaths(), QStringList{"/b"});
}

TEST_F(SearchPathsPageTest, UpDownAndRemoveFollowTheSelection)
{
    auto paths = target({"file:///a", "file:///b", "file:///c"});
    open({paths.get()});
    struct Case {
        int row;
        bool up, down, remove;
    };
    const Case cases[] = {
        {0, false, true, true}, {1, true, true, true}, {2, true, false, true}, {-1, false, false, false}};
    for (const Case& c : cases) {
        select(c.row);
        EXPECT_EQ(button(IDC_PATHS_UP)->isEnabled(), c.up) << c.row;
        EXPECT_EQ(button(IDC_PATHS_DOWN)->isEnabled(), c.down) << c.row;
        EXPECT_EQ(button(IDC_PATHS_REMOVE)->isEnabled(), c.remove) << c.row;
    }
}

TEST_F(SearchPathsPageTest, UpAndDownMoveThePathAndTellTheSiteOnce)
{
    auto paths = target({"file:///a", "file:///b", "file:///c"});
    open({paths.get()});
    EXPECT_EQ(page->IsPageDirty(), S_FALSE);
    select(1);
    // Row 1 (/b) goes up, then the selection follows it down twice, to the end.
    button(IDC_PATHS_UP)->click();
    EXPECT_EQ(page->ListedPaths(), (QStringList{"/b", "/a", "/c"}));
    button(IDC_PATHS_DOWN)->click();
    button(IDC_PATHS_DOWN)->click();
    EXPECT_EQ(page->ListedPaths(), (QStringList{"/a", "/c", "/b"}));
    EXPECT_EQ(page->List()->currentRow(), 2);
    EXPECT_FALSE(button(IDC_PATHS_DOWN)->isEnabled()); // it moved to the end
    EXPECT_EQ(page->IsPageDirty(), S_OK);
    // Three moves, yet the site hears of the change only once.
    EXPECT_EQ(site->statuses, std::vector<DWORD>{PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE});
}

TEST_F(SearchPathsPageTest, AddFolderPutsTheFolderOnTopAndMovesAListedOne)
{
    struct Case {
        QStringList listed;
        QString chosen;
        QStringList expected;
        const char* what;
    };
    const Case cases[] = {
        {{"/a", "/rec", "/b"}, "/rec", {"/rec", "/a", "/b"}, "a listed folder moves to the top"},
        {{"/a", "/rec"}, "/REC", {"/REC", "/a", "/rec"}, "paths differ by letter case"},
        {{"/a", "/records"}, "/rec", {"/rec", "/a", "/records"}, "a prefix is another folder"},
        {{}, "/new", {"/new"}, "into an empty list"},
    };
    for (const Case& c : cases) {
        QStringList stored;
        for (const QString& p : c.listed)
            stored << QStringLiteral("file://") + p;
        auto paths = target(stored);
        open({paths.get()});
        // Selecting the first row makes the dialog start there. An empty list leaves nothing
        // selected and the start empty.
        select(c.listed.isEmpty() ? -1 : 0);
        answerFolder(c.chosen);
        button(IDC_PATHS_ADD_FOLDER)->click();
        EXPECT_EQ(page->ListedPaths(), c.expected) << c.what;
        EXPECT_EQ(promptStarts.back(), c.listed.isEmpty() ? QString() : c.listed.front()) << c.what;
        EXPECT_EQ(page->IsPageDirty(), S_OK) << c.what;
        // The page is reused, so it is deactivated before the next case opens it again.
        page->Deactivate();
    }
}

TEST_F(SearchPathsPageTest, ACancelledFolderDialogChangesNothing)
{
    auto paths = target({"file:///a"});
    open({paths.get()});
    answerFolder(std::nullopt);
    button(IDC_PATHS_ADD_FOLDER)->click();
    EXPECT_EQ(page->ListedPaths(), QStringList{"/a"});
    // A cancelled answer leaves the page clean.
    EXPECT_EQ(page->IsPageDirty(), S_FALSE);
}

TEST_F(SearchPathsPageTest, AddFolderStartsTheFolderDialogAtTheSelectedPath)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("records/day"))));
    const QString records = dir.filePath(QStringLiteral("records"));
    auto paths = target({QStringLiteral("file://") + records});
    open({paths.get()});
    select(0);
    QString started;
    // With no answerFolder, the page opens the real folder dialog, whose modal loop runs inside
    // click(). Only a timer can reach it.
    QTimer poll; // the folder dialog shows inside the click
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = dynamic_cast<CFolderDlg*>(QApplication::activeModalWidget());
        if (!dialog) return;
        poll.stop();
        started = dialog->ResultPath();
        dialog->Tree()->SelectPath(records + QStringLiteral("/day"));
        dialog->OkButton()->click();
    });
    poll.start(5);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        ADD_FAILURE() << "the folder dialog did not end";
        // Rejecting the stuck dialog lets click() return, so the test fails instead of hanging.
        if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) modal->reject();
    });
    guard.start(20000);
    button(IDC_PATHS_ADD_FOLDER)->click();
    EXPECT_EQ(started, records);
    EXPECT_EQ(page->ListedPaths(), (QStringList{records + QStringLiteral("/day"), records}));
}

TEST_F(SearchPathsPageTest, ApplyWritesTheListIntoEveryTargetAndSkipsOtherObjects)
{
    auto first = target({"file:///a", "file:///b"});
    auto second = target({"file:///a", "file:///b"});
    ComPtr<PlainObject> plain;
    ASSERT_EQ(PlainObject::create(plain), S_OK);
    open({first.get(), second.get()}, static_cast<IDispatch*>(plain.get()));
    // The object without search paths is skipped, and a list held by both targets is listed once.
    EXPECT_EQ(page->ListedPaths(), (QStringList{"/a", "/b"})); // one list held by both shows once
    answerFolder(QStringLiteral("/c"));
    button(IDC_PATHS_ADD_FOLDER)->click();
    EXPECT_EQ(page->Apply(), S_OK);
    const QStringList expected{"file:///c", "file:///a", "file:///b"};
    for (FakeSearchPathList* t : {first.get(), second.get()}) {
        EXPECT_EQ(t->stored, expected);
        EXPECT_EQ(t->saves, 1);
    }
    EXPECT_EQ(page->IsPageDirty(), S_FALSE);
    // The first status comes from the edit, and the second, clean, from the successful Apply.
    EXPECT_EQ(site->statuses,
              (std::vector<DWORD>{PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE, PROPPAGESTATUS_CLEAN}));
    EXPECT_TRUE(services.boxes().empty());
}

TEST_F(SearchPathsPageTest, AFailedApplyRestoresEveryTargetShowsTheFailureAndStaysDirty)
{
    struct Case {
        int target; // which one fails
        enum { Clear, Append, Save } step;
        const char* what;
    };
    const Case cases[] = {
        {1, Case::Clear, "the second target refuses Clear"},
        {1, Case::Append, "the second target refuses its second Append"},
        {0, Case::Save, "the first target cannot save"},
        {1, Case::Save, "the second target cannot save after the first saved"},
    };
    for (const Case& c : cases) {
        const QStringList former{"file:///a", "file:///b"};
        auto first = target(former);
        auto second = target(former);
        FakeSearchPathList* failing = c.target == 0 ? first.get() : second.get();
        failing->failClear = c.step == Case::Clear;
        // Index 1 makes the second Append fail.
        failing->failingAppend = c.step == Case::Append ? 1 : -1;
        failing->failSave = c.step == Case::Save;
        open({first.get(), second.get()});
        answerFolder(QStringLiteral("/c"));
        button(IDC_PATHS_ADD_FOLDER)->click();
        // Counted before Apply, so exactly one new message box can be checked.
        const std::size_t boxesBefore = services.boxes().size();

        EXPECT_EQ(page->Apply(), E_ACCESSDENIED) << c.what;
        for (FakeSearchPathList* t : {first.get(), second.get()}) {
            // A target whose write had already succeeded is also put back in both its live and
            // saved lists. So the first target is saved again after the second target's Save
            // fails.
            EXPECT_EQ(t->paths, former) << c.what;
            EXPECT_EQ(t->stored, former) << c.what;
        }
        ASSERT_EQ(services.boxes().size(), boxesBefore + 1) << c.what;
        // 0x80070005 is the value of E_ACCESSDENIED, the fake's default failure.
        EXPECT_TRUE(services.boxes().back().text.endsWith(QStringLiteral("(0x80070005)"))) << c.what;
        EXPECT_EQ(page->IsPageDirty(), S_OK) << c.what;
        EXPECT_EQ(page->ListedPaths(), (QStringList{"/c", "/a", "/b"})) << c.what; // the edits stay
        page->Deactivate();
    }
}

TEST_F(SearchPathsPageTest, AnswersItsPriorityTitleAndHelp)
{
    SHORT priority = 0;
    EXPECT_EQ(page->get_Priority(&priority), S_OK);
    EXPECT_EQ(priority, 20);
    PROPPAGEINFO info{};
    ASSERT_EQ(page->GetPageInfo(&info), S_OK);
    EXPECT_EQ(info.pszTitle, QStringLiteral("Search Paths"));
    // The page reports its title and help file through GetPageInfo.
    EXPECT_EQ(info.pszHelpFile, QStringLiteral("Playback.hlp"));
}

} // namespace
