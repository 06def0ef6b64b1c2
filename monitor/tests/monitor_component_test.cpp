// The component library VykMonitor: self-registration, creation by ProgID from the registered library, the
// interfaces and dispatch members of the object it serves, and its events reaching a sink in the creator's
// apartment.
#include "interfaces/monitor_directory_interface.h"
#include "interfaces/vyk_error.h"
#include "monitor/tests/monitor_test_support.h"
#include "platform/com/activation.h"
#include "platform/com/connection_points.h"
#include "platform/com/error_info.h"
#include "platform/com/tests/apartment_test_support.h"
#include "platform/registry/registry_key.h"
#include "testing/component_registry.h"
#include "testing/temp_registry.h"
#include "testing/test_bounds.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using monitor_testing::EventSink;

namespace {

// The library path comes from a macro fixed at build time; the tests load exactly this file.
const QString libraryPath = QStringLiteral(VYK_MONITOR_LIBRARY);
// Registry paths under HKEY_CLASSES_ROOT for the monitor's class and for its events interface.
const QString clsidKey = QStringLiteral("CLSID\\{C9DEB32E-961A-11D2-A3F2-00104B116793}");
const QString eventsKey = QStringLiteral("Interface\\{C9DEB32F-961A-11D2-A3F2-00104B116793}");

// Yields std::nullopt when the key does not open, which lets a test assert that a key is absent
// after unregistration.
std::optional<QString> classesString(const QString& path, const QString& name = QString())
{
    platform::RegistryKey key;
    if (key.open(HKEY_CLASSES_ROOT, path) != ERROR_SUCCESS) return std::nullopt;
    return key.stringValue(name);
}

// Each test loads the library and registers it first, so every test starts from the registered
// state.
class MonitorComponentTest : public TempRegistryTest {
protected:
    void SetUp() override
    {
        // The creator's apartment is single-threaded, while the class is registered as
        // free-threaded. Events from its worker therefore have to be marshalled to reach a sink
        // here.
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        ASSERT_TRUE(m_library.load(libraryPath));
        ASSERT_EQ(entry("DllRegisterServer"), S_OK);
    }
    void TearDown() override
    {
        // Runs while COM is still initialized and before the fixture drops its own hold on the
        // library.
        CoFreeUnusedLibraries();
        m_library.unload();
        CoUninitialize();
    }

    HRESULT entry(const char* name) { return m_library.call(name); }

    platform::testing::Watchdog watchdog{test_bounds::kDeadlock, "monitor component test"};

private:
    LoadedComponentLibrary m_library;
};

TEST_F(MonitorComponentTest, RegistersTheFreeThreadedClassWithItsProgIdsAndInterfaces)
{
    const auto server = classesString(clsidKey + "\\InprocServer32");
    ASSERT_TRUE(server);
    // Canonical paths are compared because the registered path may be spelled differently from the
    // loaded one.
    EXPECT_EQ(QFileInfo(*server).canonicalFilePath(), QFileInfo(libraryPath).canonicalFilePath());
    EXPECT_EQ(classesString(clsidKey + "\\InprocServer32", "ThreadingModel"), "Free");
    EXPECT_EQ(classesString(clsidKey), "VYK Monitor Directory");
    EXPECT_EQ(classesString("VYK.MonitorDirectory\\CurVer"), "VYK.MonitorDirectory.1");
    // Both the version-independent and the versioned ProgID must resolve to the one class.
    for (const char* progId : {"VYK.MonitorDirectory", "VYK.MonitorDirectory.1"}) {
        CLSID clsid{};
        EXPECT_EQ(CLSIDFromProgID(QString::fromUtf8(progId), &clsid), S_OK) << progId;
        EXPECT_EQ(clsid, CLSID_MonitorDirectory) << progId;
    }
    // The events interface is a dispatch interface, so proxies to sinks answer it.
    EXPECT_EQ(classesString(eventsKey + "\\ProxyStubClsid32"), "{00020420-0000-0000-C000-000000000046}");

    // Unregistration must remove the ProgID, the class key and the events interface key.
    ASSERT_EQ(entry("DllUnregisterServer"), S_OK);
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(QStringLiteral("VYK.MonitorDirectory"), &clsid), CO_E_CLASSSTRING);
    EXPECT_FALSE(classesString(clsidKey));
    EXPECT_FALSE(classesString(eventsKey));
}

