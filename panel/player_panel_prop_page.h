// CVykPlayerPanelPropPage ("VYK.PlayerPanelPropPage.1"): the player panel's own property page, template 105.
// It edits the panel's output mode (Mono or Stereo, "StereoMode") and the foot-pedal back space
// ("FootPedalBackSpace", 0 to 100 seconds) through the panel's dispatch interface. A panel without a player
// cannot tell its output mode: the page then shows Stereo with both radios disabled and leaves the mode
// alone.
//
// Thread rule: the UI thread, a single-threaded apartment, as every page.
#pragma once

#include "interfaces/vyk_services.h"
#include "platform/com/com_object.h"
#include "platform/ui/property_page.h"

inline constexpr CLSID CLSID_VykPlayerPanelPropPage = makeGuid("E12AADC0-B83B-11D3-A461-00104B116793");
inline constexpr const char* VykPlayerPanelPropPageProgId = "VYK.PlayerPanelPropPage.1";

// Template 105's items.
inline constexpr int IDC_PROPPAGE_MONO = 202;
inline constexpr int IDC_PROPPAGE_STEREO = 203;
inline constexpr int IDC_PROPPAGE_BACKSPACE = 1008;
inline constexpr int IDC_PROPPAGE_BACKSPACE_SPIN = 1009;
inline constexpr int IDC_PROPPAGE_GROUP = 273;
inline constexpr int IDC_PROPPAGE_SECONDS = 275;
inline constexpr unsigned kPlayerPanelPageHelpContext = 0x20001;
inline constexpr SHORT kPlayerPanelPagePriority = 100;

// Template 105: 250 x 110 units at "MS Sans Serif" 8.
const platform::ui::DialogTemplate& PlayerPanelPageTemplate();

class CVykPlayerPanelPropPage final
    : public platform::ComObject<CVykPlayerPanelPropPage, platform::ui::PropertyPageBase,
                                 platform::DispatchImpl<CVykPlayerPanelPropPage, IVYKPageOrder>> {
public:
    static constexpr CLSID clsid = CLSID_VykPlayerPanelPropPage;
    static const platform::DispatchTable& dispatchTable();

    CVykPlayerPanelPropPage();

    // IVYKPageOrder
    HRESULT get_Priority(SHORT* pVal) override;

protected:
    platform::ui::DialogForm::ItemFactory itemFactory() override;
    void onInitPage(platform::ui::DialogForm& form) override;
    void exchange(platform::ui::PageExchange& exchange) override;
};
