// Dispatch served from member tables (IDispatch and its parameter blocks: dispatch_interface.h).
//
// A dispatch interface's members are a DispatchTable (name, DISPID, kind, parameter VTs, result VT), standing
// in for its type library; DispatchImpl serves GetIDsOfNames and Invoke from it. An interface described once
// (platform/com/face.h) makes its table for each class that implements it (faceTable); a hand-made table
// binds members with dispatchMethod / dispatchGet / dispatchPut, which adapt `HRESULT (T::*)(in args...,
// out*)`, or with a lambda taking the converted arguments in their natural order.
//
// Callers fire or call through IDispatch with dispatchCall (arguments in natural order).
#pragma once

#include "platform/com/dispatch_interface.h"
#include "platform/com/error_info.h"
#include "platform/com/variant.h"

#include <QString>
#include <functional>
#include <initializer_list>
#include <span>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace platform {

enum class MemberKind { Method, PropertyGet, PropertyPut, PropertyPutRef };

struct DispatchParam {
    VARTYPE vt =
        VT_VARIANT; // VT_VARIANT takes any value as it is; VT_BYREF | vt takes only that by-reference type
    bool optional = false;
    Variant defaultValue = {}; // given for a missing optional argument; when empty, the missing marker
                               // (VT_VARIANT parameters) or the type's zero (typed parameters) is passed
};

// Runs a member: `self` is the object, `args` the converted arguments in natural order (one per parameter,
// missing optional ones filled in), `result` receives the return value (VT_EMPTY if the member has none).
using DispatchThunk = std::function<HRESULT(void* self, Variant* args, UINT count, Variant* result)>;

struct DispatchMember {
    QString name;
    DISPID dispid = DISPID_UNKNOWN;
    MemberKind kind = MemberKind::Method;
    std::vector<DispatchParam> params;
    VARTYPE result = VT_EMPTY;
    DispatchThunk call;
};

// The members of one dispatch interface.
class DispatchTable {
public:
    DispatchTable(std::initializer_list<DispatchMember> members);
    explicit DispatchTable(std::vector<DispatchMember> members);

    const std::vector<DispatchMember>& members() const { return m_members; }
    // Case-insensitive; DISPID_UNKNOWN when not found.
    DISPID idOfName(const QString& name) const;
    // The member with this DISPID that answers wFlags (a put for PROPERTYPUT, a method before a property get
    // when both flags are given); null when there is none.
    const DispatchMember* find(DISPID dispid, WORD flags) const;

    HRESULT getIDsOfNames(const QString* names, UINT count, DISPID* ids) const;
    // The generic Invoke; see dispatch.cpp for the rules it follows.
    HRESULT invoke(void* self, DISPID dispid, WORD flags, DISPPARAMS* params, Variant* result,
                   EXCEPINFO* excepInfo, UINT* argErr) const;

private:
    std::vector<DispatchMember> m_members;
};

namespace dispatch_detail {

// IDispatch of Interface served from Table() against Self, the class whose members the table binds.
template <class Self, class Interface, const DispatchTable& (*Table)()>
class TableDispatch : public Interface {
public:
    using InterfaceType = Interface;

