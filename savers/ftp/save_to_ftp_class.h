// The class of the FTP saver as the library's entry points see it: its ids, its own interface and its
// creator, apart from the other interfaces it serves.
#pragma once

#include "platform/com/guid.h"
#include "platform/com/module_registration.h"
#include "savers/disk/writer/saver_face.h"

inline constexpr CLSID CLSID_SaveToFTP = makeGuid("2C395C8D-36AD-4EC0-8B48-297D940C2468");
inline constexpr GUID LIBID_VykSaveToFTPLib = makeGuid("B583E7E7-6B68-4236-9FAD-2F6A491B9ABE");

// The saver's own dual interface, its default.
struct DVykSaveToFTP : SaverFace {
    VYK_DECLARE_IID("B583E7E8-6B68-4236-9FAD-2F6A491B9ABE")
    using BaseInterface = IDispatch;
};
inline constexpr IID IID_DVykSaveToFTP = DVykSaveToFTP::iid;

// The property page the saver names; the suite has none, so a client asking for it shows no page.
inline constexpr CLSID CLSID_SaveToFTPPropPage = makeGuid("3853E2B0-3F6E-4D72-817A-7043CFC48B77");

// Creates a CSaveToFTP.
platform::CreatorFunction SaveToFtpCreator();
