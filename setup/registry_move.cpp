/*
 * Copies or moves one registry tree to another key. moveRegistryKey first refuses bad paths,
 * nested paths and a root as a move's source through checkRegistryMove. transferTree then opens
 * the source, creates the destination, and carries the values before the sub-keys, recursing into
 * each sub-key by its full path. When moving, each carried value and each finished sub-tree leaves
 * the source, so enumeration stays at index 0, and each key is deleted last, only once it is
 * empty.
 */
#include "setup/registry_move.h"

#include "platform/registry/registry.h"

namespace setup {

namespace {

// The values of source written to destination; when moving, each is deleted from the source once written
// (so the next is always at index 0).
bool transferValues(platform::RegistryKey& source, platform::RegistryKey& destination, KeyTransfer transfer)
{
    DWORD index = 0;
    for (;;) {
        QString name;
        platform::RegistryValue value;
        const LONG rc = source.enumValue(index, name, &value);
        if (rc == ERROR_NO_MORE_ITEMS) return true;
        // A failed read or write ends the whole transfer; when moving, the value stays in the
        // source, because it is deleted only after its write.
        if (rc != ERROR_SUCCESS || destination.setValue(name, value) != ERROR_SUCCESS) return false;
        if (transfer == KeyTransfer::Copy)
            ++index;
        else if (source.deleteValue(name) != ERROR_SUCCESS)
            return false;
    }
}

bool transferTree(const RegistryPath& from, const RegistryPath& to, KeyTransfer transfer);

bool transferSubKeys(platform::RegistryKey& source, platform::RegistryKey& destination,
                     const RegistryPath& from, const RegistryPath& to, KeyTransfer transfer)
{
    DWORD index = 0;
    for (;;) {
        QString name;
        const LONG rc = source.enumKey(index, name);
        if (rc == ERROR_NO_MORE_ITEMS) return true;
        platform::RegistryKey made;
        if (rc != ERROR_SUCCESS || made.create(destination, name) != ERROR_SUCCESS) return false;
        // The child's paths add one name: the sub-key B of HKEY_CURRENT_USER\Software\A is carried
        // from Software\A\B.
        if (!transferTree(from.child(name), to.child(name), transfer)) return false;
        if (transfer == KeyTransfer::Copy) ++index; // a moved key is gone: the next is at index 0
    }
}

bool transferTree(const RegistryPath& from, const RegistryPath& to, KeyTransfer transfer)
{
    platform::RegistryKey source;
    platform::RegistryKey destination;
    if (source.open(from.root, from.keyPath()) != ERROR_SUCCESS ||
        destination.create(to.root, to.keyPath()) != ERROR_SUCCESS)
        return false;
    if (!transferValues(source, destination, transfer) ||
        !transferSubKeys(source, destination, from, to, transfer))
        return false;
    if (transfer == KeyTransfer::Copy) return true;
    // Only an empty source goes: what another writer added meanwhile was not carried and stays.
    DWORD subKeys = 0;
    DWORD values = 0;
    // A key left non-empty or unreadable counts as a failure, which also stops the parent's loop,
    // so the source key of a failed move stays.
    if (source.queryInfo(&subKeys, &values) != ERROR_SUCCESS || subKeys != 0 || values != 0) return false;
    return source.deleteKey(QString()) == ERROR_SUCCESS;
}

} // namespace

MoveRefusal checkRegistryMove(const QString& source, const QString& destination, KeyTransfer transfer)
{
    const std::optional<RegistryPath> from = parseRegistryPath(source);
    const std::optional<RegistryPath> to = parseRegistryPath(destination);
    if (!from || !to) return MoveRefusal::BadPath;
    // Copying a whole root is still allowed.
    if (transfer == KeyTransfer::Move && from->isRoot()) return MoveRefusal::RootAsSource;
    if (registryPathsOverlap(*from, *to)) return MoveRefusal::SameOrNestedKeys;
    return MoveRefusal::None;
}

bool moveRegistryKey(const QString& source, const QString& destination, KeyTransfer transfer)
{
    if (checkRegistryMove(source, destination, transfer) != MoveRefusal::None) return false;
    // The check above already parsed both texts successfully, so these dereferences hold.
    return transferTree(*parseRegistryPath(source), *parseRegistryPath(destination), transfer);
}

} // namespace setup
