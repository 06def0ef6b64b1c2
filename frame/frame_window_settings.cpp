// The main window's settings and views, each at the size the window needs until their own parts replace
// them: the frame values Products, Disable Hotkeys and PanelVisible and the panels' settings of the registry
// passes; a layout around the shown panel's extent.
#include "frame/frame_object.h"
#include "frame/frame_window.h"
#include "interfaces/vyk_panel.h"
#include "platform/com/persistence.h"
#include "platform/registry/registry_key.h"
#include "platform/ui/control_container.h"
#include "shared/errors/error_box.h"
#include "shared/errors/vyk_error_impl.h"
#include "shared/registration/registry_names.h"

namespace {

// Turns the registry root name into a QString by Latin-1, keeping its stated length; every pass
// uses it as the section.
QString velmRoot()
{
    return QString::fromLatin1(RegNames::VelmRoot.data(), qsizetype(RegNames::VelmRoot.size()));
}

// Reads a value as `vt`; nothing when the bag has none or it does not convert.
std::optional<Variant> readValue(IPropertyBag* bag, const char* name, VARTYPE vt)
{
    // A failed read and a failed conversion give the same result, so callers keep their defaults
    // in either case.
    Variant value;
    if (FAILED(bag->Read(QString::fromLatin1(name), &value, nullptr)) || FAILED(value.changeType(vt)))
        return std::nullopt;
    return value;
}

} // namespace

// Each load or save pass calls this first: it resets the subsection and sets the flags on the one
// registry bag, and the reads and writes then go through m_propertyBag.
HRESULT CVykFrameDlg::PointBag(DWORD baseKey, ULONG flags)
{
    if (!m_registryBag) return E_UNEXPECTED;
    RETURN_IF_FAILED(m_registryBag->put_BaseKey(LONG(baseKey)));
    RETURN_IF_FAILED(m_registryBag->put_Section(velmRoot()));
    RETURN_IF_FAILED(m_registryBag->put_SubSection(QString()));
    return m_registryBag->put_Flags(flags);
}

HRESULT CVykFrameDlg::LoadFrameValues(DWORD baseKey)
{
    // A value that is missing or does not convert leaves its default: Products 0, hot keys wanted,
    // PanelVisible 1. A Disable Hotkeys of 1 turns the hot keys off.
    RETURN_IF_FAILED(PointBag(baseKey, 0));
    if (const auto products = readValue(m_propertyBag.get(), "Products", VT_UI4))
        m_products = products->ulVal();
    if (const auto disabled = readValue(m_propertyBag.get(), "Disable Hotkeys", VT_I4))
        m_hotKeysWanted = disabled->lVal() == 0;
    RETURN_IF_FAILED(m_registryBag->put_SubSection(QStringLiteral("MainFrame")));
    if (const auto visible = readValue(m_propertyBag.get(), "PanelVisible", VT_I2))
        m_panelVisibleSetting = visible->iVal();
    // Takes the bag back to the root section after the MainFrame read.
    return m_registryBag->put_SubSection(QString());
}

HRESULT CVykFrameDlg::LoadPanel(HostedControl& panel)
{
    // A panel that is not there is not an error. A panel without IPersistPropertyBag returns the
    // failure of that query, which is reported with the general error text.
    IUnknown* control = panel.control();
    if (!control) return S_OK;
    ComPtr<IPersistPropertyBag> persist;
    HRESULT hr = control->QueryInterface(IPersistPropertyBag::iid, persist.putVoid());
    QString description;
    if (SUCCEEDED(hr)) {
        hr = persist->Load(m_propertyBag.get(), nullptr);
        if (FAILED(hr)) description = DescriptionFromObject(hr, control);
    }
    if (FAILED(hr) && m_frame) m_frame->Error(hr, description.isEmpty() ? GetErrorText(hr) : description);
    return hr;
}

HRESULT CVykFrameDlg::LoadPanels(DWORD baseKey)
{
    RETURN_IF_FAILED(PointBag(baseKey, 0));
    // The recorder loads first; if it fails, the player is not loaded.
    RETURN_IF_FAILED(LoadPanel(m_recorder));
    return LoadPanel(m_player);
}

HRESULT CVykFrameDlg::SavePanels(DWORD baseKey, ULONG flags)
{
    RETURN_IF_FAILED(PointBag(baseKey, flags));
    // Panels that are missing or cannot persist are skipped. The first failed save is reported and
    // returned, so a recorder after a failed player is not saved.
    for (HostedControl* panel : {&m_player, &m_recorder}) {
        ComPtr<IPersistPropertyBag> persist;
        if (!panel->control() ||
            FAILED(panel->control()->QueryInterface(IPersistPropertyBag::iid, persist.putVoid())))
            continue;
        const HRESULT hr = persist->Save(m_propertyBag.get(), TRUE, TRUE);
        if (FAILED(hr)) {
            if (m_frame) m_frame->ImportError(hr, panel->control());
            return hr;
        }
    }
    return S_OK;
}

