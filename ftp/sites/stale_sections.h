// Removal of the numbered sub-sections an earlier, larger save left in a settings bag: from a first number
// upward until one is missing, each is deleted where the bag deletes a sub-section (the registry bag), else
// each of its values is removed (written as VT_EMPTY; the INI-file bag removes the key).
// Threads: the calling collection's (the bag's rules apply).
#pragma once

#include "interfaces/vyk_bag.h"
#include "platform/com/persistence.h"

#include <QStringList>
#include <functional>

namespace ftp {

// `name` gives the sub-section of a number; `values` are the names a sub-section may hold (one present makes
// it present). Leaves the SubSection empty. The first failure to remove is the result.
HRESULT removeStaleSubSections(IPropertyBag* bag, IVYKBag* place, LONG first,
                               const std::function<QString(LONG)>& name, const QStringList& values);

} // namespace ftp
