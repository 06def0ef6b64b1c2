// The uninstall library's exports (see uninstall_library.h).
#include "setup/uninstall_library.h"

#include "platform/registry/registry.h"
#include "setup/registry_path.h"
#include "setup/uninstall_record.h"

#include <cstring>

// extern "C" keeps the names unmangled so dlsym finds them by plain name. Default visibility
// exports them even when the build hides symbols by default.
#define UNINSTALL_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

void clear(char* buffer)
{
    // Tolerates null so readEntry can clear an optional second buffer without checking first.
    if (buffer) buffer[0] = '\0';
}

// Copies a text with its zero; false when it does not fit.
bool copyText(char* buffer, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    // The text and its zero must fit in 260 bytes, so at most 259 bytes of UTF-8 are copied.
    if (bytes.size() >= kUninstallBufferBytes) return false;
    std::memcpy(buffer, bytes.constData(), size_t(bytes.size()) + 1);
    return true;
}

// The entry's texts into first and second (second may be null: a folder's entry has one text).
int readEntry(setup::RecordList list, char* first, char* second, const char* version, int index)
{
    // Buffers are emptied before any check, so every return other than kUninstallEntry leaves them
    // empty.
    clear(first);
    clear(second);
    if (!first || !version) return kUninstallBadArguments;
    const std::optional<setup::RecordEntry> entry =
        setup::readRecordEntry(QString::fromUtf8(version), list, index);
    if (!entry) return kUninstallEnd;
    // Both texts are checked before either is copied, so a too-long entry never leaves one buffer
    // filled. With the same 260-byte limit, the copyText calls below cannot fail.
    if (!setup::fitsRecordText(entry->first) || !setup::fitsRecordText(entry->second))
        return kUninstallEntryTooLong;
    copyText(first, entry->first);
    if (second) copyText(second, entry->second);
    return kUninstallEntry;
}

} // namespace

UNINSTALL_EXPORT int ReadProductsInstalled(char* name, char* secondText, const char* version, int index)
{
    // Lists with two texts need both buffers. Only ReadUninstallFolder passes a null second buffer
    // to readEntry.
    if (!secondText) return kUninstallBadArguments;
    return readEntry(setup::RecordList::Products, name, secondText, version, index);
}

UNINSTALL_EXPORT int ReadUninstallRegistryValue(char* valuePath, char* root, const char* version, int index)
{
    if (!root) return kUninstallBadArguments;
    return readEntry(setup::RecordList::RegistryValues, valuePath, root, version, index);
}

UNINSTALL_EXPORT int ReadUninstallRegistryKey(char* keyPath, char* roots, const char* version, int index)
{
    if (!roots) return kUninstallBadArguments;
    return readEntry(setup::RecordList::RegistryKeys, keyPath, roots, version, index);
}

UNINSTALL_EXPORT int ReadUninstallFile(char* path, int* unregister, const char* version, int index)
{
    if (!unregister) return kUninstallBadArguments;
    *unregister = 0;
    // The flag's text goes into a local buffer of the library's size. Only the exact text "1"
    // gives 1, and anything else gives 0.
    char flag[kUninstallBufferBytes];
    const int result = readEntry(setup::RecordList::Files, path, flag, version, index);
    if (result == kUninstallEntry) *unregister = std::strcmp(flag, "1") == 0 ? 1 : 0;
    return result;
}

UNINSTALL_EXPORT int ReadUninstallFolder(char* folder, const char* version, int index)
{
    return readEntry(setup::RecordList::Folders, folder, nullptr, version, index);
}

UNINSTALL_EXPORT int ReadUninstallComponents(char* name, char* file, const char* version, int index)
{
    if (!file) return kUninstallBadArguments;
    return readEntry(setup::RecordList::Components, name, file, version, index);
}

UNINSTALL_EXPORT int DeleteRegistryKey(const char* fullKeyPath)
{
    if (!fullKeyPath) return 0;
    const std::optional<setup::RegistryPath> path = setup::parseRegistryPath(QString::fromUtf8(fullKeyPath));
    // A path naming only a root is refused, so a whole hive is never deleted.
    if (!path || path->isRoot()) return 0;
    if (platform::RegistryKey(path->root).deleteTree(path->keyPath()) != ERROR_SUCCESS) return 0;
    // Keys made only to hold this one (the vendor's and the product's) go with it.
    setup::deleteEmptyAncestors(path->root, path->keyPath());
    // Reports 1 once the key itself is gone, whatever deleteEmptyAncestors manages.
    return 1;
}
