// The main window's settings: its own values in the machine key, the user key and "Configuration.ini"
// beside the program (never written), the panels' settings in the same passes, the bags of shortcut files
// and of clients, and the save at close.
#include "frame/frame_geometry.h"
#include "frame/frame_object.h"
#include "frame/frame_strings.h"
#include "frame/main_window.h"
#include "panel/widgets/button_ctrl.h"
#include "platform/com/activation.h"
#include "platform/com/persistence.h"
#include "platform/registry/file_limits.h"
#include "platform/registry/registry_key.h"
#include "shared/errors/error_box.h"
#include "shared/errors/error_text.h"
#include "shared/errors/vyk_error_impl.h"
#include "shared/registration/registry_names.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

using frame_geometry::kUnplaced;

namespace {

// A function-local static built on first use; it stays empty until SetFrameProgramFolder sets it,
// and while it is empty FrameProgramFolder falls back to the application's own folder.
QString& programFolderOverride()
{
    static QString folder;
    return folder;
}

QString velmRoot()
{
    return QString::fromLatin1(RegNames::VelmRoot.data(), qsizetype(RegNames::VelmRoot.size()));
}

// Reads `name` asking for the type of `asked`; nothing when the read fails or another type comes back.
std::optional<Variant> readAs(IPropertyBag* bag, const char* name, Variant asked)
{
    // The wanted type is taken before the read because Read overwrites `asked` in place; a value
    // stored as another type is refused, not converted.
    const VARTYPE wanted = asked.vt();
    if (FAILED(bag->Read(QString::fromLatin1(name), &asked, nullptr)) || asked.vt() != wanted)
        return std::nullopt;
    return asked;
}

HRESULT writeValue(IPropertyBag* bag, const char* name, Variant value)
{
    return bag->Write(QString::fromLatin1(name), &value);
}

// The OEM colours: value, type read, colour slots of the seven chrome buttons.
struct OemColour {
    const char* name;
    VARTYPE type;
    int slot;
    int secondSlot;
};
// Each entry gives the value's name, the type it is read as, the colour slot it fills and a second
// slot (-1 for none); only the last entry fills two slots, 8 and 5.
constexpr OemColour kOemColours[] = {
    {"ButtonSunkencolor1", VT_UI4, 0, -1},      {"ButtonSunkencolor2", VT_UI4, 1, -1},
    {"ButtonRaisedTopcolor1", VT_I4, 2, -1},    {"ButtonRaisedTopcolor2", VT_I4, 3, -1},
    {"ButtonRaisedBottomcolor1", VT_I4, 6, -1}, {"ButtonRaisedBottomcolor2", VT_I4, 7, -1},
    {"ButtonRaisedBottomcolor3", VT_I4, 8, 5},
};
constexpr int kChromeButtons[] = {IDC_SWITCH_PANELS, IDC_COMPACT_VIEW, IDC_ALWAYS_ON_TOP, IDC_PROPERTIES,
                                  IDC_HELP,          IDC_MINIMIZE,     IDC_CLOSE};

// Sets the sub-section of a bag that has sections; a bag without them reads where it stands.
void setSubSection(IVYKBag* sections, const char* name)
{
    if (sections) sections->put_SubSection(QString::fromLatin1(name));
}

} // namespace

void SetFrameProgramFolder(const QString& folder)
{
    programFolderOverride() = folder;
}

QString FrameProgramFolder()
{
    return programFolderOverride().isEmpty() ? QCoreApplication::applicationDirPath()
                                             : programFolderOverride();
}

HRESULT CVykFrameDlg::PointBag(DWORD baseKey, ULONG flags)
{
    // Without the registry bag this fails with E_UNEXPECTED; otherwise the sub-section is emptied
    // each time, so one left by an earlier pass never carries over.
    if (!m_registryBag) return E_UNEXPECTED;
    RETURN_IF_FAILED(m_registryBag->put_BaseKey(LONG(baseKey)));
    RETURN_IF_FAILED(m_registryBag->put_Section(velmRoot()));
    RETURN_IF_FAILED(m_registryBag->put_SubSection(QString()));
    return m_registryBag->put_Flags(flags);
}

