/*
 * Turns CLSIDs and ProgIDs into class objects and instances by choosing between a class object
 * registered in this process or a local server, a class this library serves itself, and a
 * registered in-process library. Class and ProgID lookups are cached in KeptReads until the
 * registry's change count moves, and an InprocClass holds one lookup for all the steps of one
 * activation. Libraries live in the mutex-guarded g_libraries table, where loadLibrary pins an
 * entry and a LibraryPin unpins it when the activation ends. CoFreeUnusedLibrariesEx unloads only
 * unpinned entries that answered S_OK on two calls spaced by the delay.
 */
#include "platform/com/activation.h"
#include "platform/com/library_preload.h"

#include "platform/com/apartment.h"
#include "platform/com/categories.h"
#include "platform/com/class_factory.h"
#include "platform/com/local_server.h"
#include "platform/com/marshal.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_changes.h"

#include <QFileInfo>

#include <dlfcn.h>

#include <chrono>
#include <map>
#include <mutex>
#include <optional>

namespace platform {
namespace {

using GetClassObjectFunction = HRESULT (*)(REFCLSID, REFIID, void**);
using CanUnloadNowFunction = HRESULT (*)();

// A loaded component library. `pins` counts activations using it right now; it is not unloaded meanwhile.
// `idleSince`: when CoFreeUnusedLibraries first found it answering S_OK, cleared by an activation or an
// S_FALSE.
struct LoadedLibrary {
    void* handle = nullptr;
    GetClassObjectFunction getClassObject = nullptr;
    CanUnloadNowFunction canUnloadNow = nullptr;
    int pins = 0;
    std::optional<std::chrono::steady_clock::time_point> idleSince;
};

std::mutex g_librariesMutex;
// Keyed by the registry path string as written, and guarded by g_librariesMutex for every read and
// write.
std::map<QString, LoadedLibrary> g_libraries;

// Keeps a library loaded for the length of an activation.
class LibraryPin {
public:
    LibraryPin() = default;
    LibraryPin(const LibraryPin&) = delete;
    LibraryPin& operator=(const LibraryPin&) = delete;
    ~LibraryPin() { reset(); }

