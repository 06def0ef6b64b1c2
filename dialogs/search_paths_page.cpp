#include "dialogs/search_paths_page.h"

#include "dialogs/audio_manager_codes.h"
#include "dialogs/dialogs_strings.h"
#include "dialogs/folder_dialog.h"
#include "dialogs/search_paths.h"
#include "platform/ui/dialog_form.h"
#include "platform/ui/ui_services.h"
#include "shared/errors/error_box.h"

#include <QEvent>
#include <QFileIconProvider>
#include <QListWidget>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

using platform::ui::DialogForm;
using platform::ui::DialogItem;
using platform::ui::DialogItemKind;
using platform::ui::DialogTemplate;
using platform::ui::ItemStyleDisabled;
using platform::ui::ItemStyleTabStop;

namespace dialogs {

namespace {

// Returned by get_Priority; the frame sorts pages with greater priority first.
constexpr SHORT kPriority = 20;
constexpr char kListClass[] = "SysListView32";
const QString kFileScheme = QStringLiteral("file://");

// Template 109.
const DialogTemplate& SearchPathsTemplate()
{
    // The custom item is a placeholder that FillListItem covers with a QListWidget; the move and
    // Remove buttons start disabled until OnSelectionChanged sees a selected row.
    static const DialogTemplate dialog{
        QString(),
        QStringLiteral("MS Sans Serif"),
        8,
        QSize(271, 105),
        {
            {IDC_PATHS_LIST, DialogItemKind::Custom, QString(), ItemStyleTabStop, QRect(5, 5, 229, 82),
             QString::fromLatin1(kListClass)},
            {-1, DialogItemKind::Label, QStringLiteral("Move"), 0, QRect(245, 37, 18, 8), {}},
            {IDC_PATHS_UP,
             DialogItemKind::PushButton,
             QString(),
             ItemStyleTabStop | ItemStyleDisabled,
             QRect(245, 16, 18, 16),
             {}},
            {IDC_PATHS_DOWN,
             DialogItemKind::PushButton,
             QString(),
             ItemStyleTabStop | ItemStyleDisabled,
             QRect(245, 52, 18, 16),
             {}},
            {IDC_PATHS_ADD_FOLDER,
             DialogItemKind::PushButton,
             QStringLiteral("Add &Folder"),
             ItemStyleTabStop,
             QRect(66, 91, 50, 14),
             {}},
            {IDC_PATHS_REMOVE,
             DialogItemKind::PushButton,
             QStringLiteral("&Remove"),
             ItemStyleTabStop | ItemStyleDisabled,
             QRect(126, 91, 50, 14),
             {}},
            {-1, DialogItemKind::Label, QString(), 0, QRect(182, 93, 8, 8), {}},
        },
    };
    return dialog;
}

// The icon of a listed path: a network place for another scheme, else a folder.
QIcon PathIcon(const QString& text)
{
    static const QFileIconProvider provider;
    return provider.icon(text.contains(QLatin1String("://")) ? QFileIconProvider::Network
                                                             : QFileIconProvider::Folder);
}

// Puts a list over the whole of the template's custom list item.
QListWidget* FillListItem(DialogForm& form)
{
    QWidget* holder = form.item(IDC_PATHS_LIST);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* list = new QListWidget(holder);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(list);
    // Focus given to the placeholder, by tab order or otherwise, passes on to the list.
    holder->setFocusProxy(list);
    return list;
}

// Calls `shown` when the watched widget is shown.
class ShowWatcher final : public QObject {
public:
    // Parented to the watched widget, so it is deleted with it; the filter never consumes the
    // event.
    ShowWatcher(QWidget* watched, std::function<void()> shown) : QObject(watched), m_shown(std::move(shown))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Every show calls back, not only the first; FillList's own check for an empty list limits
        // the filling.
        if (event->type() == QEvent::Show && watched == parent()) m_shown();
        return false;
    }

private:
    std::function<void()> m_shown;
};

// A button that loses its enabled state gives the focus on first.
void EnableButton(QPushButton* button, bool enable)
{
    if (!enable && button->hasFocus()) button->nextInFocusChain()->setFocus(Qt::TabFocusReason);
    button->setEnabled(enable);
}

// The paths of a target in order; false when it cannot tell them.
HRESULT ReadTargetPaths(IVYKSearchPaths* target, QStringList& paths)
{
    LONG count = 0;
    HRESULT hr = target->get_Count(&count);
    // A failed get_Count skips the loop and returns that failure; items read before a failing
    // get_Item stay in `paths`, and both callers discard that partial list on failure.
    for (LONG i = 0; SUCCEEDED(hr) && i < count; ++i) {
        QString path;
        hr = target->get_Item(Variant(std::int32_t(i)), &path);
        if (SUCCEEDED(hr)) paths.append(path);
    }
    return hr;
}

HRESULT WriteTargetPaths(IVYKSearchPaths* target, const QStringList& paths)
{
    // The target is cleared first, so a failure partway leaves it holding only the paths appended
    // so far; this is why Apply keeps the former list.
    HRESULT hr = target->Clear();
    for (qsizetype i = 0; SUCCEEDED(hr) && i < paths.size(); ++i)
        hr = target->Append(paths[i]);
    return hr;
}

} // namespace

