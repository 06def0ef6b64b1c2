/*
 * Implements the generic class factory: create builds a factory bound to a creator function and a
 * module and hands it out as the requested interface, CreateInstance forwards to that creator, and
 * LockServer moves that module's lock count.
 */
#include "platform/com/class_factory.h"

namespace platform {

ClassFactory::ClassFactory(CreatorFunction creator, ComModule& module)
    : m_creator(creator), m_serverReference(module)
{
}

HRESULT ClassFactory::create(CreatorFunction creator, ComModule& module, REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!creator) return E_INVALIDARG;
    ComPtr<ClassFactory> factory;
    RETURN_IF_FAILED(ComObject::create(factory, creator, module));
    return factory->QueryInterface(riid, ppv);
}

HRESULT ClassFactory::CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject)
{
    if (!ppvObject) return E_POINTER;
    *ppvObject = nullptr;
    return m_creator(pUnkOuter, riid, ppvObject);
}

HRESULT ClassFactory::LockServer(BOOL fLock)
{
    // An unlock with no lock held leaves the module's count at zero.
    if (fLock)
        m_serverReference.module().lock();
    else
        m_serverReference.module().unlock();
    return S_OK;
}

} // namespace platform
