// IVYKError: the failure records of a component object, readable by any caller. A dual interface: after the
// IDispatch members come, in this order, ErrorSource, ErrorHelp, ErrorDescription, ClearError and
// ClearAllErrors, with the dispatch identifiers 1 to 5.
#pragma once

#include "platform/com/dispatch.h"

struct IVYKError : IDispatch {
    VYK_DECLARE_IID("8F8DE6CD-23C2-11D3-A430-00104B116793")
    using BaseInterface = IDispatch;

    // The source of the code's record, else the object's default source (its class's ProgID).
    virtual HRESULT ErrorSource(HRESULT code, QString* source) = 0;
    // S_OK with the record's help file and context; S_FALSE with an empty file and 0 when there is none.
    virtual HRESULT ErrorHelp(HRESULT code, QString* helpFile, ULONG* helpContext) = 0;
    // The record's description, else the text of the code; E_INVALIDARG when neither gives a text.
    virtual HRESULT ErrorDescription(HRESULT code, QString* description) = 0;
    virtual HRESULT ClearError(HRESULT code) = 0;
    virtual HRESULT ClearAllErrors() = 0;
};

inline constexpr IID IID_IVYKError = IVYKError::iid;

inline constexpr DISPID DISPID_VYKERROR_ERRORSOURCE = 1;
inline constexpr DISPID DISPID_VYKERROR_ERRORHELP = 2;
inline constexpr DISPID DISPID_VYKERROR_ERRORDESCRIPTION = 3;
inline constexpr DISPID DISPID_VYKERROR_CLEARERROR = 4;
inline constexpr DISPID DISPID_VYKERROR_CLEARALLERRORS = 5;

// The member table of IVYKError for an implementation class Impl (the `self` its Invoke passes). ErrorHelp
// gives the help context as its result and the help file through a by-reference BSTR argument.
template <class Impl> const platform::DispatchTable& VYKErrorDispatchTable()
{
    using platform::dispatchMethod;
    using platform::DispatchParam;
    static const platform::DispatchTable table{
        dispatchMethod<static_cast<HRESULT (Impl::*)(HRESULT, QString*)>(&Impl::ErrorSource)>(
            "ErrorSource", DISPID_VYKERROR_ERRORSOURCE, {DispatchParam{VT_I4}}, VT_BSTR),
        dispatchMethod<static_cast<HRESULT (Impl::*)(HRESULT, QString*, ULONG*)>(&Impl::ErrorHelp)>(
            "ErrorHelp", DISPID_VYKERROR_ERRORHELP,
            {DispatchParam{VT_I4}, DispatchParam{VARTYPE(VT_BYREF | VT_BSTR)}}, VT_UI4),
        dispatchMethod<static_cast<HRESULT (Impl::*)(HRESULT, QString*)>(&Impl::ErrorDescription)>(
            "ErrorDescription", DISPID_VYKERROR_ERRORDESCRIPTION, {DispatchParam{VT_I4}}, VT_BSTR),
        dispatchMethod<static_cast<HRESULT (Impl::*)(HRESULT)>(&Impl::ClearError)>(
            "ClearError", DISPID_VYKERROR_CLEARERROR, {DispatchParam{VT_I4}}),
        dispatchMethod<static_cast<HRESULT (Impl::*)()>(&Impl::ClearAllErrors)>(
            "ClearAllErrors", DISPID_VYKERROR_CLEARALLERRORS),
    };
    return table;
}
