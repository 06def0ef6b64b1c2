#include "browser/page/audio_page.h"

#include "browser/page/audio_page_strings.h"
#include "browser/page/leaf_measure.h"
#include "platform/ui/ui_services.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace platform::ui;
using platform::shell::FolderEntry;
using platform::shell::FolderNamespace;
using platform::shell::FolderRoot;

namespace {

constexpr int kGroupRole = Qt::UserRole;
const QString kStoreSearch = QStringLiteral("*_*_*.wav");
const QString kShortcutSearch = QStringLiteral("*_*_*.vyk");

// An icon of the page's art with its selected picture.
QIcon ArtIcon(int normal, int selected)
{
    QIcon icon(QStringLiteral(":/browser-page/icon/%1").arg(normal));
    icon.addFile(QStringLiteral(":/browser-page/icon/%1").arg(selected), {}, QIcon::Selected);
    return icon;
}

// Puts a widget over the whole of a template's custom item.
template <class W> W* FillCustomItem(DialogForm& form, int id)
{
    QWidget* holder = form.item(id);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* widget = new W(holder);
    layout->addWidget(widget);
    // Tab reaches it in the item's turn (made last, it came after every item of the form).
    QWidget::setTabOrder(holder, widget);
    holder->setFocusProxy(widget);
    return widget;
}

// Scrolls the tree to an item: down to its row, and sideways so that its icon and name are in view (a deep
// item's lie right of the view; the tree's own scroll goes sideways to the column's start alone).
void ScrollToItem(QTreeView& tree, const QModelIndex& index)
{
    // The column's width and the scroll bars for the items shown now, not at the next layout.
    tree.resizeColumnToContents(0);
    tree.doItemsLayout();
    tree.scrollTo(index);
    const QRect cell = tree.visualRect(index); // to the column's end
    const QRect item(cell.topLeft(), QSize(tree.sizeHintForIndex(index).width(), cell.height()));
    const int width = tree.viewport()->width();
    QScrollBar* bar = tree.horizontalScrollBar();
    if (item.right() >= width)
        bar->setValue(bar->value() + std::min(item.left(), item.right() + 1 - width));
    else if (item.left() < 0)
        bar->setValue(bar->value() + item.left());
}

} // namespace

// What lives as long as the page's widget: the items, the models and the listing state.
class AudioPageState final : public QObject {
public:
    AudioPageState(CAudioPage* page, DialogForm& form) : QObject(&form), m_page(page)
    {
        form.installEventFilter(this);
    }
    ~AudioPageState() override
    {
        if (m_page) m_page->OnDestroy();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && m_page && watched == parent()) m_page->OnShowWindow();
        return false;
    }

    CAudioPage* m_page;
    QTreeView* folders = nullptr;
    FolderTreeModel* model = nullptr;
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

    FolderNamespace space;
    std::vector<FolderEntry> pendingFolders; // a root's children
    std::vector<QString> pendingNames;       // else the sub-folders of pendingParent
    QString pendingParent;
    std::size_t nextFolder = 0;

    // A file search: the folder's file names, read once per fill of the store tree, filtered per pattern.
    std::optional<std::vector<QString>> listing;
    QString listingFolder;
    QString searchPattern;
    std::size_t nextFile = 0;
};

