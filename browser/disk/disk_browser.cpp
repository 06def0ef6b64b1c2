/*
 * Provides the open-from-disk audio page. It keeps the default folder, the last wave file's folder
 * and the sort order in its own subsection of a property bag, and hands them to the page when it
 * is built. The page fills a specification in one of three ways: a recording leaf's Location and
 * Date with the current folder as a file path, a shortcut read through the file bag and the audio
 * manager, or any wave file chosen in a prompt. Each of these clears the specification first and
 * then presses the frame's OK. The IVYKAudio getters check that specification before they hand
 * anything out.
 */
#include "browser/disk/disk_browser.h"

#include "browser/disk/disk_browser_strings.h"
#include "browser/page/recorder_location.h"
#include "platform/com/activation.h"
#include "platform/ui/page_events.h"
#include "platform/ui/ui_services.h"
#include "shared/errors/error_box.h"

#include <QDir>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QTreeWidget>

using namespace platform::ui;

namespace {

// FilePathOf compares against this ignoring case, and OnOpen and OnOtherAudio build m_path with
// it.
const QString kFileScheme = QStringLiteral("file://");
const QString kSettingsSubSection = QStringLiteral("OpenFromDisk");
const QString kDefaultPath = QStringLiteral("Default Path");
const QString kDefaultFilePath = QStringLiteral("Default File Path");
const QString kSortOrder = QStringLiteral("Sort Order");
constexpr SHORT kPriority = 100;

// The path of a "file://" text (the scheme in any case), trimmed; nothing for another text.
std::optional<QString> FilePathOf(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (!trimmed.startsWith(kFileScheme, Qt::CaseInsensitive)) return std::nullopt;
    return trimmed.mid(kFileScheme.size());
}

// Template 106: the base's items on the wide page, with the path box, Open, Close and "Other &Audio...".
DialogTemplate DiskBrowserTemplate()
{
    // Builds on the wide audio page's items, so the base page's trees and controls keep their
    // places.
    DialogTemplate t = CAudioPage::WideAudioPageTemplate();
    // The path box takes the folder line's place: it shows the folder and takes one typed.
    for (DialogItem& item : t.items)
        if (item.id == IDC_AUDIO_FOLDER_LINE) item.styles |= ItemStyleHidden;
    t.items.push_back(
        {IDC_DISK_FOLDER_PATH, DialogItemKind::Edit, {}, ItemStyleTabStop, QRect(7, 164, 148, 12), {}});
    t.items.push_back({IDC_DISK_OPEN,
                       DialogItemKind::PushButton,
                       QStringLiteral("&Open"),
                       ItemStyleTabStop,
                       QRect(77, 186, 50, 14),
                       {}});
    t.items.push_back({IDC_DISK_CLOSE,
                       DialogItemKind::PushButton,
                       QStringLiteral("&Close"),
                       ItemStyleTabStop,
                       QRect(133, 186, 50, 14),
                       {}});
    t.items.push_back({IDC_DISK_OTHER_AUDIO,
                       DialogItemKind::PushButton,
                       QStringLiteral("Other &Audio..."),
                       ItemStyleTabStop,
                       QRect(189, 186, 50, 14),
                       {}});
    return t;
}

} // namespace

// Starts the Other Audio prompt in the home folder until Load or a chosen file replaces it.
CDiskBrowser::CDiskBrowser() : m_defaultFilePath(QDir::homePath())
{
    InitDiskBrowserStrings();
    setAudioPage(DiskBrowserTemplate(), DiskBrowserString(IDS_DISK_BROWSER_TITLE));
    const QString recorderPath = GetRecorderLocationPath();
    // Falls back to home when the recorder location is empty.
    SetDefaultFolder(recorderPath.isEmpty() ? QDir::homePath() : recorderPath);
    // Made once ahead, so the first shortcut opens without the libraries' load; failures show when used.
    platform::createInstance(QStringLiteral("VYK.AudioManager"), m_audioManager);
    platform::createInstance(QStringLiteral("VYK.FileBag"), m_fileBag);
}

CDiskBrowser::~CDiskBrowser() = default;

// ---- IPersistPropertyBag

HRESULT CDiskBrowser::GetClassID(CLSID* pClassID)
{
    if (!pClassID) return E_POINTER;
    *pClassID = CLSID_DiskBrowser;
    return S_OK;
}

