// The echo component library. Strings that leave the library are built at run time (never QStringLiteral), so
// nothing that others keep points into the library once it is unloaded.
#include "platform/com/tests/modules/echo_component.h"

#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/categories.h"
#include "platform/com/connection_points.h"
#include "platform/com/error_info.h"
#include "platform/com/module_exports.h"

#include <QThread>

#include <cstdlib>

namespace {

// A dispatch object with a connection point for DVykTestEchoEvents and error-info support. Both
// classes the module registers create it.
class CVykTestEcho final
    : public platform::ComObject<CVykTestEcho, platform::DispatchImpl<CVykTestEcho, IVykTestEcho>,
                                 platform::ConnectionPointContainer,
                                 platform::SupportErrorInfo<IVykTestEcho>> {
public:
    // addConnectionPoint returns a reference, which is kept for firing events, so the point exists
    // before any method call.
    CVykTestEcho() : m_events(addConnectionPoint(DVykTestEchoEvents::iid)) {}

    // Runs when the object is finally released and disconnects every sink still advised on the
    // event point.
    void finalRelease() { m_events.unadviseAll(); }

    static const platform::DispatchTable& dispatchTable()
    {
        static const platform::DispatchTable table{
            platform::dispatchMethod<&CVykTestEcho::Echo>("Echo", DISPID_TESTECHO_ECHO, {{VT_BSTR}}, VT_BSTR),
            platform::dispatchGet<&CVykTestEcho::get_ThreadTag>("ThreadTag", DISPID_TESTECHO_THREADTAG,
                                                                VT_I8),
            platform::dispatchMethod<&CVykTestEcho::Fail>("Fail", DISPID_TESTECHO_FAIL, {{VT_BSTR}}),
            platform::dispatchMethod<&CVykTestEcho::FireNow>("FireNow", DISPID_TESTECHO_FIRENOW, {{VT_I4}}),
            platform::dispatchMethod<&CVykTestEcho::FireLater>("FireLater", DISPID_TESTECHO_FIRELATER,
                                                               {{VT_I4}}),
        };
        return table;
    }

    HRESULT Echo(const QString& text, QString* result) override
    {
        if (!result) return E_POINTER;
        *result = text;
        return S_OK;
    }
    HRESULT get_ThreadTag(std::int64_t* tag) override
    {
        if (!tag) return E_POINTER;
        *tag = std::int64_t(reinterpret_cast<std::intptr_t>(QThread::currentThread()));
        return S_OK;
    }
    HRESULT Fail(const QString& description) override
    {
        // Reports TESTECHO_E_FAILED with the caller's description. The version-independent ProgID
        // is the source, built at run time as the header comment requires.
        return platform::reportError(TESTECHO_E_FAILED, QString::fromLatin1(testEchoIndependentProgId),
                                     description, IVykTestEcho::iid);
    }
    HRESULT FireNow(std::int32_t value) override
    {
        // Fires Ping to the advised sinks before this call returns, and passes on the result of
        // firing.
        return m_events.fireEvent(DISPID_TESTECHOEVENTS_PING, value);
    }
    HRESULT FireLater(std::int32_t value) override
    {
        // FireLater needs a current apartment to post to; without one it fails with
        // CO_E_NOTINITIALIZED.
        const auto here = platform::Apartment::current();
        if (!here) return CO_E_NOTINITIALIZED;
        // Keeps the object alive until the posted task has fired the event; the task releases this
        // reference itself.
        AddRef();
        const bool posted = here->post([this, value] {
            m_events.fireEvent(DISPID_TESTECHOEVENTS_PING, value);
            Release();
        });
        // The task will never run, so the reference it was meant to release is dropped here.
        if (!posted) {
            Release();
            return RPC_E_DISCONNECTED;
        }
        return S_OK;
    }

private:
    platform::ConnectionPoint& m_events;
};

platform::ClassRegistration echoRegistration()
{
    platform::ClassRegistration r;
    r.clsid = CLSID_VykTestEcho;
    r.description = QString::fromLatin1(testEchoDescription);
    r.progId = QString::fromLatin1(testEchoProgId);
    r.versionIndependentProgId = QString::fromLatin1(testEchoIndependentProgId);
    // The same object class is also registered under a second CLSID with the "Free" threading
    // model.
    r.threadingModel = QString::fromLatin1("Apartment");
    return r;
}

platform::ClassRegistration freeEchoRegistration()
{
    platform::ClassRegistration r;
    r.clsid = CLSID_VykTestFreeEcho;
    r.description = QString::fromLatin1(testEchoDescription);
    r.versionIndependentProgId = QString::fromLatin1(testFreeEchoProgId);
    r.threadingModel = QString::fromLatin1("Free");
    return r;
}

std::span<const platform::ModuleClass> moduleClasses()
{
    // Both entries share createInstance and differ only in their registration.
    static const platform::ModuleClass classes[] = {{&CVykTestEcho::createInstance, echoRegistration()},
                                                    {&CVykTestEcho::createInstance, freeEchoRegistration()}};
    return classes;
}

HRESULT getClassObject(REFCLSID clsid, REFIID riid, void** ppv)
{
    // Looks clsid up among moduleClasses() and returns the matching class object for riid.
    return platform::getModuleClassObject(moduleClasses(), platform::thisModule(), clsid, riid, ppv);
}

HRESULT registerServer()
{
    // Lets a test see how regsvr reports a failing registration.
    if (std::getenv("VYK_TEST_ECHO_REFUSE_REGISTRATION")) return E_ACCESSDENIED;
    ComPtr<ICatRegister> categories;
    RETURN_IF_FAILED(CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER,
                                      ICatRegister::iid, categories.putVoid()));
    const CATEGORYINFO info{CATID_VykTestComponents, 0x409, QString::fromLatin1(testCategoryDescription)};
    RETURN_IF_FAILED(categories->RegisterCategories(1, &info));
    // The steps run in order, and the first failure stops registration and is returned. Linking
    // the class to its category comes last, after the category itself exists.
    RETURN_IF_FAILED(platform::registerModuleClasses(moduleClasses(), platform::thisModulePath()));
    RETURN_IF_FAILED(platform::registerDispatchInterface(DVykTestEchoEvents::iid,
                                                         QString::fromLatin1("_DVykTestEchoEvents")));
    return categories->RegisterClassImplCategories(CLSID_VykTestEcho, 1, &CATID_VykTestComponents);
}

HRESULT unregisterServer()
{
    ComPtr<ICatRegister> categories;
    RETURN_IF_FAILED(CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER,
                                      ICatRegister::iid, categories.putVoid()));
    // The result is ignored, so unregistration goes on even if the category link is already gone.
    categories->UnRegisterClassImplCategories(CLSID_VykTestEcho, 1, &CATID_VykTestComponents);
    RETURN_IF_FAILED(platform::unregisterModuleClasses(moduleClasses()));
    RETURN_IF_FAILED(platform::unregisterInterface(DVykTestEchoEvents::iid));
    return categories->UnRegisterCategories(1, &CATID_VykTestComponents);
}

} // namespace

VYK_EXPORT_MODULE_ENTRIES(getClassObject, registerServer, unregisterServer)
