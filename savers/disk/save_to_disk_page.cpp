/*
 * Runs the save-to-disk property page: folder and store trees, a Save drop button with Save As and
 * Save Shortcut commands, and a button that creates sub-folders. Save hands the folder and
 * location to the first selected object that is a saver and runs that saver modally. A progress
 * dialog is shown and the owner window disabled while a nested event loop runs, and a sink
 * forwards the saver's events to the page, which end the loop and record the outcome. Disc
 * destinations, found by the disc probe, are staged and written in a session. The default folder,
 * sort order, name limit and recent names are kept under a "SaveToDisk" subsection of the property
 * bag, and every handler asserts the page's UI thread.
 */
#include "savers/disk/save_to_disk_page.h"

#include "browser/page/recorder_location.h"
#include "interfaces/vyk_audio.h"
#include "interfaces/vyk_bag.h"
#include "platform/com/activation.h"
#include "platform/com/connection_points.h"
#include "platform/shell/folder_namespace.h"
#include "platform/ui/page_events.h"
#include "platform/ui/ui_services.h"
#include "savers/disk/autorun_component.h"
#include "savers/disk/disc_save.h"
#include "savers/disk/drop_button.h"
#include "savers/disk/save_dialogs.h"
#include "savers/disk/save_to_disk_strings.h"
#include "savers/disk/writer/store_names.h"
#include "shared/errors/error_box.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace platform::ui;

namespace {

const QString kFileScheme = QStringLiteral("file://");
const QString kSettingsSubSection = QStringLiteral("SaveToDisk");
const QString kDefaultPath = QStringLiteral("Default Path");
const QString kSortOrder = QStringLiteral("Sort Order");
const QString kMaximumNames = QStringLiteral("Maximum Names");
const QString kDropButtonClass = QStringLiteral("VykDropButton");
constexpr SHORT kPriority = 100;
// Room a shortcut needs on a disc.
constexpr ULONGLONG kShortcutBytes = 512;
// The characters a folder name may not hold, so that stores stay portable.
const QString kIllegalFolderChars = QStringLiteral("\\/:*?\"<>|");

// A folder without trailing separators ("/" stays "/").
QString WithoutTrailingSeparators(QString folder)
{
    // Both kinds of separator are chopped, so "/data//" becomes "/data" and "/a\\" becomes "/a",
    // while a lone "/" is kept because the size must stay above one.
    while (folder.size() > 1 && (folder.endsWith(u'/') || folder.endsWith(u'\\')))
        folder.chop(1);
    return folder;
}

// Template 106: the base's items on the wide page, the new-folder button right of the folders
// label, and Save (a drop button) and Close below the trees.
DialogTemplate SaveToDiskTemplate()
{
    // The New folder button starts disabled and is enabled by OnFolderSelected. The Save item is
    // only a custom holder of class VykDropButton, which OnInitPage fills with the real button.
    DialogTemplate t = CAudioPage::WideAudioPageTemplate();
    t.items.push_back({IDC_SAVE_NEW_FOLDER,
                       DialogItemKind::PushButton,
                       {},
                       ItemStyleTabStop | ItemStyleDisabled,
                       QRect(138, 5, 17, 15),
                       {}});
    t.items.push_back({IDC_SAVE_SAVE, DialogItemKind::Custom, QStringLiteral("&Save"), ItemStyleTabStop,
                       QRect(105, 186, 50, 14), kDropButtonClass});
    t.items.push_back({IDC_SAVE_CLOSE,
                       DialogItemKind::PushButton,
                       QStringLiteral("&Close"),
                       ItemStyleTabStop,
                       QRect(161, 186, 50, 14),
                       {}});
    return t;
}

} // namespace

