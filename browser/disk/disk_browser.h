// CDiskBrowser ("VYK.DiskBrowser.1"): the audio browser page that opens audio from disk. The user picks a
// folder and a leaf of its store tree (a location on a day, or an audio shortcut) and presses Open, or picks
// any wave file through "Other &Audio..."; the page describes the choice through its IVYKAudio (Path,
// Location, Date, RangeStart, RangeEnd) and presses OK on its frame, whose owner reads the description.
// Shortcuts are read through "VYK.FileBag" and the audio manager's own settings load.
//
// Paths keep their case: Path is "file://" + a folder or a file, exactly as found.
//
// Threads: apartment-threaded, UI thread only (the page base asserts it on Activate).
#pragma once

#include "browser/page/audio_page.h"
#include "interfaces/vyk_audio.h"
#include "interfaces/vyk_bag.h"
#include "interfaces/vyk_services.h"
#include "platform/com/com_object.h"
#include "platform/com/dispatch.h"
#include "platform/com/persistence.h"

#include <QPointer>

#include <optional>

class QLineEdit;
class QPushButton;

inline constexpr CLSID CLSID_DiskBrowser = makeGuid("{F80B37B8-82A4-11D3-A454-00104B116793}");

// The items of the page's own.
inline constexpr int IDC_DISK_OPEN = 1;
inline constexpr int IDC_DISK_CLOSE = 2;
inline constexpr int IDC_DISK_OTHER_AUDIO = 251;
inline constexpr int IDC_DISK_FOLDER_PATH = 289; // the folder shown, or one typed to go to

class CDiskBrowser final
    : public platform::ComObject<
          CDiskBrowser, CAudioPage, IPersistPropertyBag, platform::DispatchImpl<CDiskBrowser, IVYKAudio>,
          platform::SecondaryDispatch<CDiskBrowser, IVYKPageOrder, &VYKPageOrderDispatchTable<CDiskBrowser>>,
          IVYKPathLogon> {
public:
    static const platform::DispatchTable& dispatchTable() { return VYKAudioDispatchTable<CDiskBrowser>(); }

    CDiskBrowser();
    ~CDiskBrowser() override;

    // IPersist, IPersistPropertyBag: "Default Path", "Default File Path" and "Sort Order" in sub-section
    // "OpenFromDisk".
    HRESULT GetClassID(CLSID* pClassID) override;
    HRESULT InitNew() override { return S_OK; }
    HRESULT Load(IPropertyBag* pPropBag, IErrorLog* pErrorLog) override;
    HRESULT Save(IPropertyBag* pPropBag, BOOL fClearDirty, BOOL fSaveAllProperties) override;

    // IVYKAudio: put Path sets the folder shown first; the other puts are refused.
    HRESULT put_Path(const QString& newVal) override;
    HRESULT get_Path(QString* pVal) override;
    HRESULT put_Location(const QString&) override { return E_NOTIMPL; }
    HRESULT get_Location(QString* pVal) override;
    HRESULT put_Date(DATE) override { return E_NOTIMPL; }
    HRESULT get_Date(DATE* pVal) override;
    HRESULT get_RangeStart(DATE* pVal) override;
    HRESULT put_RangeStart(DATE) override { return E_NOTIMPL; }
    HRESULT get_RangeEnd(DATE* pVal) override;
    HRESULT put_RangeEnd(DATE) override { return E_NOTIMPL; }

    // IVYKPathLogon: the logon of a shortcut's path as the audio manager read it (enciphered), handed to the
    // frame's owner with the choice.
    HRESULT HandPathLogon(IVYKPathLogon* target) override;
    HRESULT TakePathLogon(const QString& enciphered) override;

    // IVYKPageOrder: 100.
    HRESULT get_Priority(SHORT* pVal) override;

    // The folder "Other &Audio..." starts in.
    const QString& DefaultFilePath() const { return m_defaultFilePath; }

    // The page's commands (also reached through its buttons).
    void OnOpen();
    void OnOtherAudio();
    // Goes to the folder typed in the path box; a path that is no folder is refused and the box shows the
    // current folder again.
    void OnFolderPathEntered();
    // The path box shows the current folder, from its start.
    void ShowFolderPath();
    // A double click on the store tree: Open when a leaf is current and Open is enabled.
    void OnStoreDoubleClick();

protected:
    void OnInitPage(platform::ui::DialogForm& form) override;
    void OnLeafSelected(CEnumFiles* leaf) override;
    void OnNoLeafSelected() override;
    void OnDestroyPage() override;

private:
    HRESULT ValidateSpecification() const;
    HRESULT OpenShortcutLeaf(const QString& path);
    HRESULT ReadShortcut(IVYKFileBag* bag);
    void ClearSpecification();
    HRESULT GetDateValue(const std::optional<DATE>& value, DATE* pVal) const;

    QPointer<QPushButton> m_open;
    QPointer<QLineEdit> m_folderPath;
    CEnumFiles* m_leaf = nullptr; // the store tree's current leaf, while one is
    QString m_path;
    QString m_location;
    std::optional<DATE> m_date;
    std::optional<DATE> m_rangeStart;
    std::optional<DATE> m_rangeEnd;
    QString m_pathLogon; // enciphered; goes with m_path
    ComPtr<IVYKAudio> m_audioManager;
    ComPtr<IVYKFileBag> m_fileBag;
    QString m_defaultFilePath;
    StoreSortOrder m_wantedSortOrder = StoreSortOrder::ByLocation; // the order the next showing starts in
};