    void set(const QString& path) { m_path = path; }
    void reset()
    {
        // An empty path means loadLibrary never succeeded for this pin, so there is no count to
        // give back.
        if (m_path.isEmpty()) return;
        std::lock_guard lock(g_librariesMutex);
        const auto it = g_libraries.find(m_path);
        // The entry may already be gone. Only unpinned entries are erased, so in practice a set
        // pin always finds its entry.
        if (it != g_libraries.end()) --it->second.pins;
        m_path.clear();
    }

private:
    QString m_path;
};

HRESULT loadLibrary(const QString& path, GetClassObjectFunction& getClassObject, LibraryPin& pin)
{
    std::lock_guard lock(g_librariesMutex);
    auto it = g_libraries.find(path);
    if (it == g_libraries.end()) {
        // Checked before dlopen so that a missing file reports CO_E_DLLNOTFOUND and a file that
        // fails to load reports CO_E_ERRORINDLL.
        if (!QFileInfo(path).isFile()) return CO_E_DLLNOTFOUND;
        void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) return CO_E_ERRORINDLL;
        LoadedLibrary library;
        library.handle = handle;
        library.getClassObject = reinterpret_cast<GetClassObjectFunction>(dlsym(handle, "DllGetClassObject"));
        // Optional. A library without DllCanUnloadNow never counts as idle, so
        // CoFreeUnusedLibrariesEx never unloads it.
        library.canUnloadNow = reinterpret_cast<CanUnloadNowFunction>(dlsym(handle, "DllCanUnloadNow"));
        if (!library.getClassObject) {
            dlclose(handle);
            return CO_E_ERRORINDLL;
        }
        it = g_libraries.emplace(path, library).first;
    }
    ++it->second.pins;
    // A fresh activation restarts the idle wait, so an unload that was pending must again see two
    // S_OK answers spaced by the delay.
    it->second.idleSince.reset();
    // Set only after the count was raised, so each successful call is matched by exactly one
    // decrement in reset.
    pin.set(path);
    getClassObject = it->second.getClassObject;
    return S_OK;
}

// Classes this library serves itself.
struct BuiltInClass {
    const CLSID& clsid;
    CreatorFunction create;
};
const BuiltInClass builtInClasses[] = {
    {CLSID_StdComponentCategoriesMgr, &createComponentCategoriesManager},
};

struct ClassEntry {
    QString path;
    QString threadingModel;
};

// Reads from the registry kept while it is unchanged (registryChangeCount), so that an activation reads no
// hive; results that name no class are kept too. Any thread.
template <class Key, class Value> class KeptReads {
public:
    HRESULT get(const Key& key, Value& value, HRESULT (*read)(const Key&, Value&))
    {
        // With no change count available, nothing is cached and every call reads the hive.
        const std::optional<quint64> count = registryChangeCount();
        if (count) {
            std::lock_guard lock(m_mutex);
            // Any registry change drops the whole table, not just the keys that changed.
            if (m_count != count) {
                m_reads.clear();
                m_count = count;
            }
            const auto it = m_reads.find(key);
            if (it != m_reads.end()) {
                value = it->second.second;
                return it->second.first;
            }
        }
        // Read outside the lock so a slow hive read blocks no other lookup. Two threads may read
        // the same key at once, and the later insert wins.
        const HRESULT result = read(key, value);
        if (count) {
            std::lock_guard lock(m_mutex);
            // Kept only for the registry it was read from; a name from outside cannot make the table grow
            // without bound.
            if (m_count == count) {
                // The table is emptied rather than trimmed: the 257th distinct key leaves exactly
                // one entry.
                if (m_reads.size() >= kMaxReads) m_reads.clear();
                // Failures are stored too, so a missing class is answered from the table until the
                // registry changes.
                m_reads.insert_or_assign(key, std::pair{result, value});
            }
        }
        return result;
    }

private:
    static constexpr std::size_t kMaxReads = 256;
    std::mutex m_mutex;
    std::optional<quint64> m_count;
    std::map<Key, std::pair<HRESULT, Value>> m_reads;
};

HRESULT readClass(const CLSID& clsid, ClassEntry& entry)
{
    RegistryKey server;
    if (server.open(HKEY_CLASSES_ROOT, QStringLiteral("CLSID\\%1\\InprocServer32").arg(clsid.toString())) !=
        ERROR_SUCCESS)
        return REGDB_E_CLASSNOTREG;
    const auto path = server.stringValue(QString());
    // A missing or empty default value counts as unregistered, not as a library with no path.
    if (!path || path->isEmpty()) return REGDB_E_CLASSNOTREG;
    entry.path = *path;
    // A missing ThreadingModel becomes an empty string, which isApartmentModel treats as
    // "Apartment".
    entry.threadingModel = server.stringValue(QStringLiteral("ThreadingModel")).value_or(QString());
    return S_OK;
}

HRESULT findClass(REFCLSID clsid, ClassEntry& entry)
{
    static KeptReads<CLSID, ClassEntry> kept;
    return kept.get(clsid, entry, &readClass);
}

HRESULT readProgId(const QString& progId, CLSID& clsid)
{
    RegistryKey key;
    if (key.open(HKEY_CLASSES_ROOT, progId + QStringLiteral("\\CLSID")) != ERROR_SUCCESS)
        return CO_E_CLASSSTRING;
    const auto text = key.stringValue(QString());
    if (!text) return CO_E_CLASSSTRING;
    // CLSIDFromString accepts only text that starts with a brace, so any other default value
    // yields CO_E_CLASSSTRING.
    return CLSIDFromString(*text, &clsid);
}

const BuiltInClass* builtInClass(REFCLSID clsid)
{
    for (const auto& builtIn : builtInClasses)
        if (builtIn.clsid == clsid) return &builtIn;
    return nullptr;
}

// A class's in-process server as the registry names it, read once for all the steps of one activation.
class InprocClass {
public:
    InprocClass(REFCLSID clsid, DWORD clsctx) : m_clsid(clsid), m_clsctx(clsctx) {}