// The page's _DVYKSaveEvents sink: forwards to the page while attached.
class CPageSaveSink final
    : public platform::ComObject<CPageSaveSink, platform::DispatchImpl<CPageSaveSink, _DVYKSaveEvents>> {
public:
    // Maps the _DVYKSaveEvents dispatch ids onto the methods below.
    static const platform::DispatchTable& dispatchTable()
    {
        return DVYKSaveEventsDispatchTable<CPageSaveSink>();
    }

    void Attach(CSaveToDiskPropPage* page) { m_page = page; }
    void Detach() { m_page = nullptr; }

    // There is nothing to do here, because RunModalSave sets the page's state before it calls
    // Save.
    HRESULT SaveStarted() { return S_OK; }
    HRESULT SaveAborted()
    {
        return forward([](CSaveToDiskPropPage& p) { p.OnSaveAborted(); });
    }
    HRESULT SaveComplete()
    {
        return forward([](CSaveToDiskPropPage& p) { p.OnSaveComplete(); });
    }
    HRESULT SaveProgress(SHORT percent)
    {
        return forward([percent](CSaveToDiskPropPage& p) { p.OnSaveProgress(percent); });
    }
    // Only the error code and its description reach the page; the other two arguments are ignored.
    HRESULT SaveError(LONG error, const QString& description, const QString&, LONG)
    {
        return forward([&](CSaveToDiskPropPage& p) { p.OnSaveError(error, description); });
    }

private:
    template <class F> HRESULT forward(F&& f)
    {
        // A reference is held for the length of the call, so the page stays alive while it handles
        // the event. After Detach the event is dropped but still answered with S_OK.
        if (ComPtr<CSaveToDiskPropPage> page{m_page}) f(*page);
        return S_OK;
    }

    CSaveToDiskPropPage* m_page = nullptr;
};

namespace {

// The sink advised to a saver for the length of a scope; its calls reach the page only meanwhile.
class SaveSinkConnection {
public:
    // Each step runs only if the one before succeeded. Attach comes before Advise so that an event
    // fired as soon as the sink is advised already reaches the page; after a failure, Disconnect
    // undoes whatever was done.
    SaveSinkConnection(CSaveToDiskPropPage* page, IVYKSaveAudio* saver)
    {
        m_result = CPageSaveSink::create(m_sink);
        ComPtr<IConnectionPointContainer> container;
        if (SUCCEEDED(m_result))
            m_result = saver->QueryInterface(IConnectionPointContainer::iid, container.putVoid());
        if (SUCCEEDED(m_result))
            m_result = container->FindConnectionPoint(DIID__DVYKSaveEvents, m_point.put());
        if (SUCCEEDED(m_result)) m_sink->Attach(page);
        if (SUCCEEDED(m_result))
            m_result = m_point->Advise(static_cast<_DVYKSaveEvents*>(m_sink.get()), &m_cookie);
        if (FAILED(m_result)) Disconnect();
    }
    ~SaveSinkConnection() { Disconnect(); }
    SaveSinkConnection(const SaveSinkConnection&) = delete;
    SaveSinkConnection& operator=(const SaveSinkConnection&) = delete;

    HRESULT result() const { return m_result; }

private:
    // Detaching first means no event that arrives during Unadvise reaches the page; a cookie of
    // zero means the sink was never advised.
    void Disconnect()
    {
        if (m_sink) m_sink->Detach();
        if (m_point && m_cookie) m_point->Unadvise(m_cookie);
        m_point.reset();
        m_cookie = 0;
    }

    HRESULT m_result = S_OK;
    ComPtr<CPageSaveSink> m_sink;
    ComPtr<IConnectionPoint> m_point;
    DWORD m_cookie = 0;
};

// The owner window disabled (and the progress dialog over it enabled) for the length of a scope.
class DisabledOwner {
public:
    // The owner is held through a QPointer, so if it is destroyed during the scope the destructor
    // does not touch it.
    DisabledOwner(QWidget* owner, QWidget* dialog) : m_owner(owner)
    {
        if (m_owner) m_owner->setEnabled(false);
        // A window below a disabled one is disabled with it; the dialog must keep its Cancel.
        if (dialog) dialog->setEnabled(true);
    }
    ~DisabledOwner()
    {
        if (m_owner) m_owner->setEnabled(true);
    }
    DisabledOwner(const DisabledOwner&) = delete;
    DisabledOwner& operator=(const DisabledOwner&) = delete;

private:
    QPointer<QWidget> m_owner;
};

} // namespace

CSaveToDiskPropPage::CSaveToDiskPropPage() : m_discProbe(&DiscProbe::system())
{
    InitSaveToDiskStrings();
    setAudioPage(SaveToDiskTemplate(), SaveToDiskString(VYK_SAVE_PAGE_TITLE));
    // Kept without trailing separators so that IsRecordingsFolder can compare it directly with a
    // trimmed folder.
    m_recordingsFolder = WithoutTrailingSeparators(GetRecorderLocationPath());
}

CSaveToDiskPropPage::~CSaveToDiskPropPage() = default;

