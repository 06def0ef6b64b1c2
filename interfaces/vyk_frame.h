// The frame program's interfaces: IVykFrameDispatch (its default dual interface), IVYKCommandLine (dual), the
// event interfaces _DVykFrameEvents and _DVykFramePlayEvents, and the coclass Frame; with their dispatch
// identifiers, member tables, and the proxy classes through which another process calls the dual interfaces
// (registerVykFrameProxies(): each member goes to Invoke by its DISPID).
#pragma once

#include "interfaces/vyk_error.h"
#include "platform/com/face.h"
#include "platform/com/marshal.h"
#include "platform/com/remote_proxy.h"

// The dispatch identifiers of IVykFrameDispatch. The member list and FrameDispatchProxy both key
// on these numbers, so a proxy in one process and the frame's Invoke in another agree only while
// they stay the same.
inline constexpr DISPID DISPID_FRAME_PLAYERPANEL = 1;
inline constexpr DISPID DISPID_FRAME_RECORDERPANEL = 2;
inline constexpr DISPID DISPID_FRAME_HYPERLINK = 3;
inline constexpr DISPID DISPID_FRAME_ALWAYSONTOP = 4;
inline constexpr DISPID DISPID_FRAME_COMPACTVIEW = 5;
inline constexpr DISPID DISPID_FRAME_VISIBLEPANEL = 6;
inline constexpr DISPID DISPID_FRAME_WINDOW = 7;

// The frame's default dual interface.
#define VYK_MEMBERS_IVykFrameDispatch(X)                                                                     \
    X(GET, PlayerPanel, DISPID_FRAME_PLAYERPANEL, VT_DISPATCH, HRESULT(IDispatch** panel))                   \
    X(GET, RecorderPanel, DISPID_FRAME_RECORDERPANEL, VT_DISPATCH, HRESULT(IDispatch** panel))               \
    X(GET, Hyperlink, DISPID_FRAME_HYPERLINK, VT_BSTR, HRESULT(short panel, QString* link), VT_I2)           \
    X(GET, AlwaysOnTop, DISPID_FRAME_ALWAYSONTOP, VT_I4, HRESULT(LONG* onTop))                               \
    X(PUT, AlwaysOnTop, DISPID_FRAME_ALWAYSONTOP, VT_I4, HRESULT(LONG onTop))                                \
    X(GET, CompactView, DISPID_FRAME_COMPACTVIEW, VT_I4, HRESULT(LONG* compact))                             \
    X(PUT, CompactView, DISPID_FRAME_COMPACTVIEW, VT_I4, HRESULT(LONG compact))                              \
    X(GET, VisiblePanel, DISPID_FRAME_VISIBLEPANEL, VT_I2, HRESULT(short* panel))                            \
    X(PUT, VisiblePanel, DISPID_FRAME_VISIBLEPANEL, VT_I2, HRESULT(short panel))                             \
    X(GET, Window, DISPID_FRAME_WINDOW, VT_I4, HRESULT(LONG* window))
// FrameDispatchProxy below overrides one method for each entry of this member list, and each of
// those methods becomes an Invoke call by the entry's DISPID.
struct IVykFrameDispatch : IDispatch {
    VYK_DECLARE_IID("37AD6AC9-4884-11D3-A43D-00104B116793")
    using BaseInterface = IDispatch;
    VYK_FACE(IVykFrameDispatch)
};

// An event interface that carries only its IID and no members of its own, so it gets no proxy
// class and is declared dispatch-only at registration. Its event numbers are the
// DISPID_FRAMEEVENTS_ constants.
struct _DVykFrameEvents : IDispatch {
    VYK_DECLARE_IID("5BA2FCDA-7BC4-11D3-A450-00104B116793")
    using BaseInterface = IDispatch;
};

// Like the frame events, it has no members of its own. Its DISPID_FRAMEPLAYEVENTS_ numbers also
// start at 1, which causes no conflict because each dispatch interface has its own DISPID space.
struct _DVykFramePlayEvents : IDispatch {
    VYK_DECLARE_IID("E155CB5D-C1F0-4FD1-B57A-068A98E00F32")
    using BaseInterface = IDispatch;
};

// The coclass identifier, written with the braces of registry form and built by makeGuid in a
// constant expression.
inline constexpr CLSID CLSID_Frame = makeGuid("{37AD6ACA-4884-11D3-A43D-00104B116793}");

inline constexpr DISPID DISPID_COMMANDLINE_COMMANDLINE = 1;

// A command line handed to the running frame by a second start.
#define VYK_MEMBERS_IVYKCommandLine(X)                                                                       \
    X(PUT, CommandLine, DISPID_COMMANDLINE_COMMANDLINE, VT_BSTR, HRESULT(const QString& commandLine))
