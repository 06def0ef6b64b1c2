// EnumBagDispatch<Derived>: IVYKEnumBag with the IDispatch members served from its own member table, for a
// class whose first IDispatch is another interface's.
#pragma once

#include "interfaces/vyk_bag.h"

template <class Derived> class EnumBagDispatch : public IVYKEnumBag {
public:
    using InterfaceType = IVYKEnumBag;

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
        return VYKEnumBagDispatchTable<Derived>().getIDsOfNames(rgszNames, cNames, rgDispId);
    }
    HRESULT Invoke(DISPID dispIdMember, REFIID, LCID, WORD wFlags, DISPPARAMS* pDispParams,
                   Variant* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override
    {
        return VYKEnumBagDispatchTable<Derived>().invoke(static_cast<Derived*>(this), dispIdMember, wFlags,
                                                         pDispParams, pVarResult, pExcepInfo, puArgErr);
    }
};
