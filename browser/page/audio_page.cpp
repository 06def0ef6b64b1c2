/*
 * Builds and runs the audio page. onInitPage creates an AudioPageState as a child of the form; it
 * holds the folder tree, the store tree and the labels, and the view signals are connected to the
 * page's handlers. On a show with no current folder, the trees are cleared, the top level is
 * listed and the default folder is selected. Selecting a folder fills the store tree: the folder's
 * names are read once, filtered per pattern into CVelmFiles, and grouped by location or by day.
 * While trees are cleared or refilled, NotificationGuard sets the guard flag so the signal
 * handlers ignore those changes.
 */
#include "browser/page/audio_page.h"

#include "browser/page/audio_page_strings.h"
#include "browser/page/leaf_measure.h"
#include "platform/ui/ui_services.h"

#include <QDir>
#include <QEvent>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace platform::ui;
using platform::shell::FolderNamespace;

namespace {

// Each store item keeps its group pointer as a quintptr under this role, and UpdateInfoText reads
// it back with the same role.
constexpr int kGroupRole = Qt::UserRole;
// The patterns FindNextFile passes to matchesWildcard: store files first, then shortcuts when
// m_includeShortcuts is set.
const QString kStoreSearch = QStringLiteral("*_*_*.wav");
const QString kShortcutSearch = QStringLiteral("*_*_*.vyk");

// An icon of the page's art with its selected picture.
QIcon ArtIcon(int normal, int selected)
{
    QIcon icon(QStringLiteral(":/browser-page/icon/%1").arg(normal));
    // The second picture is used only in the Selected mode, so a selected row shows it in place of
    // the normal one.
    icon.addFile(QStringLiteral(":/browser-page/icon/%1").arg(selected), {}, QIcon::Selected);
    return icon;
}

// Puts a widget over the whole of a template's custom item.
template <class W> W* FillCustomItem(DialogForm& form, int id)
{
    QWidget* holder = form.item(id);
    auto* layout = new QVBoxLayout(holder);
    // Zero margins let the widget fill the template item's whole rectangle.
    layout->setContentsMargins(0, 0, 0, 0);
    auto* widget = new W(holder);
    layout->addWidget(widget);
    // Tab reaches it in the item's turn (made last, it came after every item of the form).
    QWidget::setTabOrder(holder, widget);
    // Focus given to the holder, by tab or by the form, goes on to the widget inside it.
    holder->setFocusProxy(widget);
    return widget;
}

} // namespace

// What lives as long as the page's widget: the items, the models and the listing state.
class AudioPageState final : public QObject {
public:
    // Parenting to the form makes the state, and everything it owns, die with the page's widget.
    AudioPageState(CAudioPage* page, DialogForm& form) : QObject(&form), m_page(page)
    {
        form.installEventFilter(this);
    }
    ~AudioPageState() override
    {
        // m_page is null when the page object died first, so nothing is called on it.
        if (m_page) m_page->OnDestroy();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only the form's own show events are handled; returning false lets every event go on as
        // usual.
        if (event->type() == QEvent::Show && m_page && watched == parent()) m_page->OnShowWindow();
        return false;
    }

    CAudioPage* m_page;
    std::unique_ptr<AudioFolderTree> folders;
    QTreeWidget* store = nullptr;
    QLabel* folderLine = nullptr;
    QLabel* infoLine = nullptr;
    QLabel* sortLabel = nullptr;
    QPushButton* sortSwitch = nullptr;
    QIcon groupIcon;
    QIcon shortcutIcon;

    CVelmFiles files;
    QString currentFolder;
    bool guard = false; // set while the trees are cleared or refilled
    // Long dates by day number: the days of many locations share dates, and formatting reads the locale.
    QHash<qint64, QString> dateTexts;

    // A file search: the folder's file names, read once per fill of the store tree, filtered per pattern.
    std::optional<std::vector<QString>> listing;
    // The folder the cached listing was read from; BeginFileSearch reads again only for another
    // folder or when no listing is held.
    QString listingFolder;
    QString searchPattern;
    // Index of the next name FindNextFile checks; each BeginFileSearch resets it to 0.
    std::size_t nextFile = 0;
};

