// Whether the registry changed since a caller read it, for callers that keep what they read.
#pragma once

#include <QtGlobal>

#include <optional>

namespace platform {

// A number that changes whenever what the registry holds may have changed, in this process or in its files
// (as every read sees it: a hive file is read again when its identity, size or times change); nullopt when
// the hives cannot be read.
std::optional<quint64> registryChangeCount();

} // namespace platform
