// CSaveToDiskPropPage ("VYK.SaveToDiskPage.1"): the property page of the save-to-disk saver, on the audio
// page base. The user picks a destination folder and presses Save (the audio's own location), Save As (a
// location name of the user's, offered from the recent names) or Save Shortcut (an audio shortcut in place
// of the audio), makes a new folder, watches the save's progress and can cancel it.
//
// A save runs in RunModalSave: a local event loop over a modeless progress dialog, with the frame disabled,
// until the saver's last event (SaveComplete or SaveAborted) or Cancel. The saver's events reach the page
// through its own _DVYKSaveEvents sink, on the page's thread (the apartment delivers them while the loop or
// the saver's Stop waits).
//
// Paths keep their case and are compared exactly; the recordings folder is never offered as a destination.
//
// Threads: apartment-threaded, the UI thread only (asserted on every command and event).
#pragma once

#include "browser/page/audio_page.h"
#include "interfaces/vyk_dialogs.h"
#include "interfaces/vyk_error_codes.h"
#include "interfaces/vyk_services.h"
#include "platform/base/win_error.h"
#include "platform/com/com_object.h"
#include "platform/com/dispatch.h"
#include "platform/com/persistence.h"
#include "platform/kernel/lock_assert.h"
#include "savers/disk/drop_button.h"
#include "savers/disk/recent_names.h"
#include "savers/disk/save_dialogs.h"
#include "savers/disk/save_to_disk_page_class.h"
#include "savers/disk/save_to_disk_strings.h"

#include <QPointer>

#include <atomic>

class CPageSaveSink;
class DiscProbe;
class QEventLoop;
class QPushButton;

inline constexpr int IDC_SAVE_SAVE = 1;
inline constexpr int IDC_SAVE_CLOSE = 2;
inline constexpr int IDC_SAVE_NEW_FOLDER = 289;
inline constexpr int IDI_NEW_FOLDER = 502;

// The page's codes.
inline constexpr HRESULT SAVETODISK_E_CANCELLED = MakeVykError(FACILITY_VYK_SAVERS, ERROR_CANCELLED);
inline constexpr HRESULT SAVETODISK_E_REINSTALL = MakeVykError(FACILITY_VYK_SAVERS, VYK_SAVE_REINSTALL);
inline constexpr HRESULT SAVETODISK_E_FOLDER_NOT_CREATED =
    MakeVykError(FACILITY_VYK_SAVERS, VYK_FOLDER_NOT_CREATED);

// The states of a save, as the page's events move them.
enum class PageSaveState : int { Idle = 0, Saving = 1, Aborted = 2, Failed = 3, Completed = 4 };

// How a modal save ended: its result, and whether the saver completed (its files are there, even when an
// error came before the completion).
struct ModalSaveOutcome {
    HRESULT result = S_OK;
    bool completed = false;
};

class CSaveToDiskPropPage final
    : public platform::ComObject<CSaveToDiskPropPage, CAudioPage, IPersistPropertyBag,
                                 platform::DispatchImpl<CSaveToDiskPropPage, IVYKPageOrder>> {
public:
    static constexpr CLSID clsid = CLSID_SaveToDiskPropPage;
    static const platform::DispatchTable& dispatchTable()
    {
        return VYKPageOrderDispatchTable<CSaveToDiskPropPage>();
    }

    CSaveToDiskPropPage();
    ~CSaveToDiskPropPage() override;

    // IPersist, IPersistPropertyBag: "Default Path", "Sort Order", "Maximum Names" (read only) and the
    // recent names, in sub-section "SaveToDisk".
    HRESULT GetClassID(CLSID* pClassID) override;
    HRESULT InitNew() override { return S_OK; }
    HRESULT Load(IPropertyBag* pPropBag, IErrorLog* pErrorLog) override;
    HRESULT Save(IPropertyBag* pPropBag, BOOL fClearDirty, BOOL fSaveAllProperties) override;

    // IVYKPageOrder: 100.
    HRESULT get_Priority(SHORT* pVal) override;

    // The page's commands (reached through its buttons and the drop button's menu).
    void OnSave();
    void OnSaveAs();
    void OnSaveShortcut();
    void OnNewFolder();

    // Saves into `folder` (a path) under `location` (empty: the audio's own) with the first object that
    // takes the destination; its result.
    HRESULT SaveTo(const QString& folder, const QString& location);
    // Runs one save modally over the progress dialog.
    ModalSaveOutcome RunModalSave(IVYKSaveAudio* saver);

    // The save's events (the sink forwards them here, on the page's thread).
    void OnSaveAborted();
    void OnSaveComplete();
    void OnSaveProgress(SHORT percent);
    void OnSaveError(LONG error, const QString& description);

    // The validator of new folder names: refuses \ / : * ? " < > | with 40106 naming the first.
    static bool ValidateFolderName(const QString& name, QString& message);

    CRecentNames& RecentNames() { return m_recentNames; }
    const QString& RecordingsFolder() const { return m_recordingsFolder; }
    // Replaces the recordings folder (tests).
    void SetRecordingsFolder(const QString& folder) { m_recordingsFolder = folder; }
    // Replaces the answers about optical drives (tests); null: the system's.
    void SetDiscProbe(DiscProbe* probe);
    CDropButton* SaveButton() const;
    QPushButton* NewFolderButton() const;
    // The progress dialog while a save runs, else null.
    CProgressDlg* ProgressDialog() const { return m_progress; }
    PageSaveState SaveState() const { return m_saveState.load(); }

protected:
    void OnInitPage(platform::ui::DialogForm& form) override;
    void OnDestroyPage() override;
    void OnFolderSelected(const CNodeInfo* node) override;

private:
    HRESULT ShortcutOf(IUnknown* object, ComPtr<IDispatch>& audio, QString& file);
    HRESULT SaveShortcut(IUnknown* audio, const QString& folder, const QString& file);
    HRESULT WriteShortcut(IUnknown* audio, const QString& folder, const QString& file);
    // Tells on the information line that a save or a shortcut is done.
    void SayDone(const QString& text);
    bool IsRecordingsFolder(const QString& folder) const;
    void QuitSaveLoop();
    void ShowSaveFailure(HRESULT result, IUnknown* saver);
    void Repaint();

    QPointer<CDropButton> m_save;
    QPointer<QPushButton> m_newFolder;
    QString m_recordingsFolder;
    CRecentNames m_recentNames;
    StoreSortOrder m_wantedSortOrder = StoreSortOrder::ByLocation;
    DiscProbe* m_discProbe;

    // The running save: changed by the events and read by the loop, both on the page's thread.
    std::atomic<PageSaveState> m_saveState{PageSaveState::Idle};
    std::atomic<HRESULT> m_saveResult{S_OK};
    bool m_saveEnded = false;     // the saver's last event came
    bool m_saveCompleted = false; // that event was SaveComplete
    QString m_errorDescription;
    QPointer<CProgressDlg> m_progress;
    QEventLoop* m_loop = nullptr;
    platform::ThreadOwner m_thread;
};