// Sets the notification guard for its lifetime.
class NotificationGuard {
public:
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

AudioPageState* CAudioPage::state() const
{
    return m_state.data();
}

QTreeView* CAudioPage::FolderTree() const
{
    return m_state ? m_state->folders : nullptr;
}
FolderTreeModel* CAudioPage::FolderModel() const
{
    return m_state ? m_state->model : nullptr;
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
    m_state = s;
    s->folders = FillCustomItem<QTreeView>(form, IDC_AUDIO_FOLDERS);
    s->folders->setHeaderHidden(true);
    s->folders->setUniformRowHeights(true);
    // Names are never cut: the column is as wide as the items shown, and the tree scrolls sideways.
    s->folders->header()->setStretchLastSection(false);
    s->folders->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    s->model = new FolderTreeModel(s);
    s->folders->setModel(s->model);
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

    QObject::connect(s->folders, &QTreeView::expanded, s,
                     [this](const QModelIndex& item) { OnFolderExpanded(item); });
    QObject::connect(s->folders->selectionModel(), &QItemSelectionModel::currentChanged, s,
                     [this](const QModelIndex& current) {
                         if (!m_state->guard) OnFolderSelChanged(current);
                     });
    QObject::connect(s->store, &QTreeWidget::currentItemChanged, s, [this] {
        if (!m_state->guard && m_state->store->topLevelItemCount() > 0) UpdateInfoText();
    });
    QObject::connect(s->sortSwitch, &QPushButton::clicked, s, [this] { OnSwitchSortOrder(); });
    OnInitPage(form);
}

void CAudioPage::OnShowWindow()
{
    AudioPageState* s = state();
    if (s->currentFolder.isEmpty()) {
        ClearTrees();
        ExpandFolderNode({});
        SelectFolder({}, m_defaultFolder);
    }
    s->folders->setFocus();
}

void CAudioPage::OnDestroy()
{
    OnDestroyPage();
    m_state = nullptr;
}

bool CAudioPage::ExpandFolderNode(const QModelIndex& item)
{
    AudioPageState* s = state();
    if (!s) return false;
    WaitCursor wait;
    if (item.isValid() ? !s->model->hasPlaceholder(item) : s->model->rowCount() > 0) return true;
    if (FAILED(BeginFolderEnum(s->model->nodeInfo(item)))) return false; // the placeholder stays
    std::vector<std::unique_ptr<CNodeInfo>> records;
    for (std::unique_ptr<CNodeInfo> node; NextSubFolder(node);)
        records.push_back(std::move(node));
    if (m_sortCompare) {
        auto less = [this](const auto& a, const auto& b) { return m_sortCompare(*a, *b); };
        if (!std::is_sorted(records.begin(), records.end(), less))
            std::sort(records.begin(), records.end(), less);
    }
    s->model->appendChildren(item, std::move(records));
    return true;
}

HRESULT CAudioPage::BeginFolderEnum(const CNodeInfo* node)
{
    AudioPageState* s = state();
    if (!s) return E_UNEXPECTED;
    s->pendingFolders.clear();
    s->pendingNames.clear();
    s->nextFolder = 0;
    m_sortCompare = nullptr;
    if (!node) {
        s->pendingFolders = FolderNamespace::roots();
        return S_OK;
    }
    const auto* shell = dynamic_cast<const CShellNodeInfo*>(node);
    if (!shell) return S_OK;
    if (shell->GetRoot() != FolderRoot::None) {
        s->pendingFolders = s->space.rootChildren(shell->GetRoot());
        return S_OK;
    }
    auto names = FolderNamespace::listSubFolderNames(shell->GetPath());
    if (!names) return E_FAIL;
    s->pendingNames = std::move(*names); // sorted by display name already
    s->pendingParent = shell->GetPath();
    return S_OK;
}

bool CAudioPage::NextSubFolder(std::unique_ptr<CNodeInfo>& node)
{
    AudioPageState* s = state();
    if (!s) return false;
    if (s->nextFolder < s->pendingFolders.size()) {
        node = std::make_unique<CShellNodeInfo>(s->pendingFolders[s->nextFolder++]);
        return true;
    }
    if (s->nextFolder < s->pendingNames.size()) {
        node =
            std::make_unique<CShellNodeInfo>(s->pendingParent, std::move(s->pendingNames[s->nextFolder++]));
        return true;
    }
    s->pendingFolders.clear();
    s->pendingNames.clear();
    s->nextFolder = 0;
    return false;
}

bool CAudioPage::BeginFileSearch(const CNodeInfo* node, const QString& pattern)
{
    AudioPageState* s = state();
    if (!s || !node || node->GetPath().isEmpty()) return false;
    const QString folder = platform::shell::withoutTrailingSeparators(node->GetPath());
    if (!s->listing || s->listingFolder != folder) {
        s->listing = FolderNamespace::listFileNames(folder);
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
    while (s->nextFile < s->listing->size()) {
        const QString& candidate = (*s->listing)[s->nextFile++];
        if (!platform::shell::matchesWildcard(candidate, s->searchPattern)) continue;
        name = candidate;
        size = 0;
        return true;
    }
    s->searchPattern.clear();
    return false;
}

bool CAudioPage::SelectFolder(const QModelIndex& parent, const QString& path)
{
    ExpandFolderNode(parent);
    if (path.isEmpty()) return false;
    const QString target = platform::shell::withoutTrailingSeparators(path);
    const CNodeInfo node(target, target.section(QLatin1Char('/'), -1));
    return SelectMatchingItem(parent, node,
                              m_selectCompare ? m_selectCompare : FolderNodeCompare(CompareFolderNodes));
}

bool CAudioPage::SelectMatchingItem(const QModelIndex& parent, const CNodeInfo& target,
                                    const FolderNodeCompare& compare)
{
    AudioPageState* s = state();
    if (!s) return false;
    QModelIndex remembered;
    bool found = false;
    QModelIndex level = parent;
    for (int row = 0;;) {
        if (row >= s->model->rowCount(level)) {
            // The listing leaves hidden folders out: one on the way to the target is shown all the same.
            if (!remembered.isValid() || remembered != level || !AppendHiddenStep(level, target.GetPath()))
                break;
        }
        const QModelIndex child = s->model->index(row, 0, level);
        const CNodeInfo* node = s->model->nodeInfo(child);
        const int where = node ? compare(target, *node) : -1;
        if (where == 0) {
            remembered = child;
            found = true;
            break;
        }
        if (where < 0) {
            ++row;
            continue;
        }
        remembered = child;
        if (!ExpandFolderNode(child)) break;
        s->folders->expand(child);
        level = child;
        row = 0;
    }
    if (remembered.isValid()) {
        s->folders->setCurrentIndex(remembered);
        ScrollToItem(*s->folders, remembered);
    }
    return found;
}

bool CAudioPage::AppendHiddenStep(const QModelIndex& folder, const QString& target)
{
    AudioPageState* s = state();
    const CNodeInfo* node = s ? s->model->nodeInfo(folder) : nullptr;
    if (!node || node->GetPath().isEmpty()) return false;
    const QString base = platform::shell::withoutTrailingSeparators(node->GetPath());
    const QString below = platform::shell::withoutTrailingSeparators(target);
    if (!below.startsWith(base + u'/') && !(base == QLatin1String("/") && below.startsWith(u'/')))
        return false;
    const QString name = below.mid(base == QLatin1String("/") ? 1 : base.size() + 1).section(u'/', 0, 0);
    if (!name.startsWith(u'.') || name == QLatin1String(".") || name == QLatin1String("..") ||
        !QFileInfo(base + u'/' + name).isDir())
        return false;
    std::vector<std::unique_ptr<CNodeInfo>> step;
    step.push_back(std::make_unique<CShellNodeInfo>(base, name));
    return s->model->appendChildren(folder, std::move(step)) == 1;
}

int CAudioPage::CompareFolderNodes(const CNodeInfo& target, const CNodeInfo& node)
{
    if (node.GetPath().isEmpty()) {
        const auto* shell = dynamic_cast<const CShellNodeInfo*>(&node);
        return shell && shell->GetRoot() == FolderRoot::Computer ? 1 : -1;
    }
    return platform::shell::comparePathToFolder(target.GetPath(), node.GetPath());
}

void CAudioPage::OnFolderExpanded(const QModelIndex& item)
{
    if (!ExpandFolderNode(item)) state()->folders->collapse(item);
}

void CAudioPage::OnFolderSelChanged(const QModelIndex& item)
{
    FillStoreTree(item);
    OnFolderSelected(state()->model->nodeInfo(item));
}

void CAudioPage::ListStoreFiles()
{
    AudioPageState* s = state();
    const QString prefix = platform::shell::joinPath(s->currentFolder, QString());
    QString name;
    DWORD size = 0;
    while (FindNextFile(name, size)) {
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
    ClearStoreTree(true);
    const CNodeInfo* node = s->model->nodeInfo(item);
    s->currentFolder = node ? platform::shell::withoutTrailingSeparators(node->GetPath()) : QString();
    s->folderLine->setText(
        s->folderLine->fontMetrics().elidedText(s->currentFolder, Qt::ElideMiddle, s->folderLine->width()));
    s->folderLine->setToolTip(s->currentFolder);
    if (BeginFileSearch(node, kStoreSearch)) {
        ListStoreFiles();
        if (m_includeShortcuts && BeginFileSearch(node, kShortcutSearch)) ListStoreFiles();
    }
    s->listing.reset(); // a listing serves one fill
    {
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
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(s->store);
        item->setText(0, text);
        item->setData(0, kGroupRole, QVariant::fromValue(quintptr(entry)));
        item->setIcon(0, parent && entry->IsShortcut() ? s->shortcutIcon : s->groupIcon);
        if (!parent) {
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
    ClearStoreTree(false);
    {
        NotificationGuard guard(s->guard);
        FillGroups(nullptr, m_sortOrder == StoreSortOrder::ByDay, nullptr);
    }
    s->store->scrollToTop();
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
        if (emptyModel) s->files.RemoveAll();
    }
    OnNoLeafSelected();
}

void CAudioPage::ClearTrees()
{
    AudioPageState* s = state();
    NotificationGuard guard(s->guard);
    s->model->clear();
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
    auto* group = item ? reinterpret_cast<CEnumFiles*>(item->data(0, kGroupRole).value<quintptr>()) : nullptr;
    if (!group || item->childCount() > 0) {
        SetInfoText({});
        OnNoLeafSelected();
        return;
    }
    if (group->GetCount() == 0) return;
    const CVelmFile* first = group->GetItem(0);
    if (IsShortcutFileName(first->GetName())) {
        SetInfoText(LeafInfoText(true, first->GetStartFileTime(), {}, 0));
    } else {
        SizeLeafFiles(*group);
        FILETIME rangeEnd{};
        const ULONGLONG total = MeasureLeafAudio(*group, rangeEnd);
        SetInfoText(LeafInfoText(false, first->GetStartFileTime(), rangeEnd, total));
    }
    OnLeafSelected(group);
}
