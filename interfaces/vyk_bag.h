// The settings bags' interfaces: IVYKBag (the section and save flags every bag carries), IVYKRegistryBag
// (a bag over a registry key), IVYKFileBag (a bag over a section of an INI file) and IVYKEnumBag (the
// enumeration of a registry bag's key); the save flags; with their identifiers, dispids and descriptions.
#pragma once

#include "platform/com/face.h"

inline constexpr GUID LIBID_VykPropBagsLib = makeGuid("D6471407-8686-11D3-A454-00104B116793");
inline constexpr CLSID CLSID_FileBag = makeGuid("05D89AC2-CD2B-11D2-A410-00104B116793");
inline constexpr CLSID CLSID_RegistryBag = makeGuid("05D89AB7-CD2B-11D2-A410-00104B116793");

// What a Save pass is for. The bags only store the value; the saving objects decide with it.
enum SaveFlags : LONG {
    VYK_SYSTEM_SETTINGS = 1, // machine-wide settings (HKEY_LOCAL_MACHINE)
    VYK_USER_SETTINGS = 2,   // the user's settings (HKEY_CURRENT_USER)
    VYK_SHORTCUT = 4,        // a shortcut file: audio objects save only their audio description
    VYK_ALL_SETTINGS = -1,
};

inline constexpr DISPID DISPID_VYKBAG_SECTION = 1;
inline constexpr DISPID DISPID_VYKBAG_SUBSECTION = 2;
inline constexpr DISPID DISPID_VYKBAG_FLAGS = 3;
inline constexpr DISPID DISPID_VYKBAG_DELETESECTION = 4;
inline constexpr DISPID DISPID_VYKBAG_ISKEYEMPTY = 5;
inline constexpr DISPID DISPID_VYKBAG_BASEKEY = 10;
inline constexpr DISPID DISPID_VYKBAG_FILE = 10;
inline constexpr DISPID DISPID_VYKENUMBAG_SUBKEY = 0;
inline constexpr DISPID DISPID_VYKENUMBAG_VALUE = 1;

// The part common to both bags: a section path in two parts and the save flags.
#define VYK_MEMBERS_IVYKBag(X)                                                                               \
    X(GET, Section, DISPID_VYKBAG_SECTION, VT_BSTR, HRESULT(QString* pVal))                                  \
    X(PUT, Section, DISPID_VYKBAG_SECTION, VT_BSTR, HRESULT(const QString& newVal))                          \
    X(GET, SubSection, DISPID_VYKBAG_SUBSECTION, VT_BSTR, HRESULT(QString* pVal))                            \
    X(PUT, SubSection, DISPID_VYKBAG_SUBSECTION, VT_BSTR, HRESULT(const QString& newVal))                    \
    X(GET, Flags, DISPID_VYKBAG_FLAGS, VT_UI4, HRESULT(ULONG* pVal))                                         \
    X(PUT, Flags, DISPID_VYKBAG_FLAGS, VT_UI4, HRESULT(ULONG newVal))                                        \
    /* Deletes the section with everything below it (registry bags only). */                                 \
    X(METHOD, DeleteSection, DISPID_VYKBAG_DELETESECTION, VT_EMPTY, HRESULT())                               \
    /* bEmpty: 1 when the section has neither sub-keys nor values, else 0 (registry bags only). */           \
    X(METHOD, IsKeyEmpty, DISPID_VYKBAG_ISKEYEMPTY, VT_I4, HRESULT(LONG* bEmpty))
struct IVYKBag : IDispatch {
    VYK_DECLARE_IID("7890A6AC-D039-11D2-A410-00104B116793")
    using BaseInterface = IDispatch;
    VYK_FACE(IVYKBag)
};

// A bag over a registry key.
#define VYK_MEMBERS_IVYKRegistryBag(X)                                                                       \
    /* A predefined key, HKEY_CLASSES_ROOT (0x80000000) to HKEY_DYN_DATA (0x80000006). */                    \
    X(GET, BaseKey, DISPID_VYKBAG_BASEKEY, VT_I4, HRESULT(LONG* pVal))                                       \
    X(PUT, BaseKey, DISPID_VYKBAG_BASEKEY, VT_I4, HRESULT(LONG newVal))
struct IVYKRegistryBag : IVYKBag {
    VYK_DECLARE_IID("05D89AB6-CD2B-11D2-A410-00104B116793")
    using BaseInterface = IVYKBag;
    VYK_FACE(IVYKRegistryBag)
};

// A bag over a section of an INI file.
#define VYK_MEMBERS_IVYKFileBag(X)                                                                           \
    /* The path of the INI file. */                                                                          \
    X(GET, File, DISPID_VYKBAG_FILE, VT_BSTR, HRESULT(QString* pVal))                                        \
    X(PUT, File, DISPID_VYKBAG_FILE, VT_BSTR, HRESULT(const QString& newVal))
struct IVYKFileBag : IVYKBag {
    VYK_DECLARE_IID("05D89AC1-CD2B-11D2-A410-00104B116793")
    using BaseInterface = IVYKBag;
    VYK_FACE(IVYKFileBag)
};

// The enumeration of a registry bag's key.
#define VYK_MEMBERS_IVYKEnumBag(X)                                                                           \
    /* The name of the key's sub-key at nIndex. */                                                           \
    X(GET, SubKey, DISPID_VYKENUMBAG_SUBKEY, VT_BSTR, HRESULT(LONG nIndex, QString* pVal), VT_I4)            \
    /* The name of the key's value at nIndex and, when value is not null, its data (converted to the type    \
     * value has on entry, unless that is VT_EMPTY). */                                                      \
    X(GET, Value, DISPID_VYKENUMBAG_VALUE, VT_EMPTY, HRESULT(LONG nIndex, QString* name, Variant* value),    \
      VT_I4, VT_BYREF | VT_BSTR, VT_BYREF | VT_VARIANT)
struct IVYKEnumBag : IDispatch {
    VYK_DECLARE_IID("1666EE72-F30F-11D2-A427-00104B116793")
    using BaseInterface = IDispatch;
    VYK_FACE(IVYKEnumBag)
};

inline constexpr IID IID_IVYKBag = IVYKBag::iid;
inline constexpr IID IID_IVYKRegistryBag = IVYKRegistryBag::iid;
inline constexpr IID IID_IVYKFileBag = IVYKFileBag::iid;
inline constexpr IID IID_IVYKEnumBag = IVYKEnumBag::iid;

// ---- member tables, for the class that implements an interface

template <class Owner> const platform::DispatchTable& VYKRegistryBagDispatchTable()
{
    return platform::faceTable<IVYKRegistryBag, Owner>();
}
template <class Owner> const platform::DispatchTable& VYKFileBagDispatchTable()
{
    return platform::faceTable<IVYKFileBag, Owner>();
}
template <class Owner> const platform::DispatchTable& VYKEnumBagDispatchTable()
{
    return platform::faceTable<IVYKEnumBag, Owner>();
}
