// The generic Invoke over a DispatchTable.
//
// Arguments arrive in reverse order (rgvarg[0] is the last). Named arguments are refused except the single
// DISPID_PROPERTYPUT of a property put. Each argument is converted to its parameter's VT with ChangeType,
// never through an object's value property (that would call a client back from the serving thread); a text
// parameter takes only text (DISP_E_TYPEMISMATCH for anything else). A failed conversion gives its error
// with *puArgErr the argument's index in rgvarg. Too few or too many
// arguments give DISP_E_BADPARAMCOUNT; the missing marker (VT_ERROR DISP_E_PARAMNOTFOUND) for a required
// parameter gives DISP_E_PARAMNOTOPTIONAL. A member that fails gives DISP_E_EXCEPTION with EXCEPINFO filled
// from the error info it left on the thread when the caller passed an EXCEPINFO, else the member's own
// HRESULT.
#include "platform/com/dispatch.h"

#include <exception>
#include <new>

namespace platform {

DispatchTable::DispatchTable(std::initializer_list<DispatchMember> members) : m_members(members) {}

DispatchTable::DispatchTable(std::vector<DispatchMember> members) : m_members(std::move(members)) {}

DispatchMember faceMember(MemberKind kind, const char* name, DISPID dispid, VARTYPE vt, DispatchThunk call,
                          std::vector<DispatchParam> params)
{
    VARTYPE result = vt;
    if (kind == MemberKind::PropertyPut || kind == MemberKind::PropertyPutRef) {
        params.push_back(DispatchParam{vt});
        result = VT_EMPTY;
    }
    return {QString::fromUtf8(name), dispid, kind, std::move(params), result, std::move(call)};
}

DISPID DispatchTable::idOfName(const QString& name) const
{
    for (const DispatchMember& member : m_members) {
        if (member.name.compare(name, Qt::CaseInsensitive) == 0) return member.dispid;
    }
    return DISPID_UNKNOWN;
}

const DispatchMember* DispatchTable::find(DISPID dispid, WORD flags) const
{
    auto byKind = [&](MemberKind kind) -> const DispatchMember* {
        for (const DispatchMember& member : m_members) {
            if (member.dispid == dispid && member.kind == kind) return &member;
        }
        return nullptr;
    };
    if (flags & DISPATCH_PROPERTYPUT) return byKind(MemberKind::PropertyPut);
    if (flags & DISPATCH_PROPERTYPUTREF) return byKind(MemberKind::PropertyPutRef);
    const DispatchMember* found = nullptr;
    if (flags & DISPATCH_METHOD) found = byKind(MemberKind::Method);
    if (!found && (flags & DISPATCH_PROPERTYGET)) found = byKind(MemberKind::PropertyGet);
    return found;
}

HRESULT DispatchTable::getIDsOfNames(const QString* names, UINT count, DISPID* ids) const
{
    if ((count > 0 && (!names || !ids))) return E_INVALIDARG;
    if (count == 0) return S_OK;
    HRESULT hr = S_OK;
    ids[0] = idOfName(names[0]);
    if (ids[0] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
    // Parameters are not named in the tables.
    for (UINT i = 1; i < count; ++i) {
        ids[i] = DISPID_UNKNOWN;
        hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

namespace {

void fillExcepInfo(EXCEPINFO* excepInfo, HRESULT hr)
{
    *excepInfo = EXCEPINFO{};
    excepInfo->scode = hr;
    ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, info.put()) != S_OK || !info) return;
    info->GetSource(&excepInfo->bstrSource);
    info->GetDescription(&excepInfo->bstrDescription);
    info->GetHelpFile(&excepInfo->bstrHelpFile);
    info->GetHelpContext(&excepInfo->dwHelpContext);
}

} // namespace

HRESULT DispatchTable::invoke(void* self, DISPID dispid, WORD flags, DISPPARAMS* params, Variant* result,
                              EXCEPINFO* excepInfo, UINT* argErr) const
{
    if (!params || (params->cArgs > 0 && !params->rgvarg) ||
        (params->cNamedArgs > 0 && !params->rgdispidNamedArgs) || params->cNamedArgs > params->cArgs)
        return E_INVALIDARG;
    const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    if (params->cNamedArgs > 0 &&
        !(put && params->cNamedArgs == 1 && params->rgdispidNamedArgs[0] == DISPID_PROPERTYPUT))
        return DISP_E_NONAMEDARGS;

    const DispatchMember* member = find(dispid, flags);
    if (!member || !member->call) return DISP_E_MEMBERNOTFOUND;

    const UINT count = params->cArgs;
    const auto& declared = member->params;
    UINT required = 0;
    for (UINT i = 0; i < declared.size(); ++i) {
        if (!declared[i].optional) required = i + 1;
    }
    if (count > declared.size() || count < required) return DISP_E_BADPARAMCOUNT;

    std::vector<Variant> args(declared.size());
    for (UINT i = 0; i < declared.size(); ++i) {
        const DispatchParam& param = declared[i];
        const UINT at = count - 1 - i; // index in rgvarg
        const bool given = i < count && !params->rgvarg[at].isMissing();
        if (!given) {
            if (!param.optional) {
                if (argErr) *argErr = at;
                return DISP_E_PARAMNOTOPTIONAL;
            }
            if (!param.defaultValue.isEmpty())
                args[i] = param.defaultValue;
            else if (param.vt == VT_VARIANT)
                args[i] = Variant::missing();
            else
                args[i].changeType(param.vt); // the type's zero value
            continue;
        }
        const Variant& arg = params->rgvarg[at];
        if (param.vt & VT_BYREF) {
            if (arg.vt() != param.vt) {
                if (argErr) *argErr = at;
                return DISP_E_TYPEMISMATCH;
            }
            args[i] = arg;
            continue;
        }
        args[i] = arg.dereferenced();
        if (param.vt == VT_VARIANT) continue;
        // Text members take text, and an object is never turned into a value by calling back its client.
        if (param.vt == VT_BSTR && args[i].vt() != VT_BSTR) {
            if (argErr) *argErr = at;
            return DISP_E_TYPEMISMATCH;
        }
        const HRESULT hr = args[i].changeType(param.vt, VARIANT_NOVALUEPROP);
        if (FAILED(hr)) {
            if (argErr) *argErr = at;
            return hr == DISP_E_OVERFLOW ? hr : DISP_E_TYPEMISMATCH;
        }
    }

    // Only error info that the member leaves describes its failure.
    SetErrorInfo(0, nullptr);
    Variant value;
    HRESULT hr;
    try {
        hr = member->call(self, args.data(), UINT(args.size()), &value);
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    } catch (...) {
        hr = E_UNEXPECTED;
    }
    if (FAILED(hr)) {
        if (!excepInfo) return hr;
        fillExcepInfo(excepInfo, hr);
        return DISP_E_EXCEPTION;
    }
    if (result) {
        result->clear();
        if (member->result != VT_EMPTY && member->result != VT_VARIANT && !value.isEmpty())
            value.changeType(member->result);
        *result = std::move(value);
    }
    return hr;
}

namespace dispatch_detail {

HRESULT readArgument(const Variant& arg, VARTYPE vt, Variant& holder)
{
    holder = arg.dereferenced();
    if (vt == VT_VARIANT) return S_OK;
    return holder.changeType(vt);
}

} // namespace dispatch_detail

HRESULT dispatchInvoke(IDispatch* target, DISPID dispid, WORD flags, std::span<const Variant> args,
                       Variant* result, EXCEPINFO* excepInfo, UINT* argErr)
{
    if (!target) return E_POINTER;
    std::vector<Variant> reversed(args.rbegin(), args.rend());
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params;
    params.rgvarg = reversed.data();
    params.cArgs = UINT(reversed.size());
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
        params.rgdispidNamedArgs = &named;
        params.cNamedArgs = 1;
    }
    UINT ignored = 0;
    return target->Invoke(dispid, GUID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, excepInfo,
                          argErr ? argErr : &ignored);
}

HRESULT dispatchGetProperty(IDispatch* target, DISPID dispid, Variant* value)
{
    if (!value) return E_POINTER;
    return dispatchInvoke(target, dispid, DISPATCH_PROPERTYGET, {}, value);
}

HRESULT dispatchPutProperty(IDispatch* target, DISPID dispid, const Variant& value)
{
    return dispatchInvoke(target, dispid, DISPATCH_PROPERTYPUT, std::span<const Variant>(&value, 1));
}

} // namespace platform
