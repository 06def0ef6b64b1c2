// The class of the saver as the library's entry points see it: its ids, its own interface and its
// creator, apart from the other interfaces it serves.
#pragma once

#include "platform/com/guid.h"
#include "platform/com/module_registration.h"
#include "savers/disk/writer/saver_face.h"

inline constexpr CLSID CLSID_SaveToDisk = makeGuid("58AD0C69-8A9D-11D3-A457-00104B116793");
inline constexpr GUID LIBID_VykSaveToDiskLib = makeGuid("58AD0C59-8A9D-11D3-A457-00104B116793");

// The saver's own dual interface, its default.
struct DVykSaveToDisk : SaverFace {
    VYK_DECLARE_IID("58AD0C68-8A9D-11D3-A457-00104B116793")
    using BaseInterface = IDispatch;
};
inline constexpr IID IID_DVykSaveToDisk = DVykSaveToDisk::iid;

// Creates a CSaveToDisk.
platform::CreatorFunction SaveToDiskCreator();
