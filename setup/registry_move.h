// Copies or moves a registry key with all its values and sub-keys to another key, for the setup helper
// library's MoveRegistryKey. Values keep their types and bytes; names and data of any length are carried
// whole (the registry here has no fixed limits). A move deletes the source only when everything was carried.
#pragma once

#include "setup/registry_path.h"

namespace setup {

enum class KeyTransfer { Copy, Move };

// The refusals, checked before anything changes.
enum class MoveRefusal {
    None,
    BadPath,          // no "\", an unknown root, or a root that does not exist here
    SameOrNestedKeys, // one key is the other or lies below it (in any case or spelling)
    RootAsSource,     // a move would empty a whole root
};
MoveRefusal checkRegistryMove(const QString& source, const QString& destination, KeyTransfer transfer);

// Copies or moves the source's tree into the destination (made when missing). True on success. A failure
// part way leaves what was carried in the destination and the rest in the source, whose key then stays.
bool moveRegistryKey(const QString& source, const QString& destination, KeyTransfer transfer);

} // namespace setup
