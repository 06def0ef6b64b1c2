// The entry points of the component library VykMonitor: its class, the registration of its interfaces so
// that sinks and the monitor can be reached through proxies from other apartments, and its language library.
#include "interfaces/monitor_directory_interface.h"
#include "monitor/monitor_directory.h"
#include "monitor/monitor_errors.h"
#include "platform/com/module_exports.h"
#include "platform/registry/registry_key.h"
#include "shared/errors/language_library.h"

#include <span>

namespace {

// Pairs the library's name with InitMonitorStrings, the loader of its string table.
const ModuleLanguage moduleLanguage(QStringLiteral("VykMonitor"), &InitMonitorStrings);

std::span<const platform::ModuleClass> moduleClasses()
{
    // The one class, free-threaded, registered with its versioned and version-independent ProgIDs.
    static const platform::ModuleClass classes[] = {
        {&CMonitorDirectory::createInstance,
         {CLSID_MonitorDirectory,
          QStringLiteral("VYK Monitor Directory"),
          QStringLiteral("VYK.MonitorDirectory.1"),
          QStringLiteral("VYK.MonitorDirectory"),
          QStringLiteral("Free"),
          true,
          {}}},
    };
    return classes;
}

struct InterfaceRegistration {
    IID iid;
    const char* name;
    const char* proxyStub; // the dispatch interfaces' proxy classes
};

// Both interfaces are registered so they can be marshalled to other apartments through these proxy
// classes and the type library.
constexpr InterfaceRegistration interfaces[] = {
    {IID_IMonitorDirectory, "IMonitorDirectory", "{00020424-0000-0000-C000-000000000046}"},
    {DIID__IMonitorDirectoryEvents, "_IMonitorDirectoryEvents", "{00020420-0000-0000-C000-000000000046}"},
};

// For example "Interface\{...}" built from the iid's string form.
QString interfaceKey(const IID& iid)
{
    return QStringLiteral("Interface\\%1").arg(iid.toString());
}

HRESULT unregisterInterfaces()
{
    platform::RegistryKey root(HKEY_CLASSES_ROOT);
    // Every key is tried even after a failure; only the first failure is returned, and a key that
    // is already gone counts as success.
    HRESULT first = S_OK;
    for (const InterfaceRegistration& itf : interfaces) {
        const LONG error = root.deleteTree(interfaceKey(itf.iid));
        if (error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND && first == S_OK)
            first = HRESULT_FROM_WIN32(error);
    }
    return first;
}

HRESULT registerInterfaces()
{
    // The type library's id, written under each interface's TypeLib key.
    const QString typeLibrary = LIBID_VykMonitorLib.toString();
    for (const InterfaceRegistration& itf : interfaces) {
        platform::RegistryKey key;
        // Each step runs only when the one before succeeded.
        LONG error = key.create(HKEY_CLASSES_ROOT, interfaceKey(itf.iid));
        if (error == ERROR_SUCCESS)
            error = key.setValue(QString(), platform::RegistryValue::fromString(QString::fromUtf8(itf.name)));
        platform::RegistryKey sub;
        if (error == ERROR_SUCCESS) error = sub.create(key, QStringLiteral("ProxyStubClsid32"));
        if (error == ERROR_SUCCESS)
            error = sub.setValue(QString(),
                                 platform::RegistryValue::fromString(QString::fromUtf8(itf.proxyStub)));
        if (error == ERROR_SUCCESS) error = sub.create(key, QStringLiteral("TypeLib"));
        if (error == ERROR_SUCCESS)
            error = sub.setValue(QString(), platform::RegistryValue::fromString(typeLibrary));
        // The first failure removes the keys of every interface, including those written by
        // earlier passes.
        if (error != ERROR_SUCCESS) {
            unregisterInterfaces();
            return HRESULT_FROM_WIN32(error);
        }
    }
    return S_OK;
}

HRESULT getClassObject(REFCLSID clsid, REFIID riid, void** ppv)
{
    return platform::getModuleClassObject(moduleClasses(), platform::thisModule(), clsid, riid, ppv);
}

HRESULT registerServer()
{
    HRESULT hr = platform::registerModuleClasses(moduleClasses(), platform::thisModulePath());
    if (SUCCEEDED(hr)) {
        hr = registerInterfaces();
        // Class registration is undone when the interfaces fail, so nothing is left half
        // registered.
        if (FAILED(hr)) platform::unregisterModuleClasses(moduleClasses());
    }
    return hr;
}

HRESULT unregisterServer()
{
    const HRESULT classes = platform::unregisterModuleClasses(moduleClasses());
    // Both removals run whatever the first one returns.
    const HRESULT itfs = unregisterInterfaces();
    // A class failure takes precedence over an interface failure.
    return FAILED(classes) ? classes : itfs;
}

} // namespace

VYK_EXPORT_MODULE_ENTRIES(getClassObject, registerServer, unregisterServer)