    HRESULT GetTypeInfoCount(UINT* pctinfo) override
    {
        if (!pctinfo) return E_POINTER;
        *pctinfo = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) override
    {
        if (ppTInfo) *ppTInfo = nullptr;
        return DISP_E_BADINDEX;
    }
    HRESULT GetIDsOfNames(REFIID, const QString* rgszNames, UINT cNames, LCID, DISPID* rgDispId) override
    {
        return Table().getIDsOfNames(rgszNames, cNames, rgDispId);
    }
    HRESULT Invoke(DISPID dispIdMember, REFIID, LCID, WORD wFlags, DISPPARAMS* pDispParams,
                   Variant* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override
    {
        return Table().invoke(static_cast<Self*>(this), dispIdMember, wFlags, pDispParams, pVarResult,
                              pExcepInfo, puArgErr);
    }
};

template <class Interface>
concept Described = std::is_same_v<typename Interface::DescribedFace, Interface>;

} // namespace dispatch_detail

// How a member table's thunks reach the object: `self` is the Owner that Invoke passes (the class
// DispatchImpl or SecondaryDispatch serves against), and members are called through Via, the interface a
// described table is for. Via is an unambiguous base of Owner where a base interface that several of its
// interfaces share is not.
template <class O, class V = O> struct FaceTarget {
    using Owner = O;
    using Via = V;
    static Via& of(void* self)
    {
        static_assert(std::is_convertible_v<Owner*, Via*>,
                      "the interface is an unambiguous public base of the object's class");
        return *static_cast<Owner*>(self);
    }
};

// The member table of a described interface (platform/com/face.h) for Owner, the class whose object its
// Invoke is given: its base interfaces' members first, then its own, each called on the object through the
// interface (so Owner need not declare them itself). One table per interface and owner, made on first use.
template <class Interface, class Owner> const DispatchTable& faceTable()
{
    static_assert(dispatch_detail::Described<Interface>, "the interface has no description (VYK_FACE)");
    static const DispatchTable table = [] {
        std::vector<DispatchMember> members;
        Interface::template describeMembers<FaceTarget<Owner, Interface>>(members);
        return DispatchTable(std::move(members));
    }();
    return table;
}

namespace dispatch_detail {

template <class Derived, class Interface> const DispatchTable& derivedTable()
{
    if constexpr (requires { Derived::dispatchTable(); })
        return Derived::dispatchTable();
    else
        return faceTable<Interface, Derived>();
}

} // namespace dispatch_detail

// IDispatch for interface Interface (an IDispatch or a dual interface) served from Derived::dispatchTable()
// (a static DispatchTable&) when Derived has one, else from Interface's description. List
// DispatchImpl<Derived, IFoo> among ComObject's interfaces in place of IFoo.
template <class Derived, class Interface>
class DispatchImpl
    : public dispatch_detail::TableDispatch<Derived, Interface,
                                            &dispatch_detail::derivedTable<Derived, Interface>> {
};

// IDispatch of a further dual interface Interface of Owner, served from Table() against the owning object:
// Interface's description by default, or a table made for Owner. List SecondaryDispatch<Owner, IFoo> among
// ComObject's interfaces in place of IFoo: the entry gets a vtable of its own while the object's IDispatch
// stays that of its first dual entry.
template <class Owner, class Interface, const DispatchTable& (*Table)() = &faceTable<Interface, Owner>>
class SecondaryDispatch : public dispatch_detail::TableDispatch<Owner, Interface, Table> {
};

// ---- binding member functions
// -------------------------------------------------------------------------------

namespace dispatch_detail {

template <class P>
struct IsOut : std::bool_constant<std::is_pointer_v<P> &&
                                  !std::is_base_of_v<IUnknown, std::remove_cv_t<std::remove_pointer_t<P>>> &&
                                  !std::is_same_v<std::remove_cv_t<std::remove_pointer_t<P>>, SafeArray>> {
};

// The VT a C++ argument type is read as.
template <class T> constexpr VARTYPE vtOf()
{
    using U = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<U, bool>)
        return VT_BOOL;
    else if constexpr (std::is_same_v<U, std::int8_t>)
        return VT_I1;
    else if constexpr (std::is_same_v<U, std::int16_t>)
        return VT_I2; // also VARIANT_BOOL: BOOL converts to -1/0
    else if constexpr (std::is_same_v<U, std::int32_t>)
        return VT_I4;
    else if constexpr (std::is_same_v<U, std::int64_t>)
        return VT_I8;
    else if constexpr (std::is_same_v<U, std::uint8_t>)
        return VT_UI1;
    else if constexpr (std::is_same_v<U, std::uint16_t>)
        return VT_UI2;
    else if constexpr (std::is_same_v<U, std::uint32_t>)
        return VT_UI4;
    else if constexpr (std::is_same_v<U, std::uint64_t>)
        return VT_UI8;
    else if constexpr (std::is_same_v<U, float>)
        return VT_R4;
    else if constexpr (std::is_same_v<U, double>)
        return VT_R8; // also DATE: DATE and R8 convert as the same number
    else if constexpr (std::is_same_v<U, CY>)
        return VT_CY;
    else if constexpr (std::is_same_v<U, QString>)
        return VT_BSTR;
    else if constexpr (std::is_same_v<U, IDispatch*>)
        return VT_DISPATCH;
    else if constexpr (std::is_same_v<U, IUnknown*>)
        return VT_UNKNOWN;
    else if constexpr (std::is_same_v<U, Variant>)
        return VT_VARIANT;
    else
        static_assert(sizeof(U) == 0, "unsupported dispatch argument type");
}

// Reads an argument (already converted to its declared VT) as T; fails with the conversion's error.
HRESULT readArgument(const Variant& arg, VARTYPE vt, Variant& holder);

template <class T> T valueOf(const Variant& v)
{
    using U = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<U, bool>)
        return v.boolVal() != VARIANT_FALSE;
    else if constexpr (std::is_same_v<U, std::int8_t>)
        return v.cVal();
    else if constexpr (std::is_same_v<U, std::int16_t>)
        return v.iVal();
    else if constexpr (std::is_same_v<U, std::int32_t>)
        return v.lVal();
    else if constexpr (std::is_same_v<U, std::int64_t>)
        return v.llVal();
    else if constexpr (std::is_same_v<U, std::uint8_t>)
        return v.bVal();
    else if constexpr (std::is_same_v<U, std::uint16_t>)
        return v.uiVal();
    else if constexpr (std::is_same_v<U, std::uint32_t>)
        return v.ulVal();
    else if constexpr (std::is_same_v<U, std::uint64_t>)
        return v.ullVal();
    else if constexpr (std::is_same_v<U, float>)
        return v.fltVal();
    else if constexpr (std::is_same_v<U, double>)
        return v.dblVal();
    else if constexpr (std::is_same_v<U, CY>)
        return v.cyVal();
    else if constexpr (std::is_same_v<U, QString>)
        return v.bstrVal();
    else if constexpr (std::is_same_v<U, IDispatch*>)
        return v.pdispVal();
    else if constexpr (std::is_same_v<U, IUnknown*>)
        return v.punkVal();
    else if constexpr (std::is_same_v<U, Variant>)
        return v;
}

