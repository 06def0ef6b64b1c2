/*
 * Loads and saves the main window's settings through COM property bags. CreateBags makes one
 * registry bag, and PointBag aims it at the machine key and then at the user key. Each pass runs
 * LoadFrameValues and then hands the same bag to each hosted panel's IPersistPropertyBag, so user
 * values are applied after machine values. Configuration.ini beside the program is read through a
 * file bag that is kept until EndCreation. Saving writes the frame's values only into a bag whose
 * flags hold VYK_USER_SETTINGS, then saves the panels. Shortcut files are read into a
 * CShortcutCopy, checked, and then loaded the same way as a client's bag.
 */
#include "frame/parts/frame_settings.h"

#include "frame/parts/frame_chrome.h"
#include "frame/parts/frame_geometry.h"
#include "frame/parts/frame_hot_keys.h"
#include "frame/parts/frame_panels.h"
#include "frame/parts/frame_placement.h"
#include "frame/parts/frame_views.h"
#include "frame/parts/shortcut_copy.h"
#include "frame/resources/frame_strings.h"
#include "panel/widgets/button_ctrl.h"
#include "platform/com/activation.h"
#include "platform/com/persistence.h"
#include "platform/registry/file_limits.h"
#include "platform/registry/registry_key.h"
#include "platform/ui/dialog_form.h"
#include "shared/errors/error_box.h"
#include "shared/errors/error_text.h"
#include "shared/errors/vyk_error_impl.h"
#include "shared/registration/registry_names.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

namespace {

// A function-local static, so the override exists on first use. An empty string means no override.
QString& programFolderOverride()
{
    static QString folder;
    return folder;
}

// Takes RegNames::VelmRoot's data with an explicit length, so the name needs no terminator.
QString velmRoot()
{
    return QString::fromLatin1(RegNames::VelmRoot.data(), qsizetype(RegNames::VelmRoot.size()));
}

// Reads `name` asking for the type of `asked`; nothing when the read fails or another type comes back.
std::optional<Variant> readAs(IPropertyBag* bag, const char* name, Variant asked)
{
    // The type is taken before the read because Read writes into `asked`. For example, asking for
    // VT_UI4 and getting VT_BSTR back gives nullopt, not a converted value.
    const VARTYPE wanted = asked.vt();
    if (FAILED(bag->Read(QString::fromLatin1(name), &asked, nullptr)) || asked.vt() != wanted)
        return std::nullopt;
    return asked;
}

// Takes the Variant by value so callers can pass a temporary; Write gets a pointer to this copy.
HRESULT writeValue(IPropertyBag* bag, const char* name, Variant value)
{
    return bag->Write(QString::fromLatin1(name), &value);
}

// The OEM colours: value, type read, colour slots of the seven chrome buttons.
struct OemColour {
    const char* name;
    VARTYPE type;
    int slot;
    // -1 when the value fills only one slot.
    int secondSlot;
};
// VT_UI4 entries are read as unsigned and VT_I4 entries as signed, then cast to COLORREF.
// ButtonRaisedBottomcolor3 alone fills two slots, 8 and 5.
constexpr OemColour kOemColours[] = {
    {"ButtonSunkencolor1", VT_UI4, 0, -1},      {"ButtonSunkencolor2", VT_UI4, 1, -1},
    {"ButtonRaisedTopcolor1", VT_I4, 2, -1},    {"ButtonRaisedTopcolor2", VT_I4, 3, -1},
    {"ButtonRaisedBottomcolor1", VT_I4, 6, -1}, {"ButtonRaisedBottomcolor2", VT_I4, 7, -1},
    {"ButtonRaisedBottomcolor3", VT_I4, 8, 5},
};
// Each OEM colour goes to every one of these buttons that the window actually has.
constexpr int kChromeButtonIds[] = {IDC_SWITCH_PANELS, IDC_COMPACT_VIEW, IDC_ALWAYS_ON_TOP, IDC_PROPERTIES,
                                    IDC_HELP,          IDC_MINIMIZE,     IDC_CLOSE};

// Sets the sub-section of a bag that has sections; a bag without them reads where it stands.
void setSubSection(IVYKBag* sections, const char* name)
{
    // Passing "" leaves the current sub-section and returns to the section's root.
    if (sections) sections->put_SubSection(QString::fromLatin1(name));
}

} // namespace

void SetFrameProgramFolder(const QString& folder)
{
    // Passing an empty folder restores the application's own directory.
    programFolderOverride() = folder;
}

QString FrameProgramFolder()
{
    return programFolderOverride().isEmpty() ? QCoreApplication::applicationDirPath()
                                             : programFolderOverride();
}