HRESULT CDiskBrowser::Load(IPropertyBag* pPropBag, IErrorLog* pErrorLog)
{
    // A null bag gives E_INVALIDARG here, not E_POINTER.
    if (!pPropBag) return E_INVALIDARG;
    PageSubSection scope(pPropBag, kSettingsSubSection);
    Variant path{QString()};
    // Each value replaces the constructor's default only when it reads as the wanted type;
    // otherwise the default stays.
    if (ReadAs(pPropBag, kDefaultPath, path, VT_BSTR, pErrorLog)) SetDefaultFolder(path.bstrVal());
    Variant filePath{QString()};
    if (ReadAs(pPropBag, kDefaultFilePath, filePath, VT_BSTR, pErrorLog))
        m_defaultFilePath = filePath.bstrVal();
    Variant order{std::int16_t(0)};
    // Only 0 and 1 are taken, and OnInitPage applies them. Any other stored value leaves the
    // wanted order as it was.
    if (ReadAs(pPropBag, kSortOrder, order, VT_I2, pErrorLog) && (order.iVal() == 0 || order.iVal() == 1))
        m_wantedSortOrder = StoreSortOrder(order.iVal());
    return S_OK;
}

HRESULT CDiskBrowser::Save(IPropertyBag* pPropBag, BOOL, BOOL)
{
    if (!pPropBag) return E_INVALIDARG;
    PageSubSection scope(pPropBag, kSettingsSubSection);
    Variant path{DefaultFolder()};
    // The results of the writes are not checked, and Save returns S_OK either way.
    pPropBag->Write(kDefaultPath, &path);
    Variant filePath{m_defaultFilePath};
    pPropBag->Write(kDefaultFilePath, &filePath);
    // While the page exists its live order is saved. Otherwise the order kept by OnDestroyPage or
    // Load is saved.
    Variant order{std::int32_t(form() ? SortOrder() : m_wantedSortOrder)};
    pPropBag->Write(kSortOrder, &order);
    return S_OK;
}

// ---- IVYKAudio

HRESULT CDiskBrowser::put_Path(const QString& newVal)
{
    const QString text = newVal.trimmed();
    if (text.isEmpty()) return E_INVALIDARG;
    const std::optional<QString> path = FilePathOf(text);
    if (!path) return DISKBROWSER_E_UNSUPPORTED_PROTOCOL;
    if (path->isEmpty() || !QFileInfo::exists(*path)) return DISKBROWSER_E_PATH_NOT_FOUND;
    SetDefaultFolder(*path);
    return S_OK;
}

// Valid: Path names an existing file, or a Location and a Date were chosen.
HRESULT CDiskBrowser::ValidateSpecification() const
{
    // A file path counts only if it names an existing non-folder. A folder path, as OnOpen stores,
    // falls through to the Location and Date test.
    if (const std::optional<QString> path = FilePathOf(m_path)) {
        const QFileInfo info(*path);
        if (!path->isEmpty() && info.exists() && !info.isDir()) return S_OK;
    }
    // m_date is tested for presence, so a Date value of 0 that was chosen still counts.
    return !m_location.isEmpty() && m_date ? S_OK : DISKBROWSER_E_NO_AUDIO;
}

HRESULT CDiskBrowser::get_Path(QString* pVal)
{
    if (!pVal) return E_POINTER;
    // Clearing comes first, so a failed check leaves the output empty.
    pVal->clear();
    RETURN_IF_FAILED(ValidateSpecification());
    *pVal = m_path;
    return S_OK;
}

HRESULT CDiskBrowser::get_Location(QString* pVal)
{
    if (!pVal) return E_POINTER;
    pVal->clear();
    RETURN_IF_FAILED(ValidateSpecification());
    *pVal = m_location;
    return S_OK;
}

HRESULT CDiskBrowser::GetDateValue(const std::optional<DATE>& value, DATE* pVal) const
{
    if (!pVal) return E_POINTER;
    *pVal = 0;
    RETURN_IF_FAILED(ValidateSpecification());
    // A specification made from a file path alone passes the check but has no Date or range, so
    // these getters return the no-parameter error with 0 written.
    if (!value) return DISKBROWSER_E_NO_PARAMETER;
    *pVal = *value;
    return S_OK;
}

HRESULT CDiskBrowser::get_Date(DATE* pVal)
{
    return GetDateValue(m_date, pVal);
}

HRESULT CDiskBrowser::get_RangeStart(DATE* pVal)
{
    return GetDateValue(m_rangeStart, pVal);
}

HRESULT CDiskBrowser::get_RangeEnd(DATE* pVal)
{
    return GetDateValue(m_rangeEnd, pVal);
}

HRESULT CDiskBrowser::get_Priority(SHORT* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = kPriority;
    return S_OK;
}

// ---- the page

void CDiskBrowser::ClearSpecification()
{
    m_path.clear();
    m_location.clear();
    m_date.reset();
    m_rangeStart.reset();
    m_rangeEnd.reset();
    m_pathLogon.clear();
}

