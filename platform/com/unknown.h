// IUnknown, the root of every interface, and the association of an interface with its IID.
//
// An interface declares its IID with VYK_DECLARE_IID inside the class body:
//     struct IVYKFoo : IUnknown { VYK_DECLARE_IID("...") virtual HRESULT STDMETHODCALLTYPE Bar() = 0; };
// and `uuidof<IVYKFoo>()` gives it, as __uuidof did.
#pragma once

#include "platform/com/guid.h"
#include "platform/com/hresult.h"

#define VYK_DECLARE_IID(text) static constexpr IID iid = makeGuid(text);

template <class T> constexpr const IID& uuidof()
{
    return T::iid;
}

struct IUnknown {
    VYK_DECLARE_IID("00000000-0000-0000-C000-000000000046")

    virtual HRESULT QueryInterface(REFIID riid, void** ppv) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

    template <class Q> HRESULT QueryInterface(Q** pp)
    {
        return QueryInterface(uuidof<Q>(), reinterpret_cast<void**>(pp));
    }

protected:
    ~IUnknown() = default;
};

inline constexpr IID IID_IUnknown = IUnknown::iid;