// Sets the notification guard for its lifetime.
class NotificationGuard {
public:
    // Saving the old value means a nested guard restores true on exit instead of clearing the
    // outer guard.
    explicit NotificationGuard(bool& guard) : m_guard(guard), m_was(guard) { guard = true; }
    ~NotificationGuard() { m_guard = m_was; }
    NotificationGuard(const NotificationGuard&) = delete;
    NotificationGuard& operator=(const NotificationGuard&) = delete;

private:
    bool& m_guard;
    bool m_was;
};

CAudioPage::CAudioPage() : m_defaultFolder(QDir::homePath())
{
    setAudioPage(AudioPageTemplate(), QString());
}

CAudioPage::~CAudioPage()
{
    // Clears the back pointer so the state's destructor makes no call into a page that is gone.
    if (m_state) m_state->m_page = nullptr;
}

void CAudioPage::setAudioPage(DialogTemplate dialog, QString title)
{
    setPage(std::move(dialog), std::move(title), AudioPageString(IDS_PLAYBACK_HELP), 0);
}

DialogTemplate CAudioPage::AudioPageTemplate()
{
    DialogTemplate t;
    t.fontFace = QStringLiteral("MS Sans Serif");
    t.size = QSize(300, 170);
    t.items = {
        {65535, DialogItemKind::Label, QStringLiteral("&Folders/Drives"), 0, QRect(7, 6, 140, 9), {}},
        {IDC_AUDIO_FOLDERS,
         DialogItemKind::Custom,
         {},
         ItemStyleTabStop,
         QRect(7, 17, 140, 110),
         QStringLiteral("SysTreeView32")},
        {IDC_AUDIO_SORT_LABEL, DialogItemKind::Label, {}, 0, QRect(154, 6, 116, 9), {}},
        {IDC_AUDIO_SORT_SWITCH, DialogItemKind::PushButton, {}, ItemStyleTabStop, QRect(277, 2, 16, 14), {}},
        {IDC_AUDIO_STORE,
         DialogItemKind::Custom,
         {},
         ItemStyleTabStop,
         QRect(154, 17, 139, 110),
         QStringLiteral("SysTreeView32")},
        {IDC_AUDIO_FOLDER_LINE, DialogItemKind::Label, {}, 0, QRect(7, 132, 286, 9), {}},
        {IDC_AUDIO_INFO_LINE, DialogItemKind::Label, {}, 0, QRect(7, 144, 286, 20), {}},
    };
    return t;
}

DialogTemplate CAudioPage::WideAudioPageTemplate()
{
    // Starts from the base template and moves only the items listed in places; any item not listed
    // keeps its base rectangle.
    DialogTemplate t = AudioPageTemplate();
    t.size = QSize(317, 202);
    const std::pair<int, QRect> places[] = {
        {65535, QRect(7, 10, 66, 8)},
        {IDC_AUDIO_FOLDERS, QRect(7, 21, 148, 141)},
        {IDC_AUDIO_SORT_SWITCH, QRect(162, 5, 17, 15)},
        {IDC_AUDIO_SORT_LABEL, QRect(183, 10, 66, 8)},
        {IDC_AUDIO_STORE, QRect(162, 21, 148, 141)},
        {IDC_AUDIO_FOLDER_LINE, QRect(7, 164, 148, 11)},
        {IDC_AUDIO_INFO_LINE, QRect(162, 165, 148, 20)},
    };
    for (DialogItem& item : t.items)
        for (const auto& [id, rect] : places)
            if (item.id == id) item.rect = rect;
    return t;
}

AudioPageState* CAudioPage::state() const
{
    // m_state is a QPointer, so this returns null once the state object has been destroyed with
    // the widget.
    return m_state.data();
}

