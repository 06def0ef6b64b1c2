// The services every component may offer its container: IVYKSystemInfo (lines of the system information
// report), IVYKQueryShutdown (whether the program may close now) and IVYKPageOrder (the priority by which a
// property frame orders its pages; the dialogs library's interfaces are in vyk_dialogs.h); with their
// identifiers and dispatch member tables.
#pragma once

#include "platform/com/dispatch.h"

// A component's contribution to the system information report.
struct IVYKSystemInfo : IDispatch {
    VYK_DECLARE_IID("69B497DF-D4F0-11D2-A418-00104B116793")
    using BaseInterface = IDispatch;

    // VT_ARRAY | VT_BSTR, one report line per element: a label, a tab and a value. The first line names the
    // component and has an empty value; lines of details begin with four blanks. Containers join the lines of
    // the objects they hold.
    virtual HRESULT get_SystemInfo(Variant* pVal) = 0;
};

// Asked in turn before the program closes; the asker stops at the first answer other than S_OK.
struct IVYKQueryShutdown : IDispatch {
    VYK_DECLARE_IID("FD7065FB-21F0-11D3-A430-00104B116793")
    using BaseInterface = IDispatch;

    // S_OK: the component may end now; any other result keeps the program running. pReserved is neither
    // written nor read (it may be null).
    virtual HRESULT QueryShutdown(LONG* pReserved) = 0;
};

// A property page's place in a property frame: pages go by descending priority (signed 16-bit compare);
// a page without the interface counts as 0; pages of equal priority keep the order they were added in.
struct IVYKPageOrder : IDispatch {
    VYK_DECLARE_IID("BCE9B4FA-FE96-11D2-A427-00104B116793")
    using BaseInterface = IDispatch;

    // E_POINTER for null.
    virtual HRESULT get_Priority(SHORT* pVal) = 0;
};

inline constexpr IID IID_IVYKSystemInfo = IVYKSystemInfo::iid;
inline constexpr IID IID_IVYKQueryShutdown = IVYKQueryShutdown::iid;
inline constexpr IID IID_IVYKPageOrder = IVYKPageOrder::iid;

inline constexpr DISPID DISPID_VYKSYSTEMINFO_SYSTEMINFO = 1;
inline constexpr DISPID DISPID_VYKQUERYSHUTDOWN_QUERYSHUTDOWN = 1;
inline constexpr DISPID DISPID_VYKPAGEORDER_PRIORITY = 1;

// The member table of IVYKSystemInfo for an implementation class Impl (the `self` its Invoke passes).
template <class Impl> const platform::DispatchTable& VYKSystemInfoDispatchTable()
{
    static const platform::DispatchTable table{
        platform::dispatchGet<&Impl::get_SystemInfo>("SystemInfo", DISPID_VYKSYSTEMINFO_SYSTEMINFO,
                                                     VT_VARIANT),
    };
    return table;
}

// The member table of IVYKQueryShutdown. The reserved argument is optional and of any type: a dispatch
// caller usually passes none, and the member gets a long of its own.
template <class Impl> const platform::DispatchTable& VYKQueryShutdownDispatchTable()
{
    static const platform::DispatchTable table{
        platform::DispatchMember{QStringLiteral("QueryShutdown"),
                                 DISPID_VYKQUERYSHUTDOWN_QUERYSHUTDOWN,
                                 platform::MemberKind::Method,
                                 {platform::DispatchParam{VT_VARIANT, true}},
                                 VT_EMPTY,
                                 [](void* self, Variant*, UINT, Variant*) -> HRESULT {
                                     LONG reserved = 0;
                                     return static_cast<Impl*>(self)->QueryShutdown(&reserved);
                                 }},
    };
    return table;
}

// The member table of IVYKPageOrder.
template <class Impl> const platform::DispatchTable& VYKPageOrderDispatchTable()
{
    static const platform::DispatchTable table{
        platform::dispatchGet<&Impl::get_Priority>("Priority", DISPID_VYKPAGEORDER_PRIORITY, VT_I2),
    };
    return table;
}