    // S_OK with the entry, or REGDB_E_CLASSNOTREG (also when the context allows no in-process server).
    HRESULT find(const ClassEntry** entry = nullptr)
    {
        if (!m_looked) {
            m_looked = true;
            // A context without either in-process bit never reads the registry and reports
            // REGDB_E_CLASSNOTREG.
            m_found = (m_clsctx & (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER))
                          ? findClass(m_clsid, m_entry)
                          : REGDB_E_CLASSNOTREG;
        }
        // The pointer is handed out even on failure; callers dereference it only after a success.
        if (entry) *entry = &m_entry;
        return m_found;
    }

private:
    const CLSID m_clsid;
    const DWORD m_clsctx;
    bool m_looked = false;
    HRESULT m_found = REGDB_E_CLASSNOTREG;
    ClassEntry m_entry;
};

HRESULT getClassObject(REFCLSID clsid, InprocClass& inproc, REFIID riid, void** ppv, LibraryPin& pin)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (const BuiltInClass* builtIn = builtInClass(clsid))
        return ClassFactory::create(builtIn->create, thisModule(), riid, ppv);
    const ClassEntry* entry = nullptr;
    RETURN_IF_FAILED(inproc.find(&entry));
    GetClassObjectFunction get = nullptr;
    RETURN_IF_FAILED(loadLibrary(entry->path, get, pin));
    // The factory call runs while the caller's pin holds the library. Once that pin ends, only the
    // DllCanUnloadNow answer keeps CoFreeUnusedLibrariesEx from unloading it.
    return get(clsid, riid, ppv);
}

// Whether a local server takes the activation: a class object registered in this process, or a class that
// has no in-process server the context allows.
bool goesToLocalServer(REFCLSID clsid, DWORD clsctx, InprocClass& inproc)
{
    if (!(clsctx & CLSCTX_LOCAL_SERVER)) return false;
    // A class object registered in this process wins even over a built-in class or a registered
    // in-process server.
    if (detail::isRegisteredHere(clsid)) return true;
    if (builtInClass(clsid)) return false;
    // Otherwise the local server is used only when no in-process server can be found for the
    // allowed contexts.
    return FAILED(inproc.find());
}

HRESULT createHere(REFCLSID clsid, InprocClass& inproc, IUnknown* outer, REFIID riid, void** ppv)
{
    // Lives until CreateInstance returns, so the library cannot be unloaded while its factory
    // runs.
    LibraryPin pin;
    ComPtr<IClassFactory> factory;
    RETURN_IF_FAILED(getClassObject(clsid, inproc, IID_IClassFactory, factory.putVoid(), pin));
    return factory->CreateInstance(outer, riid, ppv);
}

bool isApartmentModel(const QString& model)
{
    // For example "apartment" and "" give true, while "Free" and "Both" give false.
    return model.isEmpty() || model.compare(QLatin1String("Apartment"), Qt::CaseInsensitive) == 0;
}

} // namespace

HRESULT createInstance(const QString& progId, IUnknown* outer, DWORD clsctx, REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    CLSID clsid;
    RETURN_IF_FAILED(CLSIDFromProgID(progId, &clsid));
    return CoCreateInstance(clsid, outer, clsctx, riid, ppv);
}

void preloadComponentLibrary(const QString& progId)
{
    CLSID clsid;
    ClassEntry entry;
    if (FAILED(CLSIDFromProgID(progId, &clsid)) || builtInClass(clsid) || FAILED(findClass(clsid, entry)))
        return;
    GetClassObjectFunction get = nullptr;
    // Calls CLSIDFromProgID and findClass, so the lookups this preload makes are already cached
    // for a later activation.
    LibraryPin pin; // unpinned again at once: loaded, like a library whose activation has ended
    // The result is ignored. A load failure simply leaves nothing in the table.
    loadLibrary(entry.path, get, pin);
}

QStringList loadedComponentLibraries()
{
    std::lock_guard lock(g_librariesMutex);
    QStringList paths;
    for (const auto& [path, library] : g_libraries)
        paths.append(path);
    return paths;
}

} // namespace platform