void CDiskBrowser::OnInitPage(DialogForm& form)
{
    // Stays disabled until OnLeafSelected enables it.
    m_open = form.itemAs<QPushButton>(IDC_DISK_OPEN);
    m_open->setEnabled(false);
    m_open->setDefault(true);
    // Each new page starts with no specification, so an earlier choice does not carry over.
    ClearSpecification();
    QObject::connect(m_open, &QPushButton::clicked, &form, [this] { OnOpen(); });
    QObject::connect(form.itemAs<QPushButton>(IDC_DISK_OTHER_AUDIO), &QPushButton::clicked, &form,
                     [this] { OnOtherAudio(); });
    QObject::connect(form.itemAs<QPushButton>(IDC_DISK_CLOSE), &QPushButton::clicked, &form,
                     [this] { pressFrameButton(this->form(), FrameButton::Cancel); });
    QObject::connect(StoreTree(), &QTreeWidget::itemDoubleClicked, &form, [this] { OnStoreDoubleClick(); });
    m_folderPath = form.itemAs<QLineEdit>(IDC_DISK_FOLDER_PATH);
    if (m_folderPath && FolderTree()) {
        // After the page's own handling of a new folder (connected first), the box shows it.
        QObject::connect(FolderTree()->selectionModel(), &QItemSelectionModel::currentChanged, m_folderPath,
                         [this] { ShowFolderPath(); });
        QObject::connect(m_folderPath, &QLineEdit::returnPressed, &form, [this] { OnFolderPathEntered(); });
        ShowFolderPath();
    }
    // The order wanted from Load or from the last OnDestroyPage is applied once the page's trees
    // exist.
    if (SortOrder() != m_wantedSortOrder) OnSwitchSortOrder();
}

void CDiskBrowser::OnFolderPathEntered()
{
    if (!m_folderPath) return;
    QString typed = m_folderPath->text().trimmed();
    if (const std::optional<QString> path = FilePathOf(typed)) typed = *path;
    if (typed.startsWith(u'~')) typed.replace(0, 1, QDir::homePath());
    const QFileInfo folder(typed);
    // A relative path or a missing folder is refused. The error quotes the text as typed, and the
    // box goes back to the current folder.
    if (typed.isEmpty() || !folder.isAbsolute() || !folder.isDir()) {
        ShowErrorBox(DiskBrowserString(IDS_FOLDER_NOT_FOUND).arg(m_folderPath->text().trimmed()), form());
        ShowFolderPath();
        return;
    }
    SelectFolder({}, folder.absoluteFilePath());
    ShowFolderPath();
}

// The box shows the folder from its start: of a path longer than the box, its end is what is cut.
void CDiskBrowser::ShowFolderPath()
{
    if (!m_folderPath) return;
    m_folderPath->setText(CurrentFolder());
    m_folderPath->setCursorPosition(0);
}

void CDiskBrowser::OnDestroyPage()
{
    m_leaf = nullptr;
    // Kept so that Save without a page, and the next OnInitPage, use the order the user left.
    m_wantedSortOrder = SortOrder();
}

void CDiskBrowser::OnLeafSelected(CEnumFiles* leaf)
{
    m_leaf = leaf;
    if (m_open) m_open->setEnabled(true);
}

void CDiskBrowser::OnNoLeafSelected()
{
    m_leaf = nullptr;
    if (m_open) m_open->setEnabled(false);
}

void CDiskBrowser::OnStoreDoubleClick()
{
    QTreeWidget* store = StoreTree();
    // Goes through the button's click, so OnOpen runs only when a leaf enabled it.
    if (store && store->topLevelItemCount() > 0 && m_open && m_open->isEnabled()) m_open->click();
}

void CDiskBrowser::OnOpen()
{
    QTreeWidget* store = StoreTree();
    QTreeWidgetItem* item = store ? store->currentItem() : nullptr;
    // A folder node, a missing leaf or an empty leaf does nothing, and the page stays open.
    if (!item || item->childCount() > 0 || !m_leaf || m_leaf->GetCount() == 0) return;
    // Runs before either branch, so the folder is remembered even when a shortcut then fails.
    SetDefaultFolder(CurrentFolder());
    if (m_leaf->IsShortcut()) {
        WaitCursor wait;
        // On failure the page stays open; OpenShortcutLeaf has already shown the error.
        if (FAILED(OpenShortcutLeaf(m_leaf->GetItem(0)->GetPath()))) return;
    } else {
        ClearSpecification();
        // m_path holds the folder, not a file, so validation relies on the Location and Date set
        // next.
        m_path = kFileScheme + CurrentFolder();
        m_location = m_leaf->GetName();
        m_date = m_leaf->GetStart();
    }
    pressFrameButton(form(), FrameButton::Ok);
}