QTreeView* CAudioPage::FolderTree() const
{
    return m_state ? m_state->folders->view() : nullptr;
}
FolderTreeModel* CAudioPage::FolderModel() const
{
    return m_state ? m_state->folders->model() : nullptr;
}
QTreeWidget* CAudioPage::StoreTree() const
{
    return m_state ? m_state->store : nullptr;
}
CVelmFiles* CAudioPage::StoreFiles() const
{
    return m_state ? &m_state->files : nullptr;
}
QLabel* CAudioPage::FolderLine() const
{
    return m_state ? m_state->folderLine : nullptr;
}
QLabel* CAudioPage::InfoLine() const
{
    return m_state ? m_state->infoLine : nullptr;
}
QLabel* CAudioPage::SortLabel() const
{
    return m_state ? m_state->sortLabel : nullptr;
}
QPushButton* CAudioPage::SortSwitch() const
{
    return m_state ? m_state->sortSwitch : nullptr;
}
QString CAudioPage::CurrentFolder() const
{
    return m_state ? m_state->currentFolder : QString();
}

// Dialog set-up: the trees, the sort switch with its tool tip and icon, the sort label, the store icons.
void CAudioPage::onInitPage(DialogForm& form)
{
    auto* s = new AudioPageState(this, form);
    // Must be set before UpdateSortLabel and the handlers run, because they reach the widgets
    // through state().
    m_state = s;
    // The state owns the folder model, so the model dies with the page's widget.
    s->folders = std::make_unique<AudioFolderTree>(FillCustomItem<QTreeView>(form, IDC_AUDIO_FOLDERS), s);
    s->store = FillCustomItem<QTreeWidget>(form, IDC_AUDIO_STORE);
    s->store->setHeaderHidden(true);
    s->store->setUniformRowHeights(true);
    s->folderLine = form.itemAs<QLabel>(IDC_AUDIO_FOLDER_LINE);
    s->infoLine = form.itemAs<QLabel>(IDC_AUDIO_INFO_LINE);
    s->sortLabel = form.itemAs<QLabel>(IDC_AUDIO_SORT_LABEL);
    s->sortSwitch = form.itemAs<QPushButton>(IDC_AUDIO_SORT_SWITCH);
    s->sortSwitch->setToolTip(AudioPageString(IDS_SWITCH_SORT_ORDER));
    s->sortSwitch->setIcon(QIcon(QStringLiteral(":/browser-page/icon/2017")));
    s->sortSwitch->setIconSize(QSize(16, 16));
    s->groupIcon = ArtIcon(506, 2018);
    s->shortcutIcon = ArtIcon(2019, 2020);
    UpdateSortLabel();

    QObject::connect(s->folders->view(), &QTreeView::expanded, s,
                     [this](const QModelIndex& item) { OnFolderExpanded(item); });
    QObject::connect(s->folders->view()->selectionModel(), &QItemSelectionModel::currentChanged, s,
                     [this](const QModelIndex& current) {
                         // currentChanged fired while the model is being cleared or refilled is
                         // ignored.
                         if (!m_state->guard) OnFolderSelChanged(current);
                     });
    QObject::connect(s->store, &QTreeWidget::currentItemChanged, s, [this] {
        // Skipped when the store tree is empty, such as after a clear.
        if (!m_state->guard && m_state->store->topLevelItemCount() > 0) UpdateInfoText();
    });
    QObject::connect(s->sortSwitch, &QPushButton::clicked, s, [this] { OnSwitchSortOrder(); });
    // The derived page's hook runs last, after every base item and connection is ready.
    OnInitPage(form);
}

void CAudioPage::OnShowWindow()
{
    AudioPageState* s = state();
    // Only when no folder is current: the first show after the widget was made, or after a fill
    // with no folder.
    if (s->currentFolder.isEmpty()) {
        ClearTrees();
        ExpandFolderNode({});
        // An invalid parent makes SelectFolder walk from the top level down to the default folder.
        SelectFolder({}, m_defaultFolder);
    }
    s->folders->view()->setFocus();
}

void CAudioPage::OnDestroy()
{
    OnDestroyPage();
    // From here on every accessor returns null, and handlers that check state() do nothing.
    m_state = nullptr;
}