void CSaveToDiskPropPage::SetDiscProbe(DiscProbe* probe)
{
    // A null argument restores the system's probe.
    m_discProbe = probe ? probe : &DiscProbe::system();
}

// ---- IPersistPropertyBag

HRESULT CSaveToDiskPropPage::GetClassID(CLSID* pClassID)
{
    if (!pClassID) return E_POINTER;
    *pClassID = CLSID_SaveToDiskPropPage;
    return S_OK;
}

HRESULT CSaveToDiskPropPage::Load(IPropertyBag* pPropBag, IErrorLog* pErrorLog)
{
    VYK_ASSERT_ON_THREAD(m_thread);
    if (!pPropBag) return E_INVALIDARG;
    PageSubSection scope(pPropBag, kSettingsSubSection);
    Variant path{QString()};
    // The default folder changes only when the value is there and reads as a string.
    if (ReadAs(pPropBag, kDefaultPath, path, VT_BSTR, pErrorLog)) SetDefaultFolder(path.bstrVal());
    Variant order{std::int16_t(0)};
    // Only 0 and 1 are accepted; any other stored value keeps the sort order already wanted.
    if (ReadAs(pPropBag, kSortOrder, order, VT_I2, pErrorLog) && (order.iVal() == 0 || order.iVal() == 1))
        m_wantedSortOrder = StoreSortOrder(order.iVal());
    Variant maximum{std::int16_t(0)};
    // The maximum is set before the names are loaded.
    if (ReadAs(pPropBag, kMaximumNames, maximum, VT_I2, pErrorLog)) m_recentNames.SetMaximum(maximum.iVal());
    m_recentNames.Load(pPropBag, pErrorLog);
    return S_OK;
}

HRESULT CSaveToDiskPropPage::Save(IPropertyBag* pPropBag, BOOL, BOOL)
{
    VYK_ASSERT_ON_THREAD(m_thread);
    if (!pPropBag) return E_INVALIDARG;
    PageSubSection scope(pPropBag, kSettingsSubSection);
    Variant path{DefaultFolder()};
    pPropBag->Write(kDefaultPath, &path);
    // While the form exists, the tree's live order is written; otherwise the order remembered in
    // m_wantedSortOrder is.
    Variant order{std::int32_t(form() ? SortOrder() : m_wantedSortOrder)};
    pPropBag->Write(kSortOrder, &order);
    m_recentNames.Save(pPropBag);
    return S_OK;
}

HRESULT CSaveToDiskPropPage::get_Priority(SHORT* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = kPriority;
    return S_OK;
}

// ---- the page

CDropButton* CSaveToDiskPropPage::SaveButton() const
{
    return m_save;
}

QPushButton* CSaveToDiskPropPage::NewFolderButton() const
{
    return m_newFolder;
}

void CSaveToDiskPropPage::OnInitPage(DialogForm& form)
{
    VYK_ASSERT_ON_THREAD(m_thread);
    // The store tree only shows what the folder holds: nothing in it is chosen or focused, but it reads (and
    // scrolls) as a list, not greyed as a disabled one.
    QTreeWidget* store = StoreTree();
    store->setSelectionMode(QAbstractItemView::NoSelection);
    store->setFocusPolicy(Qt::NoFocus);
    // The CDropButton is placed inside the template's holder through a layout with zero margins,
    // so it fills the holder's rectangle.
    QWidget* holder = form.item(IDC_SAVE_SAVE);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    m_save = new CDropButton(holder);
    layout->addWidget(m_save);
    // Tab reaches it in its item's turn, before Close (made last, it came after every item of the form).
    QWidget::setTabOrder(holder, m_save);
    holder->setFocusProxy(m_save);
    // The caption comes from the template ("&Save"). The button starts disabled and is enabled by
    // OnFolderSelected.
    m_save->setText(form.dialogTemplate().item(IDC_SAVE_SAVE)->text);
    m_save->setDefault(true);
    m_save->setEnabled(false);
    m_save->SetMenu(IDR_SAVE_MENU);
    // The drop menu's commands lead to Save As and Save Shortcut; a plain click leads to OnSave.
    m_save->SetCommandHandler([this](int command) {
        if (command == ID_SAVE_AS) OnSaveAs();
        if (command == ID_SAVE_SHORTCUT) OnSaveShortcut();
    });
    QObject::connect(m_save, &QPushButton::clicked, &form, [this] { OnSave(); });
    m_newFolder = form.itemAs<QPushButton>(IDC_SAVE_NEW_FOLDER);
    m_newFolder->setIcon(QIcon(QStringLiteral(":/save-to-disk/icon/%1").arg(IDI_NEW_FOLDER)));
    m_newFolder->setToolTip(SaveToDiskString(VYK_NEW_FOLDER_TIP));
    QObject::connect(m_newFolder, &QPushButton::clicked, &form, [this] { OnNewFolder(); });
    // Close acts as the frame's Cancel button.
    QObject::connect(form.itemAs<QPushButton>(IDC_SAVE_CLOSE), &QPushButton::clicked, &form,
                     [this] { pressFrameButton(this->form(), FrameButton::Cancel); });
    // Applies the order from Load or from the page's previous life. OnSwitchSortOrder is called
    // only when the orders differ, since there are two orders.
    if (SortOrder() != m_wantedSortOrder) OnSwitchSortOrder();
}

