// CreateClone: IClassFactory::CreateInstance of an audio object that clones itself. The clone takes over the
// original through its CopyFrom; made as the inner object of an outer one, the outer object gets the inner
// unknown with the result of the copy.
#pragma once

#include "platform/com/class_factory.h"
#include "platform/com/com_ptr.h"
#include "platform/com/hresult.h"

// makeInner(IUnknown** inner): the new object as the inner object of the outer one; make(ComPtr<T>&): a new
// object of its own.
template <class T, class MakeInner, class Make>
HRESULT CreateClone(T& original, bool aggregated, REFIID riid, void** object, MakeInner makeInner, Make make)
{
    if (!object) return E_POINTER;
    *object = nullptr;
    if (aggregated) {
        ComPtr<IUnknown> inner;
        HRESULT hr = makeInner(inner.put());
        if (FAILED(hr)) return hr;
        // The inner unknown answers with the object's own interfaces, so the copy reaches the object.
        IClassFactory* own = nullptr;
        hr = inner->QueryInterface(IClassFactory::iid, reinterpret_cast<void**>(&own));
        if (FAILED(hr)) return hr;
        T* clone = static_cast<T*>(own);
        own->Release(); // a reference on the outer object; the inner unknown keeps the clone
        hr = clone->CopyFrom(original);
        *object = inner.detach();
        return hr;
    }
    ComPtr<T> clone;
    RETURN_IF_FAILED(make(clone));
    const HRESULT hr = clone->CopyFrom(original);
    if (FAILED(hr)) return hr;
    const HRESULT asked = clone->QueryInterface(riid, object);
    return FAILED(asked) ? asked : hr;
}