QString searchPathDisplayText(const QString& stored)
{
    return withoutFileScheme(stored);
}

QString searchPathStoredText(const QString& shown)
{
    return shown.contains(QLatin1String("://")) ? shown : kFileScheme + shown;
}

// A target of Apply: its list before, and whether Save was asked of it.
struct CSearchPathsPage::TargetList {
    ComPtr<IVYKSearchPaths> paths;
    // The target's list as read before the write, given back by Restore.
    QStringList former;
    // Set before Save is called, so a failing Save still makes Restore save the former list again.
    bool saved = false;
};

CSearchPathsPage::CSearchPathsPage()
{
    InitDialogsStrings();
    setPage(SearchPathsTemplate(), DialogsString(IDS_SEARCH_PATHS_TITLE),
            DialogsString(IDS_PLAYBACK_HELP_FILE));
}

HRESULT CSearchPathsPage::get_Priority(SHORT* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = kPriority;
    return S_OK;
}

void CSearchPathsPage::onInitPage(DialogForm& form)
{
    // These pointers live as long as the form; each connection uses the form as its context, so it
    // ends with the form.
    m_list = FillListItem(form);
    m_up = form.itemAs<QPushButton>(IDC_PATHS_UP);
    m_down = form.itemAs<QPushButton>(IDC_PATHS_DOWN);
    m_remove = form.itemAs<QPushButton>(IDC_PATHS_REMOVE);
    m_up->setIcon(QIcon(QStringLiteral(":/dialogs/icon/%1").arg(IDI_PATHS_UP)));
    m_down->setIcon(QIcon(QStringLiteral(":/dialogs/icon/%1").arg(IDI_PATHS_DOWN)));
    m_up->setIconSize(QSize(16, 16));
    m_down->setIconSize(QSize(16, 16));
    QObject::connect(m_up, &QPushButton::clicked, &form, [this] { OnUp(); });
    QObject::connect(m_down, &QPushButton::clicked, &form, [this] { OnDown(); });
    QObject::connect(m_remove, &QPushButton::clicked, &form, [this] { OnRemove(); });
    QObject::connect(form.itemAs<QPushButton>(IDC_PATHS_ADD_FOLDER), &QPushButton::clicked, &form,
                     [this] { OnAddFolder(); });
    QObject::connect(m_list, &QListWidget::itemSelectionChanged, &form, [this] { OnSelectionChanged(); });
    // Filling waits until the form is shown, so targets are read only when the page appears.
    new ShowWatcher(&form, [this] { FillList(); });
}

// Once, when the page is first shown with an empty list: every target's paths in order.
void CSearchPathsPage::FillList()
{
    // Rows already present mean the list was filled or edited earlier, so returning here keeps
    // edits that are not yet applied.
    if (!m_list || m_list->count() != 0) return;
    platform::ui::WaitCursor wait;
    for (const ComPtr<IDispatch>& object : objects()) {
        auto target = object.as<IVYKSearchPaths>();
        QStringList stored;
        // A target without IVYKSearchPaths, or whose read fails, is skipped without a message.
        if (!target || FAILED(ReadTargetPaths(target.get(), stored))) continue;
        // Each target's paths go in at their own indices: with A = [a,b] and B = [c,a], B's c goes
        // to row 0, giving [c,a,b], and B's a is dropped as a duplicate.
        for (int i = 0; i < stored.size(); ++i)
            InsertPath(i, searchPathDisplayText(stored[i]));
    }
}

// A text listed already (two targets holding one list) is not listed twice.
void CSearchPathsPage::InsertPath(int row, const QString& text)
{
    const QStringList listed = ListedPaths();
    if (std::any_of(listed.begin(), listed.end(), [&](const QString& s) { return sameSearchPath(s, text); }))
        return;
    // The row is clamped to the count, so a later target's longer list still appends.
    m_list->insertItem(std::min(row, m_list->count()), new QListWidgetItem(PathIcon(text), text));
}

QStringList CSearchPathsPage::ListedPaths() const
{
    QStringList paths;
    for (int i = 0; m_list && i < m_list->count(); ++i)
        paths.append(m_list->item(i)->text());
    return paths;
}

void CSearchPathsPage::OnSelectionChanged()
{
    const QList<QListWidgetItem*> selected = m_list->selectedItems();
    // The list allows one selection, so only the first selected row counts.
    const int row = selected.isEmpty() ? -1 : m_list->row(selected.front());
    EnableButton(m_remove, row >= 0);
    EnableButton(m_up, row > 0);
    // Down needs a row below: in three rows, row 2 enables Remove and Up but not Down.
    EnableButton(m_down, row >= 0 && row < m_list->count() - 1);
}

void CSearchPathsPage::OnUp()
{
    MoveSelected(-1);
}