// Holds only references, so the window and every part passed in must outlive this object.
CFrameSettings::CFrameSettings(platform::ui::DialogForm& window, CFramePanels& panels, CFrameViews& views,
                               CFramePlacement& placement, CFrameHotKeys& hotKeys, const CFrameLink& frame)
    : m_window(window), m_panels(panels), m_views(views), m_placement(placement), m_hotKeys(hotKeys),
      m_frame(frame)
{
}

HRESULT CFrameSettings::CreateBags()
{
    // The property bag is the same object seen through IPropertyBag. If creation fails, as() is
    // skipped, both pointers stay null and createInstance's result is returned.
    HRESULT hr = platform::createInstance(QStringLiteral("VYK.RegistryBag"), m_registryBag);
    if (SUCCEEDED(hr)) hr = m_registryBag.as(m_propertyBag);
    return hr;
}

void CFrameSettings::ReleaseBags()
{
    m_propertyBag.reset();
    m_registryBag.reset();
}

HRESULT CFrameSettings::PointBag(DWORD baseKey, ULONG flags)
{
    // Without a successful CreateBags there is no bag to point.
    if (!m_registryBag) return E_UNEXPECTED;
    RETURN_IF_FAILED(m_registryBag->put_BaseKey(LONG(baseKey)));
    RETURN_IF_FAILED(m_registryBag->put_Section(velmRoot()));
    // Every pass starts at the root section with no sub-section, so a sub-section left behind by
    // an earlier load does not carry over.
    RETURN_IF_FAILED(m_registryBag->put_SubSection(QString()));
    // SaveToBag later reads these flags back to decide whether to write the frame's values.
    return m_registryBag->put_Flags(flags);
}

HRESULT CFrameSettings::LoadFrameValues(IPropertyBag* bag, bool creationPass)
{
    if (!bag) return E_INVALIDARG;
    ComPtr<IVYKBag> sections;
    // The result is ignored. When the bag has no IVYKBag, `sections` stays null, setSubSection
    // does nothing, and every name is read from where the bag stands.
    bag->QueryInterface(IVYKBag::iid, sections.putVoid());
    // What is installed changes only with the installation, never with a shortcut or a client's bag.
    if (creationPass) {
        Variant products{std::uint32_t(0)};
        // The value is read as stored and then coerced to VT_UI4, so another integer type is
        // accepted. On any failure m_products keeps its previous value.
        if (SUCCEEDED(bag->Read(QStringLiteral("Products"), &products, nullptr)) &&
            SUCCEEDED(products.changeType(VT_UI4)))
            m_products = products.ulVal();
    }
    if (const auto disabled = readAs(bag, "Disable Hotkeys", Variant::fromBool(VARIANT_FALSE))) {
        // The stored flag means disabled, so `wanted` is its inverse. Set changes the registration
        // now only when the window is visible and the registration differs; otherwise only the
        // wish is recorded.
        const bool wanted = disabled->boolVal() == 0;
        if (m_window.isVisible() && wanted != m_hotKeys.Registered())
            m_hotKeys.Set(wanted);
        else
            m_hotKeys.SetWanted(wanted);
    }
    setSubSection(sections.get(), "MainFrame");
    // When live, values act on the window at once; otherwise they are only stored. The view is
    // captured here, before CompactView is read below, so each position is judged against the view
    // the window has now.
    const bool live = m_window.isVisible() && m_panels.Shown();
    const bool compactView = m_views.CompactView();
    // Both positions are always stored. Only the one for the current view moves the window, and
    // KeepOnScreen then pulls it back onto a screen.
    if (const auto position = readAs(bag, "WindowPosition", Variant(std::uint32_t(0)))) {
        m_placement.SetFullPosition(frame_geometry::UnpackPosition(position->ulVal()));
        if (live && !compactView) {
            m_placement.MoveToView(false);
            m_placement.KeepOnScreen();
        }
    }
    if (const auto position = readAs(bag, "CompactWindowPosition", Variant(std::uint32_t(0)))) {
        m_placement.SetCompactPosition(frame_geometry::UnpackPosition(position->ulVal()));
        if (live && compactView) {
            m_placement.MoveToView(true);
            m_placement.KeepOnScreen();
        }
    }
    if (const auto visible = readAs(bag, "PanelVisible", Variant(std::int16_t(0)))) {
        // 0 asks for the player and 1 for the recorder. When live and the asked panel exists but
        // is hidden, SwitchPanels(true) switches and announces it. Any other value is stored but
        // never switches.
        m_panelVisibleSetting = visible->iVal();
        if (live &&
            ((m_panelVisibleSetting == 0 && m_panels.Player().control() && !m_panels.PlayerShown()) ||
             (m_panelVisibleSetting == 1 && m_panels.Recorder().control() && !m_panels.RecorderShown())))
            m_views.SwitchPanels(true);
    }
    if (const auto onTop = readAs(bag, "AlwaysOnTop", Variant::fromBool(VARIANT_FALSE)))
        m_views.SetAlwaysOnTop(onTop->boolVal() != 0, live);
    if (const auto compact = readAs(bag, "CompactView", Variant::fromBool(VARIANT_FALSE))) {
        // When live and different, the shown panel is asked to change mode. When not live, the
        // wish is stored. When live and equal, nothing happens.
        const bool wanted = compact->boolVal() != 0;
        if (live && wanted != m_views.CompactView())
            m_views.SetPanelCompactView(m_panels.Shown(), wanted);
        else if (!live)
            m_views.SetCompactSetting(wanted);
    }
    // OEM sits beside MainFrame, so the bag returns to the root before entering it.
    setSubSection(sections.get(), "");
    setSubSection(sections.get(), "OEM");
    ApplyOemColours(bag);
    // Leaves the bag at its root for the panels' loads that follow on the same bag.
    setSubSection(sections.get(), "");
    // Missing or mistyped values are skipped one by one, so any non-null bag gives S_OK.
    return S_OK;
}

