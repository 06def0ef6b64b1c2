/*
 * Registers and withdraws component categories through the system's standard component categories
 * manager over COM. Each public call creates its own manager and makes one or two calls on it.
 * Every failure goes through one helper, which can show a message box and then returns the code
 * unchanged. The overload that takes a class pairs category registration with implementer
 * registration. On withdrawal it asks the manager's information interface whether other classes
 * still list the category before it removes the category.
 */
#include "shared/registration/category_registration.h"

#include "platform/com/activation.h"
#include "platform/com/categories.h"
#include "platform/com/com_ptr.h"
#include "shared/errors/error_box.h"
#include "shared/errors/shared_strings.h"

namespace {

constexpr LCID kSystemDefaultLocale = 0x0800;
constexpr qsizetype kMaxDescription = 127;

// Returns hr whether or not a box is shown, so a caller can report and return a failure in one
// expression.
HRESULT failed(HRESULT hr, BOOL showErrors, UINT message)
{
    if (showErrors) ShowErrorMessage(message, hr, nullptr);
    return hr;
}

HRESULT createManager(ComPtr<ICatRegister>& manager, BOOL showErrors)
{
    const HRESULT hr = CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER,
                                        uuidof<ICatRegister>(), manager.putVoid());
    // A success code that leaves the pointer null is turned into E_UNEXPECTED, so callers never
    // call through an empty manager.
    if (SUCCEEDED(hr) && !manager) return failed(E_UNEXPECTED, showErrors, IDS_CATEGORY_MANAGER_FAILED);
    return FAILED(hr) ? failed(hr, showErrors, IDS_CATEGORY_MANAGER_FAILED) : hr;
}

HRESULT registerCategory(ICatRegister* manager, REFGUID catid, const QString& description)
{
    CATEGORYINFO info;
    info.catid = catid;
    info.lcid = kSystemDefaultLocale;
    // A 200-character description is stored as its first 127 characters, and a shorter one is
    // stored whole.
    info.szDescription = description.left(kMaxDescription);
    return manager->RegisterCategories(1, &info);
}

// Whether a class other than `clsid` still implements the category.
bool implementedByOthers(ICatRegister* manager, REFGUID catid, REFCLSID clsid)
{
    ComPtr<ICatInformation> information;
    ComPtr<IEnumGUID> classes;
    // A failure to get the information interface or the class enumerator counts as no other
    // implementer, so the caller goes on and removes the category.
    if (FAILED(manager->QueryInterface(uuidof<ICatInformation>(), information.putVoid())) || !information ||
        FAILED(information->EnumClassesOfCategories(1, &catid, ULONG(-1), nullptr, classes.put())) ||
        !classes)
        return false;
    GUID found;
    ULONG fetched = 0;
    // GUIDs are fetched one at a time, and anything other than S_OK with one fetched, S_FALSE at
    // the end included, ends the walk. The first class that differs from clsid answers true.
    while (classes->Next(1, &found, &fetched) == S_OK && fetched == 1)
        if (found != clsid) return true;
    return false;
}

} // namespace

HRESULT RegisterComponentCategory(REFGUID catid, const QString& description, BOOL reg, BOOL showErrors)
{
    ComPtr<ICatRegister> manager;
    RETURN_IF_FAILED(createManager(manager, showErrors));
    const HRESULT hr =
        reg ? registerCategory(manager.get(), catid, description) : manager->UnRegisterCategories(1, &catid);
    // Registering or unregistering a category that was never registered both pass the manager's
    // code through, and only a failure is reported.
    return FAILED(hr) ? failed(hr, showErrors, IDS_CATEGORY_REGISTER_FAILED) : hr;
}

HRESULT RegisterComponentCategory(REFGUID catid, const QString& description, BOOL reg, BOOL showErrors,
                                  REFCLSID clsid)
{
    ComPtr<ICatRegister> manager;
    RETURN_IF_FAILED(createManager(manager, showErrors));
    if (reg) {
        HRESULT hr = registerCategory(manager.get(), catid, description);
        if (FAILED(hr)) return failed(hr, showErrors, IDS_CATEGORY_REGISTER_FAILED);
        hr = manager->RegisterClassImplCategories(clsid, 1, &catid);
        return FAILED(hr) ? failed(hr, showErrors, IDS_CATEGORY_IMPLEMENTER_FAILED) : hr;
    }
    HRESULT hr = manager->UnRegisterClassImplCategories(clsid, 1, &catid);
    if (FAILED(hr)) return failed(hr, showErrors, IDS_CATEGORY_IMPLEMENTER_FAILED);
    // While another class still implements the category, the successful result of withdrawing this
    // class is returned and the category is left in place.
    if (implementedByOthers(manager.get(), catid, clsid)) return hr;
    hr = manager->UnRegisterCategories(1, &catid);
    return FAILED(hr) ? failed(hr, showErrors, IDS_CATEGORY_REGISTER_FAILED) : hr;
}
