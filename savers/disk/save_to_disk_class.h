// The class of the saver as the library's entry points see it: its ids and its creator, apart from the
// interfaces it serves.
#pragma once

#include "platform/com/guid.h"
#include "platform/com/module_registration.h"

inline constexpr CLSID CLSID_SaveToDisk = makeGuid("58AD0C69-8A9D-11D3-A457-00104B116793");
inline constexpr GUID LIBID_VykSaveToDiskLib = makeGuid("58AD0C59-8A9D-11D3-A457-00104B116793");

// Creates a CSaveToDisk.
platform::CreatorFunction SaveToDiskCreator();