using namespace platform;

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD clsctx, void* reserved, REFIID riid, void** ppv)
{
    (void)reserved;
    InprocClass inproc(rclsid, clsctx);
    if (goesToLocalServer(rclsid, clsctx, inproc)) {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        // The null check sits only on this branch because getClassObject makes its own on the
        // in-process branch.
        return detail::localServerClassObject(rclsid, riid, ppv);
    }
    LibraryPin pin;
    return getClassObject(rclsid, inproc, riid, ppv, pin);
}

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* outer, DWORD clsctx, REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    InprocClass inproc(rclsid, clsctx);
    if (goesToLocalServer(rclsid, clsctx, inproc)) {
        // A proxied object cannot be aggregated.
        if (outer) return CLASS_E_NOAGGREGATION;
        return detail::createFromLocalServer(rclsid, riid, ppv);
    }
    const auto mine = Apartment::current();
    if (mine && mine->kind() == Apartment::Kind::SingleThreaded)
        return createHere(rclsid, inproc, outer, riid, ppv);

    // Outside any STA: an apartment-threaded class goes to the host apartment. The threading model is known
    // only once the class is found, so look it up first.
    QString model = QStringLiteral("Both");
    const ClassEntry* entry = nullptr;
    if (!builtInClass(rclsid) && SUCCEEDED(inproc.find(&entry))) model = entry->threadingModel;
    if (!isApartmentModel(model)) return createHere(rclsid, inproc, outer, riid, ppv);
    if (outer) return CLASS_E_NOAGGREGATION;
    const auto host = Apartment::host();
    // Host() is null once the host apartment has stopped with the application.
    if (!host) return CO_E_SERVER_EXEC_FAILURE;
    ComPtr<IUnknown> marshalled;
    // The caller waits for the host's call, so the host reads the lookup while nothing else does.
    RETURN_IF_FAILED(Apartment::runOn(host, [&]() -> HRESULT {
        ComPtr<IUnknown> object;
        // Created without an outer object, since aggregation was refused above; inproc is captured
        // by reference, which is sound only because runOn waits.
        RETURN_IF_FAILED(createHere(rclsid, inproc, nullptr, riid, object.putVoid()));
        return marshalInterface(riid, object.get(), marshalled.putVoid());
    }));
    *ppv = marshalled.detach();
    return S_OK;
}

HRESULT CLSIDFromString(const QString& text, CLSID* clsid)
{
    if (!clsid) return E_INVALIDARG;
    // Text without a leading brace is never handed to GUID::parse.
    const auto parsed = text.startsWith(QLatin1Char('{')) ? GUID::parse(text) : std::nullopt;
    if (!parsed) {
        *clsid = GUID_NULL;
        return CO_E_CLASSSTRING;
    }
    *clsid = *parsed;
    return S_OK;
}

HRESULT CLSIDFromProgID(const QString& progId, CLSID* clsid)
{
    if (!clsid) return E_INVALIDARG;
    *clsid = GUID_NULL;
    if (progId.startsWith(QLatin1Char('{'))) return CLSIDFromString(progId, clsid);
    // A backslash would make progId + "\CLSID" address a different registry key, so such names are
    // rejected before any lookup.
    if (progId.isEmpty() || progId.contains(QLatin1Char('\\'))) return CO_E_CLASSSTRING;
    static KeptReads<QString, CLSID> kept;
    return kept.get(progId, *clsid, &readProgId);
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, QString* progId)
{
    if (!progId) return E_INVALIDARG;
    // Cleared first so every failure leaves an empty string. Unlike the CLSID lookups, this read
    // is never cached.
    progId->clear();
    RegistryKey key;
    if (key.open(HKEY_CLASSES_ROOT, QStringLiteral("CLSID\\%1\\ProgID").arg(clsid.toString())) !=
        ERROR_SUCCESS)
        return REGDB_E_CLASSNOTREG;
    const auto text = key.stringValue(QString());
    if (!text || text->isEmpty()) return REGDB_E_CLASSNOTREG;
    *progId = *text;
    return S_OK;
}

void CoFreeUnusedLibrariesEx(DWORD unloadDelay, DWORD reserved)
{
    (void)reserved;
    // For example, a call at 0 s marks a library idle, a call at 4 s leaves it, and a call at 11 s
    // unloads it under the 10000 ms default.
    const std::chrono::milliseconds delay(unloadDelay == INFINITE ? libraryUnloadDelay : unloadDelay);
    const auto now = std::chrono::steady_clock::now();
    std::vector<void*> unload;
    {
        std::lock_guard lock(g_librariesMutex);
        for (auto it = g_libraries.begin(); it != g_libraries.end();) {
            LoadedLibrary& library = it->second;
            // DllCanUnloadNow runs under g_librariesMutex, so it must not start an activation or
            // it would wait on that mutex.
            const bool idle = library.pins == 0 && library.canUnloadNow && library.canUnloadNow() == S_OK;
            if (!idle) {
                library.idleSince.reset();
            } else if (!library.idleSince) {
                library.idleSince = now;
            } else if (now - *library.idleSince >= delay) {
                unload.push_back(library.handle);
                // Erased under the lock but closed below, outside it, so the library's unload code
                // never runs while the table is locked.
                it = g_libraries.erase(it);
                continue;
            }
            ++it;
        }
    }
    for (void* handle : unload)
        dlclose(handle);
}

void CoFreeUnusedLibraries()
{
    CoFreeUnusedLibrariesEx(INFINITE, 0);
}
