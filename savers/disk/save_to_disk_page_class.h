// The class of the save-to-disk page as the library's entry points see it: its id, apart from the
// interfaces it serves.
#pragma once

#include "platform/com/guid.h"

inline constexpr CLSID CLSID_SaveToDiskPropPage = makeGuid("58AD0C6D-8A9D-11D3-A457-00104B116793");