void CSaveToDiskPropPage::OnDestroyPage()
{
    // Remembered so that Save, and the next OnInitPage, keep the order after the form is gone.
    m_wantedSortOrder = SortOrder();
}

bool CSaveToDiskPropPage::IsRecordingsFolder(const QString& folder) const
{
    // An empty recordings folder never matches. The comparison is exact and case-sensitive after
    // trimming, so "/rec/" matches "/rec".
    return !m_recordingsFolder.isEmpty() && WithoutTrailingSeparators(folder) == m_recordingsFolder;
}

void CSaveToDiskPropPage::OnFolderSelected(const CNodeInfo* node)
{
    const bool selected = node && !node->GetPath().isEmpty();
    if (m_newFolder) m_newFolder->setEnabled(selected);
    // Save stays disabled on the recordings folder, while New folder is not. When selected is
    // false, the && stops before node->GetPath is called, so a null node is never dereferenced.
    if (m_save) m_save->setEnabled(selected && !IsRecordingsFolder(node->GetPath()));
}

void CSaveToDiskPropPage::Repaint()
{
    // The form is null before the page is initialised and after it is destroyed.
    if (form()) form()->update();
}

void CSaveToDiskPropPage::OnSave()
{
    VYK_ASSERT_ON_THREAD(m_thread);
    const QString folder = CurrentFolder();
    // The same rule as OnFolderSelected, applied again when the save is asked for.
    if (folder.isEmpty() || IsRecordingsFolder(folder)) return;
    SetDefaultFolder(folder);
    // The default folder keeps the text as shown, while the saver gets it without trailing
    // separators. An empty location lets the saver use the audio's own.
    SaveTo(WithoutTrailingSeparators(folder), QString());
}

void CSaveToDiskPropPage::OnSaveAs()
{
    VYK_ASSERT_ON_THREAD(m_thread);
    const QString folder = CurrentFolder();
    if (folder.isEmpty() || IsRecordingsFolder(folder)) return;
    CSaveAsDlg dialog(form());
    dialog.SetNames(m_recentNames.Names());
    // Cancelling the dialog leaves the default folder and the recent names untouched.
    if (dialog.DoModal() != IDC_DIALOG_OK) return;
    SetDefaultFolder(folder);
    SaveTo(WithoutTrailingSeparators(folder), dialog.Name());
    // The name joins the recent names once SaveTo returns, whatever its result.
    m_recentNames.Add(dialog.Name());
}

HRESULT CSaveToDiskPropPage::SaveTo(const QString& folder, const QString& location)
{
    VYK_ASSERT_ON_THREAD(m_thread);
    // Objects that are not savers, or that refuse the path or location, are skipped. Only the
    // first that accepts both is saved, and the loop returns after it; if none accepts, the
    // reinstall message is shown.
    for (const ComPtr<IDispatch>& object : objects()) {
        ComPtr<IVYKSaveAudio> saver;
        if (!object || FAILED(object->QueryInterface(IVYKSaveAudio::iid, saver.putVoid()))) continue;
        if (FAILED(saver->put_Path(kFileScheme + folder)) || FAILED(saver->put_Location(location))) continue;
        const ModalSaveOutcome outcome = RunModalSave(saver.get());
        // The store tree is refilled whenever SaveComplete arrived, even if SaveError came before
        // it.
        if (outcome.completed && FolderTree()) FillStoreTree(FolderTree()->currentIndex());
        // A cancelled save shows no error box.
        if (FAILED(outcome.result) && outcome.result != SAVETODISK_E_CANCELLED)
            ShowSaveFailure(outcome.result, saver.get());
        if (SUCCEEDED(outcome.result)) SayDone(SaveToDiskString(VYK_SAVE_DONE));
        return outcome.result;
    }
    ShowErrorMessage(VYK_SAVE_REINSTALL, SAVETODISK_E_REINSTALL, form());
    Repaint();
    return SAVETODISK_E_REINSTALL;
}

