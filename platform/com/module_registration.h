// Self-registration of component libraries: what DllRegisterServer and DllUnregisterServer do.
//
// registerClass writes, under HKEY_CLASSES_ROOT:
//     CLSID\{clsid}                        default: the description
//         InprocServer32                   default: the library's path; ThreadingModel
//         ProgID                           default: the versioned ProgID          (when given and asked)
//         VersionIndependentProgID         default: the version-independent one   (when given and asked)
//         Programmable                                                            (when asked)
//         Implemented Categories\{catid}                                          (one per category)
//         <name> = <text>                  more values the class's users read      (when given)
//     <ProgID>                             default: the description; CLSID = {clsid}
//     <VersionIndependentProgID>           default: the description; CLSID = {clsid}; CurVer = <ProgID>
// unregisterClass removes the CLSID key and those ProgID keys that still name this class (a ProgID taken over
// by another class is left alone); keys that are already gone are not an error. Failures are the registry's
// Win32 errors as HRESULTs.
#pragma once

#include "platform/com/class_factory.h"
#include "platform/com/registration_tree.h"
#include "platform/com/unknown.h"

#include <QString>
#include <span>
#include <utility>
#include <vector>

namespace platform {

struct ClassRegistration {
    CLSID clsid;
    QString description;
    QString progId;                                       // "VYK.Thing.1"; may be empty
    QString versionIndependentProgId;                     // "VYK.Thing"; may be empty
    QString threadingModel = QStringLiteral("Apartment"); // "Apartment", "Free" or "Both"
    bool programmable = true;
    std::vector<CATID> implementedCategories;
    bool progIdValuesUnderClsid = true; // false: the ProgID keys name the class, the class names none
    // More REG_SZ values of CLSID\{clsid}, (name, text): what the members of a category tell their users.
    std::vector<std::pair<QString, QString>> classValues = {};
};

// The absolute path of the shared library (or program) that contains `address`, e.g. a function of the
// module; empty when it cannot be told.
QString modulePath(const void* address);

HRESULT registerClass(const ClassRegistration& registration, const QString& libraryPath);
HRESULT unregisterClass(const ClassRegistration& registration);

// A class served by a program (a local server): as registerClass, with CLSID\{clsid}\LocalServer32 = the
// program's absolute path in quotes (in place of InprocServer32) and AppID = {appId}, and the key
// AppID\{appId} (default: appName). A null appId takes the CLSID. unregisterLocalServer removes both.
HRESULT registerLocalServer(const ClassRegistration& registration, const QString& programPath, REFGUID appId,
                            const QString& appName);
HRESULT unregisterLocalServer(const ClassRegistration& registration, REFGUID appId);
// What registerLocalServer writes, added to `tree` (E_INVALIDARG for a relative path or a null CLSID).
HRESULT localServerTree(const ClassRegistration& registration, const QString& programPath, REFGUID appId,
                        const QString& appName, RegistrationTree& tree);

// Interface\{iid} (default: the name) with ProxyStubClsid32 = PSDispatch: a dispatch interface (an event
// interface), which proxies in other apartments answer with their IDispatch.
HRESULT registerDispatchInterface(REFIID iid, const QString& name);
HRESULT unregisterInterface(REFIID iid);

// One class of a component library: how to create it and how to register it.
struct ModuleClass {
    CreatorFunction create;
    ClassRegistration registration;
};

// DllGetClassObject over a module's class list: a class factory for the class, CLASS_E_CLASSNOTAVAILABLE for
// a CLSID the module does not serve. `module` is the library's own ComModule (thisModule() in the library).
HRESULT getModuleClassObject(std::span<const ModuleClass> classes, ComModule& module, REFCLSID clsid,
                             REFIID riid, void** ppv);
// Registers every class with `libraryPath`; on failure what was written so far is removed again.
HRESULT registerModuleClasses(std::span<const ModuleClass> classes, const QString& libraryPath);
// Unregisters every class; goes on past failures and returns the first.
HRESULT unregisterModuleClasses(std::span<const ModuleClass> classes);

} // namespace platform
