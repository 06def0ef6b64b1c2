// IClassFactory and the generic class factory that creates any ComObject class.
//
// A component library's DllGetClassObject answers with `platform::classFactoryFor<CFoo>(riid, ppv)`.
// A factory is a live object of the library it creates for (its creator function is code there), so holding
// one keeps the library loaded; so does LockServer(TRUE) until LockServer(FALSE).
#pragma once

#include "platform/com/com_object.h"

struct IClassFactory : IUnknown {
    VYK_DECLARE_IID("00000001-0000-0000-C000-000000000046")

    virtual HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) = 0;
    virtual HRESULT LockServer(BOOL fLock) = 0;
};

inline constexpr IID IID_IClassFactory = IClassFactory::iid;

namespace platform {

// Creates an object: outer unknown (may be null), the interface asked for, the out-pointer.
using CreatorFunction = HRESULT (*)(IUnknown* outer, REFIID riid, void** ppv);

class ClassFactory final : public ComObject<ClassFactory, IClassFactory> {
public:
    // Counted in the server's module (m_serverReference), not in this library's.
    static constexpr bool countsInModule = false;

    // `module` is the library the factory creates for: it counts there while it lives, and LockServer takes
    // that library's lock.
    ClassFactory(CreatorFunction creator, ComModule& module);

    // A new factory, given as its `riid` interface.
    static HRESULT create(CreatorFunction creator, ComModule& module, REFIID riid, void** ppv);

    HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) override;
    HRESULT LockServer(BOOL fLock) override;

private:
    CreatorFunction m_creator;
    ModuleReference m_serverReference;
};

// The factory of ComObject class T of the calling module.
template <class T> HRESULT classFactoryFor(REFIID riid, void** ppv)
{
    return ClassFactory::create(&T::createInstance, thisModule(), riid, ppv);
}

} // namespace platform