// An argument as the parameter type P: by value for in-parameters, a pointer for by-reference ones
// (VT_BYREF | vt arguments), a SafeArray* for VT_ARRAY ones.
template <class P> struct Arg {
    Variant holder;
    HRESULT load(const Variant& arg)
    {
        using U = std::remove_cvref_t<P>;
        if constexpr (std::is_same_v<U, SafeArray*> || std::is_same_v<U, const SafeArray*>) {
            holder = arg.dereferenced();
            return holder.isArray() || holder.isEmpty() ? S_OK : DISP_E_TYPEMISMATCH;
        } else if constexpr (IsOut<U>::value) {
            using T = std::remove_pointer_t<U>;
            if constexpr (std::is_same_v<T, SafeArray*>) {
                return DISP_E_TYPEMISMATCH; // an array result, never a by-reference argument
            } else {
                if (!arg.isByRef() || VARTYPE(arg.vt() & ~VT_BYREF) != vtOf<T>()) return DISP_E_TYPEMISMATCH;
                holder = arg;
                return S_OK;
            }
        } else {
            return readArgument(arg, vtOf<U>(), holder);
        }
    }
    decltype(auto) get()
    {
        using U = std::remove_cvref_t<P>;
        if constexpr (std::is_same_v<U, SafeArray*> || std::is_same_v<U, const SafeArray*>)
            return holder.parray();
        else if constexpr (IsOut<U>::value)
            return static_cast<U>(holder.byref());
        else
            return valueOf<U>(holder);
    }
};

