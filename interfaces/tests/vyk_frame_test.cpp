// The frame's dual interfaces called through proxies of an object served over a local-server endpoint.
#include "interfaces/vyk_frame.h"
#include "platform/com/activation.h"
#include "platform/com/class_factory.h"
#include "platform/com/com_object.h"
#include "platform/com/local_server.h"
#include "platform/com/local_server_internal.h"
#include "platform/com/tests/apartment_test_support.h"
#include "testing/test_bounds.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using platform::Apartment;

namespace {

constexpr CLSID testClsid = makeGuid("{6D2E4F30-8A3B-4C5D-9E7F-0A1B2C3D4E5F}");

// A frame stand-in: AlwaysOnTop is kept, CommandLine is recorded, an empty command line is refused with
// error info.
class FrameStandIn final
    : public platform::ComObject<FrameStandIn, platform::DispatchImpl<FrameStandIn, IVykFrameDispatch>,
                                 platform::SecondaryDispatch<FrameStandIn, IVYKCommandLine,
                                                             &VYKCommandLineDispatchTable<FrameStandIn>>> {
public:
    // The value is static so the test thread can read what the server thread's instance recorded.
    // It is never reset between tests.
    static inline QString lastCommandLine;

    // Only AlwaysOnTop appears here. CommandLine is reached through the secondary dispatch built
    // from VYKCommandLineDispatchTable.
    static const platform::DispatchTable& dispatchTable()
    {
        static const platform::DispatchTable table{
            {QStringLiteral("AlwaysOnTop"),
             DISPID_FRAME_ALWAYSONTOP,
             platform::MemberKind::PropertyGet,
             {},
             VT_I4,
             [](void* self, Variant*, UINT, Variant* result) {
                 *result = Variant(static_cast<FrameStandIn*>(self)->m_onTop);
                 return S_OK;
             }},
            {QStringLiteral("AlwaysOnTop"),
             DISPID_FRAME_ALWAYSONTOP,
             platform::MemberKind::PropertyPut,
             {{VT_I4}},
             VT_EMPTY,
             [](void* self, Variant* args, UINT, Variant*) {
                 // The put goes through put_AlwaysOnTop, so calls by dispid and calls by vtable
                 // share m_onTop.
                 return static_cast<FrameStandIn*>(self)->put_AlwaysOnTop(args[0].lVal());
             }},
        };
        return table;
    }

    // Members these tests never touch answer E_NOTIMPL.
    HRESULT get_PlayerPanel(IDispatch**) override { return E_NOTIMPL; }
    HRESULT get_RecorderPanel(IDispatch**) override { return E_NOTIMPL; }
    HRESULT get_Hyperlink(short, QString*) override { return E_NOTIMPL; }
    HRESULT get_AlwaysOnTop(LONG* onTop) override
    {
        *onTop = m_onTop;
        return S_OK;
    }
    HRESULT put_AlwaysOnTop(LONG onTop) override
    {
        m_onTop = onTop;
        return S_OK;
    }
    HRESULT get_CompactView(LONG*) override { return E_NOTIMPL; }
    HRESULT put_CompactView(LONG) override { return E_NOTIMPL; }
    HRESULT get_VisiblePanel(short*) override { return E_NOTIMPL; }
    HRESULT put_VisiblePanel(short) override { return E_NOTIMPL; }
    HRESULT get_Window(LONG*) override { return E_NOTIMPL; }
    HRESULT put_CommandLine(const QString& commandLine) override
    {
        // An empty command line fails with E_INVALIDARG, and reportError attaches the description
        // that AFailureBringsTheCalleesErrorInfo reads back.
        if (commandLine.isEmpty())
            return platform::reportError(E_INVALIDARG, QStringLiteral("VYK.Frame.1"),
                                         QStringLiteral("Nothing to do"));
        lastCommandLine = commandLine;
        return S_OK;
    }

private:
    LONG m_onTop = 0;
};

class VykFrameProxyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Proxies must be registered before any activation, so the interfaces returned over the
        // endpoint can be wrapped.
        registerVykFrameProxies();
        // The runtime directory is pointed into a fresh temporary directory, which keeps this
        // test's endpoint apart from any other.
        qputenv("VYK_COM_RUNTIME_DIR", QFile::encodeName(m_runtime.filePath(QStringLiteral("run"))));
        m_apartment = m_server.begin();
        // The class object is registered on the server's apartment thread, with its cookie kept so
        // that TearDown can revoke it.
        ASSERT_EQ(Apartment::runOn(m_apartment,
                                   [&] {
                                       ComPtr<IClassFactory> factory;
                                       RETURN_IF_FAILED(platform::classFactoryFor<FrameStandIn>(
                                           IID_IClassFactory, factory.putVoid()));
                                       return CoRegisterClassObject(testClsid, factory.get(),
                                                                    CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE,
                                                                    &m_cookie);
                                   }),
                  S_OK);
    }
    void TearDown() override
    {
        // The class object is revoked before the server stops, and the environment variable is
        // cleared last.
        CoRevokeClassObject(m_cookie);
        m_server.stop();
        qunsetenv("VYK_COM_RUNTIME_DIR");
    }
    // This connects to the endpoint for testClsid. A negative socket becomes
    // CO_E_SERVER_EXEC_FAILURE; otherwise it requests a new instance, asked for by T's interface
    // id.
    template <class T> HRESULT activate(ComPtr<T>& out)
    {
        const int socket = platform::detail::connectToEndpoint(testClsid);
        if (socket < 0) return CO_E_SERVER_EXEC_FAILURE;
        return platform::detail::requestOverEndpoint(socket, platform::wire::CallKind::CreateInstance,
                                                     testClsid, uuidof<T>(), out.putVoid());
    }

    QTemporaryDir m_runtime;
    platform::testing::StaThread m_server;
    std::shared_ptr<Apartment> m_apartment;
    DWORD m_cookie = 0;
    // The watchdog bounds each test by kDeadlock, so a hung cross-thread call fails the test
    // instead of stalling the run.
    platform::testing::Watchdog m_watchdog{test_bounds::kDeadlock, "frame proxy test"};
};

