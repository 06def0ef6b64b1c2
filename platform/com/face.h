// A COM face described once. An interface's members are one list, VYK_MEMBERS_<Interface>(X), a line per
// member with its kind, name, dispatch id, dispatch types and C++ parameters; from it follow
//   - the interface's pure virtual members, in the list's order (the vtable slots): VYK_FACE(Interface) in
//   the
//     interface's body;
//   - its member table for each class that implements it, faceTable<Interface, Owner>() (platform/com/
//     dispatch.h), with its base interface's members first; each member is called on the owning object
//     through the interface, so the object need not declare it in its own class;
//   - the override declarations of a class that implements every member itself: VYK_FACE_OVERRIDES(Interface)
//     in its body (a definition of another signature does not compile);
//   - members that all fail with E_NOTIMPL, VYK_FACE_NOT_IMPLEMENTED(Interface) in a class's body: the base
//     of a stand-in that overrides only the members it plays a part in.
// An event interface (a dispinterface its sinks receive) is described the same way with
// VYK_EVENTS(Interface): no virtual members; its table binds the sink class's own handlers of those names.
// A dispatch-only interface an object serves (no vtable part, reached through Invoke only) with
// VYK_DISPINTERFACE(Interface): no virtual members; its table binds the owning class's own members of the
// lines' names and parameters, which VYK_DISPINTERFACE_MEMBERS(Interface) declares in that class's body.
//
// The lines of a list (each parameter VT is a VARTYPE, VT_BYREF | vt for a by-reference argument, or a
// platform::DispatchParam such as platform::optionalParam(vt)):
//     X(GET, Name, dispid, result VT, HRESULT(parameters), index VTs...)          HRESULT
//     get_Name(parameters) X(PUT, Name, dispid, value VT, HRESULT(parameters), index VTs...) HRESULT
//     put_Name(parameters) X(METHOD, Name, dispid, result VT, HRESULT(parameters), parameter VTs...) HRESULT
//     Name(parameters)
// A trailing out-pointer that the parameter VTs do not list is the result. GET_WITH, PUT_WITH and METHOD_WITH
// name a binder before the parameter VTs, a class whose `thunk<Target, Member>()` reads the arguments itself
// and calls the member on `Target::of(self)`, for a shape the generic binding does not read. Comments in a
// list are /* */: a line comment would swallow the next line of the macro.
#pragma once

#include "platform/com/dispatch.h"

#include <vector>

// clang-format off
#define VYK_FACE(Interface)                                                                                  \
    using DescribedFace = Interface;                                                                         \
    VYK_MEMBERS_##Interface(VYK_FACE_DETAIL_PURE)                                                            \
    template <class Target> static void describeMembers(std::vector<platform::DispatchMember>& members)      \
    {                                                                                                        \
        using Face = Interface;                                                                              \
        BaseInterface::template describeMembers<Target>(members);                                            \
        VYK_MEMBERS_##Interface(VYK_FACE_DETAIL_ENTRY)                                                       \
    }
// clang-format on

// clang-format off
#define VYK_EVENTS(Interface)                                                                                \
    using DescribedFace = Interface;                                                                         \
    template <class Target> static void describeMembers(std::vector<platform::DispatchMember>& members)      \
    {                                                                                                        \
        using Owner = typename Target::Owner;                                                                \
        using Sink = platform::FaceTarget<Owner>;                                                            \
        BaseInterface::template describeMembers<Target>(members);                                            \
        VYK_MEMBERS_##Interface(VYK_FACE_DETAIL_HANDLER)                                                     \
    }
// clang-format on

// clang-format off
#define VYK_DISPINTERFACE(Interface)                                                                         \
    using DescribedFace = Interface;                                                                         \
    template <class Target> static void describeMembers(std::vector<platform::DispatchMember>& members)      \
    {                                                                                                        \
        using Owner = typename Target::Owner;                                                                \
        using Self = platform::FaceTarget<Owner>;                                                            \
        BaseInterface::template describeMembers<Target>(members);                                            \
        VYK_MEMBERS_##Interface(VYK_FACE_DETAIL_OWN_ENTRY)                                                   \
    }
// clang-format on

#define VYK_DISPINTERFACE_MEMBERS(Interface) VYK_MEMBERS_##Interface(VYK_FACE_DETAIL_DECLARE)

#define VYK_FACE_OVERRIDES(Interface) VYK_MEMBERS_##Interface(VYK_FACE_DETAIL_OVERRIDE)

#define VYK_HANDLERS(Interface) VYK_MEMBERS_##Interface(VYK_FACE_DETAIL_PURE)

// The parameters are named in the lines and unused here.
// clang-format off
#define VYK_FACE_NOT_IMPLEMENTED(Interface)                                                                  \
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wunused-parameter\"")                  \
    VYK_MEMBERS_##Interface(VYK_FACE_DETAIL_NOT_IMPLEMENTED)                                                 \
    _Pragma("GCC diagnostic pop")
// clang-format on

// ---- the expansions of one line

