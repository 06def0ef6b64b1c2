// The settings bags' interfaces: IVYKBag (the section and save flags every bag carries), IVYKRegistryBag
// (a bag over a registry key), IVYKFileBag (a bag over a section of an INI file) and IVYKEnumBag (the
// enumeration of a registry bag's key); the save flags; with their identifiers and dispatch member tables.
#pragma once

#include "platform/com/dispatch.h"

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

// The part common to both bags: a section path in two parts and the save flags.
struct IVYKBag : IDispatch {
    VYK_DECLARE_IID("7890A6AC-D039-11D2-A410-00104B116793")
    using BaseInterface = IDispatch;

    virtual HRESULT get_Section(QString* pVal) = 0;
    virtual HRESULT put_Section(const QString& newVal) = 0;
    virtual HRESULT get_SubSection(QString* pVal) = 0;
    virtual HRESULT put_SubSection(const QString& newVal) = 0;
    virtual HRESULT get_Flags(ULONG* pVal) = 0;
    virtual HRESULT put_Flags(ULONG newVal) = 0;
    // Deletes the section with everything below it (registry bags only).
    virtual HRESULT DeleteSection() = 0;
    // bEmpty: 1 when the section has neither sub-keys nor values, else 0 (registry bags only).
    virtual HRESULT IsKeyEmpty(LONG* bEmpty) = 0;
};

struct IVYKRegistryBag : IVYKBag {
    VYK_DECLARE_IID("05D89AB6-CD2B-11D2-A410-00104B116793")
    using BaseInterface = IVYKBag;

    // A predefined key, HKEY_CLASSES_ROOT (0x80000000) to HKEY_DYN_DATA (0x80000006).
    virtual HRESULT get_BaseKey(LONG* pVal) = 0;
    virtual HRESULT put_BaseKey(LONG newVal) = 0;
};

struct IVYKFileBag : IVYKBag {
    VYK_DECLARE_IID("05D89AC1-CD2B-11D2-A410-00104B116793")
    using BaseInterface = IVYKBag;

    // The path of the INI file.
    virtual HRESULT get_File(QString* pVal) = 0;
    virtual HRESULT put_File(const QString& newVal) = 0;
};

struct IVYKEnumBag : IDispatch {
    VYK_DECLARE_IID("1666EE72-F30F-11D2-A427-00104B116793")
    using BaseInterface = IDispatch;

    // The name of the key's sub-key at nIndex.
    virtual HRESULT get_SubKey(LONG nIndex, QString* pVal) = 0;
    // The name of the key's value at nIndex and, when value is not null, its data (converted to the type
    // value has on entry, unless that is VT_EMPTY).
    virtual HRESULT get_Value(LONG nIndex, QString* name, Variant* value) = 0;
};

inline constexpr IID IID_IVYKBag = IVYKBag::iid;
inline constexpr IID IID_IVYKRegistryBag = IVYKRegistryBag::iid;
inline constexpr IID IID_IVYKFileBag = IVYKFileBag::iid;
inline constexpr IID IID_IVYKEnumBag = IVYKEnumBag::iid;

inline constexpr DISPID DISPID_VYKBAG_SECTION = 1;
inline constexpr DISPID DISPID_VYKBAG_SUBSECTION = 2;
inline constexpr DISPID DISPID_VYKBAG_FLAGS = 3;
inline constexpr DISPID DISPID_VYKBAG_DELETESECTION = 4;
inline constexpr DISPID DISPID_VYKBAG_ISKEYEMPTY = 5;
inline constexpr DISPID DISPID_VYKBAG_BASEKEY = 10;
inline constexpr DISPID DISPID_VYKBAG_FILE = 10;
inline constexpr DISPID DISPID_VYKENUMBAG_SUBKEY = 0;
inline constexpr DISPID DISPID_VYKENUMBAG_VALUE = 1;

// The members of IVYKBag followed by the bag's own property (BaseKey or File), for an implementation class
// Impl (the `self` its Invoke passes).
template <class Impl, auto Get, auto Put>
const platform::DispatchTable& VYKBagDispatchTable(const char* ownName, DISPID ownId, VARTYPE ownType)
{
    using platform::dispatchGet;
    using platform::dispatchMethod;
    using platform::DispatchParam;
    using platform::dispatchPut;
    static const platform::DispatchTable table{
        dispatchGet<&Impl::get_Section>("Section", DISPID_VYKBAG_SECTION, VT_BSTR),
        dispatchPut<&Impl::put_Section>("Section", DISPID_VYKBAG_SECTION, VT_BSTR),
        dispatchGet<&Impl::get_SubSection>("SubSection", DISPID_VYKBAG_SUBSECTION, VT_BSTR),
        dispatchPut<&Impl::put_SubSection>("SubSection", DISPID_VYKBAG_SUBSECTION, VT_BSTR),
        dispatchGet<&Impl::get_Flags>("Flags", DISPID_VYKBAG_FLAGS, VT_UI4),
        dispatchPut<&Impl::put_Flags>("Flags", DISPID_VYKBAG_FLAGS, VT_UI4),
        dispatchMethod<&Impl::DeleteSection>("DeleteSection", DISPID_VYKBAG_DELETESECTION),
        dispatchMethod<&Impl::IsKeyEmpty>("IsKeyEmpty", DISPID_VYKBAG_ISKEYEMPTY, {}, VT_I4),
        dispatchGet<Get>(ownName, ownId, ownType),
        dispatchPut<Put>(ownName, ownId, ownType),
    };
    return table;
}

// The member table of IVYKRegistryBag.
template <class Impl> const platform::DispatchTable& VYKRegistryBagDispatchTable()
{
    return VYKBagDispatchTable<Impl, &Impl::get_BaseKey, &Impl::put_BaseKey>("BaseKey", DISPID_VYKBAG_BASEKEY,
                                                                             VT_I4);
}

// The member table of IVYKFileBag.
template <class Impl> const platform::DispatchTable& VYKFileBagDispatchTable()
{
    return VYKBagDispatchTable<Impl, &Impl::get_File, &Impl::put_File>("File", DISPID_VYKBAG_FILE, VT_BSTR);
}

// The member table of IVYKEnumBag. Value takes its name and data through by-reference arguments.
template <class Impl> const platform::DispatchTable& VYKEnumBagDispatchTable()
{
    using platform::dispatchGet;
    using platform::DispatchParam;
    static const platform::DispatchTable table{
        dispatchGet<&Impl::get_SubKey>("SubKey", DISPID_VYKENUMBAG_SUBKEY, VT_BSTR, {DispatchParam{VT_I4}}),
        dispatchGet<&Impl::get_Value>("Value", DISPID_VYKENUMBAG_VALUE, VT_EMPTY,
                                      {DispatchParam{VT_I4}, DispatchParam{VARTYPE(VT_BYREF | VT_BSTR)},
                                       DispatchParam{VARTYPE(VT_BYREF | VT_VARIANT)}}),
    };
    return table;
}