// The result slot of a member's trailing out-parameter.
template <class T> Variant resultOf(T& value)
{
    if constexpr (std::is_same_v<T, IDispatch*> || std::is_same_v<T, IUnknown*>) {
        Variant v(value); // AddRefs; the member's reference is released below
        if (value) value->Release();
        return v;
    } else if constexpr (std::is_same_v<T, SafeArray*>) {
        return Variant(std::unique_ptr<SafeArray>(std::exchange(value, nullptr))); // takes the member's array
    } else {
        return Variant(value);
    }
}

template <class... P> constexpr bool lastIsOut()
{
    if constexpr (sizeof...(P) == 0)
        return false;
    else
        return IsOut<std::remove_cvref_t<std::tuple_element_t<sizeof...(P) - 1, std::tuple<P...>>>>::value;
}

template <class Params, std::size_t... I>
HRESULT loadAll(std::tuple<Arg<std::tuple_element_t<I, Params>>...>& loaded, Variant* args)
{
    HRESULT hr = S_OK;
    ((SUCCEEDED(hr) ? (hr = std::get<I>(loaded).load(args[I])) : hr), ...);
    return hr;
}

template <auto Method, class T, class Params, std::size_t... I>
HRESULT callIn(T& self, Variant* args, UINT count, std::index_sequence<I...>)
{
    if (count < sizeof...(I)) return DISP_E_BADPARAMCOUNT;
    std::tuple<Arg<std::tuple_element_t<I, Params>>...> loaded;
    RETURN_IF_FAILED((loadAll<Params, I...>(loaded, args)));
    return (self.*Method)(std::get<I>(loaded).get()...);
}

template <auto Method, class T, class Params, std::size_t... I>
HRESULT callInOut(T& self, Variant* args, UINT count, Variant* result, std::index_sequence<I...>)
{
    using Out = std::remove_pointer_t<std::tuple_element_t<std::tuple_size_v<Params> - 1, Params>>;
    if (count < sizeof...(I)) return DISP_E_BADPARAMCOUNT;
    std::tuple<Arg<std::tuple_element_t<I, Params>>...> loaded;
    RETURN_IF_FAILED((loadAll<Params, I...>(loaded, args)));
    Out out{};
    const HRESULT hr = (self.*Method)(std::get<I>(loaded).get()..., &out);
    if (SUCCEEDED(hr) && result) {
        *result = resultOf(out);
    } else if constexpr (std::is_same_v<Out, IDispatch*> || std::is_same_v<Out, IUnknown*>) {
        if (out) out->Release();
    } else if constexpr (std::is_same_v<Out, SafeArray*>) {
        delete out;
    }
    return hr;
}

template <auto Method, class Target, class T, class... P> DispatchThunk bind(HRESULT (T::*)(P...))
{
    using Via = typename Target::Via;
    static_assert(
        std::is_convertible_v<Via*, T*>,
        "a dispatch member belongs to the class it is called on or to an unambiguous public base of it");
    return [](void* self, Variant* args, UINT count, Variant* result) -> HRESULT {
        Via& object = Target::of(self);
        using Params = std::tuple<P...>;
        // A trailing out-pointer is the result unless the table declares it as a (by-reference) parameter.
        if constexpr (lastIsOut<P...>()) {
            if (count < sizeof...(P))
                return callInOut<Method, Via, Params>(object, args, count, result,
                                                      std::make_index_sequence<sizeof...(P) - 1>());
        }
        return callIn<Method, Via, Params>(object, args, count, std::make_index_sequence<sizeof...(P)>());
    };
}

template <class M> struct MemberClass;
template <class T, class... P> struct MemberClass<HRESULT (T::*)(P...)> {
    using type = T;
};

} // namespace dispatch_detail

