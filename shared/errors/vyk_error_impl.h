// IVYKErrorImpl<T>: gives a component class T the IVYKError interface over an error map of its own, and the
// ways its methods raise failures (Error, ErrorFromObject, ImportError).
//
//     class CFoo : public platform::ComObject<CFoo, IFoo, IVYKErrorImpl<CFoo>> {
//     public:
//         static constexpr CLSID clsid = makeGuid("...");
//         static constexpr UINT errorHelpFile = 106;   // optional: help file by string id, or a text
//         HRESULT Bar() { ...; return Error(MakeVykError(FACILITY_VYK_FTP, VYK_NO_AUDIO)); }
//     };
//
// Lock: every access to the map holds the object's lock: T::objectLock() (a std::recursive_mutex&) when T
// has one, else a recursive mutex of this base. Texts (GetErrorText) are computed before the lock is taken.
// The IVYKError methods may be called from any thread; records belong to the object, not to a thread, while
// the COM error information is set on the raising thread.
#pragma once

#include "interfaces/vyk_error.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"
#include "platform/com/error_info.h"
#include "shared/errors/error_map.h"
#include "shared/errors/error_text.h"
#include "shared/errors/module_resources.h"

#include <QString>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>

// The ProgID registered for a class; empty when the lookup fails.
QString ProgIDOfClass(REFCLSID clsid);

// The text of a module string given as a description: "Unknown Error" when the module has no such string.
QString DescriptionFromStringId(UINT id);

// The description another object gives for a code: its IVYKError description when it has that interface,
// else the thread's COM error information (taken off the thread) when it has a description, else the text
// of the code. A null object gives the text of the code.
QString DescriptionFromObject(HRESULT code, IUnknown* object);

// IDispatch is served from IVYKError's member table against this base, which declares the members.
template <class T>
class IVYKErrorImpl : public platform::SecondaryDispatch<IVYKErrorImpl<T>, IVYKError,
                                                         &VYKErrorDispatchTable<IVYKErrorImpl<T>>> {
public:
    // The help file is T::errorHelpFile when T declares one: a text, or a string id of the module.
    IVYKErrorImpl() : IVYKErrorImpl(DefaultHelpFile()) {}
    explicit IVYKErrorImpl(const QString& helpFile)
        : m_map(std::make_unique<CVYKErrorMap>(GetSourceProgID(), helpFile))
    {
    }
    // The help file given as a string id of the module.
    explicit IVYKErrorImpl(UINT helpFileId) : IVYKErrorImpl(TheModuleResources().InstanceString(helpFileId))
    {
    }
    virtual ~IVYKErrorImpl() = default;

    // IVYKError
    HRESULT ErrorSource(HRESULT code, QString* source) override
    {
        return guarded([&] { return m_map->GetSource(code, source); });
    }
    HRESULT ErrorHelp(HRESULT code, QString* helpFile, ULONG* helpContext) override
    {
        return guarded([&] { return m_map->GetHelp(code, helpFile, helpContext); });
    }
    HRESULT ErrorDescription(HRESULT code, QString* description) override
    {
        return guarded([&] { return m_map->GetDescription(code, description); });
    }
    HRESULT ClearError(HRESULT code) override
    {
        return guarded([&] {
            m_map->RemoveError(code);
            return S_OK;
        });
    }
    HRESULT ClearAllErrors() override
    {
        return guarded([&] {
            m_map->RemoveAll();
            return S_OK;
        });
    }

    // The ProgID of T's class; empty when the lookup fails.
    QString GetSourceProgID() { return ProgIDOfClass(T::clsid); }

    // Records the failure and, with `raise`, sets the thread's COM error information (source = the class's
    // ProgID). Returns the code for the method to return.
    HRESULT Error(HRESULT code, const QString& description, ULONG helpContext = 0, bool raise = true)
    {
        auto lock = lockObject();
        try {
            m_map->AddError(code, description, helpContext);
        } catch (const std::bad_alloc&) {
            // The failure is still returned; only its record is lost.
        }
        if (raise) RaiseComErrorInfo(m_map->DefaultSource(), description, m_map->GetHelpFile(), helpContext);
        return code;
    }
    // The description given as a module string id.
    HRESULT Error(HRESULT code, UINT descriptionId, ULONG helpContext = 0, bool raise = true)
    {
        return Error(code, DescriptionFromStringId(descriptionId), helpContext, raise);
    }
    // The description is the text of the code.
    HRESULT Error(HRESULT code) { return Error(code, GetErrorText(code), 0, true); }

    // The description is the one the object gives for the code (see DescriptionFromObject).
    HRESULT ErrorFromObject(HRESULT code, IUnknown* object, bool raise = true)
    {
        return Error(code, DescriptionFromObject(code, object), 0, raise);
    }

    // Takes the object's record of the code over (it is cleared there) and, with `raise`, raises it.
    HRESULT ImportError(HRESULT code, IUnknown* object, bool raise = true)
    {
        auto lock = lockObject();
        try {
            return m_map->ImportError(code, object, raise);
        } catch (const std::bad_alloc&) {
            return code;
        }
    }

    // Records the failure without raising it (the caller holds no lock; it is taken here).
    HRESULT AddError(HRESULT code, const QString& description, ULONG helpContext = 0)
    {
        return Error(code, description, helpContext, false);
    }

    // The map itself, for callers that hold the object's lock.
    CVYKErrorMap& ErrorMap() { return *m_map; }

protected:
    std::unique_lock<std::recursive_mutex> lockObject()
    {
        if constexpr (requires(T & t) { t.objectLock(); })
            return std::unique_lock<std::recursive_mutex>(static_cast<T*>(this)->objectLock());
        else
            return std::unique_lock<std::recursive_mutex>(m_lock);
    }

private:
    static QString DefaultHelpFile()
    {
        if constexpr (requires { T::errorHelpFile; }) {
            if constexpr (std::is_integral_v<std::remove_cvref_t<decltype(T::errorHelpFile)>>)
                return TheModuleResources().InstanceString(UINT(T::errorHelpFile));
            else
                return QString::fromUtf8(T::errorHelpFile);
        } else {
            return QString();
        }
    }

    template <class F> HRESULT guarded(F&& body)
    {
        auto lock = lockObject();
        try {
            return body();
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }

    std::recursive_mutex m_lock;
    std::unique_ptr<CVYKErrorMap> m_map;
};
