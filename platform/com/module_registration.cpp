/*
 * Writes and removes the registry keys that let component classes be found, and serves
 * DllGetClassObject over a class list. Each register function first builds a RegistrationTree of
 * keys and values and then writes it with one call, so rejected arguments leave the registry
 * untouched. addClass and addProgId add the parts that in-process and local servers share.
 * Unregistering deletes key trees under HKEY_CLASSES_ROOT and treats a key that is already missing
 * as success. The module-level functions loop over a class list: they undo a partial registration,
 * or they collect the first failure while unregistering.
 */
#include "platform/com/module_registration.h"

#include "platform/com/marshal.h"
#include "platform/registry/registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

namespace platform {
namespace {

HRESULT fromWin32(LONG error)
{
    return HRESULT_FROM_WIN32(error);
}

QString clsidPath(REFCLSID clsid)
{
    return QStringLiteral("CLSID\\") + clsid.toString();
}

// A ProgID key is ours to remove only while it names our class.
HRESULT removeProgId(const QString& progId, REFCLSID clsid)
{
    // An empty ProgID means the class has none, so there is nothing to remove.
    if (progId.isEmpty()) return S_OK;
    RegistryKey key;
    // The key is spared only when its CLSID value parses to a different class; a missing CLSID
    // subkey or unparseable text falls through to deletion.
    if (key.open(HKEY_CLASSES_ROOT, progId + QStringLiteral("\\CLSID")) == ERROR_SUCCESS) {
        const auto named = key.stringValue(QString());
        const auto parsed = named ? GUID::parse(*named) : std::nullopt;
        if (parsed && *parsed != clsid) return S_OK;
    }
    const LONG error = RegistryKey(HKEY_CLASSES_ROOT).deleteTree(progId);
    // A ProgID that is already gone counts as removed.
    return error == ERROR_FILE_NOT_FOUND ? S_OK : fromWin32(error);
}

void addProgId(RegistrationTree& tree, const QString& progId, const ClassRegistration& r,
               const QString& curVer)
{
    tree.setDefault(progId, r.description);
    tree.setDefault(progId + QStringLiteral("\\CLSID"), r.clsid.toString());
    if (!curVer.isEmpty()) tree.setDefault(progId + QStringLiteral("\\CurVer"), curVer);
}

} // namespace

QString modulePath(const void* address)
{
    Dl_info info{};
    // Empty when the address is null, dladdr finds no module, or the module has no name.
    if (!address || !dladdr(address, &info) || !info.dli_fname || !*info.dli_fname) return {};
    const QFileInfo file(QFile::decodeName(info.dli_fname));
    const QString canonical = file.canonicalFilePath();
    // canonicalFilePath is empty for a file it cannot resolve, so the absolute path is used
    // instead.
    return canonical.isEmpty() ? file.absoluteFilePath() : canonical;
}

namespace {

// The class key without its server, its ProgIDs and categories.
void addClass(RegistrationTree& tree, const ClassRegistration& r)
{
    const QString base = clsidPath(r.clsid);
    tree.setDefault(base, r.description);
    for (const auto& [name, text] : r.classValues)
        tree.setValue(base, name, text);
    // The ProgID subkeys under the class key depend on progIdValuesUnderClsid, but the ProgID keys
    // themselves are still written below.
    if (r.progIdValuesUnderClsid && !r.progId.isEmpty())
        tree.setDefault(base + QStringLiteral("\\ProgID"), r.progId);
    if (r.progIdValuesUnderClsid && !r.versionIndependentProgId.isEmpty())
        tree.setDefault(base + QStringLiteral("\\VersionIndependentProgID"), r.versionIndependentProgId);
    if (r.programmable) tree.addKey(base + QStringLiteral("\\Programmable"));
    if (!r.implementedCategories.empty()) tree.addKey(base + QStringLiteral("\\Implemented Categories"));
    for (const CATID& catid : r.implementedCategories)
        tree.addKey(base + QStringLiteral("\\Implemented Categories\\") + catid.toString());
    if (!r.progId.isEmpty()) addProgId(tree, r.progId, r, QString());
    // Only the version-independent ProgID gets CurVer. For example, progId "VYK.Thing.1" and
    // versionIndependentProgId "VYK.Thing" give VYK.Thing\CurVer = VYK.Thing.1; an empty progId
    // writes no CurVer.
    if (!r.versionIndependentProgId.isEmpty()) addProgId(tree, r.versionIndependentProgId, r, r.progId);
}

} // namespace

HRESULT registerClass(const ClassRegistration& r, const QString& libraryPath)
{
    // A relative path would be stored as given in InprocServer32, so it is rejected before any key
    // is built.
    if (r.clsid.isNull() || libraryPath.isEmpty() || QDir::isRelativePath(libraryPath)) return E_INVALIDARG;
    RegistrationTree tree;
    const QString server = clsidPath(r.clsid) + QStringLiteral("\\InprocServer32");
    tree.setDefault(server, libraryPath);
    if (!r.threadingModel.isEmpty())
        tree.setValue(server, QStringLiteral("ThreadingModel"), r.threadingModel);
    addClass(tree, r);
    return tree.write();
}

HRESULT localServerTree(const ClassRegistration& r, const QString& programPath, REFGUID appId,
                        const QString& appName, RegistrationTree& tree)
{
    if (r.clsid.isNull() || programPath.isEmpty() || QDir::isRelativePath(programPath)) return E_INVALIDARG;
    const QString base = clsidPath(r.clsid);
    tree.setDefault(base + QStringLiteral("\\LocalServer32"),
                    QLatin1Char('"') + programPath + QLatin1Char('"'));
    // A null appId falls back to the CLSID, so the AppID value and the AppID key use the same
    // GUID.
    const GUID& app = appId.isNull() ? r.clsid : appId;
    tree.setValue(base, QStringLiteral("AppID"), app.toString());
    tree.setDefault(QStringLiteral("AppID\\") + app.toString(), appName);
    addClass(tree, r);
    return S_OK;
}

HRESULT registerLocalServer(const ClassRegistration& r, const QString& programPath, REFGUID appId,
                            const QString& appName)
{
    RegistrationTree tree;
    RETURN_IF_FAILED(localServerTree(r, programPath, appId, appName, tree));
    return tree.write();
}

HRESULT unregisterLocalServer(const ClassRegistration& r, REFGUID appId)
{
    RETURN_IF_FAILED(unregisterClass(r));
    // This must choose the same GUID as localServerTree did, or the wrong AppID key is removed.
    const GUID& app = appId.isNull() ? r.clsid : appId;
    const LONG error = RegistryKey(HKEY_CLASSES_ROOT).deleteTree(QStringLiteral("AppID\\") + app.toString());
    return error == ERROR_FILE_NOT_FOUND ? S_OK : fromWin32(error);
}

HRESULT unregisterClass(const ClassRegistration& r)
{
    if (r.clsid.isNull()) return E_INVALIDARG;
    // A failure here returns before the CLSID tree is deleted.
    RETURN_IF_FAILED(removeProgId(r.progId, r.clsid));
    RETURN_IF_FAILED(removeProgId(r.versionIndependentProgId, r.clsid));
    const LONG error = RegistryKey(HKEY_CLASSES_ROOT).deleteTree(clsidPath(r.clsid));
    return error == ERROR_FILE_NOT_FOUND ? S_OK : fromWin32(error);
}

HRESULT registerDispatchInterface(REFIID iid, const QString& name)
{
    RegistrationTree tree;
    const QString base = QStringLiteral("Interface\\") + iid.toString();
    tree.setDefault(base, name);
    // This ProxyStubClsid32 value is what isDispatchInterface looks for when an IID was not
    // declared in-process.
    tree.setDefault(base + QStringLiteral("\\ProxyStubClsid32"), CLSID_PSDispatch.toString());
    return tree.write();
}

HRESULT unregisterInterface(REFIID iid)
{
    const LONG error =
        RegistryKey(HKEY_CLASSES_ROOT).deleteTree(QStringLiteral("Interface\\") + iid.toString());
    return error == ERROR_FILE_NOT_FOUND ? S_OK : fromWin32(error);
}

HRESULT getModuleClassObject(std::span<const ModuleClass> classes, ComModule& module, REFCLSID clsid,
                             REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    for (const ModuleClass& c : classes) {
        // The first entry with a matching CLSID wins; a later duplicate is never reached.
        if (c.registration.clsid == clsid) return ClassFactory::create(c.create, module, riid, ppv);
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT registerModuleClasses(std::span<const ModuleClass> classes, const QString& libraryPath)
{
    for (std::size_t i = 0; i < classes.size(); ++i) {
        const HRESULT hr = registerClass(classes[i].registration, libraryPath);
        if (FAILED(hr)) {
            // The range includes the class that failed, so whatever it wrote is removed too;
            // failures during this rollback are ignored.
            for (std::size_t j = 0; j <= i; ++j)
                unregisterClass(classes[j].registration);
            return hr;
        }
    }
    return S_OK;
}

HRESULT unregisterModuleClasses(std::span<const ModuleClass> classes)
{
    // Every class is attempted; only the first failure is returned.
    HRESULT first = S_OK;
    for (const ModuleClass& c : classes) {
        const HRESULT hr = unregisterClass(c.registration);
        if (FAILED(hr) && SUCCEEDED(first)) first = hr;
    }
    return first;
}

} // namespace platform