bool CAudioPage::ExpandFolderNode(const QModelIndex& item)
{
    AudioPageState* s = state();
    if (!s) return false;
    WaitCursor wait;
    FolderTreeModel* model = s->folders->model();
    // Already listed: a folder whose placeholder is gone, even if its listing gave nothing, or a
    // top level that has rows. An empty top level is listed again.
    if (item.isValid() ? !model->hasPlaceholder(item) : model->rowCount() > 0) return true;
    // On failure nothing is appended, so the node keeps its expand button and can be tried again.
    if (FAILED(BeginFolderEnum(model->nodeInfo(item)))) return false; // the placeholder stays
    std::vector<std::unique_ptr<CNodeInfo>> records;
    for (std::unique_ptr<CNodeInfo> node; NextSubFolder(node);)
        records.push_back(std::move(node));
    if (m_sortCompare) {
        auto less = [this](const auto& a, const auto& b) { return m_sortCompare(*a, *b); };
        // The is_sorted check avoids sorting a listing that is already in order.
        if (!std::is_sorted(records.begin(), records.end(), less))
            std::sort(records.begin(), records.end(), less);
    }
    // appendChildren drops records that are null or have empty names, and clears the node's
    // placeholder.
    model->appendChildren(item, std::move(records));
    return true;
}

HRESULT CAudioPage::BeginFolderEnum(const CNodeInfo* node)
{
    AudioPageState* s = state();
    if (!s) return E_UNEXPECTED;
    // Each enumeration starts with no sort compare, so ExpandFolderNode sorts only when one is set
    // after this call, as a derived BeginFolderEnum can do.
    m_sortCompare = nullptr;
    return s->folders->beginEnum(node);
}

bool CAudioPage::NextSubFolder(std::unique_ptr<CNodeInfo>& node)
{
    AudioPageState* s = state();
    return s && s->folders->nextSubFolder(node);
}

bool CAudioPage::BeginFileSearch(const CNodeInfo* node, const QString& pattern)
{
    AudioPageState* s = state();
    if (!s || !node || node->GetPath().isEmpty()) return false;
    const QString folder = platform::shell::withoutTrailingSeparators(node->GetPath());
    // The listing is cached per folder, so the shortcut search in the same fill reuses the names
    // read for the store search.
    if (!s->listing || s->listingFolder != folder) {
        s->listing = FolderNamespace::listFileNames(folder);
        // After a failed read no listing is held, so the next search reads again.
        if (!s->listing) return false;
        s->listingFolder = folder;
    }
    s->searchPattern = pattern;
    s->nextFile = 0;
    return true;
}

bool CAudioPage::FindNextFile(QString& name, DWORD& size)
{
    AudioPageState* s = state();
    if (!s || !s->listing) return false;
    // Scans on from where the last call stopped. The size is always 0 because the listing carries
    // no sizes.
    while (s->nextFile < s->listing->size()) {
        const QString& candidate = (*s->listing)[s->nextFile++];
        if (!platform::shell::matchesWildcard(candidate, s->searchPattern)) continue;
        name = candidate;
        size = 0;
        return true;
    }
    // Once the names are used up the pattern is cleared, and later calls keep returning false
    // until a new search begins.
    s->searchPattern.clear();
    return false;
}

bool CAudioPage::SelectFolder(const QModelIndex& parent, const QString& path)
{
    // The parent is listed even when path is empty.
    ExpandFolderNode(parent);
    if (path.isEmpty()) return false;
    const QString target = platform::shell::withoutTrailingSeparators(path);
    // The node's name is the last '/' section of the path: "/home/u/rec" gives "rec".
    const CNodeInfo node(target, target.section(QLatin1Char('/'), -1));
    return SelectMatchingItem(parent, node,
                              m_selectCompare ? m_selectCompare : FolderNodeCompare(CompareFolderNodes));
}

bool CAudioPage::SelectMatchingItem(const QModelIndex& parent, const CNodeInfo& target,
                                    const FolderNodeCompare& compare)
{
    AudioPageState* s = state();
    // Levels entered during the walk are listed through ExpandFolderNode, and so through any
    // overridden enumeration.
    return s && s->folders->selectMatching(parent, target, compare, [this](const QModelIndex& item) {
        return ExpandFolderNode(item);
    });
}

bool CAudioPage::AppendHiddenStep(const QModelIndex& folder, const QString& target)
{
    AudioPageState* s = state();
    return s && s->folders->appendHiddenStep(folder, target);
}

