/*
 * Loads the uninstall library with dlopen and reads its lists through seven C exports. Each export
 * is called with a UTF-8 version text and an index that counts up from 0 until it returns anything
 * but kUninstallEntry. The constructor keeps the handle only when every export resolved, so each
 * reader tests m_library alone. A library lacking any export is closed again, and its reason is
 * kept in m_loadError. Buffers are zeroed before each call, and their last byte is forced to a
 * terminator after it.
 */
#include "setup/uninstaller/uninstall_entries.h"

#include "setup/uninstall_library.h"

#include <QFile>

#include <dlfcn.h>

namespace setup {

namespace {

// Past this many entries a list is taken as ended: a library that never ends cannot hang the program.
constexpr int kMostEntries = 100000;

// The symbol's address is cast to the member's pointer type, so each member's signature must match
// its export's.
template <typename F> bool resolve(void* library, const char* name, F*& function)
{
    function = reinterpret_cast<F*>(dlsym(library, name));
    return function != nullptr;
}

} // namespace

UninstallEntries::UninstallEntries(const QString& libraryPath)
{
    // With RTLD_NOW, unresolved symbols of the library make dlopen fail here rather than at a
    // later call; RTLD_LOCAL keeps its symbols out of later lookups.
    void* library = dlopen(QFile::encodeName(libraryPath).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        m_loadError = QString::fromLocal8Bit(dlerror());
        return;
    }
    if (!resolve(library, "ReadProductsInstalled", m_products) ||
        !resolve(library, "ReadUninstallRegistryValue", m_values) ||
        !resolve(library, "ReadUninstallRegistryKey", m_keys) ||
        !resolve(library, "ReadUninstallFile", m_files) ||
        !resolve(library, "ReadUninstallFolder", m_folders) ||
        !resolve(library, "ReadUninstallComponents", m_components) ||
        !resolve(library, "DeleteRegistryKey", m_deleteKey)) {
        m_loadError = QStringLiteral("%1 lacks an export of the uninstall library").arg(libraryPath);
        // Closing before m_library is set keeps the destructor from closing the handle a second
        // time.
        dlclose(library);
        return;
    }
    m_library = library;
}

UninstallEntries::~UninstallEntries()
{
    if (m_library) dlclose(m_library);
}

QList<std::pair<QString, QString>> UninstallEntries::readPairs(TwoTexts* read, const QString& version) const
{
    QList<std::pair<QString, QString>> entries;
    if (!m_library) return entries;
    const QByteArray versionText = version.toUtf8();
    for (int index = 0; index < kMostEntries; ++index) {
        char first[kUninstallBufferBytes] = {};
        char second[kUninstallBufferBytes] = {};
        // The first index that is not an entry ends the list, so a gap hides later entries;
        // indexes past 99999 are never asked for.
        if (read(first, second, versionText.constData(), index) != kUninstallEntry) break;
        // Forcing the last byte to zero bounds fromUtf8 even when the library filled the whole
        // buffer.
        first[kUninstallBufferBytes - 1] = second[kUninstallBufferBytes - 1] = '\0';
        entries.append({QString::fromUtf8(first), QString::fromUtf8(second)});
    }
    return entries;
}

QStringList UninstallEntries::products(const QString& version) const
{
    QStringList names;
    for (const auto& [name, second] : readPairs(m_products, version))
        names.append(name);
    return names;
}

QList<std::pair<QString, QString>> UninstallEntries::registryValues(const QString& version) const
{
    return readPairs(m_values, version);
}

QList<std::pair<QString, QString>> UninstallEntries::registryKeys(const QString& version) const
{
    return readPairs(m_keys, version);
}

QList<std::pair<QString, bool>> UninstallEntries::files(const QString& version) const
{
    QList<std::pair<QString, bool>> entries;
    if (!m_library) return entries;
    const QByteArray versionText = version.toUtf8();
    for (int index = 0; index < kMostEntries; ++index) {
        char path[kUninstallBufferBytes] = {};
        int unregister = 0;
        if (m_files(path, &unregister, versionText.constData(), index) != kUninstallEntry) break;
        path[kUninstallBufferBytes - 1] = '\0';
        entries.append({QString::fromUtf8(path), unregister != 0});
    }
    return entries;
}

QStringList UninstallEntries::folders(const QString& version) const
{
    QStringList entries;
    if (!m_library) return entries;
    const QByteArray versionText = version.toUtf8();
    for (int index = 0; index < kMostEntries; ++index) {
        char folder[kUninstallBufferBytes] = {};
        if (m_folders(folder, versionText.constData(), index) != kUninstallEntry) break;
        folder[kUninstallBufferBytes - 1] = '\0';
        entries.append(QString::fromUtf8(folder));
    }
    return entries;
}

QList<std::pair<QString, QString>> UninstallEntries::components(const QString& version) const
{
    return readPairs(m_components, version);
}

bool UninstallEntries::deleteRegistryKey(const QString& fullKeyPath) const
{
    // Only a return of exactly 1 counts as deleted; an unloaded library always gives false.
    return m_library && m_deleteKey(fullKeyPath.toUtf8().constData()) == 1;
}

} // namespace setup