void CSaveToDiskPropPage::SayDone(const QString& text)
{
    if (QLabel* line = InfoLine()) line->setText(text);
}

void CSaveToDiskPropPage::ShowSaveFailure(HRESULT result, IUnknown* saver)
{
    // The description from SaveError is preferred; otherwise the saver's own error information is
    // shown. Clearing it keeps it from being reused by a later failure.
    if (!m_errorDescription.isEmpty())
        ShowErrorTextMessage(m_errorDescription, result, form());
    else
        ShowObjectErrorMessage(result, saver, form());
    m_errorDescription.clear();
    Repaint();
}

ModalSaveOutcome CSaveToDiskPropPage::RunModalSave(IVYKSaveAudio* saver)
{
    VYK_ASSERT_ON_THREAD(m_thread);
    Q_ASSERT(!m_loop); // one save at a time: the frame is disabled while one runs
    m_errorDescription.clear();
    // The sink is advised before Save, so no event is missed, and it is disconnected only when
    // this function returns, after any Stop.
    SaveSinkConnection sink(this, saver);
    if (FAILED(sink.result())) return {sink.result(), false};
    CProgressDlg progress(form());
    m_progress = &progress;
    QWidget* owner = form() ? form()->window() : nullptr;
    // The owner stays disabled until the function returns, and the progress dialog stays enabled
    // so its Cancel works.
    DisabledOwner disabled(owner, &progress);
    // The saver reports percentages, so the range is 0 to 100.
    progress.SetRange(0, 100);
    progress.SetPos(0);
    ModalSaveOutcome outcome;
    // If the dialog cannot be shown, Save is never called.
    if (!progress.Create()) {
        outcome.result = E_OUTOFMEMORY;
    } else {
        QEventLoop loop;
        m_loop = &loop;
        // Cancel only leaves the loop; stopping the saver is done below, outside the loop.
        progress.SetCancelHandler([this] { QuitSaveLoop(); });
        // These are reset before Save because events can already arrive while Save is running.
        m_saveEnded = false;
        m_saveCompleted = false;
        m_saveState = PageSaveState::Saving;
        HRESULT hr = saver->Save();
        // The last event may have come while Save ran (it waits pumping).
        if (SUCCEEDED(hr) && !m_saveEnded && !progress.IsCancelled()) loop.exec();
        m_loop = nullptr;
        // Stop once: the saver deletes what it wrote; its SaveAborted comes while Stop waits.
        if (SUCCEEDED(hr) && progress.IsCancelled() && !m_saveEnded) hr = saver->Stop();
        // This makes a cancel end as Aborted with the cancelled result even if the saver never
        // fired SaveAborted. A second call changes nothing, and if the state was already Completed
        // or Failed the result stands.
        if (progress.IsCancelled()) OnSaveAborted();
        // A failure of Save or Stop themselves takes precedence over the result the events
        // recorded.
        outcome.result = FAILED(hr) ? hr : m_saveResult.load();
        outcome.completed = m_saveCompleted;
    }
    // Once m_progress is null, late progress events are dropped; the result is reset so the next
    // save starts from S_OK.
    m_progress = nullptr;
    m_saveState = PageSaveState::Idle;
    m_saveResult = S_OK;
    return outcome;
}

void CSaveToDiskPropPage::QuitSaveLoop()
{
    if (m_loop) m_loop->quit();
}

void CSaveToDiskPropPage::OnSaveAborted()
{
    VYK_ASSERT_ON_THREAD(m_thread);
    PageSaveState saving = PageSaveState::Saving;
    // Only a save that is still Saving becomes Aborted, so an abort after SaveError keeps the
    // error code.
    if (m_saveState.compare_exchange_strong(saving, PageSaveState::Aborted))
        m_saveResult = SAVETODISK_E_CANCELLED;
    m_saveEnded = true;
    QuitSaveLoop();
}