int CAudioPage::CompareFolderNodes(const CNodeInfo& target, const CNodeInfo& node)
{
    return AudioFolderTree::compareNodes(target, node);
}

void CAudioPage::OnFolderExpanded(const QModelIndex& item)
{
    // When the listing fails, the item is collapsed again; its placeholder stays so a later expand
    // retries.
    if (!ExpandFolderNode(item)) state()->folders->view()->collapse(item);
}

void CAudioPage::OnFolderSelChanged(const QModelIndex& item)
{
    // The store is filled before the derived page is told about the new folder.
    FillStoreTree(item);
    OnFolderSelected(state()->folders->model()->nodeInfo(item));
}

void CAudioPage::ListStoreFiles()
{
    AudioPageState* s = state();
    const QString prefix = platform::shell::joinPath(s->currentFolder, QString());
    QString name;
    DWORD size = 0;
    while (FindNextFile(name, size)) {
        // Names that already begin with the current folder's joined prefix go to AddFile
        // unchanged; other names go to AddListedFile together with the folder.
        if (name.startsWith(prefix))
            s->files.AddFile(name, size);
        else
            s->files.AddListedFile(s->currentFolder, name, size);
    }
}

void CAudioPage::FillStoreTree(const QModelIndex& item)
{
    AudioPageState* s = state();
    if (!s) return;
    WaitCursor wait;
    // true also empties the files model, because a new folder needs new groups.
    ClearStoreTree(true);
    const CNodeInfo* node = s->folders->model()->nodeInfo(item);
    // An invalid item, or one with no info, leaves no current folder, so the next show selects the
    // default folder again.
    s->currentFolder = node ? platform::shell::withoutTrailingSeparators(node->GetPath()) : QString();
    s->folderLine->setText(
        s->folderLine->fontMetrics().elidedText(s->currentFolder, Qt::ElideMiddle, s->folderLine->width()));
    s->folderLine->setToolTip(s->currentFolder);
    if (BeginFileSearch(node, kStoreSearch)) {
        ListStoreFiles();
        // Shortcuts are searched only after the store search started and only when the page
        // includes them.
        if (m_includeShortcuts && BeginFileSearch(node, kShortcutSearch)) ListStoreFiles();
    }
    s->listing.reset(); // a listing serves one fill
    {
        // The guard keeps currentItemChanged from updating the info line while items are inserted.
        NotificationGuard guard(s->guard);
        FillGroups(nullptr, m_sortOrder == StoreSortOrder::ByDay, nullptr);
    }
    s->store->scrollToTop();
}

// Inserts the groups (top level: the model's; else the sub-groups of group) under parent; a top-level
// group gets its sub-groups at once and is expanded.
void CAudioPage::FillGroups(QTreeWidgetItem* parent, bool byDay, CEnumFiles* group)
{
    AudioPageState* s = state();
    if (!parent) s->dateTexts.clear(); // the locale may have changed since the last fill
    auto insert = [&](CEnumFiles* entry, const QString& text) {
        // Top-level groups go straight into the store tree; sub-groups go under their parent item.
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(s->store);
        item->setText(0, text);
        item->setData(0, kGroupRole, QVariant::fromValue(quintptr(entry)));
        // Only sub-groups can get the shortcut icon; every top-level group gets the group icon.
        item->setIcon(0, parent && entry->IsShortcut() ? s->shortcutIcon : s->groupIcon);
        if (!parent) {
            // Recursion goes one level deep: the nested call passes a non-null parent, so its
            // inserts do not recurse, and the tree has two levels.
            FillGroups(item, byDay, entry);
            item->setExpanded(true);
        }
    };
    if (!group) {
        if (byDay)
            for (int i = 0; i < s->files.GetDayCount(); ++i)
                insert(s->files.GetDayAt(i), DateText(s->files.GetDayAt(i)));
        else
            for (int i = 0; i < s->files.GetLocationCount(); ++i)
                insert(s->files.GetLocationAt(i), s->files.GetLocationAt(i)->GetName());
    } else if (byDay) {
        // In day order the top groups are days and their sub-groups are locations; location order
        // is the reverse.
        const auto* day = static_cast<CVelmDay*>(group);
        for (int i = 0; i < day->GetLocationCount(); ++i)
            insert(day->GetLocationAt(i), day->GetLocationAt(i)->GetName());
    } else {
        const auto* location = static_cast<CVelmLocation*>(group);
        for (int i = 0; i < location->GetDayCount(); ++i)
            insert(location->GetDayAt(i), DateText(location->GetDayAt(i)));
    }
}