void CSearchPathsPage::OnDown()
{
    MoveSelected(+1);
}

void CSearchPathsPage::MoveSelected(int step)
{
    const QList<QListWidgetItem*> selected = m_list ? m_list->selectedItems() : QList<QListWidgetItem*>();
    if (selected.isEmpty()) return;
    const int row = m_list->row(selected.front());
    const int target = row + step;
    if (target < 0 || target >= m_list->count()) return;
    // takeItem and insertItem move the same item object, so it can be made current and selected
    // again at its new row.
    QListWidgetItem* item = m_list->takeItem(row);
    m_list->insertItem(target, item);
    m_list->setCurrentItem(item);
    item->setSelected(true);
    MarkDirty();
}

void CSearchPathsPage::OnRemove()
{
    const QList<QListWidgetItem*> selected = m_list ? m_list->selectedItems() : QList<QListWidgetItem*>();
    if (selected.isEmpty()) return;
    // takeItem hands the item back to the caller, so it is deleted here; the buttons are then
    // updated for whatever selection remains.
    delete m_list->takeItem(m_list->row(selected.front()));
    OnSelectionChanged();
    MarkDirty();
}

void CSearchPathsPage::OnAddFolder()
{
    if (!m_list) return;
    const QList<QListWidgetItem*> selected = m_list->selectedItems();
    // The selected row's text, if any, is where the folder prompt starts.
    const std::optional<QString> folder =
        PromptFolder(selected.isEmpty() ? QString() : selected.front()->text());
    if (!folder || folder->isEmpty()) return;
    // An equal entry is removed first, so an added folder moves to the top instead of being listed
    // twice; one match is enough because rows are added only by InsertPath and by this method, and
    // neither adds duplicates.
    for (int i = 0; i < m_list->count(); ++i) {
        if (sameSearchPath(m_list->item(i)->text(), *folder)) {
            delete m_list->takeItem(i);
            break;
        }
    }
    // Row 0 is the first entry Apply writes.
    m_list->insertItem(0, new QListWidgetItem(PathIcon(*folder), *folder));
    OnSelectionChanged();
    MarkDirty();
}

std::optional<QString> CSearchPathsPage::PromptFolder(const QString& startPath)
{
    QWidget* owner = m_list ? m_list->window() : nullptr;
    // When set, m_folderPrompt replaces the folder dialog and gets the same start path and owner
    // window.
    if (m_folderPrompt) return m_folderPrompt(startPath, owner);
    CFolderDlg dialog(DialogsString(IDS_ADD_FOLDER_TITLE), FolderTreeSearchPaths, owner);
    dialog.SetStartPath(startPath);
    // Any result other than IDC_FOLDER_OK gives no folder.
    if (dialog.DoModal() != IDC_FOLDER_OK) return std::nullopt;
    return dialog.ResultPath();
}

// The site hears only a change of state.
void CSearchPathsPage::MarkDirty()
{
    if (!isDirty()) setDirty(true);
}

HRESULT CSearchPathsPage::Apply()
{
    Q_ASSERT_X(!m_list || m_list->thread() == QThread::currentThread(), "CSearchPathsPage::Apply",
               "called on the thread of the page's widget");
    // Without a list the page was never initialised: being dirty then is unexpected, and a clean
    // page has nothing to write.
    if (!m_list) return isDirty() ? E_UNEXPECTED : S_OK;
    QStringList texts;
    // The texts are converted once, so every target gets the same stored list.
    for (const QString& shown : ListedPaths())
        texts.append(searchPathStoredText(shown));
    std::vector<TargetList> touched;
    for (const ComPtr<IDispatch>& object : objects()) {
        auto paths = object.as<IVYKSearchPaths>();
        if (!paths) continue;
        TargetList target{paths, {}, false};
        // The read comes before the write so that `former` holds what Restore needs; a target
        // whose read fails is not pushed and is not restored.
        HRESULT hr = ReadTargetPaths(paths.get(), target.former);
        if (SUCCEEDED(hr)) {
            touched.push_back(target);
            hr = WriteTargetPaths(paths.get(), texts);
        }
        if (SUCCEEDED(hr)) {
            touched.back().saved = true;
            hr = paths->Save();
        }
        // A failure at any step stops Apply: earlier targets already written and saved are rolled
        // back too, and the page stays dirty.
        if (FAILED(hr)) {
            ShowObjectErrorMessage(hr, paths.get(), form());
            Restore(touched);
            return hr;
        }
    }
    // The page is marked clean only after every target has been written and saved.
    if (isDirty()) setDirty(false);
    return S_OK;
}

// Every target touched gets its former list back, saved again when it had been asked to save; what they
// answer changes nothing now.
void CSearchPathsPage::Restore(const std::vector<TargetList>& touched)
{
    for (const TargetList& target : touched) {
        // A target whose write failed partway gets its whole former list back.
        WriteTargetPaths(target.paths.get(), target.former);
        if (target.saved) target.paths->Save();
    }
}

} // namespace dialogs