TEST_F(MonitorComponentTest, CreatedByProgIdServesItsInterfacesAndMembers)
{
    ComPtr<IMonitorDirectory> monitor;
    ASSERT_EQ(platform::createInstance(QStringLiteral("VYK.MonitorDirectory"), monitor), S_OK);
    // Creating by ProgID loaded the registered library into the process.
    EXPECT_TRUE(platform::loadedComponentLibraries().size() >= 1);

    ComPtr<IConnectionPointContainer> container;
    EXPECT_EQ(monitor->QueryInterface(container.put()), S_OK);
    ComPtr<ISupportErrorInfo> support;
    ASSERT_EQ(monitor->QueryInterface(support.put()), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IMonitorDirectory), S_OK);
    ComPtr<IVYKError> errors;
    ASSERT_EQ(monitor->QueryInterface(errors.put()), S_OK);
    QString source;
    EXPECT_EQ(errors->ErrorSource(E_FAIL, &source), S_OK);
    // The error source is the versioned ProgID, not the version-independent one.
    EXPECT_EQ(source, "VYK.MonitorDirectory.1");

    ComPtr<IDispatch> dispatch;
    ASSERT_EQ(monitor->QueryInterface(dispatch.put()), S_OK);
    // The dispatch ids are expected to run from 1 to 7 in this member order.
    const struct {
        const char* name;
        DISPID dispid;
    } members[] = {{"Directory", 1}, {"Flags", 2},        {"Deep", 3},           {"Start", 4},
                   {"Stop", 5},      {"IsMonitoring", 6}, {"PollingInterval", 7}};
    for (const auto& member : members) {
        const QString name = QString::fromUtf8(member.name);
        DISPID dispid = 0;
        EXPECT_EQ(dispatch->GetIDsOfNames(GUID_NULL, &name, 1, LOCALE_USER_DEFAULT, &dispid), S_OK)
            << member.name;
        EXPECT_EQ(dispid, member.dispid) << member.name;
    }

    QTemporaryDir folder;
    // 61 seconds lies above the accepted range of 0 to 60, so the put is refused. The later get
    // shows that the accepted 2 is what stays stored.
    EXPECT_EQ(platform::dispatchPutProperty(dispatch.get(), DISPID_MONITOR_POLLINGINTERVAL, Variant(61)),
              E_INVALIDARG);
    EXPECT_EQ(platform::dispatchPutProperty(dispatch.get(), DISPID_MONITOR_POLLINGINTERVAL, Variant(2)),
              S_OK);
    // A path under the temporary folder that does not exist is refused with the monitor's
    // directory error.
    EXPECT_EQ(platform::dispatchPutProperty(dispatch.get(), DISPID_MONITOR_DIRECTORY,
                                            Variant(folder.path() + "/x")),
              VYK_HR(0x80070003));
    EXPECT_EQ(platform::dispatchPutProperty(dispatch.get(), DISPID_MONITOR_DIRECTORY, Variant(folder.path())),
              S_OK);
    Variant value;
    EXPECT_EQ(platform::dispatchGetProperty(dispatch.get(), DISPID_MONITOR_POLLINGINTERVAL, &value), S_OK);
    EXPECT_EQ(value.lVal(), 2);

    // A non-zero interval makes this run a polling run. IsMonitoring is invoked as a method and
    // answers 1 while the run lasts.
    EXPECT_EQ(platform::dispatchCall(dispatch.get(), DISPID_MONITOR_START), S_OK);
    Variant monitoring;
    EXPECT_EQ(platform::dispatchInvoke(dispatch.get(), DISPID_MONITOR_ISMONITORING, DISPATCH_METHOD, {},
                                       &monitoring),
              S_OK);
    EXPECT_EQ(monitoring.lVal(), 1);
    EXPECT_EQ(platform::dispatchCall(dispatch.get(), DISPID_MONITOR_STOP), S_OK);
}

TEST_F(MonitorComponentTest, EventsOfTheLibrarysObjectReachASinkInTheCreatorsApartment)
{
    QTemporaryDir folder;
    ComPtr<EventSink> sink;
    ASSERT_EQ(EventSink::create(sink), S_OK);
    {
        ComPtr<IMonitorDirectory> monitor;
        ASSERT_EQ(platform::createInstance(QStringLiteral("VYK.MonitorDirectory.1"), monitor), S_OK);
        ASSERT_EQ(monitor->put_Directory(folder.path()), S_OK);
        ASSERT_EQ(monitor->put_Flags(9), S_OK);
        ASSERT_EQ(monitor->put_PollingInterval(1), S_OK);
        // The sink is advised through marshalling, so its calls come back into this thread's
        // apartment.
        ASSERT_NE(monitor_testing::adviseMarshalled(monitor.get(), sink.get()), 0u);
        ASSERT_EQ(monitor->Start(), S_OK);
        // With a one-second interval, the first polling tick arrives well inside the wait.
        ASSERT_TRUE(sink->waitForCount(DISPID_MONITOR_DIRECTORYCONTENTSCHANGED, 1));
    } // the release stops the worker
    // The release fired exactly one MonitoringStopped.
    EXPECT_EQ(sink->count(DISPID_MONITOR_MONITORINGSTOPPED), 1);
    for (const auto& event : sink->events()) {
        EXPECT_EQ(event.thread, QThread::currentThread());
        EXPECT_EQ(event.text, folder.path());
        // Polling events carry 0 as their value, whatever flags were set.
        EXPECT_EQ(event.value, 0);
    }
    // No object and no worker holds the library any more: the first call marks it idle, the second (no grace
    // period) unloads it.
    CoFreeUnusedLibrariesEx(0, 0);
    CoFreeUnusedLibrariesEx(0, 0);
    // After both calls, the monitor's library is gone from the loaded list. This shows that
    // neither the released object nor its finished worker kept it loaded.
    for (const QString& loaded : platform::loadedComponentLibraries())
        EXPECT_NE(QFileInfo(loaded).canonicalFilePath(), QFileInfo(libraryPath).canonicalFilePath());
}

} // namespace