struct IVYKCommandLine : IDispatch {
    VYK_DECLARE_IID("85AFFF90-8DD8-11D3-A457-00104B116793")
    using BaseInterface = IDispatch;
    VYK_FACE(IVYKCommandLine)
};

inline constexpr DISPID DISPID_FRAMEEVENTS_PANELSWITCHED = 1;
inline constexpr DISPID DISPID_FRAMEEVENTS_VIEWMODECHANGED = 2;
inline constexpr DISPID DISPID_FRAMEEVENTS_ALWAYSONTOPCHANGED = 3;
inline constexpr DISPID DISPID_FRAMEPLAYEVENTS_PLAYTIME = 1;
inline constexpr DISPID DISPID_FRAMEPLAYEVENTS_PLAYSTATE = 2;
inline constexpr DISPID DISPID_FRAMEPLAYEVENTS_AUDIOLOADED = 3;

// PanelType: which panel a member means.
inline constexpr short PanelVisible = -1;
// Values of the short panel argument that Hyperlink takes and of the VisiblePanel property, which
// the proxy sends as 16-bit Variants.
inline constexpr short PanelPlayer = 0;
inline constexpr short PanelRecorder = 1;

// The member table of IVYKCommandLine for the class that implements it.
template <class Owner> const platform::DispatchTable& VYKCommandLineDispatchTable()
{
    return platform::faceTable<IVYKCommandLine, Owner>();
}

namespace vyk_frame_detail {

// The single member goes out as a property put of DISPID 1, with the command line wrapped in a
// Variant.
class CommandLineProxy final : public platform::remote::DualProxy<IVYKCommandLine> {
public:
    using DualProxy::DualProxy;
    HRESULT put_CommandLine(const QString& commandLine) override
    {
        return put(DISPID_COMMANDLINE_COMMANDLINE, Variant(commandLine));
    }
};

class FrameDispatchProxy final : public platform::remote::DualProxy<IVykFrameDispatch> {
public:
    using DualProxy::DualProxy;
    // The two panel getters share getDispatch and differ only in the DISPID they ask for.
    HRESULT get_PlayerPanel(IDispatch** panel) override
    {
        return getDispatch(DISPID_FRAME_PLAYERPANEL, panel);
    }
    HRESULT get_RecorderPanel(IDispatch** panel) override
    {
        return getDispatch(DISPID_FRAME_RECORDERPANEL, panel);
    }
    // Unlike the other getters, this property takes an argument, so it calls invoke directly with
    // DISPATCH_PROPERTYGET and the panel as a 16-bit Variant. The result is then coerced to BSTR.
    // If either step fails, that HRESULT is returned and *link keeps its old value.
    HRESULT get_Hyperlink(short panel, QString* link) override
    {
        if (!link) return E_POINTER;
        Variant result;
        RETURN_IF_FAILED(
            invoke(DISPID_FRAME_HYPERLINK, DISPATCH_PROPERTYGET, {Variant(std::int16_t(panel))}, &result));
        RETURN_IF_FAILED(result.changeType(VT_BSTR));
        *link = result.bstrVal();
        return S_OK;
    }
    // The three LONG getters share getLong. The puts send their value as a 32-bit Variant,
    // matching the VT_I4 in the member list.
    HRESULT get_AlwaysOnTop(LONG* onTop) override { return getLong(DISPID_FRAME_ALWAYSONTOP, onTop); }
    HRESULT put_AlwaysOnTop(LONG onTop) override { return put(DISPID_FRAME_ALWAYSONTOP, Variant(onTop)); }
    HRESULT get_CompactView(LONG* compact) override { return getLong(DISPID_FRAME_COMPACTVIEW, compact); }
    HRESULT put_CompactView(LONG compact) override { return put(DISPID_FRAME_COMPACTVIEW, Variant(compact)); }
    // This property is a short, so it asks get for VT_I2 and reads iVal instead of using getLong.
    // A null pointer fails with E_POINTER before anything is sent.
    HRESULT get_VisiblePanel(short* panel) override
    {
        if (!panel) return E_POINTER;
        Variant result;
        RETURN_IF_FAILED(get(DISPID_FRAME_VISIBLEPANEL, VT_I2, result));
        *panel = result.iVal();
        return S_OK;
    }
    HRESULT put_VisiblePanel(short panel) override
    {
        return put(DISPID_FRAME_VISIBLEPANEL, Variant(std::int16_t(panel)));
    }
    HRESULT get_Window(LONG* window) override { return getLong(DISPID_FRAME_WINDOW, window); }

private:
    // Checks the pointer, asks get for a VT_I4 result and copies lVal. On any failure, *out keeps
    // its old value.
    HRESULT getLong(DISPID dispid, LONG* out)
    {
        if (!out) return E_POINTER;
        Variant result;
        RETURN_IF_FAILED(get(dispid, VT_I4, result));
        *out = result.lVal();
        return S_OK;
    }
    // Clears *out first, so a failed call leaves the caller holding null rather than a stale
    // pointer. A null dispatch in the result still gives S_OK with null. A non-null one is
    // AddRef'd so that the caller owns a reference of its own to release.
    HRESULT getDispatch(DISPID dispid, IDispatch** out)
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        Variant result;
        RETURN_IF_FAILED(get(dispid, VT_DISPATCH, result));
        if ((*out = result.pdispVal())) (*out)->AddRef();
        return S_OK;
    }
};