HRESULT CVykFrameDlg::LoadFrameValues(IPropertyBag* bag, bool creationPass)
{
    if (!bag) return E_INVALIDARG;
    ComPtr<IVYKBag> sections;
    // The result is ignored: a bag without sections leaves `sections` null, setSubSection then
    // does nothing, and such a bag is read flat.
    bag->QueryInterface(IVYKBag::iid, sections.putVoid());
    // What is installed changes only with the installation, never with a shortcut or a client's bag.
    if (creationPass) {
        // Any type changeType can turn into VT_UI4 is accepted; a failed read or conversion leaves
        // m_products as it was.
        Variant products{std::uint32_t(0)};
        if (SUCCEEDED(bag->Read(QStringLiteral("Products"), &products, nullptr)) &&
            SUCCEEDED(products.changeType(VT_UI4)))
            m_products = products.ulVal();
    }
    if (const auto disabled = readAs(bag, "Disable Hotkeys", Variant::fromBool(VARIANT_FALSE))) {
        // The stored value disables, so false means hot keys are wanted. Only a shown window whose
        // registration differs changes it now; otherwise the wish is kept for later.
        const bool wanted = disabled->boolVal() == 0;
        if (isVisible() && wanted != m_hotKeysRegistered)
            SetHotKeys(wanted);
        else
            m_hotKeysWanted = wanted;
    }
    setSubSection(sections.get(), "MainFrame");
    // Values change the window at once only when it is shown with a panel; otherwise they are only
    // stored for when it is laid out.
    const bool live = isVisible() && m_shownPanel;
    if (const auto position = readAs(bag, "WindowPosition", Variant(std::uint32_t(0)))) {
        m_fullPosition = frame_geometry::UnpackPosition(position->ulVal());
        if (live && !m_compactView) {
            MoveWindow(m_fullPosition);
            // Pulls back a position stored for a screen layout that no longer fits the work area.
            KeepOnScreen();
        }
    }
    if (const auto position = readAs(bag, "CompactWindowPosition", Variant(std::uint32_t(0)))) {
        m_compactPosition = frame_geometry::UnpackPosition(position->ulVal());
        if (live && m_compactView) {
            MoveWindow(m_compactPosition);
            KeepOnScreen();
        }
    }
    if (const auto visible = readAs(bag, "PanelVisible", Variant(std::int16_t(0)))) {
        // 0 is the player and 1 the recorder, as SaveFrameValues writes them; the switch happens
        // only when that panel's control exists and is not shown, and any other number has no
        // effect.
        m_panelVisibleSetting = visible->iVal();
        if (live && ((m_panelVisibleSetting == 0 && m_player.control() && m_shownPanel != &m_player) ||
                     (m_panelVisibleSetting == 1 && m_recorder.control() && m_shownPanel != &m_recorder)))
            SwitchPanels(true);
    }
    if (const auto onTop = readAs(bag, "AlwaysOnTop", Variant::fromBool(VARIANT_FALSE))) {
        m_alwaysOnTop = onTop->boolVal() != 0;
        // Only the full view takes the setting; the compact view keeps its own topmost state.
        if (live && !m_compactView) ApplyTopmost(m_alwaysOnTop);
    }
    if (const auto compact = readAs(bag, "CompactView", Variant::fromBool(VARIANT_FALSE))) {
        const bool wanted = compact->boolVal() != 0;
        // A shown window changes view through the panel's compact mode, and m_compactView follows
        // when the panel reports its new view; a hidden one only records the wish.
        if (live && wanted != m_compactView)
            SetPanelCompactView(m_shownPanel, wanted);
        else if (!live)
            m_compactView = wanted;
    }
    setSubSection(sections.get(), "");
    setSubSection(sections.get(), "OEM");
    for (const OemColour& colour : kOemColours) {
        const auto value = readAs(
            bag, colour.name, colour.type == VT_UI4 ? Variant(std::uint32_t(0)) : Variant(std::int32_t(0)));
        if (!value) continue;
        // A VT_I4 colour is reinterpreted as COLORREF; a missing or mistyped colour leaves that
        // slot of the buttons as it was.
        const COLORREF rgb = colour.type == VT_UI4 ? value->ulVal() : COLORREF(value->lVal());
        for (int id : kChromeButtons)
            if (auto* button = itemAs<CButtonCtrl>(id)) {
                button->SetColor(colour.slot, rgb);
                if (colour.secondSlot >= 0) button->SetColor(colour.secondSlot, rgb);
            }
    }
    // Reset so that panels loading from the same bag afterwards, as LoadFromBag does, start at the
    // section itself.
    setSubSection(sections.get(), "");
    return S_OK;
}

