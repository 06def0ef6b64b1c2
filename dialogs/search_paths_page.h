// CSearchPathsPage ("VYK.SearchPathsPage.1"): the audio manager's property page (template 109). It lists the
// search paths of its objects (IVYKSearchPaths), lets the user add a folder through the folder dialog, remove
// one and change their order, and on Apply writes the list into every object, which saves it.
//
// Paths keep their case: the list shows a path without its "file://" (any case), with its own "/"; Apply
// puts "file://" in front of every text that holds no "://". Adding a folder already listed (the same by the
// audio manager's rule: the scheme in any case, the path exactly) moves it to the top.
//
// Apply is all or nothing: when an object refuses Clear, Append or Save, every object touched gets its former
// list back (and saves it again when it had saved), the object's description shows in an error box and the
// page stays dirty.
//
// Threads: apartment-threaded, UI thread only (the page base checks Activate; every handler runs from the
// page's widget).
#pragma once

#include "dialogs/folder_tree_ctrl.h"
#include "interfaces/vyk_dialogs.h"
#include "interfaces/vyk_services.h"
#include "platform/com/com_object.h"
#include "platform/com/dispatch.h"
#include "platform/ui/property_page.h"

#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QStringList>

#include <functional>
#include <optional>

namespace dialogs {

inline constexpr int IDD_SEARCH_PATHS_PAGE = 109;
inline constexpr int IDC_PATHS_LIST = 205;
inline constexpr int IDC_PATHS_UP = 206;
inline constexpr int IDC_PATHS_DOWN = 207;
inline constexpr int IDC_PATHS_ADD_FOLDER = 203;
inline constexpr int IDC_PATHS_REMOVE = 210;

// The icons of the Up and Down buttons.
inline constexpr int IDI_PATHS_UP = 203;
inline constexpr int IDI_PATHS_DOWN = 204;

// A stored search path as the list shows it: without a leading "file://" (any case).
QString searchPathDisplayText(const QString& stored);
// A listed text as Apply stores it: "file://" in front unless it holds "://".
QString searchPathStoredText(const QString& shown);

class CSearchPathsPage final
    : public platform::ComObject<CSearchPathsPage, platform::ui::PropertyPageBase,
                                 platform::DispatchImpl<CSearchPathsPage, IVYKPageOrder>> {
public:
    static const platform::DispatchTable& dispatchTable()
    {
        return VYKPageOrderDispatchTable<CSearchPathsPage>();
    }
    // Asks the user for a folder, starting at the given path; the folder chosen, or nothing.
    using FolderPrompt = std::function<std::optional<QString>(const QString& startPath, QWidget* owner)>;

    CSearchPathsPage();

    HRESULT Apply() override;
    // IVYKPageOrder: 20.
    HRESULT get_Priority(SHORT* pVal) override;

    // The list while the page's widget lives (else null), and its texts in order.
    QListWidget* List() const { return m_list; }
    QStringList ListedPaths() const;

    // The page's commands (also reached through its buttons).
    void OnUp();
    void OnDown();
    void OnAddFolder();
    void OnRemove();

    // Replaces the folder dialog (tests); an empty prompt brings the dialog back.
    void SetFolderPrompt(FolderPrompt prompt) { m_folderPrompt = std::move(prompt); }

protected:
    void onInitPage(platform::ui::DialogForm& form) override;
    void exchange(platform::ui::PageExchange& exchange) override { (void)exchange; }

private:
    struct TargetList;
    void FillList();
    void OnSelectionChanged();
    void MoveSelected(int step);
    void InsertPath(int row, const QString& text);
    void MarkDirty();
    std::optional<QString> PromptFolder(const QString& startPath);
    void Restore(const std::vector<TargetList>& touched);

    QPointer<QListWidget> m_list;
    QPointer<QPushButton> m_up;
    QPointer<QPushButton> m_down;
    QPointer<QPushButton> m_remove;
    FolderPrompt m_folderPrompt;
};

} // namespace dialogs