// IVYKError across processes: ErrorHelp's help file is a by-reference argument, which does not cross
// (DISP_E_TYPEMISMATCH); the others do.
class ErrorProxy final : public platform::remote::DualProxy<IVYKError> {
public:
    using DualProxy::DualProxy;
    // ErrorSource and ErrorDescription share text(): the code goes out as a 32-bit argument and
    // the answer is coerced to BSTR.
    HRESULT ErrorSource(HRESULT code, QString* source) override
    {
        return text(DISPID_VYKERROR_ERRORSOURCE, code, source);
    }
    // Both output pointers are checked before anything crosses. helpContext is written only when
    // invoke succeeds and its result converts to VT_UI4. The HRESULT returned is invoke's own, so
    // an S_FALSE from the object reaches the caller unchanged, and a failed conversion does not
    // alter it.
    HRESULT ErrorHelp(HRESULT code, QString* helpFile, ULONG* helpContext) override
    {
        if (!helpFile || !helpContext) return E_POINTER;
        Variant result;
        const HRESULT hr = invoke(DISPID_VYKERROR_ERRORHELP, DISPATCH_METHOD,
                                  {Variant(std::int32_t(code)), Variant::byRef(VT_BSTR, helpFile)}, &result);
        if (SUCCEEDED(hr) && SUCCEEDED(result.changeType(VT_UI4))) *helpContext = result.ulVal();
        return hr;
    }
    HRESULT ErrorDescription(HRESULT code, QString* description) override
    {
        return text(DISPID_VYKERROR_ERRORDESCRIPTION, code, description);
    }
    HRESULT ClearError(HRESULT code) override
    {
        // Methods with no result pass nullptr for the result slot. ClearAllErrors below sends an
        // empty argument list.
        return invoke(DISPID_VYKERROR_CLEARERROR, DISPATCH_METHOD, {Variant(std::int32_t(code))}, nullptr);
    }
    HRESULT ClearAllErrors() override
    {
        return invoke(DISPID_VYKERROR_CLEARALLERRORS, DISPATCH_METHOD, {}, nullptr);
    }

private:
    // A null out pointer fails before the call. If invoke or the BSTR coercion fails, that HRESULT
    // is returned as is and *out is left untouched, so an E_INVALIDARG for a code with no text
    // reaches the caller unchanged.
    HRESULT text(DISPID dispid, HRESULT code, QString* out)
    {
        if (!out) return E_POINTER;
        Variant result;
        RETURN_IF_FAILED(invoke(dispid, DISPATCH_METHOD, {Variant(std::int32_t(code))}, &result));
        RETURN_IF_FAILED(result.changeType(VT_BSTR));
        *out = result.bstrVal();
        return S_OK;
    }
};

// The factory form that registerInterfaceProxy takes. Each call builds a new proxy of the given
// type, bound to the remote object, and hands ownership to the caller through the unique_ptr.
template <class Proxy>
std::unique_ptr<platform::remote::InterfaceProxyBase> make(platform::remote::RemoteObject& object)
{
    return std::make_unique<Proxy>(object);
}

} // namespace vyk_frame_detail

// Makes the dual interfaces of the frame callable through proxies of another process's objects.
inline void registerVykFrameProxies()
{
    using namespace vyk_frame_detail;
    // One factory per dual interface, keyed by IID. IVYKError is registered here as well, so an
    // error query made through a proxy of a frame object gets an ErrorProxy.
    platform::remote::registerInterfaceProxy(IVykFrameDispatch::iid, &make<FrameDispatchProxy>);
    platform::remote::registerInterfaceProxy(IVYKCommandLine::iid, &make<CommandLineProxy>);
    platform::remote::registerInterfaceProxy(IVYKError::iid, &make<ErrorProxy>);
    // The frame serves calls through them by Invoke.
    platform::remote::declareDualInterface(IVykFrameDispatch::iid);
    platform::remote::declareDualInterface(IVYKCommandLine::iid);
    platform::remote::declareDualInterface(IVYKError::iid);
    // The event interfaces get no proxy factory and no dual declaration, only a dispatch-interface
    // declaration, since they have no vtable members to translate.
    platform::declareDispatchInterface(_DVykFrameEvents::iid);
    platform::declareDispatchInterface(_DVykFramePlayEvents::iid);
}
