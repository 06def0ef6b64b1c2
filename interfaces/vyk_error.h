// IVYKError: the failure records of a component object, readable by any caller. A dual interface: after the
// IDispatch members come, in this order, ErrorSource, ErrorHelp, ErrorDescription, ClearError and
// ClearAllErrors, with the dispatch identifiers 1 to 5.
#pragma once

#include "platform/com/face.h"

inline constexpr DISPID DISPID_VYKERROR_ERRORSOURCE = 1;
inline constexpr DISPID DISPID_VYKERROR_ERRORHELP = 2;
inline constexpr DISPID DISPID_VYKERROR_ERRORDESCRIPTION = 3;
inline constexpr DISPID DISPID_VYKERROR_CLEARERROR = 4;
inline constexpr DISPID DISPID_VYKERROR_CLEARALLERRORS = 5;

// ErrorHelp gives the help context as its result and the help file through a by-reference BSTR argument.
#define VYK_MEMBERS_IVYKError(X)                                                                             \
    /* The source of the code's record, else the object's default source (its class's ProgID). */            \
    X(METHOD, ErrorSource, DISPID_VYKERROR_ERRORSOURCE, VT_BSTR, HRESULT(HRESULT code, QString* source),     \
      VT_I4)                                                                                                 \
    /* S_OK with the record's help file and context; S_FALSE with an empty file and 0 when there is none. */ \
    X(METHOD, ErrorHelp, DISPID_VYKERROR_ERRORHELP, VT_UI4,                                                  \
      HRESULT(HRESULT code, QString* helpFile, ULONG* helpContext), VT_I4, VT_BYREF | VT_BSTR)               \
    /* The record's description, else the text of the code; E_INVALIDARG when neither gives a text. */       \
    X(METHOD, ErrorDescription, DISPID_VYKERROR_ERRORDESCRIPTION, VT_BSTR,                                   \
      HRESULT(HRESULT code, QString* description), VT_I4)                                                    \
    X(METHOD, ClearError, DISPID_VYKERROR_CLEARERROR, VT_EMPTY, HRESULT(HRESULT code), VT_I4)                \
    X(METHOD, ClearAllErrors, DISPID_VYKERROR_CLEARALLERRORS, VT_EMPTY, HRESULT())
struct IVYKError : IDispatch {
    VYK_DECLARE_IID("8F8DE6CD-23C2-11D3-A430-00104B116793")
    using BaseInterface = IDispatch;
    VYK_FACE(IVYKError)
};

inline constexpr IID IID_IVYKError = IVYKError::iid;

template <class Owner> const platform::DispatchTable& VYKErrorDispatchTable()
{
    return platform::faceTable<IVYKError, Owner>();
}
