// PanelSettings: the player panel's settings through the settings bags. Its own values under
// Section\PlayerPanel (the selected range text, the pedals' back space and codes, the level display), the
// "OEM" colours of its buttons, and the bag handed on to the player, the saver, the manager (and the current
// audio when saving); after the manager loaded, the audio the bag names.
//
// Threads: the UI thread only.
#pragma once

#include "interfaces/vyk_bag.h"
#include "panel/widgets/button_ctrl.h"
#include "panel/widgets/led_ctrl.h"
#include "panel/widgets/spin_ctrl.h"
#include "platform/com/persistence.h"

#include <QPointer>

#include <vector>

class PanelAudio;
class PanelHost;
class PanelLoader;
class PanelPedals;
class PanelRange;

// The widgets whose look the settings change; any may be missing.
struct SettingsWidgets {
    std::vector<QPointer<CButtonCtrl>> buttons; // the command buttons
    std::vector<QPointer<CLedCtrl>> channelButtons;
    std::vector<QPointer<CSpinCtrl>> spins;
};

class PanelSettings {
public:
    PanelSettings(PanelHost& host, PanelRange& range, PanelPedals& pedals, PanelAudio& audio,
                  PanelLoader& loader);

    void SetWidgets(SettingsWidgets widgets) { m_widgets = std::move(widgets); }

    // Loads or saves the settings; the first failure (recorded) is the result.
    HRESULT Exchange(IPropertyBag* bag, IErrorLog* log, bool saving, BOOL saveAll);

private:
    HRESULT SavePanelValues(IPropertyBag* bag, ULONG flags);
    void LoadPanelValues(IPropertyBag* bag, IErrorLog* log);
    void LoadPedalCodes(IPropertyBag* bag, IErrorLog* log);
    void LoadLevelDisplay(IPropertyBag* bag, IErrorLog* log);
    void LoadOemColours(IPropertyBag* bag, IVYKBag* place);
    HRESULT SaveChildren(IPropertyBag* bag, BOOL saveAll);
    HRESULT LoadChildren(IPropertyBag* bag, IErrorLog* log);

    PanelHost& m_host;
    PanelRange& m_range;
    PanelPedals& m_pedals;
    PanelAudio& m_audio;
    PanelLoader& m_loader;
    SettingsWidgets m_widgets;
};