// After SaveError the error stands: the files are there (the tree shows them), but the save failed at its
// end (the AutoRun files on a disc).
void CSaveToDiskPropPage::OnSaveComplete()
{
    VYK_ASSERT_ON_THREAD(m_thread);
    // A Failed state keeps its error; any other state becomes Completed with S_OK.
    if (m_saveState.load() != PageSaveState::Failed) {
        m_saveState = PageSaveState::Completed;
        m_saveResult = S_OK;
    }
    m_saveEnded = true;
    m_saveCompleted = true;
    QuitSaveLoop();
}

void CSaveToDiskPropPage::OnSaveProgress(SHORT percent)
{
    VYK_ASSERT_ON_THREAD(m_thread);
    // Progress events that arrive outside a save find no dialog and are ignored.
    if (m_progress) m_progress->SetPos(percent);
}

void CSaveToDiskPropPage::OnSaveError(LONG error, const QString& description)
{
    VYK_ASSERT_ON_THREAD(m_thread);
    // The event's LONG code is kept as the save's HRESULT; the page moves to Failed, which
    // OnSaveComplete does not override.
    m_saveResult = HRESULT(error);
    m_errorDescription = description;
    m_saveState = PageSaveState::Failed;
}

// ---- Save Shortcut

void CSaveToDiskPropPage::OnSaveShortcut()
{
    VYK_ASSERT_ON_THREAD(m_thread);
    // The trimmed folder is used to build file paths; the default folder is set from the untrimmed
    // text.
    const QString folder = WithoutTrailingSeparators(CurrentFolder());
    if (folder.isEmpty()) return;
    // The wait cursor is dropped before each message box and put back afterwards, so the user
    // answers with a normal cursor.
    std::optional<WaitCursor> wait(std::in_place);
    SetDefaultFolder(CurrentFolder());
    bool written = false;
    for (const ComPtr<IDispatch>& object : objects()) {
        ComPtr<IDispatch> audio;
        QString file;
        HRESULT hr = ShortcutOf(object.get(), audio, file);
        // A shortcut of the same range start has the same name: the one there goes only when the user says
        // so.
        if (SUCCEEDED(hr) && QFileInfo::exists(platform::shell::joinPath(folder, file))) {
            wait.reset();
            const bool replace =
                showMessage(SaveToDiskString(VYK_SHORTCUT_EXISTS, {file}), SaveDialogBoxCaption(),
                            MessageButtons::YesNo, MessageIcon::Question, form()) == MessageAnswer::Yes;
            // Declining skips only this object; the loop goes on with the rest.
            if (!replace) continue;
            wait.emplace();
        }
        if (SUCCEEDED(hr)) hr = SaveShortcut(audio.get(), folder, file);
        // The first failure shows its box and stops the remaining objects, and the store tree is
        // not refilled; shortcuts already written are kept.
        if (FAILED(hr)) {
            wait.reset();
            ShowErrorMessage(VYK_SHORTCUT_FAILED, hr, form());
            Repaint();
            return;
        }
        written = true;
    }
    // The tree is refilled even when no shortcut was written, for example after every replace was
    // declined.
    if (FolderTree()) FillStoreTree(FolderTree()->currentIndex());
    if (written) SayDone(SaveToDiskString(VYK_SHORTCUT_DONE));
}

// The audio of an object and the name of its shortcut: the store name of its location and range start.
HRESULT CSaveToDiskPropPage::ShortcutOf(IUnknown* object, ComPtr<IDispatch>& audioObject, QString& file)
{
    ComPtr<IVYKSpecifyAudio> specify;
    ComPtr<IVYKAudioInfo> audio;
    RETURN_IF_FAILED(object->QueryInterface(IVYKSpecifyAudio::iid, specify.putVoid()));
    RETURN_IF_FAILED(specify->get_Audio(audioObject.put()));
    // A successful get_Audio that returns no object is still treated as an error.
    if (!audioObject) return E_POINTER;
    RETURN_IF_FAILED(audioObject->QueryInterface(IVYKAudioInfo::iid, audio.putVoid()));
    QString location;
    DATE start = 0;
    RETURN_IF_FAILED(audio->get_Location(&location));
    RETURN_IF_FAILED(audio->get_RangeStart(&start));
    // A range start on 1 March gives a name such as the store name plus ".vyk"; an empty store
    // name refuses the object with E_INVALIDARG.
    const QString storeName = BuildStoreName(location, start, false);
    if (storeName.isEmpty()) return E_INVALIDARG;
    file = storeName + QStringLiteral(".vyk");
    return S_OK;
}