HRESULT CVykFrameDlg::ReadCreationSettings()
{
    // Machine key, then user key, into the same members, so a user value replaces the machine one;
    // the first failure ends it.
    HRESULT hr = PointBag(HKEY_LOCAL_MACHINE, 0);
    if (SUCCEEDED(hr)) hr = LoadFrameValues(m_propertyBag.get(), true);
    if (SUCCEEDED(hr)) hr = PointBag(HKEY_CURRENT_USER, 0);
    if (SUCCEEDED(hr)) hr = LoadFrameValues(m_propertyBag.get(), true);
    return hr;
}

void CVykFrameDlg::ReadConfigurationFile()
{
    // A missing file is no error; any failure to create or point the file bag leaves m_iniBag
    // unset, so LoadCreationPanels skips the file.
    const QString path = FrameProgramFolder() + QStringLiteral("/Configuration.ini");
    if (!QFileInfo::exists(path)) return;
    ComPtr<IVYKFileBag> file;
    ComPtr<IPropertyBag> bag;
    if (FAILED(platform::createInstance(QStringLiteral("VYK.FileBag"), bag)) || FAILED(bag.as(file)) ||
        FAILED(file->put_File(path)))
        return;
    m_iniBag = bag;
    LoadFrameValues(m_iniBag.get(), true);
}

void CVykFrameDlg::ApplyDefaultPositions()
{
    // An unplaced window is centred on the primary screen: a 1920x1080 screen and a 400x300 client
    // give (760, 390); without a screen the result is (0, 0). The compact view defaults to the
    // same place.
    if (m_fullPosition == kUnplaced) {
        const QSize client = metrics().pixelSize();
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QSize size = screen ? screen->size() : client;
        m_fullPosition = {(size.width() - client.width()) / 2, (size.height() - client.height()) / 2};
    }
    if (m_compactPosition == kUnplaced) m_compactPosition = m_fullPosition;
}

HRESULT CVykFrameDlg::LoadPanel(HostedControl& panel, IPropertyBag* bag)
{
    IUnknown* control = panel.control();
    // A panel without a control counts as loaded. For a failed load, a description taken from the
    // control is preferred to the generic code text.
    if (!control) return S_OK;
    if (!bag) return m_frame ? m_frame->Error(E_INVALIDARG) : E_INVALIDARG;
    ComPtr<IPersistPropertyBag> persist;
    HRESULT hr = control->QueryInterface(IPersistPropertyBag::iid, persist.putVoid());
    QString description;
    if (SUCCEEDED(hr)) {
        hr = persist->Load(bag, nullptr);
        if (FAILED(hr)) description = DescriptionFromObject(hr, control);
    }
    if (FAILED(hr) && m_frame) m_frame->Error(hr, description.isEmpty() ? GetErrorText(hr) : description);
    return hr;
}

HRESULT CVykFrameDlg::LoadCreationPanels(bool* iniFailed)
{
    *iniFailed = false;
    // Machine key, then user key, with the recorder before the player in each; the first failure
    // ends the whole load.
    for (DWORD baseKey : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        RETURN_IF_FAILED(PointBag(baseKey, 0));
        RETURN_IF_FAILED(LoadPanel(m_recorder, m_propertyBag.get()));
        RETURN_IF_FAILED(LoadPanel(m_player, m_propertyBag.get()));
    }
    // The file's failure does not fail the load but is reported through *iniFailed; since ||
    // short-circuits, a recorder failure skips the player's load from the file.
    if (m_iniBag)
        *iniFailed =
            FAILED(LoadPanel(m_recorder, m_iniBag.get())) || FAILED(LoadPanel(m_player, m_iniBag.get()));
    return S_OK;
}

