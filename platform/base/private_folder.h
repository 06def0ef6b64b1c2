// Folders of the suite's own (its settings, registry, state, named events): made for their owner alone,
// whatever the process's umask, so that no other user of the machine can put, replace or remove a file in
// them.
//
// Threads: any thread.
#pragma once

#include "platform/base/types.h"

#include <string>

namespace platform {

// Makes the folder and every missing folder above it. Each folder it makes is 0700 (set after it is made, as
// the umask may take bits away); a folder that is there already is left as it is. ERROR_SUCCESS, or the Win32
// code of the failure (ERROR_DIRECTORY where a part of the path is no folder).
LONG makePrivateFolders(const std::string& path);

} // namespace platform