QString CAudioPage::DateText(const CVelmDay* day) const
{
    auto& texts = m_state->dateTexts;
    // Starts truncated to the same whole number share one text: starts 45123.25 and 45123.75 both
    // use key 45123, so GetDateText runs once.
    const auto key = qint64(std::trunc(day->GetStart()));
    auto found = texts.find(key);
    if (found == texts.end()) found = texts.insert(key, day->GetDateText());
    return *found;
}

void CAudioPage::OnSwitchSortOrder()
{
    AudioPageState* s = state();
    if (!s) return;
    m_sortOrder =
        m_sortOrder == StoreSortOrder::ByLocation ? StoreSortOrder::ByDay : StoreSortOrder::ByLocation;
    UpdateSortLabel();
    // false keeps the files model, so the same groups are only inserted again in the other order.
    ClearStoreTree(false);
    {
        NotificationGuard guard(s->guard);
        FillGroups(nullptr, m_sortOrder == StoreSortOrder::ByDay, nullptr);
    }
    s->store->scrollToTop();
    // Afterwards, focus moves on to the widget that follows the switch in the focus chain.
    if (QWidget* next = s->sortSwitch->nextInFocusChain()) next->setFocus();
}

void CAudioPage::UpdateSortLabel()
{
    state()->sortLabel->setText(
        AudioPageString(m_sortOrder == StoreSortOrder::ByDay ? IDS_SORT_BY_DAY : IDS_SORT_BY_LOCATION));
}

void CAudioPage::ClearStoreTree(bool emptyModel)
{
    AudioPageState* s = state();
    if (!s) return;
    {
        NotificationGuard guard(s->guard);
        s->store->clear();
        s->infoLine->clear();
        // Emptying the model only inside the guard keeps handlers from reading groups that are
        // being freed.
        if (emptyModel) s->files.RemoveAll();
    }
    // Called after the guard ends, so the derived page learns that no leaf is selected.
    OnNoLeafSelected();
}

void CAudioPage::ClearTrees()
{
    AudioPageState* s = state();
    // The model reset emits currentChanged, which the guard keeps from starting a fill.
    NotificationGuard guard(s->guard);
    s->folders->model()->clear();
    s->store->clear();
    s->currentFolder.clear();
    s->folderLine->clear();
    s->infoLine->clear();
}

void CAudioPage::SetInfoText(const QString& text)
{
    state()->infoLine->setText(text);
}

void CAudioPage::UpdateInfoText()
{
    AudioPageState* s = state();
    if (!s) return;
    QTreeWidgetItem* item = s->store->currentItem();
    // The group pointer comes back from the quintptr stored by FillGroups; an item without that
    // data gives null.
    auto* group = item ? reinterpret_cast<CEnumFiles*>(item->data(0, kGroupRole).value<quintptr>()) : nullptr;
    // An item with children is a top-level group, not a leaf, so the info line is cleared.
    if (!group || item->childCount() > 0) {
        SetInfoText({});
        OnNoLeafSelected();
        return;
    }
    // An empty group leaves the info line as it is and calls no hook.
    if (group->GetCount() == 0) return;
    const CVelmFile* first = group->GetItem(0);
    // The first file's name decides the kind; a shortcut shows only its start time.
    if (IsShortcutFileName(first->GetName())) {
        SetInfoText(LeafInfoText(true, first->GetStartFileTime(), {}, 0));
    } else {
        SizeLeafFiles(*group);
        FILETIME rangeEnd{};
        // MeasureLeafAudio returns the total and writes the range's end into rangeEnd, after
        // SizeLeafFiles has filled in the group's sizes.
        const ULONGLONG total = MeasureLeafAudio(*group, rangeEnd);
        SetInfoText(LeafInfoText(false, first->GetStartFileTime(), rangeEnd, total));
    }
    OnLeafSelected(group);
}