// One shortcut: into the folder, or staged and written in a session onto a disc (with the AutoRun files when
// the disc is a target).
HRESULT CSaveToDiskPropPage::SaveShortcut(IUnknown* audio, const QString& folder, const QString& file)
{
    const std::optional<platform::shell::DiscLocation> disc = m_discProbe->locate(folder);
    if (!disc) return WriteShortcut(audio, folder, file);
    DiscSave session(folder, *disc, *m_discProbe);
    // Room for one shortcut is asked of the disc. The staging folder is removed on every path,
    // including after a failed begin, write or session.
    HRESULT hr = session.begin(kShortcutBytes);
    if (SUCCEEDED(hr)) hr = WriteShortcut(audio, session.stagingFolder(), file);
    if (SUCCEEDED(hr)) hr = session.writeSession();
    session.removeStaging();
    return hr;
}

HRESULT CSaveToDiskPropPage::WriteShortcut(IUnknown* audio, const QString& folder, const QString& file)
{
    ComPtr<IPersistPropertyBag> persist;
    ComPtr<IVYKFileBag> fileBag;
    ComPtr<IPropertyBag> bag;
    RETURN_IF_FAILED(audio->QueryInterface(IPersistPropertyBag::iid, persist.putVoid()));
    RETURN_IF_FAILED(platform::createInstance(QStringLiteral("VYK.FileBag"), fileBag));
    RETURN_IF_FAILED(fileBag->QueryInterface(IPropertyBag::iid, bag.putVoid()));
    // The file bag is flagged as a shortcut and pointed at folder/file. The audio object then
    // saves itself into it, without clearing its dirty flag and with all its properties.
    RETURN_IF_FAILED(fileBag->put_Flags(VYK_SHORTCUT));
    RETURN_IF_FAILED(fileBag->put_File(platform::shell::joinPath(folder, file)));
    return persist->Save(bag.get(), FALSE, TRUE);
}

// ---- New folder

bool CSaveToDiskPropPage::ValidateFolderName(const QString& name, QString& message)
{
    // The first illegal character is named in the message, and the text dialog stays open. An
    // empty name passes here and is refused later, in OnNewFolder.
    for (const QChar c : name)
        if (kIllegalFolderChars.contains(c)) {
            message = SaveToDiskCharString(VYK_FOLDER_ILLEGAL_CHAR, c);
            return false;
        }
    return true;
}

void CSaveToDiskPropPage::OnNewFolder()
{
    VYK_ASSERT_ON_THREAD(m_thread);
    QTreeView* tree = FolderTree();
    const QModelIndex selected = tree ? tree->currentIndex() : QModelIndex();
    const CNodeInfo* node = selected.isValid() ? FolderModel()->nodeInfo(selected) : nullptr;
    // A node without a path cannot hold a new folder, so nothing happens.
    if (!node || node->GetPath().isEmpty()) return;
    const QString parent = node->GetPath();
    CTextDlg dialog(&CSaveToDiskPropPage::ValidateFolderName, form());
    if (dialog.DoModal() == IDC_DIALOG_OK) {
        QString name = dialog.Text();
        while (!name.isEmpty() && (name.endsWith(u' ') || name.endsWith(u'\\') || name.endsWith(u'/')))
            name.chop(1);
        const QString path = platform::shell::joinPath(WithoutTrailingSeparators(parent), name);
        // QDir::mkdir also fails when the folder already exists, which shows the same message.
        if (!name.isEmpty() && QDir().mkdir(path)) {
            // A node that listed its sub-folders lists them again, with the new one.
            if (!FolderModel()->hasPlaceholder(selected)) {
                tree->collapse(selected);
                FolderModel()->resetChildren(selected);
            }
            // The new folder is selected under its parent.
            SelectFolder(selected, path);
        } else {
            ShowErrorMessage(VYK_FOLDER_NOT_CREATED, SAVETODISK_E_FOLDER_NOT_CREATED, form());
            Repaint();
        }
    }
    // Focus goes back to the folder tree whether the dialog was confirmed or cancelled.
    if (tree) tree->setFocus();
}
