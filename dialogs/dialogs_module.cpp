// The entry points of the component library VykDialogs: its class table, registration, language library and
// the export CreatePropertyFrame. No type library is registered: the interfaces' member tables stand in for
// it.
#include "dialogs/audio_manager.h"
#include "dialogs/audio_saver.h"
#include "dialogs/dialogs_strings.h"
#include "dialogs/property_frame.h"
#include "dialogs/search_paths_page.h"
#include "platform/com/module_exports.h"
#include "shared/errors/language_library.h"
#include "shared/errors/version_resource.h"

#include <span>

VYK_VERSION_RESOURCE(2, 0, 0, 0,
                     "FileDescription\0VYK Velm Dialog Objects\0InternalName\0VykDialogs\0"
                     "OriginalFilename\0VykDialogs.so\0ProductName\0VYK Velm\0")

namespace {

const ModuleLanguage moduleLanguage(QStringLiteral("VykDialogs"), &InitDialogsStrings);

// An apartment-threaded, programmable class with the ProgIDs "<progId>.1" and "<progId>".
platform::ModuleClass dialogsClass(platform::CreatorFunction create, REFCLSID clsid, const char* description,
                                   const char* progId)
{
    const QString independent = QString::fromLatin1(progId);
    return {create,
            {clsid,
             QString::fromLatin1(description),
             independent + QStringLiteral(".1"),
             independent,
             QStringLiteral("Apartment"),
             true,
             {}}};
}

// A class whose ProgID keys name it while its own key names no ProgID.
platform::ModuleClass withoutProgIdValues(platform::ModuleClass entry)
{
    entry.registration.progIdValuesUnderClsid = false;
    return entry;
}

std::span<const platform::ModuleClass> moduleClasses()
{
    // Built at run time, so nothing others keep points into the library once it is unloaded. One line a
    // class.
    static const platform::ModuleClass classes[] = {
        dialogsClass(&CPropertyFrame::createInstance, CLSID_PropertyFrame, "VYK Property Frame",
                     "VYK.PropertyFrame"),
        dialogsClass(&CAudioManager::createInstance, CLSID_AudioManager, "VYK Audio Manager",
                     "VYK.AudioManager"),
        dialogsClass(&CAudioSaver::createInstance, CLSID_AudioSaver, "VYK Audio Saver", "VYK.AudioSaver"),
        withoutProgIdValues(dialogsClass(&dialogs::CSearchPathsPage::createInstance, CLSID_PathsPage,
                                         "Search Paths Page", "VYK.SearchPathsPage")),
    };
    return classes;
}

} // namespace

VYK_EXPORT_COMPONENT_MODULE(moduleClasses)

// Runs a frame made without COM activation: 0 after OK, 1 after Cancel or closing, else the failure of adding
// the pages or of running the frame.
VYK_MODULE_EXPORT HRESULT CreatePropertyFrame(LONG hwndParent, SHORT x, SHORT y, const char16_t* title,
                                              ULONG cObjects, IUnknown** objects, ULONG cPages,
                                              const CLSID* pageClsids)
{
    ComPtr<CPropertyFrame> frame;
    if (FAILED(CreatePropertyFrameObject(frame))) return E_OUTOFMEMORY;
    CAUUID pages{cPages, const_cast<CLSID*>(pageClsids)};
    RETURN_IF_FAILED(frame->AddPages(pages, LONG(cObjects), objects));
    LONG returnCode = 2;
    RETURN_IF_FAILED(
        frame->DoModal(hwndParent, x, y, title ? QString::fromUtf16(title) : QString(), &returnCode));
    return returnCode == 1 ? 0 : 1;
}