// A thunk for `HRESULT (T::*)(args..., out*)` called on an Owner (the class DispatchImpl or
// SecondaryDispatch serves against: the `self` Invoke passes), T being Owner or a base of it: a trailing
// pointer to a non-interface type is the result, unless the table lists it as a VT_BYREF parameter (then
// every pointer parameter is a by-reference argument). Owner is T unless given.
template <auto Method, class Owner = typename dispatch_detail::MemberClass<decltype(Method)>::type>
DispatchThunk dispatchThunk()
{
    return dispatch_detail::bind<Method, FaceTarget<Owner>>(Method);
}

// The thunk of a described member, called on Target::of(self) (a FaceTarget).
template <auto Method, class Target> DispatchThunk faceThunk()
{
    return dispatch_detail::bind<Method, Target>(Method);
}

template <auto Method, class Owner = typename dispatch_detail::MemberClass<decltype(Method)>::type>
DispatchMember dispatchMethod(const char* name, DISPID dispid, std::vector<DispatchParam> params = {},
                              VARTYPE result = VT_EMPTY)
{
    return {QString::fromUtf8(name), dispid, MemberKind::Method,
            std::move(params),       result, dispatchThunk<Method, Owner>()};
}
template <auto Method, class Owner = typename dispatch_detail::MemberClass<decltype(Method)>::type>
DispatchMember dispatchGet(const char* name, DISPID dispid, VARTYPE result,
                           std::vector<DispatchParam> params = {})
{
    return {QString::fromUtf8(name), dispid, MemberKind::PropertyGet,
            std::move(params),       result, dispatchThunk<Method, Owner>()};
}
template <auto Method, class Owner = typename dispatch_detail::MemberClass<decltype(Method)>::type>
DispatchMember dispatchPut(const char* name, DISPID dispid, VARTYPE value,
                           std::vector<DispatchParam> index = {})
{
    index.push_back(DispatchParam{value});
    return {QString::fromUtf8(name), dispid,   MemberKind::PropertyPut,
            std::move(index),        VT_EMPTY, dispatchThunk<Method, Owner>()};
}

// The parameters of a described member from VARTYPEs (VT_BYREF | vt for a by-reference argument) and
// DispatchParams (optional ones, defaults).
inline DispatchParam dispatchParam(VARTYPE vt)
{
    return DispatchParam{vt};
}
inline DispatchParam dispatchParam(DispatchParam param)
{
    return param;
}
// An optional parameter: a missing argument takes `defaultValue`, else the missing marker (VT_VARIANT) or the
// type's zero.
inline DispatchParam optionalParam(VARTYPE vt, Variant defaultValue = {})
{
    return DispatchParam{vt, true, std::move(defaultValue)};
}
template <class... P> std::vector<DispatchParam> dispatchParams(P... params)
{
    return {dispatchParam(params)...};
}

// A member of a described interface (platform/com/face.h): `vt` is the result of a get or a method and the
// value of a put (which follows the index parameters).
DispatchMember faceMember(MemberKind kind, const char* name, DISPID dispid, VARTYPE vt, DispatchThunk call,
                          std::vector<DispatchParam> params);

// ---- calling through IDispatch
// ------------------------------------------------------------------------------

// Invokes `dispid` with `args` in natural order (reversed into DISPPARAMS here). For a property put the last
// argument is the value and is passed as the named DISPID_PROPERTYPUT argument.
HRESULT dispatchInvoke(IDispatch* target, DISPID dispid, WORD flags, std::span<const Variant> args,
                       Variant* result = nullptr, EXCEPINFO* excepInfo = nullptr, UINT* argErr = nullptr);

// Calls a method (or fires an event on a sink) with arguments in natural order.
template <class... Args> HRESULT dispatchCall(IDispatch* target, DISPID dispid, Args&&... args)
{
    const Variant list[sizeof...(Args) + 1] = {Variant(std::forward<Args>(args))..., Variant()};
    return dispatchInvoke(target, dispid, DISPATCH_METHOD, std::span<const Variant>(list, sizeof...(Args)));
}

HRESULT dispatchGetProperty(IDispatch* target, DISPID dispid, Variant* value);
HRESULT dispatchPutProperty(IDispatch* target, DISPID dispid, const Variant& value);

} // namespace platform