// Reads a shortcut through the file bag and the audio manager. Whatever fails leaves no part of a
// audio request behind.
HRESULT CDiskBrowser::OpenShortcutLeaf(const QString& path)
{
    ClearSpecification();
    // Creates the bag again if the constructor's attempt failed.
    HRESULT hr = m_fileBag ? S_OK : platform::createInstance(QStringLiteral("VYK.FileBag"), m_fileBag);
    if (SUCCEEDED(hr)) {
        hr = m_fileBag->put_File(path);
        // S_FALSE from put_File is reported as a missing shortcut file.
        if (hr == S_FALSE) {
            ShowErrorMessage(IDS_SHORTCUT_PROBLEM, DISKBROWSER_E_FILE_NOT_FOUND, form());
            return DISKBROWSER_E_FILE_NOT_FOUND;
        }
    }
    if (FAILED(hr)) {
        ShowObjectErrorMessage(hr, m_fileBag.get(), form());
        return hr;
    }
    hr = ReadShortcut(m_fileBag.get());
    if (FAILED(hr)) ClearSpecification();
    return hr;
}

HRESULT CDiskBrowser::ReadShortcut(IVYKFileBag* fileBag)
{
    ComPtr<IPropertyBag> bag;
    HRESULT hr = fileBag->QueryInterface(IPropertyBag::iid, bag.putVoid());
    if (FAILED(hr)) {
        ShowObjectErrorMessage(hr, fileBag, form());
        return hr;
    }
    // hr is S_OK here, because the QueryInterface above succeeded.
    if (!m_audioManager) hr = platform::createInstance(QStringLiteral("VYK.AudioManager"), m_audioManager);
    ComPtr<IPersistPropertyBag> persist;
    if (SUCCEEDED(hr)) hr = m_audioManager->QueryInterface(IPersistPropertyBag::iid, persist.putVoid());
    // The audio manager loads the shortcut's bag. Location and Date must then be readable, or
    // nothing is stored.
    if (SUCCEEDED(hr)) hr = persist->Load(bag.get(), nullptr);
    QString location;
    DATE date = 0;
    if (SUCCEEDED(hr)) hr = m_audioManager->get_Location(&location);
    if (SUCCEEDED(hr)) hr = m_audioManager->get_Date(&date);
    if (FAILED(hr)) {
        ShowObjectErrorMessage(hr, m_audioManager.get(), form());
        return hr;
    }
    m_location = location;
    m_date = date;
    // Path and the range are optional: their failures are ignored, and a range that fails stays
    // unset.
    m_audioManager->get_Path(&m_path);
    DATE value = 0;
    if (SUCCEEDED(m_audioManager->get_RangeStart(&value))) m_rangeStart = value;
    if (SUCCEEDED(m_audioManager->get_RangeEnd(&value))) m_rangeEnd = value;
    // The logon of the shortcut's path (a server's password), which get Path leaves out.
    if (const auto logon = m_audioManager.as<IVYKPathLogon>()) logon->HandPathLogon(this);
    return S_OK;
}

HRESULT CDiskBrowser::HandPathLogon(IVYKPathLogon* target)
{
    if (!target) return E_POINTER;
    // With no logon held, S_FALSE is returned and the target is not called.
    if (m_pathLogon.isEmpty()) return S_FALSE;
    return target->TakePathLogon(m_pathLogon);
}

HRESULT CDiskBrowser::TakePathLogon(const QString& enciphered)
{
    m_pathLogon = enciphered;
    return S_OK;
}

// Any wave file: its folder is where the next prompt starts. The leaf's Location and Date never go with it.
void CDiskBrowser::OnOtherAudio()
{
    // Cleared before the prompt, so cancelling leaves no specification and the page stays open.
    ClearSpecification();
    OpenFileRequest request;
    request.title = DiskBrowserString(IDS_OPEN_OTHER_AUDIO);
    request.filters = {{DiskBrowserString(IDS_WAVE_FILES), QStringLiteral("*.wav")},
                       {DiskBrowserString(IDS_ALL_FILES), QStringLiteral("*")}};
    request.defaultSuffix = QStringLiteral("wav");
    request.folder = m_defaultFilePath;
    request.owner = form();
    const std::optional<QString> chosen = uiServices().promptOpenFile(request);
    if (!chosen || chosen->isEmpty()) return;
    QString file = *chosen;
    // For example, "/rec/day/a.wav" makes "/rec/day" the next folder, and "/a.wav" makes it "/".
    // Trailing slashes are dropped first.
    while (file.size() > 1 && file.endsWith(QLatin1Char('/')))
        file.chop(1);
    const qsizetype slash = file.lastIndexOf(QLatin1Char('/'));
    if (slash >= 0) m_defaultFilePath = slash == 0 ? QStringLiteral("/") : file.left(slash);
    // The chosen text is used as given, so its file path is what ValidateSpecification checks.
    m_path = kFileScheme + *chosen;
    pressFrameButton(form(), FrameButton::Ok);
}
