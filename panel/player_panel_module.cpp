// The entry points of the component library VykPlayerPanel: the player panel control and its property page,
// their registration, the library's version record and its language library.
#include "panel/foot_control/usb_device.h"
#include "panel/player_panel_ctrl.h"
#include "panel/player_panel_prop_page.h"
#include "panel/player_panel_strings.h"
#include "platform/com/module_exports.h"
#include "shared/errors/language_library.h"
#include "shared/errors/version_resource.h"

#include <span>

VYK_VERSION_RESOURCE(2, 0, 0, 0,
                     "FileDescription\0VYK Velm Player Panel Control\0InternalName\0VykPlayerPanel\0"
                     "OriginalFilename\0VykPlayerPanel.so\0ProductName\0VYK Velm\0")

namespace {

const ModuleLanguage<CMfcLanguageDll> moduleLanguage(QStringLiteral("VykPlayerPanel"),
                                                     &InitPlayerPanelStrings);

std::span<const platform::ModuleClass> moduleClasses()
{
    // Built at run time, so nothing others keep points into the library once it is unloaded.
    static const platform::ModuleClass classes[] = {
        {&CVykPlayerPanelCtrl::createInstance,
         {CLSID_VykPlayerPanel,
          PlayerPanelText(IDS_PANEL_TYPE_NAME),
          QString::fromLatin1(VykPlayerPanelProgId),
          QString(),
          QStringLiteral("Apartment"),
          true,
          {}}},
        {&CVykPlayerPanelPropPage::createInstance,
         {CLSID_VykPlayerPanelPropPage,
          PlayerPanelText(IDS_PANEL_PROPPAGE_TYPE_NAME),
          QString::fromLatin1(VykPlayerPanelPropPageProgId),
          QString(),
          QStringLiteral("Apartment"),
          true,
          {}}},
    };
    return classes;
}

} // namespace

// A foot-control thread still inside a hung library call runs this library's code until it ends.
VYK_EXPORT_COMPONENT_MODULE_KEPT_WHILE(moduleClasses, [] { return CUSBDevice::liveThreads() > 0; })
