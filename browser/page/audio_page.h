// CAudioPage: the base of the suite's audio property pages. On the left the folders and drives of the folder
// namespace (item 252, a lazy tree: audio_folder_tree.h), on the right the store tree (253) of the chosen
// folder: its store files and audio shortcuts grouped by location and day or by day and location (switched
// with button 288, named by label 287). Line 280 shows the chosen folder, line 281 describes the chosen leaf.
// Derived pages add their own items and override the hooks.
//
// Lifetime: the page's widget is made by Activate and dies with its frame or by Deactivate; the trees, the
// folder model, the store model and the listing state live in a state object of that widget and die with it,
// so a page activated again after its widget died starts afresh (first show selects the default folder).
//
// Thread rule: the UI thread (PropertyPageBase::Activate checks it).
#pragma once

#include "browser/page/audio_folder_tree.h"
#include "browser/page/velm_files.h"
#include "interfaces/vyk_bag.h"
#include "platform/ui/property_page.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QTreeView;
class QTreeWidget;
class QTreeWidgetItem;

// The items of the page template.
inline constexpr int IDC_AUDIO_FOLDERS = 252;
inline constexpr int IDC_AUDIO_STORE = 253;
inline constexpr int IDC_AUDIO_FOLDER_LINE = 280;
inline constexpr int IDC_AUDIO_INFO_LINE = 281;
inline constexpr int IDC_AUDIO_SORT_LABEL = 287;
inline constexpr int IDC_AUDIO_SORT_SWITCH = 288;

// The groupings of the store tree.
enum class StoreSortOrder { ByLocation = 0, ByDay = 1 };

class AudioPageState;

class CAudioPage : public platform::ui::PropertyPageBase {
public:
    CAudioPage();
    ~CAudioPage() override;

    // The template of the base's items; derived pages add theirs to it.
    static platform::ui::DialogTemplate AudioPageTemplate();
    // The base's items laid out on the wide page (template 106, 317 x 202) of the disk browser and the save
    // page, with room below the trees for their buttons.
    static platform::ui::DialogTemplate WideAudioPageTemplate();

    // The default selection compare: roots by kind, folders by path (see comparePathToFolder).
    static int CompareFolderNodes(const CNodeInfo& target, const CNodeInfo& node);

    // The widgets and models while the page's widget lives (else null).
    QTreeView* FolderTree() const;
    FolderTreeModel* FolderModel() const;
    QTreeWidget* StoreTree() const;
    CVelmFiles* StoreFiles() const;
    QLabel* FolderLine() const;
    QLabel* InfoLine() const;
    QLabel* SortLabel() const;
    QPushButton* SortSwitch() const;

    QString CurrentFolder() const;
    void SetDefaultFolder(const QString& folder) { m_defaultFolder = folder; }
    const QString& DefaultFolder() const { return m_defaultFolder; }
    StoreSortOrder SortOrder() const { return m_sortOrder; }
    void SetIncludeShortcuts(bool include) { m_includeShortcuts = include; }

    // Lists the sub-folders of a node once (invalid: the top level); false when the listing failed, and the
    // node keeps its placeholder.
    bool ExpandFolderNode(const QModelIndex& item);
    // Expands parent, then walks to path below it and selects it (or the deepest ancestor reached); true
    // when the folder itself was found.
    bool SelectFolder(const QModelIndex& parent, const QString& path);
    // Shows the hidden folder (a name with a leading dot) that is the next step from `folder` towards
    // `target`; false when the next step is no such folder.
    bool AppendHiddenStep(const QModelIndex& folder, const QString& target);
    // Walks the children of parent with the compare; see SelectFolder.
    bool SelectMatchingItem(const QModelIndex& parent, const CNodeInfo& target,
                            const FolderNodeCompare& compare);
    // Lists the store files of a node's folder into the store tree.
    void FillStoreTree(const QModelIndex& item);
    void ClearStoreTree(bool emptyModel);
    void OnSwitchSortOrder();
    // Describes the store tree's current item in the information line.
    void UpdateInfoText();

protected:
    // Reads a value as the type asked for; false when it is missing or cannot be that type.
    static bool ReadAs(IPropertyBag* bag, const QString& name, Variant& value, VARTYPE type,
                       IErrorLog* errorLog);

    // Sets a bag's SubSection to the page's for the length of a scope, and to none at its end.
    class PageSubSection {
    public:
        PageSubSection(IPropertyBag* bag, const QString& subSection);
        ~PageSubSection();
        PageSubSection(const PageSubSection&) = delete;
        PageSubSection& operator=(const PageSubSection&) = delete;

    private:
        ComPtr<IVYKBag> m_bag;
    };

    // Sets the page's template and title; help is "Playback.hlp", context 0.
    void setAudioPage(platform::ui::DialogTemplate dialog, QString title);

    // Folder enumeration: the sub-folders of a node (none: the top level), one by one.
    virtual HRESULT BeginFolderEnum(const CNodeInfo* node);
    virtual bool NextSubFolder(std::unique_ptr<CNodeInfo>& node);
    // File search in a node's folder: names matching the pattern, one by one (size 0: the listing gives
    // none).
    virtual bool BeginFileSearch(const CNodeInfo* node, const QString& pattern);
    virtual bool FindNextFile(QString& name, DWORD& size);

    // Hooks of the derived pages.
    virtual void OnInitPage(platform::ui::DialogForm& form) { (void)form; }
    // The page's widget is being destroyed; its items are gone already.
    virtual void OnDestroyPage() {}
    virtual void OnLeafSelected(CEnumFiles* leaf) { (void)leaf; }
    virtual void OnNoLeafSelected() {}
    virtual void OnFolderSelected(const CNodeInfo* node) { (void)node; }

    // Orders a node's children after listing (none: as listed).
    void SetFolderSortCompare(std::function<bool(const CNodeInfo&, const CNodeInfo&)> less)
    {
        m_sortCompare = std::move(less);
    }
    void SetFolderSelectCompare(FolderNodeCompare compare) { m_selectCompare = std::move(compare); }

    void onInitPage(platform::ui::DialogForm& form) final;
    void exchange(platform::ui::PageExchange& exchange) override { (void)exchange; }

private:
    friend class AudioPageState;
    void OnShowWindow();
    void OnDestroy();
    void OnFolderSelChanged(const QModelIndex& item);
    void OnFolderExpanded(const QModelIndex& item);
    void FillGroups(QTreeWidgetItem* parent, bool byDay, CEnumFiles* group);
    QString DateText(const CVelmDay* day) const;
    void UpdateSortLabel();
    void ClearTrees();
    void SetInfoText(const QString& text);
    void ListStoreFiles();

    AudioPageState* state() const;

    QString m_defaultFolder;
    StoreSortOrder m_sortOrder = StoreSortOrder::ByLocation;
    bool m_includeShortcuts = true;
    std::function<bool(const CNodeInfo&, const CNodeInfo&)> m_sortCompare;
    FolderNodeCompare m_selectCompare;
    QPointer<AudioPageState> m_state;
};