HRESULT CVykFrameDlg::SaveSettings()
{
    // Both passes run even when the machine pass fails, and each failure shows its own box. The
    // machine pass's failure is the one returned.
    const HRESULT machine = SavePanels(HKEY_LOCAL_MACHINE, VYK_SYSTEM_SETTINGS);
    if (FAILED(machine)) ShowErrorMessage(IDS_SYSTEM_SETTINGS_NOT_SAVED, machine, this);
    const HRESULT user = SavePanels(HKEY_CURRENT_USER, VYK_USER_SETTINGS);
    if (FAILED(user)) ShowErrorMessage(IDS_USER_SETTINGS_NOT_SAVED, user, this);
    return FAILED(machine) ? machine : user;
}

void CVykFrameDlg::ShowFrameWindow()
{
    show();
    // m_frame is null after ForgetFrame, so the notice is skipped then.
    if (m_frame) m_frame->OnWindowShown();
}

void CVykFrameDlg::HideFrameWindow()
{
    hide();
    if (m_frame) m_frame->OnWindowHidden();
}

void CVykFrameDlg::ShowPanel(HostedControl& panel)
{
    // The old panel is hidden and disabled before the new one is shown. m_shownPanel moves even
    // when the new container is gone.
    if (m_shownPanel == &panel) return;
    if (m_shownPanel && m_shownPanel->container) {
        m_shownPanel->container->hide();
        EnablePanel(*m_shownPanel, false);
    }
    m_shownPanel = &panel;
    if (panel.container) {
        panel.container->move(0, 0);
        panel.container->show();
        EnablePanel(panel, true);
    }
}

void CVykFrameDlg::ApplyView(bool compact)
{
    const bool changed = compact != m_compactView;
    m_compactView = compact;
    // Takes the size of the shown control, or of the panel area when no panel is shown.
    const QSize extent = m_shownPanel && m_shownPanel->container ? m_shownPanel->container->controlExtent()
                                                                 : m_panelArea->size();
    for (int id : {IDC_CAPTION_STRIP, IDC_SWITCH_PANELS, IDC_COMPACT_VIEW, IDC_ALWAYS_ON_TOP, IDC_PROPERTIES,
                   IDC_HELP, IDC_MINIMIZE, IDC_CLOSE, IDC_LOGO})
        if (QWidget* chrome = item(id))
            chrome->setVisible(!compact && !(id == IDC_SWITCH_PANELS && m_switchRemoved));
    // Compact view keeps a 5-pixel margin, so a 400x300 panel gives a 410x310 window. In the full
    // view the panel sits at m_panelOffset; an offset of (15,40) gives 430x355.
    if (compact) {
        m_panelArea->setGeometry(QRect(QPoint(5, 5), extent));
        setFixedSize(extent.width() + 10, extent.height() + 10);
    } else {
        m_panelArea->setGeometry(QRect(m_panelOffset, extent));
        setFixedSize(extent.width() + 30, m_panelOffset.y() + extent.height() + 15);
    }
    // The event fires only when the mode changed; the layout is redone in any case.
    if (changed && m_frame) m_frame->FireViewModeChanged(compact ? 1 : 0);
}

HRESULT CVykFrameDlg::SwitchPanels(bool announce)
{
    if (!m_recorder.control() || !m_player.control()) return VYK_E_FRAME_NO_RECORDER;
    // From the player it goes to the recorder; from the recorder or from no shown panel it goes to
    // the player.
    ShowPanel(m_shownPanel == &m_player ? m_recorder : m_player);
    ComPtr<IVYKPanel> view;
    if (SUCCEEDED(m_shownPanel->control()->QueryInterface(IVYKPanel::iid, view.putVoid())))
        view->put_CompactMode(m_compactView ? 1 : 0);
    if (m_frame) m_frame->FirePanelSwitched(VisiblePanel());
    if (announce) AnnounceVisiblePanel(m_shownPanel == &m_player);
    return S_OK;
}

HRESULT CVykFrameDlg::SetCompactView(bool compact)
{
    if (!m_shownPanel || !m_shownPanel->control()) return E_FAIL;
    ComPtr<IVYKPanel> view;
    RETURN_IF_FAILED(m_shownPanel->control()->QueryInterface(IVYKPanel::iid, view.putVoid()));
    // Only tells the panel its mode; the window's own layout is left for ApplyView.
    return view->put_CompactMode(compact ? 1 : 0);
}

void CVykFrameDlg::SetAlwaysOnTop(bool onTop)
{
    m_alwaysOnTop = onTop;
    // In compact view only the wish is kept; the window flag stays as it is.
    if (m_compactView) return;
    const bool visible = isVisible();
    // In Qt, changing a window flag hides a shown window, so it is shown again.
    setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    if (visible) show();
}