#define VYK_FACE_DETAIL_NAME_GET(Name) get_##Name
#define VYK_FACE_DETAIL_NAME_PUT(Name) put_##Name
#define VYK_FACE_DETAIL_NAME_METHOD(Name) Name
#define VYK_FACE_DETAIL_NAME_GET_WITH(Name) get_##Name
#define VYK_FACE_DETAIL_NAME_PUT_WITH(Name) put_##Name
#define VYK_FACE_DETAIL_NAME_METHOD_WITH(Name) Name

#define VYK_FACE_DETAIL_KIND_GET platform::MemberKind::PropertyGet
#define VYK_FACE_DETAIL_KIND_PUT platform::MemberKind::PropertyPut
#define VYK_FACE_DETAIL_KIND_METHOD platform::MemberKind::Method
#define VYK_FACE_DETAIL_KIND_GET_WITH platform::MemberKind::PropertyGet
#define VYK_FACE_DETAIL_KIND_PUT_WITH platform::MemberKind::PropertyPut
#define VYK_FACE_DETAIL_KIND_METHOD_WITH platform::MemberKind::Method

// HRESULT(parameters) -> (parameters)
#define VYK_FACE_DETAIL_PARAMS(signature) VYK_FACE_DETAIL_PARAMS_##signature
#define VYK_FACE_DETAIL_PARAMS_HRESULT(...) (__VA_ARGS__)

#define VYK_FACE_DETAIL_PURE(kind, Name, dispid, vt, signature, ...)                                         \
    virtual HRESULT VYK_FACE_DETAIL_NAME_##kind(Name) VYK_FACE_DETAIL_PARAMS(signature) = 0;

#define VYK_FACE_DETAIL_OVERRIDE(kind, Name, dispid, vt, signature, ...)                                     \
    HRESULT VYK_FACE_DETAIL_NAME_##kind(Name) VYK_FACE_DETAIL_PARAMS(signature) override;

#define VYK_FACE_DETAIL_NOT_IMPLEMENTED(kind, Name, dispid, vt, signature, ...)                              \
    HRESULT VYK_FACE_DETAIL_NAME_##kind(Name) VYK_FACE_DETAIL_PARAMS(signature) override                     \
    {                                                                                                        \
        return E_NOTIMPL;                                                                                    \
    }

#define VYK_FACE_DETAIL_ENTRY(kind, Name, dispid, vt, signature, ...)                                        \
    members.push_back(platform::faceMember(                                                                  \
        VYK_FACE_DETAIL_KIND_##kind, #Name, dispid, vt,                                                      \
        VYK_FACE_DETAIL_BIND_##kind(&Face::VYK_FACE_DETAIL_NAME_##kind(Name), Target, __VA_ARGS__)));

#define VYK_FACE_DETAIL_DECLARE(kind, Name, dispid, vt, signature, ...)                                      \
    HRESULT VYK_FACE_DETAIL_NAME_##kind(Name) VYK_FACE_DETAIL_PARAMS(signature);

// The owner's member of the line's name and parameters (another overload of the name may serve another face).
#define VYK_FACE_DETAIL_OWN_ENTRY(kind, Name, dispid, vt, signature, ...)                                    \
    members.push_back(platform::faceMember(                                                                  \
        VYK_FACE_DETAIL_KIND_##kind, #Name, dispid, vt,                                                      \
        VYK_FACE_DETAIL_BIND_##kind(static_cast<HRESULT(Owner::*) VYK_FACE_DETAIL_PARAMS(signature)>(        \
                                        &Owner::VYK_FACE_DETAIL_NAME_##kind(Name)),                          \
                                    Self, __VA_ARGS__)));

#define VYK_FACE_DETAIL_HANDLER(kind, Name, dispid, vt, signature, ...)                                      \
    members.push_back(platform::faceMember(VYK_FACE_DETAIL_KIND_##kind, #Name, dispid, vt,                   \
                                           VYK_FACE_DETAIL_BIND_##kind(&Owner::Name, Sink, __VA_ARGS__)));

// The thunk and the parameter VTs of a line (the binder, where the line names one, comes first).
#define VYK_FACE_DETAIL_BIND(member, target, ...)                                                            \
    platform::faceThunk<member, target>(), platform::dispatchParams(__VA_ARGS__)
#define VYK_FACE_DETAIL_BIND_WITH(member, target, binder, ...)                                               \
    binder::template thunk<target, member>(), platform::dispatchParams(__VA_ARGS__)
#define VYK_FACE_DETAIL_BIND_GET VYK_FACE_DETAIL_BIND
#define VYK_FACE_DETAIL_BIND_PUT VYK_FACE_DETAIL_BIND
#define VYK_FACE_DETAIL_BIND_METHOD VYK_FACE_DETAIL_BIND
#define VYK_FACE_DETAIL_BIND_GET_WITH VYK_FACE_DETAIL_BIND_WITH
#define VYK_FACE_DETAIL_BIND_PUT_WITH VYK_FACE_DETAIL_BIND_WITH
#define VYK_FACE_DETAIL_BIND_METHOD_WITH VYK_FACE_DETAIL_BIND_WITH
