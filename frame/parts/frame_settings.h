// CFrameSettings: the main window's settings: its own values in the machine key, the user key and
// "Configuration.ini" beside the program (never written), the panels' settings in the same passes, the bags
// of shortcut files and of clients, and the save at close.
//
// Threads: the UI thread only.
#pragma once

#include "frame/object/frame_owner.h"
#include "interfaces/vyk_bag.h"
#include "platform/com/persistence.h"

#include <cstdint>

class CFrameHotKeys;
class CFramePanels;
class CShortcutCopy;
class CFramePlacement;
class CFrameViews;
struct HostedControl;

namespace platform::ui {
class DialogForm;
}

// The folder of the program, where "Configuration.ini" may lie; a test may name another.
QString FrameProgramFolder();
void SetFrameProgramFolder(const QString& folder);

class CFrameSettings {
public:
    CFrameSettings(platform::ui::DialogForm& window, CFramePanels& panels, CFrameViews& views,
                   CFramePlacement& placement, CFrameHotKeys& hotKeys, const CFrameLink& frame);

    // ---- the creation passes
    // Makes the registry bag ("VYK.RegistryBag").
    HRESULT CreateBags();
    // Machine, then user values; the registry chain's result.
    HRESULT ReadCreationSettings();
    // Configuration.ini, when it lies beside the program; kept through the creation only.
    void ReadConfigurationFile();
    // The panels in the same passes; *iniFailed when Configuration.ini's pass failed.
    HRESULT LoadCreationPanels(bool* iniFailed);
    // The creation is over: Configuration.ini goes.
    void EndCreation() { m_iniBag.reset(); }
    void ReleaseBags();

    // Reads the frame's values from `bag` and applies them to the window as it stands; "Products" and
    // "Disable Hotkeys" only in the creation passes. E_INVALIDARG without a bag, else S_OK.
    HRESULT LoadFrameValues(IPropertyBag* bag, bool creationPass = false);
    // A shortcut's or a client's bag: a file bag switches to the player panel first; then the frame's
    // values, the recorder panel's and the player panel's. The first failure.
    HRESULT LoadFromBag(IPropertyBag* bag);
    // The frame's own values (user settings only), then the player's and the recorder's. The first failure.
    HRESULT SaveToBag(IPropertyBag* bag, bool clearDirty);
    // The machine pass, then the user pass, each with its box on failure.
    HRESULT SaveSettings();
    // Reads a shortcut file named by a request into `copy`: refused (recorded, naming the file) when it is
    // missing, unreadable or no ".vyk" settings file.
    HRESULT ReadShortcutFile(const QString& path, CShortcutCopy& copy);
    // Loads a shortcut's copy through LoadFromBag (so into the player panel); the failure is recorded and
    // returned.
    HRESULT LoadShortcut(CShortcutCopy& copy);
    // ReadShortcutFile, then LoadShortcut.
    HRESULT OpenShortcutFile(const QString& path);

    std::uint32_t Products() const { return m_products; }
    // The panel shown first: 0 the player panel, 1 the recorder panel.
    short PanelVisibleSetting() const { return m_panelVisibleSetting; }
    // The registry bag, for the recorder's wizard flag.
    IVYKRegistryBag* RegistryBag() const { return m_registryBag.get(); }
    IPropertyBag* PropertyBag() const { return m_propertyBag.get(); }

private:
    HRESULT PointBag(DWORD baseKey, ULONG flags);
    HRESULT LoadPanel(HostedControl& panel, IPropertyBag* bag);
    HRESULT SaveFrameValues(IPropertyBag* bag);
    HRESULT SavePanel(HostedControl& panel, IPropertyBag* bag, bool clearDirty);
    void ApplyOemColours(IPropertyBag* bag);

    platform::ui::DialogForm& m_window;
    CFramePanels& m_panels;
    CFrameViews& m_views;
    CFramePlacement& m_placement;
    CFrameHotKeys& m_hotKeys;
    const CFrameLink& m_frame;
    ComPtr<IVYKRegistryBag> m_registryBag;
    ComPtr<IPropertyBag> m_propertyBag;
    ComPtr<IPropertyBag> m_iniBag; // Configuration.ini, through the creation only
    std::uint32_t m_products = 0;
    short m_panelVisibleSetting = 1;
};