void CFrameSettings::ApplyOemColours(IPropertyBag* bag)
{
    // A missing or mistyped value leaves the buttons' colours as they are. For example,
    // ButtonRaisedBottomcolor3 = 255 sets slots 8 and 5 to 255 on each present chrome button.
    for (const OemColour& colour : kOemColours) {
        const auto value = readAs(
            bag, colour.name, colour.type == VT_UI4 ? Variant(std::uint32_t(0)) : Variant(std::int32_t(0)));
        if (!value) continue;
        // A VT_I4 value is cast to the unsigned COLORREF, so a negative stored number keeps its
        // bits.
        const COLORREF rgb = colour.type == VT_UI4 ? value->ulVal() : COLORREF(value->lVal());
        for (int id : kChromeButtonIds)
            if (auto* button = m_window.itemAs<CButtonCtrl>(id)) {
                button->SetColor(colour.slot, rgb);
                if (colour.secondSlot >= 0) button->SetColor(colour.secondSlot, rgb);
            }
    }
}

HRESULT CFrameSettings::ReadCreationSettings()
{
    // Machine first, then user, so user values land last. The first failure skips every later pass
    // and is returned.
    HRESULT hr = PointBag(HKEY_LOCAL_MACHINE, 0);
    if (SUCCEEDED(hr)) hr = LoadFrameValues(m_propertyBag.get(), true);
    if (SUCCEEDED(hr)) hr = PointBag(HKEY_CURRENT_USER, 0);
    if (SUCCEEDED(hr)) hr = LoadFrameValues(m_propertyBag.get(), true);
    return hr;
}

void CFrameSettings::ReadConfigurationFile()
{
    const QString path = FrameProgramFolder() + QStringLiteral("/Configuration.ini");
    // With no file, or any failure to make or aim the file bag, m_iniBag stays null and
    // LoadCreationPanels skips the ini pass.
    if (!QFileInfo::exists(path)) return;
    ComPtr<IVYKFileBag> file;
    ComPtr<IPropertyBag> bag;
    if (FAILED(platform::createInstance(QStringLiteral("VYK.FileBag"), bag)) || FAILED(bag.as(file)) ||
        FAILED(file->put_File(path)))
        return;
    m_iniBag = bag;
    // m_iniBag is set only after put_File succeeded. The load's result is not checked.
    LoadFrameValues(m_iniBag.get(), true);
}

HRESULT CFrameSettings::LoadPanel(HostedControl& panel, IPropertyBag* bag)
{
    IUnknown* control = panel.control();
    // A panel without a control is not an error; this check comes before the bag check, so a null
    // bag still gives S_OK there.
    if (!control) return S_OK;
    if (!bag) return m_frame.Error(E_INVALIDARG);
    ComPtr<IPersistPropertyBag> persist;
    // A control without IPersistPropertyBag fails here and is reported with the generic text for
    // the QueryInterface result.
    HRESULT hr = control->QueryInterface(IPersistPropertyBag::iid, persist.putVoid());
    QString description;
    if (SUCCEEDED(hr)) {
        hr = persist->Load(bag, nullptr);
        // The control's own description, when it gives one, wins over the generic error text.
        if (FAILED(hr)) description = DescriptionFromObject(hr, control);
    }
    if (FAILED(hr)) m_frame.Error(hr, description.isEmpty() ? GetErrorText(hr) : description);
    return hr;
}

