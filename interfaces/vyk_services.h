// The services every component may offer its container: IVYKSystemInfo (lines of the system information
// report), IVYKQueryShutdown (whether the program may close now) and IVYKPageOrder (the priority by which a
// property frame orders its pages; the dialogs library's interfaces are in vyk_dialogs.h); with their
// identifiers, dispids and descriptions.
#pragma once

#include "platform/com/face.h"

inline constexpr DISPID DISPID_VYKSYSTEMINFO_SYSTEMINFO = 1;
inline constexpr DISPID DISPID_VYKQUERYSHUTDOWN_QUERYSHUTDOWN = 1;
inline constexpr DISPID DISPID_VYKPAGEORDER_PRIORITY = 1;

// A component's contribution to the system information report.
#define VYK_MEMBERS_IVYKSystemInfo(X)                                                                        \
    /* VT_ARRAY | VT_BSTR, one report line per element: a label, a tab and a value. The first line names     \
       the component and has an empty value; lines of details begin with four blanks. Containers join the    \
       lines of the objects they hold. */                                                                    \
    X(GET, SystemInfo, DISPID_VYKSYSTEMINFO_SYSTEMINFO, VT_VARIANT, HRESULT(Variant* pVal))
struct IVYKSystemInfo : IDispatch {
    VYK_DECLARE_IID("69B497DF-D4F0-11D2-A418-00104B116793")
    using BaseInterface = IDispatch;
    VYK_FACE(IVYKSystemInfo)
};

namespace vyk_services_detail {

// QueryShutdown's reserved argument is optional and of any type: a dispatch caller usually passes none, and
// the member gets a long of its own.
struct ReservedLong {
    template <class Target, auto Member> static platform::DispatchThunk thunk()
    {
        return [](void* self, Variant*, UINT, Variant*) -> HRESULT {
            LONG reserved = 0;
            return (Target::of(self).*Member)(&reserved);
        };
    }
};

} // namespace vyk_services_detail

// Asked in turn before the program closes; the asker stops at the first answer other than S_OK.
#define VYK_MEMBERS_IVYKQueryShutdown(X)                                                                     \
    /* S_OK: the component may end now; any other result keeps the program running. pReserved is neither     \
       written nor read (it may be null). */                                                                 \
    X(METHOD_WITH, QueryShutdown, DISPID_VYKQUERYSHUTDOWN_QUERYSHUTDOWN, VT_EMPTY, HRESULT(LONG* pReserved), \
      vyk_services_detail::ReservedLong, platform::optionalParam(VT_VARIANT))
struct IVYKQueryShutdown : IDispatch {
    VYK_DECLARE_IID("FD7065FB-21F0-11D3-A430-00104B116793")
    using BaseInterface = IDispatch;
    VYK_FACE(IVYKQueryShutdown)
};

// A property page's place in a property frame: pages go by descending priority (signed 16-bit compare);
// a page without the interface counts as 0; pages of equal priority keep the order they were added in.
#define VYK_MEMBERS_IVYKPageOrder(X)                                                                         \
    /* E_POINTER for null. */                                                                                \
    X(GET, Priority, DISPID_VYKPAGEORDER_PRIORITY, VT_I2, HRESULT(SHORT* pVal))
struct IVYKPageOrder : IDispatch {
    VYK_DECLARE_IID("BCE9B4FA-FE96-11D2-A427-00104B116793")
    using BaseInterface = IDispatch;
    VYK_FACE(IVYKPageOrder)
};

inline constexpr IID IID_IVYKSystemInfo = IVYKSystemInfo::iid;
inline constexpr IID IID_IVYKQueryShutdown = IVYKQueryShutdown::iid;
inline constexpr IID IID_IVYKPageOrder = IVYKPageOrder::iid;

template <class Owner> const platform::DispatchTable& VYKSystemInfoDispatchTable()
{
    return platform::faceTable<IVYKSystemInfo, Owner>();
}
template <class Owner> const platform::DispatchTable& VYKQueryShutdownDispatchTable()
{
    return platform::faceTable<IVYKQueryShutdown, Owner>();
}
template <class Owner> const platform::DispatchTable& VYKPageOrderDispatchTable()
{
    return platform::faceTable<IVYKPageOrder, Owner>();
}
