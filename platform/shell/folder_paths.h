// Paths as the folder namespace and the optical drives take them: compared exactly (file systems are
// case-sensitive) and joined with "/". Any thread.
#pragma once

#include <QString>

namespace platform::shell {

// Where a target path lies against a folder: 0 it is the folder, 1 it lies below it, -1 elsewhere.
// "/rec" is not below "/records"; trailing "/" of either side do not count.
int comparePathToFolder(const QString& target, const QString& folder);

// A path with its trailing "/" removed ("/" stays "/").
QString withoutTrailingSeparators(const QString& path);
// A folder and a name joined with one "/".
QString joinPath(const QString& folder, const QString& name);

} // namespace platform::shell