HRESULT CFrameSettings::LoadCreationPanels(bool* iniFailed)
{
    *iniFailed = false;
    // The same key order as ReadCreationSettings, recorder before player. The first failure
    // returns at once.
    for (DWORD baseKey : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        RETURN_IF_FAILED(PointBag(baseKey, 0));
        RETURN_IF_FAILED(LoadPanel(m_panels.Recorder(), m_propertyBag.get()));
        RETURN_IF_FAILED(LoadPanel(m_panels.Player(), m_propertyBag.get()));
    }
    if (m_iniBag)
        *iniFailed = FAILED(LoadPanel(m_panels.Recorder(), m_iniBag.get())) ||
                     FAILED(LoadPanel(m_panels.Player(), m_iniBag.get()));
    return S_OK;
}

HRESULT CFrameSettings::LoadFromBag(IPropertyBag* bag)
{
    if (!bag) return m_frame.Error(E_INVALIDARG);
    ComPtr<IVYKFileBag> file;
    // Only a file bag switches, and only when a panel is shown, the player is not shown and a
    // player control exists.
    if (SUCCEEDED(bag->QueryInterface(IVYKFileBag::iid, file.putVoid())) && m_panels.Shown() &&
        !m_panels.PlayerShown() && m_panels.Player().control())
        m_views.SwitchPanels(true);
    // No creation flag here, so Products is not read.
    RETURN_IF_FAILED(LoadFrameValues(bag));
    RETURN_IF_FAILED(LoadPanel(m_panels.Recorder(), bag));
    // The recorder loads before the player; a recorder failure means the player is not loaded.
    return LoadPanel(m_panels.Player(), bag);
}

HRESULT CFrameSettings::SaveFrameValues(IPropertyBag* bag)
{
    // The live window's position is stored first, so the values written are current. When hidden,
    // the last stored positions are written.
    if (m_window.isVisible()) m_placement.StorePosition();
    HRESULT hr = S_OK;
    for (const auto& [name, position] : {std::pair{"WindowPosition", m_placement.FullPosition()},
                                         std::pair{"CompactWindowPosition", m_placement.CompactPosition()}}) {
        // A position that PackPosition cannot pack is skipped, not treated as an error. A failed
        // write stops the loop and every later write.
        if (const auto packed = frame_geometry::PackPosition(position))
            if (FAILED(hr = writeValue(bag, name, Variant(std::uint32_t(*packed))))) break;
    }
    // 1 only when a recorder exists and is shown, else 0, matching what LoadFrameValues reads.
    const bool recorderShown = m_panels.Recorder().control() && m_panels.RecorderShown();
    if (SUCCEEDED(hr)) hr = writeValue(bag, "PanelVisible", Variant(std::int16_t(recorderShown ? 1 : 0)));
    if (SUCCEEDED(hr)) hr = writeValue(bag, "AlwaysOnTop", Variant::fromBool(m_views.AlwaysOnTop() ? 1 : 0));
    if (SUCCEEDED(hr)) hr = writeValue(bag, "CompactView", Variant::fromBool(m_views.CompactView() ? 1 : 0));
    if (FAILED(hr)) m_frame.Import(hr, bag);
    return hr;
}

HRESULT CFrameSettings::SavePanel(HostedControl& panel, IPropertyBag* bag, bool clearDirty)
{
    ComPtr<IPersistPropertyBag> persist;
    // A missing control, or one without IPersistPropertyBag, is skipped with S_OK. TRUE asks the
    // control to save all its properties.
    if (!panel.control() ||
        FAILED(panel.control()->QueryInterface(IPersistPropertyBag::iid, persist.putVoid())))
        return S_OK;
    const HRESULT hr = persist->Save(bag, clearDirty, TRUE);
    if (FAILED(hr)) m_frame.Import(hr, panel.control());
    return hr;
}