HRESULT CVykFrameDlg::LoadFromBag(IPropertyBag* bag)
{
    if (!bag) return m_frame ? m_frame->Error(E_INVALIDARG) : E_INVALIDARG;
    ComPtr<IVYKFileBag> file;
    // A file bag is a shortcut, so the player is brought in front first when it exists and is not
    // shown; a recorder load failure skips the player's.
    if (SUCCEEDED(bag->QueryInterface(IVYKFileBag::iid, file.putVoid())) && m_shownPanel &&
        m_shownPanel != &m_player && m_player.control())
        SwitchPanels(true);
    RETURN_IF_FAILED(LoadFrameValues(bag));
    RETURN_IF_FAILED(LoadPanel(m_recorder, bag));
    return LoadPanel(m_player, bag);
}

HRESULT CVykFrameDlg::SaveFrameValues(IPropertyBag* bag)
{
    // A shown window's current place is stored first, so the saved position is where it stands
    // now.
    if (isVisible()) StorePosition();
    HRESULT hr = S_OK;
    for (const auto& [name, position] : {std::pair{"WindowPosition", m_fullPosition},
                                         std::pair{"CompactWindowPosition", m_compactPosition}}) {
        // A position for which PackPosition gives nothing is not written; the first failed write
        // stops the rest, since the later writes are guarded by SUCCEEDED.
        if (const auto packed = frame_geometry::PackPosition(position))
            if (FAILED(hr = writeValue(bag, name, Variant(std::uint32_t(*packed))))) break;
    }
    // Written as 1 only when the recorder exists and is shown, else 0, the numbers LoadFrameValues
    // reads.
    const bool recorderShown = m_recorder.control() && m_shownPanel == &m_recorder;
    if (SUCCEEDED(hr)) hr = writeValue(bag, "PanelVisible", Variant(std::int16_t(recorderShown ? 1 : 0)));
    if (SUCCEEDED(hr)) hr = writeValue(bag, "AlwaysOnTop", Variant::fromBool(m_alwaysOnTop ? 1 : 0));
    if (SUCCEEDED(hr)) hr = writeValue(bag, "CompactView", Variant::fromBool(m_compactView ? 1 : 0));
    if (FAILED(hr) && m_frame) m_frame->ImportError(hr, bag);
    return hr;
}

HRESULT CVykFrameDlg::SavePanel(HostedControl& panel, IPropertyBag* bag, bool clearDirty)
{
    ComPtr<IPersistPropertyBag> persist;
    // A panel without a control or without IPersistPropertyBag is skipped as success; Save is
    // asked for all properties.
    if (!panel.control() ||
        FAILED(panel.control()->QueryInterface(IPersistPropertyBag::iid, persist.putVoid())))
        return S_OK;
    const HRESULT hr = persist->Save(bag, clearDirty, TRUE);
    if (FAILED(hr) && m_frame) m_frame->ImportError(hr, panel.control());
    return hr;
}

HRESULT CVykFrameDlg::SaveToBag(IPropertyBag* bag, bool clearDirty)
{
    if (!bag) return m_frame ? m_frame->Error(E_INVALIDARG) : E_INVALIDARG;
    ComPtr<IVYKBag> sections;
    bag->QueryInterface(IVYKBag::iid, sections.putVoid());
    // A bag without sections keeps VYK_SHORTCUT as its flags. The frame's own values are written
    // only when the flags carry VYK_USER_SETTINGS, which SaveSettings' user pass sets.
    ULONG flags = VYK_SHORTCUT;
    QString section;
    if (sections) {
        sections->put_SubSection(QStringLiteral("MainFrame"));
        sections->get_Flags(&flags);
    }
    HRESULT hr = flags & VYK_USER_SETTINGS ? SaveFrameValues(bag) : S_OK;
    if (sections) {
        // The section in effect after MainFrame was chosen is kept, then restored before each
        // panel's save with the sub-section cleared, so a panel that moves the bag never redirects
        // the next one.
        sections->get_Section(&section);
        sections->put_SubSection(QString());
    }
    if (SUCCEEDED(hr)) hr = SavePanel(m_player, bag, clearDirty);
    if (sections) {
        sections->put_Section(section);
        sections->put_SubSection(QString());
    }
    // The recorder is saved even when the player's save failed; its failure then replaces the
    // returned code.
    const HRESULT recorder = SavePanel(m_recorder, bag, clearDirty);
    if (FAILED(recorder)) hr = recorder;
    if (sections) {
        sections->put_Section(section);
        sections->put_SubSection(QString());
    }
    return hr;
}