TEST_F(VykFrameProxyTest, DualMembersCrossAsInvokeByDispid)
{
    ComPtr<IVykFrameDispatch> frame;
    ASSERT_EQ(activate(frame), S_OK);
    // The check accepts either a proxy or an object with no apartment, which shows the call really
    // crosses to the server.
    EXPECT_TRUE(platform::isProxy(frame.get()) || !platform::apartmentOf(frame.get()));
    // A put of 1 followed by a get must read back 1 from the server's m_onTop.
    ASSERT_EQ(frame->put_AlwaysOnTop(1), S_OK);
    LONG onTop = 0;
    ASSERT_EQ(frame->get_AlwaysOnTop(&onTop), S_OK);
    EXPECT_EQ(onTop, 1);

    ComPtr<IVYKCommandLine> commandLine;
    // The second interface is queried through the same activated object, so it reaches the same
    // instance's secondary dispatch.
    ASSERT_EQ(frame->QueryInterface(commandLine.put()), S_OK);
    EXPECT_EQ(commandLine->put_CommandLine(QStringLiteral("/Play Station")), S_OK);
    EXPECT_EQ(FrameStandIn::lastCommandLine, QStringLiteral("/Play Station"));
}

TEST_F(VykFrameProxyTest, AFailureBringsTheCalleesErrorInfo)
{
    ComPtr<IVYKCommandLine> commandLine;
    ASSERT_EQ(activate(commandLine), S_OK);
    EXPECT_EQ(commandLine->put_CommandLine(QString()), E_INVALIDARG);
    IErrorInfo* info = nullptr;
    // A result of S_OK shows that the error info set by the callee crossed back with the failure.
    // The info is released once its description is taken.
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    QString description;
    info->GetDescription(&description);
    info->Release();
    EXPECT_EQ(description, QStringLiteral("Nothing to do"));
}

} // namespace