HRESULT CFrameSettings::SaveToBag(IPropertyBag* bag, bool clearDirty)
{
    if (!bag) return m_frame.Error(E_INVALIDARG);
    ComPtr<IVYKBag> sections;
    bag->QueryInterface(IVYKBag::iid, sections.putVoid());
    // A bag without sections keeps VYK_SHORTCUT as its flags. Frame values are written only when
    // the flags hold VYK_USER_SETTINGS.
    ULONG flags = VYK_SHORTCUT;
    QString section;
    if (sections) {
        sections->put_SubSection(QStringLiteral("MainFrame"));
        sections->get_Flags(&flags);
    }
    HRESULT hr = flags & VYK_USER_SETTINGS ? SaveFrameValues(bag) : S_OK;
    if (sections) {
        // The section is captured after the frame values and restored before each panel's save and
        // after the last, so a panel that moves the section cannot shift where the next one
        // writes.
        sections->get_Section(&section);
        sections->put_SubSection(QString());
    }
    // The player is saved only when the frame values succeeded.
    if (SUCCEEDED(hr)) hr = SavePanel(m_panels.Player(), bag, clearDirty);
    if (sections) {
        sections->put_Section(section);
        sections->put_SubSection(QString());
    }
    // The recorder is always saved, and its failure replaces any earlier result.
    const HRESULT recorder = SavePanel(m_panels.Recorder(), bag, clearDirty);
    if (FAILED(recorder)) hr = recorder;
    if (sections) {
        sections->put_Section(section);
        sections->put_SubSection(QString());
    }
    return hr;
}

HRESULT CFrameSettings::SaveSettings()
{
    // The machine pass carries VYK_SYSTEM_SETTINGS, so only the user pass writes frame values. The
    // user pass runs even after a machine failure, each failure shows its own box, and the machine
    // failure is the one returned when both fail.
    HRESULT machine = PointBag(HKEY_LOCAL_MACHINE, VYK_SYSTEM_SETTINGS);
    if (SUCCEEDED(machine)) machine = SaveToBag(m_propertyBag.get(), true);
    if (FAILED(machine)) ShowErrorMessage(IDS_SYSTEM_SETTINGS_NOT_SAVED, machine, nullptr);
    HRESULT user = PointBag(HKEY_CURRENT_USER, VYK_USER_SETTINGS);
    if (SUCCEEDED(user)) user = SaveToBag(m_propertyBag.get(), true);
    if (FAILED(user)) ShowErrorMessage(IDS_USER_SETTINGS_NOT_SAVED, user, nullptr);
    return FAILED(machine) ? machine : user;
}

HRESULT CFrameSettings::ReadShortcutFile(const QString& path, CShortcutCopy& copy)
{
    // Each refusal names the file it is about.
    const auto refuse = [&](HRESULT code, const QString& text) {
        return m_frame.Error(code, text + u'\n' + path);
    };
    // Read once, without blocking and only when it is a regular file: a pipe put in its place after a check
    // could wait for ever.
    const LONG read = copy.Read(path);
    // A missing file or a missing folder on the path are both reported as file-not-found.
    if (read == ERROR_FILE_NOT_FOUND || read == ERROR_PATH_NOT_FOUND)
        return refuse(VYK_E_FRAME_FILE_NOT_FOUND, GetErrorText(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)));
    // A folder, a device or a huge file is no shortcut, whatever its name; nor is text without sections.
    const bool noFile = read == ERROR_BAD_FILE_TYPE || read == ERROR_FILE_TOO_LARGE ||
                        (read == ERROR_ACCESS_DENIED && QFileInfo(path).isDir());
    // The name is checked first. A readable file also needs sections, and every refusal here is
    // the same NOT_VYK_FILE.
    if (!frame_geometry::IsShortcutFileName(path) || noFile ||
        (read == ERROR_SUCCESS && !copy.LooksLikeSettings()))
        return refuse(VYK_E_FRAME_NOT_VYK_FILE, FrameText(IDS_FRAME_NOT_VYK_FILE));
    // Any other read error is reported with its own system text.
    if (read != ERROR_SUCCESS)
        return refuse(HRESULT_FROM_WIN32(read), GetErrorText(HRESULT_FROM_WIN32(read)));
    return S_OK;
}

HRESULT CFrameSettings::LoadShortcut(CShortcutCopy& copy)
{
    ComPtr<IPropertyBag> bag;
    // A bag that cannot be made from the copy is reported together with the copy's path.
    const HRESULT hr = copy.MakeBag(bag);
    if (FAILED(hr)) return m_frame.Error(hr, GetErrorText(hr) + u'\n' + copy.Path());
    // The panels record their own failures; the caller sees the load's failure too.
    return LoadFromBag(bag.get());
}

HRESULT CFrameSettings::OpenShortcutFile(const QString& path)
{
    // The copy is local: it is read, loaded and dropped within this call.
    CShortcutCopy copy;
    RETURN_IF_FAILED(ReadShortcutFile(path, copy));
    return LoadShortcut(copy);
}