HRESULT CVykFrameDlg::SaveSettings()
{
    // Both passes always run and each failure gets its own box; the machine key's failure is
    // returned ahead of the user key's.
    HRESULT machine = PointBag(HKEY_LOCAL_MACHINE, VYK_SYSTEM_SETTINGS);
    if (SUCCEEDED(machine)) machine = SaveToBag(m_propertyBag.get(), true);
    if (FAILED(machine)) ShowErrorMessage(IDS_SYSTEM_SETTINGS_NOT_SAVED, machine, nullptr);
    HRESULT user = PointBag(HKEY_CURRENT_USER, VYK_USER_SETTINGS);
    if (SUCCEEDED(user)) user = SaveToBag(m_propertyBag.get(), true);
    if (FAILED(user)) ShowErrorMessage(IDS_USER_SETTINGS_NOT_SAVED, user, nullptr);
    return FAILED(machine) ? machine : user;
}

HRESULT CVykFrameDlg::OpenShortcutFile(const QString& path)
{
    // Each refusal names the file it is about.
    const auto refuse = [&](HRESULT code, const QString& text) {
        return m_frame ? m_frame->Error(code, text + u'\n' + path) : code;
    };
    if (!QFileInfo::exists(path))
        return refuse(VYK_E_FRAME_FILE_NOT_FOUND, GetErrorText(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)));
    // Both the name check and the content check must pass; the content check refuses folders and
    // files with no section line.
    if (!frame_geometry::IsShortcutFileName(path) || !LooksLikeSettingsFile(path))
        return refuse(VYK_E_FRAME_NOT_VYK_FILE, FrameText(IDS_FRAME_NOT_VYK_FILE));
    ComPtr<IVYKFileBag> file;
    ComPtr<IPropertyBag> bag;
    HRESULT hr = platform::createInstance(QStringLiteral("VYK.FileBag"), file);
    if (SUCCEEDED(hr)) hr = file.as(bag);
    if (SUCCEEDED(hr)) hr = file->put_File(path);
    if (FAILED(hr)) return m_frame ? m_frame->ImportError(hr, file.get()) : hr;
    // The panels record their own failures; the caller sees the load's failure too.
    return LoadFromBag(bag.get());
}

// A shortcut is a settings file: a "[section]" line among its first lines. Any other text (or a folder, a
// device, binary data) is no shortcut, whatever its name.
bool CVykFrameDlg::LooksLikeSettingsFile(const QString& path)
{
    // Opened without blocking and only when it is a regular file then: a pipe put in its place after a check
    // could wait for ever.
    QByteArray data;
    const LONG read = platform::readFileWithin(path, data, platform::kMaxIniFileBytes);
    // Access denied counts as "no shortcut" only for a folder; an unreadable file passes on to the
    // bag.
    if (read == ERROR_BAD_FILE_TYPE || (read == ERROR_ACCESS_DENIED && QFileInfo(path).isDir())) return false;
    if (read != ERROR_SUCCESS) return true; // the bag says why it cannot be read
    constexpr qsizetype kLookedAt = 64 * 1024;
    // Only the first 64 KiB are scanned. trimmed also drops a '\r', and a line must be longer than
    // two characters: "[MainFrame]" counts, "[]" does not.
    for (const QByteArray& raw : data.left(kLookedAt).split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.size() > 2 && line.startsWith('[') && line.endsWith(']')) return true;
    }
    return false;
}

HRESULT CFrame::GetClassID(CLSID* clsid)
{
    if (!clsid) return E_POINTER;
    *clsid = CLSID_Frame;
    return S_OK;
}

HRESULT CFrame::InitNew()
{
    return S_OK;
}

HRESULT CFrame::Load(IPropertyBag* bag, IErrorLog*)
{
    CVykFrameDlg* window = WindowFor(true);
    return window ? window->LoadFromBag(bag) : E_UNEXPECTED;
}

HRESULT CFrame::Save(IPropertyBag* bag, BOOL clearDirty, BOOL)
{
    CVykFrameDlg* window = WindowFor(false);
    // The BOOL becomes a bool; the third argument is not used.
    return window ? window->SaveToBag(bag, clearDirty != FALSE) : E_UNEXPECTED;
}
